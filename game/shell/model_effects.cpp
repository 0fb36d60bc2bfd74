/*
 * Changes the textures, effects and colours of whole models. A call that names an effect id first
 * resolves it to a texture through the effect table; the arguments are then packed into one block
 * and carried through two nested walks, over the model's parts and over the materials of each
 * part's geometry. The walks take their steps as symbol addresses and hand each the item and one
 * data word, which is the block, a texture or a dictionary. Blocks live only for the length of the
 * walk, so no step may keep their address.
 */
#include "game/shell/model_effects.h"

#include <bit>
#include <initializer_list>
#include <optional>

#include "engine/pictures/textures.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/anim_textures.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "game/shell/texture_effects.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// Offset of the name inside a texture record; the dictionary lookup is given this address.
constexpr u32 kTextureName = 16;
constexpr u8 kFilterLinear = 2;
// The colour operation has no material step of its own and passes this function to the material
// walk.
constexpr u32 kStoreVec4Split = sym::game::StoreVec4Split.address;
// The effect kinds as MaterialSetEffects takes them. A material is given its kind before the
// settings that belong to it.
enum MaterialKind : u32 { kNoEffect = 0, kBump = 1, kEnv = 2, kBumpEnv = 3, kDual = 4 };

// Uses the engine's own allocator, which has to match the free in DropBlock.
u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

EffectArgs Args(Env& g, u32 block) {
  return g[Guest<EffectArgs>{block}];
}
// The texture is the first word of a material.
u32 TextureOf(Env& g, u32 material) {
  return g.Load<u32>(material);
}

// A block of the words, 0 when none could be had.
u32 MakeBlock(Env& g, std::initializer_list<u32> words) {
  // Four bytes a word, so the three words of effect 1 take 12 bytes.
  const u32 block = Allocate(g, 4 * static_cast<u32>(words.size()));
  if (block == 0) return 0;
  u32 at = block;
  for (const u32 w : words) {
    g.Store<u32>(at, w);
    at += 4;
  }
  return block;
}
// Clears the words and then frees the block. The count has to be the one the block was made with,
// since a larger one would write past its end; a block of 0 is left alone.
void DropBlock(Env& g, u32 block, u32 words) {
  if (block == 0) return;
  for (u32 i = 0; i < words; ++i) g.Store<u32>(block + 4 * i, 0);
  g.Call(EngineMemory(g).free(), block);
}

// One data word is all a step receives besides its part, which is why several arguments have to
// travel in a block.
u32 Walk(Env& g, u32 model, u32 part_step, u32 data) {
  return g.Call(sym::game::ModelForAllParts, model, part_step, data);
}

// The materials of a part's geometry through the step; parts without one are skipped.
void Materials(Env& g, u32 part, u32 step, u32 data) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry != 0) g.Call(sym::game::GeometryForAllMaterials, geometry, step, data);
}
// Effects are enabled on the part before its materials are touched, and also on a part without
// geometry.
u32 EffectPart(Env& g, u32 part, u32 material_step, u32 block) {
  g.Call(sym::game::ModelPartEnableEffects, part);
  Materials(g, part, material_step, block);
  return part;
}

// The effect texture of the id's entry for a material effect; none when the id is not in
// the table.
std::optional<u32> MaterialEffectTexture(Env& g, Guest<TextureEffectTable> self, u32 id) {
  // An unknown id and a known entry without a texture are kept apart: the first gives no value and
  // stops the operation, the second gives 0 and the walk still runs. A mirror's texture is not
  // offered to material effects and comes out as 0.
  const u32 entry = TextureEffectFind(g, self, id);
  if (entry == 0) return std::nullopt;
  return EffectTextureOf(g, entry, false);
}

// An operation's block of the words, walked and freed.
void WalkWithBlock(Env& g, Guest<TextureEffectTable> self, u32 model,
                   std::initializer_list<u32> words,
                   u32 (*walk)(Env&, Guest<TextureEffectTable>, u32, u32)) {
  // When no block can be had the model is left as it was, and the caller is not told.
  const u32 block = MakeBlock(g, words);
  if (block == 0) return;
  walk(g, self, model, block);
  // The walk has finished by now, so no step still reads the block.
  DropBlock(g, block, static_cast<u32>(words.size()));
}

// Changes the texture record itself, and so every material that shares the texture.
void SetFilterLinear(Env& g, u32 texture) {
  g[Guest<Texture>{texture}].filter() = kFilterLinear;
}

