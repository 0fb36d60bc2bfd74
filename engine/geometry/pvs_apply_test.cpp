/*
 * Tests the occluder code on planted worlds, calling guest routines by name or, where they take
 * registers, by address with the registers set first. The fixture makes one square occluder and
 * eight sectors whose default boxes lie inside its shadow; tests add polygons, link them into
 * lists and move boxes. Most cases follow from one fact: at height z the volume reaches (10 - z) /
 * 5 from the axis, which is 2 at z = 0. Polygons live on the guest heap, so tests free what the
 * code under test leaves.
 */
#include "engine/geometry/pvs_apply.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_occluder_checks.h"
#include "engine/geometry/pvs_order.h"
#include "engine/geometry/pvs_pass.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_sampling.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/geometry.h"

namespace qv::testing::pvs_apply_test {
namespace {

// An occluder seen from E = (0, 0, 10): the square |x|, |y| <= 1 in z = 5, whose shadow
// volume is |x|, |y| <= (10 - z) / 5 below it. Side thresholds 1e-3, no enlargement of the
// outline (Kv 0), eight sectors numbered in walk order.
class PvsApply : public PvsFixture {
 protected:
  // The order matters: the viewer point and the occluder's outline must be in place before the
  // edge planes and the cone angle are computed from them. The viewer's set belongs to sector 7,
  // away from the sectors most tests examine.
  void SetUp() override {
    PvsFixture::SetUp();
    PlantPolygonConstants();
    const ImageDatum data[] = {
        ImageWord(game::kFrameReadTolerance.address, Bits(0.0f)),
        ImageWord(game::kGridPitchMargin.address, Bits(1.0f)),
        ImageWord(game::kSplitCostLimit, Bits(1e30f)),
        ImageWord(game::kPvsOwnDistanceWeight, Bits(1.0f)),
    };
    PlantImageData(data);
    world = RowWorld(8, 0, sectors);
    for (uint32_t i = 0; i < 8; ++i) {
      SectorRecord(sectors[i]).index() = static_cast<int32_t>(i);
      Bounds(i, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
    }
    env().Store<u32>(game::kPvsCurrentWorld, world);
    GiveSet(sectors[7], 7, {0});
    env().Store<u32>(game::kPvsViewerData, sectors[7] + kPvsSectorOffset);
    const HostPoint e{0, 0, 10};
    for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(game::kPvsLocatePoint + 4 * k, e[k]);
    occluder = Polygon(0, Rect(-1, 1, -1, 1, 5), 1);
    ctx.ebx = occluder;
    CallSymbol(sym::game::PvsOccluderEdgePlanes.address, {});
    ctx.edi = occluder;
    CallSymbol(sym::game::PvsOccluderConeAngle.address, {});
  }
  void TearDown() override {
    // The occluder comes from SetUp, so it is freed here and no test may free it.
    FreeAll(occluder);
    for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, kPvsSectorOffset, 104});
    PvsFixture::TearDown();
  }

