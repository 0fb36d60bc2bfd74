#pragma once
// How an occluder and a candidate polygon stand as seen from the sample point: polygons
// facing away removed, the occluder's cone, the bounding spheres against each other's planes,
// the candidate against the cone and against the occluder's shadow volume.

#include "runtime/guest.h"

namespace qv::game {

void PvsCullBackFacing(Env& g, u32 point, u32 head);
// 1 when O cannot hide the polygon the word holds; writes both planes' sides.
u32 PvsSphereSides(Env& g, u32 word, u32 occluder);
void PvsOccluderConeAngle(Env& g, u32 occluder);
u32 PvsOutsideCone(Env& g, u32 occluder, u32 word);
// 1 when settled: the candidate untouched, or hidden, freed and its word NULL.
u32 PvsShadowVolumeTest(Env& g, u32 occluder, u32 word);

}  // namespace qv::game
