/*
 * Gives each material one word per registered slot and manages the heap-allocated stage set that
 * word points to. Registration reserves the word at an offset recorded in the slot table and hands
 * over the construct, destruct, copy and stream callbacks, so it has to come before any set is
 * created. The callbacks are given the offset while the direct calls read it from the table, and
 * both reach the same word. A set owns its memory but shares its textures and stage program by
 * reference count.
 */
#include "engine/utilities/material_slots.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/streams.h"
#include "engine/utilities/effects_module.h"
#include "engine/utilities/material_effects.h"
#include "engine/utilities/resource_dictionaries.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using RegisterFn = GuestFn<s32(s32, u32, u32, u32, u32)>;

constexpr u32 kStageSetBase = 56;
constexpr u32 kProgramName = 8;
constexpr u32 kDescriptionSize = TextureStageDesc::kSize;
constexpr u32 kProgramFixedPayload = 16;  // the count, the blend pair and the factor
constexpr u32 kChunkProgram = 3;
constexpr u32 kChunkHeader = 12;
constexpr u32 kHeaderBytes = 4;

MaterialStageSet SetAt(const Env& g, u32 set) {
  return g[Guest<MaterialStageSet>{set}];
}

// Stage counts are at most the set's eight, whatever a caller gave.
u32 Stages(const MaterialStageSet& s) {
  const u32 count = s.stage_count();
  return count < kStageSetTextures ? count : kStageSetTextures;
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

void ZeroBytes(const Env& g, u32 at, u32 size) {
  for (u32 i = 0; i < size; ++i) g.Store<u8>(at + i, 0);
}

void OutOfMemory(Env& g, u32 size) {
  RaiseError(g, kEffectsPlugin, kErrorOutOfMemory, {size});
}

Ref<u32> SlotWord(const Env& g, u32 material, u32 offset) {
  return Ref<u32>(g.mem, material + offset);
}

}  // namespace

u32 MaterialSlotEntry(u32 slot) {
  return kMaterialExtensionSlots + MaterialSlot::kSize * slot;
}

// plugin() is the field other calls test for a registered slot, so it is written only after both
// engine calls have succeeded. If the second one fails, the offset is already stored but this call
// has not marked the slot as registered.
u32 MaterialSlotRegister(Env& g, u32 slot, u32 id, u32 extra) {
  const MaterialSlot entry = g[Guest<MaterialSlot>{MaterialSlotEntry(slot)}];
  const s32 offset =
      g.Call(sym::game::MaterialRegisterPlugin, 4, id, sym::game::MaterialSlotConstruct.address,
             sym::game::MaterialSlotDestruct.address, sym::game::MaterialSlotCopy.address);
  if (offset < 0) return 0;
  entry.offset() = offset;
  if (g.Call(sym::game::MaterialSetPluginStreamFns, id,
             sym::game::MaterialStageSetStreamRead.address,
             sym::game::MaterialStageSetStreamWrite.address,
             sym::game::MaterialStageSetStreamSize.address) < 0) {
    return 0;
  }
  entry.number() = slot;
  entry.plugin() = id;
  entry.extra() = extra;
  return 1;
}

u32 MaterialSlotInUse(Env& g, u32 slot) {
  if (slot >= kMaterialSlotCount) return 0;
  return g[Guest<MaterialSlot>{MaterialSlotEntry(slot)}].plugin() != 0 ? 1 : 0;
}

u32 MaterialSlotGet(Env& g, u32 material, u32 slot) {
  const MaterialSlot entry = g[Guest<MaterialSlot>{MaterialSlotEntry(slot)}];
  if (entry.plugin() == 0) return 0;
  return SlotWord(g, material, static_cast<u32>(s32{entry.offset()}));
}

