// The stage controller's sub-steps: marker phases and the placement, the lifts, the variant
// sequence's odds, drops and camera cuts, the rotating group's gate, bounce and corners, the
// pieces' launch, flight and landing, the marker slots, the contact test and the drawing;
// and the outside input that must not fault: missing children, spots and objects.

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/stage_controller.h"
#include "game/common/image_data.h"
#include "game/testing/stage_fixture.h"

namespace qv::game::stage_steps_test {
namespace {

using testing::SceneCall;
using testing::StageFixture;

// These match the ids of lifts 0 and 1, with which the sequence compares the actor's id to tell
// the areas apart.
constexpr u32 kAreaA = 0x4000004;
constexpr u32 kAreaB = 0x4000003;

class StageSteps : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    Create();
    // A late clock lets the tests date stamps back by up to 30000 ms without going below zero.
    SetTime(100000);
  }
  StagePiece Piece(u32 j) {
    Env g = env();
    return PieceOf(g, Guest<StageController>{self}, j);
  }
  StageMarker Marker(u32 i) {
    Env g = env();
    return MarkerOf(g, Guest<StageController>{self}, i);
  }
  StageLift Lift(u32 i) {
    Env g = env();
    return LiftOf(g, Guest<StageController>{self}, i);
  }
  std::vector<u32> Handles(std::string_view name) {
    std::vector<u32> out;
    // Word 0 of a handle call is the table and word 1 the handle, so this helper suits only calls
    // with that argument order.
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[1]);
    return out;
  }
};

TEST_F(StageSteps, StageControllerRunMarkersHoldsOutsideAndShowsInside) {
  C().marker_phase() = 1;
  C().cycle() = 0;
  Actor().id() = 0;
  Method("game::StageControllerRunMarkers");
  // Outside the areas the stamp is held 8000 ms in the past, so an actor who then enters has only
  // the rest of the wait left.
  EXPECT_EQ(C().stage_stamp(), time_ms - 8000);
  // Inside for 12000 ms: 8000 + 12000 = 20000, not more than the limit.
  Actor().id() = kAreaA;
  SetTime(time_ms + 12000);
  Method("game::StageControllerRunMarkers");
  EXPECT_EQ(C().marker_phase(), 1u);
  // Each marker draws within its own block of 26 spots: 25 % 26 = 25, 0 % 26 + 26 = 26 and 25 % 26
  // + 52 = 77.
  ScriptRandom({25, 0, 25});
  SetTime(time_ms + 1);
  Method("game::StageControllerRunMarkers");
  EXPECT_EQ(C().marker_phase(), 2u);
  EXPECT_EQ(Marker(0).spot(), 25u);
  EXPECT_EQ(Marker(1).spot(), 26u);
  EXPECT_EQ(Marker(2).spot(), 77u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(Marker(i).state(), 1u);
    EXPECT_TRUE(ObjectOf(Marker(i).handle()).in_world());
  }
  // The fixture sets its spots 10 apart in x, so spot 77 lies at 770.
  EXPECT_EQ(Marker(2).position()[0], 770.0f);
  EXPECT_EQ(Marker(2).position()[2], 5.0f);
}

// The large draws check that the remainder is unsigned. 0xFFFFFFFF % 26 is 21, where a signed
// remainder would give -1; 0x80000000 % 13 is 11, so the third key of the last case is 37.
TEST_F(StageSteps, StageControllerRunMarkersKeysStayInTheirRanges) {
  struct Case {
    u32 phase;
    u32 focus;
    std::vector<u32> randoms;
    std::vector<u32> keys;
  };
  const Case cases[] = {
      {1, kAreaA, {0, 0, 0}, {0, 26, 52}},
      {1, kAreaA, {0xFFFFFFFF, 51, 25}, {0xFFFFFFFFu % 26, 51 % 26 + 26, 77}},
      {3, kAreaB, {12, 13, 0x80000000u}, {12, 13, 0x80000000u % 13 + 26}},
  };
  for (const Case& c : cases) {
    C().marker_phase() = c.phase;
    // Well past the 20000 ms limit, so each case places its markers on the first call.
    C().stage_stamp() = time_ms - 30000;
    Actor().id() = c.focus;
    ScriptRandom(c.randoms);
    Method("game::StageControllerRunMarkers");
    // Phase 1 fills markers 0 to 2 from blocks of 26 spots, phase 3 fills markers 3 to 5 from
    // blocks of 13.
    const u32 first = c.phase == 1 ? 0 : 3;
    for (u32 r = 0; r < 3; ++r) EXPECT_EQ(Marker(first + r).spot(), c.keys[r]);
  }
}

