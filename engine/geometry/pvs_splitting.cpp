/*
 * Sorts a polygon's vertices against a plane, cuts the polygon in two along it, cleans up raw
 * outlines and tests whether two polygons share a plane. The polygons are linked vertex lists in
 * guest memory, and the classification leaves its result in the vertices themselves. The split
 * works from those stored words, so it must follow a classification of the same polygon against
 * the same plane. It first builds one scratch outline with the crossing points added, then copies
 * the two halves out of it.
 */
#include "engine/geometry/pvs_splitting.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// Byte offsets inside a vertex, past its three position floats: the side as -1, 0 or 1, and the
// signed distance to the plane.
constexpr u32 kSplitSide = 16;
constexpr u32 kSplitDistance = 20;

u32 NextOf(const Env& g, u32 vertex) {
  return g.Load<u32>(vertex + kPvsVertexNext);
}

// The successor in the cyclic order: the first vertex after the last.
u32 CyclicNext(const Env& g, u32 head, u32 vertex) {
  const u32 next = NextOf(g, vertex);
  return next != 0 ? next : g.Load<u32>(head);
}

// A vertex list being built: its head and tail words.
struct ListWords {
  u32 head, tail;
};

// The caller supplies 8 bytes at this address, which must outlive the list.
ListWords EmptyList(Env& g, u32 at) {
  g.Store<u32>(at, 0);
  g.Store<u32>(at + 4, 0);
  return {at, at + 4};
}

// The append is given only the tail word, so the head word is filled here when the first vertex
// arrives. False means no vertex was made and the list is as long as before.
bool AppendScratch(Env& g, const ListWords& list, u32 point, s32 side, f32 distance) {
  const u32 vertex = PvsVertexAppend(g, list.tail, point);
  if (vertex == 0) return false;
  if (g.Load<u32>(list.head) == 0) g.Store<u32>(list.head, vertex);
  g.Store<s32>(vertex + kSplitSide, side);
  g.Store<f32>(vertex + kSplitDistance, distance);
  return true;
}

f32 Magnitude(const Env& g, f32 distance) {
  return static_cast<f64>(distance) < g.Load<f64>(kPvsSignThreshold.address) ? -distance : distance;
}

// Removes n, the successor of c; when c is the last vertex, n is the first and the head
// word moves on.
void UnlinkSuccessor(Env& g, u32 head, u32 c, u32 n) {
  if (NextOf(g, c) == 0) {
    g.Store<u32>(head, NextOf(g, n));
  } else {
    g.Store<u32>(c + kPvsVertexNext, NextOf(g, n));
  }
  // The free comes last because both branches above still read n's link.
  g.Call(EngineMemory(g).free(), n);
}

// Compares per axis with strict bounds, so a difference exactly on a bound keeps the vertices
// apart.
bool Duplicates(const Env& g, u32 c, u32 n) {
  const f32 above = g.Load<f32>(kPvsSideAbove), below = g.Load<f32>(kPvsSideBelow);
  for (u32 k = 0; k < 3; ++k) {
    const f32 diff = g.Load<f32>(c + 4 * k) - g.Load<f32>(n + 4 * k);
    if (!(below < diff && diff < above)) return false;
  }
  return true;
}

// Whether the edges c -> n and n -> nn run on in one direction.
bool Collinear(Env& g, u32 c, u32 n, u32 nn) {
  StackLocal edges(g, 24);
  const u32 u1 = edges.Address(), u2 = u1 + 12;
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(u1 + 4 * k, g.Load<f32>(n + 4 * k) - g.Load<f32>(c + 4 * k));
    g.Store<f32>(u2 + 4 * k, g.Load<f32>(nn + 4 * k) - g.Load<f32>(n + 4 * k));
  }
  // Unit edges make the dot product the cosine of the turn at n, whatever the edge lengths: near 1
  // straight on, 0 at a right angle, -1 doubling back.
  g.Call(sym::game::Vec3Normalize, u1, u1);
  g.Call(sym::game::Vec3Normalize, u2, u2);
  f32 dot = g.Load<f32>(u1) * g.Load<f32>(u2);
  dot = dot + g.Load<f32>(u1 + 4) * g.Load<f32>(u2 + 4);
  dot = dot + g.Load<f32>(u1 + 8) * g.Load<f32>(u2 + 8);
  edges.Release();
  return dot > g.Load<f32>(kPvsCollinear);
}

