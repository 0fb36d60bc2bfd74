/*
 * Checks the polygon ordering on small hand-built lists: the keys, the chain sort, the run sort
 * and the sort inside runs. The fixture plants the engine constants and three sector boxes, and
 * the helpers write polygon records by raw offset, so they must stay in step with the record
 * layout. Functions registered with registers are called by setting ctx first, the others by name
 * with their arguments.
 */
#include "engine/geometry/pvs_order.h"

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/geometry.h"

namespace qv::testing::pvs_order_test {
namespace {

// Polygons of three sectors; the zero constant 0.25, the corner cap 100, the weight 0.5.
class PvsOrder : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    // The zero constant is planted as 0.25 so that a key built from it differs from one built on a
    // literal zero. The cap of 100 lies above the corner distances used, so it has no effect until
    // a test lowers it.
    const ImageDatum data[] = {ImageWord(game::kFloatZero.address, Bits(0.25f)),
                               ImageWord(game::kSplitCostLimit, Bits(100.0f)),
                               ImageWord(game::kPvsOwnDistanceWeight, Bits(0.5f))};
    PlantImageData(data);
    for (uint32_t i = 0; i < 3; ++i) {
      sectors[i] = Sector(HostSector{});
      const uint32_t record = sectors[i] + kPvsSectorOffset;
      for (uint32_t k = 0; k < 3; ++k) {
        // The upper bounds go to +52 and the lower to +64; sector 1 spans x from 2 to 3.
        env().Store<f32>(record + 52 + 4 * k, k == 0 ? float(2 * i + 1) : 1.0f);
        env().Store<f32>(record + 64 + 4 * k, k == 0 ? float(2 * i) : 0.0f);
      }
    }
  }
  // -2 stands for "use the sector number", which leaves -1 free to be passed as a real index.
  uint32_t Poly(uint32_t sector, float key, int32_t index = -2) {
    const uint32_t p = Allocate(92);
    env().Store<s32>(p + 40, index == -2 ? static_cast<int32_t>(sector) : index);
    env().Store<u32>(p + 44, sectors[sector]);
    env().Store<f32>(p + 4, key);
    return p;
  }
  // The polygons linked in order, the last one's link to `beyond`; the head word.
  uint32_t Link(const std::vector<uint32_t>& polygons, uint32_t beyond = 0) {
    const uint32_t head = Allocate(4);
    env().Store<u32>(head, polygons.empty() ? 0 : polygons[0]);
    for (size_t i = 0; i < polygons.size(); ++i)
      env().Store<u32>(polygons[i] + 88, i + 1 < polygons.size() ? polygons[i + 1] : beyond);
    return head;
  }
  std::vector<uint32_t> Walk(uint32_t head, uint32_t stop = 0) {
    std::vector<uint32_t> out;
    // The limit of 32 ends the walk on a looping list, so a bad link fails the comparison instead
    // of hanging the test.
    for (uint32_t p = env().Load<u32>(head); p != stop && out.size() < 32;
         p = env().Load<u32>(p + 88))
      out.push_back(p);
    return out;
  }
  void MarkRunEnds(uint32_t head) {
    ctx.eax = head;
    CallSymbol(sym::game::PvsMarkRunEnds.address, {});
  }
  uint32_t LastOf(uint32_t sector) { return SectorRecord(sectors[sector]).last_occluder(); }

  std::array<uint32_t, 3> sectors{};
};

TEST_F(PvsOrder, KeysFromTheNearestCornerOfTheSectorAndTheCentre) {
  // Sector boxes [2i, 2i + 1] x [0, 1] x [0, 1]; the point in sector 0, which holds the viewer.
  env().Store<u32>(game::kPvsViewerData, sectors[0] + kPvsSectorOffset);
  // `loose` must be first: its index -1 equals the start value only there, so its sector 2 is
  // never looked at.
  const uint32_t loose = Poly(2, 0, -1), viewer = Poly(0, 0), far_a = Poly(1, 0),
                 far_b = Poly(1, 0);
  const std::pair<uint32_t, HostPoint> centres[] = {{loose, {0.5f, 0.5f, 2.5f}},
                                                    {viewer, {0.5f, 0.5f, 4.5f}},
                                                    {far_a, {2.5f, 0.5f, 0.5f}},
                                                    {far_b, {0.5f, 0.5f, 0.5f}}};
  for (const auto& [p, c] : centres)
    for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(p + 56 + 4 * k, c[k]);
  const uint32_t head = Link({loose, viewer, far_a, far_b});
  ctx.ecx = head;
  ctx.edx = PlantPoint({0.5f, 0.5f, 0.5f});
  CallSymbol(sym::game::PvsComputeSortKeys.address, {});
  EXPECT_EQ(env().Load<f32>(loose + 4), 0.25f + 0.5f * 4);    // index -1: the zero constant
  EXPECT_EQ(env().Load<f32>(viewer + 4), -1.0f + 0.5f * 16);  // the viewer's sector
  // The nearest corner of sector 1 is 1.5 away in x and 0.5 in y and z: 2.25 + 0.25 + 0.25 = 2.75.
  // The centre is 2 away, adding 0.5 * 4, so the key is 4.75.
  EXPECT_EQ(env().Load<f32>(far_a + 4), 2.75f + 0.5f * 4);    // corner (2, 0|1, 0|1)
  EXPECT_EQ(env().Load<f32>(far_b + 4), 2.75f);
  // The cap holds on the first corner only: the nearest later one is above it.
  const ImageDatum cap[] = {ImageWord(game::kSplitCostLimit, Bits(1.0f))};
  PlantImageData(cap);
  // This call relies on ecx and edx still holding the head and the point set above.
  CallSymbol(sym::game::PvsComputeSortKeys.address, {});
  // The first corner (3, 1, 1) gives 6.75 and is capped to 1.0, which 2.75 does not beat. The
  // centre lies on the point and adds nothing.
  EXPECT_EQ(env().Load<f32>(far_b + 4), 1.0f);
  const uint32_t empty = Link({});
  ctx.ecx = empty;
  CallSymbol(sym::game::PvsComputeSortKeys.address, {});
  EXPECT_EQ(env().Load<u32>(empty), 0u);
}

