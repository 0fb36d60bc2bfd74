// The segment test, the point distance, the line crossing, the trigger box test and the
// camera's world and axis methods, through their rows; float cases against host oracles in
// both precisions.

#include "game/camera/zone_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "game/camera/testing/zones_fixture.h"
#include "game/commands/child_list_owner.h"
#include "game/records/world_root.h"
#include "runtime/math/math.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"

namespace qv::game::testing::zone_geometry_test {
namespace {

// The tests call the routines by these guest addresses and not by their C++ names, so each call
// also goes through the row that registers the routine.
const u32 kOnSegments = sym::game::IntersectionOnSegments.address;
const u32 kDistance = sym::game::ControllerPointDistance.address;
const u32 kIntersect = sym::game::LineIntersect2D.address;
const u32 kInBox = sym::game::PointInBox.address;

// Segment A runs from (x0, y0) to (x1, y1), segment B from (x2, y2) to (x3, y3), and (px, py) is
// the point tested against both. The order of the fields is the order of the arguments in
// OnSegments, so the brace lists in the rows depend on it.
struct Segments {
  f32 x0, y0, x1, y1, x2, y2, x3, y3, px, py;
};

// Pairs the calls into the guest routines with oracles worked on the host. InBox has no oracle, so
// its rows must carry the wanted results themselves.
class ZoneGeometry : public ZonesFixture {
 protected:
  u32 OnSegments(const Segments& s) {
    return CallThiscall(kOnSegments, controller, s.x0, s.y0, s.x1, s.y1, s.x2, s.y2, s.x3, s.y3,
                        s.px, s.py);
  }
  // The oracle: each segment's snap from the point as passed, then the closed ranges.
  u32 OracleOnSegments(const Segments& s) const {
    // A NaN comes back as NaN, which fails each comparison below. A NaN coordinate is therefore
    // neither snapped nor in range, and the result is 0, as the last row of the segment test
    // wants.
    auto abs = [](double v) { return v < 0 ? -v : v; };
    auto on = [&](f32 a0, f32 b0, f32 a1, f32 b1) {
      // Each segment starts again from the point as passed. If the snap of A were carried over to
      // B, the row with px = 5.0099 and B ending at x = 5 would give 1 and not 0.
      f32 qx = s.px;
      f32 qy = s.py;
      // A snap needs two things: the segment hardly runs along this axis, and the point is close
      // to its second end. For A from (5, 0) to (5, 10) the run in x is 0, so px = 5.0099 becomes
      // 5, while 5.011 is past the tolerance and stays outside.
      if (abs(P(double{a1} - a0)) < kSnapTolerance && abs(P(double{qx} - a1)) < kSnapTolerance)
        qx = a1;
      if (abs(P(double{b1} - b0)) < kSnapTolerance && abs(P(double{qy} - b1)) < kSnapTolerance)
        qy = b1;
      // The ends may come in either order, as in the row whose B goes from (0, 4) down to (4, 0),
      // so the range is built from the smaller and the larger end.
      return std::fmin(a0, a1) <= qx && qx <= std::fmax(a0, a1) && std::fmin(b0, b1) <= qy &&
             qy <= std::fmax(b0, b1);
    };
    return on(s.x0, s.y0, s.x1, s.y1) && on(s.x2, s.y2, s.x3, s.y3) ? 1 : 0;
  }
  // The result is the routine's return value, and x and y are what it left in its two output
  // words.
  struct Crossing {
    u32 result;
    f32 x, y;
  };
  Crossing Intersect(std::array<f32, 8> v) {
    const u32 out = Allocate(8);
    // Both outputs start from a pattern that no row wants, so a routine that returned without
    // writing them would fail the comparison. This matters for parallel lines, where zeros must be
    // written.
    env().Store<u32>(out, 0xDEADBEEF);
    env().Store<u32>(out + 4, 0xDEADBEEF);
    const u32 r = CallThiscall(kIntersect, controller, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                               v[7], out, out + 4);
    return {r, env().Load<f32>(out), env().Load<f32>(out + 4)};
  }
  Crossing OracleIntersect(std::array<f32, 8> v) const {
    auto slope = [&](f32 x1, f32 y1, f32 x2, f32 y2) {
      const double run = P(double{x2} - x1);
      // A vertical line gets a slope of 1e10 in place of a division by zero. Two vertical lines
      // then have equal slopes and a det of 0, where two infinities would give a NaN and slip past
      // that test.
      return run == 0 ? double{1e10f} : P(P(double{y2} - y1) / run);
    };
    const double m1 = slope(v[0], v[1], v[2], v[3]);
    const double m2 = slope(v[4], v[5], v[6], v[7]);
    // With y = m * x + b for each line, the crossing is x = (b1 - b2) / (m2 - m1). The second row
    // has slopes 1 and -1 and intercepts 0 and 4, so det is -2, k is -0.5 and both x and y come
    // out as 2.
    const double b1 = P(v[1] - P(m1 * v[0]));
    const double b2 = P(v[5] - P(m2 * v[4]));
    const double det = P(m2 - m1);
    if (det == 0) return {0, 0.0f, 0.0f};
    // One reciprocal serves both coordinates. The test compares bits, so dividing twice by det,
    // though equal on paper, could differ in the last place.
    const double k = P(1.0 / det);
    return {1, static_cast<f32>(P(k * P(b1 - b2))),
            static_cast<f32>(P(k * P(P(b1 * m2) - P(b2 * m1))))};
  }
  // Without the matrix the routine gets 0 for it and tests the box as stored, along the world's
  // axes.
  u32 InBox(u32 zone, bool with_matrix, Vec p) {
    const CameraZone z = Zone(zone);
    return CallThiscall(kInBox, controller, z.box(), with_matrix ? z.matrix() : 0u, p[0], p[1],
                        p[2]);
  }
};

TEST_F(ZoneGeometry, IntersectionOnSegmentsTakesClosedRangesAfterEachSegmentsSnap) {
  const struct {
    const char* what;
    Segments s;
    u32 want;
  } cases[] = {
      {"an end of both", {0, 0, 4, 4, 4, 4, 9, 0, 4, 4}, 1},
      {"inside both", {0, 0, 4, 4, 0, 4, 4, 0, 2, 2}, 1},
      // A vertical A snaps a point just off its line; B takes the point as passed.
      {"vertical A, within the tolerance", {5, 0, 5, 10, 0, 3, 10, 3, 5.0099f, 3}, 1},
      {"vertical A, past the tolerance", {5, 0, 5, 10, 0, 3, 10, 3, 5.011f, 3}, 0},
      {"B takes the point as passed: inside", {5, 0, 5, 10, 5.0099f, 3, 9, 3, 5.0099f, 3}, 1},
      {"B takes the point as passed: outside", {5, 0, 5, 10, 4, 3, 5, 3, 5.0099f, 3}, 0},
      {"on A, outside B", {0, 0, 4, 4, 6, 0, 9, 0, 2, 2}, 0},
      {"outside A", {0, 0, 4, 4, 0, 0, 9, 9, 5, 5}, 0},
      {"degenerate A at the point", {3, 3, 3, 3, 0, 0, 9, 9, 3, 3}, 1},
      {"degenerate A snapped", {3, 3, 3, 3, 0, 0, 9, 9, 3.005f, 2.995f}, 1},
      {"degenerate A elsewhere", {3, 3, 3, 3, 0, 0, 9, 9, 4, 4}, 0},
      {"a NaN point", {0, 0, 4, 4, 0, 0, 4, 4, std::nanf(""), 2}, 0},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) {
      EXPECT_EQ(OnSegments(c.s), c.want) << c.what;
      // The oracle has to meet the same wanted values, so that the next test can lean on it alone.
      EXPECT_EQ(OracleOnSegments(c.s), c.want) << c.what;
    }
  });
}

