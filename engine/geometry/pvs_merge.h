#pragma once
// The merge of two coplanar occluder polygons of one sector that share an edge into one
// convex outline.
// The convexity test takes X's own side as the outer one.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 when P's outline went into Q (P's vertices then NULL). 0 with both unchanged otherwise,
// also when the outline cannot be built or X lies in P's plane, which leaves no outer side.
u32 PvsOccluderTryMerge(Env& g, u32 p, u32 q);

}  // namespace qv::game
