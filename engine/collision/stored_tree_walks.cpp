/*
 * Walks a sector's binary tree of triangle ranges without recursion. Nodes are numbered from 1,
 * and node n has its children at 2n and 2n + 1, so the tree needs no child links. Each turn of a
 * loop reads a node, picks the child to enter next, sets the other aside if both are needed, and
 * handles the node's own triangles before going down or taking up a pending node. The segment walk
 * tests triangles itself, while the box walk passes ranges on.
 */
#include "engine/collision/stored_tree_walks.h"

#include <array>
#include <bit>
#include <cmath>

#include "engine/collision/triangle_ranges.h"
#include "engine/core/guest_locals.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

// Node numbers are kept in 64 bits and nodes from 2^16 on, a 17th level, are not entered:
// a damaged tree then needs no more than the 15 pending entries of the console's frame.
constexpr u64 kNodeLimit = u64{1} << 16;
// Level k holds nodes 2^(k-1) to 2^k - 1. A path leaves at most one sibling pending on each of
// levels 1 to 15, and level 16 adds none because its children are past the limit.
constexpr u32 kPendingEntries = 15;

// Neither Push nor Pop checks its bounds: the walks keep to them by testing kNodeLimit before a
// push and Empty before a pop.
template <class Entry>
class PendingStack {
 public:
  void Push(const Entry& e) { entries_[size_++] = e; }
  bool Empty() const { return size_ == 0; }
  Entry Pop() { return entries_[--size_]; }

 private:
  std::array<Entry, kPendingEntries> entries_{};
  u32 size_ = 0;
};

struct Node {
  bool split;
  u32 axis;  // 3 is no axis
  u32 count;
  u32 first;
  u32 split_vertex;
};

Node ReadNode(const Env& g, u32 tree, u64 n) {
  const StoredTreeNode r = g[Guest<StoredTreeNode>{static_cast<u32>(tree + 3 * n)}];
  const u8 head = r.head();
  const bool split = (head & kStoredSplit) != 0;
  // A split node gives two bits of the head to the axis and five to the count, a leaf seven to the
  // count. Low bits 0x42 thus mean axis 2 with 2 triangles in a split, but 66 triangles in a leaf.
  return {split, split ? (head >> 5) & 3u : 3u, split ? head & 0x1Fu : head & 0x7Fu, u32{r.first()},
          u32{r.split_vertex()}};
}

// The split plane is stored as a vertex that lies on it. The axis must be 0 to 2, since 3 would
// read past x, y and z.
f32 SplitValue(const Env& g, const WorldSector& s, const Node& node) {
  return g.Load<f32>(s.vertices() + kSectorVertexSize * node.split_vertex + 4 * node.axis);
}

// Tests the sign bit, so -0.0 counts as negative and +0.0 does not: a start exactly on the split
// belongs to the right side.
bool Negative(f32 value) {
  return std::signbit(value);
}

struct LineEntry {
  u64 node;
  SegmentCoords segment;
};

}  // namespace

u32 SectorTreeForAllLineTriangles(Env& g, Guest<LineTriangleContext> context, u32 sector) {
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const u32 tree = s.cell_tree();
  if (tree == 0) return sector;
  const LineTriangleContext c = g[context];
  const CollisionLineSlopes slopes = g[c.slopes()];
  SegmentCoords current;
  for (u32 i = 0; i < 6; ++i) current[i] = g.Load<f32>(c.clipped().address + 4 * i);
  PendingStack<LineEntry> pending;
  StackLocal record(g, CollisionTriangle::kSize);
  u32 result = sector;
  u64 n = 1;
  for (;;) {
    const Node node = ReadNode(g, tree, n);
    u64 next = 0;
    if (node.split && node.axis != 3) {
      const f32 split = SplitValue(g, s, node);
      const f32 ds = current[node.axis] - split, de = current[3 + node.axis] - split;
      const bool start_left = Negative(ds);
      if (start_left != Negative(de)) {
        // For a segment from x = -1 to 1 and a split at 0, the left child gets -1 to 0 now and the
        // right child 0 to 1 later. The start's side goes first, so the tree is walked along the
        // segment.
        const PointCoords p = LineClipPoint(current, slopes, 4 * node.axis, split);
        const u64 far = start_left ? 2 * n + 1 : 2 * n;
        if (far < kNodeLimit)
          pending.Push({far, {p[0], p[1], p[2], current[3], current[4], current[5]}});
        current = {current[0], current[1], current[2], p[0], p[1], p[2]};
      }
      next = start_left ? 2 * n : 2 * n + 1;
    }
    bool stopped = false;
    for (u32 i = 0; i < node.count && !stopped; ++i) {
      // The clipped piece only steers the walk; the triangle is tested against the whole query
      // segment, so distances from different nodes compare.
      stopped = !LineTestTriangle(g, c, node.first + i, record.Address());
    }
    if (stopped) {
      // Leaves by the common exit, so that the record on the guest stack is released.
      result = 0;
      break;
    }
    if (next == 0 || next >= kNodeLimit) {
      if (pending.Empty()) break;
      const LineEntry e = pending.Pop();
      n = e.node;
      current = e.segment;
    } else {
      n = next;
    }
  }
  record.Release();
  return result;
}

u32 SectorTreeForAllBoxRanges(Env& g, Guest<VolumeTriangleContext> context, u32 sector) {
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const u32 tree = s.cell_tree();
  if (tree == 0) return sector;
  const VolumeTriangleContext c = g[context];
  PendingStack<u64> pending;
  u64 n = 1;
  for (;;) {
    const Node node = ReadNode(g, tree, n);
    u64 next = 0;
    if (node.split && node.axis != 3) {
      const f32 split = SplitValue(g, s, node);
      // The box has its maximum at offset 0 and its minimum at 12. With x from 1 to 3 and a split
      // at 3, d_min is -2 and d_max is 0, so only the left child is entered. A box flat on the
      // split enters neither.
      const f32 d_min = g.Load<f32>(c.box().address + 12 + 4 * node.axis) - split;
      const f32 d_max = split - g.Load<f32>(c.box().address + 4 * node.axis);
      if (Negative(d_min) && Negative(d_max)) {
        if (2 * n + 1 < kNodeLimit) pending.Push(2 * n + 1);
        next = 2 * n;
      } else if (Negative(d_min)) {
        next = 2 * n;
      } else if (Negative(d_max)) {
        next = 2 * n + 1;
      }
    }
    // The callback is called for an empty range too.
    if (g.Call(TriangleRangeCallback{c.direct_callback()}, node.count, node.first,
               context.address) == 0) {
      return 0;
    }
    if (next == 0 || next >= kNodeLimit) {
      if (pending.Empty()) return sector;
      n = pending.Pop();
    } else {
      n = next;
    }
  }
}

namespace {

// The named register carries the context; the sector is passed as the ordinary argument.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::SectorTreeForAllLineTriangles, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::SectorTreeForAllBoxRanges, "edi"),
};

}  // namespace
}  // namespace qv::game
