/*
 * Works out which sectors show from one point by cutting a sorted copy of the world's polygon
 * list. PvsOcclusionPass stores the point in kPvsLocatePoint, builds the copy in kPvsSampleList
 * and hands it to PvsApplyOccluders, which prepares an occluder's edge planes the first time it is
 * needed. What is left in the list then sets sector bits, and the list is freed. The copies carry
 * the geometry being cut, while the done flag and cone angle live in the source records they point
 * to, so that state is reset for a new point.
 */
#include "engine/geometry/pvs_pass.h"

#include <bit>

#include "engine/collision/closest_point.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_apply.h"
#include "engine/geometry/pvs_occluder_checks.h"
#include "engine/geometry/pvs_occluders.h"
#include "engine/geometry/pvs_order.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_sampling.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/geometry/pvs_vectors.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// Byte offsets into a polygon record, matching the table in PvsOccluderInit, except kEdgePlane,
// which is an offset into a vertex.
constexpr u32 kBorrowed = 0;
constexpr u32 kSource = 8;
constexpr u32 kSectorIndex = 40;
constexpr u32 kNotOccluder = 48;
constexpr u32 kOccluderDone = 52;
constexpr u32 kCentre = 56;
constexpr u32 kRadius = 68;
constexpr u32 kConeAngle = 84;
constexpr u32 kEdgePlane = 24;

u32 Next(const Env& g, u32 polygon) {
  return g.Load<u32>(polygon + kPvsOccluderNext);
}

}  // namespace

void PvsOcclusionPass(Env& g, u32 point, u32 viewer) {
  // A list still held from an earlier pass is freed before the head word is reused.
  if (g.Load<u32>(kPvsSampleList) != 0) PvsOccluderListFree(g, kPvsSampleList);
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(kPvsLocatePoint + 4 * k, g.Load<u32>(point + 4 * k));
  const u32 list = PvsWorldRecordAddress(g, g.Load<u32>(kPvsCurrentWorld)) + 32;
  PvsComputeSortKeys(g, list, point);
  PvsMarkRunEnds(g, list);
  PvsSortRuns(g, list);
  // The sort has moved whole runs, so their ends are marked again before the order inside each run
  // is settled.
  PvsMarkRunEnds(g, list);
  PvsSortWithinRuns(g, list);
  g.Store<u32>(kPvsSampleList, 0);
  // The tail word lives in guest stack memory because the append takes its address.
  StackLocal tail(g, 4);
  g.Store<u32>(tail.Address(), 0);
  for (u32 w = g.Load<u32>(list); w != 0; w = Next(g, w)) {
    PvsOccluderAppendCopy(g, tail.Address(), w);
    // The append maintains just the tail, so the head is taken from it while the head is still
    // zero, which is after the first copy.
    if (g.Load<u32>(kPvsSampleList) == 0) g.Store<u32>(kPvsSampleList, g.Load<u32>(tail.Address()));
    // Cleared on the world's own record, since PvsApplyOccluders tests the flag there and a value
    // from the previous point would skip the occluder.
    g.Store<u32>(w + kOccluderDone, 0);
  }
  tail.Release();
  PvsCullBackFacing(g, point, kPvsSampleList);
  PvsMarkRunEnds(g, kPvsSampleList);
  PvsApplyOccluders(g, kPvsSampleList, viewer);
  const u32 seer = g.Load<u32>(kPvsViewerData);
  // The smallest area that counts grows with the world's diagonal; a piece exactly this large does
  // not count.
  const f32 least = g.Load<f32>(kPvsVisibleArea.address) * g.Load<f32>(kPvsWorldDiagonal);
  for (u32 t = g.Load<u32>(kPvsSampleList); t != 0; t = Next(g, t)) {
    const s32 index = g.Load<s32>(t + kSectorIndex);
    const bool borrowed = g.Load<u32>(t + kBorrowed) != 0;
    if (!PvsTestSetBit(g, seer, index)) {
      // Pieces left by clipping count only when they are not slivers.
      const u32 first = g.Load<u32>(t + kPvsOccluderVertices);
      if (borrowed || least < (first != 0 ? PvsOccluderArea(g, first) : 0.0f))
        PvsWriteSetBit(g, seer, index, true);
    }
    // A borrowed vertex list belongs to another record, so just the lists this copy owns are
    // freed, before the records themselves go.
    if (!borrowed) PvsVertexListFree(g, t + kPvsOccluderVertices);
  }
  PvsOccluderListFree(g, kPvsSampleList);
}

// Runs the occluders in list order, front of the list first. An empty list returns at once, since
// the first polygon's sector is marked visible without any test.
void PvsApplyOccluders(Env& g, u32 head, u32 viewer) {
  const u32 first = g.Load<u32>(head);
  if (first == 0) return;
  // Minus one marks a cone angle as not yet computed for this point; the check below compares its
  // exact bits.
  for (u32 t = first; t != 0; t = Next(g, t))
    g.Store<f32>(g.Load<u32>(t + kSource) + kConeAngle, -1.0f);
  PvsWriteSetBit(g, viewer, g.Load<s32>(first + kSectorIndex), true);
  for (u32 t = g.Load<u32>(head); t != 0; t = Next(g, t)) {
    const u32 s = g.Load<u32>(t + kSource);
    // Both flags are read from the source, so several pieces of one polygon share them.
    if (g.Load<u32>(s + kOccluderDone) != 0 || g.Load<u32>(s + kNotOccluder) != 0) continue;
    if (g.Load<u32>(s + kConeAngle) == std::bit_cast<u32>(-1.0f)) {
      PvsOccluderConeAngle(g, s);
      PvsOccluderEdgePlanes(g, s);
    }
    // An occluder never removes the polygons of its own sector, so t is still there.
    PvsApplyOccluder(g, s, head);
  }
}

