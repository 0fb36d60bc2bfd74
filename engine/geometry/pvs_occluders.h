#pragma once
// The world's occluder polygons: the build over every sector, a sector's triangles turned
// into polygons and merged, and the list helpers that append copies and count polygons.

#include "runtime/guest.h"

namespace qv::game {

void PvsBuildAllOccluders(Env& g);
// A triangle whose outline or copy cannot be had gives no polygon.
u32 PvsBuildSectorOccluders(Env& g, u32 sector);
// NULL, with the tail word as it was, when no copy can be had.
u32 PvsOccluderAppendCopy(Env& g, u32 tail, u32 record);
u32 PvsOccluderCount(Env& g, u32 first);

}  // namespace qv::game