TEST_F(ZoneGeometry, IntersectionOnSegmentsSnapsByTheRunAtThePrecisionInForce) {
  // The run of A is just below the tolerance in double precision and rounds to it in single.
  const Segments s = {1e-12f, 0, kSnapTolerance, 10, 0, 0, 1, 10, 0.015f, 5};
  std::vector<u32> seen;
  ForEachPrecision([&] {
    EXPECT_EQ(OnSegments(s), OracleOnSegments(s));
    seen.push_back(OnSegments(s));
  });
  // Where the run counts as below the tolerance, px = 0.015 snaps to the end of A and lies on it.
  // Where the run equals the tolerance the strict comparison fails, and 0.015 stays beyond that
  // end.
  EXPECT_EQ(seen, (std::vector<u32>{1, 0}));
}

TEST_F(ZoneGeometry, ControllerPointDistanceIsTheRootOfTheSumRoundedToSingle) {
  ForEachPrecision([&] {
    const f32 got =
        CallThiscall<f32>(kDistance, controller, 1.1f, 2.2f, 3.3f, -4.7f, 5.9f, 100.25f);
    EXPECT_EQ(Bits(got), Bits(Distance({1.1f, 2.2f, 3.3f}, {-4.7f, 5.9f, 100.25f})));
  });
}

