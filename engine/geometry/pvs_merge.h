#pragma once
// The merge of two coplanar occluder polygons of one sector that share an edge into one
// convex outline.

#include "runtime/guest.h"

namespace qv::game {

// The same-point window's bounds are the side thresholds; the area ratio's bounds.
constexpr u32 kPvsMergeRatioAbove = 0x2C1D18;
constexpr u32 kPvsMergeRatioBelow = 0x2BBAC0;  // a double

// 1 when P's outline went into Q (P's vertices then NULL). 0 with both unchanged otherwise,
// also when the outline cannot be built or X lies in P's plane, which leaves no outer side.
u32 PvsOccluderTryMerge(Env& g, u32 p, u32 q);

}  // namespace qv::game