u32 MaterialSlotCreate(Env& g, u32 material, u32 slot, u32 count) {
  const u32 entry = MaterialSlotEntry(slot);
  const MaterialSlot e = g[Guest<MaterialSlot>{entry}];
  if (e.plugin() == 0) return 0;
  const Ref<u32> word = SlotWord(g, material, static_cast<u32>(s32{e.offset()}));
  // The word is cleared along with the old set because the creation below can still fail; the
  // material would otherwise keep the address of freed memory.
  if (word != 0) {
    MaterialStageSetDestroy(g, word);
    word = 0;
  }
  const u32 set = MaterialStageSetCreate(g, entry, count);
  if (set == 0) return 0;
  word = set;
  return material;
}

u32 MaterialSlotDestroy(Env& g, u32 material, u32 slot) {
  const MaterialSlot e = g[Guest<MaterialSlot>{MaterialSlotEntry(slot)}];
  const Ref<u32> word = SlotWord(g, material, static_cast<u32>(s32{e.offset()}));
  if (word != 0) MaterialStageSetDestroy(g, word);
  word = 0;
  return material;
}

u32 MaterialSlotConstruct(Env& g, u32 material, u32 offset, u32 /*size*/) {
  SlotWord(g, material, offset) = 0;
  return material;
}

u32 MaterialSlotDestruct(Env& g, u32 material, u32 offset, u32 /*size*/) {
  const Ref<u32> word = SlotWord(g, material, offset);
  if (word != 0) {
    MaterialStageSetDestroy(g, word);
    word = 0;
  }
  return material;
}

// Builds a second set with the same slot entry and stage count. Textures and program are shared:
// the setters add a reference for the copy, so either material can be destroyed first. A source
// without a set leaves the destination's word as it is.
u32 MaterialSlotCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const u32 from = SlotWord(g, source, offset);
  if (from == 0) return destination;
  const MaterialStageSet s = SetAt(g, from);
  const u32 to = MaterialStageSetCreate(g, s.slot_entry(), s.stage_count());
  // Stored before the test, so a failed creation leaves 0 in the destination rather than whatever
  // the word held before.
  SlotWord(g, destination, offset) = to;
  if (to == 0) return destination;
  const MaterialStageSet d = SetAt(g, to);
  for (u32 i = 0; i < Stages(s); ++i) {
    MaterialStageSetSetTexture(g, to, i, s.textures()[i]);
    d.default_coordinates()[i] = u8{s.default_coordinates()[i]};
  }
  MaterialStageSetSetProgram(g, to, s.program());
  return destination;
}

// Allocates the fixed part and the slot's extra bytes as one block, so a single free releases
// both. With extra 16 the block is 72 bytes and extras() is set + 56; with extra 0, extras() stays
// 0.
u32 MaterialStageSetCreate(Env& g, u32 entry, u32 count) {
  const u32 extra = g[Guest<MaterialSlot>{entry}].extra();
  const u32 size = kStageSetBase + extra;
  const u32 set = Allocate(g, size);
  if (set == 0) {
    OutOfMemory(g, size);
    return 0;
  }
  // Textures and program must start at 0, because the setters and MaterialStageSetDestroy release
  // any nonzero word they find there.
  ZeroBytes(g, set, size);
  const MaterialStageSet s = SetAt(g, set);
  s.slot_entry() = entry;
  // Kept as given, even above eight; loops over the stages use Stages() for their limit.
  s.stage_count() = count;
  if (extra != 0) s.extras() = set + kStageSetBase;
  return set;
}

// Gives back the set's references before its memory goes. This also works on a half-filled set,
// since stages not yet read are still 0, and MaterialStageSetStreamRead relies on that. Clearing
// the material's word is left to the caller.
void MaterialStageSetDestroy(Env& g, u32 set) {
  const MaterialStageSet s = SetAt(g, set);
  for (u32 i = 0; i < Stages(s); ++i) {
    if (s.textures()[i] != 0) {
      TextureReleaseAt(g, s.textures()[i]);
      s.textures()[i] = 0;
    }
  }
  if (s.program() != 0) {
    g.Call(sym::game::ResRelease, u32{s.program()});
    s.program() = 0;
  }
  Free(g, set);
}