TEST_F(ZoneGeometry, LineIntersect2DFollowsTheOracleAndReportsParallelLines) {
  // The checks after the loop pick rows by index, 0 for the precisions and 3 and 4 for parallel
  // lines, so a new row belongs at the end.
  const std::array<f32, 8> cases[] = {
      {-4.81f, -5.31f, 9.91f, -0.59f, 6.73f, -0.47f, 2.78f, -6.99f},
      {0, 0, 4, 4, 0, 4, 4, 0},
      // A vertical line against a sloped one.
      {2, 0, 2, 10, 0, 1, 7, 3.5f},
      // Parallel: equal slopes, and two vertical lines.
      {0, 0, 1, 1, 0, 2, 3, 5},
      {2, 0, 2, 10, 5, 1, 5, 8},
  };
  std::vector<f32> first;
  ForEachPrecision([&] {
    for (const auto& v : cases) {
      const Crossing got = Intersect(v);
      const Crossing want = OracleIntersect(v);
      EXPECT_EQ(got.result, want.result);
      EXPECT_EQ(Bits(got.x), Bits(want.x));
      EXPECT_EQ(Bits(got.y), Bits(want.y));
    }
    // One value is kept for each precision. If the two were equal, this row would no longer prove
    // that the precision reaches the arithmetic.
    first.push_back(Intersect(cases[0]).y);
  });
  EXPECT_NE(Bits(first[0]), Bits(first[1])) << "the first case tells the precisions apart";
  EXPECT_EQ(Intersect(cases[3]).result, 0u);
  EXPECT_EQ(Intersect(cases[4]).result, 0u);
  EXPECT_EQ(Intersect(cases[4]).x, 0.0f);
  EXPECT_EQ(Intersect(cases[4]).y, 0.0f);
}

