/*
 * Creates, changes, streams and destroys lights, which live in a fixed pool owned by the light
 * module. LightModuleOpen has to run first, because it records where the module's block lies in
 * the engine globals and creates the pool that LightCreate and LightDestroy use. Plugins
 * registered for lights take part in construction, destruction, stream size, and extension reading
 * and writing. Streaming goes through a LightStreamRecord that is converted to and from
 * little-endian in place, and most failures are reported as 0.
 */
#include "engine/worlds/lights.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/pool_walks.h"
#include "engine/pipelines/chunk_readers.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_streams.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kSyncCallback = sym::game::LightSyncCallback.address;
constexpr u32 kRecordSize = LightStreamRecord::kSize;
constexpr u32 kStructHeaderSize = 12;
// The record's flags word keeps the object flags in the low byte and the light type from bit 16:
// type 2 with flags 3 is 0x00020003.
constexpr u32 kFlagsTypeShift = 16;

Light LightAt(const Env& g, u32 light) {
  return g[Guest<Light>{light}];
}

// Finds the block from the stored offset on each call, so it is valid only after LightModuleOpen
// has stored that offset.
LightModule Module(const Env& g) {
  return g[Guest<LightModule>{kEngineGlobals + g.Load<u32>(kLightModuleOffset)}];
}

// Any grey counts as white, since only exact equality of the three channels is tested: (0.5, 0.5,
// 0.5) sets the flag. Alpha plays no part.
void SetWhiteFlag(const Light& l) {
  const f32 r = l.colour()[0];
  const bool white = r == f32{l.colour()[1]} && r == f32{l.colour()[2]};
  l.private_flags() = static_cast<u8>((l.private_flags() & ~kLightWhite) | (white ? 1 : 0));
}

// Reads at most the record's size of the struct payload into the cleared record and steps
// over the rest; false when fewer bytes came than were asked for.
bool ReadRecord(Env& g, Guest<Stream> stream, u32 size, Guest<LightStreamRecord> record) {
  // A struct shorter than the record leaves its remaining fields at zero instead of stale stack
  // contents.
  for (u32 i = 0; i < kRecordSize; i += 4) g.Store<u32>(record.address + i, 0);
  const u32 wanted = size < kRecordSize ? size : kRecordSize;
  if (StreamRead(g, stream, record.address, wanted) != wanted) return false;
  if (size > wanted && !StreamSkip(g, stream, size - wanted)) return false;
  MemFromLittleEndian32(record.address, kRecordSize);
  // The last word holds the integer flags, so the float conversion stops 4 bytes early.
  // LightStreamWrite applies the two conversions in the opposite order.
  MemFloatsFromLittleEndian(record.address, kRecordSize - 4);
  return true;
}

}  // namespace

// Builds a white light with zero radius, no frame and no world link. Returns 0 if the pool gives
// no entry or a plugin fails to construct; in the second case the entry goes back to the pool.
u32 LightCreate(Env& g, u32 light_type) {
  const u32 light = g.Call(EngineMemory(g).pool_allocate(), Module(g).pool());
  if (light == 0) return 0;
  const Light l = LightAt(g, light);
  for (u32 i = 0; i < 4; ++i) l.colour()[i] = 1.0f;
  // Stands for a cone angle of pi, because the cone is kept as the negated cosine.
  l.cone() = 1.0f;
  // An empty ring links to itself, not to null.
  g[l.ties()].next() = l.ties().address;
  g[l.ties()].previous() = l.ties().address;
  l.type() = kObjectLight;
  l.light_type() = static_cast<u8>(light_type);
  l.frame() = Guest<Frame>{};
  l.sync() = GuestFn<u32(u32)>{kSyncCallback};
  l.radius() = 0.0f;
  l.private_flags() = kLightWhite;
  g[l.world_link()].next() = 0;
  g[l.world_link()].previous() = 0;
  // One behind the engine's stamp, so a new light does not match the current one. The cast wraps,
  // so a stamp of 0 gives 65535.
  l.stamp() = static_cast<u16>(g.Load<u16>(kEngineLightStamp) - 1);
  l.object_flags() = kLightDefaultFlags;
  if (!PluginsConstruct(g, LightRegistry(), light)) {
    g.Call(EngineMemory(g).pool_free(), Module(g).pool(), light);
    return 0;
  }
  return light;
}