TEST_F(StageSteps, StageControllerRunMarkersTimesOutBeforeCountingAndCompletes) {
  C().marker_phase() = 2;
  for (u32 i = 0; i < 3; ++i) Marker(i).state() = 2;
  // One millisecond over the limit. All three markers are already collected, so this shows that
  // the time-out wins over the completed count.
  C().stage_stamp() = time_ms - 20001;
  Method("game::StageControllerRunMarkers");
  EXPECT_EQ(C().marker_phase(), 1u);
  EXPECT_EQ(Marker(0).state(), 4u);
  EXPECT_EQ(Lift(1).state(), 5u) << "no marker in state 2 after the time-out";
  // The stamp is not set again here: completion in this second half relies on the time-out having
  // renewed it.
  C().marker_phase() = 2;
  for (u32 i = 0; i < 3; ++i) Marker(i).state() = 2;
  ClearLog();
  Method("game::StageControllerRunMarkers");
  EXPECT_EQ(C().marker_phase(), 3u);
  EXPECT_EQ(Lift(1).state(), 2u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001B, 0}}}));
}

TEST_F(StageSteps, StageControllerPlacePiecesRetiresFlyingAndNearPieces) {
  Env g = env();
  // A piece in flight is retired wherever it is, hence the far position; a landed one, in state 3,
  // only when it is near the placement.
  Piece(0).state() = 2;
  for (u32 k = 0; k < 3; ++k) Piece(0).position()[k] = 10000.0f;
  Piece(1).state() = 3;
  Piece(1).position()[0] = 290.0f;
  Piece(1).position()[1] = 10.0f;
  Piece(1).position()[2] = 5.0f;
  Piece(2).state() = 3;
  Piece(2).position()[0] = 100.0f;
  Method("game::StageControllerPlacePieces");
  EXPECT_EQ(Piece(0).state(), 5u);
  EXPECT_EQ(Piece(1).state(), 5u);
  EXPECT_EQ(Piece(2).state(), 3u);
  // Variant 0 faces spot 29 (290, home y, 5) from home (305, 10, -524).
  const u32 m = FrameOf(0x2000100) + 16;
  // 290 - 305 = -15 and 5 - (-524) = 529. Home's y is used for both ends, so the direction is
  // level and its length needs only x and z.
  const f32 dx = -15.0f, dz = 529.0f;
  const f32 len = std::sqrt(dx * dx + dz * dz);
  EXPECT_NEAR(g.Load<f32>(m + 32), dx / len, 1e-6);
  EXPECT_NEAR(g.Load<f32>(m + 40), dz / len, 1e-6);
  EXPECT_EQ(g.Load<f32>(m + 36), 0.0f);
  EXPECT_TRUE(ObjectOf(0x2000100).in_world());
  EXPECT_FALSE(ObjectOf(0x2000102).in_world());
}

// The actor's id must change to area B's, and the order of the position reads shows that the lifts
// are stepped from the highest index down. Lift 0 is in state 0 and makes no read.
TEST_F(StageSteps, StageControllerRunLiftsSwapsTheAreaAndStepsTwoOneZero) {
  Actor().id() = 0x4000085;
  Lift(0).state() = 0;
  Lift(1).state() = 3;
  Lift(2).state() = 3;
  Lift(1).height() = 2.0f;
  Lift(2).height() = 3.0f;
  Method("game::StageControllerRunLifts");
  EXPECT_EQ(Actor().id(), 0x4000003u);
  EXPECT_EQ(Handles("HandleGetPosition"), (std::vector<u32>{0x2000106, 0x2000004}));
}

