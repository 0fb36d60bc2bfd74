#pragma once
// Axis-aligned boxes of points: {maximum x, y, z; minimum x, y, z}, the box an array of
// points spans.

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

struct Box : GuestRecord<24> {
  Guest<Vec3> maximum() const { return {Address()}; }
  Guest<Vec3> minimum() const { return {Address() + 12}; }
};

// The box of `count` points 12 bytes apart; a count below 1 leaves the box as it was.
Guest<Box> BoxFromPoints(Env& g, Guest<Box> box, Guest<Vec3> points, s32 count);

}  // namespace qv::game
