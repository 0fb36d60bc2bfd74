/*
 * Walks a collision tree without recursion: one child reference is current, and siblings that the
 * query also reaches wait on a stack. At a node the two bounds decide which children the line or
 * box touches; at a leaf the callback gets the triangle range, and then the latest waiting child
 * is taken up. The line walk also keeps a guest copy of the segment, clipped to the current child.
 * A callback answer of 0 ends either walk with 0.
 */
#include "engine/collision/collision_queries.h"

#include <array>
#include <cmath>

#include "engine/core/guest_locals.h"
#include "runtime/trap.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

using LeafCallback = GuestFn<u32(u32, u32, u32)>;

struct ChildRef {
  u8 kind;
  u16 index;
};

ChildRef StartRef(const CollisionTree& t) {
  return t.nodes() != 0 ? ChildRef{kCollisionNodeKind, 0} : ChildRef{kCollisionLeafKind, 0};
}

// The walks keep 32 pending entries as the console's frame does; a tree that needs more
// (one the reader would refuse) stops the guest instead of overrunning them.
template <class Entry>
class PendingStack {
 public:
  // A node pushes at most one child, so a path of 32 nodes can just fill the array and a further
  // push traps.
  void Push(Env& g, const Entry& e) {
    if (size_ == entries_.size()) {
      dispatch::GuestTrap(g.ctx, g.mem, 0, "collision tree deeper than the walk's stack");
    }
    entries_[size_++] = e;
  }
  bool Empty() const { return size_ == 0; }
  Entry Pop() { return entries_[--size_]; }

 private:
  std::array<Entry, kCollisionMaxDepth> entries_;
  u32 size_ = 0;
};

using Segment = SegmentCoords;

struct LineEntry {
  ChildRef ref;
  Segment segment;
};

Segment StartTo(const Segment& s, const PointCoords& p) {
  return {s[0], s[1], s[2], p[0], p[1], p[2]};
}
Segment FromToEnd(const PointCoords& p, const Segment& s) {
  return {p[0], p[1], p[2], s[3], s[4], s[5]};
}

// The sign bit decides, not a comparison: a point exactly on a bound gives +0 and is not below it,
// while -0 counts as below.
bool Below(f32 difference) {
  return std::signbit(difference);
}

}  // namespace

// Writing v itself into the split coordinate keeps it free of rounding. From (-1, 0, 0) with dy/dx
// 0.3, dz/dx 0 and v = 0 on x, t is 1 and the point is (0, 0.3, 0).
PointCoords LineClipPoint(const SegmentCoords& s, const CollisionLineSlopes& k, u32 axis, f32 v) {
  if (axis == 0) {
    const f32 t = v - s[0];
    return {v, s[1] + t * k.dy_dx(), s[2] + t * k.dz_dx()};
  }
  if (axis == 4) {
    const f32 t = v - s[1];
    return {s[0] + t * k.dx_dy(), v, s[2] + t * k.dz_dy()};
  }
  const f32 t = v - s[2];
  return {s[0] + t * k.dx_dz(), s[1] + t * k.dy_dz(), v};
}

