// The camera's shake with scripted random values on the engine's real frame and matrix
// routines: its turns, holds and ending, the resumed mode's frames, the frame kept at its
// position, the mend without a camera; the dispatch's view-offset easing and mode table; and
// whole runs of an orbit move, a zoom and a shake frame by frame through the dispatch.

#include "game/camera/camera_shake.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/camera/testing/camera_modes_fixture.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_shake_test {
namespace {

using testing::Bits;
using testing::CameraModesFixture;
using testing::Fake;
using testing::kArrival;
using testing::Rows;
using testing::Vec;

constexpr u32 kShake = sym::game::CameraModeShake.address;
constexpr u32 kDispatch = sym::game::CameraModeDispatch.address;
constexpr u32 kSelf = 0x5000;
constexpr u32 kRandomRange = 0x7FFFFFFF;

// Replaces the random routine with a script and starts the frame at kPosition with identity rows,
// so a change in the rows shows the turn that was applied.
class CameraShake : public CameraModesFixture {
 protected:
  void SetUp() override {
    CameraModesFixture::SetUp();
    random_ = std::make_unique<Fake<u32()>>(sym::game::Random.address, [this] {
      // The script repeats when it runs out, and an empty one gives about half the range. Setting
      // draws to 0 rewinds it.
      const u32 r = randoms.empty() ? 0x40000000 : randoms[draws % randoms.size()];
      ++draws;
      return r;
    });
    SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, kPosition});
    State().hold() = 0;
  }
  // Writes the state words directly and leaves the counter and undo angle alone. A test that wants
  // a new shake must clear both, or the old turn would be held or undone first.
  void Enter(s32 resume, f32 amplitude, f32 hold) {
    State().mode() = 5;
    State().resume_mode() = resume;
    State().shake_amplitude() = amplitude;
    State().shake_period() = hold;
  }
  // The three working words lie side by side, fraction, undo, counter, matching the offsets 0, 4
  // and 8 that the handler uses.
  Ref<s32> Counter() { return {mem, 0x333960}; }
  Ref<f32> Undo() { return {mem, 0x33395C}; }
  Ref<f32> Fraction() { return {mem, 0x333958}; }
  f32 F(double v) const { return static_cast<f32>(P(v)); }
  // Divides by 2147483647, so the largest draw, 0x7FFFFFFF, gives exactly 1.
  f32 FractionOracle(u32 r) const { return F(r / P(2147483648.0 - 1.0)); }
  // Keeps the handler's order of operations: difference, then scale, then amplitude. Another order
  // could round differently and fail the bit comparisons.
  f32 AngleOracle(f32 f, f32 amplitude) const {
    const double centre =
        f < testing::kShakeAtFraction ? testing::kShakeAtCentre : testing::kShakeRightCentre;
    return F(P(testing::kShakeAngleScale * P(f - centre)) * amplitude);
  }
  // Allows a small tolerance because a turn followed by its opposite leaves rounding in the rows.
  // The position row is not checked here.
  void ExpectIdentityTurn() {
    const Rows m = Matrix();
    const Rows identity{Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, kPosition};
    for (u32 r = 0; r < 3; ++r) {
      for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], identity[r][c], 1e-5f) << r << c;
    }
  }

  static constexpr Vec kPosition{4, 5, 6};
  std::vector<u32> randoms;
  u32 draws = 0;

 private:
  std::unique_ptr<Fake<u32()>> random_;
};

TEST_F(CameraShake, CameraModeShakeNewTurnsByHoldTime) {
  struct Case {
    f32 hold;
    u32 frames;
    std::vector<u32> draws_after;  // the draws after each frame
    std::vector<s32> counters;
  };
  // Counters are read after the frame's decrement. A hold of 3 draws in frames 1, 4 and 7 and
  // stores 2 in each of them; 3.9 is cut to 3 and behaves the same.
  const Case cases[] = {
      {1, 4, {1, 2, 3, 4}, {0, 0, 0, 0}},
      {3, 7, {1, 1, 1, 2, 2, 2, 3}, {2, 1, 0, 2, 1, 0, 2}},
      {3.9f, 4, {1, 1, 1, 2}, {2, 1, 0, 2}},
      // Below 1: the counter passes 0 and the turn stays applied for good.
      {0.5f, 5, {1, 1, 1, 1, 1}, {-1, -2, -3, -4, -5}},
  };
  randoms = {0x10000000, 0x70000000, 0x30000000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    Enter(0, 1.0f, c.hold);
    draws = 0;
    // Counter and undo are cleared so that the first frame of each case draws at once and has no
    // earlier turn to take back.
    Counter() = 0;
    Undo() = 0;
    for (u32 frame = 0; frame < c.frames; ++frame) {
      Run(kShake);
      EXPECT_EQ(draws, c.draws_after[frame]) << frame;
      EXPECT_EQ(s32{Counter()}, c.counters[frame]) << frame;
      EXPECT_EQ(s32{State().mode()}, 5);
      EXPECT_EQ(Matrix()[3], kPosition) << "the frame is back at its position";
    }
  }
}