// The new reference is taken before the old one is given back, so that setting what the
// stage holds keeps it alive.
u32 MaterialStageSetSetTexture(Env& g, u32 set, u32 stage, u32 texture) {
  if (stage >= kStageSetTextures) return 0;
  const auto word = SetAt(g, set).textures()[stage];
  if (texture != 0) TextureAddReference(g, texture);
  if (word != 0) TextureReleaseAt(g, word);
  word = texture;
  return set;
}

u32 MaterialStageSetStageCount(Env& g, u32 set) {
  return SetAt(g, set).stage_count();
}

u32 MaterialStageSetGetTexture(Env& g, u32 set, u32 stage) {
  return stage < kStageSetTextures ? u32{SetAt(g, set).textures()[stage]} : 0;
}

u32 MaterialStageSetSetCoordSet(Env& g, u32 set, u32 stage, u32 coordinates) {
  if (stage >= kStageSetTextures) return 0;
  SetAt(g, set).default_coordinates()[stage] = static_cast<u8>(coordinates);
  return set;
}

u32 MaterialStageSetGetCoordSet(Env& g, u32 set, u32 stage) {
  return stage < kStageSetTextures ? u32{SetAt(g, set).default_coordinates()[stage]} : 0;
}

// As with textures, the new reference comes first: setting the program the set already holds could
// otherwise drop its last reference. A program of 0 just clears the field.
u32 MaterialStageSetSetProgram(Env& g, u32 set, u32 program) {
  const MaterialStageSet s = SetAt(g, set);
  const u32 old = s.program();
  if (program != 0) g.Call(sym::game::ResAddRef, program);
  if (old != 0) g.Call(sym::game::ResRelease, old);
  s.program() = program;
  return set;
}

u32 MaterialStageSetGetProgram(Env& g, u32 set) {
  return SetAt(g, set).program();
}

// Has to match what MaterialStageSetStreamWrite puts out: version, four header bytes, one
// coordinate byte per stage, the textures, and the program's name chunk. Three stages and no
// program give 4 + 4 + 3 = 11 bytes plus the three texture sizes. A material without a set gives
// 0.
s32 MaterialStageSetStreamSize(Env& g, u32 material, u32 offset, u32 /*size*/) {
  const u32 set = SlotWord(g, material, offset);
  if (set == 0) return 0;
  const MaterialStageSet s = SetAt(g, set);
  u32 size = 4 + kHeaderBytes + Stages(s);
  for (u32 i = 0; i < Stages(s); ++i) size += EffectTextureSize(g, s.textures()[i]);
  if (s.program() != 0) size += StringChunkSize(g, s.program() + kProgramName) + kChunkHeader;
  return static_cast<s32>(size);
}

u32 MaterialStageSetStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 material, u32 offset,
                                u32 /*size*/) {
  const u32 set = SlotWord(g, material, offset);
  const MaterialStageSet s = SetAt(g, set);
  const u32 count = Stages(s);
  StackLocal words(g, 8);
  g.Store<u32>(words.Address(), kEngineVersion);
  // The first word of the table entry is the slot number. The stream holds this number rather than
  // the entry's address, and the read side turns it back with MaterialSlotEntry.
  g.Store<u8>(words.Address() + 4, static_cast<u8>(g.Load<u32>(s.slot_entry())));
  g.Store<u8>(words.Address() + 5, static_cast<u8>(count));
  g.Store<u8>(words.Address() + 6, s.program() != 0 ? 1 : 0);
  g.Store<u8>(words.Address() + 7, 0);
  const bool header = StreamWritePlain(g, {stream}, words.Address(), 4).address != 0 &&
                      StreamWrite(g, {stream}, words.Address() + 4, kHeaderBytes).address != 0;
  words.Release();
  if (!header) return 0;
  if (count != 0) {
    if (StreamWrite(g, {stream}, s.default_coordinates().Address(), count).address == 0) return 0;
    for (u32 i = 0; i < count; ++i) EffectTextureWrite(g, stream, s.textures()[i]);
  }
  if (s.program() != 0 && StreamWriteStringChunk(g, s.program() + kProgramName, {stream}) == 0) {
    return 0;
  }
  return stream;
}

