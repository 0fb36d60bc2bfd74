#pragma once
// The occlusion pass from one sample point: the world's occluders ordered and copied, those
// facing away dropped, every fit one applied, and the bits of the sectors still showing set
// in the viewer's set; and the triangle callback of the nearest-triangle search.
// The edge planes have their positive side outside the shadow volume.

#include "engine/core/image_data.h"
#include "engine/geometry/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

void PvsOcclusionPass(Env& g, u32 point, u32 viewer);
void PvsApplyOccluders(Env& g, u32 head, u32 viewer);
void PvsOccluderEdgePlanes(Env& g, u32 occluder);
void PvsOccluderScale(Env& g, u32 occluder, f32 factor);
u32 PvsNearestTriangleCallback(Env& g, u32 query, u32 sector, u32 triangle, f32 distance, u32 data);

}  // namespace qv::game
