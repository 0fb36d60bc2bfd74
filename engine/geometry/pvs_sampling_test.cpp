#include "engine/geometry/pvs_sampling.h"

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_build.h"
#include "engine/geometry/pvs_pass.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/geometry.h"

namespace qv::testing::pvs_sampling_test {
namespace {

// What the sampler's and the search's fakes saw.
struct SampleCalls {
  std::vector<HostPoint> tested;
  std::vector<float> radii;
  std::vector<std::string> collision;
  std::vector<float> percents;
  uint32_t stop_at = 0;     // the progress call that answers 0 (1 the first)
  float found_at = -1;      // the radius from which a triangle is found
  uint32_t found_side = 1;  // its side
  uint32_t hit = 0, had = 0, occluder_builds = 0;
  bool screen = false;  // the real sample test instead of the fake
};
// Two unit sectors along x, numbered by a build without a sampler; the sampler's constants
// Kn 0.001, Ks 1 (no pull), Kp 100, and the radius factors Kv 0.5, Kw 0.25.
class PvsSampling : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    const ImageDatum data[] = {ImageWord(game::kPvsSamplesRounding, Bits(0.5f)),
                               ImageWord(game::kPvsSideAbove, Bits(1e-3f)),
                               ImageWord(game::kPvsSampleShrink, Bits(1.0f)),
                               ImageWord(game::kPvsPercentScale.address, Bits(100.0f)),
                               ImageWord(game::kFrameReadTolerance.address, Bits(0.5f)),
                               ImageWord(game::kSplitSpreadFactor, Bits(0.25f))};
    PlantImageData(data);
    FakeAt<u32(
        u32,
        u32)>(sym::game::PvsTestSamplePoint.address, [this](Env& g, u32 point, u32 use) -> u32 {
      if (calls.screen) return game::PvsTestSamplePoint(g, point, use);
      calls.tested.push_back({g.Load<f32>(point), g.Load<f32>(point + 4), g.Load<f32>(point + 8)});
      return 1;
    });
    // The sphere query: the 0.1 screen answers calls.hit; a search finds its triangle from
    // calls.found_at on.
    FakeAt<u32(u32, u32, u32, u32)>(sym::game::WorldForAllQueryTriangles.address,
                                    [this](Env& g, u32 w, u32 query, u32, u32 d) {
                                      EXPECT_EQ(g.Load<u32>(query + 24), 3u);
                                      const f32 r = g.Load<f32>(query + 12);
                                      calls.radii.push_back(r);
                                      if (r == 0.1f) {
                                        g.Store<u32>(d, calls.hit);
                                      } else {
                                        EXPECT_EQ(g.Load<f32>(d), 2 * r * r);
                                        if (calls.found_at >= 0 && r >= calls.found_at) {
                                          g.Store<f32>(d, 0.0f);
                                          g.Store<u32>(d + 4, calls.found_side);
                                        }
                                      }
                                      return w;
                                    });
    FakeAt<u32(u32)>(sym::game::VisitWithCallbackC.address, [this](u32) {
      calls.collision.push_back("had");
      return calls.had;
    });
    FakeAt<u32(u32, u32)>(sym::game::VisitWithCallbackA.address, [this](u32 w, u32) {
      calls.collision.push_back("build");
      return w;
    });
    FakeAt<u32(u32)>(sym::game::VisitWithCallbackB.address, [this](u32 w) {
      calls.collision.push_back("release");
      return w;
    });
    FakeAt(sym::game::PvsBuildSectorOccluders, [this](u32 sector) {
      ++calls.occluder_builds;
      return sector;
    });
    world = RowWorld(2, 1, sectors);
    env().Store<f32>(game::kPvsSampleSpacing, 1.0f);
    CallNamed("game::PvsCreate", {world, 0, 0});
  }
  void TearDown() override {
    for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, kPvsSectorOffset, 104});
    PvsFixture::TearDown();
  }
  void Shifts(uint32_t sector, std::array<int32_t, 3> shifts) {
    for (uint32_t k = 0; k < 3; ++k)
      env().Store<s32>(sector + kPvsSectorOffset + 92 + 4 * k, shifts[k]);
  }
  // The sampler on the sector with a spacing; the points it tested.
  uint32_t Sample(uint32_t sector, float spacing) {
    calls.tested.clear();
    return CallNamed("game::PvsSampleSector",
                     {sector, sector + kPvsSectorOffset + 28, Plant<f32>(spacing).address});
  }
  uint32_t Saved(uint32_t sector) { return SectorRecord(sector).build_progress(); }
  uint32_t Nearest(float radius) {
    return CallNamed("game::PvsNearestTriangleSide",
                     {PlantPoint({0.5f, 0.5f, 0.5f}), Bits(radius)});
  }

  SampleCalls calls;
  std::vector<uint32_t> sectors;
  uint32_t world = 0;
};

