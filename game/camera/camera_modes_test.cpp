// The camera's modes against host oracles in the routines' order under both precision
// settings: the follow's easing, its pending turn, the slide of the tracked point and the
// drawn look-at point; the yaw snap's cases through a planted table; the subject, path,
// orbit-move and zoom handlers; the starts in every mode and the controller methods.

#include "game/camera/camera_modes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/testing/camera_modes_fixture.h"
#include "game/common/image_data.h"
#include "runtime/math/math.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game::camera_modes_test {
namespace {

using testing::Bits;
using testing::CameraModesFixture;
using testing::Fake;
using testing::Vec;

constexpr u32 kSelf = 0x5000;
constexpr u32 kFollow = sym::game::CameraModeFollow.address;
constexpr u32 kYawSnap = sym::game::CameraYawSnap.address;
constexpr u32 kSubject = sym::game::CameraModeSubject.address;
constexpr u32 kPath = sym::game::CameraModePath.address;
constexpr u32 kOrbitMove = sym::game::CameraModeOrbitMove.address;
constexpr u32 kZoom = sym::game::CameraModeZoom.address;
constexpr u32 kStartFree = sym::game::CameraStateStartFree.address;
constexpr u32 kStartPath = sym::game::CameraStateStartPath.address;
constexpr u32 kStartOrbitMove = sym::game::CameraStateStartOrbitMove.address;
constexpr u32 kStartZoom = sym::game::CameraStateStartZoom.address;
// The goal's look-at vector, 12 bytes after its eye vector at 0x333908.
constexpr u32 kGoalLookAt = 0x333914;

// A host copy of the three orbit values, so the oracles can work on the starting state after the
// handler has overwritten guest memory.
struct Orbit {
  f32 yaw, pitch, distance;
};

// The helpers recompute each handler on the host with the same order of operations and the same
// rounding points, which is what makes bit-for-bit comparison possible.
class CameraModes : public CameraModesFixture {
 protected:
  // The base set-up comes first because State() refers to what it builds. Selection 0 then keeps
  // the yaw snap from adding a turn, so tests that want one choose a selection themselves.
  void SetUp() override {
    CameraModesFixture::SetUp();
    FakeLookAt();
    State().hold() = 0;
    State().selection() = 0;
  }
  // Rounds twice, first by P for the setting under test and then to 32 bits, as a guest result is
  // when it is stored.
  f32 F(double v) const { return static_cast<f32>(P(v)); }
  void SetOrbit(Orbit o) {
    Frame().yaw() = o.yaw;
    Frame().pitch() = o.pitch;
    Frame().distance() = o.distance;
  }
  Orbit Now() { return {Frame().yaw(), Frame().pitch(), Frame().distance()}; }
  // Hides the function of the same name in the enclosing namespace, so the oracles do not lean on
  // the code they check.
  f32 MoveToward(f32 v, f32 goal, f32 step) const {
    if (v < goal) {
      v = F(double{v} + step);
      if (v > goal) v = goal;
    }
    if (v > goal) {
      v = F(double{v} - step);
      if (v < goal) v = goal;
    }
    return v;
  }
  // Keeps the nested division of the handler; rate times delta over the reference time can differ
  // in the last bit.
  f32 Ease(f32 rate, f32 dt) const {
    return dt < testing::kDeltaCap ? F(rate / P(testing::kReferenceTime / double{dt}))
                                   : F(rate / double{testing::kCappedDivisor});
  }
  // The quotient is rounded by itself before it multiplies the step, matching the two separate
  // operations of the handler.
  f32 Scaled(f32 step, f32 n, f32 d) const { return F(step * std::fabs(P(double{n} / d))); }
  // The follow's easing of one frame.
  Orbit FollowOracle(Orbit now, Orbit goal, f32 rate, f32 dt) const {
    // The differences come from the starting orbit, not from values already stepped. From (0, 0,
    // 0) to (10, 5, 20) with a step of 2, pitch gets 2 * 5 / 10 = 1 and distance 2 * 20 / 10 = 4.
    const f32 s = Ease(rate, dt);
    const f32 dy = F(double{goal.yaw} - now.yaw);
    const f32 dp = F(double{goal.pitch} - now.pitch);
    const f32 dd = F(double{goal.distance} - now.distance);
    const f32 sp = std::fabs(dy) > 1.0f ? Scaled(s, dp, dy) : s;
    const f32 sd = dy != 0 ? Scaled(s, dd, dy) : dp != 0 ? Scaled(s, dd, dp) : sp;
    return {MoveToward(now.yaw, goal.yaw, s), MoveToward(now.pitch, goal.pitch, sp),
            MoveToward(now.distance, goal.distance, sd)};
  }
  f32 Heading(f32 x, f32 z) {
    // Asks the guest routine for the angle, so these tests check how a heading is used and not how
    // it is computed.
    return CallCdecl<f32>(sym::game::PlanarAngleBetween.address, 1.0f, 0.0f, x, z);
  }
  // The quarter-turn snap's turn from the yaw and pending change to the heading.
  f32 SnapOracle(f32 yaw, f32 pending, f32 h) const {
    // Both angles are wrapped before they are compared, and the candidate again after each added
    // quarter, so the fold across 360 holds for every pass.
    const f32 c = Wrap(F(double{yaw} + pending));
    f32 g = Wrap(h);
    f32 best = 360.0f;
    f32 best_angle = g;
    for (int i = 0; i < 4; ++i) {
      f32 delta = std::fabs(F(double{c} - g));
      const f32 other = std::fabs(F(360.0 - delta));
      if (other < delta) delta = other;
      if (delta < best) {
        best = delta;
        best_angle = g;
      }
      g = Wrap(F(double{g} + 90.0));
    }
    const f32 v = std::fabs(F(double{best_angle} - c));
    const f32 across = std::fabs(F(360.0 - v));
    if (across < v) return best_angle < c ? across : -across;
    return best_angle < c ? -v : v;
  }
};

// Whether a value of the first run differs from the same case's in the second.
bool AnyDiffer(const std::vector<u32>& bits, size_t cases) {
  // Expects the values of both runs in one vector, all cases of the first setting followed by the
  // same cases of the second, so the vector must hold twice the number of cases.
  for (size_t i = 0; i < cases; ++i) {
    if (bits[i] != bits[i + cases]) return true;
  }
  return false;
}

void ExpectOrbit(Orbit got, Orbit want) {
  // Bits are compared instead of values, so even a last-place difference or a zero of the other
  // sign fails; the floats are printed to make a failure readable.
  EXPECT_EQ(Bits(got.yaw), Bits(want.yaw)) << got.yaw << " " << want.yaw;
  EXPECT_EQ(Bits(got.pitch), Bits(want.pitch)) << got.pitch << " " << want.pitch;
  EXPECT_EQ(Bits(got.distance), Bits(want.distance)) << got.distance << " " << want.distance;
}

// Selection 0 brings no turn of its own, so the orbit after a run shows the easing and the final
// yaw wrap alone.
TEST_F(CameraModes, CameraModeFollowEasesTheOrbitAgainstTheOracle) {
  struct Case {
    Orbit now, goal;
    f32 rate, dt;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 5, 20}, 40, 50},                     // yaw 2, pitch 1, distance 4
      {{30, 0, 0}, {20, 12, 40}, 1, 3},                     // rounds apart between the settings
      {{30, 10, 50}, {20, 12, 40}, 7, testing::kDeltaCap},  // at the cap: the fixed divisor
      {{30, 10, 50}, {20, 12, 40}, 7, 400},                 // above it: the same step
      {{30, 10, 50}, {30, 12, 40}, 3, 50},                  // no yaw difference: over the pitch's
      {{30, 10, 50}, {30, 10, 40}, 3, 50},             // neither: the pitch step, the base step
      {{30, 10, 50}, {30.5f, 14, 45}, 3, 50},          // a small yaw difference: the full step
      {{100, -20, 8}, {99.9f, -20.3f, 8.7f}, 50, 90},  // every value passes and is clamped
  };
  std::vector<u32> bits;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.dt);
      SetOrbit(c.now);
      SetGoal(c.goal.yaw, c.goal.pitch, c.goal.distance);
      State().rate() = c.rate;
      env().Store<f32>(kCameraFrameDelta.address, c.dt);
      look_ats.clear();
      Run(kFollow);
      Orbit want = FollowOracle(c.now, c.goal, c.rate, c.dt);
      // The follow wraps the yaw after easing it, which the oracle leaves to its caller.
      want.yaw = Wrap(want.yaw);
      ExpectOrbit(Now(), want);
      EXPECT_EQ(look_ats.size(), 1u);
      bits.push_back(Bits(Frame().distance()));
    }
  });
  // Index 1 is the case picked to round apart; adding the case count reaches the same case under
  // the second setting. Equal bits would mean the precision runs prove nothing.
  EXPECT_NE(bits[1], bits[1 + std::size(cases)]) << "the settings round the step apart";
  // The step of 2 moves the three by 2, 1 and 4.
  ExpectOrbit(FollowOracle({0, 0, 0}, {10, 5, 20}, 40, 50), {2, 1, 4});
}

