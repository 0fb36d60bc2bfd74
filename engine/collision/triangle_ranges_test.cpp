#include "engine/collision/triangle_ranges.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/stored_tree_walks.h"
#include "engine/testing/world_fixture.h"

namespace qv::triangle_ranges_test {
namespace {

using testing::Bits;
using testing::QueryHit;
using testing::StoredLeaf;
using testing::StoredNode;
using testing::StoredSplit;
using Segment = std::array<float, 6>;

// Triangle i lies in z = 0 over x in [2i, 2i + 1], y in [0, 1], facing +z; vertex 3i + 1 is
// at x = 2i + 1. The last vertex is the origin.
testing::HostSector Row(int count) {
  testing::HostSector s;
  for (int i = 0; i < count; ++i) {
    const auto x = static_cast<float>(2 * i);
    s.vertices.push_back({x, 0, 0});
    s.vertices.push_back({x + 1, 0, 0});
    s.vertices.push_back({x, 1, 0});
    const auto v = static_cast<uint16_t>(3 * i);
    s.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
  }
  s.vertices.push_back({0, 0, 0});
  s.max = {static_cast<float>(2 * count), 1, 1};
  s.min = {0, 0, -1};
  return s;
}

class TriangleRanges : public testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    range_callback = FakeMethod(&TriangleRanges::RecordRange);
  }

  uint32_t Triple(uint32_t query) { return PlantWords({query, triangle_callback, 0xDA7A}); }
  // A line context over the whole query segment, the clipped piece the segment itself.
  uint32_t LineContext(uint32_t sector, const Segment& s) {
    const uint32_t query = Query(testing::kQuerySegment, {s[0], s[1], s[2], s[3], s[4], s[5]});
    const uint32_t c = Allocate(72);
    const float d[3] = {s[3] - s[0], s[4] - s[1], s[5] - s[2]};
    const float inv[3] = {d[0] == 0 ? 0 : 1 / d[0], d[1] == 0 ? 0 : 1 / d[1],
                          d[2] == 0 ? 0 : 1 / d[2]};
    const float k[6] = {d[1] * inv[0], d[2] * inv[0], d[0] * inv[1],
                        d[2] * inv[1], d[0] * inv[2], d[1] * inv[2]};
    for (uint32_t i = 0; i < 6; ++i) {
      env().Store<f32>(c + 4 * i, k[i]);
      env().Store<f32>(c + 24 + 4 * i, s[i]);
    }
    env().Store<u32>(c + 48, sector);
    env().Store<u32>(c + 52, query);
    for (uint32_t i = 0; i < 3; ++i) env().Store<f32>(c + 56 + 4 * i, d[i]);
    env().Store<u32>(c + 68, Triple(query));
    return c;
  }
  // A volume context with the box, the recording range callback as the direct form and,
  // for a sphere, its info.
  uint32_t VolumeContext(uint32_t sector, const testing::HostPoint& max,
                         const testing::HostPoint& min, uint32_t sphere = 0, float inverse = 0) {
    const uint32_t c = Allocate(44);
    const uint32_t box = PlantBox(max, min);
    for (uint32_t i = 0; i < 6; ++i) env().Store<u32>(c + 4 * i, env().Load<u32>(box + 4 * i));
    env().Store<u32>(c + 24, sector);
    env().Store<u32>(c + 32, range_callback);
    env().Store<u32>(c + 36, sphere != 0 ? PlantWords({sphere, Bits(inverse)}) : 0);
    env().Store<u32>(c + 40,
                     Triple(Query(sphere != 0 ? testing::kQuerySphere : testing::kQueryBox, {})));
    return c;
  }
  // A data block whose map lists the entries.
  void PlantMap(uint32_t sector, const std::vector<uint16_t>& map) {
    const uint32_t data = Allocate(16 + 2 * static_cast<uint32_t>(map.size()));
    env().Store<u32>(data + 8, static_cast<uint32_t>(map.size()));
    env().Store<u32>(data + 12, data + 16);
    for (uint32_t i = 0; i < map.size(); ++i) env().Store<u16>(data + 16 + 2 * i, map[i]);
    env().Store<u32>(sector + testing::kSectorSlotOffset, data);
  }
  uint32_t Range(const char* name, uint32_t count, uint32_t first, uint32_t context) {
    hits.clear();
    records.clear();
    return CallNamed(name, {count, first, context});
  }
  uint32_t LineWalk(uint32_t sector, uint32_t context) {
    hits.clear();
    ctx.ebx = context;
    return CallNamed("game::SectorTreeForAllLineTriangles", {sector});
  }
  uint32_t BoxWalk(uint32_t sector, uint32_t context) {
    ranges.clear();
    ctx.edi = context;
    return CallNamed("game::SectorTreeForAllBoxRanges", {sector});
  }
  std::vector<uint32_t> Items() const {
    std::vector<uint32_t> v;
    for (const QueryHit& h : hits) v.push_back(h.item);
    return v;
  }

