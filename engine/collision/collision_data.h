#pragma once
// The collision trees of geometries and world sectors, plugin 0x11D: the record that holds
// a tree and its triangle map, the flat tree of split nodes and leaf ranges, the plugin's
// attach and callbacks, the stream payload and the translation of a tree.
// The stream reader sizes its block in 64 bits and refuses, with {0x11D, 0x80000004}, a tree
// without a leaf, a block past 32 bits, and a tree the walks could not follow (a child outside
// its array, a node child not later in pre-order, a leaf past the map, a path of more than 32
// nodes).

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kCollisionPlugin = 0x11D;
// A payload that the walks could not follow safely.
constexpr u32 kErrorBadCollisionTree = 0x80000004;
constexpr u32 kCollisionNodeSize = 16;
constexpr u32 kCollisionLeafSize = 4;
constexpr u32 kCollisionDataHeaderSize = 16;
constexpr u8 kCollisionLeafKind = 1;
constexpr u8 kCollisionNodeKind = 2;
// Pending entries a walk keeps; the builder splits no deeper.
constexpr u32 kCollisionMaxDepth = 32;

struct CollisionTreeNode : GuestRecord<16> {
  auto axis() const { return Field<u16, 0>(); }  // byte offset of the coordinate: 0, 4, 8
  auto left_kind() const { return Field<u8, 2>(); }
  auto right_kind() const { return Field<u8, 3>(); }
  auto left_index() const { return Field<u16, 4>(); }
  auto right_index() const { return Field<u16, 6>(); }
  auto left_bound() const { return Field<f32, 8>(); }
  auto right_bound() const { return Field<f32, 12>(); }
};

struct CollisionTreeLeaf : GuestRecord<4> {
  auto count() const { return Field<u16, 0>(); }
  auto first() const { return Field<u16, 2>(); }
};

// One block of 20 n bytes: the header, n - 1 nodes from +16, then n leaves.
struct CollisionTree : GuestRecord<16> {
  auto leaf_count() const { return Field<u32, 0>(); }
  auto nodes() const { return Field<u32, 4>(); }  // 0 for a one-leaf tree
  auto leaves() const { return Field<u32, 8>(); }
};

constexpr u32 kCollisionDataInBlock = 1;  // tree and map lie in the record's block

struct CollisionData : GuestRecord<16> {
  auto flags() const { return Field<u32, 0>(); }
  auto tree() const { return Field<Guest<CollisionTree>, 4>(); }
  auto triangle_count() const { return Field<u32, 8>(); }
  auto map() const { return Field<u32, 12>(); }  // m u16 mesh triangle indices
};

inline CollisionTreeNode CollisionNodeAt(const Env& g, const CollisionTree& tree, u32 i) {
  return g[Guest<CollisionTreeNode>{tree.nodes() + kCollisionNodeSize * i}];
}
inline CollisionTreeLeaf CollisionLeafAt(const Env& g, const CollisionTree& tree, u32 i) {
  return g[Guest<CollisionTreeLeaf>{tree.leaves() + kCollisionLeafSize * i}];
}

u32 CollisionTreeModuleAttach(Env& g);
u32 CollisionTreeAttachEngineAndSectors(Env& g);

u32 CollisionEngineDataInit(Env& g, u32 object, u32 offset, u32 size);
u32 CollisionEngineDataTerm(Env& g, u32 object, u32 offset, u32 size);
// Uses the module's model-part offset, not its argument.
u32 CollisionPartDataInit(Env& g, u32 object, u32 offset, u32 size);
u32 CollisionDataInit(Env& g, u32 object, u32 offset, u32 size);
u32 CollisionDataRelease(Env& g, u32 object, u32 offset, u32 size);
// A refused payload (no leaf, a block past 32 bits, or a tree the walks could not follow)
// records {0x11D, 0x80000004} and gives NULL with nothing kept.
u32 CollisionDataStreamRead(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
u32 CollisionDataStreamWrite(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
u32 CollisionDataStreamSize(Env& g, u32 object, u32 offset, u32 size);

void CollisionDataDestroy(Env& g, Guest<CollisionData> data);
Guest<CollisionTree> CollisionTreeCreate(Env& g, u32 leaf_count);
Guest<CollisionTree> CollisionTreeInitHeader(Env& g, Guest<CollisionTree> tree, u32 leaf_count);
u32 CollisionTreeBytes(u32 leaf_count);
u32 CollisionTreeStreamBytes(Env& g, Guest<CollisionTree> tree);
u32 CollisionFreeIfSet(Env& g, u32 block);
Guest<CollisionTree> CollisionTreeStreamWrite(Env& g, Guest<CollisionTree> tree, u32 stream);
Guest<CollisionTree> CollisionTreeStreamRead(Env& g, Guest<CollisionTree> tree, u32 stream);
Guest<CollisionTree> CollisionTreeTranslate(Env& g, Guest<CollisionTree> tree, Guest<Vec3> offset);

}  // namespace qv::game