TEST_F(CameraModes, CameraModeFollowFrameDeltaHoldAndCamera) {
  // All three within the threshold: the turn and the placement run whatever the delta.
  SetOrbit({30, 10, 50});
  // Both changed values are 0.005 away, inside the tolerance, so the easing and its delta test are
  // skipped.
  SetGoal(30.005f, 10, 50.005f);
  // NaN belongs here because a comparison with it is false, just as for a delta of zero.
  for (const f32 dt : {0.0f, -1.0f, std::numeric_limits<f32>::quiet_NaN()}) {
    env().Store<f32>(kCameraFrameDelta.address, dt);
    look_ats.clear();
    Run(kFollow);
    EXPECT_EQ(look_ats.size(), 1u) << dt;
    // Values within the tolerance stay as they are; they are not snapped to the goal.
    ExpectOrbit(Now(), {30, 10, 50});
  }
  // One outside: a delta not above zero does nothing at all.
  SetGoal(40, 10, 50);
  // A waiting turn shows that the early return also comes before the pending yaw is spent.
  State().pending_yaw() = 5.0f;
  for (const f32 dt : {0.0f, -1.0f}) {
    env().Store<f32>(kCameraFrameDelta.address, dt);
    look_ats.clear();
    Run(kFollow);
    EXPECT_TRUE(look_ats.empty());
    ExpectOrbit(Now(), {30, 10, 50});
    EXPECT_EQ(f32{State().pending_yaw()}, 5.0f);
  }
  // The hold word and a missing camera stop it too.
  env().Store<f32>(kCameraFrameDelta.address, 16.0f);
  // The delta is positive again and the goal is still 10 degrees off, so hold is now the one thing
  // that stops the follow.
  State().hold() = 1;
  Run(kFollow);
  State().hold() = 0;
  State().camera() = 0;
  Run(kFollow);
  EXPECT_TRUE(look_ats.empty());
  ExpectOrbit(Now(), {30, 10, 50});
}

TEST_F(CameraModes, CameraModeFollowDrainsThePendingTurn) {
  struct Case {
    f32 yaw, pending;
  };
  // Covers a tenth of the turn in both directions, a remainder small enough to apply whole, and
  // wraps at both ends: 359.998 + 0.005 passes 360, and 0.5 - 0.7 falls below 0.
  const Case cases[] = {{100, 5}, {100, -3.3f}, {100, 0.007f}, {359.998f, 0.005f}, {0.5f, -7}};
  SetGoal(0, 0, 0);
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.yaw);
      SetOrbit({c.yaw, 0, 0});
      // Setting the goal yaw to the case's own yaw keeps the easing out, so the whole change comes
      // from the pending turn.
      Goal().yaw() = c.yaw;
      State().pending_yaw() = c.pending;
      Run(kFollow);
      f32 yaw = 0, pending = 0;
      if (std::fabs(c.pending) > testing::kArrival) {
        // Over the threshold the yaw takes q and the pending yaw keeps the rest, with the rounded
        // q used in both; -3.3 gives about -0.33 and leaves about -2.97.
        const f32 q = F(double{c.pending} / 10.0);
        yaw = F(double{c.yaw} + q);
        pending = F(double{c.pending} - q);
      } else {
        yaw = F(double{c.yaw} + c.pending);
      }
      EXPECT_EQ(Bits(Frame().yaw()), Bits(Wrap(yaw)));
      EXPECT_EQ(Bits(State().pending_yaw()), Bits(pending));
    }
  });
}

