// The camera's float helpers and orbit conversions at their entries under both precision
// settings, against host oracles written step by step in the routines' order and compared
// by stored bit patterns; the angle wrap's ends, the quadrant rules' edges, and the orbit
// read back from a matrix.

#include "game/camera/camera_angles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/testing/camera_fixture.h"
#include "runtime/math/math.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_angles_test {
namespace {

using testing::Bits;
using testing::CameraFixture;
using testing::Rows;
using testing::Vec;

// Pi rounded to f32, a little above the true value. The degree-to-radian steps scale by it, while
// OracleHalfPlane divides by the double pi; swapping the two can change the stored bits.
constexpr f32 kPiF = static_cast<f32>(std::numbers::pi);
constexpr f32 kSmall = 0.0001f;
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// The oracles keep each formula's order of operations and its narrowing to f32, since bits are
// compared: folding two steps into one may round differently under one of the settings.
class CameraAngles : public CameraFixture {
 protected:
  f32 Mag(f32 v) const { return v < 0 ? -v : v; }
  // Gives 0 to 90 degrees with the signs dropped, which OracleQuadrant puts back: (-1, 1) gives 45
  // here and 135 there. A near-zero x returns 90 before the division.
  f32 OracleHalfPlane(f32 x, f32 y) const {
    if (Mag(x) < kSmall) return 90.0f;
    const double q = P(double{y} / double{x});
    return static_cast<f32>(std::fabs(P(P(math::Atan(q) / std::numbers::pi) * 180.0)));
  }
  // The three sign tests exclude one another, so at most one applies. With x at 0 or above the
  // result runs from -90 to 90, with x below 0 from 90 to 270, so (-1, -1) gives 225 and not -135.
  f32 OracleQuadrant(f32 a, f32 x, f32 y) const {
    if (x >= 0 && y < 0) a = -a;
    if (x < 0 && y <= 0) a = static_cast<f32>(P(double{a} + 180.0));
    if (x < 0 && y > 0) a = static_cast<f32>(P(180.0 - double{a}));
    return a;
  }
  // A vector counts as null only when both components are small, so (0.00005, 1) still has its
  // angle of 90. The difference is not wrapped: (-1, 0) to (1, 0) is 0 - 180 = -180.
  f32 OraclePlanar(f32 ax, f32 ay, f32 bx, f32 by) const {
    if (Mag(ax) < kSmall && Mag(ay) < kSmall) return 0;
    if (Mag(bx) < kSmall && Mag(by) < kSmall) return 0;
    const f32 alpha = OracleQuadrant(OracleHalfPlane(ax, ay), ax, ay);
    const f32 beta = OracleQuadrant(OracleHalfPlane(bx, by), bx, by);
    return static_cast<f32>(P(double{beta} - double{alpha}));
  }
  // Needs a finite angle small enough for 360 to change it, as the loops have no other end; the
  // wrap test therefore gives its expected values as numbers.
  f32 OracleWrap(f32 a) const {
    while (!(P(double{a} - 360.0) < 0)) a = static_cast<f32>(P(double{a} - 360.0));
    while (!(P(double{a} + 360.0) > 0)) a = static_cast<f32>(P(double{a} + 360.0));
    // The loops leave a value strictly between -360 and 360, and a negative one takes one more
    // turn: -725 goes to -365, then -5, then 355.
    if (a < 0) a = static_cast<f32>(P(double{a} + 360.0));
    return a;
  }
  // The test is at 90 but the result is 89, so 89.5 passes unchanged and 90 drops to 89. The
  // negated comparison sends NaN to 89 as well.
  f32 OracleClamp(f32 p) const {
    if (!(p < 90.0f)) p = 89.0f;
    if (!(p > -90.0f)) p = -89.0f;
    return p;
  }
  Vec OracleOrbit(Vec c, f32 yaw, f32 pitch, f32 d, double quarter = std::numbers::pi / 2) const {
    yaw = OracleWrap(yaw);
    pitch = OracleClamp(pitch);
    const f32 y = static_cast<f32>(P(P(double{yaw} / 180.0) * double{kPiF}));
    const f32 p = static_cast<f32>(P(P(double{pitch} / 180.0) * double{kPiF}));
    const f32 dy = static_cast<f32>(P(double{d} * math::Sin(p)));
    // h is the horizontal reach. With t the tangent of the yaw, h / sqrt(t * t + 1) is h times the
    // size of the cosine, and the tangent times that is h times the size of the sine, so dx and dz
    // start without signs.
    const f32 h = static_cast<f32>(std::fabs(P(double{d} * math::Cos(p))));
    const double t = math::Tan(y);
    f32 dx = static_cast<f32>(P(double{h} / math::Sqrt(P(P(t * t) + 1.0))));
    f32 dz = static_cast<f32>(std::fabs(P(math::Tan(y) * double{dx})));
    // The quarter the yaw lies in gives the signs: 120 degrees turns dx negative, 200 both, 300 dz
    // alone. The comparisons are strict, so a yaw exactly on a limit keeps the signs of the
    // quarter below it.
    if (y > quarter) {
      if (!(y > double{kPiF})) {
        dx = -dx;
      } else if (!(y > 3 * std::numbers::pi / 2)) {
        dx = -dx;
        dz = -dz;
      } else {
        dz = -dz;
      }
    }
    return {static_cast<f32>(P(double{c[0]} + dx)), static_cast<f32>(P(double{c[1]} + dy)),
            static_cast<f32>(P(double{c[2]} + dz))};
  }
  f32 Planar(f32 ax, f32 ay, f32 bx, f32 by) {
    return CallCdecl<f32>(sym::game::PlanarAngleBetween.address, ax, ay, bx, by);
  }
  Vec Orbit(Vec c, f32 yaw, f32 pitch, f32 d) {
    const u32 out = Allocate(12);
    EXPECT_EQ(CallCdecl(sym::game::OrbitPoint.address, out, c[0], c[1], c[2], yaw, pitch, d), out);
    return LoadVec(out);
  }
  f32 Wrap(f32 a) {
    const Guest<f32> at{Allocate(4)};
    Env g = env();
    g[at] = a;
    AngleWrap(g, at);
    return g[at];
  }
};

// Bits are compared because -0.0 equals 0.0 as a value, and a NaN never equals itself.
void ExpectBits(Vec got, Vec want) {
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Bits(got[i]), Bits(want[i])) << i << ": " << got[i];
}

