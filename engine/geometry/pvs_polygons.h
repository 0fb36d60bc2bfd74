#pragma once
// The PVS polygons and their vertex lists: copies, appends and counts, triangle and polygon
// areas, planes through three points, side tests against a plane, the bounding sphere of a
// list and the filling of a polygon record.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPvsOccluderSize = 92;
constexpr u32 kPvsOccluderCopied = 88;
constexpr u32 kPvsVertexSize = 48;

// (normal . p + d) x invLength, the products summed x, y, z, then d.
f32 PvsSignedDistance(const Env& g, u32 plane, u32 point);

// Links `item` after the one the tail word names, if any, and makes it the tail.
void PvsLinkAtTail(Env& g, u32 tail, u32 item, u32 next_offset);

// NULL, with the list and its tail word as they were, when no block can be had.
u32 PvsVertexAppend(Env& g, u32 tail, u32 point);
u32 PvsVertexCount(Env& g, u32 first);
f32 PvsTriangleArea(Env& g, u32 p0, u32 p1, u32 p2);
f32 PvsOccluderArea(Env& g, u32 first);
void PvsPlaneFromPoints(Env& g, u32 p0, u32 p1, u32 p2, u32 plane);
u32 PvsPointOnPlane(Env& g, u32 plane, u32 point, f32 tolerance);
u32 PvsPointPlaneSide(Env& g, u32 plane, u32 point, f32 tolerance);
u32 PvsPointPlaneSideOrZero(Env& g, u32 plane, u32 point, f32 tolerance);
void PvsVertexListSphere(Env& g, u32 head, u32 centre, u32 radius, u32 farthest);
// NULL when no block can be had.
u32 PvsOccluderCopy(Env& g, u32 occluder);
// The plane is six stack words by value; floats are passed as their bits.
void PvsOccluderInit(Env& g, u32 occluder, u32 vertices, u32 not_occluder, u32 n_x, u32 n_y,
                     u32 n_z, u32 d, u32 inv_length, u32 side, u32 sort_key, u32 borrowed,
                     u32 sector_index, u32 source, u32 sector, u32 occluder_done, u32 c_x, u32 c_y,
                     u32 c_z, u32 radius, u32 f_x, u32 f_y, u32 f_z);

}  // namespace qv::game