TEST_F(PvsSampling, EachCallRefinesOneLevelMoreUpToThreeAboveTheBase) {
  // One cell per axis up to level 4, then doubling along x only.
  env().Store<u16>(sectors[1] + 144, 0);  // no triangles: base level 4
  struct Case {
    uint32_t sector;
    std::vector<size_t> points;  // per call
    uint32_t last_level;
  };
  const Case cases[] = {{sectors[0], {1 + 1 + 1 + 1 + 2, 4, 8, 16, 0}, 8},
                        {sectors[1], {1 + 1 + 1 + 1, 2, 4, 8, 0}, 7}};
  for (const Case& c : cases) {
    Shifts(c.sector, {-3, -7, -7});
    for (size_t n : c.points) {
      EXPECT_EQ(Sample(c.sector, 0.01f), c.sector);
      EXPECT_EQ(calls.tested.size(), n);
    }
    EXPECT_EQ(Saved(c.sector) & 0xFF, c.last_level - 1);
    EXPECT_EQ(Saved(c.sector) >> 24, 1u << (c.last_level - 4));  // i ran out
  }
}

TEST_F(PvsSampling, TheBudgetSavesTheLastCellWhichTheNextCallSamplesAgain) {
  // Spacing 1: n = 1 + 0.001 truncated, plus 1; a budget of 8. Levels of 1, 4 and 16 cells.
  Shifts(sectors[0], {0, 0, -7});
  env().Store<u32>(game::kPvsSamplesDone, 0);
  EXPECT_EQ(Sample(sectors[0], 1.0f), sectors[0]);
  ASSERT_EQ(calls.tested.size(), 8u);
  EXPECT_EQ(Saved(sectors[0]), 2u + (2u << 16));  // level 3, i 0, j 2
  // The cell's point: x from the maximum with t, y from the minimum.
  EXPECT_EQ(calls.tested.back(), (HostPoint{0.875f, 0.625f, 0.5f}));
  const HostPoint last = calls.tested.back();
  Sample(sectors[0], 1.0f);
  ASSERT_EQ(calls.tested.size(), 8u);
  EXPECT_EQ(calls.tested.front(), last);
  EXPECT_EQ(Saved(sectors[0]), 2u + (1u << 16) + (2u << 24));
  EXPECT_EQ(env().Load<u32>(game::kPvsSamplesDone), 16u);
  // Points that do not count still advance the count by the whole budget.
  Shifts(sectors[1], {0, 0, -7});
  SectorRecord(sectors[1]).index() = 7;  // no point locates in it any more
  Sample(sectors[1], 1.0f);
  EXPECT_TRUE(calls.tested.empty());
  EXPECT_EQ(env().Load<u32>(game::kPvsSamplesDone), 24u);
}

TEST_F(PvsSampling, AStopFromTheProgressCallbackKeepsTheLastFinishedLevel) {
  const uint32_t progress = AddFake<u32(u32, f32)>([this](u32, f32 percent) {
    calls.percents.push_back(percent);
    return calls.percents.size() == calls.stop_at ? 0 : 1;
  });
  CallNamed("game::PvsSetProgressCallback", {world, progress});
  Shifts(sectors[0], {0, 0, -7});
  env().Store<u32>(game::kPvsSamplesDone, 0);
  calls.stop_at = 3;
  EXPECT_EQ(Sample(sectors[0], 0.01f), 0u);
  EXPECT_EQ(calls.tested.size(), 3u);
  EXPECT_EQ(Saved(sectors[0]) & 0xFF, 0u);  // level 1 finished
  EXPECT_EQ(Saved(sectors[0]) >> 24, 1u);
  // Percent: Kp x done / (2 sectors x 1 sample per sector).
  EXPECT_EQ(calls.percents, (std::vector<float>{50, 100, 150}));
  EXPECT_EQ(env().Load<u32>(game::kPvsSamplesDone), 3u);
  // The next call starts at level 2.
  calls.stop_at = 0;
  Sample(sectors[0], 0.01f);
  EXPECT_EQ(calls.tested.front(), (HostPoint{0.75f, 0.25f, 0.5f}));
}