TEST_F(CameraModes, CameraModeFollowSlidesTheTrackedPointByOptionByte) {
  // The camera's right and at rows lean out of the horizontal plane.
  SetMatrix({Vec{0.6f, 0.5f, 0.8f}, Vec{0, 1, 0}, Vec{-0.8f, 0.3f, 0.6f}, Vec{0, 0, 0}});
  // The goal set below equals this orbit, so no easing takes place and the frame delta plays no
  // part.
  SetOrbit({30, 10, 50});
  SetGoal(30, 10, 50);
  // The subject moves by (2.5, 5, -3.25). The height change must stay out of the slide and appear
  // only as the tracked point's new height.
  const Vec moved{3.5f, 7, -2.25f};
  const Vec previous{1, 2, 1};
  ForEachPrecision([&] {
    // Options 1 and 2 pick a matrix row; 0 and 3 stand on either side of them and must not slide.
    for (const u8 option : {u8{0}, u8{1}, u8{2}, u8{3}}) {
      for (const bool still : {false, true}) {
        SCOPED_TRACE(::testing::Message() << int{option} << " " << still);
        State().option_byte() = option;
        const Vec position = still ? previous : moved;
        Subject().position_x() = position[0];
        Subject().position_y() = position[1];
        Subject().position_z() = position[2];
        Subject().previous_x() = previous[0];
        Subject().previous_y() = previous[1];
        Subject().previous_z() = previous[2];
        const Vec start{4, 5, 6};
        State().tracked_x() = start[0];
        State().tracked_y() = start[1];
        State().tracked_z() = start[2];
        // A look-at point at the origin makes the expected target simply a tenth of the tracked
        // point.
        Frame().look_x() = 0;
        Frame().look_y() = 0;
        Frame().look_z() = 0;
        look_ats.clear();
        Run(kFollow);
        Vec want = start;
        const Vec w{F(double{position[0]} - previous[0]), 0, F(double{position[2]} - previous[2])};
        if (option == 1 || option == 2) {
          // Option 2 takes row 0 and option 1 takes row 2. For option 2 the flattened row is (0.6,
          // 0, 0.8), the movement along it is about -1.1, and (4, 5, 6) becomes about (3.34, 7,
          // 5.12).
          const Vec row = Matrix()[option == 2 ? 0 : 2];
          const Vec a = Unit({row[0], 0, row[2]});
          const f32 k =
              F(P(P(double{a[0]} * w[0]) + P(double{a[1]} * w[1])) + P(double{a[2]} * w[2]));
          if (std::fabs(k) > 0) {
            for (u32 i = 0; i < 3; ++i) want[i] = F(want[i] + P(double{a[i]} * k));
            // The height is set only when there was movement along the axis, so a still subject
            // leaves it at 5.
            want[1] = position[1];
          }
        }
        // Checks the oracle itself: these cases have to expect no change before the guest result
        // is compared with it.
        if (option == 0 || option == 3 || still) {
          EXPECT_EQ(want, start);
        }
        // Reads the tracked point straight from its guest address.
        const Vec tracked = LoadVec(0x3338B0);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Bits(tracked[i]), Bits(want[i])) << i;
        // The look-at point is drawn a tenth of the way to the tracked point.
        const f32 e = Distance({0, 0, 0}, want);
        const Vec u = Unit(want);
        const double share = P(double{e} / 10.0);
        ASSERT_EQ(look_ats.size(), 1u);
        for (u32 i = 0; i < 3; ++i) {
          EXPECT_EQ(Bits(look_ats[0].point[i]), Bits(F(P(double{u[i]} * share)))) << i;
        }
      }
    }
  });
}

TEST_F(CameraModes, CameraModeFollowJumpsOntoANearTrackedPoint) {
  struct Case {
    Vec tracked;
    Vec target;
  };
  // The first two points lie under the near limit and are taken as they are. The other two are 5
  // and 20 away and are approached by a tenth, to 0.5 and -2.
  const Case cases[] = {{{0.05f, 0, 0}, {0.05f, 0, 0}},
                        {{0, 0.0999f, 0}, {0, 0.0999f, 0}},
                        {{5, 0, 0}, {0.5f, 0, 0}},
                        {{0, 0, -20}, {0, 0, -2}}};
  // Option 0 keeps the subject's movement from shifting the planted tracked point.
  State().option_byte() = 0;
  for (const Case& c : cases) {
    State().tracked_x() = c.tracked[0];
    State().tracked_y() = c.tracked[1];
    State().tracked_z() = c.tracked[2];
    look_ats.clear();
    Run(kFollow);
    ASSERT_EQ(look_ats.size(), 1u);
    EXPECT_EQ(look_ats[0].point, c.target);
  }
}

TEST_F(CameraModes, CameraModeFollowWithoutASubjectStillDrawsTheLookAtPoint) {
  State().subject() = 0;
  // Option 1 would slide along the at row if there were a subject, so an unchanged tracked x shows
  // that the slide was skipped.
  State().option_byte() = 1;
  State().tracked_x() = 5;
  Run(kFollow);
  ASSERT_EQ(look_ats.size(), 1u);
  EXPECT_EQ(look_ats[0].point, (Vec{0.5f, 0, 0}));
  EXPECT_EQ(f32{State().tracked_x()}, 5.0f);
}

TEST_F(CameraModes, CameraYawSnapQuarterTurnsAgainstTheOracle) {
  struct Case {
    f32 yaw, pending, dx, dz;
  };
  const Case cases[] = {
      {80, 0, 1, 0},  {100, 0, 1, 0},           {80, 5, 1, 0},        {45, 0, 1, 0},  // a tie: 0
      {350, 0, 1, 0}, {5, 0, 0.17f, 1},         {200, -30, -1, 0.3f}, {135, 0, 1, 0},
      {315, 0, 1, 0}, {359.5f, 1, 0.7f, -0.7f},
  };
  // The configured flag is cleared as well, since a set flag would swallow the first turn.
  State().selection() = 1;
  State().configured() = 0;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.dx);
      Frame().yaw() = c.yaw;
      State().pending_yaw() = c.pending;
      Subject().direction_x() = c.dx;
      Subject().direction_z() = c.dz;
      // Taken through the guest under the current precision setting, so that the oracle starts
      // from the same heading bits as the snap.
      const f32 h = Heading(c.dx, c.dz);
      EXPECT_EQ(Bits(CallCdecl<f32>(kYawSnap)), Bits(SnapOracle(c.yaw, c.pending, h)));
      // The snap returns its turn and leaves the caller to apply it; the frame's yaw is wrapped
      // and nothing more.
      EXPECT_EQ(Bits(Frame().yaw()), Bits(Wrap(c.yaw)));
    }
  });
  // The values the oracle gives: the nearest quarter, the earlier of a tie, across the wrap.
  EXPECT_EQ(SnapOracle(80, 0, 0), 10.0f);
  EXPECT_EQ(SnapOracle(100, 0, 0), -10.0f);
  // 0 and 90 are both 45 away, and the heading itself is tried first, so the turn goes down to 0.
  EXPECT_EQ(SnapOracle(45, 0, 0), -45.0f);
  EXPECT_EQ(SnapOracle(135, 0, 0), -45.0f);
  EXPECT_EQ(SnapOracle(350, 0, 0), 10.0f);
  // The candidates are 80, 170, 260 and 350. From 5 the last is nearest, 15 away across the wrap,
  // so the turn is negative.
  EXPECT_EQ(SnapOracle(5, 0, 80), -15.0f);
}