  void Bounds(uint32_t i, const HostPoint& min, const HostPoint& max) {
    const uint32_t record = sectors[i] + kPvsSectorOffset;
    for (uint32_t k = 0; k < 3; ++k) {
      // The maximum comes before the minimum in the record.
      env().Store<f32>(record + 52 + 4 * k, max[k]);
      env().Store<f32>(record + 64 + 4 * k, min[k]);
    }
  }
  // A rectangle at height z, wound so that E lies in front of its plane.
  static std::vector<HostPoint> Rect(float x0, float x1, float y0, float y1, float z) {
    return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
  }
  // A polygon of the heap in sector i with its own outline, plane and sphere; its own source.
  uint32_t Polygon(uint32_t i, const std::vector<HostPoint>& points, uint32_t borrowed = 0) {
    // The record is built in scratch memory and then copied by the engine's own routine, which
    // gives a heap record that the code under test can free. The points must number at least
    // three, since the plane is taken from the first three vertices.
    const uint32_t record = Allocate(92), last = Allocate(4);
    env().Store<u32>(last, 0);
    for (const HostPoint& p : points) {
      const uint32_t v = CallNamed("game::PvsVertexAppend", {last, PlantPoint(p)});
      // Only the first append sets the outline's head; later vertices hang on the one before.
      if (env().Load<u32>(record + 12) == 0) env().Store<u32>(record + 12, v);
    }
    const uint32_t v0 = env().Load<u32>(record + 12), v1 = env().Load<u32>(v0 + 12);
    ctx.eax = v0;
    ctx.ecx = v1;
    ctx.edx = env().Load<u32>(v1 + 12);
    ctx.esi = record + 16;
    CallSymbol(sym::game::PvsPlaneFromPoints.address, {});
    ctx.eax = record + 12;
    ctx.ecx = record + 56;
    ctx.esi = record + 68;
    // This routine takes a stack argument as well as registers, so esp is saved and put back to
    // leave the stack as it was.
    const uint32_t esp = ctx.esp;
    CallSymbol(sym::game::PvsVertexListSphere.address, {record + 72});
    ctx.esp = esp;
    env().Store<u32>(record, borrowed);
    env().Store<s32>(record + 40, static_cast<int32_t>(i));
    env().Store<u32>(record + 44, sectors[i]);
    const uint32_t copy = CallNamed("game::PvsOccluderCopy", {record});
    // The copy names itself as its source; pieces cut from it later must still carry this address.
    env().Store<u32>(copy + 8, copy);
    return copy;
  }
  void FreeAll(uint32_t polygon) {
    // The outline goes whatever the record's first word says, unlike in the engine's deletion, so
    // this also frees polygons marked as borrowing. It must not be called on two records that
    // share an outline.
    const uint32_t word = Plant<u32>(polygon + 12).address;
    env().Store<u32>(word, env().Load<u32>(polygon + 12));
    CallNamed("game::PvsVertexListFree", {word});
    CallNamed("game::CrtFree", {polygon});
  }
  // The polygons linked in order; the head word.
  uint32_t Link(const std::vector<uint32_t>& polygons) {
    const uint32_t head = Allocate(4);
    env().Store<u32>(head, polygons.empty() ? 0 : polygons[0]);
    for (size_t i = 0; i < polygons.size(); ++i)
      env().Store<u32>(polygons[i] + 88, i + 1 < polygons.size() ? polygons[i + 1] : 0);
    // Later polygons overwrite earlier ones of the same sector, so each sector ends with the last
    // of its run. Polygons of one sector must therefore be passed side by side.
    for (uint32_t p : polygons) SectorRecord(env().Load<u32>(p + 44)).last_occluder() = p;
    return head;
  }
  std::vector<uint32_t> Walk(uint32_t head) {
    std::vector<uint32_t> out;
    // The limit of 32 ends the walk even if a broken link makes the list circular.
    for (uint32_t p = env().Load<u32>(head); p != 0 && out.size() < 32; p = env().Load<u32>(p + 88))
      out.push_back(p);
    return out;
  }
  // The routines take the address of a word that holds the polygon, and clear that word when the
  // polygon is hidden or cut.
  uint32_t Word(uint32_t polygon) { return Plant<u32>(polygon).address; }
  int32_t Class(uint32_t i) { return SectorRecord(sectors[i]).occlusion_class(); }

