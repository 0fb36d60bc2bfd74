/*
 * Builds a collision tree by recursively splitting a range of triangle entries, then packs the
 * result into one flat block. A context holds the working arrays; child levels copy the context
 * but share those arrays, so partitioning at one level reorders the entries its children see. The
 * temporary tree is counted, flattened and freed, and the final entry order becomes the map from
 * tree positions to mesh triangles. An allocation failure is passed up as 0, with each level
 * releasing what it owns.
 */
#include "engine/collision/collision_build.h"

#include <vector>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kContextSize = CollisionBuildContext::kSize;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// Works for both record types because an inner node's first word is its axis offset, which is not
// negative, while a leaf stores -1 there.
bool IsLeaf(const Env& g, u32 node) {
  return g.Load<s32>(node) < 0;
}

// A child level's context: a copy of the parent's in this frame.
class ChildContext {
 public:
  // The child's count, first, depth and box change during its recursion; the copy keeps the
  // parent's values intact for the second child.
  ChildContext(Env& g, u32 parent) : local_(g, kContextSize) {
    CopyGuest(g, local_.Address(), parent, kContextSize);
  }
  u32 Address() const { return local_.Address(); }
  void Release() { local_.Release(); }

 private:
  StackLocal local_;
};

}  // namespace

// Count and first are narrowed to 16 bits, so 0x12345 is stored as 0x2345. Returns 0 when
// allocation fails.
u32 CollisionBuildNewLeaf(Env& g, u32 count, u32 first) {
  const u32 leaf = Allocate(g, CollisionBuildLeaf::kSize);
  if (leaf == 0) return 0;
  const CollisionBuildLeaf l = g[Guest<CollisionBuildLeaf>{leaf}];
  l.marker() = -1;
  l.count() = static_cast<u16>(count);
  l.first() = static_cast<u16>(first);
  return leaf;
}

// The child links are left unset, so until both are filled in, the node must be released with Free
// and not with CollisionBuildFreeNodes.
u32 CollisionBuildNewNode(Env& g, s32 axis, f32 left_bound, f32 right_bound) {
  const u32 node = Allocate(g, CollisionBuildNode::kSize);
  if (node == 0) return 0;
  const CollisionBuildNode n = g[Guest<CollisionBuildNode>{node}];
  n.axis() = axis;
  n.left_bound() = left_bound;
  n.right_bound() = right_bound;
  return node;
}

// Flags serve as reference counts over the context's triangle range: a triangle {a, b, b} adds 1
// to a and 2 to b. Vertices with a nonzero count are then listed once each, in index order, so the
// list never needs more than vertex_count slots.
void CollisionBuildMarkVertices(Env& g, u32 context) {
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  const u32 n = c.vertex_count();
  for (u32 i = 0; i < n; ++i) BuildVertexAt(g, c, i).flags() = 0;
  for (u32 i = c.first(); i < c.first() + c.count(); ++i) {
    const u32 triangle = BuildEntryAt(g, c, i).triangle();
    for (u32 k = 0; k < 3; ++k) BuildVertexAt(g, c, g.Load<u16>(triangle + 2 * k)).flags() += 1;
  }
  u32 listed = 0;
  for (u32 i = 0; i < n; ++i) {
    const CollisionBuildVertex v = BuildVertexAt(g, c, i);
    if (v.flags() != 0) g.Store<u32>(c.list() + 4 * listed++, v.Address());
  }
  c.listed() = listed;
}

// Sides stay with their positions; only triangles are swapped. With left = 0, the target never
// passes i, so an entry still holds its original triangle when visited. Sides {2, 1, 2, 1, 1} turn
// triangles 0 1 2 3 4 into 1 3 4 0 2: left ones keep their order, the others may not.
void CollisionBuildPartition(Env& g, u32 context, u32 count, u32 left) {
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  u32 next = c.first() + left;
  for (u32 i = c.first(); i < c.first() + count; ++i) {
    const CollisionBuildEntry entry = BuildEntryAt(g, c, i);
    if (entry.side() != kSideLeft) continue;
    const CollisionBuildEntry target = BuildEntryAt(g, c, next++);
    const u32 triangle = entry.triangle();
    entry.triangle() = target.triangle();
    target.triangle() = triangle;
  }
}

