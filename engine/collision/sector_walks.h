#pragma once
// The walks of a world's sector tree that hand every leaf sector a segment, a box or a
// sphere can reach to a guest callback (sector, data) -> NULL to stop; each gives the world.
// Pending entries past the frame's 63 are kept on the heap, so a deep tree is walked whole.

#include "engine/collision/query_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The piece of the segment in each sector's region is copied to `segment_out` (when not 0)
// before that sector's callback runs; sectors come in the order the segment passes them.
u32 WorldForAllLineSectors(Env& g, Guest<LineSegment> segment, u32 world,
                           Guest<CollisionLineSlopes> slopes, u32 callback, u32 data,
                           u32 segment_out);
u32 WorldForAllBoxSectors(Env& g, Guest<Box> box, u32 world, u32 callback, u32 data);
u32 WorldForAllSphereSectors(Env& g, u32 world, Guest<Sphere> sphere, u32 callback, u32 data);

}  // namespace qv::game