// Yaw 400 wraps to 40, whose nearest quarter turn is 0, hence -40 for selections 1 and 3.
// Selections 2, 4 and 5 set the yaw to the heading less 90, plus 180, and unchanged. Selection 0
// and the two out-of-range words leave 400 unwrapped.
TEST_F(CameraModes, CameraYawSnapSelectionCasesThroughThePlantedTable) {
  struct Case {
    u32 selection;
    f32 yaw_after;
    f32 turn;
  };
  // Heading 0 (direction +x) and a yaw out of range that only a wrap changes.
  const Case cases[] = {{0, 400, 0}, {1, 40, -40}, {2, 270, 0}, {3, 40, -40},
                        {4, 180, 0}, {5, 0, 0},    {6, 400, 0}, {0xFFFFFFFF, 400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    State().selection() = c.selection;
    State().configured() = 0;
    Frame().yaw() = 400;
    State().pending_yaw() = 0;
    EXPECT_EQ(CallCdecl<f32>(kYawSnap), c.turn);
    EXPECT_EQ(f32{Frame().yaw()}, c.yaw_after);
  }
  // No subject: no turn, nothing changed.
  State().selection() = 4;
  // Selection 4 would set the yaw to 180, so 400 surviving shows that the subject test comes
  // first.
  State().subject() = 0;
  Frame().yaw() = 400;
  EXPECT_EQ(CallCdecl<f32>(kYawSnap), 0.0f);
  EXPECT_EQ(f32{Frame().yaw()}, 400.0f);
  // A word of no case is called.
  State().subject() = subject;
  u32 called = 0;
  Fake<void()> elsewhere([&] { ++called; });
  // Byte 8 holds the entry of selection 2, as each entry is four bytes. It now holds an address
  // that matches none of the known blocks.
  env().Store<u32>(kCameraSelectionTable + 8, elsewhere.address());
  State().selection() = 2;
  CallCdecl<f32>(kYawSnap);
  EXPECT_EQ(called, 1u);
}

TEST_F(CameraModes, CameraYawSnapConfiguredFlagIsSpentOnce) {
  State().selection() = 1;
  State().configured() = 1;
  Frame().yaw() = 80;
  EXPECT_EQ(CallCdecl<f32>(kYawSnap), 0.0f);
  EXPECT_EQ(s32{State().configured()}, 0);
  // The same yaw now gives the full turn from 80 to 90, because the first call cleared the flag
  // without turning.
  EXPECT_EQ(CallCdecl<f32>(kYawSnap), 10.0f);
}

TEST_F(CameraModes, CameraYawSnapSelection3FollowsTheElevation) {
  struct Case {
    Vec direction;
    f32 pitch;
  };
  // Direction (1, 1, 0) rises 45 degrees, so its target is 10 - 45 = -35. From pitch 0 the result
  // is about -3.5, while -34.995 is near enough to take the target outright.
  const Case cases[] = {{{1, 1, 0}, 0},
                        {{1, 1, 0}, -34.995f},
                        {{0.3f, -0.2f, 0.9f}, 12},
                        {{0.7f, 0.45f, -0.2f}, 3.3f},
                        {{-0.4f, 0.9f, 0.1f}, -7.7f},
                        {{0.11f, 0.93f, 0.37f}, 20.1f}};
  State().selection() = 3;
  State().configured() = 0;
  std::vector<u32> pitches;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pitch);
      Subject().direction_x() = c.direction[0];
      Subject().direction_y() = c.direction[1];
      Subject().direction_z() = c.direction[2];
      Frame().pitch() = c.pitch;
      CallCdecl<f32>(kYawSnap);
      const double x = c.direction[0], y = c.direction[1], z = c.direction[2];
      // Each product, the sum and the root are rounded in turn because the handler rounds at those
      // points too.
      const double root = P(math::Sqrt(P(P(x * x) + P(z * z))));
      const double e =
          P(P(math::Atan(P(y / root)) / double{static_cast<f32>(std::numbers::pi)}) * 180.0);
      const f32 target = F(10.0 - e);
      // The distance to the target is tested first: outside the threshold a tenth of it is added,
      // inside it the target is stored exactly.
      const f32 want = std::fabs(P(double{c.pitch} - target)) > testing::kArrival
                           ? F(c.pitch + P(P(double{target} - c.pitch) / 10.0))
                           : target;
      EXPECT_EQ(Bits(Frame().pitch()), Bits(want)) << Frame().pitch() << " " << want;
      pitches.push_back(Bits(Frame().pitch()));
    }
  });
  // At least one case must differ between the settings, or the run could not tell a wrong rounding
  // order from the right one.
  EXPECT_TRUE(AnyDiffer(pitches, std::size(cases))) << "the settings round a pitch apart";
  // Another selection leaves the pitch.
  State().selection() = 1;
  Frame().pitch() = 0;
  CallCdecl<f32>(kYawSnap);
  EXPECT_EQ(f32{Frame().pitch()}, 0.0f);
}

