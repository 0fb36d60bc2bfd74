#pragma once
// The box test the level controllers share: a box's eight corners against a target box,
// twelve triangles of corners at a time.

#include "runtime/guest.h"

namespace qv::game {

// A box is six floats, one corner (x1, y1, z1) then the other (x2, y2, z2); corner n takes
// x1 when bit 0 of n is set (else x2), y1 by bit 1, z1 by bit 2. The triangles are twelve
// triples of 16-bit corner numbers at `triangles`; each goes to the segment box test with
// the target, and the first hit ends the test. A box of 0 gives 0. `self` is the caller's
// record, kept in the frame as the game's routines keep it.
u32 BoxCornersHitBox(Env& g, u32 self, u32 box, u32 target, u32 triangles);

}  // namespace qv::game