TEST_F(StageSteps, StageControllerRunLiftsClearsTheBodiesOnEveryLoweringCall) {
  ForEachPrecision([&] {
    Lift(1).state() = 2;
    Lift(1).height() = 13.0f;
    Lift(2).state() = 0;
    u32 calls = 0;
    ClearLog();
    // The bound of 100 calls ends the loop if the lift never leaves state 2, so a failure shows up
    // in the checks instead of hanging.
    while (Lift(1).state() == 2 && calls < 100) {
      Method("game::StageControllerRunLifts");
      ++calls;
    }
    EXPECT_EQ(Lift(1).state(), 1u);
    EXPECT_EQ(CountOf("SimBodyClearThunk"), 6 * calls);
    EXPECT_EQ(CountOf("SimBodyClearIfRunningThunk"), 6 * calls);
    // 13 - 0.25n first below 1.5.
    EXPECT_EQ(calls, 47u);
    EXPECT_EQ(Lift(1).height(), 1.25f);
    EXPECT_EQ(C().lift_stage(), 2u);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(Marker(i).state(), 4u);
  });
}

TEST_F(StageSteps, StageControllerRunLiftsJumpingPastTheWindowSwitchesNothing) {
  Lift(1).state() = 3;
  Lift(2).state() = 0;
  Lift(1).height() = 5.9f;
  // Enlarges the step, so that one call from 5.9 passes right over the window in which the switch
  // is made, while one from 4.0 lands in it.
  PlantF64At(0x2BAEF8, 3.0);
  // A value the lifts don't set themselves, so that an unchanged stage can be told from a
  // rewritten one.
  C().lift_stage() = 9;
  Method("game::StageControllerRunLifts");
  EXPECT_EQ(C().lift_stage(), 9u);
  EXPECT_TRUE(CallsOf("HandleSetInWorld").empty());
  Lift(1).height() = 4.0f;
  Method("game::StageControllerRunLifts");
  EXPECT_EQ(C().lift_stage(), 1u);
}

TEST_F(StageSteps, StageControllerRunSequenceIdleOdds) {
  // Without the end mark the idle state returns before it draws a number.
  ObjectOf(0x2000100).end_mark() = 1;
  struct Case {
    s32 cycle;
    u32 phase;
    u32 focus;
    u32 r;
    u32 state;
  };
  // The draws sit on both sides of each limit. At cycle 0 the limits are 70 and 95 and no spin is
  // possible; at cycle 2 a spin needs a draw below 23 and the drop limit falls to 60. Phase 2 bars
  // the spin even for a draw of 0, and a focus of 0 is in neither area.
  const Case cases[] = {
      {0, 1, kAreaA, 69, 2}, {0, 1, kAreaA, 70, 0}, {0, 1, kAreaA, 95, 0}, {0, 1, kAreaA, 96, 1},
      {0, 1, 0, 69, 0},      {0, 1, kAreaA, 0, 2},  {2, 1, kAreaA, 22, 3}, {2, 1, kAreaA, 23, 2},
      {2, 2, kAreaA, 0, 2},  {2, 3, 0, 60, 0},      {2, 3, 0, 96, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        ::testing::PrintToString(std::vector<u32>{static_cast<u32>(c.cycle), c.phase, c.r}));
    // Each case changes the state, so it is put back to idle before the next one.
    C().sequence() = 0;
    C().cycle() = c.cycle;
    C().marker_phase() = c.phase;
    Actor().id() = c.focus;
    ScriptRandom({c.r});
    Method("game::StageControllerRunSequence");
    EXPECT_EQ(C().sequence(), c.state);
  }
}