TEST_F(CameraModes, CameraModeSubjectEasesTheTurnAndOrbitsTheSubject) {
  State().mode() = 1;
  State().selection() = 1;
  State().configured() = 0;
  // Distinct values in the record's first three floats show that the subject's own point is looked
  // at, not its position fields.
  Subject().x() = 7;
  Subject().y() = 8;
  Subject().z() = 9;
  struct Case {
    f32 yaw, pending;
  };
  // From the fifth case on the subject heads off the axes; the last four turn onto a
  // heading just above 0, where the yaw keeps every bit of it.
  const Case cases[] = {{80, 0},   {89.8f, 0},     {80, -9.7f},     {3, 1.3f},
                        {80, 0},   {17.3f, 0.77f}, {250.1f, -3.3f}, {123.4f, 5.6f},
                        {0.2f, 0}, {0.2f, 0},      {0.2f, 0},       {0.2f, 0}};
  const Vec directions[] = {{0.3f, 0, 0.7f},    {0.61f, 0, -0.23f}, {-0.77f, 0, 0.19f},
                            {-0.1f, 0, -0.93f}, {1, 0, 0.005f},     {1, 0, 0.0071f},
                            {1, 0, 0.0093f},    {1, 0, 0.013f}};
  std::vector<u32> yaws;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.yaw);
      // The case's place in the array selects its direction: the first four use +x, the rest take
      // theirs from the second array, offset by four.
      const size_t i = &c - cases;
      Subject().direction_x() = i < 4 ? 1.0f : directions[i - 4][0];
      Subject().direction_z() = i < 4 ? 0.0f : directions[i - 4][2];
      const f32 h = Heading(Subject().direction_x(), Subject().direction_z());
      Frame().yaw() = c.yaw;
      State().pending_yaw() = c.pending;
      look_ats.clear();
      Run(kSubject);
      // The turn is measured from yaw plus pending and then added to pending. Yaw 3 with pending
      // 1.3 stands at 4.3, so the turn is -4.3, the sum is -3 and the yaw becomes 2.7.
      const f32 e = F(double{c.pending} + SnapOracle(c.yaw, c.pending, h));
      f32 yaw = 0, pending = 0;
      // This handler applies the remainder whole from 0.5 down, a wider limit than the follow
      // uses: yaw 89.8 goes to 90 in one call.
      if (std::fabs(e) > 0.5f) {
        const f32 a = F(double{e} / 10.0);
        yaw = F(double{c.yaw} + a);
        pending = F(double{e} - a);
      } else {
        yaw = F(double{c.yaw} + e);
      }
      EXPECT_EQ(Bits(Frame().yaw()), Bits(Wrap(yaw)));
      EXPECT_EQ(Bits(State().pending_yaw()), Bits(pending));
      ASSERT_EQ(look_ats.size(), 1u);
      EXPECT_EQ(look_ats[0].point, (Vec{7, 8, 9}));
      yaws.push_back(Bits(Frame().yaw()));
    }
  });
  EXPECT_TRUE(AnyDiffer(yaws, std::size(cases))) << "the settings round a yaw apart";
  // The entry tests: the camera, the mode, the subject and the orbit flag.
  look_ats.clear();
  // Each entry condition is broken alone and then put back, so a placement logged here points to
  // one missing test.
  State().orbit() = 0;
  Run(kSubject);
  State().orbit() = 1;
  State().mode() = 0;
  Run(kSubject);
  State().mode() = 1;
  State().subject() = 0;
  Run(kSubject);
  State().subject() = subject;
  State().camera() = 0;
  Run(kSubject);
  // The camera is still missing at this point, so the second entry must refuse too; it places once
  // the camera is back.
  Run(sym::game::CameraModeSubjectCopy.address);
  EXPECT_TRUE(look_ats.empty());
  State().camera() = camera();
  Run(sym::game::CameraModeSubjectCopy.address);
  EXPECT_EQ(look_ats.size(), 1u);
}

TEST_F(CameraModes, CameraModePathWrapsTheParameterBeforeTheHeading) {
  State().mode() = 2;
  State().path_id() = 0x8000001;
  State().rate() = 0.1f;
  const u32 m = State().path_matrix().address;
  // Rows are 16 bytes apart, so offsets 32 and 40 are x and z of the at row, and 48 to 56 are the
  // position row.
  env().Store<f32>(m + 32, 0.6f);
  env().Store<f32>(m + 40, 0.8f);
  env().Store<f32>(m + 48, 11);
  env().Store<f32>(m + 52, 12);
  env().Store<f32>(m + 56, 13);
  struct Case {
    f32 parameter, after;
  };
  // 0.999 steps to 1.099 and is left there until the next call, while 1.0 and 1.5 restart at 0
  // before the step and end at 0.1.
  const Case cases[] = {{0.25f, 0.35f}, {0.999f, 1.099f}, {1.0f, 0.1f}, {1.5f, 0.1f}};
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      State().path_parameter() = c.parameter;
      look_ats.clear();
      Run(kPath);
      const f32 parameter = c.parameter < 1.0f ? c.parameter : 0.0f;
      EXPECT_EQ(Bits(State().path_parameter()), Bits(F(double{parameter} + 0.1f)));
      ASSERT_EQ(look_ats.size(), 1u);
      EXPECT_EQ(look_ats[0].point, (Vec{11, 12, 13}));
      // The yaw recorded at the placement is compared, which also proves that it was set before
      // the camera was placed.
      const f32 yaw = Wrap(F(180.0 + Heading(0.6f, 0.8f)));
      EXPECT_EQ(Bits(look_ats[0].yaw), Bits(yaw));
    }
  });
  look_ats.clear();
  // A path id of 0 counts as no path. The next run restores the id and breaks the mode instead.
  State().path_id() = 0;
  Run(kPath);
  State().path_id() = 1;
  State().mode() = 1;
  Run(kPath);
  EXPECT_TRUE(look_ats.empty());
}

// Reuses the easing helpers but has an oracle of its own, because the orbit move chooses the
// distance divisor differently and also reports arrival.
class CameraOrbitMove : public CameraModes {
 protected:
  // One frame of the orbit move: the new values and whether they arrived.
  struct Step {
    Orbit orbit;
    bool arrived;
  };
  Step Oracle(Orbit now, Orbit goal, f32 rate, f32 dt) const {
    const f32 s = Ease(rate, dt);
    const f32 dy = F(double{goal.yaw} - now.yaw);
    const f32 dp = F(double{goal.pitch} - now.pitch);
    const f32 sp = std::fabs(dy) > 1.0f ? Scaled(s, dp, dy) : s;
    // A yaw difference inside the arrival threshold gives way to the pitch difference; the
    // follow's oracle does so only for a yaw difference of exactly zero.
    f32 over = std::fabs(dy) > testing::kArrival ? dy : dp;
    const f32 sd = over != 0 ? Scaled(s, F(double{goal.distance} - now.distance), over) : sp;
    const Orbit n{MoveToward(now.yaw, goal.yaw, s), MoveToward(now.pitch, goal.pitch, sp),
                  MoveToward(now.distance, goal.distance, sd)};
    // Arrival is strict and is judged on the stepped values, so a move can end in the same frame
    // that clamps it to the goal.
    auto close = [&](f32 a, f32 b) { return std::fabs(P(double{a} - b)) < testing::kArrival; };
    return {n, close(n.yaw, goal.yaw) && close(n.pitch, goal.pitch) &&
                   close(n.distance, goal.distance)};
  }
};

