/*
 * Switches a model part between up to ten geometries by its depth from the camera, or by a level
 * function the caller sets. A 64-byte record, reached through a word added to the part, holds the
 * geometries, the current level and the part's original render function. Hooking puts
 * LodRenderCallback in that function's place: on a draw it picks a level, swaps the part's
 * geometry and calls the saved function. Records come from one shared pool, so LodModuleAttach
 * must run first and the pool must be open before a record can be made. The stream functions save
 * and restore the record with its geometries.
 */
#include "engine/utilities/level_of_detail.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The chunk ids are part of the stored format: LodStreamRead finds the record and the geometries
// by them, in the order LodStreamWrite puts them out.
constexpr u32 kStructChunk = 1;
constexpr u32 kGeometryChunk = 15;
constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
constexpr u32 kChunkHeaderBytes = 12;
constexpr u32 kRecordsPerBlock = 64;

LodPartView Part(const Env& g, u32 part) {
  return g[Guest<LodPartView>{part}];
}
// The result is a view onto guest memory, so assigning through its accessors changes the record
// itself, even when the view is const.
LodRecord Record(const Env& g, u32 record) {
  return g[Guest<LodRecord>{record}];
}
// The offset is the one handed out at plugin registration, so this holds only after
// LodModuleAttach has succeeded.
u32 RecordWord(const Env& g, u32 part) {
  return part + g.Load<u32>(kLodPartOffset);
}
u32 RecordOf(const Env& g, u32 part) {
  return g.Load<u32>(RecordWord(g, part));
}
void AddRef(Env& g, u32 geometry) {
  if (geometry != 0) g.Call(sym::game::GeometryAddRef, geometry);
}
void Release(Env& g, u32 geometry) {
  if (geometry != 0) g.Call(sym::game::GeometryRelease, geometry);
}
// The record of the part, made when it has none; a new record's level 0 is the part's own
// geometry. 0 when none can be made.
u32 EnsureRecord(Env& g, u32 part) {
  u32 record = RecordOf(g, part);
  if (record != 0) return record;
  record = LodRecordCreate(g);
  // Stored even when creation failed; the word is then still 0 and the next call tries again.
  g.Store<u32>(RecordWord(g, part), record);
  if (record != 0) {
    const u32 geometry = Part(g, part).geometry();
    // The slot owns a reference of its own, which LodRecordDestroy gives back.
    AddRef(g, geometry);
    Record(g, record).geometry(0) = geometry;
  }
  return record;
}
// The current level's geometry is the part's own, so it is left out and LodStreamRead takes it
// from the part again. With no level chosen (-1), every filled slot is stored. Size and write
// share this test so that the announced length matches what is written.
bool StoresLevel(const LodRecord& r, u32 level) {
  return r.geometry(level) != 0 && static_cast<s32>(level) != r.level();
}
struct Vec {
  f32 x, y, z;
};
// Reads three consecutive floats of one matrix row; offsets are in bytes.
Vec Row(const Env& g, u32 matrix, u32 offset) {
  return {g.Load<f32>(matrix + offset), g.Load<f32>(matrix + offset + 4),
          g.Load<f32>(matrix + offset + 8)};
}

}  // namespace

u32 LodModuleAttach(Env& g) {
  g.Store<s32>(kLodEngineOffset,
               g.Call(sym::game::EngineRegisterPlugin, 0, kLodPlugin,
                      sym::game::LodPoolOpen.address, sym::game::LodPoolClose.address));
  // The plugin asks for 4 bytes in every part, enough for the guest address of its record. A
  // negative offset means the registration failed, and the function then returns 0.
  g.Store<s32>(kLodPartOffset,
               g.Call(sym::game::ModelPartRegisterPlugin, 4, kLodPlugin,
                      sym::game::LodPluginConstruct.address, sym::game::LodPluginDestruct.address,
                      sym::game::LodPluginCopy.address));
  g.Call(sym::game::ModelPartSetPluginStreamFns, kLodPlugin, sym::game::LodStreamRead.address,
         sym::game::LodStreamWrite.address, sym::game::LodStreamSize.address);
  g.Store<u32>(kLodGlobalWord, 0);
  g.Store<u32>(kLodPool, 0);
  return g.Load<s32>(kLodPartOffset) >= 0 ? 1 : 0;
}