TEST_F(CameraShake, CameraModeShakeAngleAndAxisAgainstTheOracle) {
  struct Case {
    u32 random;
    f32 amplitude;
  };
  // At-row turns below the fraction, right-row turns above; an amplitude under the
  // threshold still turns.
  const Case cases[] = {{123456789, 3.0f}, {1987654321, 2.5f}, {1073741823, 1.7f},
                        {5, 0.00005f},     {987654321, 2.9f},  {1500000001, 1.3f},
                        {77777777, 3.7f},  {100000007, 3.33f}};
  std::vector<u32> angles;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.random);
      randoms = {c.random};
      draws = 0;
      // The previous case leaves its turn in the matrix, so the rows are set afresh before the
      // next one.
      SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, kPosition});
      Enter(0, c.amplitude, 2);
      Counter() = 0;
      Undo() = 0;
      Run(kShake);
      EXPECT_EQ(draws, 1u);
      const f32 f = FractionOracle(c.random);
      const f32 a = AngleOracle(f, c.amplitude);
      // Compared bit for bit, since a tolerance would hide a wrong rounding step.
      EXPECT_EQ(Bits(Fraction()), Bits(f));
      EXPECT_EQ(Bits(Undo()), Bits(-a)) << "the undo angle is the turn negated";
      // The hold of 2 less the decrement made in the turning frame itself.
      EXPECT_EQ(s32{Counter()}, 1);
      // The turn is about the at row (z) or the right row (x), the other row kept.
      const Rows m = Matrix();
      if (f < testing::kShakeAtFraction) {
        EXPECT_EQ(m[2], (Vec{0, 0, 1}));
      } else {
        EXPECT_EQ(m[0], (Vec{1, 0, 0}));
      }
      EXPECT_EQ(m[3], kPosition);
      angles.push_back(Bits(Undo()));
    }
  });
  bool differ = false;
  // Each setting adds one angle per case, so an angle and its partner one table length later
  // differ in the setting alone. If all pairs agreed, the cases could not show that the handler
  // follows the setting.
  for (size_t i = 0; i < std::size(cases); ++i) differ |= angles[i] != angles[i + std::size(cases)];
  EXPECT_TRUE(differ) << "the settings round an angle apart";
}

TEST_F(CameraShake, CameraModeShakeRunsTheResumedModeOnlyInTurnFrames) {
  // Look-at calls are recorded, which makes each run of the resumed subject mode countable.
  FakeLookAt();
  State().selection() = 0;
  randoms = {0x10000000, 0x70000000};
  struct Case {
    s32 resume;
    u32 look_ats;
  };
  // Three turns with a hold of 1: the first undoes nothing, the other two run the mode.
  const Case cases[] = {{0, 0}, {5, 0}, {1, 2}, {-1, 0}, {6, 0}};
  // Modes 0, 5, -1 and 6 fall outside the resumable range 1 to 4 and run nothing. Mode 1 makes one
  // look-at in each of the two frames that undo a turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resume);
    Enter(c.resume, 1.0f, 1.0f);
    Counter() = 0;
    Undo() = 0;
    look_ats.clear();
    for (int frame = 0; frame < 3; ++frame) Run(kShake);
    EXPECT_EQ(look_ats.size(), c.look_ats);
    EXPECT_EQ(s32{State().mode()}, 5);
    EXPECT_EQ(s32{State().resume_mode()}, c.resume);
  }
  // A table word of no case is called.
  u32 called = 0;
  Fake<void()> elsewhere([&] { ++called; });
  // The resume table starts at mode 1, so the word at offset 4 belongs to mode 2.
  env().Store<u32>(kCameraResumeTable + 4, elsewhere.address());
  Enter(2, 1.0f, 1.0f);
  Counter() = 0;
  Undo() = 0;
  // The first run turns without anything to undo; the second undoes that turn and reaches the
  // changed table word.
  Run(kShake);
  Run(kShake);
  EXPECT_EQ(called, 1u);
  EXPECT_EQ(s32{State().mode()}, 2) << "the jump does not come back to the shake";
}

