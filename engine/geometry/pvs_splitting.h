#pragma once
// The PVS polygons' classification against a plane, the cut in two along a plane, the
// tidying of an outline made from a triangle, and the test for lying in another polygon's
// plane.

#include "runtime/guest.h"

namespace qv::game {

// The side thresholds of a distance, the split product's threshold, the sign threshold of
// a distance (a double), the collinearity threshold and the coplanarity bounds.
constexpr u32 kPvsSideAbove = 0x2C1CF8;
constexpr u32 kPvsSideBelow = 0x2C1CFC;
constexpr u32 kPvsSplitProduct = 0x2C1D00;
constexpr u32 kPvsSignThreshold = 0x2BB710;
constexpr u32 kPvsCollinear = 0x2C1D10;
constexpr u32 kPvsCoplanarBelow = 0x2C1D04;

// 1 in front, 2 behind, 3 straddling, 4 in the plane (an empty list too).
u32 PvsOccluderClassify(Env& g, u32 occluder, u32 plane, f32 tolerance);
// After the classification against the same plane. A side that cannot be built or has
// fewer than three vertices gets vertices 0 in its record and nothing else.
u32 PvsOccluderSplit(Env& g, u32 occluder, u32 n_x, u32 n_y, u32 n_z, u32 d, u32 inv_length,
                     u32 side, u32 back, u32 front);
void PvsOccluderTidy(Env& g, u32 head);
u32 PvsOccluderCoplanar(Env& g, u32 p, u32 q);

}  // namespace qv::game