u32 CollisionBuildSubtree(Env& g, u32 context) {
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  // The list is shared by all levels, so it is rebuilt for this range before a split is chosen.
  CollisionBuildMarkVertices(g, context);
  u32 axis = 0;
  f32 value = 0.0f;
  bool split = false;
  // Small ranges and contexts at the depth limit become leaves without consulting the chooser.
  if (c.depth() < kCollisionMaxDepth && c.count() > 3) {
    StackLocal outs(g, 8);
    split = CollisionBuildChooseSplit(g, {context}, {outs.Address()}, {outs.Address() + 4}) != 0;
    axis = g.Load<u32>(outs.Address());
    value = g.Load<f32>(outs.Address() + 4);
    outs.Release();
  }
  if (!split) return CollisionBuildNewLeaf(g, c.count(), c.first());

  // Raised before the children copy the context, so both start one level deeper.
  c.depth() = c.depth() + 1;
  CollisionBuildSetSideFlags(g, c, axis, value);
  StackLocal stats_local(g, CollisionSplitStats::kSize);
  const CollisionSplitStats stats = g[Guest<CollisionSplitStats>{stats_local.Address()}];
  CollisionBuildClassify(g, context, axis, value, {stats_local.Address()});
  // The results are copied out because the stack record is released before recursing.
  const u32 left_count = stats.left_count(), right_count = stats.right_count();
  const f32 left_bound = stats.left_bound(), right_bound = stats.right_bound();
  stats_local.Release();
  // Left triangles must be at the front of the range before either child context is used, since
  // children are described only by first and count.
  CollisionBuildPartition(g, context, c.count(), 0);

  const u32 node = CollisionBuildNewNode(g, static_cast<s32>(axis), left_bound, right_bound);
  if (node == 0) return 0;
  ChildContext left_context(g, context);
  const CollisionBuildContext lc = g[Guest<CollisionBuildContext>{left_context.Address()}];
  lc.count() = left_count;
  // The axis is a byte offset, and the box stores its maximum first and its minimum 12 bytes
  // later. For y (4), the left child lowers the maximum at box + 4 and the right child raises the
  // minimum at box + 16.
  g.Store<f32>(lc.box().address + axis, left_bound);
  const u32 left = CollisionBuildSubtree(g, left_context.Address());
  left_context.Release();
  // The failed subtree has already cleaned up after itself, and the node has no links yet, so only
  // the node is freed.
  if (left == 0) {
    Free(g, node);
    return 0;
  }
  ChildContext right_context(g, context);
  const CollisionBuildContext rc = g[Guest<CollisionBuildContext>{right_context.Address()}];
  // The right range follows the left one: first 10 with 4 left and 3 right triangles gives the
  // right child first 14 and count 3.
  rc.first() = c.first() + left_count;
  rc.count() = right_count;
  g.Store<f32>(rc.box().address + 12 + axis, right_bound);
  const u32 right = CollisionBuildSubtree(g, right_context.Address());
  right_context.Release();
  if (right == 0) {
    // Here the left subtree is complete but not yet linked to the node, so it needs its own
    // release.
    CollisionBuildFreeNodes(g, left);
    Free(g, node);
    return 0;
  }
  const CollisionBuildNode n = g[Guest<CollisionBuildNode>{node}];
  n.left() = left;
  n.right() = right;
  return node;
}

// Children are freed before their parent because the links are read from the parent's block. A
// null node is accepted.
void CollisionBuildFreeNodes(Env& g, u32 node) {
  if (node == 0) return;
  if (!IsLeaf(g, node)) {
    const CollisionBuildNode n = g[Guest<CollisionBuildNode>{node}];
    CollisionBuildFreeNodes(g, n.left());
    CollisionBuildFreeNodes(g, n.right());
  }
  Free(g, node);
}