TEST_F(CameraAngles, PlanarAngleBetweenQuadrantsNullVectorsAndZeroComponents) {
  struct Case {
    f32 ax, ay, bx, by;
    f32 expected;  // NaN: only the oracle
  };
  const Case cases[] = {
      {1, 0, 0, 1, 90},         {1, 0, 0, -1, -90},
      {1, 0, -1, 0, 180},       {1, 0, -1, 1, 135},
      {0, 0, 1, 1, 0},          {1, 1, 0.00005f, -0.00005f, 0},
      {0.00005f, 1, 1, 0, -90}, {-1, 0, 1, 0, -180},
      {1, -0.0f, 0, -1, -90},   {1.3f, 0.7f, -2.9f, 5.3f, kNaN},
      {-4, -1, 0.5f, 9, kNaN},
  };
  std::vector<u32> first;
  std::vector<u32> second;
  ForEachPrecision([&] {
    // The callback is not told which setting is active; first is full after the first pass, so the
    // second pass fills the other vector.
    std::vector<u32>& bits = first.size() < std::size(cases) ? first : second;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.ax << "," << c.ay << " " << c.bx << "," << c.by);
      const f32 got = Planar(c.ax, c.ay, c.bx, c.by);
      EXPECT_EQ(Bits(got), Bits(OraclePlanar(c.ax, c.ay, c.bx, c.by)));
      if (!std::isnan(c.expected)) {
        EXPECT_EQ(got, c.expected);
      }
      bits.push_back(Bits(got));
    }
  });
  // Index 9 is the (1.3, 0.7) to (-2.9, 5.3) case, whose rounding shows. Equal bits here would
  // mean that the setting had no effect on the result.
  EXPECT_NE(first[9], second[9]) << "the settings give different angles";
}

