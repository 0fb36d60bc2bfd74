#pragma once
// The game's record of one light of a level: an engine light on a frame of its own with
// the settings it was given, kept so that they can be read back and saved, and whether it
// is in the engine world; its creation from a description or defaults, the setters and
// getters, the turn about an axis, the moves into and out of the world, and its end.

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

// World states of a game light.
inline constexpr u32 kLightInWorld = 0;
inline constexpr u32 kLightOutOfWorld = 5;
inline constexpr u32 kColourBytes = 16;

struct GameLight : GuestRecord<72> {
  auto light() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 4>(); }
  auto state() const { return Field<u32, 8>(); }
  Guest<Vec3> position() const { return {Address() + 12}; }
  Guest<Vec3> rotation() const { return {Address() + 24}; }
  Guest<Vec3> steps() const { return {Address() + 36}; }
  u32 colour() const { return Address() + 48; }
  auto radius() const { return Field<f32, 64>(); }
  auto cone_angle() const { return Field<f32, 68>(); }
};
static_assert(GameLight::kSize == 72);
// The light's fields from the kind on, as a description and the light chunk hold them.
inline constexpr u32 kGameLightSettingsOffset = 4;
inline constexpr u32 kGameLightSettingsBytes = GameLight::kSize - kGameLightSettingsOffset;

// A light description, also the record of the level stream's light chunk.
struct LightDesc : GuestRecord<76> {
  auto id() const { return Field<u32, 0>(); }
  auto tag() const { return Field<u32, 4>(); }
  auto kind() const { return Field<u32, 8>(); }
  auto out_of_world() const { return Field<u32, 12>(); }
  Guest<Vec3> position() const { return {Address() + 16}; }
  Guest<Vec3> rotation() const { return {Address() + 28}; }
  Guest<Vec3> steps() const { return {Address() + 40}; }
  u32 colour() const { return Address() + 52; }
  auto radius() const { return Field<f32, 68>(); }
  auto cone_angle() const { return Field<f32, 72>(); }
};
static_assert(LightDesc::kSize == 76);
inline constexpr u32 kLightDescSettingsOffset = 8;
static_assert(LightDesc::kSize - kLightDescSettingsOffset == kGameLightSettingsBytes);

// A node of the level's light list.
struct LightNode : GuestRecord<24> {
  auto previous() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto tag() const { return Field<u32, 8>(); }
  auto unused() const { return Field<u32, 12>(); }
  auto light() const { return Field<u32, 16>(); }
  auto next() const { return Field<u32, 20>(); }
};
static_assert(LightNode::kSize == 24);

// The engine light's header: its flag byte and its frame.
struct EngineLight : GuestRecord<8> {
  auto flags() const { return Field<u8, 2>(); }
  auto frame() const { return Field<u32, 4>(); }
};

u32 GameLightCreate(Env& g, u32 kind, u32 world, u32 desc, u32 node);
u32 GameLightSetColour(Env& g, u32 light, u32 colour);
u32 GameLightGetColour(Env& g, u32 out, u32 light);
u32 GameLightSetRadius(Env& g, u32 light, f32 radius);
f32 GameLightGetRadius(Env& g, u32 light);
u32 GameLightSetConeAngle(Env& g, u32 light, f32 degrees);
f32 GameLightGetConeAngle(Env& g, u32 light);
u32 GameLightSetPosition(Env& g, u32 light, u32 position);
u32 GameLightGetPosition(Env& g, u32 out, u32 light);
// Order 1 composes the y and z turns after the x turn, else before it.
u32 GameLightSetRotation(Env& g, u32 light, u32 angles, u32 order);
u32 GameLightGetRotation(Env& g, u32 out, u32 light);
u32 GameLightGetState(Env& g, u32 light);
// Turns the light about axis 0, 1 or 2 through its own position.
u32 GameLightRotate(Env& g, u32 light, f32 angle, u32 axis, u32 mode);
u32 GameLightAddToWorld(Env& g, u32 light, u32 world);
u32 GameLightRemoveFromWorld(Env& g, u32 light);
// Frees the record when the engine light could be destroyed.
u32 GameLightDestroy(Env& g, u32 light);

}  // namespace qv::game