// Returning 0 instead of the globals reports that the pool could not be made.
u32 LodPoolOpen(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const u32 pool = g.Call(sym::game::FixedPoolCreate, LodRecord::kSize, kRecordsPerBlock, 0);
  g.Store<u32>(kLodPool, pool);
  return pool != 0 ? globals : 0;
}

u32 LodPoolClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const u32 pool = g.Load<u32>(kLodPool);
  if (pool != 0) g.Call(sym::game::FixedPoolDestroy, pool);
  // With the word cleared, LodRecordCreate returns 0 rather than allocating from a destroyed pool.
  g.Store<u32>(kLodPool, 0);
  return globals;
}

// A zero word means "no record"; parts that never use levels cost no pool entry.
u32 LodPluginConstruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  g.Store<u32>(part + offset, 0);
  return part;
}

u32 LodPluginDestruct(Env& g, u32 part, u32 offset, u32 /*size*/) {
  const u32 record = g.Load<u32>(part + offset);
  if (record != 0) {
    // Unhooking comes first because it needs the saved render function, which destroying the
    // record wipes.
    LodUnhookRender(g, part, record);
    LodRecordDestroy(g, record);
    g.Store<u32>(part + offset, 0);
  }
  return part;
}

// A source without a record leaves the destination untouched. Source is returned even when no
// record could be allocated, so that failure does not show in the result.
u32 LodPluginCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const u32 from = g.Load<u32>(source + offset);
  if (from == 0) return source;
  u32 to = g.Load<u32>(destination + offset);
  if (to == 0) {
    to = LodRecordCreate(g);
    g.Store<u32>(destination + offset, to);
    if (to == 0) return source;
  }
  LodRecordCopy(g, to, from);
  return source;
}

// A part without a record takes no space. Otherwise the base is 12 + 64 = 76 bytes, and each
// stored geometry adds its own size plus a 12-byte header: two of 500 and 300 bytes give 76 + 512
// + 312 = 900.
s32 LodStreamSize(Env& g, u32 part, u32 offset, u32 /*size*/) {
  const u32 record = g.Load<u32>(part + offset);
  if (record == 0) return 0;
  const LodRecord r = Record(g, record);
  u32 size = kChunkHeaderBytes + LodRecord::kSize;
  for (u32 j = 0; j < kLodLevels; ++j) {
    if (StoresLevel(r, j)) {
      size += static_cast<u32>(g.Call(sym::game::GeometryStreamSize, r.geometry(j).Get())) +
              kChunkHeaderBytes;
    }
  }
  return static_cast<s32>(size);
}

u32 LodStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 part, u32 offset, u32 /*size*/) {
  const u32 record = g.Load<u32>(part + offset);
  if (record == 0) return stream;
  g.Call(sym::game::StreamWriteChunkHeader, stream, kStructChunk, LodRecord::kSize, kChunkVersion,
         kChunkBuild);
  // The byte order is converted in a stack copy, so the live record stays usable.
  StackLocal local(g, LodRecord::kSize);
  const u32 copy = local.Address();
  std::memmove(g.mem + copy, g.mem + record, LodRecord::kSize);
  g.Call(sym::game::MemToLittleEndian32, copy, LodRecord::kSize);
  g.Call(sym::game::StreamWrite, stream, copy, LodRecord::kSize);
  local.Release();
  const LodRecord r = Record(g, record);
  // Ascending order matters: the geometry chunks carry no level number here, and the reader
  // assigns them to the filled slots in the same order.
  for (u32 j = 0; j < kLodLevels; ++j) {
    if (StoresLevel(r, j)) g.Call(sym::game::GeometryStreamWrite, r.geometry(j).Get(), stream);
  }
  return stream;
}