TEST_F(CameraAngles, AngleWrapEndsAndTheMendedNonEndingAngles) {
  struct Case {
    f32 in, out;
  };
  // 17179869184 is 2 to the 34th, where neighbouring floats lie 1024 or more apart, so 360 added
  // or taken away is lost when the step is stored.
  const Case cases[] = {{360, 0},
                        {-360, 0},
                        {725, 5},
                        {-725, 355},
                        {359.5f, 359.5f},
                        {-0.001f, 360.0f - 0.001f},
                        {kNaN, 0},
                        {kInf, 0},
                        {-kInf, 0},
                        {17179869184.0f, 0},
                        {-17179869184.0f, 0}};
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.in);
      EXPECT_EQ(Bits(Wrap(c.in)), Bits(c.out));
    }
  });
  // An angle just below 0 ends just below the full turn.
  EXPECT_LT(Wrap(-0.001f), 360.0f);
}

TEST_F(CameraAngles, PointDistanceAndPointDistanceSseDifferInTheirRoots) {
  const u32 entries[] = {sym::game::PointDistance.address, sym::game::PointDistanceSse.address};
  const f32 a = -6.27479553f;
  const f32 b = -2.24178505f;
  const f32 c = -3.08878517f;
  std::vector<f32> got;
  ForEachPrecision([&] {
    for (const u32 entry : entries) {
      got.push_back(CallCdecl<f32>(entry, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 3.0f));
      EXPECT_EQ(got.back(), 5.0f);
      got.push_back(CallCdecl<f32>(entry, 0.0f, 0.0f, 0.0f, a, b, c));
    }
    const double sum = P(P(P(double{a} * a) + P(double{b} * b)) + P(double{c} * c));
    // Each pass adds four values, so size - 3 is PointDistance's second result: the root of the
    // sum as the setting leaves it, then stored as f32. PointDistanceSse's, the last one, rounds
    // the sum to f32 before the root.
    EXPECT_EQ(Bits(got[got.size() - 3]), Bits(static_cast<f32>(std::sqrt(sum))));
    EXPECT_EQ(Bits(got.back()), Bits(std::sqrt(static_cast<f32>(sum))));
  });
  EXPECT_EQ(Bits(got[5]), Bits(got[7])) << "single precision: one root";
  EXPECT_NE(Bits(got[1]), Bits(got[3])) << "double precision: the rounded sum's root differs";
}

TEST_F(CameraAngles, FramedObjectSetPositionNullPointersMarkNothing) {
  MakeCamera({1, 2, 3});
  const u32 point = PlantVec({7, 8, 9});
  const u32 entry = sym::game::FramedObjectSetPosition.address;
  EXPECT_EQ(CallCdecl(entry, 0u, point), 0u);
  EXPECT_EQ(CallCdecl(entry, camera(), 0u), 0u);
  ExpectBits(Matrix()[3], {1, 2, 3});
  EXPECT_EQ(mem[frame() + 3], 0) << "not marked dirty";
  EXPECT_EQ(CallCdecl(entry, camera(), point), 1u);
  ExpectBits(Matrix()[3], {7, 8, 9});
  EXPECT_EQ(mem[frame() + 3], 0x0F) << "queued and changed";
  EXPECT_EQ(env().Load<u32>(0x352AFC), frame() + 8) << "on the dirty list";
}

TEST_F(CameraAngles, CameraOrbitFromFrameWithoutACameraLeavesTheState) {
  std::memset(mem + 0x333860, 0x41, CameraState::kSize);
  // Cleared before the copy is taken, so the zero camera word is in both images and a change to
  // the 0x41 filling shows.
  State().camera() = 0;
  std::vector<u8> before(mem + 0x333860, mem + 0x333860 + CameraState::kSize);
  CallCdecl<void>(sym::game::CameraOrbitFromFrame.address);
  EXPECT_EQ(std::vector<u8>(mem + 0x333860, mem + 0x333860 + CameraState::kSize), before);
}

