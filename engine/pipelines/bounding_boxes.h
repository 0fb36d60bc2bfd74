#pragma once
// Axis-aligned boxes of points, {maximum x, y, z; minimum x, y, z}: made from one point or
// an array of points, grown by a point and tested for holding one. Worlds, models, cameras
// and objects use them for extents and quick containment tests.

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

struct Box : GuestRecord<24> {
  Guest<Vec3> maximum() const { return {Address()}; }
  Guest<Vec3> minimum() const { return {Address() + 12}; }
};

// The box of `count` points 12 bytes apart; a count below 1 leaves the box as it was and
// reads no point.
Guest<Box> BoxFromPoints(Env& g, Guest<Box> box, Guest<Vec3> points, s32 count);
Guest<Box> BoxFromPoint(Env& g, Guest<Box> box, Guest<Vec3> point);
// A comparison with a NaN is false: a NaN coordinate never moves the box, and a NaN bound
// stays.
Guest<Box> BoxAddPoint(Env& g, Guest<Box> box, Guest<Vec3> point);
// Points on a face are inside.
u32 BoxContainsPoint(Env& g, Guest<Box> box, Guest<Vec3> point);

}  // namespace qv::game