u32 LodStreamRead(Env& g, u32 stream, u32 /*length*/, u32 part, u32 offset, u32 /*size*/) {
  StackLocal local(g, 8);
  const u32 size_word = local.Address();
  const u32 version_word = size_word + 4;
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  // Cleared up front, so every early exit leaves the part without a record.
  g.Store<u32>(part + offset, 0);
  if (g.Call(sym::game::StreamFindChunk, stream, kStructChunk, size_word, version_word) == 0)
    return finish(0);
  const u32 record = LodRecordCreate(g);
  if (record == 0) return finish(0);
  // The record holds 64 bytes; a longer body's rest is passed over.
  const u32 body = g.Load<u32>(size_word);
  // A body shorter than the record is accepted; the fields it lacks keep the defaults from
  // LodRecordCreate.
  const u32 kept = std::min(body, LodRecord::kSize);
  if (g.Call(sym::game::StreamRead, stream, record, kept) != kept ||
      (body > kept && g.Call(sym::game::StreamSkip, stream, body - kept) == 0)) {
    LodRecordInit(g, record);
    g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{g.Load<u32>(kLodPool)}, record);
    return finish(0);
  }
  g.Call(sym::game::MemFromLittleEndian32, record, LodRecord::kSize);
  const LodRecord r = Record(g, record);
  // A stored level names a slot of the record only inside 0..9.
  if (r.level() < kLodNoLevel || r.level() >= static_cast<s32>(kLodLevels)) r.level() = kLodNoLevel;
  const s32 level = r.level();
  for (u32 j = 0; j < kLodLevels; ++j) {
    // A saved slot is an address from the writing run and serves only as a filled or empty flag,
    // so it is tested and then zeroed. With slots 0, 1 and 2 filled and level 1 current, chunks
    // are read for 0 and 2, and slot 1 comes from the part below.
    const bool present = r.geometry(j) != 0 && static_cast<s32>(j) != level;
    r.geometry(j) = 0;
    if (present &&
        g.Call(sym::game::StreamFindChunk, stream, kGeometryChunk, 0, version_word) != 0) {
      r.geometry(j) = g.Call(sym::game::GeometryStreamRead, stream);
    }
  }
  if (level >= 0) {
    const u32 geometry = Part(g, part).geometry();
    AddRef(g, geometry);
    r.geometry(static_cast<u32>(level)) = geometry;
  }
  // The callback and hook state in the stream belong to the run that wrote them. They must be
  // reset before LodHookRender, which does nothing if the record already claims to be hooked.
  r.level_callback() = sym::game::LodDefaultLevelCallback.address;
  r.hooked() = 0;
  r.saved_render() = 0;
  LodHookRender(g, part, record);
  g.Store<u32>(part + offset, record);
  return finish(stream);
}

// Projects the vector from camera to part onto the camera's row at 32, scales that depth by the
// record's factor and truncates. With factor 0.5, depth 7 gives 3.5 and so level 3, depth 40 gives
// 20, clamped to 9, and depth -4, behind the camera, gives 0. The initial factor of -1 yields
// level 0 for everything in front.
s32 LodDefaultLevelCallback(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  if (record == 0) return kLodNoLevel;
  const Vec a = Row(g, g.Call(sym::game::FrameGetWorldMatrix, Part(g, part).frame().Get()), 48);
  const u32 camera = g.Load<u32>(kEngineGlobals);
  const u32 view = g.Call(sym::game::FrameGetWorldMatrix, g.Load<u32>(camera + 4));
  const Vec c = Row(g, view, 48);
  const Vec d = Row(g, view, 32);
  const f32 depth = d.y * (a.y - c.y) + d.x * (a.x - c.x) + d.z * (a.z - c.z);
  const f32 value = Record(g, record).factor() * depth;
  const s32 level = cpu::TruncateToInt<s32>(value);
  return std::clamp(level, 0, static_cast<s32>(kLodLevels) - 1);
}

// Asks the record's callback for a level and gives the part that geometry. A result of 0 means the
// chosen slot is empty and nothing should be drawn.
u32 LodSelectLevel(Env& g, u32 record, u32 part) {
  const LodRecord r = Record(g, record);
  s32 level = g.Call(GuestFn<s32(u32)>{r.level_callback()}, part);
  // A negative answer keeps the level in use, so a callback can decline to choose.
  if (level < 0) level = r.level();
  if (level > static_cast<s32>(kLodLevels) - 1) level = static_cast<s32>(kLodLevels) - 1;
  // No level chosen yet: the part keeps and draws its own geometry.
  if (level < 0) return part;
  const u32 geometry = r.geometry(static_cast<u32>(level));
  // Comparing geometries rather than levels also catches a slot that was replaced while its level
  // stayed the same.
  if (geometry != Part(g, part).geometry())
    g.Call(sym::game::ModelPartSetGeometry, part, geometry, 0);
  r.level() = level;
  return geometry != 0 ? part : 0;
}

// The saved function runs after the selection, so it draws the geometry just chosen. An empty
// level skips it and returns 0.
u32 LodRenderCallback(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  if (record == 0 || LodSelectLevel(g, record, part) == 0) return 0;
  return g.Call(GuestFn<u32(u32)>{Record(g, record).saved_render()}, part);
}

