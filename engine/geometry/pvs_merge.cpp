/*
 * Joins two neighbouring coplanar polygons into one outline, held as null-terminated vertex lists
 * in guest memory. Cheap tests on planes, flags and edges run first; then a walk around both
 * polygons copies their vertices into a new list, which is tidied and checked for convexity and
 * area. All edge tests share a point X, one normal away from P's centre, and one scratch plane
 * that each edge overwrites. The inputs' lists are freed only once the outline has passed, so a
 * failure leaves both as they were.
 */
#include "engine/geometry/pvs_merge.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/geometry/pvs_vectors.h"
#include "symbols/engine/geometry.h"

namespace qv::game {
namespace {

// Byte offsets into an occluder record.
constexpr u32 kPlane = 16;
constexpr u32 kNotOccluder = 48;
constexpr u32 kCentre = 56;

u32 NextOf(const Env& g, u32 v) {
  return g.Load<u32>(v + kPvsVertexNext);
}

// Treats the null-terminated list as a closed ring: the vertex after the last is the first.
u32 Cyclic(const Env& g, u32 first, u32 v) {
  return NextOf(g, v) != 0 ? NextOf(g, v) : first;
}

// Both bounds are exclusive and apply to each axis separately. A NaN coordinate fails the
// comparison, so such a point matches nothing, not even itself.
bool SamePoint(const Env& g, u32 a, u32 b) {
  const f32 below = g.Load<f32>(kPvsSideBelow), above = g.Load<f32>(kPvsSideAbove);
  for (u32 k = 0; k < 3; ++k) {
    const f32 d = g.Load<f32>(a + 4 * k) - g.Load<f32>(b + 4 * k);
    if (!(below < d && d < above)) return false;
  }
  return true;
}

// The result is the node in the searched list, not v, so a caller can go on from it along that
// polygon.
u32 FindSame(const Env& g, u32 first, u32 v) {
  for (u32 u = first; u != 0; u = NextOf(g, u))
    if (SamePoint(g, u, v)) return u;
  return 0;
}

bool BehindOf(const Env& g, u32 plane, u32 x) {
  return PvsSignedDistance(g, plane, x) < g.Load<f32>(kFloatZero.address);
}

// Step 4: every vertex of P on the outer side or on each of Q's edge planes, one edge with P
// beyond it and one edge that P shares.
bool SharesOneEdge(Env& g, u32 p_first, u32 q_first, u32 x, u32 plane) {
  const f32 t1 = g.Load<f32>(kPvsVisibleArea.address), t2 = g.Load<f32>(kPvsCoplanarBelow);
  bool beyond = false, shared = false;
  for (u32 a = q_first; a != 0; a = NextOf(g, a)) {
    PvsPlaneFromPoints(g, a, x, Cyclic(g, q_first, a), plane);
    u32 ones = 0, twos = 0, on = 0;
    for (u32 v = p_first; v != 0; v = NextOf(g, v)) {
      const f32 t = PvsSignedDistance(g, plane, v);
      if (t >= t1) {
        ++ones;
      } else if (t <= t2) {
        ++twos;
      } else {
        ++on;
      }
    }
    // P lies across this edge's line, so the two overlap or would form a dent. Take Q = (0,0),
    // (1,0), (0.5,0.2) and P = (0,0), (0.5,0.2), (0,1): the line through (1,0) and (0.5,0.2) has
    // P's (0,0) on one side and (0,1) on the other.
    if (ones != 0 && twos != 0) return false;
    beyond = beyond || (ones != 0 && twos == 0);
    shared = shared || on >= 2;
  }
  return beyond && shared;
}

// Step 6: the walk along Q, over to P at the first shared point and back at the second.
// False, with what was built left in the head word, when it fails.
bool Walk(Env& g, u32 p_first, u32 q_first, u32 head, u32 tail) {
  u32 start = 0;
  // The walk must begin at a vertex that is Q's alone, since it ends on coming back to that very
  // node. If P has all of Q's vertices there is no such start.
  for (u32 v = q_first; v != 0 && start == 0; v = NextOf(g, v))
    if (FindSame(g, p_first, v) == 0) start = v;
  if (start == 0) return false;
  // The step limit ends a walk that never gets back to its start.
  const u32 limit = PvsVertexCount(g, p_first) + PvsVertexCount(g, q_first) + 2;
  u32 shared[2] = {0, 0};
  u32 switches = 0, steps = 0;
  bool on_q = true;
  for (u32 v = start;;) {
    const u32 appended = PvsVertexAppend(g, tail, v);
    if (appended == 0) return false;
    if (g.Load<u32>(head) == 0) g.Store<u32>(head, appended);
    const u32 other = on_q ? p_first : q_first;
    // A shared point is appended once, then the walk continues from its twin in the other polygon.
    // Q = (1,1), (1,0), (0,0) with P = (0,1), (1,1), (0,0) starts at (1,0), crosses at (0,0),
    // takes (0,1), crosses back at (1,1) and closes.
    if (const u32 copy = FindSame(g, other, v)) {
      if (switches >= 2) return false;
      shared[switches++] = v;
      on_q = !on_q;
      v = copy;
    }
    v = Cyclic(g, on_q ? q_first : p_first, v);
    if (v == start) break;
    if (++steps > limit) return false;
  }
  // Polygons that touch in one vertex also switch twice, but at the same point both times, and are
  // turned down here.
  return switches == 2 && !SamePoint(g, shared[0], shared[1]);
}

// Step 8: no vertex of the outline beyond one of its edges, seen from X.
bool Convex(Env& g, u32 first, u32 x, u32 plane, u32 outer) {
  const f32 tolerance = g.Load<f32>(kPvsSideAbove);
  for (u32 f = first; f != 0; f = NextOf(g, f)) {
    const u32 gv = Cyclic(g, first, f);
    PvsPlaneFromPoints(g, gv, x, f, plane);
    for (u32 u = first; u != 0; u = NextOf(g, u)) {
      // The edge's own ends lie on the plane and say nothing about convexity.
      if (u == f || u == gv) continue;
      if (PvsPointPlaneSide(g, plane, u, tolerance) == outer) return false;
    }
  }
  return true;
}

}  // namespace

u32 PvsOccluderTryMerge(Env& g, u32 p, u32 q) {
  StackLocal locals(g, 12 + 24 + 8);
  const u32 x = locals.Address(), plane = x + 12, head = plane + 24, tail = head + 4;
  const PvsVec c = PvsLoadVec(g, p + kCentre), n = PvsLoadVec(g, p + kPlane);
  // X is lifted off P's plane so that an edge and X span a plane that cuts across the polygon.
  PvsStoreVec(g, x, {c.x + n.x, c.y + n.y, c.z + n.z});
  g.Store<u32>(head, 0);
  g.Store<u32>(tail, 0);
  const u32 p_first = g.Load<u32>(p + kPvsOccluderVertices);
  const u32 q_first = g.Load<u32>(q + kPvsOccluderVertices);
  u32 merged = 0;
  if (PvsOccluderCoplanar(g, p, q) != 0 &&
      BehindOf(g, p + kPlane, x) == BehindOf(g, q + kPlane, x) &&
      g.Load<u32>(p + kNotOccluder) == g.Load<u32>(q + kNotOccluder) &&
      SharesOneEdge(g, p_first, q_first, x, plane)) {
    bool ok = Walk(g, p_first, q_first, head, tail);
    if (ok) {
      PvsOccluderTidy(g, head);
      ok = g.Load<u32>(head) != 0;
    }
    const u32 side = ok ? PvsPointPlaneSide(g, p + kPlane, x, g.Load<f32>(kPvsSideAbove)) : 3;
    // The planes through G, X and F have the outline's inside on the side away from X: the
    // outer side is X's own.
    ok = ok && side != 3 && Convex(g, g.Load<u32>(head), x, plane, side);
    if (ok) {
      const f32 r = PvsOccluderArea(g, g.Load<u32>(head)) /
                    (PvsOccluderArea(g, p_first) + PvsOccluderArea(g, q_first));
      // Tidying may drop vertices, so the outline's area must still match the sum of the two it
      // replaces.
      ok = !(r > g.Load<f32>(kPvsMergeRatioAbove)) &&
           !(static_cast<f64>(r) < g.Load<f64>(kPvsMergeRatioBelow));
    }
    if (ok && PvsVertexCount(g, g.Load<u32>(head)) >= 3) {
      PvsVertexListFree(g, q + kPvsOccluderVertices);
      PvsVertexListFree(g, p + kPvsOccluderVertices);
      // Q takes over the new list, and the head is zeroed so that the common free below does not
      // release it. Q's plane and centre are not rewritten here.
      g.Store<u32>(q + kPvsOccluderVertices, g.Load<u32>(head));
      g.Store<u32>(head, 0);
      merged = 1;
    }
  }
  // Frees a partly built or rejected outline as well; it has to run before the locals that hold
  // the head are released.
  PvsVertexListFree(g, head);
  locals.Release();
  return merged;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderTryMerge, "eax ecx"),
};

}  // namespace
}  // namespace qv::game