u32 CollisionTreeForLineLeaves(Env& g, Guest<CollisionTree> tree, Guest<LineSegment> segment,
                               Guest<CollisionLineSlopes> slopes, u32 callback, u32 data) {
  const CollisionTree t = g[tree];
  const CollisionLineSlopes k = g[slopes];
  // The current segment lies in the frame, where the node's axis offset addresses it.
  StackLocal local(g, 24);
  const u32 current = local.Address();
  // Clipping overwrites this copy, so the caller's segment stays unchanged.
  CopyGuest(g, current, segment.address, 24);
  const auto load = [&] {
    Segment s;
    for (u32 i = 0; i < 6; ++i) s[i] = g.Load<f32>(current + 4 * i);
    return s;
  };
  const auto store = [&](const Segment& s) {
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(current + 4 * i, s[i]);
  };
  PendingStack<LineEntry> pending;
  ChildRef ref = StartRef(t);
  u32 result = tree.address;
  for (;;) {
    if (ref.kind == kCollisionLeafKind) {
      const CollisionTreeLeaf leaf = CollisionLeafAt(g, t, ref.index);
      if (g.Call(LeafCallback{callback}, leaf.count(), leaf.first(), data) == 0) {
        result = 0;
        break;
      }
      if (pending.Empty()) break;
      const LineEntry e = pending.Pop();
      ref = e.ref;
      // The waiting child gets back its own part, since the buffer may have been clipped for other
      // children meanwhile.
      store(e.segment);
      continue;
    }
    const CollisionTreeNode node = CollisionNodeAt(g, t, ref.index);
    const u32 axis = node.axis();
    const f32 lb = node.left_bound(), rb = node.right_bound();
    const f32 s = g.Load<f32>(current + axis), e = g.Load<f32>(current + 12 + axis);
    const f32 hs = s - lb, he = e - lb, ms = s - rb, me = e - rb;
    const ChildRef left{node.left_kind(), node.left_index()};
    const ChildRef right{node.right_kind(), node.right_index()};
    // Tested first, so a segment in a gap goes left: with bounds 2 and 3, x from 2.2 to 2.8 lies
    // below the right bound.
    if (Below(ms) && Below(me)) {
      ref = left;
      continue;
    }
    if (!Below(hs) && !Below(he)) {
      ref = right;
      continue;
    }
    const Segment seg = load();
    const bool crosses_left = Below(hs) != Below(he);
    const bool crosses_right = Below(ms) != Below(me);
    // Both ends are at or past the right bound here, so the right child takes the whole segment
    // and the left child the part on its side of p.
    if (crosses_left && !crosses_right) {
      const auto p = LineClipPoint(seg, k, axis, lb);
      if (Below(hs)) {
        pending.Push(g, {right, seg});
        ref = left;
        store(StartTo(seg, p));
      } else {
        pending.Push(g, {left, FromToEnd(p, seg)});
        ref = right;
      }
    } else if (!crosses_left && !crosses_right) {
      // The whole segment lies in the overlap and goes to both children; equal ends take the right
      // child first.
      if (ms < me) {
        pending.Push(g, {right, seg});
        ref = left;
      } else {
        pending.Push(g, {left, seg});
        ref = right;
      }
    } else if (!crosses_left) {
      // Both ends are below the left bound, so here the left child takes the whole segment.
      const auto q = LineClipPoint(seg, k, axis, rb);
      if (Below(ms)) {
        pending.Push(g, {right, FromToEnd(q, seg)});
        ref = left;
      } else {
        pending.Push(g, {left, seg});
        ref = right;
        store(StartTo(seg, q));
      }
    } else {
      // Each child takes its own end of the segment; in a gap the stretch between p and q goes to
      // neither.
      const auto p = LineClipPoint(seg, k, axis, lb);
      const auto q = LineClipPoint(seg, k, axis, rb);
      if (Below(hs)) {
        pending.Push(g, {right, FromToEnd(q, seg)});
        ref = left;
        store(StartTo(seg, p));
      } else {
        pending.Push(g, {left, FromToEnd(p, seg)});
        ref = right;
        store(StartTo(seg, q));
      }
    }
  }
  local.Release();
  return result;
}

u32 CollisionTreeForBoxLeaves(Env& g, Guest<CollisionTree> tree, Guest<Box> box, u32 callback,
                              u32 data) {
  const CollisionTree t = g[tree];
  PendingStack<ChildRef> pending;
  ChildRef ref = StartRef(t);
  for (;;) {
    if (ref.kind == kCollisionLeafKind) {
      const CollisionTreeLeaf leaf = CollisionLeafAt(g, t, ref.index);
      if (g.Call(LeafCallback{callback}, leaf.count(), leaf.first(), data) == 0) return 0;
      if (pending.Empty()) return tree.address;
      ref = pending.Pop();
      continue;
    }
    const CollisionTreeNode node = CollisionNodeAt(g, t, ref.index);
    const u32 axis = node.axis();
    const f32 min = g.Load<f32>(box.address + 12 + axis);
    // A box at or past the left bound goes right without a look at the right bound, so a box in a
    // gap still visits the right child.
    if (min < node.left_bound()) {
      const f32 max = g.Load<f32>(box.address + axis);
      // The negated comparison also pushes the right child for a NaN maximum.
      if (!(max < node.right_bound())) pending.Push(g, {node.right_kind(), node.right_index()});
      ref = {node.left_kind(), node.left_index()};
    } else {
      ref = {node.right_kind(), node.right_index()};
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeForLineLeaves),
    QV_SYMBOL_ROW(Cdecl, game::CollisionTreeForBoxLeaves),
};

}  // namespace
}  // namespace qv::game
