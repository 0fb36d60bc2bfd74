/*
 * Plants small trees, runs the line and box walks on them by name and compares the order of leaf
 * visits that the fixture's callback records. The two-level tree makes that order readable: its
 * root chooses on x, its lower nodes on y, and each leaf's range starts at its own index. The
 * visits list grows across walks, so it is cleared between them; stop_at gives the number of the
 * visit answered with 0, and a stop_at of 0 lets the walk finish.
 */
#include "engine/collision/collision_queries.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/collision_fixture.h"

namespace qv::collision_queries_test {
namespace {

using testing::Bits;
using testing::HostTree;
using testing::LeafVisit;

// Comes back in the visits, which shows that a walk hands the caller's data through to the
// callback.
constexpr uint32_t kData = 0xDA7A;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Leaf j holds {1, j}: a visit's first names its leaf.
std::vector<LeafVisit> Leaves(std::initializer_list<uint32_t> order) {
  std::vector<LeafVisit> v;
  for (uint32_t j : order) v.push_back({1, j, kData});
  return v;
}

// A root on x with bounds (left, right) over two y nodes, node 1 on the left split at y1
// (leaves 0 below, 1 above) and node 2 on the right at y2 (leaves 2 and 3).
HostTree TwoLevels(float left, float right, float y1, float y2) {
  // Equal bounds at the y nodes leave neither gap nor overlap there, so those of a case come from
  // the root alone.
  return {{{0, 2, 2, 1, 2, left, right}, {4, 1, 1, 0, 1, y1, y1}, {4, 1, 1, 2, 3, y2, y2}},
          {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
          {}};
}

class CollisionQueries : public testing::CollisionFixture {
 protected:
  // The segment from `a` to `b` in the plane z = 0 with its slopes.
  std::vector<LeafVisit> Line(uint32_t tree, std::array<float, 2> a, std::array<float, 2> b,
                              bool stops = false) {
    const uint32_t segment =
        PlantWords({Bits(a[0]), Bits(a[1]), Bits(0), Bits(b[0]), Bits(b[1]), Bits(0)});
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    // The infinite slopes over z are not read, since the trees here split on x and y. Callers keep
    // dx and dy non-zero for the two divisions.
    const uint32_t slopes =
        PlantWords({Bits(dy / dx), Bits(0), Bits(dx / dy), Bits(0), Bits(kInf), Bits(kInf)});
    // Kept to show that the walk clips its own copy of the segment.
    const std::vector<uint8_t> before = GuestBytes(segment, 24);
    visits.clear();
    const uint32_t result = CallNamed("game::CollisionTreeForLineLeaves",
                                      {tree, segment, slopes, leaf_callback, kData});
    EXPECT_EQ(result, stops ? 0u : tree);
    EXPECT_EQ(GuestBytes(segment, 24), before);
    return visits;
  }
  std::vector<LeafVisit> BoxWalk(uint32_t tree, const testing::HostPoint& max,
                                 const testing::HostPoint& min) {
    visits.clear();
    EXPECT_EQ(CallNamed("game::CollisionTreeForBoxLeaves",
                        {tree, PlantBox(max, min), leaf_callback, kData}),
              stop_at == 0 ? tree : 0u);
    return visits;
  }
};

TEST_F(CollisionQueries, AOneLeafTreeHandsOverItsLeaf) {
  const uint32_t tree = PlantTree({{}, {{7, 3}}, {}});
  EXPECT_EQ(BoxWalk(tree, {1, 1, 1}, {0, 0, 0}), (std::vector<LeafVisit>{{7, 3, kData}}));
  EXPECT_EQ(Line(tree, {0, 0}, {1, 1}), (std::vector<LeafVisit>{{7, 3, kData}}));
  stop_at = 1;
  EXPECT_EQ(BoxWalk(tree, {1, 1, 1}, {0, 0, 0}).size(), 1u);
  EXPECT_EQ(Line(tree, {0, 0}, {1, 1}, true).size(), 1u);
}

TEST_F(CollisionQueries, ACallbackOfZeroEndsTheWalkAtOnce) {
  const uint32_t tree = PlantTree(TwoLevels(5, -5, 0.5f, 0.5f));
  stop_at = 1;
  EXPECT_EQ(BoxWalk(tree, {9, 9, 9}, {-9, -9, -9}), Leaves({0}));
  visits.clear();
  const uint32_t segment = PlantWords({Bits(-1), Bits(0), 0, Bits(1), Bits(1), 0});
  const uint32_t slopes = PlantWords({Bits(0.5f), 0, Bits(2), 0, Bits(kInf), Bits(kInf)});
  EXPECT_EQ(
      CallNamed("game::CollisionTreeForLineLeaves", {tree, segment, slopes, leaf_callback, kData}),
      0u);
  EXPECT_EQ(visits, Leaves({0}));
  stop_at = 3;
  // Leaf 3 is still waiting on the stack when the third visit stops the walk.
  EXPECT_EQ(BoxWalk(tree, {9, 9, 9}, {-9, -9, -9}), Leaves({0, 1, 2}));
}

TEST_F(CollisionQueries, BoxWalkGoesLeftFirstAndRightFromTheGap) {
  // The box spans y from 0 to 1 and so crosses the lower splits at 0.5: leaves 0 and 1 appear
  // together when the root goes left, 2 and 3 when it goes right. In the gap from 1 to 2 the
  // minimum 1.2 is not below the left bound, which sends the box right.
  const struct {
    const char* what;
    float left, right;  // the root's bounds on x
    float min_x, max_x;
    std::vector<LeafVisit> visits;
  } cases[] = {
      {"both sides", 2, 1, 0, 3, Leaves({0, 1, 2, 3})},
      {"below the right bound", 2, 1, 0, 0.5f, Leaves({0, 1})},
      {"at the right bound", 2, 1, 0, 1, Leaves({0, 1, 2, 3})},
      {"at the left bound", 2, 1, 2, 3, Leaves({2, 3})},
      {"wholly in the gap", 1, 2, 1.2f, 1.8f, Leaves({2, 3})},
      {"a NaN maximum pushes the right", 2, 1, 0, std::numeric_limits<float>::quiet_NaN(),
       Leaves({0, 1, 2, 3})},
  };
  for (const auto& c : cases) {
    const uint32_t tree = PlantTree(TwoLevels(c.left, c.right, 0.5f, 0.5f));
    EXPECT_EQ(BoxWalk(tree, {c.max_x, 1, 1}, {c.min_x, 0, 0}), c.visits) << c.what;
  }
}

TEST_F(CollisionQueries, LineWalkClipsAtEachNodeAndVisitsFrontToBack) {
  // The y nodes tell the clipped segment from the whole: each child's part of the segment
  // reaches its y split only when unclipped.
  const struct {
    const char* what;
    float left, right, y1, y2;
    std::array<float, 2> a, b;
    std::vector<LeafVisit> visits;
  } cases[] = {
      {"wholly below the right bound", 5, 4, 1.5f, 0.5f, {-1, 0}, {1, 2}, Leaves({0, 1})},
      {"wholly above the left bound", -4, -5, 1.5f, 0.5f, {-1, 0}, {1, 2}, Leaves({2, 3})},
      {"in the gap goes left", 2, 3, 0.5f, 0.5f, {2.2f, 0}, {2.8f, 1}, Leaves({0, 1})},
      {"(a) rising across the left bound",
       0,
       -1,
       0.75f,
       0.25f,
       {-0.5f, 0},
       {1, 1.5f},
       Leaves({0, 2, 3})},
      {"(a) falling across the left bound",
       0,
       -1,
       1.0f,
       0.75f,
       {1, 1.5f},
       {-0.5f, 0},
       Leaves({3, 2, 0})},
      {"(b) in the overlap, rising", 5, -5, 1.5f, 0.5f, {-1, 0}, {1, 2}, Leaves({0, 1, 2, 3})},
      {"(b) in the overlap, falling", 5, -5, 1.5f, 0.5f, {1, 2}, {-1, 0}, Leaves({3, 2, 1, 0})},
      {"(c) rising across the right bound", 5, 0, 1.5f, 0.5f, {-1, 0}, {1, 2}, Leaves({0, 1, 3})},
      {"(c) falling across the right bound", 5, 0, 1.5f, 0.5f, {1, 2}, {-1, 0}, Leaves({3, 1, 0})},
      {"(d) crossing both bounds", 0, 0, 1.5f, 0.5f, {-1, 0}, {1, 2}, Leaves({0, 3})},
      {"(d) crossing both bounds back", 0, 0, 1.5f, 0.5f, {1, 2}, {-1, 0}, Leaves({3, 0})},
  };
  // In case (a) rising the slope is 1, so the clip at x = 0 has y = 0.5. The left part stays below
  // 0.75 and gives leaf 0; the right child gets the whole segment, whose y from 0 to 1.5 crosses
  // 0.25 and gives leaves 2 and 3. Clipped, it would start at y = 0.5 and miss leaf 2.
  for (const auto& c : cases) {
    const uint32_t tree = PlantTree(TwoLevels(c.left, c.right, c.y1, c.y2));
    EXPECT_EQ(Line(tree, c.a, c.b), c.visits) << c.what;
  }
}

TEST_F(CollisionQueries, ClipPointsComeFromTheStartAndTheSlopes) {
  // Slopes that disagree with the end point: the clipped part follows the slopes.
  const uint32_t tree = PlantTree(TwoLevels(0, 0, 0.4f, 0.5f));
  const uint32_t segment = PlantWords({Bits(-1), Bits(0), 0, Bits(1), Bits(2), 0});
  // dy/dx 0.3 puts the crossing at y = 0.3, below the left child's split at 0.4.
  const uint32_t slopes = PlantWords({Bits(0.3f), 0, Bits(2), 0, Bits(kInf), Bits(kInf)});
  EXPECT_EQ(
      CallNamed("game::CollisionTreeForLineLeaves", {tree, segment, slopes, leaf_callback, kData}),
      tree);
  // Interpolating towards the end point would cross x = 0 at y = 1 and give leaves 0, 1 and 3.
  // With the slopes the right part starts at y = 0.3 and still crosses the split at 0.5.
  EXPECT_EQ(visits, Leaves({0, 2, 3}));
}

}  // namespace
}  // namespace qv::collision_queries_test
