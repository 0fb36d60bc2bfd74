#pragma once
// Texture effects on models: every material of every part of a model given an effect's
// texture, one of four material effects with an extra texture from an effect, the effects
// switched off, a colour and three values, or its textures rebound by name to a texture
// dictionary file. Each walks the model's parts and their geometries' materials with a
// part step and a material step and one argument block.

#include "game/objects/object_records.h"
#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

// The argument block of material effect 3; effects 1 and 4 use its first three words,
// effect 2 its first four.
struct EffectArgs : GuestRecord<28> {
  auto texture() const { return Field<u32, 0>(); }
  auto value1() const { return Field<u32, 4>(); }
  auto value2() const { return Field<u32, 8>(); }
  auto value3() const { return Field<u32, 12>(); }
  auto texture_b() const { return Field<u32, 16>(); }
  auto value4() const { return Field<u32, 20>(); }
  auto value5() const { return Field<u32, 24>(); }
};

// The texture an effect entry gives: the mirror's only when `mirror` is set.
u32 EffectTextureOf(Env& g, u32 entry, bool mirror);

// Every material of the model given the texture of the effect with the id; FALSE when the
// id is not in the table.
u32 ModelTreeForAllParts(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id);
u32 HandleApplyEffectTexture(Env& g, Guest<TextureEffectTable> self, u32 handle, u32 id);
void ModelSetMaterialEffect1(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2);
void ModelSetMaterialEffect2(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2, u32 value3);
void ModelSetMaterialEffect3(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id_a,
                             u32 value1, u32 value2, u32 value3, u32 id_b, u32 value4, u32 value5);
void ModelSetMaterialEffect4(Env& g, Guest<TextureEffectTable> self, u32 model, u32 id, u32 value1,
                             u32 value2);
void ModelClearMaterialEffects(Env& g, Guest<TextureEffectTable> self, u32 model);
void ModelSetMaterialColour(Env& g, Guest<TextureEffectTable> self, u32 model, u32 value1,
                            u32 value2, u32 value3, u32 colour);
u32 ModelLoadTextureDictionary(Env& g, Guest<TextureEffectTable> self, u32 model, u32 path);
// A method of the object table.
u32 HandleGetModel(Env& g, Guest<ObjectTable> self, u32 handle);

// Walks (methods) and their part and material steps (plain: object, data -> object).
u32 ModelSetTextureWalk(Env& g, Guest<TextureEffectTable> self, u32 model, u32 texture);
u32 ModelSetTexturePart(Env& g, u32 part, u32 texture);
u32 ModelSetTextureMaterial(Env& g, u32 material, u32 texture);
u32 MaterialEffect1Walk(Env& g, Guest<TextureEffectTable> self, u32 model, u32 block);
u32 MaterialEffect1Part(Env& g, u32 part, u32 block);
u32 MaterialEffect1Material(Env& g, u32 material, u32 block);
u32 MaterialEffect2Walk(Env& g, Guest<TextureEffectTable> self, u32 model, u32 block);
u32 MaterialEffect2Part(Env& g, u32 part, u32 block);
u32 MaterialEffect2Material(Env& g, u32 material, u32 block);
u32 MaterialEffect3Walk(Env& g, Guest<TextureEffectTable> self, u32 model, u32 block);
u32 MaterialEffect3Part(Env& g, u32 part, u32 block);
u32 MaterialEffect3Material(Env& g, u32 material, u32 block);
u32 MaterialEffect4Walk(Env& g, Guest<TextureEffectTable> self, u32 model, u32 block);
u32 MaterialEffect4Part(Env& g, u32 part, u32 block);
u32 MaterialEffect4Material(Env& g, u32 material, u32 block);
u32 MaterialEffectClearPart(Env& g, u32 part, u32 block);
u32 MaterialEffectClearMaterial(Env& g, u32 material, u32 block);
u32 MaterialColourPart(Env& g, u32 part, u32 block);
u32 RebindTexturesPart(Env& g, u32 part, u32 dictionary);
u32 RebindTextureMaterial(Env& g, u32 material, u32 dictionary);

// Argument blocks behind a pointer word: made with their words (the pointer 0 when none
// could be had), or cleared and freed. Each gives the pointer word's address.
u32 EffectArgs3Create(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 w1, u32 w2, u32 w3);
u32 EffectArgs3CreateCopy(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 w1, u32 w2, u32 w3);
u32 EffectArgs4Create(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 w1, u32 w2, u32 w3,
                      u32 w4);
u32 EffectArgs7Create(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 w1, u32 w2, u32 w3,
                      u32 w4, u32 w5, u32 w6, u32 w7);
u32 EffectArgs3Destroy(Env& g, Guest<TextureEffectTable> self, u32 slot);
u32 EffectArgs3DestroyCopy(Env& g, Guest<TextureEffectTable> self, u32 slot);
u32 EffectArgs4Destroy(Env& g, Guest<TextureEffectTable> self, u32 slot);
u32 EffectArgs7Destroy(Env& g, Guest<TextureEffectTable> self, u32 slot);

}  // namespace qv::game