// One side of a cut: the outline's vertices that `keep` takes, with their sphere, into
// the record; vertices 0 there when the side cannot be built or has fewer than three.
template <typename Keep>
void FillSide(Env& g, u32 x, u32 outline, bool outline_built, u32 record, Keep keep) {
  // Laid out as head and tail, centre, radius and farthest point. The seven words cleared below
  // are the last three of these.
  StackLocal locals(g, 8 + 12 + 4 + 12);
  const ListWords list = EmptyList(g, locals.Address());
  const u32 centre = locals.Address() + 8, radius = centre + 12, farthest = radius + 4;
  for (u32 k = 0; k < 7; ++k) g.Store<u32>(centre + 4 * k, 0);
  bool built = outline_built;
  u32 count = 0;
  for (u32 u = outline; u != 0 && built; u = NextOf(g, u)) {
    const s32 side = g.Load<s32>(u + kSplitSide);
    if (!keep(side)) continue;
    built = AppendScratch(g, list, u, side, g.Load<f32>(u + kSplitDistance));
    ++count;
  }
  // A failed append also raises the count, so built has to be tested as well. The partial list is
  // released here, since no record takes it over.
  if (!built || count < 3) {
    PvsVertexListFree(g, list.head);
    g.Store<u32>(record + kPvsOccluderVertices, 0);
  } else {
    PvsVertexListSphere(g, list.head, centre, radius, farthest);
    // The source's other fields are passed as raw words, so floats among them keep their exact
    // bits. Only the vertices and the sphere are new.
    const auto word = [&](u32 offset) { return g.Load<u32>(x + offset); };
    const auto local = [&](u32 at) { return g.Load<u32>(at); };
    PvsOccluderInit(g, record, g.Load<u32>(list.head), word(48), word(16), word(20), word(24),
                    word(28), word(32), word(36), word(4), 0, word(40), word(8), word(44), word(52),
                    local(centre), local(centre + 4), local(centre + 8), local(radius),
                    local(farthest), local(farthest + 4), local(farthest + 8));
  }
  locals.Release();
}

}  // namespace

// The sides stored in the vertices use the fixed bounds, while the returned class uses the
// tolerance, so the two can differ. With a tolerance of 0.5, distances 0.3 and -0.3 return 4
// whatever sides were stored; distances 2 and -1 return 3.
u32 PvsOccluderClassify(Env& g, u32 occluder, u32 plane, f32 tolerance) {
  const f32 above = g.Load<f32>(kPvsSideAbove), below = g.Load<f32>(kPvsSideBelow);
  bool front = false, back = false;
  for (u32 v = g.Load<u32>(occluder + kPvsOccluderVertices); v != 0; v = NextOf(g, v)) {
    const f32 e = PvsSignedDistance(g, plane, v);
    g.Store<f32>(v + kSplitDistance, e);
    g.Store<s32>(v + kSplitSide, e < below ? -1 : (e > above ? 1 : 0));
    front = front || e > tolerance;
    back = back || e < -tolerance;
  }
  if (front && back) return 3;
  if (front) return 1;
  return back ? 2 : 4;
}

