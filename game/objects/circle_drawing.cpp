/*
 * Builds the circle's vertices in guest memory, then hands them to the engine's immediate mode as
 * one line strip. The circle lies in the plane of its centre's z, and the render states are set
 * before the batch and state 7 again after it.
 */
#include "game/objects/circle_drawing.h"

#include <bit>

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/objects/part_visitors.h"
#include "runtime/math/math.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kVertices = 101;
constexpr u32 kVertexSize = 36;
constexpr u32 kVertexColour = 24;
// About 0.0628319 radians as a float. A hundred steps make a full turn, so vertex 100 falls back
// on vertex 0 and closes the strip.
constexpr u32 kStepBits = 0x3D80ADFD;
constexpr u32 kStateA = 7;
constexpr u32 kStateB = 1;
constexpr u32 kLineStrip = 2;
constexpr u32 kTransformFlags = 2;

struct Circle : GuestRecord<16> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto radius() const { return Field<f32, 12>(); }
};

// Rounds each intermediate result to the precision the guest's floating-point unit is set to.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

}  // namespace

void DrawCircle(Env& g, u32 circle, u32 colour) {
  GuestAssert(g, circle != 0, 0, 0, 0, 0);
  GuestFrame frame(g, circle, kVertices * kVertexSize);
  const u32 vertices = frame.Local(kVertices * kVertexSize + 4, kVertices * kVertexSize);
  const Circle c = g[Guest<Circle>{circle}];
  const u32 packed = PackVertexColour(colour);
  const f64 step = std::bit_cast<f32>(kStepBits);
  for (u32 i = 0; i < kVertices; ++i) {
    const f64 angle = At(g, step * static_cast<f64>(i));
    const u32 v = vertices + kVertexSize * i;
    g.Store<f32>(v,
                 static_cast<f32>(At(g, f64{c.x()} + At(g, f64{c.radius()} * math::Cos(angle)))));
    g.Store<f32>(v + 4,
                 static_cast<f32>(At(g, f64{c.y()} + At(g, f64{c.radius()} * math::Sin(angle)))));
    g.Store<f32>(v + 8, c.z());
    g.Store<u32>(v + kVertexColour, packed);
  }
  g.Call(sym::game::EngineSetRenderState, kStateA, 1u);
  g.Call(sym::game::EngineSetRenderState, kStateB, 0u);
  // Drawing and ending happen only if the transform accepts the batch; the last state change is
  // made either way.
  if (g.Call(sym::game::Immediate3DTransform, vertices, kVertices, 0u, kTransformFlags) != 0) {
    g.Call(sym::game::Immediate3DDraw, kLineStrip);
    g.Call(sym::game::Immediate3DEnd);
  }
  g.Call(sym::game::EngineSetRenderState, kStateA, 2u);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DrawCircle),
};

}  // namespace
}  // namespace qv::game