  std::vector<uint32_t> sectors;
  uint32_t world = 0, occluder = 0;
};

TEST_F(PvsApply, TheConeHoldsTheFarthestVertexAndACandidateOutsideItIsSettled) {
  // The half-angle of a corner, seen face-on.
  EXPECT_NEAR(env().Load<f32>(occluder + 84), std::acos(5 / std::sqrt(27.0)), 1e-6);
  struct Case {
    const char* what;
    std::vector<HostPoint> points;
    uint32_t outside;
  };
  // The second square is seen about 87 degrees off the axis, far outside a cone of about 16. The
  // third has a bounding sphere of radius 1.41 only 0.5 from the viewer, so the sphere holds the
  // viewer and no angle can rule it out.
  const Case cases[] = {
      {"behind the occluder", Rect(-0.5f, 0.5f, -0.5f, 0.5f, 0), 0},
      {"far to the side", Rect(20, 21, -0.5f, 0.5f, 9), 1},
      {"around the point", Rect(-1, 1, -1, 1, 9.5f), 0},  // the asin of more than 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t t = Polygon(1, c.points);
    ctx.eax = occluder;
    ctx.ecx = Word(t);
    EXPECT_EQ(CallSymbol(sym::game::PvsOutsideCone.address, {}).eax, c.outside);
    FreeAll(t);
  }
}

TEST_F(PvsApply, TheShadowVolumeHidesWhatLiesInsideAllItsSides) {
  struct Case {
    const char* what;
    std::vector<HostPoint> points;
    int32_t plane_side;  // as the sphere test left it
    uint32_t result;
    bool hidden;
  };
  // A result of 1 means settled, either hidden, with the word cleared, or left visible. A result
  // of 0 means the polygon still needs clipping. At z = 6 the volume's sides are 0.8 from the
  // axis, so the last square crosses one, but in front of the plane nothing can be hidden.
  const Case cases[] = {
      {"a sphere inside every side, across the plane",
       {{0, -0.2f, -0.2f}, {0, 0.2f, -0.2f}, {0, 0.2f, 0.2f}, {0, -0.2f, 0.2f}},
       3,
       1,
       true},
      {"in the plane, its sphere beyond a side",
       {{-0.9f, -0.9f, 5}, {0.9f, -0.85f, 5}, {0.9f, -0.9f, 5}},
       3,
       1,
       true},
      {"across one side", Rect(1, 3, -0.5f, 0.5f, 0), 2, 0, false},
      {"outside one side", Rect(5, 6, -0.5f, 0.5f, 0), 2, 1, false},
      {"across a side in front of the plane", Rect(0.5f, 1.5f, -0.2f, 0.2f, 6), 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t t = Polygon(1, c.points), word = Word(t);
    // Planted by hand, because the sphere test that normally sets it is not run here.
    env().Store<s32>(occluder + 36, c.plane_side);
    ctx.eax = occluder;
    const uint32_t esp = ctx.esp;
    EXPECT_EQ(CallSymbol(sym::game::PvsShadowVolumeTest.address, {word}).eax, c.result);
    ctx.esp = esp;
    EXPECT_EQ(env().Load<u32>(word), c.hidden ? 0u : t);
    // A hidden polygon has already been freed by the routine.
    if (!c.hidden) FreeAll(t);
  }
}

TEST_F(PvsApply, SectorsAreClassedByTheirBoxes) {
  struct Case {
    const char* what;
    HostPoint min, max;
    uint32_t count;
    bool seen;
    int32_t cls;
  };
  // The first two rows differ only in the count, 9 against 8, which is where the box test begins.
  // The first and third differ only in the viewer's bit, which outweighs a box that is wholly in
  // shadow.
  const Case cases[] = {
      {"inside the volume", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, 9, false, 2},
      {"few polygons", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, 8, false, 3},
      {"seen already", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}, 9, true, 1},
      {"across a side", {1, -0.5f, 0}, {3, 0.5f, 1}, 9, false, 3},
      {"outside a side", {5, -0.5f, 0}, {6, 0.5f, 1}, 9, false, 1},
      {"in front of the occluder", {-0.5f, -0.5f, 6}, {0.5f, 0.5f, 7}, 9, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bounds(1, c.min, c.max);
    SectorRecord(sectors[1]).occluder_count() = c.count;
    // Sector 1 has bit 1 of the set, hence the value 2.
    env().Store<u8>(SectorRecord(sectors[7]).vis_set(), c.seen ? 0x2 : 0);
    EXPECT_EQ(CallNamed("game::PvsClassifySectorForOccluder", {sectors[1], occluder}), sectors[1]);
    EXPECT_EQ(Class(1), c.cls);
  }
  // The occluder's own sector is tested polygon by polygon.
  SectorRecord(sectors[0]).occluder_count() = 9;
  // This sector's box also lies inside the volume, so without the rule for the occluder's own
  // sector the class would be 2.
  CallNamed("game::PvsClassifySectorForOccluder", {sectors[0], occluder});
  EXPECT_EQ(Class(0), 3);
}

TEST_F(PvsApply, RunsAreDroppedOrKeptAndSinglePolygonsHiddenOrClipped) {
  // Sector 1 wholly inside the volume, 3 seen already (inside too), 0 the occluder's own, 2,
  // 4 and 5 tested one by one.
  for (uint32_t i : {1u, 3u}) SectorRecord(sectors[i]).occluder_count() = 9;
  // Sectors 2 and 5 hold too few polygons for the box test, so their polygons are examined singly
  // whatever these boxes say.
  Bounds(2, {1, -0.5f, 0}, {3, 0.5f, 1});
  Bounds(5, {-4, -4, 0}, {4, 4, 1});
  env().Store<u8>(SectorRecord(sectors[7]).vis_set(), 1 << 3);
  // The list is arranged to meet each kind of unlinking: a whole run dropped at the head, a
  // polygon replaced in the middle, a run skipped, a lone polygon removed and one removed at the
  // very end.
  const uint32_t s1a = Polygon(1, Rect(-0.4f, 0.4f, -0.4f, 0.4f, 0.5f)),
                 s1b = Polygon(1, Rect(-0.3f, 0.3f, -0.3f, 0.3f, 0.2f)),
                 own = Polygon(0, Rect(-0.5f, 0.5f, -0.5f, 0.5f, 2)),
                 across = Polygon(2, Rect(1, 3, -0.5f, 0.5f, 0)),
                 s3a = Polygon(3, Rect(-0.4f, 0.4f, -0.4f, 0.4f, 0.5f)),
                 s3b = Polygon(3, Rect(-0.3f, 0.3f, -0.3f, 0.3f, 0.2f)),
                 s4 = Polygon(4, Rect(-0.4f, 0.4f, -0.4f, 0.4f, 0.5f)),
                 s5a = Polygon(5, Rect(3, 4, -0.5f, 0.5f, 0.5f)),
                 s5b = Polygon(5, Rect(-0.4f, 0.4f, -0.4f, 0.4f, 0.5f));
  const uint32_t head = Link({s1a, s1b, own, across, s3a, s3b, s4, s5a, s5b});
  CallNamed("game::PvsApplyOccluder", {occluder, head});
  EXPECT_EQ(env().Load<u32>(occluder + 52), 1u);
  EXPECT_EQ(Class(1), 2);
  const std::vector<uint32_t> left = Walk(head);
  ASSERT_EQ(left.size(), 5u);
  // The run at the head gone; the own polygon untested; the square's piece outside the side
  // x = 2 in its place and the end of its run; the seen run kept whole; the hidden lone
  // polygon's run end NULL, the hidden last one's run end its predecessor.
  EXPECT_EQ(env().Load<u32>(head), own);
  const uint32_t piece = left[1];
  EXPECT_EQ(left, (std::vector<uint32_t>{own, piece, s3a, s3b, s5a}));
  EXPECT_NE(piece, across);
  // Zero here means the piece owns its outline, so freeing it takes the vertices too.
  EXPECT_EQ(env().Load<u32>(piece), 0u);
  EXPECT_EQ(env().Load<u32>(piece + 44), sectors[2]);
  EXPECT_EQ(SectorRecord(sectors[2]).last_occluder(), piece);
  const std::vector<HostPoint> outline = Outline(piece);
  EXPECT_EQ(outline.size(), 4u);
  for (const HostPoint& p : outline) {
    // At z = 0 the side stands at x = 2, so the square from 1 to 3 keeps its outer half; 2.5 only
    // sorts the corners into the cut edge and the outer one.
    EXPECT_NEAR(p[0], p[0] < 2.5f ? 2.0f : 3.0f, 1e-5f);
    EXPECT_EQ(p[2], 0.0f);
  }
  EXPECT_EQ(SectorRecord(sectors[3]).last_occluder(), s3b);
  EXPECT_EQ(SectorRecord(sectors[4]).last_occluder(), 0u);
  EXPECT_EQ(SectorRecord(sectors[5]).last_occluder(), s5a);
  for (uint32_t p : left) FreeAll(p);
}

TEST_F(PvsApply, ThePassSetsTheBitsOfWhatStillShowsPiecesAboveTheVisibleArea) {
  // The occluder's own sector holds the viewer; a square across the occluder's side x = 2 in
  // sector 2, a sliver beside the volume in sector 3.
  GiveSet(sectors[0], 0, {0});
  const uint32_t viewer = sectors[0] + kPvsSectorOffset;
  env().Store<u32>(game::kPvsViewerData, viewer);
  Bounds(0, {-1, -1, 5}, {1, 1, 5});
  Bounds(2, {1, -0.5f, 0}, {3, 0.5f, 1});
  Bounds(3, {5, 0, 0}, {5.01f, 0.01f, 1});
  // Both are marked as borrowing, so deleting their copies during a pass leaves these outlines for
  // the next round.
  const uint32_t across = Polygon(2, Rect(1, 3, -0.5f, 0.5f, 0), 1),
                 sliver = Polygon(3, Rect(5, 5.01f, 0, 0.01f, 0), 1);
  env().Store<u32>(occluder + 88, across);
  env().Store<u32>(across + 88, sliver);
  WorldRecord(world).occluder_list() = occluder;
  // With a diagonal of 1, the area limit is simply the planted factor.
  env().Store<f32>(game::kPvsWorldDiagonal, 1);
  // The piece the occluder leaves of the square, measured on a copy of the list.
  const uint32_t head = Plant<u32>(0).address, tail = Plant<u32>(0).address;
  // The first copy also becomes the head; after that only the tail word moves.
  for (uint32_t w : {occluder, across, sliver}) {
    CallNamed("game::PvsOccluderAppendCopy", {tail, w});
    if (env().Load<u32>(head) == 0) env().Store<u32>(head, env().Load<u32>(tail));
  }
  ctx.eax = head;
  CallSymbol(sym::game::PvsMarkRunEnds.address, {});
  CallNamed("game::PvsApplyOccluders", {head, viewer});
  const std::vector<uint32_t> left = Walk(head);
  ASSERT_EQ(left.size(), 3u);
  // The piece is the only polygon left that owns its outline.
  ASSERT_EQ(env().Load<u32>(left[1]), 0u);
  ctx.edi = env().Load<u32>(left[1] + 12);
  const auto area = static_cast<float>(CallSymbol(sym::game::PvsOccluderArea.address, {}).st0);
  // From x = 2 to 3 and y = -0.5 to 0.5, an area of 1.
  EXPECT_NEAR(area, 1.0f, 1e-5f);
  FreeAll(left[1]);
  // These two copies share their outlines with the originals, so only the records are freed.
  for (uint32_t p : {left[0], left[2]}) CallNamed("game::CrtFree", {p});
  // A piece of exactly Ka x the diagonal does not count; one a little larger does. The
  // nearest run and the unclipped sliver count whatever their size.
  for (const float ka : {area, std::nextafter(area, 0.0f)}) {
    const ImageDatum data[] = {ImageWord(game::kPvsVisibleArea.address, Bits(ka))};
    PlantImageData(data);
    // Cleared each round, or the bits from the first would hide a failure in the second.
    env().Store<u8>(SectorRecord(sectors[0]).vis_set(), 0);
    ctx.eax = PlantPoint({0, 0, 10});
    const uint32_t esp = ctx.esp;
    CallSymbol(sym::game::PvsOcclusionPass.address, {viewer});
    ctx.esp = esp;
    // Bits 0 and 3, for the occluder's sector and the sliver's, are set both times. Bit 2, for the
    // cut square, appears only once the limit drops just below the piece's area, so the comparison
    // is strict.
    EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[0]).vis_set()), ka == area ? 0b1001 : 0b1101);
    EXPECT_EQ(env().Load<u32>(game::kPvsSampleList), 0u);
    EXPECT_EQ(env().Load<u32>(occluder + 52), 1u);
  }
  for (uint32_t p : {across, sliver}) FreeAll(p);
}

