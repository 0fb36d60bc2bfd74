#pragma once
// The level ring effect: a flat double ring that closes in, then a column of six stacked
// rings that sinks, then a narrower column, rebuilt every frame with sine and cosine, spun
// about its own position and written into an engine model part drawn as translucent.

#include "runtime/guest.h"

namespace qv::game {

struct Camera;
struct World;

struct LevelRingEffect : GuestRecord<148> {
  auto state() const { return Field<s32, 0>(); }
  auto narrow() const { return Field<u32, 4>(); }
  auto radius() const { return Field<f32, 8>(); }
  auto height() const { return Field<f32, 12>(); }
  auto camera() const { return Field<Guest<Camera>, 16>(); }
  auto zero20() const { return Field<u32, 20>(); }
  auto world() const { return Field<Guest<World>, 24>(); }
  static constexpr u32 kPosition = 28;
  auto translation() const { return Field<u32, 40>(); }
  auto directions() const { return Field<u32, 44>(); }
  auto vertices() const { return Field<u32, 48>(); }
  auto mesh_count() const { return Field<u32, 52>(); }
  auto upload_count() const { return Field<s32, 56>(); }
  static constexpr u32 kColours = 72;  // three {red, green, blue, alpha}
  auto rotation() const { return Field<u32, 84>(); }
  auto part() const { return Field<u32, 88>(); }
  auto frame() const { return Field<u32, 92>(); }
  auto texture() const { return Field<u32, 96>(); }
  auto dirty() const { return Field<u32, 100>(); }
  auto numbers() const { return Field<u32[11], 104>(); }
};

inline constexpr u32 kRingEffectVertices = 186;

u32 LevelRingEffectConstruct(Env& g, Guest<LevelRingEffect> self);
u32 LevelRingEffectInit(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectCreateMesh(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectStart(Env& g, Guest<LevelRingEffect> self, u32 position);
void LevelRingEffectStep(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectSpin(Env& g, Guest<LevelRingEffect> self, f32 angle_y, f32 angle_x);
void LevelRingEffectUpload(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectUpdate(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectUpdateAndRender(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectDraw(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectUpdateIfActive(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectPush(Env& g, Guest<LevelRingEffect> self, f32 distance);
void LevelRingEffectPushRotation(Env& g, Guest<LevelRingEffect> self, f32 distance);
void LevelRingEffectTilt(Env& g, Guest<LevelRingEffect> self, f32 a, f32 b);
void LevelRingEffectOrbitCamera(Env& g, Guest<LevelRingEffect> self, f32 a, f32 b);
void LevelRingEffectReleaseMesh(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectRelease(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectShutdown(Env& g, Guest<LevelRingEffect> self);
void LevelRingEffectDestruct(Env& g, Guest<LevelRingEffect> self);
u32 LevelRingEffectDelete(Env& g, Guest<LevelRingEffect> self, u32 flags);

}  // namespace qv::game