// Effects 1 and 2 on a textured material: its kind when the block has a texture and a
// value 1, with the settings `set` hands on, else no effect. Untextured ones are left.
template <class Set>
u32 SwitchTextured(Env& g, u32 material, u32 block, u32 kind, Set set) {
  // For a textured material, a block with texture 0 or value 0 switches the effect off, which
  // makes these operations work both ways. The kind is set before the settings are handed on.
  if (TextureOf(g, material) == 0) return material;
  const EffectArgs a = Args(g, block);
  const bool on = a.texture() != 0 && a.value1() != 0;
  g.Call(sym::game::MaterialSetEffects, material, on ? kind : u32{kNoEffect});
  if (on) set(a);
  return material;
}

// The slot receives 0 when the allocation fails, but the slot's address is returned either way, so
// a caller has to look into the slot to learn the outcome.
u32 CreateAt(Env& g, u32 slot, std::initializer_list<u32> words) {
  g.Store<u32>(slot, MakeBlock(g, words));
  return slot;
}
// Works on an empty slot too, and empties the slot afterwards so that destroying it twice frees
// the block once. The word count has to match the one used at creation.
u32 DestroyAt(Env& g, u32 slot, u32 words) {
  DropBlock(g, g.Load<u32>(slot), words);
  g.Store<u32>(slot, 0);
  return slot;
}

}  // namespace

// Resolves an entry to the texture it has right now, or 0 when the effect has not been built or
// its kind offers none. The records behind an entry differ by kind, so each case follows its own
// chain and checks the links that can be missing.
u32 EffectTextureOf(Env& g, u32 entry, bool mirror) {
  const TextureEffect e = g[Guest<TextureEffect>{entry}];
  // What this address points to depends on the kind, so it may only be read inside the matching
  // case.
  const u32 holder = e.state();
  switch (u32{e.kind()}) {
    case kEffectStatic:
      return u32{e.texture()};
    case kEffectAnimated:
      // The created flag has to be tested first, because the state behind the holder is read
      // without a check of its own.
      if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
      // The picture shown at this moment; the caller gets that one texture and not the animation.
      return u32{g[Guest<AnimTextureState>{g[Guest<AnimTextureHolder>{holder}].state()}].shown()};
    case kEffectRipple:
    case kEffectRain: {
      // Ripple and rain share one chain: holder, object, state, texture. A 0 at any link ends it
      // with 0.
      const u32 ripple = holder != 0 ? u32{g[Guest<ProcTextureHolder>{holder}].object()} : 0;
      const u32 state = ripple != 0 ? u32{g[Guest<RippleHolder>{ripple}].state()} : 0;
      return state != 0 ? u32{g[Guest<RippleState>{state}].texture()} : 0;
    }
    case kEffectMirror: {
      // One link shorter than the ripple chain, since the holder's object is the mirror state
      // itself. The texture is given out only when the caller asks for mirrors.
      const u32 state = holder != 0 ? u32{g[Guest<ProcTextureHolder>{holder}].object()} : 0;
      return mirror && state != 0 ? u32{g[Guest<MirrorState>{state}].texture()} : 0;
    }
    default:
      return 0;
  }
}

// Returns whether the id is in the table, not whether a texture was set. An entry of kind
// kEffectTexture skips the walk and still returns 1, and an effect without a texture yet sends 0
// to the materials.
u32 ModelTreeForAllParts(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id) {
  const u32 entry = TextureEffectFind(g, self, id);
  if (entry == 0) return 0;
  if (g[Guest<TextureEffect>{entry}].kind() != kEffectTexture) {
    ModelSetTextureWalk(g, self, model, EffectTextureOf(g, entry, true));
  }
  return 1;
}

// The result depends on the id alone: a handle without a model still gives 1 for a known id and 0
// for an unknown one.
u32 HandleApplyEffectTexture(Env& g, Guest<TextureEffectTable> self, u32 handle, u32 id) {
  const u32 objects = g[CurrentWorldRoot(g)].object_table().Get().address;
  const u32 model = g.Call(sym::game::HandleGetModel, objects, handle);
  if (model == 0) return TextureEffectFind(g, self, id) != 0 ? 1 : 0;
  return ModelTreeForAllParts(g, self, model, id);
}

// The block's words have to stand in the order of the EffectArgs fields that the material step
// reads: texture, value1, value2. The values are passed on as raw words, and value2 holds the bits
// of a float.
void ModelSetMaterialEffect1(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2) {
  const std::optional<u32> texture = MaterialEffectTexture(g, self, id);
  if (!texture) return;
  WalkWithBlock(g, self, model, {*texture, value1, value2}, MaterialEffect1Walk);
}