// Builds one plane per edge through the sample point, with the polygon briefly enlarged about its
// centre. The enlargement grows with distance over radius: at distance 10 and radius 4, q is 5,
// and the factor is one plus five tolerances. The planes have to be computed between the two
// scalings.
void PvsOccluderEdgePlanes(Env& g, u32 occluder) {
  StackLocal eye(g, 12);
  const u32 e = eye.Address();
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(e + 4 * k, g.Load<u32>(kPvsLocatePoint + 4 * k));
  const f32 len = PvsLength(g, PvsMinus(PvsLoadVec(g, e), PvsLoadVec(g, occluder + kCentre)));
  f32 q = len / g.Load<f32>(occluder + kRadius) * 2.0f;
  const f32 smallest = g.Load<f32>(kGridPitchMargin.address);
  if (q < smallest) q = smallest;
  const f32 one = g.Load<f32>(kFloatOne.address);
  const f32 s = one + g.Load<f32>(kFrameReadTolerance.address) * q;
  PvsOccluderScale(g, occluder, s);
  g.Store<u32>(occluder + kOccluderDone, 0);
  const u32 first = g.Load<u32>(occluder + kPvsOccluderVertices);
  // Through Y, the point and X: the plane of the edge X to Y with its positive side outside
  // the volume, as the tests and the clipping read it. Through X, the point and Y the
  // positive side would be inside for every polygon that faces the point.
  for (u32 x = first; x != 0; x = g.Load<u32>(x + kPvsVertexNext)) {
    // The last vertex has no successor, so its edge closes the polygon back to the first.
    const u32 y = g.Load<u32>(x + kPvsVertexNext) != 0 ? g.Load<u32>(x + kPvsVertexNext) : first;
    PvsPlaneFromPoints(g, y, e, x, x + kEdgePlane);
  }
  PvsOccluderScale(g, occluder, one / s);
  eye.Release();
}

// Moves the vertices but leaves centre, radius and planes alone, so a second call with the inverse
// factor brings them back up to rounding. With centre 2 and factor 1.5, a coordinate of 4 becomes
// 5.
void PvsOccluderScale(Env& g, u32 occluder, f32 factor) {
  for (u32 v = g.Load<u32>(occluder + kPvsOccluderVertices); v != 0;
       v = g.Load<u32>(v + kPvsVertexNext)) {
    for (u32 k = 0; k < 3; ++k) {
      const f32 c = g.Load<f32>(occluder + kCentre + 4 * k);
      g.Store<f32>(v + 4 * k, (g.Load<f32>(v + 4 * k) - c) * factor + c);
    }
  }
}

// Keeps the best triangle so far in data: the distance in the first word, and in the second 1 if
// the query point is on the side the normal points to, otherwise 0. The triangle is returned
// whether or not it was taken.
u32 PvsNearestTriangleCallback(Env& g, u32 query, u32, u32 triangle, f32, u32 data) {
  StackLocal locals(g, 12 + 12);
  const u32 p = locals.Address(), u = p + 12;
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(p + 4 * k, g.Load<u32>(query + 4 * k));
  const f32 d = TriangleClosestPoint(g, triangle + 28, triangle, p);
  if (d < g.Load<f32>(data)) {
    const PvsVec v0 = PvsLoadVec(g, g.Load<u32>(triangle + 28));
    PvsStoreVec(g, u, PvsMinus(v0, PvsLoadVec(g, query)));
    g.Call(sym::game::Vec3Normalize, u, u);
    const PvsVec n = PvsLoadVec(g, triangle), w = PvsLoadVec(g, u);
    // Cosine between the normal and the direction from the query point to the first vertex;
    // negative means the point is in front.
    const f32 c = (w.y * n.y + w.x * n.x) + w.z * n.z;
    if (c < g.Load<f32>(kFloatZero.address)) {
      // A triangle in front but seen almost edge-on changes nothing, so the earlier best stands.
      if (!(c > g.Load<f32>(kPvsGrazingCosine))) {
        g.Store<u32>(data + 4, 1);
        // The scaled distance is what later triangles have to beat, so front and back hits compete
        // on different terms.
        g.Store<f32>(data, d * g.Load<f32>(kPvsFrontFactor));
      }
    } else {
      // Also a cosine that is not a number: the centre on the first vertex.
      g.Store<u32>(data + 4, 0);
      g.Store<f32>(data, d);
    }
  }
  locals.Release();
  return triangle;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Regcall, game::PvsOcclusionPass, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::PvsApplyOccluders),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderEdgePlanes, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderScale, "ecx"),
    QV_SYMBOL_ROW(Cdecl, game::PvsNearestTriangleCallback),
};

}  // namespace
}  // namespace qv::game