  uint32_t range_callback = 0;
  std::vector<std::array<uint32_t, 2>> ranges;
  uint32_t range_stop_at = 0;

 private:
  u32 RecordRange(u32 count, u32 first, u32 /*context*/) {
    ranges.push_back({count, first});
    return ranges.size() == range_stop_at ? 0 : 1;
  }
};

TEST_F(TriangleRanges, TheSegmentTestHitsFrontFacesWithInclusiveBounds) {
  const uint32_t sector = Sector(Row(1));
  PlantMap(sector, {0});
  const struct {
    const char* what;
    Segment s;
    bool hit;
    float distance;
  } cases[] = {
      {"through the middle", {0.25f, 0.25f, 1, 0.25f, 0.25f, -1}, true, 0.5f},
      {"through V0", {0, 0, 1, 0, 0, -1}, true, 0.5f},
      {"through the far edge", {0.5f, 0.5f, 1, 0.5f, 0.5f, -1}, true, 0.5f},
      {"ending on the plane", {0.25f, 0.25f, 1, 0.25f, 0.25f, 0}, true, 1},
      {"starting on the plane", {0.25f, 0.25f, 0, 0.25f, 0.25f, -1}, true, 0},
      {"short of the plane", {0.25f, 0.25f, 1, 0.25f, 0.25f, 0.5f}, false, 0},
      {"from the back", {0.25f, 0.25f, -1, 0.25f, 0.25f, 1}, false, 0},
      {"beside it", {0.75f, 0.75f, 1, 0.75f, 0.75f, -1}, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Range("game::LineTriangleMapRangeTest", 1, 0, LineContext(sector, c.s)), 1u);
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.what;
    if (!c.hit) continue;
    EXPECT_EQ(hits[0], (QueryHit{sector, 0, c.distance})) << c.what;
    EXPECT_EQ(records[0], (std::array<float, 6>{0, 0, 1, 0, 0, 0})) << c.what;
  }
}

TEST_F(TriangleRanges, MapFormsReportTheMapEntryAndStopAtANullAnswer) {
  const uint32_t sector = Sector(Row(4));
  PlantMap(sector, {3, 1, 2, 0});
  // A box over triangles 1 and 3 (x from 2 to 7).
  uint32_t c = VolumeContext(sector, {7.5f, 2, 1}, {1.5f, -1, -1});
  EXPECT_EQ(Range("game::BoxTriangleMapRangeTest", 4, 0, c), 1u);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{3, 1, 2}));
  for (const QueryHit& h : hits) EXPECT_EQ(h.distance, 0.0f);
  // Triangle 3's normal and its V0 as the point.
  EXPECT_EQ(records[0], (std::array<float, 6>{0, 0, 1, 6, 0, 0}));
  EXPECT_EQ(Range("game::BoxTriangleRangeTest", 2, 2, c), 1u);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{2, 3}));
  hit_stop_at = 1;
  EXPECT_EQ(Range("game::BoxTriangleMapRangeTest", 4, 0, c), 0u);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{3}));
  hit_stop_at = 0;
  // A sphere of radius 2 at height 1 over triangle 2: distance d / radius = 0.5.
  const uint32_t sphere = PlantWords({Bits(4.25f), Bits(0.25f), Bits(1), Bits(2)});
  c = VolumeContext(sector, {6.25f, 2.25f, 3}, {2.25f, -1.75f, -1}, sphere, 0.5f);
  EXPECT_EQ(Range("game::SphereTriangleMapRangeTest", 4, 0, c), 1u);
  ASSERT_FALSE(hits.empty());
  for (const QueryHit& h : hits) EXPECT_EQ(h.distance, 0.5f);
  EXPECT_EQ(records[0][2], 1.0f);
  EXPECT_EQ(Range("game::SphereTriangleRangeTest", 1, 2, c), 1u);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{2}));
}

