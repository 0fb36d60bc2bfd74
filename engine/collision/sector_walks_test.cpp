#include "engine/collision/sector_walks.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/world_fixture.h"

namespace qv::sector_walks_test {
namespace {

using testing::Bits;
using Segment = std::array<float, 6>;

struct Visit {
  uint32_t sector;
  Segment piece;  // the out pointer's segment, zeros without one
  friend bool operator==(const Visit&, const Visit&) = default;
};

class SectorWalks : public testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    walk_callback = FakeMethod(&SectorWalks::Record);
  }

  uint32_t Leaf() { return Sector({}); }

  std::vector<Visit> Line(uint32_t world, const Segment& s, bool with_out = true) {
    const uint32_t segment =
        PlantWords({Bits(s[0]), Bits(s[1]), Bits(s[2]), Bits(s[3]), Bits(s[4]), Bits(s[5])});
    std::array<float, 6> k{};
    const float d[3] = {s[3] - s[0], s[4] - s[1], s[5] - s[2]};
    const float inv[3] = {d[0] == 0 ? 0 : 1 / d[0], d[1] == 0 ? 0 : 1 / d[1],
                          d[2] == 0 ? 0 : 1 / d[2]};
    k = {d[1] * inv[0], d[2] * inv[0], d[0] * inv[1], d[2] * inv[1], d[0] * inv[2], d[1] * inv[2]};
    const uint32_t slopes =
        PlantWords({Bits(k[0]), Bits(k[1]), Bits(k[2]), Bits(k[3]), Bits(k[4]), Bits(k[5])});
    const uint32_t out = with_out ? Allocate(24) : 0;
    visited.clear();
    ctx.edx = segment;
    EXPECT_EQ(CallNamed("game::WorldForAllLineSectors", {world, slopes, walk_callback, out, out}),
              world);
    return visited;
  }
  std::vector<Visit> Box(uint32_t world, const testing::HostPoint& max,
                         const testing::HostPoint& min) {
    visited.clear();
    ctx.edi = PlantBox(max, min);
    EXPECT_EQ(CallNamed("game::WorldForAllBoxSectors", {world, walk_callback, 0}), world);
    return visited;
  }
  std::vector<Visit> Ball(uint32_t world, const testing::HostPoint& c, float r) {
    visited.clear();
    const uint32_t sphere = PlantWords({Bits(c[0]), Bits(c[1]), Bits(c[2]), Bits(r)});
    EXPECT_EQ(CallNamed("game::WorldForAllSphereSectors", {world, sphere, walk_callback, 0}),
              world);
    return visited;
  }
  static std::vector<Visit> Sectors(std::initializer_list<uint32_t> sectors) {
    std::vector<Visit> v;
    for (uint32_t s : sectors) v.push_back({s, {}});
    return v;
  }

  uint32_t walk_callback = 0;
  std::vector<Visit> visited;
  uint32_t visit_stop_at = 0;

 private:
  u32 Record(Env& g, u32 sector, u32 out) {
    Segment piece{};
    if (out != 0) {
      for (uint32_t i = 0; i < 6; ++i) piece[i] = g.Load<f32>(out + 4 * i);
    }
    visited.push_back({sector, piece});
    return visited.size() == visit_stop_at ? 0 : sector;
  }
};

TEST_F(SectorWalks, ASegmentAcrossThreeSectorsHandsEachItsPieceInOrder) {
  const uint32_t a = Leaf(), b = Leaf(), c = Leaf();
  // x < 1 | 1 <= x < 2 | x >= 2, split on x.
  const uint32_t world = World(Split(0, 1, 1, a, Split(0, 2, 2, b, c)), {3, 3, 3}, {0, 0, 0});
  EXPECT_EQ(Line(world, {0.5f, 0, 0, 2.5f, 1, 0}),
            (std::vector<Visit>{{a, {0.5f, 0, 0, 1, 0.25f, 0}},
                                {b, {1, 0.25f, 0, 2, 0.75f, 0}},
                                {c, {2, 0.75f, 0, 2.5f, 1, 0}}}));
  // Backwards: the end's sector last, each piece still pointing from the start's side.
  EXPECT_EQ(Line(world, {2.5f, 1, 0, 0.5f, 0, 0}),
            (std::vector<Visit>{{c, {2.5f, 1, 0, 2, 0.75f, 0}},
                                {b, {2, 0.75f, 0, 1, 0.25f, 0}},
                                {a, {1, 0.25f, 0, 0.5f, 0, 0}}}));
  // Without an out pointer nothing is written; the order stays.
  std::vector<Visit> plain = Line(world, {0.5f, 0, 0, 2.5f, 1, 0}, false);
  EXPECT_EQ(plain, Sectors({a, b, c}));
}

