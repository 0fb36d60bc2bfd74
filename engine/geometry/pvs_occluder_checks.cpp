/*
 * Tests an occluder polygon against a candidate as seen from one sample point, and drops polygons
 * that the point does not see from the front. The tests pass results through the guest records:
 * PvsSphereSides leaves the occluder's plane side for PvsShadowVolumeTest, and
 * PvsOccluderConeAngle leaves the angle PvsOutsideCone reads, so each writer must run before its
 * reader. The shadow test also reads edge planes stored in the occluder's vertices, which must be
 * filled beforehand. A `word` argument is the address of the pointer to the candidate, so that
 * hiding it can clear the pointer.
 */
#include "engine/geometry/pvs_occluder_checks.h"

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/geometry/pvs_vectors.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/math/math.h"
#include "symbols/engine/geometry.h"

namespace qv::game {
namespace {

constexpr u32 kPlane = 16;
constexpr u32 kPlaneSide = 36;
constexpr u32 kSource = 8;
constexpr u32 kCentre = 56;
constexpr u32 kRadius = 68;
constexpr u32 kConeAngle = 84;
constexpr u32 kEdgePlane = 24;
// In both records the side word lies 20 bytes past the start of its plane: 16 + 20 = 36 in a
// polygon, 24 + 20 = 44 in a vertex.
constexpr u32 kEdgeSide = kEdgePlane + 20;

// 1 wholly in front, 2 wholly behind, 3 straddling (also unordered).
s32 SphereSide(f32 distance, f32 radius) {
  // With radius 2, distance 2 gives 1, -2 gives 2 and 1.5 gives 3: a sphere that just touches the
  // plane counts as wholly on its side.
  if (distance >= radius) return 1;
  return distance <= -radius ? 2 : 3;
}

u32 NextVertex(const Env& g, u32 v) {
  return g.Load<u32>(v + kPvsVertexNext);
}

// The cosine between two directions from the sample point, 1.0 from the numerator up.
f32 ConeCosine(Env& g, const PvsVec& a, f32 la, const PvsVec& b, f32 lb) {
  const f32 c = PvsDot(a, b) / (la * lb);
  // Rounding can push the quotient of parallel vectors just above 1, where Acos has no value. A
  // NaN quotient also fails the comparison and becomes 1.
  return c < g.Load<f32>(kFloatOne.address) ? c : 1.0f;
}

void Hide(Env& g, u32 word) {
  const u32 t = g.Load<u32>(word);
  // The vertex list goes only when the polygon's first word is 0, and before the polygon itself,
  // because the list's head word lies inside it.
  if (g.Load<u32>(t) == 0) PvsVertexListFree(g, t + kPvsOccluderVertices);
  g.Call(EngineMemory(g).free(), t);
  g.Store<u32>(word, 0);
}

// Which of T's vertices lie in front of the plane (above the upper threshold) and behind it
// (below the lower one).
struct Spread {
  bool front = false, behind = false;
};
Spread SpreadOf(const Env& g, u32 t, u32 plane) {
  const f32 above = g.Load<f32>(kPvsSideAbove), below = g.Load<f32>(kPvsSideBelow);
  Spread s;
  // The walk stops once both flags are set, as further vertices cannot change the answer. A vertex
  // between the two thresholds sets neither flag.
  for (u32 v = g.Load<u32>(t + kPvsOccluderVertices); v != 0 && !(s.front && s.behind);
       v = NextVertex(g, v)) {
    const f32 e = PvsSignedDistance(g, plane, v);
    s.front = s.front || e > above;
    s.behind = s.behind || e < below;
  }
  return s;
}

}  // namespace

void PvsCullBackFacing(Env& g, u32 point, u32 head) {
  const f32 above = g.Load<f32>(kPvsSideAbove);
  const f32 px = g.Load<f32>(point), py = g.Load<f32>(point + 4), pz = g.Load<f32>(point + 8);
  u32 link = head;
  for (u32 p = g.Load<u32>(head); p != 0;) {
    // Read before the polygon may be freed. On removal `link` stays where it is, so the next
    // removal patches the same word.
    const u32 next = g.Load<u32>(p + kPvsOccluderNext);
    const u32 plane = p + kPlane;
    f32 dot = py * g.Load<f32>(plane + 4) + px * g.Load<f32>(plane);
    dot = dot + pz * g.Load<f32>(plane + 8);
    const f32 s = g.Load<f32>(plane + 12) + dot;
    if (s > above) {
      link = p + kPvsOccluderNext;
    } else {
      g.Store<u32>(link, next);
      g.Call(EngineMemory(g).free(), p);  // the vertex list is shared
    }
    p = next;
  }
}

u32 PvsSphereSides(Env& g, u32 word, u32 occluder) {
  const u32 t = g.Load<u32>(word);
  const s32 o_side =
      SphereSide(PvsSignedDistance(g, occluder + kPlane, t + kCentre), g.Load<f32>(t + kRadius));
  g.Store<s32>(occluder + kPlaneSide, o_side);
  // On this early return the source polygon's side word keeps its earlier value.
  if (o_side == 1) return 1;
  // The second test uses the plane of the polygon named at +8, which for a freshly built polygon
  // is the polygon itself.
  const u32 source = g.Load<u32>(t + kSource);
  const s32 s_side = SphereSide(PvsSignedDistance(g, source + kPlane, occluder + kCentre),
                                g.Load<f32>(occluder + kRadius));
  g.Store<s32>(source + kPlaneSide, s_side);
  return s_side == 2 ? 1 : 0;
}

void PvsOccluderConeAngle(Env& g, u32 occluder) {
  const PvsVec p = PvsLoadVec(g, kPvsLocatePoint);
  const PvsVec a = PvsMinus(PvsLoadVec(g, occluder + kCentre), p);
  const f32 la = PvsLength(g, a);
  // The smallest cosine belongs to the vertex farthest from the axis: cosines 0.9, 0.5 and 0.7
  // leave 0.5, a half-angle of 60 degrees.
  f32 m = 1.0f;
  for (u32 v = g.Load<u32>(occluder + kPvsOccluderVertices); v != 0; v = NextVertex(g, v)) {
    const PvsVec b = PvsMinus(PvsLoadVec(g, v), p);
    const f32 c = PvsDot(a, b) / (la * PvsLength(g, b));
    if (c < m) m = c;
  }
  if (!(m < g.Load<f32>(kFloatOne.address))) m = 1.0f;
  g.Store<f32>(occluder + kConeAngle, static_cast<f32>(math::Acos(m)));
}

u32 PvsOutsideCone(Env& g, u32 occluder, u32 word) {
  const u32 t = g.Load<u32>(word);
  const PvsVec p = PvsLoadVec(g, kPvsLocatePoint);
  const PvsVec a = PvsMinus(PvsLoadVec(g, occluder + kCentre), p);
  const PvsVec b = PvsMinus(PvsLoadVec(g, t + kCentre), p);
  const f32 la = PvsLength(g, a), lb = PvsLength(g, b);
  const f32 theta = static_cast<f32>(math::Acos(ConeCosine(g, a, la, b, lb)));
  // Not a number when the point lies inside T's sphere.
  const f32 alpha = static_cast<f32>(math::Asin(g.Load<f32>(t + kRadius) / lb));
  // Here the axis towards the occluder's centre passes through T's sphere, so the two overlap. A
  // NaN alpha fails this comparison and the next one, which also gives 0.
  if (theta < alpha) return 0;
  // With a cone angle of 0.3 and theta 0.5, alpha 0.1 leaves 0.4 and T is outside, while alpha
  // 0.25 leaves 0.25 and T may still be covered.
  return theta - alpha >= g.Load<f32>(occluder + kConeAngle) ? 1 : 0;
}

u32 PvsShadowVolumeTest(Env& g, u32 occluder, u32 word) {
  const u32 t = g.Load<u32>(word);
  const u32 first = g.Load<u32>(occluder + kPvsOccluderVertices);
  const f32 r = g.Load<f32>(t + kRadius);
  bool straddles = false;
  for (u32 v = first; v != 0; v = NextVertex(g, v)) {
    const f32 e = PvsSignedDistance(g, v + kEdgePlane, t + kCentre);
    const s32 side = SphereSide(e, r);
    g.Store<s32>(v + kEdgeSide, side);
    if (side == 1) return 1;
    straddles = straddles || side == 3;
  }
  // The sphere is behind each edge plane, so T is covered without looking at its vertices.
  if (!straddles) {
    Hide(g, word);
    return 1;
  }
  const s32 o_side = g.Load<s32>(occluder + kPlaneSide);
  if (o_side == 1) return 1;
  if (o_side == 3) {
    // The sphere only bounds T, so a straddling sphere is settled by the vertices: some in front
    // and none behind means T does not reach behind the occluder.
    const Spread s = SpreadOf(g, t, occluder + kPlane);
    if (s.front && !s.behind) return 1;
  }
  bool clip = false;
  for (u32 v = first; v != 0; v = NextVertex(g, v)) {
    const s32 side = g.Load<s32>(v + kEdgeSide);
    if (side == 1) return 1;
    if (side != 3) continue;
    const Spread s = SpreadOf(g, t, v + kEdgePlane);
    if (s.front && s.behind) {
      // T crosses this edge, but a later edge may still have it wholly in front, so the loop goes
      // on before 0 is returned.
      clip = true;
    } else if (s.front) {
      return 1;
    }
  }
  if (clip) return 0;
  Hide(g, word);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsCullBackFacing, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::PvsSphereSides, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderConeAngle, "edi"),
    QV_SYMBOL_ROW(Regcall, game::PvsOutsideCone, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::PvsShadowVolumeTest, "eax"),
};

}  // namespace
}  // namespace qv::game
