/*
 * Keeps a game record of each light in step with an engine light and the frame it hangs on.
 * Creation makes both engine objects, then sends defaults or a description through the setters,
 * which refuse settings the light's kind does not use. Colour, radius and cone angle reach the
 * record after the engine has accepted them, so a refused value is not kept. The record's state
 * decides whether the light may be added, removed or must leave its world before destruction.
 */
#include "game/camera/game_lights.h"

#include <array>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

// The order of the kinds matters: the radius and position setters test them by range, and creation
// indexes kEngineTypes with them.
constexpr u32 kAmbient = 0;
constexpr u32 kDirectional = 1;
constexpr u32 kPoint = 2;
constexpr u32 kSpot = 3;
constexpr u32 kSoftSpot = 4;
// The engine light type of each kind; the image's jump table lists its cases in this order.
constexpr std::array<u32, 5> kEngineTypes = {2, 1, 128, 129, 130};
constexpr u8 kCreatedInWorldFlags = 3;
constexpr u32 kPositionRow = 3;
constexpr std::array<u32, 3> kAxes = {kLightAxisX, kLightAxisY, kLightAxisZ};

constexpr std::array<f32, 4> kDefaultColour = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr std::array<f32, 3> kDefaultPosition = {0.0f, 0.0f, 75.0f};
constexpr f32 kDefaultRadius = 100.0f;
constexpr f32 kDefaultConeAngle = 45.0f;

// The view reads and writes guest memory directly, so a store through it changes the light's
// record at once.
GameLight View(Env& g, u32 light) {
  return g[Guest<GameLight>{light}];
}

// The record has no frame field of its own; the frame is found through the engine light, so one
// must be attached first.
u32 EngineFrame(Env& g, const GameLight& l) {
  return g[Guest<EngineLight>{l.light()}].frame();
}

Guest<Vec3> FramePosition(Env& g, u32 frame) {
  return MatrixRow(g[Guest<Frame>{frame}].modelling(), kPositionRow);
}

// 1 alone gives the post-combine; any other value, 0 and 2 included, falls to the pre-combine.
u32 CombineFor(u32 order) {
  return order == 1 ? u32{kCombinePost} : u32{kCombinePre};
}

void StoreFloats(Env& g, u32 at, const f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<f32>(at + 4 * i, values[i]);
}

}  // namespace