void LodHookRender(Env& g, u32 part, u32 record) {
  const LodRecord r = Record(g, record);
  // Hooking twice would save LodRenderCallback as the original function, and drawing would then
  // call itself without end.
  if (r.hooked() != 0) return;
  const LodPartView p = Part(g, part);
  r.saved_render() = p.render().Get();
  p.render() = sym::game::LodRenderCallback.address;
  r.hooked() = 1;
}

void LodUnhookRender(Env& g, u32 part, u32 record) {
  const LodRecord r = Record(g, record);
  if (r.hooked() == 0) return;
  if (r.saved_render() != 0) Part(g, part).render() = r.saved_render().Get();
  r.saved_render() = 0;
  r.hooked() = 0;
}

// Overwrites the slots without releasing them, so references must be given back beforehand, as
// LodRecordDestroy does.
u32 LodRecordInit(Env& g, u32 record) {
  const LodRecord r = Record(g, record);
  r.hooked() = 0;
  r.saved_render() = 0;
  r.level_callback() = sym::game::LodDefaultLevelCallback.address;
  r.range() = -1.0f;
  r.factor() = -1.0f;
  r.level() = kLodNoLevel;
  for (u32 j = 0; j < kLodLevels; ++j) r.geometry(j) = 0;
  return record;
}

u32 LodRecordCreate(Env& g) {
  const u32 pool = g.Load<u32>(kLodPool);
  if (pool == 0) return 0;
  const u32 record = g.Call(EngineMemory(g).pool_allocate(), Guest<FixedPool>{pool});
  return record != 0 ? LodRecordInit(g, record) : 0;
}

u32 LodRecordCopy(Env& g, u32 destination, u32 source) {
  // The first 24 bytes are the six words ahead of the geometry slots: 24 + 10 * 4 = 64. The slots
  // are copied one by one because each copy needs its own reference.
  std::memmove(g.mem + destination, g.mem + source, 24);
  const LodRecord to = Record(g, destination);
  const LodRecord from = Record(g, source);
  for (u32 j = 0; j < kLodLevels; ++j) {
    const u32 geometry = from.geometry(j);
    to.geometry(j) = geometry;
    AddRef(g, geometry);
  }
  return source;
}

// The record goes back to the pool named by kLodPool, so this must run before LodPoolClose.
u32 LodRecordDestroy(Env& g, u32 record) {
  const LodRecord r = Record(g, record);
  for (u32 j = 0; j < kLodLevels; ++j) Release(g, r.geometry(j));
  LodRecordInit(g, record);
  g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{g.Load<u32>(kLodPool)}, record);
  return record;
}

// Both parts then share one geometry, with a reference added for the destination.
u32 ModelPartCopyGeometryRef(Env& g, u32 destination, u32 source) {
  const u32 geometry = Part(g, source).geometry();
  Part(g, destination).geometry() = geometry;
  AddRef(g, geometry);
  return source;
}

// The level indexes the slots directly and must lie in 0..9. A geometry of 0 empties the slot. The
// part itself changes at the next selection, not here.
u32 ModelPartSetLodGeometry(Env& g, u32 part, s32 level, u32 geometry) {
  const u32 record = EnsureRecord(g, part);
  if (record == 0) return 0;
  const LodRecord r = Record(g, record);
  // Adding before releasing keeps the geometry alive when the same one is set again and the slot
  // held its last reference.
  AddRef(g, geometry);
  Release(g, r.geometry(static_cast<u32>(level)));
  r.geometry(static_cast<u32>(level)) = geometry;
  LodHookRender(g, part, record);
  return part;
}

u32 ModelPartGetLodGeometry(Env& g, u32 part, s32 level) {
  const u32 record = RecordOf(g, part);
  return record != 0 ? Record(g, record).geometry(static_cast<u32>(level)).Get() : 0;
}

// Puts the part on one level and unhooks it, so drawing no longer reselects. ModelPartEnableLod
// turns selection back on. The level must be in 0..9.
u32 ModelPartFixLodLevel(Env& g, u32 part, s32 level) {
  const u32 record = RecordOf(g, part);
  if (record == 0) return 0;
  const LodRecord r = Record(g, record);
  if (level != r.level())
    g.Call(sym::game::ModelPartSetGeometry, part, r.geometry(static_cast<u32>(level)).Get(), 0);
  r.level() = level;
  LodUnhookRender(g, part, record);
  return part;
}

