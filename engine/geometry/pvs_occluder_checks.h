#pragma once
// How an occluder and a candidate polygon stand as seen from the sample point: polygons
// facing away removed, and the bounding spheres against each other's planes.

#include "runtime/guest.h"

namespace qv::game {

void PvsCullBackFacing(Env& g, u32 point, u32 head);
// 1 when O cannot hide the polygon the word holds; writes both planes' sides.
u32 PvsSphereSides(Env& g, u32 word, u32 occluder);

}  // namespace qv::game
