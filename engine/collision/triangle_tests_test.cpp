/*
 * Calls the three triangle tests by name on points planted in guest memory and compares results
 * and outputs with values worked out by hand. The cases sit mostly on boundaries, where a strict
 * comparison and an inclusive one give different answers. Each test body runs inside
 * ForEachPrecision, and several overwrite thresholds in the image, so a body has to store the
 * values it depends on before it calls.
 */
#include "engine/collision/triangle_tests.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/collision_fixture.h"

namespace qv::triangle_tests_test {
namespace {

using testing::Bits;
using testing::HostPoint;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

class TriangleTests : public testing::CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    check_callee_saved = true;
  }
  // Takes the maximum corner first; swapping the arguments would plant an inverted box.
  uint32_t Box(const HostPoint& max, const HostPoint& min) { return PlantBox(max, min); }
  HostPoint ReadPoint(uint32_t at) {
    return {env().Load<f32>(at), env().Load<f32>(at + 4), env().Load<f32>(at + 8)};
  }
};

TEST_F(TriangleTests, BoxOverlapDecidesAtTheCheapestStep) {
  // The rows follow the routine's stages. In the third, x is above 1 for all three vertices, so
  // the outcodes share a bit and the answer is 0 despite the triangle's size. In the border row,
  // the first edge runs along y = 1, where p and h are both 0, so the strict comparison fails. In
  // the last row the NaN in x sets no bit, but y above 1 is common to all three.
  const struct {
    const char* what;
    HostPoint v0, v1, v2;
    uint32_t overlap;
  } cases[] = {
      {"a vertex on a face is inside", {1, 0, 0}, {5, 5, 5}, {6, 5, 5}, 1},
      {"a later vertex inside", {5, 5, 5}, {6, 5, 5}, {0.5f, -1, 1}, 1},
      {"all beyond one face however large", {2, -100, -100}, {2, 100, -100}, {3, 0, 100}, 0},
      {"an edge through a face", {-3, 0, 0}, {3, 0, 0}, {0, 5, 5}, 1},
      {"the diagonal cuts the interior", {-10, -10, 0}, {30, -10, 0}, {-10, 30, 0}, 1},
      {"the plane misses the diagonal's crossing", {-10, -10, 0}, {7, -10, 0}, {-10, 7, 0}, 0},
      {"crossings on the border do not count", {-3, 1, 0}, {3, 1, 0}, {0, 1, 5}, 0},
      {"a NaN sets no bit", {kNan, 0, 0}, {5, 5, 5}, {6, 5, 5}, 1},
      {"all NaN is inside", {kNan, kNan, kNan}, {5, 5, 5}, {6, 5, 5}, 1},
      {"a NaN axis with another outside", {kNan, 5, 0}, {kNan, 6, 0}, {kNan, 7, 1}, 0},
  };
  ForEachPrecision([&] {
    const uint32_t box = Box({1, 1, 1}, {-1, -1, -1});
    for (const auto& c : cases) {
      EXPECT_EQ(CallNamed("game::TriangleBoxTest",
                          {box, PlantPoint(c.v0), PlantPoint(c.v1), PlantPoint(c.v2)}),
                c.overlap)
          << c.what;
    }
  });
}

TEST_F(TriangleTests, BoxEdgeCrossingUsesTheThresholdForTheDirection) {
  // The same edge both ways round crosses; a threshold above the direction's component
  // flips the inequalities and loses the crossing.
  ForEachPrecision([&] {
    // The last store in this body leaves 100 here, so each pass has to put zero back first.
    env().Store<f32>(game::kFloatZero.address, 0.0f);
    const uint32_t box = Box({1, 1, 1}, {-1, -1, -1});
    const uint32_t a = PlantPoint({-3, 0.5f, 0.25f}), b = PlantPoint({3, -0.5f, 0}),
                   far = PlantPoint({0, 5, 5});
    // On the face x = 1, dk is 6 and y gives p = 4 between h = -3 and l = 9; z gives 1 between
    // -4.5 and 7.5.
    EXPECT_EQ(CallNamed("game::TriangleBoxTest", {box, a, b, far}), 1u);
    EXPECT_EQ(CallNamed("game::TriangleBoxTest", {box, b, a, far}), 1u);
    // dk = 6 is now below the threshold, so the routine asks for l < p < h, and 9 < 4 fails.
    env().Store<f32>(game::kFloatZero.address, 100.0f);
    EXPECT_EQ(CallNamed("game::TriangleBoxTest", {box, a, b, far}), 0u);
  });
}

