/*
 * Attaches effects data to materials, model parts and world sectors, and handles its creation,
 * copying, streaming and release. A material's plugin word holds the address of an effect block
 * from a shared pool, which lives from the first open to the last close; a part's or sector's word
 * is a flag, and enabling it also installs the effects pipeline. MaterialEffectsAttach has to run
 * first, because it stores the offsets by which the other functions find those words. The stream
 * size, write and read functions must agree on one layout: a kind word, then two records that each
 * begin with their type.
 */
#include "engine/utilities/effects_module.h"

#include <bit>

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/utilities/effects_render.h"
#include "engine/utilities/material_effects.h"
#include "engine/utilities/material_slots.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using RegisterFn = GuestFn<s32(s32, u32, u32, u32, u32)>;
using StreamFnsFn = GuestFn<s32(u32, u32, u32, u32)>;

// The presence word's 4 bytes and 12 more for the texture chunk's header, in front of the
// texture's own data.
constexpr u32 kTextureReferenceHeader = 16;
constexpr u32 kNullTextureReference = 4;

// The flag word of a model part or world sector, by its offset word.
Ref<u32> FlagOf(const Env& g, u32 object, u32 offset_word) {
  // offset_word is the address of the global that holds the plugin's offset, not the offset
  // itself. The result is a reference, so assigning to it writes guest memory.
  return Ref<u32>(g.mem, object + g.Load<u32>(offset_word));
}

bool WriteWord(Env& g, u32 stream, u32 value) {
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), value);
  const bool written = StreamWrite(g, {stream}, word.Address(), 4).address != 0;
  word.Release();
  return written;
}

// The value is loaded even after a short read, so callers that depend on it must look at the
// result first.
bool ReadWord(Env& g, u32 stream, u32& value) {
  StackLocal word(g, 4);
  const bool read = StreamRead(g, {stream}, word.Address(), 4) == 4;
  value = g.Load<u32>(word.Address());
  word.Release();
  return read;
}

// A texture reference read into a word that starts NULL.
u32 ReadTexture(Env& g, u32 stream) {
  StackLocal word(g, 4);
  // EffectTextureRead leaves the word alone when the stream announces no texture, so it has to
  // start at 0.
  g.Store<u32>(word.Address(), 0);
  EffectTextureRead(g, stream, Out<u32>(g.mem, word.Address()));
  const u32 texture = g.Load<u32>(word.Address());
  word.Release();
  return texture;
}

void ReleaseIfAny(Env& g, u32 texture) {
  if (texture != 0) TextureReleaseAt(g, texture);
}

// A copied or read texture word: the new reference taken, the old one given back.
void TakeTexture(Env& g, Ref<u32> word, u32 texture) {
  // The new reference is taken before the old one is given back, so a texture that replaces itself
  // never loses its last reference in between.
  if (texture != 0) TextureAddReference(g, texture);
  ReleaseIfAny(g, word);
  word = texture;
}

// Where a model part or a world sector keeps its flag and pipeline, and the pipeline it
// takes.
struct Holder {
  // The first and last members are addresses of guest globals; pipeline_field is an offset inside
  // the object.
  u32 offset_word, pipeline_field, pipeline_word;
};
constexpr Holder kPartHolder{kEffectsPartOffset, kModelPartPipeline, kEffectsPartPipeline};
constexpr Holder kSectorHolder{kEffectsSectorOffset, kWorldSectorPipeline, kEffectsSectorPipeline};

// Overwrites the pipeline without looking at the flag, and returns the object.
u32 SetEffectsPipeline(Env& g, u32 object, const Holder& h) {
  g.Store<u32>(object + h.pipeline_field, g.Load<u32>(h.pipeline_word));
  return object;
}

u32 EnableEffects(Env& g, u32 object, const Holder& h) {
  const Ref<u32> flag = FlagOf(g, object, h.offset_word);
  // An object whose flag is already set keeps the pipeline it has, even if another was installed
  // since.
  if (flag == 0 && SetEffectsPipeline(g, object, h) != 0) flag = 1;
  return object;
}

u32 FlagStreamWrite(Env& g, u32 stream, u32 object, u32 offset_word) {
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), FlagOf(g, object, offset_word));
  const u32 written = StreamWrite(g, {stream}, word.Address(), 4).address;
  word.Release();
  return written != 0 ? stream : 0;
}