TEST_F(StageSteps, StageControllerRunSequenceDropsWrapAndSecondDrops) {
  struct Case {
    u32 area;
    u32 spot;
    u32 r;
    bool second;
    u32 second_spot;
  };
  // At cycle 1 the range is 14 - 3 = 11, so these draws pass through unchanged and the second spot
  // is the first plus r - 2, wrapped at 80 or 40. From spot 79 a draw of 3 gives 80, hence 0. A
  // draw of 2 is the same spot and 5 is too high, so neither drops a second piece.
  const Case cases[] = {
      {kAreaA, 0, 0, true, 78}, {kAreaA, 0, 1, true, 79}, {kAreaA, 0, 2, false, 0},
      {kAreaA, 79, 3, true, 0}, {kAreaA, 5, 4, true, 7},  {kAreaA, 5, 5, false, 0},
      {kAreaB, 39, 4, true, 1}, {kAreaB, 0, 0, true, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    // Frees every piece, so that the first drop takes piece 0 and the second takes piece 1.
    for (u32 j = 0; j < 48; ++j) Piece(j).state() = 0;
    C().sequence() = 3;
    C().cycle() = 1;
    C().sequence_stamp() = time_ms - 891;
    Actor().id() = c.area;
    Actor().spot() = c.spot;
    ScriptRandom({c.r});
    Method("game::StageControllerRunSequence");
    EXPECT_EQ(Piece(0).state(), 1u);
    EXPECT_EQ(Piece(0).spot(), c.spot);
    EXPECT_EQ(Piece(1).state(), c.second ? 1u : 0u);
    if (c.second) {
      EXPECT_EQ(Piece(1).spot(), c.second_spot);
      EXPECT_EQ(Piece(1).area(), c.area);
    }
  }
  // All 48 taken: nothing is dropped.
  for (u32 j = 0; j < 48; ++j) Piece(j).state() = 3;
  // A drop renews the stamp, so it must be dated back again; otherwise the check would pass merely
  // because no drop was due.
  C().sequence_stamp() = time_ms - 891;
  Method("game::StageControllerRunSequence");
  for (u32 j = 0; j < 48; ++j) EXPECT_EQ(Piece(j).state(), 3u);
}

TEST_F(StageSteps, StageControllerRunSequenceCutsOnceAndOnlyWithACamera) {
  Env g = env();
  for (u32 j = 0; j < 48; ++j) Piece(j).state() = 0;
  Actor().position()[0] = 100.0f;
  C().sequence() = 7;
  // Without a camera the closing state must still move on to 8, but leave the flag at 0 so that a
  // cut stays possible.
  RemoveCamera();
  Method("game::StageControllerRunSequence");
  EXPECT_TRUE(views.empty());
  EXPECT_EQ(g[kStageFirstCut], 0u);
  EXPECT_EQ(C().sequence(), 8u);
  World().camera_holder() = Guest<CameraController>{camera};
  C().sequence() = 7;
  Method("game::StageControllerRunSequence");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0][0], 0x8FFFFFFu);
  EXPECT_EQ(views[0][1], 5u);
  EXPECT_EQ(views[0][13], 10000u);
  EXPECT_EQ(views[0][17], 1u);
  EXPECT_EQ(views[0][31], 0x20003u);
  // The box's maximum x: focus x + 30.
  EXPECT_EQ(std::bit_cast<f32>(views[0][20]), 130.0f);
  EXPECT_EQ(shots[0][0], 1u);
  // The point and the 110 are the closing state's own constants; 6 and 7 are the yaw and pitch
  // read from the camera's frame, carried as raw float bits.
  EXPECT_EQ(std::bit_cast<f32>(shots[0][1]), 305.0f);
  EXPECT_EQ(std::bit_cast<f32>(shots[0][4]), 6.0f);
  EXPECT_EQ(std::bit_cast<f32>(shots[0][5]), 7.0f);
  EXPECT_EQ(std::bit_cast<f32>(shots[0][6]), 110.0f);
  EXPECT_EQ(g[kStageFirstCut], 1u);
  EXPECT_EQ(CountOf("ViewRecordB"), 1u);
  C().sequence() = 7;
  Method("game::StageControllerRunSequence");
  EXPECT_EQ(views.size(), 1u) << "the first cut runs once";
  // A refused shot block hands nothing to the camera but still marks the cut.
  g[kStageFirstCut] = 0;
  shot_refused = true;
  // The marker is taken only when it is 0, so it is cleared here to show that the refused cut
  // takes it again.
  Actor().marker() = 0;
  C().sequence() = 7;
  Method("game::StageControllerRunSequence");
  EXPECT_EQ(views.size(), 1u);
  EXPECT_EQ(g[kStageFirstCut], 1u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
}

