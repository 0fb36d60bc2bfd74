#pragma once
// The front-to-back order of a sample point's polygon list: sort keys from the point, the
// runs of one sector each marked at their ends, the runs ordered as blocks and the polygons
// ordered inside their runs.

#include "runtime/guest.h"

namespace qv::game {

// The distance cap of a sector's first corner and the weight of a polygon's own distance.
constexpr u32 kPvsOwnDistanceWeight = 0x2C1D08;

void PvsComputeSortKeys(Env& g, u32 head, u32 point);
void PvsMarkRunEnds(Env& g, u32 head);
void PvsSortListByKey(Env& g, u32 head, u32 end);
void PvsSortRuns(Env& g, u32 head);
void PvsSortWithinRuns(Env& g, u32 head);

}  // namespace qv::game
