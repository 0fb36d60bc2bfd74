/*
 * Walks a tree of axis-aligned splits in guest memory and calls a guest callback at the leaves a
 * query reaches. The three walks share one scheme: the current node is followed down in a local,
 * the other side of a split waits on a PendingStack, and after a leaf the newest waiting entry is
 * taken up, unless the callback gave 0. They differ in what travels with a node: a clipped piece
 * of the segment, a narrowed region box for the sphere, or nothing more for the box.
 */
#include "engine/collision/sector_walks.h"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "engine/collision/triangle_tests.h"
#include "engine/worlds/world_records.h"
#include "runtime/trap.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

// The console's walks keep 63 pending entries on their frame; a world file's tree may need
// more, so entries past those spill to the heap in the same last-in first-out order.
template <class Entry>
class PendingStack {
 public:
  void Push(const Entry& e) {
    // size_ counts the entries of both stores, so the 64th push, made at size_ 63, is the first to
    // reach spill_.
    if (size_ < fixed_.size()) {
      fixed_[size_] = e;
    } else {
      spill_.push_back(e);
    }
    ++size_;
  }
  bool Empty() const { return size_ == 0; }
  Entry Pop() {
    // Once lowered, size_ is the index of the top entry: with 64 entries it becomes 63 and the
    // heap's last one is taken. The stack must not be empty here, or size_ would wrap; the walks
    // ask Empty() first.
    --size_;
    if (size_ < fixed_.size()) return fixed_[size_];
    Entry e = spill_.back();
    spill_.pop_back();
    return e;
  }

 private:
  std::array<Entry, 63> fixed_{};
  std::vector<Entry> spill_;
  u32 size_ = 0;
};

// Tests the sign bit, so -0.0 counts as negative and +0.0 does not, which a comparison with zero
// could not tell apart.
bool Negative(f32 value) {
  return std::signbit(value);
}

PlaneSector NodeAt(const Env& g, u32 node) {
  return g[Guest<PlaneSector>{node}];
}

// The axis as an index 0 to 2; another byte offset would address past the coordinates.
u32 Axis(Env& g, const PlaneSector& n) {
  const u32 type = static_cast<u32>(s32{n.type()});
  // The walks take out negative types, the leaves, before they come here. Of the rest 0, 4 and 8
  // pass and give 0, 1 and 2.
  if (type > 8 || type % 4 != 0) {
    dispatch::GuestTrap(g.ctx, g.mem, n.Address(), "sector tree node with an invalid axis");
  }
  return type / 4;
}

struct LineEntry {
  u32 node;
  SegmentCoords segment;
};

using Coords6 = std::array<f32, 6>;

Coords6 LoadBox(const Env& g, u32 box) {
  Coords6 b;
  for (u32 i = 0; i < 6; ++i) b[i] = g.Load<f32>(box + 4 * i);
  return b;
}

struct SphereEntry {
  u32 node;
  Coords6 region;  // {max x, y, z, min x, y, z}
};

}  // namespace