u32 CollisionBuildCountLeaves(Env& g, u32 root) {
  // The 0 at the bottom of the stack is a sentinel: popping it after the last leaf ends the loop.
  // A null root gives 0 leaves.
  std::vector<u32> pending{0};
  u32 leaves = 0;
  u32 node = root;
  while (node != 0) {
    if (IsLeaf(g, node)) {
      ++leaves;
      node = pending.back();
      pending.pop_back();
    } else {
      const CollisionBuildNode n = g[Guest<CollisionBuildNode>{node}];
      pending.push_back(n.right());
      node = n.left();
    }
  }
  return leaves;
}

// Nodes and leaves are numbered separately, by k and j, in the order visited. A right child's
// index is unknown until the whole left subtree is numbered, so its slot address waits on the
// stack and is filled on arrival. If the root has an inner left child with two leaves and a leaf
// on the right, the nodes get 0 and 1, and the leaves 0, 1 and 2.
void CollisionBuildFlatten(Env& g, u32 root, Guest<CollisionTree> tree) {
  const CollisionTree t = g[tree];
  struct Pending {
    u32 node;
    u32 slot;  // the u16 that receives the child's index; 0 for the root's scratch word
  };
  std::vector<Pending> pending;
  u32 k = 0, j = 0;
  Pending current{root, 0};
  for (;;) {
    if (!IsLeaf(g, current.node)) {
      const CollisionBuildNode n = g[Guest<CollisionBuildNode>{current.node}];
      const CollisionTreeNode flat = CollisionNodeAt(g, t, k);
      flat.axis() = static_cast<u16>(n.axis());
      flat.left_kind() = IsLeaf(g, n.left()) ? kCollisionLeafKind : kCollisionNodeKind;
      flat.right_kind() = IsLeaf(g, n.right()) ? kCollisionLeafKind : kCollisionNodeKind;
      flat.left_bound() = n.left_bound();
      flat.right_bound() = n.right_bound();
      if (current.slot != 0) g.Store<u16>(current.slot, static_cast<u16>(k));
      pending.push_back({n.right(), flat.Address() + 6});
      current = {n.left(), flat.Address() + 4};
      ++k;
      continue;
    }
    const CollisionBuildLeaf l = g[Guest<CollisionBuildLeaf>{current.node}];
    const CollisionTreeLeaf flat = CollisionLeafAt(g, t, j);
    flat.count() = l.count();
    flat.first() = l.first();
    if (current.slot != 0) g.Store<u16>(current.slot, static_cast<u16>(j));
    ++j;
    // Each inner node pushes one right child, so an empty stack after a leaf means the tree is
    // finished.
    if (pending.empty()) return;
    current = pending.back();
    pending.pop_back();
  }
}

u32 CollisionBuildCreateContext(Env& g, u32 vertices, u32 vertex_count, u32 triangle_count,
                                u32 triangles) {
  const u32 context = Allocate(g, kContextSize);
  if (context == 0) return 0;
  const u32 records = Allocate(g, kBuildVertexSize * vertex_count);
  const u32 list = records != 0 ? Allocate(g, 4 * vertex_count) : 0;
  const u32 entries = list != 0 ? Allocate(g, kBuildEntrySize * triangle_count) : 0;
  // Each allocation is attempted only if the previous one succeeded, so a nonzero entries pointer
  // proves that all of them did.
  if (entries == 0) {
    if (list != 0) Free(g, list);
    if (records != 0) Free(g, records);
    Free(g, context);
    return 0;
  }
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  c.vertex_count() = vertex_count;
  c.vertices() = records;
  c.entries() = entries;
  c.list() = list;
  c.depth() = 0;
  c.count() = triangle_count;
  c.first() = 0;
  g.Call(sym::game::BoxFromPoint, c.box().address, vertices);
  for (u32 i = 0; i < vertex_count; ++i) {
    g.Call(sym::game::BoxAddPoint, c.box().address, vertices + 12 * i);
    BuildVertexAt(g, c, i).position() = vertices + 12 * i;
  }
  for (u32 i = 0; i < triangle_count; ++i) {
    BuildEntryAt(g, c, i).triangle() = triangles + kBuildEntrySize * i;
  }
  return context;
}