TEST_F(CameraShake, CameraModeShakeEndsIntoTheResumeModeWithTheTurnUndone) {
  randoms = {0x10000000, 0x70000000, 0x50000000};
  Enter(2, 1.0f, 2.0f);
  Counter() = 0;
  Undo() = 0;
  // With a hold of 2 the frames leave the counter at 1, 0 and 1. The third undoes the first turn
  // and draws the second, so a turn is still applied when the shake is cleared.
  for (int frame = 0; frame < 3; ++frame) Run(kShake);
  EXPECT_NE(f32{Undo()}, 0.0f);
  // Cleared: the shake ends at the next frame whose counter is 0.
  CallCdecl(sym::game::CameraStateClearMode5.address);
  Run(kShake);
  EXPECT_EQ(s32{State().mode()}, 5) << "the counter was not 0";
  Run(kShake);
  EXPECT_EQ(s32{State().mode()}, 2);
  EXPECT_EQ(f32{Undo()}, 0.0f);
  EXPECT_EQ(f32{Fraction()}, 0.0f);
  EXPECT_EQ(s32{Counter()}, 0);
  // The ending frame undoes the second turn but draws no third value.
  EXPECT_EQ(draws, 2u);
  ExpectIdentityTurn();
  EXPECT_EQ(Matrix()[3], kPosition);
  // Ended at once when entered with both parameters under the threshold.
  Enter(1, 0.00005f, -0.00005f);
  Run(kShake);
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(draws, 2u);
}

TEST_F(CameraShake, CameraModeShakeDoesNothingWithoutACamera) {
  Enter(1, 1.0f, 1.0f);
  Counter() = 0;
  CallCdecl(sym::game::CameraStateDestroy.address);
  State().camera() = 0;
  Run(kShake);
  // The dispatch consults the mode table even without a camera, so the shake is reached and has to
  // return by itself.
  Run(kDispatch);
  EXPECT_EQ(draws, 0u);
  EXPECT_EQ(s32{Counter()}, 0);
  EXPECT_EQ(s32{State().mode()}, 5);
}

// Records the offset pairs instead of applying them. The camera's own offsets stay as SetOffsets
// wrote them, so each case starts from known values.
class CameraDispatch : public CameraShake {
 protected:
  void SetUp() override {
    CameraShake::SetUp();
    offsets_ = std::make_unique<Fake<u32(u32, u32)>>(
        sym::game::CameraSetViewOffset.address, [this](Env& g, u32 camera, u32 pair) {
          EXPECT_EQ(camera, this->camera());
          offsets.push_back({g.Load<f32>(pair), g.Load<f32>(pair + 4)});
          return camera;
        });
  }
  void SetOffsets(f32 cx, f32 cy, f32 wx, f32 wy) {
    const Camera c = env()[Guest<Camera>{camera()}];
    c.offset_x() = cx;
    c.offset_y() = cy;
    State().view_offset_x() = wx;
    State().view_offset_y() = wy;
  }
  std::vector<std::array<f32, 2>> offsets;

 private:
  std::unique_ptr<Fake<u32(u32, u32)>> offsets_;
};