TEST_F(TriangleRanges, StoredBoxWalkRangesInOrderAndSides) {
  testing::HostSector row = Row(4);
  const uint32_t sector = Sector(row);
  // The root splits on x at vertex 4 (x = 3): own triangles {2, 5}, a left leaf {1, 0} and
  // a right split on y at vertex 2 (y = 1) over leaves {1, 1} and {1, 3}.
  SetStoredTree(sector, {{0, 0, 0},
                         StoredSplit(0, 2, 4, 5),
                         StoredLeaf(1, 0),
                         StoredSplit(1, 0, 2, 9),
                         {},
                         {},
                         StoredLeaf(1, 1),
                         StoredLeaf(1, 3)});
  const struct {
    const char* what;
    testing::HostPoint max, min;
    std::vector<std::array<uint32_t, 2>> ranges;
  } cases[] = {
      {"both sides", {5, 2, 1}, {1, -1, -1}, {{2, 5}, {1, 0}, {0, 9}, {1, 1}, {1, 3}}},
      {"max on the split", {3, 0.5f, 1}, {1, -1, -1}, {{2, 5}, {1, 0}}},
      {"min on the split", {5, 0.5f, 1}, {3, -1, -1}, {{2, 5}, {0, 9}, {1, 1}}},
      {"flat on the split", {3, 0.5f, 1}, {3, -1, -1}, {{2, 5}}},
      {"inverted", {1, 0.5f, 1}, {5, -1, -1}, {{2, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoxWalk(sector, VolumeContext(sector, c.max, c.min)), sector) << c.what;
    EXPECT_EQ(ranges, c.ranges) << c.what;
  }
  range_stop_at = 2;
  EXPECT_EQ(BoxWalk(sector, VolumeContext(sector, {5, 2, 1}, {1, -1, -1})), 0u);
  EXPECT_EQ(ranges.size(), 2u);
  range_stop_at = 0;
  // Axis code 3: the node's own range, nothing below it; no tree: nothing at all.
  SetStoredTree(sector, {{0, 0, 0}, StoredSplit(3, 2, 4, 5), StoredLeaf(1, 0), StoredLeaf(1, 1)});
  EXPECT_EQ(BoxWalk(sector, VolumeContext(sector, {5, 2, 1}, {1, -1, -1})), sector);
  EXPECT_EQ(ranges, (std::vector<std::array<uint32_t, 2>>{{2, 5}}));
  env()[Guest<game::WorldSector>{sector}].cell_tree() = 0;
  EXPECT_EQ(BoxWalk(sector, VolumeContext(sector, {5, 2, 1}, {1, -1, -1})), sector);
  EXPECT_TRUE(ranges.empty());
}

TEST_F(TriangleRanges, StoredSegmentWalkClipsAtSplitsAndTestsTheWholeSegment) {
  // Every triangle covers x in [-2, 2], y in [0, 1] at z = 0, so the query's segment hits
  // each; the tree decides which are tested and in what order.
  testing::HostSector s;
  s.vertices = {{-2, 0, 0}, {2, 0, 0}, {-2, 1, 0}, {0, 0, 0}};
  for (int i = 0; i < 8; ++i) s.triangles.push_back({0, 1, 2});
  const uint32_t sector = Sector(s);
  const Segment down{-1, 0.25f, 1, 1, 0.25f, -1};
  // Single leaf.
  SetStoredTree(sector, {{0, 0, 0}, StoredLeaf(2, 4)});
  EXPECT_EQ(LineWalk(sector, LineContext(sector, down)), sector);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{4, 5}));
  // A split on x at vertex 3 (x = 0) with its own triangle 0, left leaf {1}, right leaf {2}.
  SetStoredTree(sector, {{0, 0, 0}, StoredSplit(0, 1, 3, 0), StoredLeaf(1, 1), StoredLeaf(1, 2)});
  EXPECT_EQ(LineWalk(sector, LineContext(sector, down)), sector);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{0, 1, 2}));
  for (const QueryHit& h : hits) EXPECT_EQ(h.distance, 0.5f);  // the whole segment's t
  const Segment back{1, 0.25f, 1, -1, 0.25f, -1};
  EXPECT_EQ(LineWalk(sector, LineContext(sector, back)), sector);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{0, 2, 1}));
  // Starting on the split (+0.0) and ending below it crosses: both children.
  const Segment on{0, 0.25f, 1, -1, 0.25f, -1};
  EXPECT_EQ(LineWalk(sector, LineContext(sector, on)), sector);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{0, 2, 1}));
  // Wholly left.
  const Segment left{-1.5f, 0.25f, 1, -0.5f, 0.25f, -1};
  EXPECT_EQ(LineWalk(sector, LineContext(sector, left)), sector);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{0, 1}));
  hit_stop_at = 2;
  EXPECT_EQ(LineWalk(sector, LineContext(sector, down)), 0u);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{0, 1}));
  hit_stop_at = 0;
  env()[Guest<game::WorldSector>{sector}].cell_tree() = 0;
  EXPECT_EQ(LineWalk(sector, LineContext(sector, down)), sector);
  EXPECT_TRUE(hits.empty());
}