// Builds the whole set before the material sees it: the word is stored in the last step, so a
// failure part way destroys the new set and returns 0 with the material's word unchanged.
u32 MaterialStageSetStreamRead(Env& g, u32 stream, u32 /*length*/, u32 material, u32 offset,
                               u32 /*size*/) {
  StackLocal words(g, 8);
  const bool read = StreamReadPlain(g, {stream}, words.Address(), 4).address != 0 &&
                    StreamRead(g, {stream}, words.Address() + 4, kHeaderBytes) == kHeaderBytes;
  const u32 slot = g.Load<u8>(words.Address() + 4);
  const u32 count = g.Load<u8>(words.Address() + 5);
  const u32 has_program = g.Load<u8>(words.Address() + 6);
  words.Release();
  if (!read) return 0;
  // The header comes from the file: a slot outside the table, not registered or not this
  // plugin's, and more stages than a set holds, are refused.
  if (slot >= kMaterialSlotCount || count > kStageSetTextures) return 0;
  const u32 entry = MaterialSlotEntry(slot);
  const MaterialSlot e = g[Guest<MaterialSlot>{entry}];
  if (e.plugin() == 0 || static_cast<u32>(s32{e.offset()}) != offset) return 0;
  const u32 set = MaterialStageSetCreate(g, entry, count);
  if (set == 0) return 0;
  const MaterialStageSet s = SetAt(g, set);
  if (count != 0) {
    if (StreamRead(g, {stream}, s.default_coordinates().Address(), count) != count) {
      MaterialStageSetDestroy(g, set);
      return 0;
    }
    for (u32 i = 0; i < count; ++i) {
      EffectTextureRead(g, stream, Out<u32>(g.mem, s.textures().Address() + 4 * i));
    }
  }
  if ((has_program & 1) != 0) {
    StackLocal name(g, kResNameSize);
    u32 program = 0;
    if (StreamReadStringChunkBounded(g, name.Address(), {stream}, kResNameSize) != 0) {
      // A name that is not found gets a new resource under that name. program stays 0 when the
      // name cannot be read or nothing can be created, and the set is then refused.
      program = g.Call(sym::game::ResFind, name.Address());
      if (program == 0) {
        program = g.Call(sym::game::ResCreate);
        if (program != 0) g.Call(sym::game::ResSetName, program, name.Address());
      }
    }
    name.Release();
    if (program == 0) {
      MaterialStageSetDestroy(g, set);
      return 0;
    }
    // The set takes a reference of its own, so the one held here is given back straight after;
    // without that release the program would outlive its users.
    MaterialStageSetSetProgram(g, set, program);
    g.Call(sym::game::ResRelease, program);
  }
  SlotWord(g, material, offset) = set;
  return stream;
}

// The size is worked out in 64 bits so that a large count is refused instead of wrapping to a
// small block. A count of 0 is allowed and leaves descriptions() at 0. Filling the descriptions is
// up to the caller.
u32 StageProgramCreate(Env& g, s32 count) {
  // A block of count descriptions must have a size the guest can hold.
  const int64_t bytes = int64_t{count} * kDescriptionSize;
  if (count < 0 || bytes > 0xFFFFFFFF) {
    OutOfMemory(g, StageProgram::kSize);
    return 0;
  }
  const u32 program = Allocate(g, StageProgram::kSize);
  if (program == 0) {
    OutOfMemory(g, StageProgram::kSize);
    return 0;
  }
  // Zeroing has to come before ResInit, or it would wipe what that call sets up.
  ZeroBytes(g, program, StageProgram::kSize);
  g.Call(sym::game::ResInit, program, kStageProgramKind);
  const StageProgram p = g[Guest<StageProgram>{program}];
  p.count() = count;
  if (count != 0) {
    const u32 descriptions = Allocate(g, static_cast<u32>(bytes));
    if (descriptions == 0) {
      // Only the program block is freed here: StageProgramDestroy would also free descriptions(),
      // which is still 0 while the count is not.
      Free(g, program);
      OutOfMemory(g, static_cast<u32>(bytes));
      return 0;
    }
    p.descriptions() = descriptions;
  }
  return program;
}