// The nearest-triangle callback on the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) of normal +z:
// K0 0, Kg -0.5, Kf 2.
TEST_F(PvsApply, TheNearestTriangleKeepsTheNearestSideWeightingFrontDistances) {
  const uint32_t triangle = Allocate(40);
  const HostPoint corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (uint32_t i = 0; i < 3; ++i) env().Store<u32>(triangle + 28 + 4 * i, PlantPoint(corners[i]));
  for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(triangle + 4 * k, k == 2 ? 1.0f : 0.0f);
  const ImageDatum data[] = {ImageWord(game::kPvsFrontFactor, Bits(2.0f))};
  PlantImageData(data);
  struct Case {
    const char* what;
    HostPoint centre;
    float grazing, best_before;
    uint32_t side;
    float best;
  };
  // The best value is a squared distance, doubled in front of the triangle: 2 away gives 4 behind
  // and 8 in front. For (3, 0, 4) the nearest point is (1, 0, 0), so 4 + 16 = 20 becomes 40; its
  // cosine from the first vertex is 4 / 5, exactly at the limit, and still counts. A distance that
  // only equals the best changes nothing.
  const Case cases[] = {
      {"in front", {0.2f, 0.2f, 2}, -0.5f, 100, 1, 8},
      {"behind", {0.2f, 0.2f, -2}, -0.5f, 100, 0, 4},
      {"grazing", {5, 0.2f, 0.5f}, -0.5f, 100, 7, 100},
      {"at the grazing limit", {3, 0, 4}, -0.8f, 100, 1, 40},
      {"in the plane", {0.2f, 0.2f, 0}, -0.5f, 100, 0, 0},
      {"as near as the best", {0.2f, 0.2f, -2}, -0.5f, 4, 7, 4},
      {"on the first vertex", {0, 0, 0}, -0.5f, 100, 0, 0},  // a cosine that is not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageDatum limit[] = {ImageWord(game::kPvsGrazingCosine, Bits(c.grazing))};
    PlantImageData(limit);
    const uint32_t query = PlantPoint(c.centre), search = Allocate(8);
    env().Store<f32>(search, c.best_before);
    // A side is reported as 0 or 1, so a 7 left over shows that the triangle was passed over.
    env().Store<u32>(search + 4, 7);
    EXPECT_EQ(CallNamed("game::PvsNearestTriangleCallback",
                        {query, sectors[0], triangle, Bits(123.0f), search}),
              triangle);
    EXPECT_EQ(env().Load<u32>(search + 4), c.side);
    EXPECT_EQ(env().Load<f32>(search), c.best);
  }
}