u32 WorldForAllLineSectors(Env& g, Guest<LineSegment> segment, u32 world,
                           Guest<CollisionLineSlopes> slopes, u32 callback, u32 data,
                           u32 segment_out) {
  const CollisionLineSlopes k = g[slopes];
  SegmentCoords current;
  for (u32 i = 0; i < 6; ++i) current[i] = g.Load<f32>(segment.address + 4 * i);
  PendingStack<LineEntry> pending;
  u32 node = g[Guest<World>{world}].root();
  for (;;) {
    const PlaneSector n = NodeAt(g, node);
    if (s32{n.type()} < 0) {
      if (segment_out != 0) {
        for (u32 i = 0; i < 6; ++i) g.Store<f32>(segment_out + 4 * i, current[i]);
      }
      if (g.Call(WalkCallback{callback}, node, data) == 0) return world;
      if (pending.Empty()) return world;
      const LineEntry e = pending.Pop();
      node = e.node;
      current = e.segment;
      continue;
    }
    const u32 axis = Axis(g, n);
    const f32 l = n.left_extent(), r = n.right_extent();
    const f32 s_k = current[axis], e_k = current[3 + axis];
    const f32 dsl = s_k - l, del = e_k - l, dsr = s_k - r, der = e_k - r;
    // With both ends below the right side's start, no part of the segment lies on the right, and
    // nothing needs to wait.
    if (Negative(dsr) && Negative(der)) {
      node = n.left();
      continue;
    }
    if (!Negative(dsl) && !Negative(del)) {
      node = n.right();
      continue;
    }
    const u32 offset = 4 * axis;
    SegmentCoords left = current;
    const bool left_whole = Negative(dsl) && Negative(del);
    if (!left_whole) {
      const PointCoords p = LineClipPoint(current, k, offset, l);
      // The end on the left side stays and the other moves to the plane: x from 0.5 to 2.5 with l
      // = 1 has dsl = -0.5, so the left piece runs from 0.5 to 1.
      if (Negative(dsl)) {
        left = {current[0], current[1], current[2], p[0], p[1], p[2]};
      } else {
        left = {p[0], p[1], p[2], current[3], current[4], current[5]};
      }
    }
    SegmentCoords right = current;
    const bool right_whole = !Negative(dsr) && !Negative(der);
    if (!right_whole) {
      const PointCoords p = LineClipPoint(current, k, offset, r);
      if (!Negative(dsr)) {
        right = {current[0], current[1], current[2], p[0], p[1], p[2]};
      } else {
        right = {p[0], p[1], p[2], current[3], current[4], current[5]};
      }
    }
    // The side where the segment starts goes first. A segment that does not move along the axis
    // compares equal and takes the right side first.
    const bool left_first = left_whole && right_whole ? dsr < der : s_k < e_k;
    if (left_first) {
      // The far side waits with its own piece, and is popped only when the near subtree is done;
      // this keeps the sectors in the segment's order.
      pending.Push({n.right(), right});
      node = n.left();
      current = left;
    } else {
      pending.Push({n.left(), left});
      node = n.right();
      current = right;
    }
  }
}

u32 WorldForAllBoxSectors(Env& g, Guest<Box> box, u32 world, u32 callback, u32 data) {
  PendingStack<u32> pending;
  u32 node = g[Guest<World>{world}].root();
  for (;;) {
    const PlaneSector n = NodeAt(g, node);
    if (s32{n.type()} < 0) {
      if (g.Call(WalkCallback{callback}, node, data) == 0) return world;
      if (pending.Empty()) return world;
      node = pending.Pop();
      continue;
    }
    const u32 offset = 4 * Axis(g, n);
    // The box holds its maximum in the first 12 bytes and its minimum after them.
    const f32 min = g.Load<f32>(box.address + 12 + offset);
    if (min < n.left_extent()) {
      const f32 max = g.Load<f32>(box.address + offset);
      // The right side waits only if the box reaches it: with both extents at 1, x from 0.2 to 1.5
      // visits left, then right.
      if (!(max < n.right_extent())) pending.Push(n.right());
      node = n.left();
    } else {
      node = n.right();
    }
  }
}

u32 WorldForAllSphereSectors(Env& g, u32 world, Guest<Sphere> sphere, u32 callback, u32 data) {
  const Sphere s = g[sphere];
  const Vec3 c = g[s.centre()];
  const std::array<f32, 3> centre{c.x(), c.y(), c.z()};
  const f32 radius = s.radius();
  const f32 r2 = radius * radius;
  const World w = g[Guest<World>{world}];
  Coords6 region = LoadBox(g, w.box().address);
  u32 node = w.root();
  PendingStack<SphereEntry> pending;
  for (;;) {
    const f32 zero = CollisionZero(g);
    std::array<f32, 3> d;
    for (u32 i = 0; i < 3; ++i) {
      const f32 max = region[i], min = region[3 + i];
      // The gap on this axis, zero inside the region: a centre at 5 and a maximum of 2 give 3,
      // whose square a radius of 3 still reaches and one of 2.9 does not.
      d[i] = centre[i] < min ? min - centre[i] : (centre[i] > max ? centre[i] - max : zero);
    }
    const f32 distance = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const PlaneSector n = NodeAt(g, node);
    if (!(distance > r2) && s32{n.type()} >= 0) {
      const u32 axis = Axis(g, n);
      Coords6 right = region;
      // The copy for the right side must be made before the left side's maximum is lowered in
      // region itself.
      right[3 + axis] = n.right_extent();
      pending.Push({n.right(), right});
      region[axis] = n.left_extent();
      node = n.left();
      continue;
    }
    if (!(distance > r2) && g.Call(WalkCallback{callback}, node, data) == 0) return world;
    if (pending.Empty()) return world;
    const SphereEntry e = pending.Pop();
    node = e.node;
    region = e.region;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::WorldForAllLineSectors, "edx"),
    QV_SYMBOL_ROW(Regcall, game::WorldForAllBoxSectors, "edi"),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllSphereSectors),
};

}  // namespace
}  // namespace qv::game