s32 ModelPartGetLodLevel(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  return record != 0 ? Record(g, record).level().Get() : kLodNoLevel;
}

u32 ModelPartSetLodRange(Env& g, u32 part, f32 range) {
  const u32 record = EnsureRecord(g, part);
  if (record == 0) return 0;
  const LodRecord r = Record(g, record);
  r.range() = range;
  // The factor is inversely proportional to the range: doubling the range halves the factor, so
  // each level covers twice the depth.
  r.factor() = g.Load<f32>(kPatchWeight10.address) / range;
  LodHookRender(g, part, record);
  return part;
}

f32 ModelPartGetLodRange(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  return record != 0 ? Record(g, record).range().Get() : g.Load<f32>(kNegatingFactor.address);
}

u32 LodSetGlobalWord(Env& g, u32 value) {
  g.Store<u32>(kLodGlobalWord, value);
  return value;
}

// The callback is a guest function that takes the part and returns a level; answers above 9 are
// cut to 9 by LodSelectLevel.
u32 ModelPartSetLodCallback(Env& g, u32 part, u32 callback) {
  const u32 record = EnsureRecord(g, part);
  if (record == 0) return 0;
  Record(g, record).level_callback() = callback;
  LodHookRender(g, part, record);
  return part;
}

// Runs the selection without drawing. The result is 0 both for a part without a record and for an
// empty level.
u32 ModelPartSelectLod(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  return record != 0 ? LodSelectLevel(g, record, part) : 0;
}

u32 ModelPartForAllLodGeometries(Env& g, u32 part, u32 callback, u32 data) {
  const u32 record = RecordOf(g, part);
  if (record == 0) return 0;
  const LodRecord r = Record(g, record);
  u32 answer = 0;
  for (u32 j = 0; j < kLodLevels; ++j) {
    const u32 geometry = r.geometry(j);
    if (geometry != 0) answer = g.Call(GuestFn<u32(u32, u32)>{callback}, geometry, data);
    if (answer == 0) break;
  }
  return part;
}

// Only rehooks an existing record and never makes one, so a part that was never set up returns 0.
u32 ModelPartEnableLod(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  if (record == 0) return 0;
  LodHookRender(g, part, record);
  return part;
}

// The record keeps its geometries, range and callback, so enabling again resumes with the same
// settings. The part stays on the geometry it had last.
u32 ModelPartDisableLod(Env& g, u32 part) {
  const u32 record = RecordOf(g, part);
  if (record == 0) return 0;
  LodUnhookRender(g, part, record);
  return part;
}

namespace {

// Cdecl rows take their arguments on the stack, while Regcall rows name the registers that carry
// them. LodSelectLevel lists one register for its two guest arguments. Changing a signature above
// means its row must be checked too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LodModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::LodPoolOpen),
    QV_SYMBOL_ROW(Cdecl, game::LodPoolClose),
    QV_SYMBOL_ROW(Cdecl, game::LodPluginConstruct),
    QV_SYMBOL_ROW(Cdecl, game::LodPluginDestruct),
    QV_SYMBOL_ROW(Cdecl, game::LodPluginCopy),
    QV_SYMBOL_ROW(Cdecl, game::LodStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::LodStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::LodStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::LodDefaultLevelCallback),
    QV_SYMBOL_ROW(Regcall, game::LodSelectLevel, "ebx"),
    QV_SYMBOL_ROW(Cdecl, game::LodRenderCallback),
    QV_SYMBOL_ROW(Regcall, game::LodHookRender, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::LodUnhookRender, "eax edx"),
    QV_SYMBOL_ROW(Regcall, game::LodRecordInit, "edx"),
    QV_SYMBOL_ROW(Cdecl, game::LodRecordCreate),
    QV_SYMBOL_ROW(Regcall, game::LodRecordCopy, "eax esi"),
    QV_SYMBOL_ROW(Regcall, game::LodRecordDestroy, "esi"),
    QV_SYMBOL_ROW(Regcall, game::ModelPartCopyGeometryRef, "ebx edi"),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetLodGeometry),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetLodGeometry),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartFixLodLevel),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetLodLevel),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetLodRange),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetLodRange),
    QV_SYMBOL_ROW(Cdecl, game::LodSetGlobalWord),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetLodCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSelectLod),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartForAllLodGeometries),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEnableLod),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartDisableLod),
};

}  // namespace
}  // namespace qv::game