TEST_F(SectorWalks, ASegmentInTheOverlapGoesLeftFirstOnlyWhenItRises) {
  const uint32_t a = Leaf(), b = Leaf();
  // Left below 2, right from 1: [1, 2) is in both.
  const uint32_t world = World(Split(0, 2, 1, a, b), {3, 3, 3}, {0, 0, 0});
  EXPECT_EQ(Line(world, {1.2f, 0, 0, 1.8f, 0, 0}, false), Sectors({a, b}));
  EXPECT_EQ(Line(world, {1.8f, 0, 0, 1.2f, 0, 0}, false), Sectors({b, a}));
  EXPECT_EQ(Line(world, {1.5f, 0, 0, 1.5f, 1, 0}, false), Sectors({b, a}));
  // Below the right value only the left side, at or above the left value only the right.
  EXPECT_EQ(Line(world, {0.2f, 0, 0, 0.8f, 0, 0}, false), Sectors({a}));
  EXPECT_EQ(Line(world, {2, 0, 0, 2.5f, 0, 0}, false), Sectors({b}));
  // A start exactly on the right value (+0.0 difference) lies on the right side.
  EXPECT_EQ(Line(world, {1, 0, 0, 0.5f, 0, 0}, false), Sectors({b, a}));
}

TEST_F(SectorWalks, BoxesAndSpheresReachTheSectorsTheyTouch) {
  const uint32_t a = Leaf(), b = Leaf();
  const uint32_t world = World(Split(0, 1, 1, a, b), {2, 1, 1}, {0, 0, 0});
  EXPECT_EQ(Box(world, {0.5f, 1, 1}, {0.2f, 0, 0}), Sectors({a}));
  EXPECT_EQ(Box(world, {1.5f, 1, 1}, {0.2f, 0, 0}), Sectors({a, b}));
  EXPECT_EQ(Box(world, {1.5f, 1, 1}, {1, 0, 0}), Sectors({b}));  // min on the left value
  EXPECT_EQ(Ball(world, {5, 0.5f, 0.5f}, 2.9f), Sectors({}));
  EXPECT_EQ(Ball(world, {5, 0.5f, 0.5f}, 3), Sectors({b}));  // touching the world's face
  EXPECT_EQ(Ball(world, {0.5f, 0.5f, 0.5f}, 0.25f), Sectors({a}));
  EXPECT_EQ(Ball(world, {0.9f, 0.5f, 0.5f}, 0.25f), Sectors({a, b}));
  visit_stop_at = 1;
  EXPECT_EQ(Box(world, {1.5f, 1, 1}, {0.2f, 0, 0}), Sectors({a}));
  EXPECT_EQ(Ball(world, {0.9f, 0.5f, 0.5f}, 0.25f), Sectors({a}));
  EXPECT_EQ(Line(world, {0.5f, 0, 0, 1.5f, 0, 0}, false), Sectors({a}));
}

TEST_F(SectorWalks, DeepTreesWalkInOrderPastTheFrameStack) {
  for (uint32_t depth : {64u, 70u}) {
    // A chain of splits, each with a sector on its right and the rest of the chain on its
    // left; the overlapping values keep every region whole, so every walk pushes at every
    // level.
    std::vector<uint32_t> leaves;
    uint32_t node = Leaf();
    leaves.push_back(node);
    for (uint32_t i = 0; i < depth; ++i) {
      const uint32_t right = Leaf();
      leaves.push_back(right);
      node = Split(i % 3, 1000, -1000, node, right);
    }
    const uint32_t world = World(node, {10, 10, 10}, {-10, -10, -10});
    // The world module's walk order: the chain's end, then the right sectors back up.
    std::vector<Visit> order = Sectors({leaves[0]});
    for (uint32_t i = 1; i <= depth; ++i) order.push_back({leaves[i], {}});
    EXPECT_EQ(Box(world, {1, 1, 1}, {0, 0, 0}), order) << depth;
    EXPECT_EQ(Ball(world, {0, 0, 0}, 1), order) << depth;
    EXPECT_EQ(Line(world, {0, 0, 0, 1, 1, 1}, false), order) << depth;
  }
}

}  // namespace
}  // namespace qv::sector_walks_test