TEST_F(ZoneGeometry, PointInBoxCountsCrossingsOnTheGroundAndTakesBothFaces) {
  const u32 zone = AddZone(0, {4, 2, 3}, {-4, -1, -3});
  // On the ground this box is 8 long and 2 deep. Turned by 45 degrees its long axis passes through
  // (2, 2), about 2.83 from the centre and so within 4. The point (3.5, 0) falls about 2.47 to the
  // side, past the half depth of 1.
  const u32 turned = AddZone(0, {4, 2, 1}, {-4, -1, -1}, 45.0f);
  const struct {
    const char* what;
    u32 zone;
    bool matrix;
    Vec p;
    u32 want;
  } cases[] = {
      {"inside", zone, true, {1, 0, 1}, 1},
      {"inside, no matrix", zone, false, {-3.5f, 1.5f, 2.5f}, 1},
      {"on the bottom face", zone, true, {1, -1, 1}, 1},
      {"on the top face", zone, true, {1, 2, 1}, 1},
      {"above the top face", zone, true, {1, 2.001f, 1}, 0},
      {"beside, in x", zone, true, {4.5f, 0, 0}, 0},
      {"in front, in z", zone, true, {0, 0, -3.5f}, 0},
      {"behind, in z", zone, true, {0, 0, 3.5f}, 0},
      // The turned box reaches (2, 2) on the ground, which the box as stored does not.
      {"turned: inside", turned, true, {2, 0, 2}, 1},
      {"turned: outside", turned, true, {3.5f, 0, 0}, 0},
      {"turned, no matrix: as stored", turned, false, {3.5f, 0, 0}, 1},
      {"turned, no matrix: outside", turned, false, {2, 0, 2}, 0},
  };
  ForEachPrecision([&] {
    for (const auto& c : cases) EXPECT_EQ(InBox(c.zone, c.matrix, c.p), c.want) << c.what;
  });
  // A box address of 0 gives 0, although the matrix is present and the point would lie inside the
  // zone's own box.
  EXPECT_EQ(CallThiscall(kInBox, controller, 0u, Zone(zone).matrix(), 1.0f, 0.0f, 1.0f), 0u);
}

TEST_F(ZoneGeometry, CameraWorldMethodsHandTheCameraToTheWorldOnlyWithBoth) {
  const u32 world = Allocate(16);
  // The world is the second word of the holder.
  const u32 holder = PlantWords({0, world});
  const u32 set = sym::game::CameraSetWorldParameter.address;
  const u32 free = sym::game::CameraFreeVisibleSectors.address;
  std::vector<std::pair<u32, u32>> sets, frees;
  Fake<u32(u32, u32)> set_fake(set, [&](u32 w, u32 c) {
    sets.push_back({w, c});
    return w;
  });
  Fake<u32(u32, u32)> free_fake(free, [&](u32 w, u32 c) {
    frees.push_back({w, c});
    return w;
  });
  const u32 add = sym::game::CameraAddToWorld.address;
  const u32 remove = sym::game::CameraRemoveFromWorld.address;
  // No world holder, then a holder: only the second pair of calls reaches the world.
  CallThiscall<void>(add, controller);
  CallThiscall<void>(remove, controller);
  env()[Guest<WorldRoot>{root}].world_holder() = Guest<WorldHolder>{holder};
  CallThiscall<void>(add, controller);
  CallThiscall<void>(remove, controller);
  Controller().camera() = 0;
  CallThiscall<void>(add, controller);
  CallThiscall<void>(remove, controller);
  // Three pairs of calls leave one record in each list: the first pair finds no holder and the
  // last no camera.
  const std::vector<std::pair<u32, u32>> want = {{world, camera()}};
  EXPECT_EQ(sets, want);
  EXPECT_EQ(frees, want);
}

TEST_F(ZoneGeometry, CameraAxisGettersCopyTheFrameRowsOrGiveZeros) {
  // The rows differ from one another, so a getter that copied the wrong one would be caught.
  SetMatrix({Vec{0.6f, 0, -0.8f}, Vec{0, 1, 0}, Vec{0.8f, 0, 0.6f}, Vec{7, 8, 9}});
  const u32 out = Allocate(12);
  const struct {
    const char* name;
    Vec want;
  } getters[] = {{"game::CameraGetAtVector", {0.8f, 0, 0.6f}},
                 {"game::CameraGetRightVector", {0.6f, 0, -0.8f}}};
  for (const auto& getter : getters) {
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(getter.name), controller, out), out);
    EXPECT_EQ(LoadVec(out), getter.want) << getter.name;
  }
  Controller().camera() = 0;
  for (const auto& getter : getters) {
    // The planted 5 shows that each getter writes its zeros. Without it the second getter would
    // find those left by the first.
    env().Store<f32>(out, 5.0f);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(getter.name), controller, out), out);
    EXPECT_EQ(LoadVec(out), (Vec{0, 0, 0})) << getter.name;
  }
}

}  // namespace
}  // namespace qv::game::testing::zone_geometry_test