// One word longer than effect 1; here value3 is the one that holds the bits of a float.
void ModelSetMaterialEffect2(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2, u32 value3) {
  const std::optional<u32> texture = MaterialEffectTexture(g, self, id);
  if (!texture) return;
  WalkWithBlock(g, self, model, {*texture, value1, value2, value3}, MaterialEffect2Walk);
}

// Both ids have to be known, or the model is not touched. The first texture and values 1 to 3
// serve the environment map, the second texture and values 4 and 5 the bump map.
void ModelSetMaterialEffect3(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id_a,
                             u32 value1, u32 value2, u32 value3, u32 id_b, u32 value4, u32 value5) {
  const std::optional<u32> a = MaterialEffectTexture(g, self, id_a);
  const std::optional<u32> b = MaterialEffectTexture(g, self, id_b);
  if (!a || !b) return;
  WalkWithBlock(g, self, model, {*a, value1, value2, value3, *b, value4, value5},
                MaterialEffect3Walk);
}

// All three words reach the dual effect as plain words, with no float among them.
void ModelSetMaterialEffect4(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2) {
  const std::optional<u32> texture = MaterialEffectTexture(g, self, id);
  if (!texture) return;
  WalkWithBlock(g, self, model, {*texture, value1, value2}, MaterialEffect4Walk);
}

// Needs no arguments, so the data word is 0 and the clearing steps ignore it.
void ModelClearMaterialEffects(Env& g, Guest<TextureEffectTable>, u32 model) {
  Walk(g, model, sym::game::MaterialEffectClearPart.address, 0);
}

void ModelSetMaterialColour(Env& g, Guest<TextureEffectTable> self, u32 model, u32 value1,
                            u32 value2, u32 value3, u32 colour) {
  const GuestFrame frame(g, self.address, 16);
  // Four words in a guest stack frame in place of an allocated block, so nothing can be refused or
  // has to be freed. This holds because the walk ends before the frame does.
  const u32 block = frame.Local(20, 16);
  g.Store<u32>(block, value1);
  g.Store<u32>(block + 4, value2);
  g.Store<u32>(block + 8, value3);
  g.Store<u32>(block + 12, colour);
  Walk(g, model, sym::game::MaterialColourPart.address, block);
}

// Returns 0 without reading anything while an image search path is set. Otherwise it returns 1,
// even when no dictionary could be read.
u32 ModelLoadTextureDictionary(Env& g, Guest<TextureEffectTable>, u32 model, u32 path) {
  if (g.Call(sym::game::ImageGetSearchPath) != 0) return 0;
  // Without a dictionary read the materials keep their textures.
  if (const u32 dictionary = TexDictReadFile(g, path); dictionary != 0) {
    Walk(g, model, sym::game::RebindTexturesPart.address, dictionary);
  }
  return 1;
}

// A handle that leads to no object gives 0, the same result as an object without a model.
u32 HandleGetModel(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  return object != 0 ? g.Call(sym::game::ObjectGetModel, object) : 0;
}

// The data word is the texture itself and not a block, so 0 is a valid value here and goes on to
// the materials.
u32 ModelSetTextureWalk(Env& g, Guest<TextureEffectTable>, u32 model, u32 texture) {
  return Walk(g, model, sym::game::ModelSetTexturePart.address, texture);
}
// Leaves the part's effects as they are, unlike the steps that go through EffectPart.
u32 ModelSetTexturePart(Env& g, u32 part, u32 texture) {
  Materials(g, part, sym::game::ModelSetTextureMaterial.address, texture);
  return part;
}
u32 ModelSetTextureMaterial(Env& g, u32 material, u32 texture) {
  g.Call(sym::game::MaterialSetTexture, material, texture);
  return material;
}

// A block of 0 ends the operation here, before a step could read through it.
u32 MaterialEffect1Walk(Env& g, Guest<TextureEffectTable>, u32 model, u32 block) {
  return block != 0 ? Walk(g, model, sym::game::MaterialEffect1Part.address, block) : 0;
}
u32 MaterialEffect1Part(Env& g, u32 part, u32 block) {
  return EffectPart(g, part, sym::game::MaterialEffect1Material.address, block);
}
u32 MaterialEffect1Material(Env& g, u32 material, u32 block) {
  return SwitchTextured(g, material, block, kBump, [&](const EffectArgs& a) {
    // value2 is reinterpreted and not converted: the word 0x3F800000 has to arrive as 1.0, where a
    // numeric conversion would give 1065353216.
    g.Call(sym::game::MaterialSetBumpEffect, material, u32{a.texture()}, u32{a.value1()},
           std::bit_cast<f32>(u32{a.value2()}));
  });
}