// Plugins are destructed first, while the light is still whole and attached to its frame; the
// memory is given back last.
u32 LightDestroy(Env& g, u32 light) {
  PluginsDestruct(g, LightRegistry(), light);
  ObjectUnlinkFromFrame(g, Guest<FramedObject>{light});
  g.Call(EngineMemory(g).pool_free(), Module(g).pool(), light);
  return 1;
}

u32 LightSetRadius(Env& g, u32 light, f32 radius) {
  const Light l = LightAt(g, light);
  l.radius() = radius;
  // A light without a frame has nothing to mark; its radius is just stored.
  if (l.frame().Get()) FrameMarkDirty(g, l.frame());
  return light;
}

u32 LightSetColour(Env& g, u32 light, u32 colour) {
  const Light l = LightAt(g, light);
  for (u32 i = 0; i < 4; ++i) l.colour()[i] = g.Load<f32>(colour + 4 * i);
  SetWhiteFlag(l);
  return light;
}

// Stores -cos(angle), so 0 becomes -1, pi/2 becomes 0 and pi becomes 1. The limits themselves are
// accepted; an angle beyond them returns 0 and leaves the cone unchanged.
u32 LightSetConeAngle(Env& g, u32 light, f32 angle) {
  if (angle < g.Load<f32>(kLightConeAngleMin) || angle > g.Load<f32>(kLightConeAngleMax)) return 0;
  LightAt(g, light).cone() = (-Cos(Load(g, angle))).Single();
  return light;
}

f32 LightGetConeAngle(Env& g, u32 light) {
  f32 cone = LightAt(g, light).cone();
  // Acos is defined only from -1 to 1, and LightStreamRead stores the cone as it was read, so the
  // value is clamped first.
  if (cone >= 1.0f) cone = 1.0f;
  if (cone <= -1.0f) cone = -1.0f;
  return static_cast<f32>(math::Acos(-static_cast<double>(cone)));
}

u32 LightSyncCallback(u32 light) {
  return light;
}

// Counts what follows the light chunk's own header: the struct header and record, then the
// extension header and plugin data. LightStreamWrite puts this number in the chunk header, so it
// must change together with what is written there.
u32 LightStreamSize(Env& g, u32 light) {
  return kStructHeaderSize + kRecordSize + kStructHeaderSize +
         PluginsStreamSize(g, LightRegistry(), light);
}

u32 LightStreamWrite(Env& g, u32 light, Guest<Stream> stream) {
  const Light l = LightAt(g, light);
  if (!WriteChunkHeader(g, stream, kChunkLight, LightStreamSize(g, light)) ||
      !WriteChunkHeader(g, stream, kChunkStructure, kRecordSize)) {
    return 0;
  }
  StackLocal local(g, kRecordSize);
  const LightStreamRecord r = g[Guest<LightStreamRecord>{local.Address()}];
  r.radius() = f32{l.radius()};
  r.red() = f32{l.colour()[0]};
  r.green() = f32{l.colour()[1]};
  r.blue() = f32{l.colour()[2]};
  r.cone() = f32{l.cone()};
  r.flags() = u32{l.object_flags()} | u32{l.light_type()} << kFlagsTypeShift;
  MemFloatsToLittleEndian(local.Address(), kRecordSize - 4);
  MemToLittleEndian32(local.Address(), kRecordSize);
  const bool written = StreamWrite(g, stream, local.Address(), kRecordSize).address != 0;
  // Released before the result is tested, so a failed write gives the local back too.
  local.Release();
  if (!written || !PluginsWriteExtension(g, LightRegistry(), stream, light)) return 0;
  return light;
}

