#pragma once
// A debug circle: a closed line of 101 vertices about a centre, drawn in the engine's 3-D
// immediate mode.

#include "runtime/guest.h"

namespace qv::game {

// The circle is {centre x, y, z; radius}; the colour word's bytes are red, green, blue and
// alpha in memory order.
void DrawCircle(Env& g, u32 circle, u32 colour);

}  // namespace qv::game