TEST_F(CameraDispatch, CameraModeDispatchEasesOrSnapsEachOffsetComponent) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const f32 t = 0.0001f;  // the threshold
  struct Case {
    f32 cx, cy, wx, wy;
    bool call;
    bool snap_x, snap_y;
  };
  // A component that already matches counts as a snap, because the pair is passed whole once
  // either part differs. A difference of exactly t snaps and one of 2t eases. The NaN row expects
  // x to ease and y to snap.
  const Case cases[] = {
      {1, 2, 1, 2, false, false, false},
      {1, 2, 2.3f, 2, true, false, true},
      {1, 2, 1, -0.7f, true, true, false},
      {0.3f, -1, 1.9f, 5, true, false, false},
      {0, 0, t, -t, true, true, true},
      {0, 0, 2 * t, 0, true, false, true},
      {1, 1, nan, nan, true, false, true},
      {0.17f, 3.3f, 2.9f, -1.1f, true, false, false},
      {-5.3f, 0.7f, 1.01f, 0.123f, true, false, false},
      {0.37f, 0, 9.04f, 0, true, false, true},
  };
  // Mode 6 has no handler, which leaves the offset step as the dispatch's whole effect.
  State().mode() = 6;
  std::vector<u32> eased;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.wx << " " << c.wy);
      SetOffsets(c.cx, c.cy, c.wx, c.wy);
      offsets.clear();
      Run(kDispatch);
      ASSERT_EQ(offsets.size(), c.call ? 1u : 0u);
      if (!c.call) continue;
      const double d = testing::kOffsetDivisor;
      // Rounds after the subtraction, after the division and after the sum, as the dispatch does.
      const f32 nx = c.snap_x ? c.wx : F(c.cx + P(P(double{c.wx} - c.cx) / d));
      const f32 ny = c.snap_y ? c.wy : F(c.cy + P(P(double{c.wy} - c.cy) / d));
      EXPECT_EQ(Bits(offsets[0][0]), Bits(nx));
      EXPECT_EQ(Bits(offsets[0][1]), Bits(ny));
      eased.push_back(Bits(offsets[0][0]));
    }
  });
  bool differ = false;
  // The first half of the list comes from one precision setting and the second half from the
  // other, in the same case order.
  const size_t n = eased.size() / 2;
  for (size_t i = 0; i < n; ++i) differ |= eased[i] != eased[i + n];
  EXPECT_TRUE(differ) << "the settings round the easing apart";
}

TEST_F(CameraDispatch, CameraModeDispatchRunsTheModeThroughTheTable) {
  FakeLookAt();
  State().selection() = 0;
  State().path_id() = 1;
  State().rate() = 0.1f;
  // Equal offsets keep the easing step out of this loop.
  SetOffsets(0, 0, 0, 0);
  for (s32 mode = 0; mode <= 5; ++mode) {
    SCOPED_TRACE(mode);
    State().mode() = mode;
    if (mode == 5) Enter(1, 1, 1);
    look_ats.clear();
    draws = 0;
    Run(kDispatch);
    // Modes 0 to 4 each look at their target once. The shake's first turn has nothing to undo, so
    // it draws one value and does not run its resumed mode.
    EXPECT_EQ(look_ats.size(), mode == 5 ? 0u : 1u);
    EXPECT_EQ(draws, mode == 5 ? 1u : 0u);
  }
  // Modes above 5, negative ones too, run nothing.
  u32 called = 0;
  Fake<void()> elsewhere([&] { ++called; });
  // Offset 24 is the word just past the six mode entries. Without the range check mode 6 would
  // read it and call the fake.
  env().Store<u32>(kCameraModeTable + 24, elsewhere.address());
  for (const s32 mode : {6, -1, 100}) {
    State().mode() = mode;
    look_ats.clear();
    Run(kDispatch);
    EXPECT_TRUE(look_ats.empty());
  }
  EXPECT_EQ(called, 0u);
  // A foreign word is called, with or without a camera; the offset is left alone without.
  env().Store<u32>(kCameraModeTable + 8, elsewhere.address());
  State().mode() = 2;
  SetOffsets(0, 0, 1, 1);
  offsets.clear();
  State().camera() = 0;
  Run(kDispatch);
  EXPECT_EQ(called, 1u);
  EXPECT_TRUE(offsets.empty());
  // The table is read: mode 4's word naming the subject block runs a handler that refuses.
  State().camera() = camera();
  // Offset 16 is mode 4's word. That mode made a look-at in the loop above, so none here shows
  // that the table word picks the handler, not the mode number.
  env().Store<u32>(kCameraModeTable + 16, testing::kModeBlocks[1]);
  State().mode() = 4;
  look_ats.clear();
  Run(kDispatch);
  EXPECT_TRUE(look_ats.empty());
}