u32 LightStreamRead(Env& g, Guest<Stream> stream) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return 0;
  if (!ChunkVersionAccepted(version)) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return 0;
  }
  StackLocal local(g, kRecordSize);
  const Guest<LightStreamRecord> record{local.Address()};
  // Every exit after the local is taken goes through here, so that it is released once on success
  // and failure alike.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadRecord(g, stream, size, record)) return finish(0);
  const LightStreamRecord r = g[record];
  const u32 light = LightCreate(g, (r.flags() >> kFlagsTypeShift) & 0xFF);
  if (light == 0) return finish(0);
  const Light l = LightAt(g, light);
  l.radius() = f32{r.radius()};
  // The record carries no alpha, which keeps the 1.0 set by LightCreate. The white flag is worked
  // out again because the colour is written directly, not through LightSetColour.
  l.colour()[0] = f32{r.red()};
  l.colour()[1] = f32{r.green()};
  l.colour()[2] = f32{r.blue()};
  l.cone() = f32{r.cone()};
  SetWhiteFlag(l);
  l.object_flags() = static_cast<u8>(r.flags() & 0xFF);
  if (!PluginsReadExtension(g, LightRegistry(), stream, light)) {
    // The light is not handed out: it goes back to the pool.
    LightDestroy(g, light);
    return finish(0);
  }
  return finish(light);
}

// Reads just the record into the caller's memory, without creating a light. On success, consumed
// is the struct's payload plus its 12-byte header, so a size of 24 gives 36; on failure it is not
// set.
u32 LightReadHeader(Env& g, Guest<Stream> stream, Guest<LightStreamRecord> record,
                    Out<u32> consumed) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return 0;
  if (!ReadRecord(g, stream, size, record)) return 0;
  consumed.Set(size + kStructHeaderSize);
  return record.address;
}

u32 LightModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Must come before the first use of Module, which reads this offset.
  g.Store<u32>(kLightModuleOffset, offset);
  // The entry size is taken from the registry at this moment, so plugin data that enlarges the
  // light has to be registered beforehand.
  const Guest<FixedPool> pool = FixedPoolCreate(
      g, static_cast<u32>(s32{g[LightRegistry()].object_size()}), kLightsPerBlock, 0);
  Module(g).pool() = pool;
  if (!pool) return 0;
  g.Store<u32>(kLightModuleOpenCount, g.Load<u32>(kLightModuleOpenCount) + 1);
  return globals;
}

u32 LightModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const LightModule block = Module(g);
  // Lights still in use are destroyed while the pool exists, since LightDestroy returns each one
  // to the module's pool. Only then can the pool go and its pointer be cleared.
  FixedPoolForAllUsed(g, block.pool(), sym::game::LightDestroy, 0);
  FixedPoolDestroy(g, block.pool());
  g.Store<u32>(kLightModuleOpenCount, g.Load<u32>(kLightModuleOpenCount) - 1);
  block.pool() = Guest<FixedPool>{};
  return globals;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LightCreate),       QV_SYMBOL_ROW(Cdecl, game::LightDestroy),
    QV_SYMBOL_ROW(Cdecl, game::LightSetRadius),    QV_SYMBOL_ROW(Cdecl, game::LightSetColour),
    QV_SYMBOL_ROW(Cdecl, game::LightSetConeAngle), QV_SYMBOL_ROW(Cdecl, game::LightGetConeAngle),
    QV_SYMBOL_ROW(Cdecl, game::LightSyncCallback), QV_SYMBOL_ROW(Cdecl, game::LightStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::LightStreamWrite),  QV_SYMBOL_ROW(Cdecl, game::LightStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::LightReadHeader),   QV_SYMBOL_ROW(Cdecl, game::LightModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::LightModuleClose),
};

}  // namespace
}  // namespace qv::game