u32 MaterialEffect2Walk(Env& g, Guest<TextureEffectTable>, u32 model, u32 block) {
  return block != 0 ? Walk(g, model, sym::game::MaterialEffect2Part.address, block) : 0;
}
u32 MaterialEffect2Part(Env& g, u32 part, u32 block) {
  return EffectPart(g, part, sym::game::MaterialEffect2Material.address, block);
}
// Takes the same on and off rule as effect 1, with the environment kind and one more value.
u32 MaterialEffect2Material(Env& g, u32 material, u32 block) {
  return SwitchTextured(g, material, block, kEnv, [&](const EffectArgs& a) {
    g.Call(sym::game::MaterialSetEnvEffect, material, u32{a.texture()}, u32{a.value1()},
           u32{a.value2()}, std::bit_cast<f32>(u32{a.value3()}));
  });
}

u32 MaterialEffect3Walk(Env& g, Guest<TextureEffectTable>, u32 model, u32 block) {
  return block != 0 ? Walk(g, model, sym::game::MaterialEffect3Part.address, block) : 0;
}
u32 MaterialEffect3Part(Env& g, u32 part, u32 block) {
  return EffectPart(g, part, sym::game::MaterialEffect3Material.address, block);
}
// Sets both effects without the checks of effects 1 and 2: untextured materials are included, and
// a texture of 0 is passed on.
u32 MaterialEffect3Material(Env& g, u32 material, u32 block) {
  const EffectArgs a = Args(g, block);
  // The combined kind has to be set once for both, since setting either single kind would replace
  // it.
  g.Call(sym::game::MaterialSetEffects, material, u32{kBumpEnv});
  g.Call(sym::game::MaterialSetEnvEffect, material, u32{a.texture()}, u32{a.value1()},
         u32{a.value2()}, std::bit_cast<f32>(u32{a.value3()}));
  g.Call(sym::game::MaterialSetBumpEffect, material, u32{a.texture_b()}, u32{a.value4()},
         std::bit_cast<f32>(u32{a.value5()}));
  return material;
}

u32 MaterialEffect4Walk(Env& g, Guest<TextureEffectTable>, u32 model, u32 block) {
  return block != 0 ? Walk(g, model, sym::game::MaterialEffect4Part.address, block) : 0;
}
u32 MaterialEffect4Part(Env& g, u32 part, u32 block) {
  return EffectPart(g, part, sym::game::MaterialEffect4Material.address, block);
}
// Applies to each material, textured or not. The material's own texture, when it has one, is
// switched to linear filtering as well.
u32 MaterialEffect4Material(Env& g, u32 material, u32 block) {
  if (const u32 texture = TextureOf(g, material); texture != 0) SetFilterLinear(g, texture);
  const EffectArgs a = Args(g, block);
  g.Call(sym::game::MaterialSetEffects, material, u32{kDual});
  g.Call(sym::game::MaterialSetDualEffect, material, u32{a.texture()}, u32{a.value1()},
         u32{a.value2()});
  return material;
}

u32 MaterialEffectClearPart(Env& g, u32 part, u32 block) {
  return EffectPart(g, part, sym::game::MaterialEffectClearMaterial.address, block);
}
u32 MaterialEffectClearMaterial(Env& g, u32 material, u32) {
  // Materials without a texture are passed over and keep the kind they had.
  if (TextureOf(g, material) != 0) g.Call(sym::game::MaterialSetEffects, material, u32{kNoEffect});
  return material;
}

// Only hands the block of four words on to the material walk; the part itself needs no change.
u32 MaterialColourPart(Env& g, u32 part, u32 block) {
  Materials(g, part, kStoreVec4Split, block);
  return part;
}