TEST_F(StageSteps, StageControllerRotateTurnsEvery30MsUnlessBusy) {
  C().group_state() = 3;
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().group_state(), 0u);
  // Square A's corners with -0.0 in p1.x and p2.z.
  EXPECT_TRUE(std::signbit(f32{C().squares()[3]}));
  EXPECT_TRUE(std::signbit(f32{C().squares()[8]}));
  EXPECT_FALSE(std::signbit(f32{C().squares()[1]}));
  EXPECT_EQ(C().squares()[12], 69.0f);
  C().angle() = 10.0f;
  C().angle_step() = 0.5f;
  C().turn_stamp() = time_ms;
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().angle(), 10.0f);
  // Busy lets the turn run although no time has passed since the stamp.
  C().busy() = 1;
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().angle(), 10.5f);
  C().busy() = 0;
  SetTime(time_ms + 30);
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().angle(), 11.0f);
  // The square turn as the image has it: w0 scaled by c, w2 = w0 s (w1 is 0).
  EXPECT_EQ(C().squares()[0], 95.0f * 0.999961913f * 0.999961913f);
}

TEST_F(StageSteps, StageControllerRotateBouncesAtBothEndsAndPausesPast50) {
  Env g = env();
  // 89.8 + 0.5 passes the upper end at 90 and 0.2 - 0.5 passes the lower end at 0. In both cases
  // the step changes sign and the angle keeps its overshoot.
  for (const f32 start : {89.8f, 0.2f}) {
    C().group_state() = 0;
    C().angle() = start;
    C().angle_step() = start > 1.0f ? 0.5f : -0.5f;
    C().busy() = 1;
    // A leftover count shows that the bounce itself starts the pause from zero.
    g[kStagePauseCounter] = 7;
    Method("game::StageControllerRotate");
    EXPECT_EQ(C().group_state(), 1u);
    EXPECT_EQ(C().angle_step(), start > 1.0f ? -0.5f : 0.5f);
    EXPECT_EQ(g[kStagePauseCounter], 0u);
    EXPECT_FLOAT_EQ(C().angle(), start > 1.0f ? 90.3f : -0.3f) << "not wrapped";
  }
  // Fifty calls stay paused, and the 51st, the first to exceed 50, releases the group.
  for (u32 i = 1; i <= 50; ++i) {
    Method("game::StageControllerRotate");
    EXPECT_EQ(C().group_state(), 1u);
  }
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().group_state(), 4u);
  // A fast step wraps.
  C().group_state() = 0;
  C().angle() = 89.0f;
  // 89 + 1.5 = 90.5 becomes 0.5: at this step the angle goes round by 90 and does not bounce.
  C().angle_step() = 1.5f;
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().angle(), 0.5f);
}

TEST_F(StageSteps, StageControllerRotateStillBandTurnsObjectsButNotCorners) {
  // State 3 lays out the corners first, so the later checks compare against fresh values.
  C().group_state() = 3;
  Method("game::StageControllerRotate");
  // The step is small enough to count as still for the corners, which keep 95 and 0 exactly, while
  // the four objects are turned all the same.
  C().angle_step() = 0.05f;
  C().busy() = 1;
  ClearLog();
  Method("game::StageControllerRotate");
  EXPECT_EQ(C().squares()[0], 95.0f);
  EXPECT_EQ(C().squares()[2], 0.0f);
  EXPECT_EQ(CountOf("ObjectRotateInPlace"), 4u);
}

