#pragma once
// The PVS polygons' classification against a plane, the cut in two along a plane, the
// tidying of an outline made from a triangle, and the test for lying in another polygon's
// plane.
// A side of a cut that cannot be built or has fewer than three vertices is freed and left with
// no vertices.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 in front, 2 behind, 3 straddling, 4 in the plane (an empty list too).
u32 PvsOccluderClassify(Env& g, u32 occluder, u32 plane, f32 tolerance);
// After the classification against the same plane. A side that cannot be built or has
// fewer than three vertices gets vertices 0 in its record and nothing else.
u32 PvsOccluderSplit(Env& g, u32 occluder, u32 n_x, u32 n_y, u32 n_z, u32 d, u32 inv_length,
                     u32 side, u32 back, u32 front);
void PvsOccluderTidy(Env& g, u32 head);
u32 PvsOccluderCoplanar(Env& g, u32 p, u32 q);

}  // namespace qv::game