TEST_F(TriangleRanges, StoredTreesDeeperThanSixteenLevelsStopAtLevelSixteen) {
  // A chain of 20 levels of splits on x at x = 0 down the left side, each left node's
  // right sibling a leaf; node 2^k has triangle k, its sibling triangle 20 + k.
  testing::HostSector s;
  s.vertices = {{-2, 0, 0}, {2, 0, 0}, {-2, 1, 0}, {0, 0, 0}};
  for (int i = 0; i < 41; ++i) s.triangles.push_back({0, 1, 2});
  const uint32_t sector = Sector(s);
  constexpr uint32_t kLevels = 20;
  const uint32_t bytes = 3 * ((1u << (kLevels - 1)) + 2);
  const uint32_t tree = CallNamed("game::CrtMalloc", {bytes});
  for (uint32_t k = 0; k < kLevels; ++k) {
    const uint32_t n = 1u << k;
    const StoredNode split = StoredSplit(0, 1, 3, static_cast<uint8_t>(k));
    const StoredNode leaf = StoredLeaf(1, static_cast<uint8_t>(20 + k));
    for (uint32_t b = 0; b < 3; ++b) {
      env().Store<u8>(tree + 3 * n + b, split[b]);
      if (k > 0) env().Store<u8>(tree + 3 * (n + 1) + b, leaf[b]);
    }
  }
  env()[Guest<game::WorldSector>{sector}].cell_tree() = tree;
  // Levels 1 to 16 down the left, then the siblings of levels 16 up to 2.
  std::vector<uint32_t> expected;
  for (uint32_t k = 0; k < 16; ++k) expected.push_back(k);
  for (uint32_t k = 15; k >= 1; --k) expected.push_back(20 + k);
  ranges.clear();
  EXPECT_EQ(BoxWalk(sector, VolumeContext(sector, {1, 1, 1}, {-1, 0, 0})), sector);
  std::vector<uint32_t> firsts;
  for (const auto& r : ranges) firsts.push_back(r[1]);
  EXPECT_EQ(firsts, expected);
  // A segment that crosses x = 0 crosses every split of the chain.
  EXPECT_EQ(LineWalk(sector, LineContext(sector, {-1, 0.25f, 1, 1, 0.25f, -1})), sector);
  EXPECT_EQ(Items(), expected);
  CallNamed("game::CrtFree", {tree});
}

}  // namespace
}  // namespace qv::triangle_ranges_test