// A stored flag of 0 leaves the object as it is rather than clearing it. The enabling function is
// passed in, so parts and sectors share this code.
u32 FlagStreamRead(Env& g, u32 stream, u32 object, u32 (*enable)(Env&, u32)) {
  StackLocal word(g, 4);
  const bool read = StreamRead(g, {stream}, word.Address(), 4) == 4;
  MemFromLittleEndian32(word.Address(), 4);
  const u32 flag = g.Load<u32>(word.Address());
  // Released before the test, so that both ways out leave the guest stack as it was.
  word.Release();
  if (!read) return 0;
  if (flag != 0) enable(g, object);
  return stream;
}

}  // namespace

// Registers in order the engine plugin, then the material, part and sector plugins with their
// stream functions. A negative result from any of them ends it with 0, and the steps before stay
// registered.
u32 MaterialEffectsAttach(Env& g) {
  if (g.Call(sym::game::EngineRegisterPlugin, 0, kEffectsPlugin,
             sym::game::MaterialEffectsOpen.address, sym::game::MaterialEffectsClose.address) < 0) {
    return 0;
  }
  const s32 material =
      g.Call(sym::game::MaterialRegisterPlugin, 4, kEffectsPlugin,
             sym::game::MaterialEffectsConstruct.address,
             sym::game::MaterialEffectsDestruct.address, sym::game::MaterialEffectsCopy.address);
  // The offset is stored before it is tested, so after a refusal the global holds the negative
  // result.
  g.Store<u32>(kEffectsMaterialOffset, static_cast<u32>(material));
  if (material < 0) return 0;
  if (g.Call(sym::game::MaterialSetPluginStreamFns, kEffectsPlugin,
             sym::game::MaterialEffectsStreamRead.address,
             sym::game::MaterialEffectsStreamWrite.address,
             sym::game::MaterialEffectsStreamSize.address) < 0) {
    return 0;
  }
  // One word for each part. Clearing the flag serves as both constructor and destructor, since the
  // word owns nothing.
  const s32 part =
      g.Call(sym::game::ModelPartRegisterPlugin, 4, kEffectsPlugin,
             sym::game::ModelPartEffectsClear.address, sym::game::ModelPartEffectsClear.address,
             sym::game::ModelPartEffectsCopy.address);
  g.Store<u32>(kEffectsPartOffset, static_cast<u32>(part));
  if (part < 0) return 0;
  if (g.Call(sym::game::ModelPartSetPluginStreamFns, kEffectsPlugin,
             sym::game::ModelPartEffectsStreamRead.address,
             sym::game::ModelPartEffectsStreamWrite.address,
             sym::game::EffectsFlagStreamSize.address) < 0) {
    return 0;
  }
  const s32 sector =
      g.Call(sym::game::WorldSectorRegisterPlugin, 4, kEffectsPlugin,
             sym::game::WorldSectorEffectsClear.address, sym::game::WorldSectorEffectsClear.address,
             sym::game::WorldSectorEffectsCopy.address);
  g.Store<u32>(kEffectsSectorOffset, static_cast<u32>(sector));
  if (sector < 0) return 0;
  if (g.Call(sym::game::WorldSectorSetPluginStreamFns, kEffectsPlugin,
             sym::game::WorldSectorEffectsStreamRead.address,
             sym::game::WorldSectorEffectsStreamWrite.address,
             sym::game::EffectsFlagStreamSize.address) < 0) {
    return 0;
  }
  MaterialEffectsAttachRender(g);
  return 1;
}

// Registers the stage program resource kind with its stream functions, and the effects' material
// slot.
u32 MaterialEffectsAttachRender(Env& g) {
  g.Call(sym::game::ResRegister);
  g.Call(sym::game::ResKindRegister, kStageProgramKind, sym::game::StageProgramStreamRead.address,
         sym::game::StageProgramStreamWrite.address, sym::game::StageProgramStreamSize.address,
         sym::game::StageProgramDestroy.address);
  MaterialSlotRegister(g, kEffectsStageSlot, kEffectsStageSlotPlugin, 0);
  return 1;
}