// The plane's words are not read: the sides and distances of the classification are.
u32 PvsOccluderSplit(Env& g, u32 x, u32, u32, u32, u32, u32, u32, u32 back, u32 front) {
  StackLocal locals(g, 8 + 12);
  const ListWords outline = EmptyList(g, locals.Address());
  const u32 crossing = locals.Address() + 8;
  const u32 first = g.Load<u32>(x + kPvsOccluderVertices);
  const f32 threshold = g.Load<f32>(kPvsSplitProduct);
  bool built = true;
  for (u32 v = first; v != 0 && built; v = NextOf(g, v)) {
    // The last vertex pairs with the first, so the closing edge is tested for a crossing too.
    const u32 w = NextOf(g, v) != 0 ? NextOf(g, v) : first;
    const s32 sv = g.Load<s32>(v + kSplitSide), sw = g.Load<s32>(w + kSplitSide);
    built = AppendScratch(g, outline, v, sv, g.Load<f32>(v + kSplitDistance));
    // Opposite sides give -1, an end on the plane gives 0 and equal sides give 1.
    const s32 product = static_cast<s32>(static_cast<u32>(sv) * static_cast<u32>(sw));
    if (!built || !(static_cast<f32>(product) < threshold)) continue;
    const f32 a = Magnitude(g, g.Load<f32>(w + kSplitDistance));
    const f32 b = Magnitude(g, g.Load<f32>(v + kSplitDistance));
    // The fraction runs from w towards v. With magnitudes 1 at w and 3 at v, t is 0.25, and the
    // crossing lies a quarter of the way from w.
    const f32 t = a / (a + b);
    for (u32 k = 0; k < 3; ++k) {
      const f32 pw = g.Load<f32>(w + 4 * k), pv = g.Load<f32>(v + 4 * k);
      g.Store<f32>(crossing + 4 * k, pw + (pv - pw) * t);
    }
    // Side 0 puts the crossing in both halves, so they share the cut edge.
    built = AppendScratch(g, outline, crossing, 0, 0.0f);
  }
  const u32 w_first = g.Load<u32>(outline.head);
  FillSide(g, x, w_first, built, back, [](s32 side) { return side <= 0; });
  FillSide(g, x, w_first, built, front, [](s32 side) { return side >= 0; });
  // Both halves hold vertices of their own by now, so the scratch outline can go. The source
  // polygon's list is left alone.
  PvsVertexListFree(g, outline.head);
  locals.Release();
  return 3;
}

void PvsOccluderTidy(Env& g, u32 head) {
  // Fewer than three vertices end freed whatever the phases do; one vertex would be its
  // own duplicate.
  if (PvsVertexCount(g, g.Load<u32>(head)) < 3) {
    PvsVertexListFree(g, head);
    return;
  }
  // After a removal c stays put, because its new successor may be a duplicate as well.
  for (u32 c = g.Load<u32>(head);;) {
    const u32 n = CyclicNext(g, head, c);
    if (!Duplicates(g, c, n)) {
      if (NextOf(g, c) == 0) break;
      c = NextOf(g, c);
      continue;
    }
    // Read before the unlink, which can make c the last vertex. In that case the closing pair
    // still has to be compared.
    const bool wrapped = NextOf(g, c) == 0;
    UnlinkSuccessor(g, head, c, n);
    if (PvsVertexCount(g, g.Load<u32>(head)) < 3) {
      PvsVertexListFree(g, head);
      return;
    }
    if (wrapped) break;
  }
  for (u32 c = g.Load<u32>(head);;) {
    const u32 n = CyclicNext(g, head, c), nn = CyclicNext(g, head, n);
    // A single remaining vertex is its own successor. This pass does not count vertices; the check
    // after it frees what has become too short.
    if (n == c) break;
    if (!Collinear(g, c, n, nn)) {
      if (NextOf(g, c) == 0) break;
      c = NextOf(g, c);
      continue;
    }
    const bool wrapped = NextOf(g, c) == 0;
    UnlinkSuccessor(g, head, c, n);
    if (wrapped) break;
  }
  const u32 first = g.Load<u32>(head);
  if (PvsVertexCount(g, first) > 2 && !(PvsOccluderArea(g, first) < g.Load<f32>(kPvsSideAbove)))
    return;
  PvsVertexListFree(g, head);
}

// Looks at the first three vertices of p at most, against the plane stored in q at offset 16.
// Fewer than three vertices give 0.
u32 PvsOccluderCoplanar(Env& g, u32 p, u32 q) {
  const u32 plane = q + 16;
  const f32 below = g.Load<f32>(kPvsCoplanarBelow), above = g.Load<f32>(kPvsVisibleArea.address);
  u32 v = g.Load<u32>(p + kPvsOccluderVertices);
  for (u32 k = 0; k < 2; ++k) {
    if (v == 0) return 0;
    const f32 r = PvsSignedDistance(g, plane, v);
    if (!(below <= r && r <= above)) return 0;
    v = NextOf(g, v);
  }
  return v != 0 ? PvsPointOnPlane(g, plane, v, 0.001f) : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderClassify, "eax"),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderSplit, "ebx"),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderTidy),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderCoplanar, "eax ecx"),
};

}  // namespace
}  // namespace qv::game