TEST_F(CameraOrbitMove, CameraModeOrbitMoveStepsAgainstTheOracle) {
  struct Case {
    Orbit now, goal;
    f32 rate, dt;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 5, 20}, 2, 1000},    {{30, 0, 0}, {20, 12, 40}, 1, 3},
      {{30, 10, 50}, {20, 12, 40}, 7, 250}, {{30, 10, 50}, {30.005f, 14, 45}, 3, 50},
      {{30, 10, 50}, {30, 10, 45}, 3, 50},  {{30, 10, 50}, {30.5f, 14, 45}, 3, 50},
  };
  State().mode() = 3;
  // Without a subject the goal's look-at point is used.
  State().subject() = 0;
  std::vector<u32> distances;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.dt);
      SetOrbit(c.now);
      SetGoal(c.goal.yaw, c.goal.pitch, c.goal.distance);
      Goal().look_x() = 3;
      // Set again for each case, because a case that arrives leaves the mode at 1 and the next run
      // would then do nothing.
      State().mode() = 3;
      State().rate() = c.rate;
      env().Store<f32>(kCameraFrameDelta.address, c.dt);
      look_ats.clear();
      Run(kOrbitMove);
      const Step want = Oracle(c.now, c.goal, c.rate, c.dt);
      ExpectOrbit(Now(), want.orbit);
      EXPECT_EQ(s32{State().mode()}, want.arrived ? 1 : 3);
      ASSERT_EQ(look_ats.size(), 1u);
      EXPECT_EQ(look_ats[0].point, (Vec{3, 0, 0})) << "the goal's look-at without a subject";
      distances.push_back(Bits(Frame().distance()));
    }
  });
  // Case 1 must give different distance bits under the two settings, which shows that the
  // precision setting reaches the step.
  EXPECT_NE(distances[1], distances[1 + std::size(cases)]);
  // Under single precision rate / (K / dt) and rate x dt / K round apart: the first is kept.
  ctx.fpu_control = 0x7F;
  State().mode() = 3;
  SetOrbit({30, 0, 0});
  SetGoal(20, 0, 40);
  State().rate() = 1;
  env().Store<f32>(kCameraFrameDelta.address, 3);
  Run(kOrbitMove);
  // Distance has 40 to go against a yaw of 10, so its step is 4 times the base step. This value
  // uses the other grouping of rate and delta and must not match.
  const f32 other = F(4.0 * F(P(1.0 * 3.0) / 1000.0));
  EXPECT_NE(Bits(Frame().distance()), Bits(other));
  EXPECT_EQ(Bits(Frame().distance()), Bits(F(4.0 * Ease(1, 3))));
}

TEST_F(CameraOrbitMove, CameraModeOrbitMoveArrivalAndTheSubjectSubStep) {
  State().mode() = 3;
  // A goal equal to the current frame arrives in the first frame with a positive delta.
  SetOrbit({30, 10, 50});
  SetGoal(30, 10, 50);
  // A resume mode of 4 shows that arrival overwrites this word along with the mode.
  State().resume_mode() = 4;
  env().Store<f32>(kCameraFrameDelta.address, 0);
  Run(kOrbitMove);
  EXPECT_EQ(s32{State().mode()}, 3) << "no delta, no step";
  EXPECT_TRUE(look_ats.empty());
  env().Store<f32>(kCameraFrameDelta.address, 16);
  Run(kOrbitMove);
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(s32{State().resume_mode()}, 1);
  ASSERT_EQ(look_ats.size(), 1u);
  EXPECT_EQ(look_ats[0].point, (Vec{0, 0, 0})) << "the subject's point";

  // Selection 1: the yaw arrived first, the subject mode turns it once.
  State().mode() = 3;
  State().selection() = 1;
  State().configured() = 0;
  State().rate() = 8;
  SetOrbit({80, 10, 50});
  // The yaw is within reach of its goal while pitch still has 10 to go, so the move goes on and
  // the subject handler takes the yaw.
  SetGoal(80.001f, 20, 50);
  look_ats.clear();
  Run(kOrbitMove);
  EXPECT_EQ(s32{State().mode()}, 3);
  ASSERT_EQ(look_ats.size(), 2u) << "the subject's placement, then the move's";
  // The snap starts from the frame's old yaw of 80, not from the stepped 80.001, so the result is
  // exactly 81.
  EXPECT_EQ(look_ats[0].yaw, 81.0f) << "a tenth of the snap's turn of 10";
  // The goal follows the turned yaw; otherwise the next frame would ease the yaw back toward
  // 80.001.
  EXPECT_EQ(f32{Goal().yaw()}, 81.0f);
  EXPECT_EQ(f32{Frame().yaw()}, 81.0f);
  EXPECT_GT(f32{Frame().pitch()}, 10.0f);
  // Another selection keeps the new yaw.
  State().selection() = 2;
  SetOrbit({80, 10, 50});
  SetGoal(80.001f, 20, 50);
  Run(kOrbitMove);
  // With selection 2 the yaw step simply reaches its goal and no turn is added.
  EXPECT_EQ(f32{Frame().yaw()}, 80.001f);
  // Only in mode 3 and with a camera.
  look_ats.clear();
  State().mode() = 4;
  Run(kOrbitMove);
  State().mode() = 3;
  State().camera() = 0;
  Run(kOrbitMove);
  EXPECT_TRUE(look_ats.empty());
}

TEST_F(CameraModes, CameraModeZoomStepsToTheGoalDistance) {
  State().mode() = 4;
  State().resume_mode() = 0;
  State().rate() = 4;
  SetOrbit({30, 10, 10});
  SetGoal(0, 0, 20);
  Goal().look_x() = 5;
  // Equal to the reference time, so the step is the rate itself, 4 a call: 10, 14, 18, and then 22
  // clamped to 20.
  env().Store<f32>(kCameraFrameDelta.address, 1000);
  for (const f32 want : {14.0f, 18.0f, 20.0f}) {
    // The mode is checked before each run, so handing over too early fails at the frame where it
    // happens.
    EXPECT_EQ(s32{State().mode()}, 4);
    look_ats.clear();
    Run(kZoom);
    EXPECT_EQ(f32{Frame().distance()}, want);
    ASSERT_EQ(look_ats.size(), 1u);
    // The goal's look-at point is used even though a subject is present.
    EXPECT_EQ(look_ats[0].point, (Vec{5, 0, 0}));
  }
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(s32{State().resume_mode()}, 1);
  // Already at the goal: mode 1 at once, placed.
  State().mode() = 4;
  // Distance and goal are already equal here, so this run makes no step but must still hand over
  // and place the camera.
  look_ats.clear();
  Run(kZoom);
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(look_ats.size(), 1u);
  // No delta: not even the placement.
  State().mode() = 4;
  // The log is cleared once for all three deltas, so a placement by any of them is caught below.
  look_ats.clear();
  for (const f32 dt : {0.0f, -2.0f, std::numeric_limits<f32>::quiet_NaN()}) {
    env().Store<f32>(kCameraFrameDelta.address, dt);
    Run(kZoom);
  }
  EXPECT_TRUE(look_ats.empty());
  // Downward, and the step rounded per setting.
  std::vector<u32> distances;
  ForEachPrecision([&] {
    State().mode() = 4;
    Frame().distance() = 0;
    Goal().distance() = 1;
    State().rate() = 1;
    env().Store<f32>(kCameraFrameDelta.address, 3);
    Run(kZoom);
    // The reference time is divided by the delta and rounded before it divides the rate; from
    // distance 0 the first result is the step itself.
    EXPECT_EQ(Bits(Frame().distance()), Bits(F(1.0 / P(1000.0 / 3.0))));
    distances.push_back(Bits(Frame().distance()));
    Frame().distance() = 30;
    Goal().distance() = 20;
    State().mode() = 4;
    Run(kZoom);
    // Going down, the step is rounded to 32 bits before it is subtracted.
    EXPECT_EQ(Bits(Frame().distance()), Bits(F(30.0 - F(1.0 / P(1000.0 / 3.0)))));
  });
  // The first entry comes from one setting and the second from the other.
  EXPECT_NE(distances[0], distances[1]);
}