TEST_F(StageSteps, StageControllerRunPiecesLaunchFlightAndLanding) {
  Env g = env();
  SetTime(10000);
  // Marker 1 is shown on the spot that piece 0 aims for, so that piece must be taken back instead
  // of launched.
  Marker(1).spot() = 7;
  Marker(1).state() = 1;
  Piece(0).state() = 1;
  Piece(0).area() = kAreaA;
  Piece(0).spot() = 7;
  Piece(1).state() = 1;
  Piece(1).area() = kAreaA;
  Piece(1).spot() = 8;
  Piece(2).state() = 1;
  Piece(2).area() = kAreaA;
  Piece(2).spot() = 80;  // past area A's list
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(Piece(0).state(), 0u) << "a shown marker holds the spot";
  EXPECT_FALSE(ObjectOf(Piece(0).handle()).in_world());
  EXPECT_EQ(Piece(2).state(), 0u);
  const StagePiece p = Piece(1);
  EXPECT_EQ(p.state(), 2u);
  EXPECT_EQ(p.target()[0], 80.0f);
  EXPECT_EQ(p.position()[1], -1.0f);
  EXPECT_EQ(p.launch_speed(), 99.8f);
  // The flight is planned to last 2 seconds, so the x speed is (80 - 305) / 2 = -112.5. Launch
  // times are in seconds, so 10000 ms becomes 10.0.
  EXPECT_EQ(p.speed_x(), (80.0f - 305.0f) / 2.0f);
  EXPECT_EQ(p.launch_time(), 10.0f);
  EXPECT_TRUE(ObjectOf(p.handle()).in_world());
  // Landing needs the age and the height.
  p.position()[1] = 50.0f;
  SetTime(11000);
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(p.state(), 2u) << "too high";
  EXPECT_EQ(p.frame_time(), 11.0f);
  p.position()[1] = -10.0f;
  // At 11.1 s the piece is only 0.2 s old, so it flies on although it is low enough. At 11.2 s
  // with a launch at 10.0 both conditions hold.
  p.launch_time() = 10.9f;
  SetTime(11100);
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(p.state(), 2u) << "too young";
  p.position()[1] = -10.0f;
  p.launch_time() = 10.0f;
  SetTime(11200);
  ClearLog();
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(p.state(), 3u);
  // Landing snaps the piece to its target, and the object's matrix, 16 bytes into its frame with
  // the translation at 48, must agree.
  EXPECT_EQ(p.position()[0], 80.0f);
  EXPECT_NE(p.clone(), 0u);
  EXPECT_EQ(CountOf("LevelObjectCloneById"), 1u);
  EXPECT_EQ(g.Load<f32>(FrameOf(p.handle()) + 16 + 48), 80.0f);
}

TEST_F(StageSteps, StageControllerRunPiecesReadsTheClockOnceAndResetsWithoutAClone) {
  SetTime(6000);
  // Two pieces far apart in the list must get the same frame time.
  for (const u32 j : {3u, 9u}) {
    Piece(j).state() = 3;
    Piece(j).launch_time() = 0.0f;
    Piece(j).target()[0] = 1000.0f;
  }
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(Piece(3).frame_time(), 6.0f);
  EXPECT_EQ(Piece(9).frame_time(), 6.0f);
  EXPECT_EQ(Piece(3).state(), 4u);
  Piece(5).state() = 5;
  // With no clone to give back, the reset must still free the piece and must not restart any body.
  Piece(5).clone() = 0;
  ClearLog();
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(Piece(5).state(), 0u);
  EXPECT_EQ(CountOf("SimBodyRestartThunk"), 0u);
}

TEST_F(StageSteps, StageControllerUpdateMarkersCollectIgnoresHeightAndShrinks) {
  Actor().spot() = 4;
  // An empty box leaves the actor no size of its own, so the collection depends on the spot and
  // the flat distance of 9; the height of 1000 must not count.
  for (u32 k = 0; k < 6; ++k) Actor().box()[k] = 0.0f;
  Marker(0).state() = 1;
  Marker(0).spot() = 4;
  Marker(0).position()[0] = 9.0f;
  Marker(0).position()[1] = 1000.0f;
  Marker(0).position()[2] = 0.0f;
  Marker(1).state() = 1;
  Marker(1).spot() = 5;
  Method("game::StageControllerUpdateMarkers");
  EXPECT_EQ(Marker(0).state(), 2u);
  EXPECT_EQ(Marker(1).state(), 1u);
  Marker(2).state() = 2;
  // One shrink step of 0.05 from nothing, so the next call hides this marker, while marker 0 goes
  // from 1 to 0.95.
  Marker(2).scale()[1] = 0.05f;
  ClearLog();
  Method("game::StageControllerUpdateMarkers");
  EXPECT_EQ(Marker(0).scale()[1], 0.95f);
  EXPECT_EQ(Handles("HandleSetInWorld"), (std::vector<u32>{Marker(2).handle()}));
  // A fully shrunk marker stays in state 2 and is hidden again on the next call, so the log holds
  // two entries.
  Method("game::StageControllerUpdateMarkers");
  EXPECT_EQ(Marker(2).state(), 2u);
  EXPECT_EQ(Handles("HandleSetInWorld").size(), 2u);
}

