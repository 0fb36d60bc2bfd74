#pragma once
// Mirror texture effects: a second camera follows the level's main camera with its height
// mirrored about a surface the level places, looks along the surface's axes, and renders
// the world into a texture on every update of the effect table.

#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

struct Camera;

struct MirrorState : GuestRecord<96> {
  auto camera() const { return Field<Guest<Camera>, 0>(); }
  auto texture() const { return Field<u32, 4>(); }
  auto width() const { return Field<f32, 8>(); }
  auto height() const { return Field<f32, 12>(); }
  auto centre_x() const { return Field<f32, 16>(); }
  auto centre_y() const { return Field<f32, 20>(); }
  auto centre_z() const { return Field<f32, 24>(); }
};
// The surface matrix inside the state.
inline constexpr u32 kMirrorMatrix = 32;

void MirrorTextureCreate(Env& g, Guest<TextureEffectTable> self, u32 state);
void MirrorCameraPlace(Env& g, Guest<TextureEffectTable> self, u32 state);
void MirrorTextureRender(Env& g, Guest<TextureEffectTable> self, u32 state);
void MirrorTextureDestroy(Env& g, Guest<TextureEffectTable> self, u32 state);

}  // namespace qv::game