TEST_F(TriangleTests, SphereTouchesAndGivesTheUnitNormalAndDistance) {
  // The first two rows pin the uneven limits of the axis check: contact at +r misses, contact at
  // -r hits. The degenerate row returns 0 although a vertex sits at the centre, because the
  // normal's length is checked before the vertices. With the plane at exactly r, each z offset is
  // -1, so dist is -1, still within range, and the stored distance is 1.
  const struct {
    const char* what;
    HostPoint c;
    float r;
    HostPoint v0, v1, v2;
    uint32_t touch;
    HostPoint normal{};  // unchecked when all 0
    float distance = 0;
  } cases[] = {
      {"a vertex at +r with the rest beyond", {0, 0, 0}, 1, {1, 0, 0}, {2, 1, 0}, {2, -1, 0}, 0},
      {"mirrored at -r", {0, 0, 0}, 1, {-1, 0, 0}, {-2, 1, 0}, {-2, -1, 0}, 1, {0, 0, 1}, 0},
      {"degenerate with a vertex inside", {0, 0, 0}, 1, {0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, 0},
      {"the plane at exactly r",
       {0, 0, 0},
       1,
       {-5, -5, -1},
       {5, -5, -1},
       {0, 5, -1},
       1,
       {0, 0, 1},
       1},
      {"a vertex at exactly r", {0, 0, 0}, 1, {0, 0, -1}, {2, 1, 2}, {-2, 1, 2}, 1},
      {"centred inside a large triangle",
       {0, 0, 0},
       1,
       {-10, -10, 0},
       {10, -10, 0},
       {0, 10, 0},
       1,
       {0, 0, 1},
       0},
      {"beyond an edge in the plane", {0, 0, 0}, 1, {-5, 2, 0}, {5, -8, 0}, {-6, -9, 0}, 0},
      {"the plane beyond r", {0, 0, 0}, 1, {-3, 3, 3}, {3, -3, 3}, {3, 3, -3}, 0},
      {"offset centre", {3, 4, 5}, 2, {2, 3, 5}, {12, 3, 5}, {2, 13, 5}, 1, {0, 0, 1}, 0},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      const uint32_t sphere = PlantWords({Bits(c.c[0]), Bits(c.c[1]), Bits(c.c[2]), Bits(c.r)});
      // No row expects a 7, so an output that was not written cannot match by chance.
      const uint32_t normal = PlantPoint({7, 7, 7});
      const uint32_t distance = Plant<f32>(7.0f).address;
      ASSERT_EQ(CallNamed("game::SphereTriangleTest", {sphere, PlantPoint(c.v0), PlantPoint(c.v1),
                                                       PlantPoint(c.v2), normal, distance}),
                c.touch)
          << c.what;
      // A miss may already have written the normal or the distance, so outputs are compared for
      // hits alone.
      if (c.touch == 0 || c.normal == HostPoint{}) continue;
      EXPECT_EQ(ReadPoint(normal), c.normal) << c.what;
      EXPECT_EQ(env().Load<f32>(distance), c.distance) << c.what;
    }
  });
}