TEST_F(StageSteps, StageControllerContactTestRunsTwelveTestsAPointAndSnapsOnce) {
  // Every triangle test reports a hit, so the count of 48, twelve for each of four points, shows
  // that a hit doesn't cut the tests short, and the action must still be applied once.
  contact_answer = 1;
  Actor().position()[0] = 3.0f;
  Method("game::StageControllerContactTest");
  EXPECT_EQ(CountOf("SegmentTriangleTest"), 48u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 1u);
  EXPECT_EQ(C().contact_fired(), 1u);
  // Of the two bits masked, the lowest must be set and the other clear.
  EXPECT_EQ(Actor().flags() & 5u, 1u);
  EXPECT_EQ(env().Load<f32>(actor + 256), 3.0f);
  EXPECT_EQ(CountOf("UpdateSoundSource"), 4u);
  const std::vector<SceneCall> tests = CallsOf("SegmentTriangleTest");
  // The first test of a point: corners 0, 1, 3 of the box.
  const u32 corners = tests[0].words[2];
  // Corners are 12 bytes apart, so offsets 12, 36 and 60 are corners 1, 3 and 5.
  EXPECT_EQ(tests[0].words[3], corners + 12);
  EXPECT_EQ(tests[0].words[4], corners + 36);
  EXPECT_EQ(tests[11].words[4], corners + 60);
  // contact_fired stays set, so a second call with the same hits must not apply the action again.
  ClearLog();
  Method("game::StageControllerContactTest");
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);
}

TEST_F(StageSteps, StageControllerDrawVolumesDrawsTheThreeLists) {
  Method("game::StageControllerDrawVolumes");
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].size(), 24u);
  EXPECT_EQ(drawn[1], (std::vector<u16>{0, 1, 0, 2, 0, 3, 0, 4}));
  // The last list returns to index 0, which closes its outline.
  EXPECT_EQ(drawn[2], (std::vector<u16>{0, 1, 2, 3, 0}));
  const std::vector<SceneCall> draws = CallsOf("Immediate3DDrawIndexed");
  EXPECT_EQ(draws[2].words[0], 2u);
  EXPECT_EQ(CountOf("Immediate3DEnd"), 3u);
  // A batch that doesn't open must be neither drawn nor ended.
  batch_opens = false;
  drawn.clear();
  ClearLog();
  Method("game::StageControllerDrawVolumes");
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(CountOf("Immediate3DEnd"), 0u);
}

// A level without its area children.
class StageWithoutAreas : public StageSteps {
 protected:
  void SetUp() override {
    // Must be set before the base set-up, which creates the controller and so looks for the areas.
    with_areas = false;
    StageSteps::SetUp();
  }
};

TEST_F(StageWithoutAreas, OutsideInputMissingChildrenSpotsAndObjectsDoNotFault) {
  EXPECT_EQ(C().spots_a(), 0u);
  Piece(0).state() = 1;
  Piece(0).area() = kAreaA;
  Piece(0).spot() = 3;
  Method("game::StageControllerRunPieces");
  EXPECT_EQ(Piece(0).state(), 0u);
  C().marker_phase() = 1;
  C().stage_stamp() = time_ms - 30000;
  Actor().id() = kAreaA;
  Method("game::StageControllerRunMarkers");
  EXPECT_EQ(Marker(0).state(), 0u) << "a marker on a missing spot is not shown";
  Lift(1).state() = 4;
  Method("game::StageControllerRunLifts");
  C().stage() = 7;
  Actor().id() = kAreaA;
  Method("game::StageControllerUpdate");
  // A handle without an object. Busy is set below so that the turn really runs and reaches it.
  C().turners()[3] = 0x2FFFFFF;
  C().lift_stage() = 1;
  C().group_state() = 0;
  C().busy() = 1;
  Method("game::StageControllerRotate");
  Method("game::StageControllerContactTest");
  // From here on there is nothing to compare: the calls pass if they return with variant 0's
  // object absent.
  C().variants()[0] = 0x2FFFFFF;
  C().sequence() = 5;
  Method("game::StageControllerRunSequence");
  Method("game::StageControllerPlacePieces");
}

}  // namespace
}  // namespace qv::game::stage_steps_test
