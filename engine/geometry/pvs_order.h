#pragma once
// The front-to-back order of a sample point's polygon list: sort keys from the point, the
// runs of one sector each marked at their ends, the runs ordered as blocks and the polygons
// ordered inside their runs.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

void PvsComputeSortKeys(Env& g, u32 head, u32 point);
void PvsMarkRunEnds(Env& g, u32 head);
void PvsSortListByKey(Env& g, u32 head, u32 end);
void PvsSortRuns(Env& g, u32 head);
void PvsSortWithinRuns(Env& g, u32 head);

}  // namespace qv::game