// Only the first open builds the pool and the render state; later ones just count. The count rises
// only on success, so after a failure it is still 0 and the next open tries again.
u32 MaterialEffectsOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const u32 count = g.Load<u32>(kEffectsOpenCount);
  if (count == 0) {
    const u32 pool = g.Call(sym::game::FixedPoolCreate, MaterialEffectBlock::kSize,
                            kEffectBlocksPerPoolBlock, kEffectBlockAlignment);
    g.Store<u32>(kEffectsBlockPool, pool);
    if (pool == 0) return 0;
    if (MaterialEffectsRenderSetUp(g) == 0) {
      // The engine open fails: nothing is left of the first open.
      g.Call(sym::game::FixedPoolDestroy, pool);
      g.Store<u32>(kEffectsBlockPool, 0);
      return 0;
    }
  }
  g.Store<u32>(kEffectsOpenCount, count + 1);
  return object;
}

// Each close must match a successful open. When the count falls from 1 to 0, the render side is
// shut down before the pool is destroyed.
u32 MaterialEffectsClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const u32 count = g.Load<u32>(kEffectsOpenCount) - 1;
  g.Store<u32>(kEffectsOpenCount, count);
  if (count == 0) {
    MaterialEffectsRenderShutDown(g);
    const u32 pool = g.Load<u32>(kEffectsBlockPool);
    if (pool != 0) g.Call(sym::game::FixedPoolDestroy, pool);
    g.Store<u32>(kEffectsBlockPool, 0);
  }
  return object;
}

// Zero means no block; one is made only when an effect is copied, read or otherwise asked for.
u32 MaterialEffectsConstruct(Env& g, u32 material, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(material + g.Load<u32>(kEffectsMaterialOffset), 0);
  return material;
}

u32 MaterialEffectsDestruct(Env& g, u32 material, u32 /*offset*/, u32 /*size*/) {
  const u32 block = MaterialEffectBlockOf(g, material);
  if (block != 0) {
    // The block is cleared while it is still the material's, then goes back to its pool; zeroing
    // the word makes a second destruct do nothing.
    MaterialEffectBlockClear(g, block);
    g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{g.Load<u32>(kEffectsBlockPool)}, block);
    g.Store<u32>(material + g.Load<u32>(kEffectsMaterialOffset), 0);
  }
  return material;
}

// A source without a block returns 0 and leaves the destination as it is.
u32 MaterialEffectsCopy(Env& g, u32 destination, u32 source, u32 /*offset*/, u32 /*size*/) {
  const u32 from = MaterialEffectBlockOf(g, source);
  if (from == 0) return 0;
  const u32 to = MaterialEffectBlockGetOrCreate(g, destination);
  if (to == 0) return 0;
  const MaterialEffectBlock s = g[Guest<MaterialEffectBlock>{from}];
  const MaterialEffectBlock d = g[Guest<MaterialEffectBlock>{to}];
  // Set before the loop, so that the destination's records have their kinds when the setters and
  // direct writes below fill them.
  MaterialSetEffects(g, destination, s.kind());
  for (u32 i = 0; i < 2; ++i) {
    const MaterialEffect r = s.Record(i);
    if (r.type() == kEffectBump) {
      MaterialSetBumpFrame(g, destination, MaterialGetBumpFrame(g, source));
      MaterialSetBumpFactor(g, destination, MaterialGetBumpFactor(g, source));
      // A destination that kept its block of the same kind gives its old textures back.
      const MaterialEffect t = d.Record(i);
      // The bump's two textures are stored directly rather than through a setter, so TakeTexture
      // does the reference counting. The texel step is copied along with them, as it belongs to
      // the same texture.
      TakeTexture(g, t.word1(), r.word1());
      TakeTexture(g, t.word2(), r.word2());
      t.texel_step() = f32{r.texel_step()};
    } else if (r.type() == kEffectEnv) {
      const u32 texture = MaterialGetEnvTexture(g, source);
      const u32 frame = MaterialGetEnvFrame(g, source);
      const f32 coefficient = MaterialGetEnvCoefficient(g, source);
      const u32 single_pass = MaterialGetEnvSinglePass(g, source);
      // A source without a texture leaves the destination's in place, while the frame, single-pass
      // word and coefficient are copied regardless.
      if (texture != 0) MaterialSetEnvTexture(g, destination, texture);
      MaterialSetEnvFrame(g, destination, frame);
      MaterialSetEnvSinglePass(g, destination, single_pass);
      MaterialSetEnvCoefficient(g, destination, coefficient);
    } else if (r.type() == kEffectDual) {
      const u32 texture = MaterialGetDualTexture(g, source);
      if (texture != 0) MaterialSetDualTexture(g, destination, texture);
      // The blend modes are taken straight from the record's words, source first.
      MaterialSetDualBlendModes(g, destination, r.word1(), r.word2());
    }
  }
  return destination;
}