// Runs moves and shakes from their start calls through the dispatch, with no look-at or offset
// fakes of its own. The orbit starts at yaw 30, pitch 10 and distance 50 around the subject.
class CameraRuns : public CameraShake {
 protected:
  void SetUp() override {
    CameraShake::SetUp();
    controller = Allocate(CameraController::kSize);
    for (u32 i = 0; i < CameraController::kSize; i += 4) env().Store<u32>(controller + i, 0);
    Subject().x() = 10;
    Subject().z() = -5;
    State().selection() = 0;
    State().mode() = 1;
    SetOrbitValues({10, 0, -5}, 30, 10, 50);
    // Builds the matrix from the orbit values, so the frame and its matrix agree before the first
    // dispatch.
    CallCdecl(sym::game::CameraLookAt.address, subject, 0u);
  }
  void Frames(u32 count) {
    for (u32 i = 0; i < count; ++i) Run(kDispatch);
  }
  Vec Eye() { return {Frame().eye_x(), Frame().eye_y(), Frame().eye_z()}; }
  u32 controller = 0;
};

TEST_F(CameraRuns, AnOrbitMoveStartedByApplyFlagGroupAArrivesInMode1) {
  env().Store<f32>(kCameraFrameDelta.address, 16.0f);
  // The first three values are added to the starting orbit: 30 + 20 = 50 yaw, 10 + 5 = 15 pitch
  // and 50 + 10 = 60 distance.
  EXPECT_EQ(CallThiscall(sym::game::ApplyFlagGroupA.address, controller, 20.0f, 5.0f, 10.0f, 40.0f),
            1u);
  EXPECT_EQ(s32{State().mode()}, 3);
  u32 frames = 0;
  // The limit of 200 keeps a move that does not arrive from hanging the test; the mode check after
  // the loop then fails.
  while (State().mode() == 3 && frames < 200) {
    Run(kDispatch);
    ++frames;
  }
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_GT(frames, 20u);
  EXPECT_NEAR(Frame().yaw(), 50.0f, kArrival);
  EXPECT_NEAR(Frame().pitch(), 15.0f, kArrival);
  EXPECT_NEAR(Frame().distance(), 60.0f, kArrival);
  EXPECT_EQ(Matrix()[3], Eye());
}

TEST_F(CameraRuns, AZoomFrom10To20ArrivesInThreeFrames) {
  Frame().distance() = 10;
  env().Store<f32>(kCameraFrameDelta.address, 1000.0f);
  EXPECT_EQ(CallThiscall(sym::game::ApplyFlagGroupD.address, controller, 10.0f, 4.0f), 1u);
  // Each frame adds 4: 10, 14, 18. The third step would reach 22 but stops at the goal of 20, and
  // the mode then returns to 1.
  for (const f32 want : {14.0f, 18.0f, 20.0f}) {
    EXPECT_EQ(s32{State().mode()}, 4);
    Run(kDispatch);
    EXPECT_EQ(f32{Frame().distance()}, want);
  }
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(Matrix()[3], Eye());
}

TEST_F(CameraRuns, AShakeEnteredFromMode3EndsInMode3AtTheFramesPosition) {
  env().Store<f32>(kCameraFrameDelta.address, 16.0f);
  CallThiscall(sym::game::ApplyFlagGroupA.address, controller, 90.0f, 0.0f, 0.0f, 10.0f);
  Frames(3);
  // The shake must interrupt a move still under way, or there would be no mode 3 to come back to.
  ASSERT_EQ(s32{State().mode()}, 3);
  randoms = {0x10000000, 0x70000000, 0x50000000};
  CallThiscall(sym::game::CameraEnterMode5.address, kSelf, 1.5f, 2.0f);
  Frames(7);
  EXPECT_EQ(s32{State().mode()}, 5);
  CallThiscall(sym::game::CameraClearMode5.address, kSelf);
  // Seven frames with a hold of 2 leave the counter at 1. One more frame brings it to 0, and the
  // second ends the shake.
  Frames(2);
  EXPECT_EQ(s32{State().mode()}, 3);
  EXPECT_GT(f32{Frame().yaw()}, 30.0f) << "the move went on during the shake";
  const Vec eye = Eye();
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(Matrix()[3][i], eye[i], 1e-4f) << i;
  // No turn is left: the rows are the look-at's own.
  const Rows shaken = Matrix();
  CallCdecl(sym::game::CameraLookAt.address, 0x3338F0u, 0u);
  for (u32 r = 0; r < 3; ++r) {
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(shaken[r][c], Matrix()[r][c], 1e-4f) << r << c;
  }
}

}  // namespace
}  // namespace qv::game::camera_shake_test