// The edges (10, 10, -7.5) and (0, 10, 0) give the normal (75, 0, 100) of length 125, hence (0.6,
// 0, 0.8). The first vertex is 1 along it from the centre, so the stored distance is -1.
TEST_F(TriangleTests, SphereDistanceIsSignedAlongTheUnitNormal) {
  ForEachPrecision([&] {
    const uint32_t sphere = PlantWords({Bits(0), Bits(0), Bits(0), Bits(2)});
    const uint32_t normal = PlantPoint({}), distance = Plant<f32>(0).address;
    // The plane 3x + 4z = 5 through the three points, 1 from the centre, which lies on the
    // side away from the normal.
    ASSERT_EQ(CallNamed("game::SphereTriangleTest",
                        {sphere, PlantPoint({-5, -5, 5}), PlantPoint({5, 5, -2.5f}),
                         PlantPoint({-5, 5, 5}), normal, distance}),
              1u);
    const HostPoint n = ReadPoint(normal);
    // 0.6 and 0.8 have no exact binary form, so these are compared with a tolerance, while the
    // zero in y is exact.
    EXPECT_NEAR(n[0], 0.6f, 1e-6f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_NEAR(n[2], 0.8f, 1e-6f);
    EXPECT_NEAR(env().Load<f32>(distance), -1.0f, 1e-6f);
  });
}

TEST_F(TriangleTests, SegmentHitsOnlyTheFrontWithInclusiveMargins) {
  // V0 (0, 0, 0), V1 (1, 0, 0), V2 (0, 1, 0): the front faces +z; det = 2 |D.z|.
  const struct {
    const char* what;
    // The K of the row names. A delta of -2 in z makes the determinant 2, so K = 0.125 allows
    // scaled weights from 0.25 to 1.75. Weights 0.5 and 0.375 sum to exactly 1.75 and hit; 0.5 and
    // 0.4 reach 1.8 and miss. Eighths are exact in binary, which lets the rows sit right on the
    // limit.
    float margin;
    HostPoint start, delta;
    uint32_t hit;
    float parameter = 0;
  } cases[] = {
      {"through the middle", 0, {0.25f, 0.25f, 1}, {0, 0, -2}, 1, 0.5f},
      {"the parameter scales with the delta", 0, {0.25f, 0.25f, 1}, {0, 0, -4}, 1, 0.25f},
      {"from behind", 0, {0.25f, 0.25f, -1}, {0, 0, 2}, 0},
      {"parallel", 0, {0.25f, 0.25f, 1}, {1, 0, 0}, 0},
      {"short of the plane", 0, {0.25f, 0.25f, 1}, {0, 0, -0.5f}, 0},
      {"a weight equal to K", 0.125f, {0.125f, 0.5f, 1}, {0, 0, -2}, 1, 0.5f},
      {"weights summing to 1 - K", 0.125f, {0.5f, 0.375f, 1}, {0, 0, -2}, 1, 0.5f},
      {"a weight below K", 0.125f, {0.1f, 0.5f, 1}, {0, 0, -2}, 0},
      {"the weight of V2 below K", 0.125f, {0.5f, 0.1f, 1}, {0, 0, -2}, 0},
      {"weights above 1 - K", 0.125f, {0.5f, 0.4f, 1}, {0, 0, -2}, 0},
      {"the parameter at K", 0.125f, {0.25f, 0.25f, 0.25f}, {0, 0, -2}, 1, 0.125f},
      {"the parameter at 1 - K", 0.125f, {0.25f, 0.25f, 1.75f}, {0, 0, -2}, 1, 0.875f},
      {"the parameter below K", 0.125f, {0.25f, 0.25f, 0.2f}, {0, 0, -2}, 0},
      {"the parameter above 1 - K", 0.125f, {0.25f, 0.25f, 1.8f}, {0, 0, -2}, 0},
      {"a negative K widens the triangle", -0.125f, {-0.1f, 0.5f, 1}, {0, 0, -2}, 1, 0.5f},
      // The weights' sum lies inside the widened bound; the weight of V1 alone does not.
      {"the weight of V1 above 1 - K", -0.125f, {1.2f, -0.1f, 1}, {0, 0, -2}, 0},
  };
  ForEachPrecision([&] {
    const uint32_t v0 = PlantPoint({0, 0, 0}), v1 = PlantPoint({1, 0, 0}),
                   v2 = PlantPoint({0, 1, 0});
    for (const auto& c : cases) {
      env().Store<f32>(game::kSegmentMargin, c.margin);
      // Expected parameters lie between 0 and 1, so -7 exposes a hit that stored nothing.
      const uint32_t out = Plant<f32>(-7.0f).address;
      ASSERT_EQ(CallNamed("game::SegmentTriangleTest",
                          {PlantPoint(c.start), PlantPoint(c.delta), v0, v1, v2, out}),
                c.hit)
          << c.what;
      if (c.hit == 1) {
        EXPECT_EQ(env().Load<f32>(out), c.parameter) << c.what;
      }
    }
  });
}

TEST_F(TriangleTests, SegmentDeterminantAtOrBelowTheThresholdMisses) {
  ForEachPrecision([&] {
    const uint32_t v0 = PlantPoint({0, 0, 0}), v1 = PlantPoint({1, 0, 0}),
                   v2 = PlantPoint({0, 1, 0});
    const uint32_t start = PlantPoint({0.25f, 0.25f, 1}), delta = PlantPoint({0, 0, -2});
    const uint32_t out = Plant<f32>(0).address;
    // The determinant here is exactly 2, and the comparison is strict, so an equal threshold
    // misses.
    env().Store<f32>(game::kSegmentDeterminantMin, 2.0f);
    EXPECT_EQ(CallNamed("game::SegmentTriangleTest", {start, delta, v0, v1, v2, out}), 0u);
    env().Store<f32>(game::kSegmentDeterminantMin, 1.999f);
    EXPECT_EQ(CallNamed("game::SegmentTriangleTest", {start, delta, v0, v1, v2, out}), 1u);
    // No comparison with NaN is true, so the negated check in the routine rejects the segment.
    env().Store<f32>(game::kSegmentDeterminantMin, kNan);
    EXPECT_EQ(CallNamed("game::SegmentTriangleTest", {start, delta, v0, v1, v2, out}), 0u);
  });
}

}  // namespace
}  // namespace qv::triangle_tests_test