TEST_F(CameraAngles, CameraOrbitFromFrameReadsTheOrbitBack) {
  MakeCamera();
  struct Case {
    const char* what;
    Rows rows;
  };
  const Case cases[] = {
      {"identity", {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{0, 0, 0}}},
      {"looking down", {Vec{1, 0, 0}, Vec{0, 0, 1}, Vec{0, -1, 0}, Vec{5, 6, 7}}},
      {"looking up", {Vec{1, 0, 0}, Vec{0, 0, 1}, Vec{0, 1, 0}, Vec{5, 6, 7}}},
      {"tilted", {Vec{0.8f, 0, -0.6f}, Vec{0, 1, 0}, Vec{0.6f, 0.48f, 0.64f}, Vec{10, 20, 30}}},
      {"behind", {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{-0.3f, -0.1f, 0.7f}, Vec{-3, 1.5f, 2}}},
  };
  std::vector<u32> pitches;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetMatrix(c.rows);
      CallCdecl<void>(sym::game::CameraOrbitFromFrame.address);
      const Vec pos = c.rows[3];
      const Vec at = c.rows[2];
      Vec look{};
      for (u32 i = 0; i < 3; ++i) look[i] = static_cast<f32>(P(pos[i] + P(100.0 * at[i])));
      Vec rel{};
      for (u32 i = 0; i < 3; ++i) {
        // The eye seen from the look-at point, made by adding the negated point rather than
        // subtracting. For the identity it is (0, 0, -100), whose planar angle of -90 wraps to a
        // yaw of 270.
        rel[i] = static_cast<f32>(P(double{pos[i]} + static_cast<f32>(P(-1.0 * look[i]))));
      }
      const f32 yaw = OracleWrap(OraclePlanar(1, 0, rel[0], rel[2]));
      const double root = math::Sqrt(P(P(double{rel[0]} * rel[0]) + P(double{rel[2]} * rel[2])));
      // Looking straight down leaves rel at (0, 100, 0): the root is 0, the slope infinite, and
      // the arctangent's 90 degrees is held at 89. The slope drops the sign of rel's y, which is
      // put back below.
      const double slope = P(std::fabs(double{rel[1]}) / root);
      f32 pitch = static_cast<f32>(P(P(math::Atan(slope) / double{kPiF}) * 180.0));
      if (rel[1] < 0) pitch = -pitch;
      pitch = OracleClamp(pitch);
      const CameraFrame f = Frame();
      ExpectBits({f.eye_x(), f.eye_y(), f.eye_z()}, pos);
      ExpectBits({f.look_x(), f.look_y(), f.look_z()}, look);
      EXPECT_EQ(Bits(f.yaw()), Bits(yaw));
      EXPECT_EQ(Bits(f.pitch()), Bits(pitch));
      EXPECT_EQ(f.distance(), 100.0f);
      ExpectBits(Matrix()[3], pos);  // the frame itself unmoved
      pitches.push_back(Bits(f.pitch()));
    }
  });
  // The vertical at rows: a null vector's yaw and the pitch held at the limits.
  EXPECT_EQ(pitches[1], Bits(89.0f)) << "the eye above the point";
  EXPECT_EQ(pitches[2], Bits(-89.0f));
  EXPECT_EQ(pitches[0], Bits(0.0f));
  EXPECT_NE(pitches[3], pitches[3 + std::size(cases)]) << "the settings give different pitches";
}