u32 RebindTexturesPart(Env& g, u32 part, u32 dictionary) {
  Materials(g, part, sym::game::RebindTextureMaterial.address, dictionary);
  return part;
}
// Swaps a material's texture for the one of the same name in the dictionary. A name the dictionary
// lacks gives 0, which is set too, so that material ends up without a texture; one that had none
// to begin with has no name to look up and is skipped.
u32 RebindTextureMaterial(Env& g, u32 material, u32 dictionary) {
  const u32 texture = TextureOf(g, material);
  if (texture == 0) return material;
  const u32 found = g.Call(sym::game::TexDictFindTexture, dictionary, texture + kTextureName);
  // Done only for a texture that was found, since the filter is written through its address.
  if (found != 0) SetFilterLinear(g, found);
  g.Call(sym::game::MaterialSetTexture, material, found);
  return material;
}

// The create functions store a new block's address in the slot; each has to be paired with the
// destroy function of the same word count, which clears and frees it.
u32 EffectArgs3Create(Env& g, Guest<TextureEffectTable>, u32 slot, u32 w1, u32 w2, u32 w3) {
  return CreateAt(g, slot, {w1, w2, w3});
}
// Behaves exactly like EffectArgs3Create but is registered under its own symbol, so both have to
// exist.
u32 EffectArgs3CreateCopy(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 w1, u32 w2,
                          u32 w3) {
  return EffectArgs3Create(g, self, slot, w1, w2, w3);
}
u32 EffectArgs4Create(Env& g, Guest<TextureEffectTable>, u32 slot, u32 w1, u32 w2, u32 w3, u32 w4) {
  return CreateAt(g, slot, {w1, w2, w3, w4});
}
// Seven words match the block of effect 3: two textures and five values.
u32 EffectArgs7Create(Env& g, Guest<TextureEffectTable>, u32 slot, u32 w1, u32 w2, u32 w3, u32 w4,
                      u32 w5, u32 w6, u32 w7) {
  return CreateAt(g, slot, {w1, w2, w3, w4, w5, w6, w7});
}
u32 EffectArgs3Destroy(Env& g, Guest<TextureEffectTable>, u32 slot) {
  return DestroyAt(g, slot, 3);
}
// Forwards for the same reason as the create copy, so a change to the three-word layout is made in
// one place.
u32 EffectArgs3DestroyCopy(Env& g, Guest<TextureEffectTable> self, u32 slot) {
  return EffectArgs3Destroy(g, self, slot);
}
u32 EffectArgs4Destroy(Env& g, Guest<TextureEffectTable>, u32 slot) {
  return DestroyAt(g, slot, 4);
}
u32 EffectArgs7Destroy(Env& g, Guest<TextureEffectTable>, u32 slot) {
  return DestroyAt(g, slot, 7);
}

namespace {

// Connects each function to its symbol and calling convention. Functions with a table as their
// first argument are thiscall; the steps that the part and material walks call back are cdecl and
// receive just the item and the data word. A step passed by its symbol's address needs a row here
// for the walk to reach it, and the wrong convention would shift its arguments.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ModelTreeForAllParts),
    QV_SYMBOL_ROW(Thiscall, game::HandleApplyEffectTexture),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetMaterialEffect1),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetMaterialEffect2),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetMaterialEffect3),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetMaterialEffect4),
    QV_SYMBOL_ROW(Thiscall, game::ModelClearMaterialEffects),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetMaterialColour),
    QV_SYMBOL_ROW(Thiscall, game::ModelLoadTextureDictionary),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetModel),
    QV_SYMBOL_ROW(Thiscall, game::ModelSetTextureWalk),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetTexturePart),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetTextureMaterial),
    QV_SYMBOL_ROW(Thiscall, game::MaterialEffect1Walk),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect1Part),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect1Material),
    QV_SYMBOL_ROW(Thiscall, game::MaterialEffect2Walk),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect2Part),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect2Material),
    QV_SYMBOL_ROW(Thiscall, game::MaterialEffect3Walk),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect3Part),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect3Material),
    QV_SYMBOL_ROW(Thiscall, game::MaterialEffect4Walk),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect4Part),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffect4Material),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectClearPart),
    QV_SYMBOL_ROW(Cdecl, game::MaterialEffectClearMaterial),
    QV_SYMBOL_ROW(Cdecl, game::MaterialColourPart),
    QV_SYMBOL_ROW(Cdecl, game::RebindTexturesPart),
    QV_SYMBOL_ROW(Cdecl, game::RebindTextureMaterial),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs3Create),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs3CreateCopy),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs4Create),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs7Create),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs3Destroy),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs3DestroyCopy),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs4Destroy),
    QV_SYMBOL_ROW(Thiscall, game::EffectArgs7Destroy),
};

}  // namespace
}  // namespace qv::game