u32 StageProgramStreamRead(Env& g, u32 stream, u32 /*kind*/, u32 /*version*/, u32 size) {
  StackLocal word(g, 4);
  StreamRead(g, {stream}, word.Address(), 4);
  const s32 count = g.Load<s32>(word.Address());
  word.Release();
  // The count comes from the file: the payload must hold its descriptions.
  if (count < 0 || int64_t{4} + int64_t{kDescriptionSize} * count + 12 > int64_t{size}) return 0;
  const u32 program = StageProgramCreate(g, count);
  if (program == 0) return 0;
  const StageProgram p = g[Guest<StageProgram>{program}];
  for (s32 i = 0; i < count; ++i) {
    StreamRead(g, {stream}, p.descriptions() + kDescriptionSize * static_cast<u32>(i),
               kDescriptionSize);
  }
  // Eight bytes from source_blend() take in destination_blend() too, since the two fields sit side
  // by side at 56 and 60.
  StreamRead(g, {stream}, p.source_blend().Address(), 8);
  StreamRead(g, {stream}, p.texture_factor().Address(), 4);
  return program;
}

// Lays out the payload as count, descriptions, blend pair and factor, the order
// StageProgramStreamRead expects. The chunk header states the size in advance, so
// StageProgramStreamSize must change whenever the fields written here do.
u32 StageProgramStreamWrite(Env& g, u32 program, u32 stream) {
  if (StreamWriteChunkHeader(g, {stream}, kChunkProgram, StageProgramStreamSize(g, program),
                             kEngineVersion, kEngineBuild)
          .address == 0) {
    return 0;
  }
  const StageProgram p = g[Guest<StageProgram>{program}];
  StreamWrite(g, {stream}, p.count().Address(), 4);
  for (s32 i = 0; i < p.count(); ++i) {
    StreamWrite(g, {stream}, p.descriptions() + kDescriptionSize * static_cast<u32>(i),
                kDescriptionSize);
  }
  StreamWrite(g, {stream}, p.source_blend().Address(), 8);
  StreamWrite(g, {stream}, p.texture_factor().Address(), 4);
  return program;
}

// The fixed 16 bytes are 4 for the count, 8 for the blend pair and 4 for the factor.
u32 StageProgramStreamSize(Env& g, u32 program) {
  const s32 count = g[Guest<StageProgram>{program}].count();
  return count > 0 ? kProgramFixedPayload + kDescriptionSize * static_cast<u32>(count)
                   : kProgramFixedPayload;
}

// Testing the count pairs with StageProgramCreate, which allocates descriptions only when the
// count is not 0.
u32 StageProgramDestroy(Env& g, u32 program) {
  const StageProgram p = g[Guest<StageProgram>{program}];
  if (p.count() != 0) Free(g, p.descriptions());
  Free(g, program);
  return 1;
}

namespace {

// Each row's convention has to match how callers pass arguments: MaterialStageSetCreate takes its
// entry in ebx and MaterialStageSetDestroy its set in edi.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotRegister),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotInUse),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotGet),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotCreate),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotDestroy),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotConstruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotDestruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSlotCopy),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetStreamSize),
    QV_SYMBOL_ROW(Regcall, game::MaterialStageSetCreate, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::MaterialStageSetDestroy, "edi"),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetStageCount),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetSetTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetGetTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetSetCoordSet),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetGetCoordSet),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetSetProgram),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStageSetGetProgram),
    QV_SYMBOL_ROW(Cdecl, game::StageProgramCreate),
    QV_SYMBOL_ROW(Cdecl, game::StageProgramStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::StageProgramStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::StageProgramStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::StageProgramDestroy),
};

}  // namespace
}  // namespace qv::game