TEST_F(CameraAngles, OrbitPointAgainstTheOracleInEachQuarter) {
  struct Case {
    Vec centre;
    f32 yaw, pitch, distance;
  };
  // The cases put a yaw in each quarter, beyond a full turn and below zero, and a pitch beyond
  // both limits: -60 is worked as 300, 725 as 5, 95 as 89 and -120 as -89.
  const Case cases[] = {{{1, 2, 3}, 0, 0, 50},     {{1, 2, 3}, 47, -13, 7.7f},
                        {{-4, 0, 9}, 120, -45, 7}, {{0, 0, 0}, 200, 60, 3},
                        {{5, 5, 5}, 300, 95, 12},  {{0, 0, 0}, -60, -120, 2},
                        {{0, 0, 0}, 90, 0, 1000},  {{0, 0, 0}, 270, 0, 1000},
                        {{2, 0, 0}, 725, 10, 4},   {{1, 2, 3}, 30, 20, 10}};
  std::vector<u32> xs;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch);
      const Vec got = Orbit(c.centre, c.yaw, c.pitch, c.distance);
      ExpectBits(got, OracleOrbit(c.centre, c.yaw, c.pitch, c.distance));
      xs.push_back(Bits(got[0]));
    }
  });
  const Vec zero = Orbit({1, 2, 3}, 0, 0, 50);
  ExpectBits(zero, {51, 2, 3});
  // Near a quarter turn the tangent's x is nearly 0.
  EXPECT_LT(std::fabs(Orbit({0, 0, 0}, 90, 0, 1000)[0]), 0.001f);
  EXPECT_NE(xs[1], xs[1 + std::size(cases)]) << "the settings give different points";
}

TEST_F(CameraAngles, OrbitPointAtTheQuarterTurnLimitKeepsThePlusSign) {
  // The limit planted at the radian value a yaw of 90 becomes, which is not above it.
  const f32 quarter = kPiF / 2;
  PlantF64At(0x2BAE90, double{quarter});
  ForEachPrecision([&] {
    const Vec got = Orbit({0, 0, 0}, 90, 0, 1000);
    ExpectBits(got, OracleOrbit({0, 0, 0}, 90, 0, 1000, double{quarter}));
    EXPECT_GT(got[0], 0.0f);
  });
  // Half of kPiF is 1.57079637 and the true quarter turn 1.57079633, so the same yaw now lies
  // above the limit and x turns negative.
  PlantF64At(0x2BAE90, std::numbers::pi / 2);
  EXPECT_LT(Orbit({0, 0, 0}, 90, 0, 1000)[0], 0.0f) << "above the true quarter turn";
}

TEST_F(CameraAngles, OrbitPointWorksInItsOwnSlots) {
  // The caller's words are copied into the argument slots, which hold the radians after.
  const u32 out = Allocate(12);
  const u32 esp = ctx.esp;
  CallCdecl(sym::game::OrbitPoint.address, out, 0.0f, 0.0f, 0.0f, 450.0f, 100.0f, 1.0f);
  // The seven argument words lie just below the caller's esp, yaw at +16 and pitch at +20. A yaw
  // of 450 wraps to 90 and a pitch of 100 is held at 89 before the conversion.
  const u32 slots = esp - 28;
  EXPECT_EQ(Bits(env().Load<f32>(slots + 16)), Bits(static_cast<f32>(P(P(90.0 / 180) * kPiF))));
  EXPECT_EQ(Bits(env().Load<f32>(slots + 20)), Bits(static_cast<f32>(P(P(89.0 / 180) * kPiF))));
}

TEST_F(CameraAngles, CameraViewDirectionTowardTheGoalEye) {
  const CameraState s = State();
  const CameraFrame goal = env()[s.goal()];
  goal.eye_x() = 4;
  goal.eye_y() = 6;
  goal.eye_z() = 3;
  const CameraFrame now = Frame();
  now.eye_x() = 1;
  now.eye_y() = 2;
  now.eye_z() = 3;
  const u32 out = Allocate(12);
  EXPECT_EQ(CallCdecl(sym::game::CameraViewDirection.address, out), out);
  // Goal minus present eye is (3, 4, 0), of length 5; the reverse order would give negative
  // components.
  ExpectBits(LoadVec(out), {0.6f, 0.8f, 0});
  // Equal eyes divide by zero.
  now.eye_x() = 4;
  now.eye_y() = 6;
  CallCdecl(sym::game::CameraViewDirection.address, out);
  EXPECT_TRUE(std::isnan(LoadVec(out)[0]));
}

}  // namespace
}  // namespace qv::game::camera_angles_test
