#pragma once
// The level's path entries and their point paths: a chain of points laid out by hand, each
// with a position, a tilt and a roll, a frame matrix and a parameter from 0 to 1. A path is
// sampled by a parameter for the linearly interpolated position and for a frame (the
// segment start's frame turned by the interpolated angles); it is appended to, edited,
// re-parameterised and copied with an offset in place.

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/records/paths.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kPathKindCurve = 0;
inline constexpr u32 kPathKindPoints = 1;

// State of a new point path; a copied one starts in state 0.
inline constexpr u32 kPointPathNew = 3;

struct PathPoint : GuestRecord<112> {
  auto previous() const { return Field<u32, 0>(); }
  Guest<Vec3> position() const { return {Address() + 4}; }
  auto tilt() const { return Field<f32, 16>(); }
  auto roll() const { return Field<f32, 20>(); }
  Guest<Matrix> frame() const { return {Address() + 32}; }
  auto t() const { return Field<f32, 96>(); }
  auto next() const { return Field<u32, 100>(); }
};
static_assert(PathPoint::kSize == 112);

// The distance routine's answer for two stored points, unrounded as it leaves the routine.
Real PathPointDistance(Env& g, Guest<Vec3> a, Guest<Vec3> b);

// The point at or past t on the chain from `first`, out set to the position at t; 0 (out
// not written) past the last point unless t is exactly 1.0.
u32 PointPathEvaluate(Env& g, u32 first, f32 t, u32 out);
u32 PointPathGetPosition(Env& g, u32 entry, f32 t, u32 out);
u32 PointPathGetFrame(Env& g, u32 entry, f32 t, u32 out);
u32 PointPathPointAt(Env& g, u32 path, s32 index);
u32 PointPathGetPointPosition(Env& g, u32 entry, s32 index, u32 out);
u32 PointPathGetPointParameter(Env& g, u32 entry, s32 index, u32 out);
u32 PointPathGetPointAngles(Env& g, u32 entry, s32 index, u32 tilt, u32 roll);
u32 PointPathAppend(Env& g, u32 entry, f32 x, f32 y, f32 z, f32 tilt, f32 roll, u32 matrix);
u32 PointPathMovePoint(Env& g, u32 entry, s32 index, f32 x, f32 y, f32 z, f32 tilt, f32 roll);
u32 PointPathDeletePoint(Env& g, u32 entry, s32 index);
u32 PointPathReparameterise(Env& g, u32 path);
// The target's state and first point are the caller's to set beforehand.
void PointPathCopyOffset(Env& g, u32 source, u32 target, f32 dx, f32 dy, f32 dz);

}  // namespace qv::game