// Must give the number EffectTextureWrite returns for the same texture: 116 for one that streams
// as 100 bytes, 4 for none.
u32 EffectTextureSize(Env& g, u32 texture) {
  return texture != 0 ? g.Call(sym::game::TextureStreamSize, texture) + kTextureReferenceHeader
                      : kNullTextureReference;
}

u32 EffectTextureWrite(Env& g, u32 stream, u32 texture) {
  WriteWord(g, stream, texture != 0 ? 1 : 0);
  if (texture == 0) return kNullTextureReference;
  const u32 n = g.Call(sym::game::TextureStreamSize, texture);
  g.Call(sym::game::TextureStreamWrite, texture, stream);
  return n + kTextureReferenceHeader;
}

// Returns the bytes that the reference stands for in the stream. With nothing announced, the
// output word is not written.
u32 EffectTextureRead(Env& g, u32 stream, Out<u32> texture) {
  u32 present = 0;
  ReadWord(g, stream, present);
  if (present == 0) return kNullTextureReference;
  StackLocal size(g, 4);
  const bool found = StreamFindChunk(g, {stream}, kChunkTexture, Out<u32>(g.mem, size.Address()),
                                     Out<u32>(g.mem, 0)) != 0;
  // Loaded before the local is released, though it is used only if the chunk was found.
  const u32 n = g.Load<u32>(size.Address());
  size.Release();
  if (!found) {
    // A texture announced and missing reads as none.
    texture.Set(0);
    return kNullTextureReference;
  }
  texture.Set(g.Call(sym::game::TextureStreamRead, stream));
  return n + kTextureReferenceHeader;
}

// Follows MaterialEffectsStreamWrite field by field. A bump with one texture of 100 bytes, no
// second one and an empty second record takes 4 + 4 + (4 + 116 + 4) + 4 = 136.
s32 MaterialEffectsStreamSize(Env& g, u32 material, u32 /*offset*/, u32 /*size*/) {
  const u32 block = MaterialEffectBlockOf(g, material);
  if (block == 0) return 0;
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  if (b.kind() == kKindNone) return 0;
  u32 size = 4;
  for (u32 i = 0; i < 2; ++i) {
    const MaterialEffect r = b.Record(i);
    size += 4;
    if (r.type() == kEffectBump) {
      size += 4 + EffectTextureSize(g, r.word1()) + EffectTextureSize(g, r.word2());
    } else if (r.type() == kEffectEnv) {
      size += 8 + EffectTextureSize(g, r.word1());
    } else if (r.type() == kEffectDual) {
      size += 8 + EffectTextureSize(g, r.word0());
    }
  }
  return static_cast<s32>(size);
}

u32 MaterialEffectsStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 material, u32 /*offset*/,
                               u32 /*size*/) {
  const u32 block = MaterialEffectBlockOf(g, material);
  const u32 kind = block != 0 ? u32{g[Guest<MaterialEffectBlock>{block}].kind()} : 0;
  // The kind word goes out even when there are no effects, and only then does the function return
  // 0.
  if (!WriteWord(g, stream, kind) || kind == kKindNone) return 0;
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  for (u32 i = 0; i < 2; ++i) {
    const MaterialEffect r = b.Record(i);
    // The type is written for an empty record too, as the reader expects two types whatever the
    // kind.
    if (!WriteWord(g, stream, r.type())) return 0;
    if (r.type() == kEffectBump) {
      // The factor leaves with its sign flipped, a stored -1.5 as 1.5; the reader passes the
      // streamed number to MaterialSetBumpFactor without flipping it itself.
      if (!WriteWord(g, stream, std::bit_cast<u32>(-f32{r.factor()}))) return 0;
      EffectTextureWrite(g, stream, r.word1());
      EffectTextureWrite(g, stream, r.word2());
    } else if (r.type() == kEffectEnv) {
      // Coefficient, single-pass word and then texture: the reader takes them in this order.
      if (!WriteWord(g, stream, r.word2()) || !WriteWord(g, stream, r.single_pass())) return 0;
      EffectTextureWrite(g, stream, r.word1());
    } else if (r.type() == kEffectDual) {
      if (!WriteWord(g, stream, r.word1()) || !WriteWord(g, stream, r.word2())) return 0;
      EffectTextureWrite(g, stream, r.word0());
    }
  }
  return stream;
}

