#pragma once
// The standard sector sampler of the visibility build: sample points on a grid refined level
// by level in the sector's cell, resumed where the last build stopped; the screening of one
// point against the world's triangles, and the nearest-triangle search.
// The nearest-triangle search is a loop that also answers 0 once its radius is not finite or
// not above 0.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PvsSampleSector(Env& g, u32 sector, u32 box, u32 spacing);
// A point that lies in no sector has no cell: the radius then comes from the world alone.
u32 PvsTestSamplePoint(Env& g, u32 point, u32 use_collision);
// Doubles the radius while no triangle is near enough; 0 once it passes the world diagonal,
// and also once it is not finite or not above 0, where doubling would never end.
u32 PvsNearestTriangleSide(Env& g, u32 point, f32 radius);
u32 PvsAnyTriangleCallback(Env& g, u32 query, u32 sector, u32 triangle, f32 distance, u32 flag);

}  // namespace qv::game