TEST_F(CameraModes, StartsInEveryModeFollowTheTransitionTable) {
  struct Start {
    const char* name;
    std::function<u32()> call;
    s32 mode;                  // entered
    std::vector<s32> allowed;  // the modes it starts from (5 by the resume mode)
  };
  // The free start passes a hold of 1, which leaves the tracked point out of the test, and its
  // list omits 5 because that mode has a branch of its own below.
  const std::vector<Start> starts = {
      {"free", [&] { return CallCdecl(kStartFree, 2u, 1); }, 0, {0, 1, 2, 3, 4}},
      {"path", [&] { return CallCdecl(kStartPath, 7u, 0.5f); }, 2, {0, 1, 5}},
      {"orbit",
       [&] { return CallCdecl(kStartOrbitMove, 1.0f, 2.0f, 3.0f, 4.0f); },
       3,
       {0, 1, 3, 5}},
      {"zoom", [&] { return CallCdecl(kStartZoom, 5.0f, 2.0f); }, 4, {0, 1, 5}},
  };
  for (const Start& s : starts) {
    for (s32 mode = 0; mode <= 5; ++mode) {
      SCOPED_TRACE(::testing::Message() << s.name << " " << mode);
      State().mode() = mode;
      // No start writes 9, so finding it afterwards proves that the resume mode was left alone.
      State().resume_mode() = 9;
      State().shake_amplitude() = 1;
      // A start that the mode does not allow still returns 1, so the result alone cannot tell
      // whether anything began.
      EXPECT_EQ(s.call(), 1u);
      const bool allowed = std::find(s.allowed.begin(), s.allowed.end(), mode) != s.allowed.end();
      if (mode == 5 && s.mode != 0) {
        EXPECT_EQ(s32{State().mode()}, 5);
        // While mode 5 runs the entered mode is parked in the resume word; the mode itself stays
        // 5.
        EXPECT_EQ(s32{State().resume_mode()}, allowed ? s.mode : 9);
      } else if (mode == 5) {
        EXPECT_EQ(s32{State().mode()}, 5);
        EXPECT_EQ(f32{State().shake_amplitude()}, 0.0f) << "the shake ends into the resume";
      } else {
        EXPECT_EQ(s32{State().mode()}, allowed ? s.mode : mode);
        EXPECT_EQ(s32{State().resume_mode()}, 9);
      }
    }
    // Without a camera the result is 0 and the mode stays as it was. The camera is put back at the
    // end for the next start in the table.
    State().camera() = 0;
    State().mode() = 1;
    EXPECT_EQ(s.call(), 0u) << s.name;
    EXPECT_EQ(s32{State().mode()}, 1);
    State().camera() = camera();
  }
}

TEST_F(CameraModes, CameraStateStartFreeGoalTrackedPointAndHold) {
  SetOrbit({30, 10, 50});
  Subject().previous_x() = 1;
  Subject().previous_y() = 2;
  Subject().previous_z() = 3;
  for (const s32 mode : {1, 3}) {
    State().mode() = mode;
    SetGoal(7, 8, 9);
    State().tracked_x() = 0;
    // The option is cut to its low byte, so 0x1202 is stored as 2.
    EXPECT_EQ(CallCdecl(kStartFree, 0x1202u, 0), 1u);
    EXPECT_EQ(s32{State().mode()}, 0);
    EXPECT_EQ(u32{State().option_byte()}, 2u);
    EXPECT_EQ(s32{State().hold()}, 0);
    // The tracked point takes the subject's previous position, not the current one.
    EXPECT_EQ(LoadVec(0x3338B0), (Vec{1, 2, 3}));
    // The running move keeps its goal angles; every other mode takes the current ones.
    EXPECT_EQ(f32{Goal().yaw()}, mode == 3 ? 7.0f : 30.0f);
    EXPECT_EQ(f32{Goal().pitch()}, mode == 3 ? 8.0f : 10.0f);
    EXPECT_EQ(f32{Goal().distance()}, mode == 3 ? 9.0f : 50.0f);
  }
  // A hold value leaves the tracked point; so does the lack of a subject record.
  State().tracked_x() = 6;
  // First the hold value alone blocks the copy, with a subject present; then the missing subject
  // does, with a hold of 0.
  CallCdecl(kStartFree, 0u, 1);
  EXPECT_EQ(s32{State().hold()}, 1);
  State().subject() = 0;
  CallCdecl(kStartFree, 0u, 0);
  EXPECT_EQ(f32{State().tracked_x()}, 6.0f);
}

