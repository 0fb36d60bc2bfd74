#pragma once
// The walks of a collision tree that hand the triangle range of every leaf a line segment
// or a box can touch to a guest callback (count, first, data) -> non-zero to go on; each
// gives the tree when it ran to its end and 0 when the callback stopped it.

#include <array>

#include "engine/collision/collision_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "runtime/guest.h"

namespace qv::game {

// {start x, y, z, end x, y, z}.
struct LineSegment : GuestRecord<24> {
  Guest<Vec3> start() const { return {Address()}; }
  Guest<Vec3> end() const { return {Address() + 12}; }
};

// {dy/dx, dz/dx, dx/dy, dz/dy, dx/dz, dy/dz} of the query's line.
struct CollisionLineSlopes : GuestRecord<24> {
  auto dy_dx() const { return Field<f32, 0>(); }
  auto dz_dx() const { return Field<f32, 4>(); }
  auto dx_dy() const { return Field<f32, 8>(); }
  auto dz_dy() const { return Field<f32, 12>(); }
  auto dx_dz() const { return Field<f32, 16>(); }
  auto dy_dz() const { return Field<f32, 20>(); }
};

using SegmentCoords = std::array<f32, 6>;
using PointCoords = std::array<f32, 3>;

// The point of the segment where the coordinate at byte offset `axis` is v, from the start
// and the slopes alone, without a division.
PointCoords LineClipPoint(const SegmentCoords& s, const CollisionLineSlopes& k, u32 axis, f32 v);

// Children are visited front to back along the segment, each with its clipped part.
u32 CollisionTreeForLineLeaves(Env& g, Guest<CollisionTree> tree, Guest<LineSegment> segment,
                               Guest<CollisionLineSlopes> slopes, u32 callback, u32 data);
// Left children before right children.
u32 CollisionTreeForBoxLeaves(Env& g, Guest<CollisionTree> tree, Guest<Box> box, u32 callback,
                              u32 data);

}  // namespace qv::game