u32 MaterialEffectsStreamRead(Env& g, u32 stream, u32 /*length*/, u32 material, u32 /*offset*/,
                              u32 /*size*/) {
  // The block is made before anything is read, so a material whose data turns out short still has
  // one.
  const u32 block = MaterialEffectBlockGetOrCreate(g, material);
  if (block == 0) return 0;
  u32 kind = 0;
  {
    StackLocal word(g, 4);
    const bool read = StreamRead(g, {stream}, word.Address(), 4) == 4;
    MemFromLittleEndian32(word.Address(), 4);
    kind = g.Load<u32>(word.Address());
    word.Release();
    if (!read) return 0;
  }
  // Gives the records their types from the kind; the loop compares the streamed types with them.
  MaterialSetEffects(g, material, kind);
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  // After a kind without effects no records follow, so nothing more is read.
  if (b.kind() == kKindNone) return 0;
  for (u32 i = 0; i < 2; ++i) {
    u32 type = 0;
    if (!ReadWord(g, stream, type)) return 0;
    if (type == kEffectBump) {
      u32 factor = 0;
      if (!ReadWord(g, stream, factor)) return 0;
      // Both textures are read whatever becomes of them, to keep the stream at the right place for
      // the next record.
      const u32 bumped = ReadTexture(g, stream);
      const u32 bump = ReadTexture(g, stream);
      const MaterialEffect r = b.Record(i);
      if (r.type() != kEffectBump) {
        // An entry its kind does not have: its textures go nowhere.
        ReleaseIfAny(g, bumped);
        ReleaseIfAny(g, bump);
      } else if (bumped == 0 && bump != 0) {
        // With only the bump map present the setter does the work, and the reference that came
        // from reading is given back afterwards.
        MaterialSetBumpTexture(g, material, bump);
        TextureReleaseAt(g, bump);
      } else if (bumped != 0) {
        // The record takes over the two references that reading gave, so none is added or released
        // here; the texel step is worked out from the bumped texture.
        r.word1() = bumped;
        r.word2() = bump;
        r.texel_step() = BumpTexelStep(g, bumped);
      }
      MaterialSetBumpFactor(g, material, std::bit_cast<f32>(factor));
    } else if (type == kEffectEnv) {
      u32 coefficient = 0, single_pass = 0;
      if (!ReadWord(g, stream, coefficient) || !ReadWord(g, stream, single_pass)) return 0;
      const u32 texture = ReadTexture(g, stream);
      if (texture != 0) {
        // The setter is followed by a release because the reader holds a reference of its own,
        // which would otherwise stay behind.
        MaterialSetEnvTexture(g, material, texture);
        TextureReleaseAt(g, texture);
      }
      MaterialSetEnvCoefficient(g, material, std::bit_cast<f32>(coefficient));
      MaterialSetEnvSinglePass(g, material, single_pass);
    } else if (type == kEffectDual) {
      u32 source = 0, destination = 0;
      if (!ReadWord(g, stream, source) || !ReadWord(g, stream, destination)) return 0;
      const u32 texture = ReadTexture(g, stream);
      if (texture != 0) {
        MaterialSetDualTexture(g, material, texture);
        TextureReleaseAt(g, texture);
      }
      // Set whether or not a texture came, as the modes are streamed in either case.
      MaterialSetDualBlendModes(g, material, source, destination);
    }
  }
  return stream;
}

u32 ModelPartEnableEffects(Env& g, u32 part) {
  return EnableEffects(g, part, kPartHolder);
}