// Returns 1 on success and 0 for an unknown kind or when the engine gives no light or frame. The
// node must already point to an allocated light record, which is filled here, not allocated. Every
// failure returns before the node or the record is written.
u32 GameLightCreate(Env& g, u32 kind, u32 world, u32 desc, u32 node) {
  // The settings live in locals, as their setters take them by address.
  constexpr u32 kLocals = kColourBytes + 2 * Vec3::kSize;
  GuestFrame locals(g, 0, kLocals);
  // One 40-byte block holds all three settings: colour at 0, position at 16 and rotation at 28.
  const u32 colour = locals.Local(kLocals + 4, kLocals);
  const Guest<Vec3> position{colour + kColourBytes};
  const Guest<Vec3> rotation{position.address + Vec3::kSize};
  StoreFloats(g, colour, kDefaultColour.data(), 4);
  StoreVec3(
      g, position,
      {Load(g, kDefaultPosition[0]), Load(g, kDefaultPosition[1]), Load(g, kDefaultPosition[2])});
  StoreVec3(g, rotation, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  f32 radius = kDefaultRadius;
  f32 cone = kDefaultConeAngle;
  u32 out_of_world = 0;
  const LightDesc d = g[Guest<LightDesc>{desc}];
  // The description's kind replaces the argument before the range check, so kind 9 with a
  // description of kind 3 makes a spot light.
  if (desc != 0) kind = d.kind();
  if (kind > kSoftSpot) return 0;
  const u32 engine_light = g.Call(sym::game::LightCreate, kEngineTypes[kind]);
  if (engine_light == 0) return 0;
  const u32 frame = g.Call(sym::game::FrameCreate);
  if (frame == 0) {
    // Nothing else refers to the new engine light yet, so it would leak if it were not destroyed
    // here.
    g.Call(sym::game::LightDestroy, engine_light);
    return 0;
  }
  const LightNode n = g[Guest<LightNode>{node}];
  const u32 light = n.light();
  const GameLight l = View(g, light);
  // The start values must go in before the setters run, because a refused setting leaves its field
  // alone: an ambient light is offered radius 100 below but ends with 0.
  for (const Guest<Vec3> v : {l.position(), l.rotation(), l.steps()}) {
    GuestMemcpy(g, v.address, kLightStartVector, Vec3::kSize);
  }
  l.radius() = 0.0f;
  l.cone_angle() = 0.0f;
  // The setters below branch on the stored kind and reach the frame through the stored engine
  // light, so all three must be in place first.
  g.Call(sym::game::ObjectSetFrame, engine_light, frame);
  l.light() = engine_light;
  l.kind() = kind;
  if (desc != 0) {
    GuestMemcpy(g, colour, d.colour(), kColourBytes);
    GuestMemcpy(g, rotation.address, d.rotation().address, Vec3::kSize);
    radius = d.radius();
    cone = d.cone_angle();
    GuestMemcpy(g, position.address, d.position().address, Vec3::kSize);
    out_of_world = d.out_of_world();
    // A zero tag leaves the node's own tag as it was.
    if (d.tag() != 0) n.tag() = u32{d.tag()};
  }
  // The setters' results are ignored, since a refusal is normal for kinds without that setting.
  // Position comes before rotation because GameLightSetRotation reads the position from the frame
  // and puts it back after turning.
  GameLightSetColour(g, light, colour);
  GameLightSetRadius(g, light, radius);
  GameLightSetConeAngle(g, light, cone);
  GameLightSetPosition(g, light, position.address);
  GameLightSetRotation(g, light, rotation.address, 0);
  if (out_of_world != 0) {
    l.state() = kLightOutOfWorld;
  } else {
    g.Call(sym::game::WorldAddLight, world, engine_light);
    l.state() = kLightInWorld;
    // This overwrites the whole flag byte, and happens at creation only; GameLightAddToWorld
    // leaves the flags alone.
    g[Guest<EngineLight>{engine_light}].flags() = kCreatedInWorldFlags;
  }
  return 1;
}

u32 GameLightSetColour(Env& g, u32 light, u32 colour) {
  const GameLight l = View(g, light);
  if (g.Call(sym::game::LightSetColour, u32{l.light()}, colour) == 0) return 0;
  GuestMemcpy(g, l.colour(), colour, kColourBytes);
  return 1;
}

u32 GameLightGetColour(Env& g, u32 out, u32 light) {
  GuestMemcpy(g, out, View(g, light).colour(), kColourBytes);
  return out;
}

u32 GameLightSetRadius(Env& g, u32 light, f32 radius) {
  const GameLight l = View(g, light);
  const u32 kind = l.kind();
  // Kinds 2 to 4 take a radius; ambient and directional lights return 0 without reaching the
  // engine.
  if (kind < kPoint || kind > kSoftSpot) return 0;
  if (g.Call(sym::game::LightSetRadius, u32{l.light()}, radius) == 0) return 0;
  l.radius() = radius;
  return 1;
}

f32 GameLightGetRadius(Env& g, u32 light) {
  return View(g, light).radius();
}

u32 GameLightSetConeAngle(Env& g, u32 light, f32 degrees) {
  const GameLight l = View(g, light);
  const u32 kind = l.kind();
  if (kind != kSpot && kind != kSoftSpot) return 0;
  // The engine gets radians while the record keeps degrees: 45 / 180 * pi is about 0.785. Dividing
  // before multiplying is part of the result, as each step rounds at the current precision.
  const f32 radians =
      (Load(g, degrees) / Load(g, g[kCameraHalfTurn]) * Load(g, g[kLightRadiansPerHalfTurn]))
          .Single();
  if (g.Call(sym::game::LightSetConeAngle, u32{l.light()}, radians) == 0) return 0;
  l.cone_angle() = degrees;
  return 1;
}

f32 GameLightGetConeAngle(Env& g, u32 light) {
  return View(g, light).cone_angle();
}

u32 GameLightSetPosition(Env& g, u32 light, u32 position) {
  const GameLight l = View(g, light);
  // Ambient and directional lights have no position, so neither the record nor the frame changes.
  if (l.kind() < kPoint) return 0;
  GuestMemcpy(g, l.position().address, position, Vec3::kSize);
  g.Call(sym::game::FrameTranslate, EngineFrame(g, l), l.position().address, u32{kCombineReplace});
  return 1;
}

u32 GameLightGetPosition(Env& g, u32 out, u32 light) {
  GuestMemcpy(g, out, View(g, light).position().address, Vec3::kSize);
  return out;
}

u32 GameLightSetRotation(Env& g, u32 light, u32 angles, u32 order) {
  const GameLight l = View(g, light);
  const u32 kind = l.kind();
  // Masking out bit 2 leaves zero for kinds 0 and 2, so ambient and point lights are refused while
  // 1, 3 and 4 go on.
  if ((kind & ~u32{2}) == 0) return 0;
  GuestMemcpy(g, l.rotation().address, angles, Vec3::kSize);
  const u32 frame = EngineFrame(g, l);
  GuestFrame locals(g, 0, Vec3::kSize);
  const u32 kept = locals.Local(Vec3::kSize + 4, Vec3::kSize);
  // The x turn below replaces what the frame held, so the position is copied out first to be put
  // back afterwards.
  GuestMemcpy(g, kept, FramePosition(g, frame).address, Vec3::kSize);
  const Vec3 r = g[l.rotation()];
  const u32 op = CombineFor(order);
  // Since the x turn starts afresh, the angles are absolute: setting the same ones twice does not
  // add them up.
  g.Call(sym::game::FrameRotate, frame, kAxes[0], f32{r.x()}, u32{kCombineReplace});
  g.Call(sym::game::FrameRotate, frame, kAxes[1], f32{r.y()}, op);
  g.Call(sym::game::FrameRotate, frame, kAxes[2], f32{r.z()}, op);
  if (kind != kDirectional) g.Call(sym::game::FrameTranslate, frame, kept, u32{kCombinePost});
  g.Call(sym::game::ObjectSetFrame, u32{l.light()}, frame);
  return 1;
}

u32 GameLightGetRotation(Env& g, u32 out, u32 light) {
  GuestMemcpy(g, out, View(g, light).rotation().address, Vec3::kSize);
  return out;
}

u32 GameLightGetState(Env& g, u32 light) {
  return View(g, light).state();
}

// Moves the frame to the origin, turns it and moves it back, so the light spins in place. An axis
// above 2 skips the turn and the record's update, yet the two moves still run and 1 is returned.
u32 GameLightRotate(Env& g, u32 light, f32 angle, u32 axis, u32 mode) {
  const GameLight l = View(g, light);
  const u32 frame = EngineFrame(g, l);
  GuestFrame locals(g, 0, Vec3::kSize);
  const Guest<Vec3> v{locals.Local(Vec3::kSize + 4, Vec3::kSize)};
  const Real factor = Load(g, g[kNegatingFactor]);
  StoreVec3(g, v, LoadVec3(g, FramePosition(g, frame)) * factor);
  g.Call(sym::game::FrameTranslate, frame, v.address, u32{kCombinePost});
  if (axis < kAxes.size()) {
    const u32 offset = 4 * axis;
    // The step keeps the latest angle alone, while the rotation field sums them: two turns by 10
    // leave 10 and 20.
    g.Store<f32>(l.steps().address + offset, angle);
    const u32 total_at = l.rotation().address + offset;
    const f32 total = (Load(g, g.Load<f32>(total_at)) + Load(g, angle)).Single();
    g.Store<f32>(total_at, total);
    // A directional light passes on the step and other kinds the running total, so two turns by 10
    // send 10 and 10, or 10 and 20.
    const f32 a = l.kind() == kDirectional ? angle : total;
    g.Call(sym::game::FrameRotate, frame, kAxes[axis], a, CombineFor(mode));
  }
  // The local still holds the negated position, so negating it again gives the way back; the frame
  // itself has moved by now and can't supply it.
  StoreVec3(g, v, LoadVec3(g, v) * factor);
  g.Call(sym::game::FrameTranslate, frame, v.address, u32{kCombinePost});
  return 1;
}

u32 GameLightAddToWorld(Env& g, u32 light, u32 world) {
  const GameLight l = View(g, light);
  // A light already in a world is refused, so a second add can't put it in two.
  if (l.state() != kLightOutOfWorld) return 0;
  g.Call(sym::game::WorldAddLight, world, u32{l.light()});
  l.state() = kLightInWorld;
  return 1;
}

u32 GameLightRemoveFromWorld(Env& g, u32 light) {
  const GameLight l = View(g, light);
  if (l.state() == kLightOutOfWorld) return 0;
  const u32 engine_light = l.light();
  // The caller names no world; the engine light is asked which one holds it.
  g.Call(sym::game::WorldRemoveLight, g.Call(sym::game::LightGetWorld, engine_light), engine_light);
  l.state() = kLightOutOfWorld;
  return 1;
}

// Takes the light out of its world, detaches and destroys the frame, then destroys the engine
// light. The list node is not touched and still holds the record's address, so the caller must
// deal with it.
u32 GameLightDestroy(Env& g, u32 light) {
  const GameLight l = View(g, light);
  const u32 engine_light = l.light();
  if (l.state() != kLightOutOfWorld) {
    const u32 world = g.Call(sym::game::LightGetWorld, engine_light);
    // A light marked as in a world that the engine can't name is refused before anything has
    // changed.
    if (world == 0) return 0;
    g.Call(sym::game::WorldRemoveLight, world, engine_light);
  }
  // The frame must be read before it is detached, as afterwards the engine light no longer leads
  // to it.
  const u32 frame = EngineFrame(g, l);
  if (frame == 0) return 0;
  g.Call(sym::game::ObjectSetFrame, engine_light, u32{0});
  g.Call(sym::game::FrameDestroy, frame);
  if (g.Call(sym::game::LightDestroy, engine_light) != 0) g.Call(EngineMemory(g).free(), light);
  return 1;
}

namespace {

// Each row ties a function to its symbol under the cdecl convention; a new entry point needs its
// row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GameLightCreate),
    QV_SYMBOL_ROW(Cdecl, game::GameLightSetColour),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetColour),
    QV_SYMBOL_ROW(Cdecl, game::GameLightSetRadius),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetRadius),
    QV_SYMBOL_ROW(Cdecl, game::GameLightSetConeAngle),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetConeAngle),
    QV_SYMBOL_ROW(Cdecl, game::GameLightSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetPosition),
    QV_SYMBOL_ROW(Cdecl, game::GameLightSetRotation),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetRotation),
    QV_SYMBOL_ROW(Cdecl, game::GameLightGetState),
    QV_SYMBOL_ROW(Cdecl, game::GameLightRotate),
    QV_SYMBOL_ROW(Cdecl, game::GameLightAddToWorld),
    QV_SYMBOL_ROW(Cdecl, game::GameLightRemoveFromWorld),
    QV_SYMBOL_ROW(Cdecl, game::GameLightDestroy),
};

}  // namespace
}  // namespace qv::game
