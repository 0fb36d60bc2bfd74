#pragma once
// A material's effects over its texture: a bump relief, an environment map or a second
// blended texture, held in an effect block that hangs on the material's plugin word, with
// the setters and getters game code prepares its materials with. Textures the records hold
// keep one reference each; a new reference is taken before the old one is given back.

#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kEffectsPlugin = 0x120;
constexpr u32 kTextureReferences = 0x54;

enum EffectType : u32 {
  kEffectNone = 0,
  kEffectBump = 1,
  kEffectEnv = 2,
  kEffectDual = 4,
};
enum EffectKind : u32 {
  kKindNone = 0,
  kKindBump = 1,
  kKindEnv = 2,
  kKindBumpEnv = 3,
  kKindDual = 4,
};

// One effect record; what its words hold depends on its type.
struct MaterialEffect : GuestRecord<48> {
  auto word0() const { return Field<u32, 0x00>(); }  // bump/env: frame; dual: texture
  auto word1() const { return Field<u32, 0x04>(); }  // bump: bumped; env: texture; dual: source
  auto word2() const { return Field<u32, 0x08>(); }  // bump: bump texture; dual: destination
  auto coefficient() const { return Field<f32, 0x08>(); }    // env
  auto factor() const { return Field<f32, 0x0C>(); }         // bump: negated
  auto single_pass() const { return Field<u32, 0x0C>(); }    // env
  auto texel_step() const { return Field<f32, 0x10>(); }     // bump
  auto vertex_shader() const { return Field<u32, 0x1C>(); }  // bump: the renderer's word
  auto type() const { return Field<u32, 0x20>(); }
};

struct MaterialEffectBlock : GuestRecord<112> {
  auto record0() const { return Field<MaterialEffect, 0x00>(); }
  auto record1() const { return Field<MaterialEffect, 0x30>(); }
  MaterialEffect Record(u32 i) const { return i == 0 ? record0() : record1(); }
  auto kind() const { return Field<u32, 0x60>(); }
};

// The material's block, or 0.
u32 MaterialEffectBlockOf(const Env& g, u32 material);
// The record of the type in the material's block, or 0.
u32 MaterialEffectRecord(const Env& g, u32 material, u32 type);
// One reference more on a texture.
void TextureAddReference(const Env& g, u32 texture);
void TextureReleaseAt(Env& g, u32 texture);
// A bump record's texel step: the image's unit over the width of the texture's raster.
f32 BumpTexelStep(Env& g, u32 texture);

u32 MaterialSetEffects(Env& g, u32 material, u32 kind);
u32 MaterialGetEffects(Env& g, u32 material);
u32 MaterialSetBumpTexture(Env& g, u32 material, u32 bump_texture);
u32 MaterialSetBumpFrame(Env& g, u32 material, u32 frame);
u32 MaterialSetBumpFactor(Env& g, u32 material, f32 factor);
u32 MaterialGetBumpedTexture(Env& g, u32 material);
u32 MaterialGetBumpTexture(Env& g, u32 material);
u32 MaterialGetBumpFrame(Env& g, u32 material);
f32 MaterialGetBumpFactor(Env& g, u32 material);
u32 MaterialSetEnvTexture(Env& g, u32 material, u32 texture);
u32 MaterialSetEnvFrame(Env& g, u32 material, u32 frame);
u32 MaterialSetEnvSinglePass(Env& g, u32 material, u32 single_pass);
u32 MaterialSetEnvCoefficient(Env& g, u32 material, f32 coefficient);
u32 MaterialGetEnvTexture(Env& g, u32 material);
u32 MaterialGetEnvFrame(Env& g, u32 material);
u32 MaterialGetEnvSinglePass(Env& g, u32 material);
f32 MaterialGetEnvCoefficient(Env& g, u32 material);
u32 MaterialSetDualTexture(Env& g, u32 material, u32 texture);
u32 MaterialSetDualBlendModes(Env& g, u32 material, u32 source, u32 destination);
u32 MaterialGetDualTexture(Env& g, u32 material);
// Without a dual record nothing is written and the result is 0.
u32 MaterialGetDualBlendModes(Env& g, u32 material, Out<u32> source, Out<u32> destination);
u32 MaterialSetBumpEffect(Env& g, u32 material, u32 bump_texture, u32 frame, f32 factor);
u32 MaterialSetEnvEffect(Env& g, u32 material, u32 texture, u32 frame, u32 single_pass,
                         f32 coefficient);
u32 MaterialSetDualEffect(Env& g, u32 material, u32 texture, u32 source, u32 destination);
// Register calls: the material in esi; the block in ebx.
u32 MaterialEffectBlockGetOrCreate(Env& g, u32 material);
u32 MaterialEffectBlockClear(Env& g, u32 block);
// Register call: the material in ecx, the type in esi.
u32 MaterialEffectFind(Env& g, u32 material, u32 type);
u32 EffectSetUpHook(u32 material);
u32 EffectRenderStateHook(u32 record, u32 state);
GuestFn<u32(u32, u32)> MaterialEffectMakeBumpedTextureThunk(Env& g, u32 material_texture,
                                                            u32 bump_texture);

}  // namespace qv::game