TEST_F(PvsSampling, TheNearestTriangleSearchDoublesItsRadiusUpToTheWorldDiagonal) {
  struct Case {
    const char* what;
    float diagonal, radius, found_at;
    uint32_t side;
    std::vector<float> radii;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"past the diagonal", 10, 1, -1, 0, {1, 2, 4, 8}},
      {"found", 10, 1, 4, 1, {1, 2, 4}},
      {"found behind", 10, 1, 2, 0, {1, 2}},
      {"a world box of one point", 0, 0, -1, 0, {0}},
      {"a radius not above 0", 10, -1, -1, 0, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = {};
    calls.found_at = c.found_at;
    calls.found_side = c.side;
    env().Store<f32>(game::kPvsWorldDiagonal, c.diagonal);
    EXPECT_EQ(Nearest(c.radius), c.side);
    EXPECT_EQ(calls.radii, c.radii);
  }
  // Diagonals that are not finite: the radius doubles until it is not finite either.
  for (const float diagonal : {inf, nan}) {
    calls = {};
    env().Store<f32>(game::kPvsWorldDiagonal, diagonal);
    EXPECT_EQ(Nearest(1), 0u);
    ASSERT_EQ(calls.radii.size(), 129u);
    EXPECT_EQ(calls.radii[127], std::ldexp(1.0f, 127));
    EXPECT_EQ(calls.radii.back(), inf);
    // A triangle found at the infinite radius still answers.
    calls = {};
    calls.found_at = inf;
    EXPECT_EQ(Nearest(1), 1u);
  }
}

TEST_F(PvsSampling, ASamplePointIsScreenedByTheTrianglesNearIt) {
  struct Case {
    uint32_t use, had, hit;
    float found_at;
    uint32_t result;
    std::vector<std::string> collision;
  };
  const Case cases[] = {
      {1, 0, 1, -1, 1, {"had", "build", "release"}},  // touching: counted, no pass
      {1, 1, 0, 0, 1, {"had"}},                       // in front of the nearest
      {1, 0, 0, -1, 0, {"had", "build", "release"}},  // behind, or nothing in reach
      {0, 0, 0, -1, 1, {}},                           // no screening
  };
  env().Store<f32>(game::kPvsWorldDiagonal, 8);
  for (const Case& c : cases) {
    calls = {};
    calls.had = c.had;
    calls.hit = c.hit;
    calls.found_at = c.found_at;
    calls.screen = true;
    WorldRecord(world).occluders_ready() = 0;
    const uint32_t point = PlantPoint({1.5f, 0.5f, 0.5f});
    EXPECT_EQ(CallNamed("game::PvsTestSamplePoint", {point, c.use}), c.result);
    EXPECT_EQ(calls.collision, c.collision);
    EXPECT_EQ(calls.occluder_builds, 2u);
    EXPECT_EQ(WorldRecord(world).occluders_ready(), 1u);
    EXPECT_EQ(env().Load<u32>(game::kPvsViewerData), sectors[1] + kPvsSectorOffset);
    if (c.use != 0 && c.hit == 0) {
      // The larger of Kv x the cell's diagonal and Kw x the world's.
      ASSERT_GE(calls.radii.size(), 2u);
      EXPECT_EQ(calls.radii[1], 2.0f);
    }
  }
  // The viewer cell's radius when it is the larger.
  calls = {};
  calls.found_at = 0;
  calls.screen = true;
  SectorRecord(sectors[1]).cell_diagonal() = 6;
  CallNamed("game::PvsTestSamplePoint", {PlantPoint({1.5f, 0.5f, 0.5f}), 1});
  EXPECT_EQ(calls.radii.at(1), 3.0f);
}

}  // namespace
}  // namespace qv::testing::pvs_sampling_test