TEST_F(PvsOrder, ChainsSortStablyByKeyAndKeepTheLinkBeyondTheirEnd) {
  const uint32_t a = Poly(0, 3), b = Poly(0, 1), c = Poly(0, 2), d = Poly(0, 1), e = Poly(0, 0);
  const uint32_t head = Link({a, b, c, d, e});
  const uint32_t end = Allocate(4);
  // The range ends at d, so e must stay behind it although its key 0 is the smallest.
  env().Store<u32>(end, d);
  CallNamed("game::PvsSortListByKey", {head, end});
  // b and d share key 1 and keep their order, which shows the sort is stable.
  EXPECT_EQ(Walk(head, e), (std::vector<uint32_t>{b, d, c, a}));
  EXPECT_EQ(env().Load<u32>(end), a);
  EXPECT_EQ(env().Load<u32>(a + 88), e);
  // With head and end on the same polygon the sort returns at once and b's link to d survives.
  env().Store<u32>(end, b);
  env().Store<u32>(head, b);
  CallNamed("game::PvsSortListByKey", {head, end});
  EXPECT_EQ(env().Load<u32>(head), b);
  EXPECT_EQ(env().Load<u32>(b + 88), d);
}

TEST_F(PvsOrder, RunsMoveAsBlocksByTheirFirstKeys) {
  // The first keys are 3, 1 and 2. The smaller keys 0 in a1 and -4 in c2 sit deeper in their runs
  // and must not affect the order of the blocks.
  const uint32_t a0 = Poly(0, 3), a1 = Poly(0, 0), b0 = Poly(1, 1), c0 = Poly(2, 2),
                 c1 = Poly(2, 9), c2 = Poly(2, -4);
  const uint32_t head = Link({a0, a1, b0, c0, c1, c2});
  MarkRunEnds(head);
  EXPECT_EQ(LastOf(0), a1);
  EXPECT_EQ(LastOf(1), b0);
  EXPECT_EQ(LastOf(2), c2);
  CallNamed("game::PvsSortRuns", {head});
  EXPECT_EQ(Walk(head), (std::vector<uint32_t>{b0, c0, c1, c2, a0, a1}));
  EXPECT_EQ(env().Load<u32>(a1 + 88), 0u);
  CallNamed("game::PvsSortWithinRuns", {head});
  // Inside the runs, keys 2, 9, -4 become -4, 2, 9 and 3, 0 become 0, 3, while the blocks keep
  // their places.
  EXPECT_EQ(Walk(head), (std::vector<uint32_t>{b0, c2, c0, c1, a1, a0}));
  EXPECT_EQ(LastOf(2), c2);  // stale until the ends are marked again
  MarkRunEnds(head);
  EXPECT_EQ(LastOf(2), c1);
  EXPECT_EQ(LastOf(0), a0);
}

TEST_F(PvsOrder, OneRunOrNoneAndEqualKeys) {
  const uint32_t p = Poly(1, 2), q = Poly(1, 1), r = Poly(1, 2), s = Poly(1, 1);
  const uint32_t head = Link({p, q, r, s});
  MarkRunEnds(head);
  CallNamed("game::PvsSortRuns", {head});
  // One run leaves nothing to exchange, so the unsorted keys 2, 1, 2, 1 stay as they are.
  EXPECT_EQ(Walk(head), (std::vector<uint32_t>{p, q, r, s}));
  CallNamed("game::PvsSortWithinRuns", {head});
  // The two 1s come first, then the two 2s, each pair in its old order.
  EXPECT_EQ(Walk(head), (std::vector<uint32_t>{q, s, p, r}));
  const uint32_t empty = Link({});
  MarkRunEnds(empty);
  CallNamed("game::PvsSortRuns", {empty});
  CallNamed("game::PvsSortWithinRuns", {empty});
  EXPECT_EQ(env().Load<u32>(empty), 0u);
  // A damaged run end leaves the list as it was.
  const uint32_t t = Poly(2, 5), u = Poly(2, 1);
  const uint32_t broken = Link({t, u});
  // Keys 5 and 1 would be exchanged if the run were accepted, so an unchanged list shows that the
  // missing end stopped the sort.
  SectorRecord(sectors[2]).last_occluder() = 0;
  CallNamed("game::PvsSortWithinRuns", {broken});
  EXPECT_EQ(Walk(broken), (std::vector<uint32_t>{t, u}));
}

}  // namespace
}  // namespace qv::testing::pvs_order_test