u32 ModelPartSetEffectsPipeline(Env& g, u32 part) {
  return SetEffectsPipeline(g, part, kPartHolder);
}

u32 ModelPartEffectsEnabled(Env& g, u32 part) {
  return FlagOf(g, part, kEffectsPartOffset);
}

u32 ModelPartEffectsClear(Env& g, u32 part, u32 /*offset*/, u32 /*size*/) {
  FlagOf(g, part, kEffectsPartOffset) = 0;
  return part;
}

u32 ModelPartEffectsCopy(Env& g, u32 destination, u32 source, u32 /*offset*/, u32 /*size*/) {
  // A source without effects does not switch them off in the destination.
  if (FlagOf(g, source, kEffectsPartOffset) != 0) ModelPartEnableEffects(g, destination);
  return destination;
}

u32 ModelPartEffectsStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 part, u32 /*offset*/,
                                u32 /*size*/) {
  return FlagStreamWrite(g, stream, part, kEffectsPartOffset);
}

u32 ModelPartEffectsStreamRead(Env& g, u32 stream, u32 /*length*/, u32 part, u32 /*offset*/,
                               u32 /*size*/) {
  return FlagStreamRead(g, stream, part, ModelPartEnableEffects);
}

// One flag word, the same for parts and sectors, matching what FlagStreamWrite puts out.
s32 EffectsFlagStreamSize(u32 /*object*/, u32 /*offset*/, u32 /*size*/) {
  return 4;
}

// A second entry with the same result, which has a row of its own in the table below.
s32 EffectsFlagStreamSizeCopy(u32 object, u32 offset, u32 size) {
  return EffectsFlagStreamSize(object, offset, size);
}

// Sectors go through the same helpers as parts; only the holder differs, with its own offset,
// pipeline field and pipeline.
u32 WorldSectorEnableEffects(Env& g, u32 sector) {
  return EnableEffects(g, sector, kSectorHolder);
}

u32 WorldSectorSetEffectsPipeline(Env& g, u32 sector) {
  return SetEffectsPipeline(g, sector, kSectorHolder);
}

u32 WorldSectorEffectsEnabled(Env& g, u32 sector) {
  // Hands back the flag word itself, 0 or not 0.
  return FlagOf(g, sector, kEffectsSectorOffset);
}

u32 WorldSectorEffectsClear(Env& g, u32 sector, u32 /*offset*/, u32 /*size*/) {
  FlagOf(g, sector, kEffectsSectorOffset) = 0;
  return sector;
}

u32 WorldSectorEffectsCopy(Env& g, u32 destination, u32 source, u32 /*offset*/, u32 /*size*/) {
  if (FlagOf(g, source, kEffectsSectorOffset) != 0) WorldSectorEnableEffects(g, destination);
  return destination;
}

u32 WorldSectorEffectsStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 sector, u32 /*offset*/,
                                  u32 /*size*/) {
  return FlagStreamWrite(g, stream, sector, kEffectsSectorOffset);
}

u32 WorldSectorEffectsStreamRead(Env& g, u32 stream, u32 /*length*/, u32 sector, u32 /*offset*/,
                                 u32 /*size*/) {
  // A flag of 1 in the stream sets the sector's flag and installs the sector pipeline, unless the
  // flag was set already.
  return FlagStreamRead(g, stream, sector, WorldSectorEnableEffects);
}

namespace {

// The callbacks are handed to the engine as symbol addresses, so a new one needs its row here as
// well as its registration in MaterialEffectsAttach.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsAttach),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsAttachRender),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsOpen),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsClose),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsConstruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsDestruct),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsCopy),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectsStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::EffectTextureSize),
    QV_SYMBOL_ROW(Cdecl, game::EffectTextureWrite),
    QV_SYMBOL_ROW(Cdecl, game::EffectTextureRead),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEnableEffects),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetEffectsPipeline),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEffectsEnabled),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEffectsClear),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEffectsCopy),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEffectsStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartEffectsStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::EffectsFlagStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::EffectsFlagStreamSizeCopy),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEnableEffects),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorSetEffectsPipeline),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEffectsEnabled),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEffectsClear),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEffectsCopy),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEffectsStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::WorldSectorEffectsStreamRead),
};

}  // namespace
}  // namespace qv::game
