#pragma once
// The point of a triangle nearest to a given point, written over that point, and the
// squared distance between them: the leaf routine the visibility build runs on every
// triangle its sphere queries reach.

#include "runtime/guest.h"

namespace qv::game {

// `vertices`: three pointers to the corners; `normal`: the unit normal (used as given).
f32 TriangleClosestPoint(Env& g, u32 vertices, u32 normal, u32 point);

}  // namespace qv::game
