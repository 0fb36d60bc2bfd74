#pragma once
// The builder of a mesh's collision tree: recursive splitting into an intermediate tree of
// separately allocated nodes, then one flat block with nodes in pre-order, leaves left to
// right and the map from tree order to the mesh's triangles; and the record it fills.

#include "engine/collision/collision_data.h"
#include "engine/collision/collision_split.h"
#include "runtime/guest.h"

namespace qv::game {

// The intermediate tree: a node {axis, left, right, left bound, right bound}; a leaf
// {-1, u16 count, u16 first entry}. A negative first word marks a leaf.
struct CollisionBuildNode : GuestRecord<20> {
  auto axis() const { return Field<s32, 0>(); }
  auto left() const { return Field<u32, 4>(); }
  auto right() const { return Field<u32, 8>(); }
  auto left_bound() const { return Field<f32, 12>(); }
  auto right_bound() const { return Field<f32, 16>(); }
};
struct CollisionBuildLeaf : GuestRecord<8> {
  auto marker() const { return Field<s32, 0>(); }
  auto count() const { return Field<u16, 4>(); }
  auto first() const { return Field<u16, 6>(); }
};

// Vertices are 12-byte points, triangles 8 bytes {u16 v0, v1, v2, -}. NULL, with nothing
// left allocated and no error recorded, when memory runs out.
Guest<CollisionTree> CollisionTreeBuild(Env& g, u32 vertex_count, u32 vertices, u32 triangle_count,
                                        u32 triangles, u32 map);
Guest<CollisionData> CollisionDataCreate(Env& g, u32 vertex_count, u32 vertices, u32 triangle_count,
                                         u32 triangles);

u32 CollisionBuildCreateContext(Env& g, u32 vertices, u32 vertex_count, u32 triangle_count,
                                u32 triangles);
void CollisionBuildFreeContext(Env& g, u32 context);
u32 CollisionBuildSubtree(Env& g, u32 context);
void CollisionBuildMarkVertices(Env& g, u32 context);
void CollisionBuildFreeNodes(Env& g, u32 node);
u32 CollisionBuildCountLeaves(Env& g, u32 root);
void CollisionBuildFlatten(Env& g, u32 root, Guest<CollisionTree> tree);
// Walks `count` entries from the context's first, moving each left one's triangle to the
// next left position, the first `left` positions being taken already.
void CollisionBuildPartition(Env& g, u32 context, u32 count, u32 left);
u32 CollisionBuildNewLeaf(Env& g, u32 count, u32 first);
u32 CollisionBuildNewNode(Env& g, s32 axis, f32 left_bound, f32 right_bound);

}  // namespace qv::game
