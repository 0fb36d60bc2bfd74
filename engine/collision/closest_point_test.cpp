/*
 * Calls the closest-point routine through its registered symbol, with operands planted in guest
 * memory, and checks both the returned squared distance and the point written back. Hand-computed
 * answers cover the regions of a simple triangle. Degenerate, tied and random inputs are compared
 * with a host implementation instead.
 */
#include "engine/collision/closest_point.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "engine/testing/collision_fixture.h"
#include "engine/testing/host_closest_point.h"

namespace qv::closest_point_test {
namespace {

using testing::Bits;
using testing::HostVec;

class ClosestPoint : public testing::CollisionFixture {
 protected:
  struct Answer {
    float result;
    HostVec point;
  };
  // A checked register call: eax the vertex pointers, ecx the normal, the point on the stack.
  Answer Call(const std::array<HostVec, 3>& v, const HostVec& n, const HostVec& p) {
    const uint32_t corners[3] = {PlantPoint(v[0]), PlantPoint(v[1]), PlantPoint(v[2])};
    const uint32_t pointers = PlantWords({corners[0], corners[1], corners[2]});
    const uint32_t normal = PlantPoint(n);
    const uint32_t point = PlantPoint(p);
    ctx.eax = pointers;
    ctx.ecx = normal;
    // esp is saved and put back around the call, so repeated calls within one test start from the
    // same stack position.
    const uint32_t esp = ctx.esp;
    const double st0 = CallSymbol(SymbolNamed("game::TriangleClosestPoint"), {point}).st0;
    ctx.esp = esp;
    // The answer is read from the address that held the input, since the routine replaces the
    // point in place.
    const HostVec written{env().Load<f32>(point), env().Load<f32>(point + 4),
                          env().Load<f32>(point + 8)};
    // The result arrives in st0 as a double and is narrowed to float so that its bits can be
    // compared with the host's.
    return {static_cast<float>(st0), written};
  }
};

const std::array<HostVec, 3> kUnit{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
constexpr HostVec kUp{0, 0, 1};

// For (1, 1, 5) the projection is (1, 1, 0). Edge 1 runs from V1 to V2 with e = (-1, 1, 0), giving
// t = 1 and l = 2, hence the midpoint and 0.25 + 0.25 + 25 = 25.5. A corner can be reached through
// two edges: (3, -1, 1) gets V1 from edge 1 and again from edge 3, both at distance 6.
TEST_F(ClosestPoint, TheSevenRegionsOfAUnitTriangle) {
  const struct {
    const char* what;
    HostVec p;
    float result;
    HostVec point;
  } cases[] = {
      {"inside", {0.2f, 0.3f, 5}, 25, {0.2f, 0.3f, 0}},
      {"past edge 1", {1, 1, 5}, 25.5f, {0.5f, 0.5f, 0}},
      {"past edge 2", {-1, 0.5f, 2}, 5, {0, 0.5f, 0}},
      {"past edge 3", {0.5f, -1, 2}, 5, {0.5f, 0, 0}},
      {"corner V1", {3, -1, 1}, 6, {1, 0, 0}},
      {"corner V2", {-1, 3, 1}, 6, {0, 1, 0}},
      {"corner V0", {-1, -1, 1}, 3, {0, 0, 0}},
      {"in the plane inside", {0.25f, 0.25f, 0}, 0, {0.25f, 0.25f, 0}},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      const Answer a = Call(kUnit, kUp, c.p);
      EXPECT_EQ(a.result, c.result) << c.what;
      EXPECT_EQ(a.point, c.point) << c.what;
    }
  });
}

TEST_F(ClosestPoint, DegenerateTrianglesAndZeroOrientations) {
  // V1 = V2: edge 1 has no length and gives V1; the nearer of the other edges' points wins.
  const std::array<HostVec, 3> spike{{{0, 0, 0}, {2, 0, 0}, {2, 0, 0}}};
  for (const HostVec& p : {HostVec{1, 1, 0}, HostVec{3, 1, 0}, HostVec{-1, -1, 0}}) {
    const Answer a = Call(spike, kUp, p);
    const testing::HostClosest h = testing::HostTriangleClosestPoint(spike, kUp, p);
    EXPECT_EQ(a.result, h.distance_squared);
    EXPECT_EQ(a.point, h.point);
  }
  // Triangles standing on the kept plane: o is (1)(0) - (0)(2) = +0.0 for the first and
  // (-1)(0) - (0)(1) = -0.0 for the second, and its sign bit decides which side is outside.
  const std::array<HostVec, 3> flat_pos{{{0, 0, 0}, {1, 0, 0}, {2, 0, 1}}};
  const std::array<HostVec, 3> flat_neg{{{0, 0, 0}, {-1, 0, 0}, {1, 0, 1}}};
  for (const auto& tri : {flat_pos, flat_neg}) {
    for (const HostVec& p : {HostVec{0.5f, 0.5f, 0.5f}, HostVec{-0.5f, -0.5f, 0.25f}}) {
      const Answer a = Call(tri, kUp, p);
      const testing::HostClosest h = testing::HostTriangleClosestPoint(tri, kUp, p);
      EXPECT_EQ(Bits(a.result), Bits(h.distance_squared));
      EXPECT_EQ(a.point, h.point);
    }
  }
  // With +0.0, (0.5, 0.5, 0.5) projects inside edge 1 and outside edge 2, whose interior
  // point (0.4, 0, 0.2) ends the search.
  const Answer a = Call(flat_pos, kUp, {0.5f, 0.5f, 0.5f});
  // Edge 2 runs from (2, 0, 1) by e = (-2, 0, -1), so t = 4, l = 5 and k = 0.8. The expected point
  // is spelled as that arithmetic so that it rounds as the routine's own steps do.
  EXPECT_EQ(a.point, (HostVec{2 - 0.8f * 2, 0, 1 - 0.8f}));
}

// The axis choice uses strict comparisons, so ties fall through. Here x = y above z drops x, y = z
// above x drops y, and x = z above y drops x.
TEST_F(ClosestPoint, EqualNormalMagnitudesDropXThenY) {
  // The kept plane decides which edges a point lies outside.
  const HostVec cases[] = {
      {0.6f, 0.6f, 0.52915f}, {0, 0.70711f, 0.70711f}, {0.70711f, 0, 0.70711f}};
  const std::array<HostVec, 3> tri{{{0, 0, 0}, {1, 0.5f, -0.25f}, {0.2f, 1, 0.75f}}};
  for (const auto& c : cases) {
    for (const HostVec& p : {HostVec{2, 2, 2}, HostVec{-1, 0.5f, 0.1f}, HostVec{0.3f, 0.3f, 3}}) {
      const Answer a = Call(tri, c, p);
      const testing::HostClosest h = testing::HostTriangleClosestPoint(tri, c, p);
      EXPECT_EQ(Bits(a.result), Bits(h.distance_squared));
      EXPECT_EQ(a.point, h.point);
    }
  }
}

TEST_F(ClosestPoint, RandomTrianglesMatchTheHostRulesBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  ForEachPrecision([&] {
    for (int i = 0; i < 200; ++i) {
      const std::array<HostVec, 3> v{
          {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}}};
      const HostVec e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
      const HostVec e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
      HostVec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
      // The routine uses the normal as given, so the cross product has to be scaled to unit length
      // for s to be a distance.
      const float k = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      n = {n[0] * k, n[1] * k, n[2] * k};
      const HostVec p{u(rng), u(rng), u(rng)};
      const Answer a = Call(v, n, p);
      const testing::HostClosest h = testing::HostTriangleClosestPoint(v, n, p);
      // An ASSERT leaves the lambda at the first mismatch, and i identifies the triangle; the
      // fixed seed makes it reproducible.
      ASSERT_EQ(Bits(a.result), Bits(h.distance_squared)) << i;
      ASSERT_EQ(a.point, h.point) << i;
    }
  });
}

}  // namespace
}  // namespace qv::closest_point_test