TEST_F(CameraModes, CameraStateStartPathAndStartZoomRates) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 rate;
    u32 path, zoom;
  };
  // Rates of 1 and above are refused by the path but accepted by the zoom. NaN compares false with
  // both limits, so both starts take it.
  const Case cases[] = {{0.5f, 1, 1}, {0, 0, 0}, {-0.1f, 0, 0}, {1, 0, 1}, {3, 0, 1}, {nan, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    State().mode() = 1;
    EXPECT_EQ(CallCdecl(kStartPath, 9u, c.rate), c.path);
    EXPECT_EQ(s32{State().mode()}, c.path ? 2 : 1);
    // The path start may have moved the mode to 2, from which a zoom returns 1 without starting,
    // so the mode is set back first.
    State().mode() = 1;
    EXPECT_EQ(CallCdecl(kStartZoom, 1.0f, c.rate), c.zoom);
    EXPECT_EQ(s32{State().mode()}, c.zoom ? 4 : 1);
  }
  State().mode() = 0;
  State().path_parameter() = 0.7f;
  SetOrbit({30, 10, 50});
  CallCdecl(kStartPath, 9u, 0.25f);
  EXPECT_EQ(u32{State().path_id()}, 9u);
  EXPECT_EQ(f32{State().rate()}, 0.25f);
  EXPECT_EQ(f32{State().path_parameter()}, 0.0f);
  // The path start replaces pitch and distance at once; the yaw of 30 stays until the path handler
  // computes its own.
  ExpectOrbit(Now(), {30, 60, 110});
  // The zoom's goal is the whole current frame with the distance changed.
  State().mode() = 0;
  // An eye and a look-at value appear in the goal only if the whole frame is copied, not just the
  // orbit.
  Frame().eye_x() = 4;
  Frame().look_z() = 6;
  ForEachPrecision([&] {
    State().mode() = 0;
    CallCdecl(kStartZoom, 0.3f, 2.0f);
    EXPECT_EQ(f32{Goal().eye_x()}, 4.0f);
    EXPECT_EQ(f32{Goal().look_z()}, 6.0f);
    // The path start above left the distance at 110, so the zoom's goal is 110 plus 0.3.
    EXPECT_EQ(Bits(Goal().distance()), Bits(F(110.0 + 0.3f)));
    EXPECT_EQ(f32{State().rate()}, 2.0f);
  });
}

TEST_F(CameraModes, CameraStateStartOrbitMoveSetsTheGoalFrame) {
  struct Case {
    Orbit now, change;
    f32 distance;
  };
  // Yaw 350 plus 20 must stay 370. A distance of 2 - 1.5 = 0.5 is raised to 1, and 2 - 1 lands
  // exactly on the minimum.
  const Case cases[] = {{{350, 10, 50}, {20, -3.3f, 7}, 57},
                        {{30, 10, 2}, {-40, 0, -1.5f}, 1},
                        {{30, 10, 2}, {0, 0, -1.0f}, 1}};
  Frame().look_x() = 1;
  Frame().look_y() = 2;
  Frame().look_z() = 3;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.now.yaw);
      State().mode() = 0;
      SetOrbit(c.now);
      EXPECT_EQ(CallCdecl(kStartOrbitMove, c.change.yaw, c.change.pitch, c.change.distance, 6.0f),
                1u);
      EXPECT_EQ(Bits(Goal().yaw()), Bits(F(double{c.now.yaw} + c.change.yaw))) << "not wrapped";
      EXPECT_EQ(Bits(Goal().pitch()), Bits(F(double{c.now.pitch} + c.change.pitch)));
      EXPECT_EQ(f32{Goal().distance()}, c.distance);
      EXPECT_EQ(LoadVec(kGoalLookAt), (Vec{1, 2, 3}));
      // The orbit routine is called again into a scratch vector, and the goal's stored eye must
      // equal its result for the same look-at point and angles.
      const u32 eye = Allocate(12);
      CallCdecl(sym::game::OrbitPoint.address, eye, 1.0f, 2.0f, 3.0f, f32{Goal().yaw()},
                f32{Goal().pitch()}, f32{Goal().distance()});
      EXPECT_EQ(LoadVec(0x333908), LoadVec(eye));
      EXPECT_EQ(f32{State().rate()}, 6.0f);
    }
  });
}

TEST_F(CameraModes, ApplyFlagGroupMethodsHoldTheTrackedObjectFirst) {
  constexpr u32 kTracked = 0x6100;
  env().Store<u32>(kActorPointer.address, kTracked);
  std::vector<std::string> log;
  Fake<u32(u32, u32, u32), Convention::kThiscall> set_flag(
      sym::game::SetFlagGroup.address, [&](u32 self, u32 group, u32 on) {
        EXPECT_EQ(self, kTracked);
        EXPECT_EQ(group, 0u);
        EXPECT_EQ(on, 1u);
        // Recording the mode at the time of the call shows the order: it is still 1 if the flag is
        // set before the start changes it.
        log.push_back("flag mode " + std::to_string(s32{State().mode()}));
        return 1u;
      });
  const u32 controller = Allocate(CameraController::kSize);
  struct Method {
    const char* name;
    std::function<u32()> call;
    s32 mode;
  };
  const Method methods[] = {
      {"B", [&] { return CallThiscall(sym::game::ApplyFlagGroupB.address, controller, 1u, 1); }, 0},
      {"C", [&] { return CallThiscall(sym::game::ApplyFlagGroupC.address, controller, 3u, 0.5f); },
       2},
      {"A",
       [&] {
         return CallThiscall(sym::game::ApplyFlagGroupA.address, controller, 5.0f, 0.0f, 0.0f,
                             1.0f);
       },
       3},
      {"D",
       [&] { return CallThiscall(sym::game::ApplyFlagGroupD.address, controller, 2.0f, 1.0f); }, 4},
  };
  for (const bool hold : {false, true}) {
    for (const Method& m : methods) {
      SCOPED_TRACE(::testing::Message() << m.name << " " << hold);
      env()[Guest<CameraController>{controller}].hold() = hold ? 1 : 0;
      State().mode() = 1;
      log.clear();
      EXPECT_EQ(m.call(), 1u);
      EXPECT_EQ(s32{State().mode()}, m.mode);
      // One entry with the mode still at 1 is expected when hold is set, and none when it is
      // clear; the start itself goes ahead in both cases.
      EXPECT_EQ(log, hold ? std::vector<std::string>{"flag mode 1"} : std::vector<std::string>{});
    }
  }
  // A's yaw change is dropped with selection 1 in level 26 only.
  struct Case {
    u32 selection, level;
    f32 goal_yaw;
  };
  // The goal is 30 plus the requested 5 unless both conditions hold. The other rows break the
  // level or the selection alone, so neither is enough by itself.
  const Case cases[] = {{1, 26, 30}, {1, 25, 35}, {2, 26, 35}, {0, 26, 35}};
  for (const Case& c : cases) {
    State().mode() = 1;
    State().selection() = c.selection;
    env().Store<u32>(kCurrentLevelNumber, c.level);
    Frame().yaw() = 30;
    CallThiscall(sym::game::ApplyFlagGroupA.address, controller, 5.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(f32{Goal().yaw()}, c.goal_yaw) << c.selection << " " << c.level;
  }
}

}  // namespace
}  // namespace qv::game::camera_modes_test
