#pragma once
// The walks of the triangle tree a sector carries from its world file: the segment walk,
// which clips the segment at each split and tests the triangles of every node it reaches,
// and the box walk, which hands each node's triangle range to the context's range callback.
// Each gives the sector, or NULL when a callback stopped it.
// No node numbered 2^16 or more (a 17th level) is entered, so a damaged tree never needs more
// than the walks' 15 pending entries.

#include "engine/collision/query_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 SectorTreeForAllLineTriangles(Env& g, Guest<LineTriangleContext> context, u32 sector);
u32 SectorTreeForAllBoxRanges(Env& g, Guest<VolumeTriangleContext> context, u32 sector);

}  // namespace qv::game