void CollisionBuildFreeContext(Env& g, u32 context) {
  if (context == 0) return;
  const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
  // The array addresses are stored in the context, so its own block goes last.
  Free(g, c.vertices());
  Free(g, c.entries());
  Free(g, c.list());
  Free(g, context);
}

Guest<CollisionTree> CollisionTreeBuild(Env& g, u32 vertex_count, u32 vertices, u32 triangle_count,
                                        u32 triangles, u32 map) {
  const u32 context =
      CollisionBuildCreateContext(g, vertices, vertex_count, triangle_count, triangles);
  if (context == 0) return {};
  const u32 root = CollisionBuildSubtree(g, context);
  if (root == 0) {
    CollisionBuildFreeContext(g, context);
    return {};
  }
  // The leaf count sizes the flat tree; a binary tree with L leaves has L - 1 inner nodes. If
  // creation fails, the temporary tree and context are still freed below and the null handle is
  // returned.
  const Guest<CollisionTree> tree = CollisionTreeCreate(g, CollisionBuildCountLeaves(g, root));
  if (tree) {
    CollisionBuildFlatten(g, root, tree);
    const CollisionBuildContext c = g[Guest<CollisionBuildContext>{context}];
    for (u32 i = 0; i < triangle_count; ++i) {
      // Entries now stand in leaf order. The byte offset divided by 8, the triangle size, is the
      // mesh index: offset 24 gives 3.
      g.Store<u16>(map + 2 * i,
                   static_cast<u16>((BuildEntryAt(g, c, i).triangle() - triangles) >> 3));
    }
  }
  // A root leaf has no links; reading them would take its count and first fields for an address.
  if (!IsLeaf(g, root)) {
    const CollisionBuildNode n = g[Guest<CollisionBuildNode>{root}];
    CollisionBuildFreeNodes(g, n.left());
    CollisionBuildFreeNodes(g, n.right());
  }
  Free(g, root);
  CollisionBuildFreeContext(g, context);
  return tree;
}

Guest<CollisionData> CollisionDataCreate(Env& g, u32 vertex_count, u32 vertices, u32 triangle_count,
                                         u32 triangles) {
  // Header and map share one block, with two bytes per triangle, so freeing the record also frees
  // the map.
  const u32 bytes = kCollisionDataHeaderSize + 2 * triangle_count;
  const Guest<CollisionData> data{Allocate(g, bytes)};
  if (!data) {
    RaiseError(g, kCollisionPlugin, kErrorOutOfMemory, {bytes});
    return {};
  }
  const CollisionData d = g[data];
  d.flags() = 0;
  d.triangle_count() = triangle_count;
  d.map() = data.address + kCollisionDataHeaderSize;
  const Guest<CollisionTree> tree =
      CollisionTreeBuild(g, vertex_count, vertices, triangle_count, triangles, d.map());
  // Only the record's own allocation raises an error in this function; a failed tree build just
  // releases the record.
  if (!tree) {
    Free(g, data.address);
    return {};
  }
  d.tree() = tree;
  return data;
}

namespace {

// The register lists name the leading arguments in order, and the rest go on the stack: the
// partition takes its context in edi, count in eax and left in edx.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeBuild),
    QV_SYMBOL_ROW(Cdecl, game::CollisionDataCreate),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildCreateContext, "eax"),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildFreeContext, "esi"),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildSubtree),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildMarkVertices, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildFreeNodes),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildCountLeaves, "ecx"),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildFlatten, "ecx"),
    QV_SYMBOL_ROW(Regcall, game::CollisionBuildPartition, "edi eax edx"),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildNewLeaf),
    QV_SYMBOL_ROW(Cdecl, game::CollisionBuildNewNode),
};

}  // namespace
}  // namespace qv::game