TEST_F(PvsApply, ASquareAcrossOneSideOfATriangleIsCutIntoAVisibleAndAHiddenPiece) {
  // The triangle's volume meets z = 0 in (-4, -4), (0, 4), (4, -4): the square crosses its
  // side y = -4 alone.
  const uint32_t triangle = Polygon(0, {{-2, -2, 5}, {0, 2, 5}, {2, -2, 5}}, 1);
  // Only the edge planes are needed, since clipping is called directly, without the sphere and
  // cone tests before it.
  ctx.ebx = triangle;
  CallSymbol(sym::game::PvsOccluderEdgePlanes.address, {});
  const uint32_t square = Polygon(2, Rect(-1, 1, -5, -3, 0)), word = Word(square);
  const uint32_t lists = Allocate(16);
  // Starts at side 0. The first two words of lists are the hidden head and tail, the next two the
  // visible ones.
  CallNamed("game::PvsClipToOccluder",
            {word, triangle, lists, lists + 4, lists + 8, lists + 12, 0});
  // The cut freed the square itself, so from here on its address serves only for comparison.
  EXPECT_EQ(env().Load<u32>(word), 0u);
  for (const uint32_t at : {lists, lists + 8}) {
    const uint32_t piece = env().Load<u32>(at);
    ASSERT_NE(piece, 0u);
    EXPECT_EQ(env().Load<u32>(at + 4), piece);  // one piece, its own tail
    EXPECT_EQ(env().Load<u32>(piece + 88), 0u);
    EXPECT_EQ(env().Load<u32>(piece), 0u);
    EXPECT_EQ(env().Load<u32>(piece + 8), square);  // the source kept
    const bool hidden = at == lists;
    for (const HostPoint& p : Outline(piece)) {
      // Hidden is the part from y = -4 to -3 and visible the part from -5 to -4; the small slack
      // applies only at the cut, as the other edges keep their original corners.
      EXPECT_GE(p[1], hidden ? -4.0f - 1e-5f : -5.0f);
      EXPECT_LE(p[1], hidden ? -3.0f : -4.0f + 1e-5f);
    }
    FreeAll(piece);
  }
  FreeAll(triangle);
}

}  // namespace
}  // namespace qv::testing::pvs_apply_test
