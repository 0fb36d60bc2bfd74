// The assembly controller's engaged update, its moves and cinematic, and its engage and
// part selection, run for real over the planted tables.

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/assembly_fixture.h"

namespace qv::game::assembly_testing::assembly_steps_test {
namespace {

// Each row puts the controller in one part, either with that part's clip in ended or with a
// progress in animation_time, runs one update, and checks the calls made and the part shown
// afterwards. The checks after the loop cover state the rows do not look at: the step count, the
// shake, the idle word and what a second update may repeat.
TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateRunsEveryBlockOfThePlantedTables) {
  Create();
  struct Case {
    u32 part;
    // True puts the part's handle into ended before the update; false leaves ended empty, so
    // progress decides what the running part does.
    bool clip_ended;
    f64 progress;
    u32 moves;
    std::vector<std::string> calls;  // the log's names that matter, in order
    u32 current;                     // the part shown after
  };
  // Part 2 appears twice because the move counter chooses what follows it: with 1 move it goes on
  // to part 6, with 4 it detaches and goes to part 7. The R1 rows sit on both sides of a limit:
  // 0.08 still places the component, 0.11 no longer does.
  const std::vector<Case> cases = {
      {1, true, 0.0, 0, {"ComponentRefSetPosition"}, 4},             // E1
      {2, true, 0.0, 1, {"ComponentRefSetPosition"}, 6},             // E2, shake 10
      {2, true, 0.0, 4, {"SetFlagGroup", "ComponentRefDetach"}, 7},  // E2 after the fourth move
      {3, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E3: part 0 placed
      {4, true, 0.0, 0, {"ComponentRefMoveTo"}, 4},                  // E4
      {5, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E5
      {7, true, 0.0, 0, {"ComponentRefSetPosition"}, 0},             // E7
      {1, false, 0.08, 0, {"ComponentRefSetPosition"}, 1},           // R1 in its window
      {1, false, 0.11, 0, {}, 1},                                    // R1 past it
      {7, false, 0.99, 0, {}, 7},                                    // R7
  };
  for (const Case& k : cases) {
    C().current() = k.part;
    C().moves() = k.moves;
    C().steps_done() = 5;
    // The rows share one controller, so a shake or an ended clip left by one row would otherwise
    // reach the next.
    SetShake(0);
    ended.clear();
    if (k.clip_ended) ended.insert(PartHandle(k.part));
    animation_time = k.progress;
    ClearLog();
    Method("game::AssemblyControllerEngagedUpdate");
    std::vector<std::string> names;
    // The log may hold other calls as well, so only these four names are kept; their order and
    // number must then match the row exactly.
    for (const std::string& n : Names()) {
      if (n == "ComponentRefSetPosition" || n == "ComponentRefMoveTo" || n == "SetFlagGroup" ||
          n == "ComponentRefDetach")
        names.push_back(n);
    }
    EXPECT_EQ(names, k.calls) << k.part << " " << k.clip_ended;
    EXPECT_EQ(C().current(), k.current) << k.part << " " << k.clip_ended;
  }
  // E1 flips the steps and shakes with 30.
  C().current() = 1;
  // The step count is still the 5 set for the last row, which left it alone, so the -5 below is
  // that 5 with its sign turned.
  C().moves() = 0;
  ended = {PartHandle(1)};
  SetShake(0);
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().steps_done(), -5);
  EXPECT_EQ(Shake(), 30u);
  // E6 selects the next move's part and idles.
  C().current() = 6;
  // The 2 must turn up as the current part, and idle starts at 0 so that the 1 below can only come
  // from the update.
  C().next_move() = 2;
  C().idle() = 0;
  ended = {PartHandle(6)};
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().current(), 2u);
  EXPECT_EQ(C().idle(), 1u);
  // R5 flips a negative step count back once.
  C().current() = 5;
  C().steps_done() = -3;
  ended.clear();
  animation_time = 0.8;
  // Two updates run at the same progress. The first turns -3 into 3 and detaches; the second finds
  // a positive count and must do neither, or the count would be -3 again and the log would hold
  // two detaches.
  ClearLog();
  Method("game::AssemblyControllerEngagedUpdate");
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(C().steps_done(), 3);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
}

// A table word that names none of the known blocks is called as a function instead of being
// dropped. The planted function counts its calls, so one update must reach it exactly once.
TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateSendsAForeignWordToTheDispatcher) {
  Create();
  u32 called = 0;
  Fake<void()> away([&] { ++called; });
  // The entry one word past the table's start is the one read for part 2, which is why part 2 is
  // made current next.
  env().Store<u32>(0x813B5 + 4 * 1, away.address());
  C().current() = 2;
  Method("game::AssemblyControllerEngagedUpdate");
  EXPECT_EQ(called, 1u);
}

// An idle controller in part 0 takes next_move as its part only if the clock, the actor's index
// and, for move 3, both C slots allow it; otherwise it stays in part 0.
TEST_F(AssemblySteps, AssemblyControllerEngagedUpdatePicksTheNextMoveWhenIdle) {
  Create();
  C().current() = 0;
  C().idle() = 1;
  C().next_time() = time_ms;
  PlaceFocus(0.0f, 150.0f, 0.0f);
  ended = {PartHandle(0)};
  struct Case {
    u32 next;
    u8 c0, c1;
    u32 time;
    s32 index;
    u32 picked;
  };
  // The first row is picked at exactly next_time, 100000, while the fifth is one millisecond early
  // and is not. Either C slot in use keeps move 3 back, and index 20 keeps move 2 back although
  // its time has come.
  const Case cases[] = {
      {2, 0, 0, 100000, 0, 2}, {3, 0, 0, 100000, 0, 3}, {3, 1, 0, 100000, 0, 0},
      {3, 0, 1, 100000, 0, 0}, {2, 0, 0, 99999, 0, 0},  {2, 0, 0, 100000, 20, 0},
  };
  for (const Case& k : cases) {
    // A picked row leaves its part in current, so each row returns to part 0 and sets its own
    // limit before it runs.
    C().current() = 0;
    C().next_move() = k.next;
    C().next_time() = 100000;
    Slot(AssemblyController::kSlotsC, 0).active() = k.c0;
    Slot(AssemblyController::kSlotsC, 1).active() = k.c1;
    SetTime(k.time);
    Actor().index() = k.index;
    Method("game::AssemblyControllerEngagedUpdate");
    EXPECT_EQ(C().current(), k.picked) << k.next << " " << k.time << " " << k.index;
  }
}

// At progress 0.25 the direction goes through ComputeMotionVectorsC first; at 0.5 it is handed
// straight to ComputeMotionVectorsA. The logged addresses show which vector was used without
// looking at its numbers.
TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateSteersTheFocusRecordInIndex17) {
  Create();
  C().current() = 0;
  C().idle() = 0;
  Actor().index() = 17;
  struct Case {
    f64 time;
    u32 turns;
    u32 vector;  // the first argument of ComputeMotionVectorsA
  };
  const u32 direction = self + 1448;
  const Case cases[] = {{0.25, 1, 0}, {0.5, 0, direction}};
  for (const Case& k : cases) {
    animation_time = k.time;
    ClearLog();
    Method("game::AssemblyControllerEngagedUpdate");
    ASSERT_EQ(CallsOf("ComputeMotionVectorsB").size(), 1u);
    EXPECT_EQ(CallsOf("ComputeMotionVectorsC").size(), k.turns);
    const auto a = CallsOf("ComputeMotionVectorsA");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].words[0], actor + 944);
    // A zero in the row means the address is not known beforehand; for the turned vector it is
    // compared below with the first argument of the turn.
    if (k.vector != 0) {
      EXPECT_EQ(a[0].words[1], k.vector);
    }
    if (k.turns == 1) {
      EXPECT_EQ(CallsOf("ComputeMotionVectorsC")[0].words[1], direction);
      EXPECT_EQ(a[0].words[1], CallsOf("ComputeMotionVectorsC")[0].words[0]);
    }
  }
}

// Three frames run at the same progress, so a launch or a start that is not remembered would show
// up again in the log.
TEST_F(AssemblySteps, AssemblyControllerEngagedUpdateR3AndR4ActOnceAcrossFrames) {
  Create();
  PlaceFocus(-1136.0f, 123.0f, 60.0f);
  animation_time = 0.75;
  C().current() = 3;
  for (u32 frame = 0; frame < 3; ++frame) {
    C().idle() = 1;  // the slot byte alone holds the launch
    Method("game::AssemblyControllerEngagedUpdate");
  }
  EXPECT_EQ(CallsOf("ComponentRefSetMatrix").size(), 1u);
  EXPECT_EQ(Slot(AssemblyController::kSlotsC, 0).active(), 1);
  EXPECT_EQ(C().next_move(), 3u);
  // The clock stands still over the three frames, so this value would look the same after a second
  // launch; the count of ComponentRefSetMatrix calls is what rules one out.
  EXPECT_EQ(C().c_launch_end(), time_ms + 4000);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001F});
  C().current() = 4;
  ClearLog();
  for (u32 frame = 0; frame < 3; ++frame) {
    C().idle() = 1;  // the stepping byte alone holds the start
    Method("game::AssemblyControllerEngagedUpdate");
  }
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
  EXPECT_EQ(C().stepping(), 1);
  EXPECT_EQ(C().next_move(), 1u);
}

// AssemblyStartStepping turns the way from the start point to the focus into a whole number of
// equal steps; AssemblyStepHome then walks them forward in part 3 and back in part 4.
TEST_F(AssemblySteps, AssemblyStartSteppingSplitsTheWayIntoSteps) {
  Create();
  struct Case {
    f32 focus_x, focus_z;
    u32 count;
    // Step length times count gives the whole distance, so a remainder lengthens the steps instead
    // of being lost: 8 is 4 times 2, and 3 is 1 times 3.
    f32 step_x, step_z;
  };
  // The home at (-1136, 123, -31) with its at row along z: the start lies 10 ahead.
  const Case cases[] = {
      {-1136.0f, -13.0f, 4, 0.0f, 2.0f},  // 8 away: four steps of 2
      {-1133.0f, -21.0f, 1, 3.0f, 0.0f},  // 3 away: one step
      {-1135.0f, -21.0f, 0, 0.0f, 0.0f},  // closer than a step: a zero vector
  };
  for (const Case& k : cases) {
    // Indices 0, 5 and 10 get 1, which makes the first three rows the identity at four floats to a
    // row; floats 12 to 14 are the position. Ten ahead along z puts the start at z = -21.
    for (u32 i = 0; i < 12; ++i) C().home()[i] = i % 5 == 0 ? 1.0f : 0.0f;
    C().home()[12] = -1136.0f;
    C().home()[13] = 123.0f;
    C().home()[14] = -31.0f;
    // The row before ended with stepping at 1 and idle at 0, which are the values checked below,
    // so both are turned round first.
    C().stepping() = 0;
    C().idle() = 1;
    // The focus is placed at height 500 against the home's 123, yet the middle component of the
    // step must be 0: height takes no part in the way.
    PlaceFocus(k.focus_x, 500.0f, k.focus_z);
    Method("game::AssemblyStartStepping");
    EXPECT_EQ(C().step_count(), k.count) << k.focus_x;
    EXPECT_EQ(C().step_vector()[0], k.step_x) << k.focus_x;
    EXPECT_EQ(C().step_vector()[1], 0.0f);
    EXPECT_EQ(C().step_vector()[2], k.step_z) << k.focus_x;
    EXPECT_EQ(C().stepping(), 1) << "active even without a step";
    EXPECT_EQ(C().idle(), 0u);
    EXPECT_EQ(C().steps_done(), 0);
  }
  // Stepped in part 3 toward the count, at most once per 30 ms.
  C().current() = 3;
  // The last row left a zero vector and no steps done, so one step now moves the home by 1 along x
  // and nothing else.
  C().step_count() = 2;
  C().step_vector()[0] = 1.0f;
  C().step_time() = time_ms - 30;
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 0) << "30 ms is not more than 30";
  SetTime(time_ms + 1);
  Method("game::AssemblyStepHome");
  // This call comes at the same time as the step just taken, so it must leave the count at 1.
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 1);
  EXPECT_EQ(C().home()[12], -1135.0f);
  EXPECT_EQ(C().step_time(), time_ms);
  // And back in part 4.
  C().current() = 4;
  // 31 ms after the last step is past the limit again. The same vector is now taken away, which
  // brings x from -1135 back to -1136.
  SetTime(time_ms + 31);
  Method("game::AssemblyStepHome");
  EXPECT_EQ(C().steps_done(), 0);
  EXPECT_EQ(C().home()[12], -1136.0f);
}

// Walks the cinematic from step 4 to step 10 and shows at several steps what holds them and what
// lets them go. The step, the clock and the controller carry over from one check to the next, so
// the order of the checks matters.
TEST_F(AssemblySteps, AssemblyUpdateCinematicStepsThroughTheFraming) {
  Create();
  C().current() = 5;
  SetStep(4);
  animation_time = 1.5;  // at least the float 1.0, below 2.0
  SetShake(7);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 4) << "held while a shake runs";
  SetShake(0);
  // Step 4 needs no camera and passes at 1.5; step 5 then keeps waiting for one, even at 2.0.
  RemoveCamera();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5);
  animation_time = 2.0;
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5) << "no camera holds step 5";
  World().camera_holder() = Guest<CameraController>{camera};
  ClearLog();
  // Exactly 1.0 is enough to leave step 4, while part 5 still holds step 5 until 2.0.
  animation_time = 1.0;
  SetStep(4);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 5) << "part 5 short of 2.0";
  // Step 4 into 5 in one call: the camera moved, then the scene framed.
  animation_time = 2.0;
  SetStep(4);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 6);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
  // The clip time is read once and serves both steps. The camera is stepped and its frame read
  // before any value computed from that frame is applied.
  const std::vector<std::string> framing = {
      "HandleGetAnimationTime", "CameraStep",        "CameraGetFrame",
      "CameraApplyValueB",      "CameraApplyValueA", "CameraControllerZoom",
      "ShotAllocate",           "ViewRecordB",       "AddCameraZone"};
  std::vector<std::string> names;
  for (const std::string& n : Names()) {
    // Calls of these two names are dropped so that the comparison does not depend on how often
    // they are made.
    if (n != "BoxFromPoints" && n != "HandleIsFlagSet") names.push_back(n);
  }
  EXPECT_EQ(names, framing);
  // Ka - f6, Kb - f7, Ka - f8 with the frame 0..8.
  EXPECT_EQ(CallsOf("CameraApplyValueB")[0].words[1], std::bit_cast<u32>(20.0f - 6.0f));
  // Float arguments are logged as their bits, so the expected value is cast as well; here it is
  // 100 - 7 = 93.
  EXPECT_EQ(CallsOf("CameraApplyValueA")[0].words[1], std::bit_cast<u32>(100.0f - 7.0f));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], std::bit_cast<u32>(20.0f - 8.0f));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0], (std::vector<f32>{-1180.0f, 125.0f, 12.0f, 90.0f, 60.0f, 80.0f, 60.0f}));

  // Out of part 5: 6 after 1001 ms, 7 after 2001 more, straight into 8.
  C().current() = 0;
  // The wait counts from the stamp written on entering step 6: 1000 ms later the step still holds,
  // and one more makes 1001 and passes.
  SetTime(time_ms + 1000);
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 6);
  SetTime(time_ms + 1);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 7);
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1").size(), 0u);
  audio_answer = 1;
  // Step 7 ends and step 8 begins within one call: the fade starts, but the audio answer of 1
  // keeps the step from going further.
  SetTime(time_ms + 2001);
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 8) << "the audio frame holds step 8";
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1"),
            (std::vector<SceneCall>{{"ScreenFadeStartMode1", {1000, 0}}}));
  audio_answer = 0;
  // Leaving step 8 must turn this 0xFFFF into 0; the end of step 9 puts 0xFFFF back.
  Actor().marker() = 0xFFFF;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9);
  EXPECT_EQ(Actor().marker(), 0);
  EXPECT_EQ(CallsOf("CopyTransformState"),
            (std::vector<SceneCall>{{"CopyTransformState", {actor, 52}}}));
  // The frame's 6 is larger than the 5 it is taken from, so the value applied is -1, with no clamp
  // at 0.
  EXPECT_EQ(CallsOf("CameraApplyValueB")[0].words[1], std::bit_cast<u32>(5.0f - 6.0f));
  EXPECT_EQ(CallsOf("HandleSetFlag4").size(), 4u) << "the slots halted";
  EXPECT_EQ(C().idle(), 1u);

  // Step 9 waits for the finished rig and a camera; then the closing frame alone.
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9);
  C().finished() = 1;
  RemoveCamera();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 9) << "no camera holds step 9";
  World().camera_holder() = Guest<CameraController>{camera};
  shot_refused = true;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(StepNow(), 10) << "a refused shot record skips only the hand-over";
  EXPECT_EQ(CallsOf("AddCameraZone").size(), 0u);
  EXPECT_EQ(CallsOf("ViewRecordB").size(), 0u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
}

// Index 0 only raises the rearm byte; the reset itself waits until the index is 25. The values set
// first differ from the reset ones, so each checked field shows that the reset ran.
TEST_F(AssemblySteps, AssemblyUpdateCinematicRearmsWhenTheFocusRecordComesBack) {
  Create();
  C().next_move() = 2;
  C().current() = 2;
  C().moves() = 3;
  Slot(AssemblyController::kSlotsB, 0).active() = 1;
  C().c_step_length() = 0.7f;
  Actor().index() = 0;
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 1);
  Actor().index() = 25;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 0);
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 0u);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0);
  EXPECT_EQ(C().c_step_length(), 1.0f);
  std::vector<u32> released;
  // The first argument less the controller's address is the component's offset, so the list checks
  // which components are released and in what order.
  for (const SceneCall& c : CallsOf("ComponentRefRelease")) released.push_back(c.words[0] - self);
  EXPECT_EQ(released, (std::vector<u32>{768, 864, 1296, 1200}));
  // Slots by move counter 3: 1 and 2 done, 3 the next.
  EXPECT_EQ(CallsOf("UpdateAudioState").size(), 2u);
  // After the fourth move: no re-arm, the byte cleared all the same.
  C().moves() = 4;
  // With fewer moves, the raised byte would set next_move back to 1; after four moves the 2 must
  // survive.
  C().next_move() = 2;
  C().rearm() = 1;
  ClearLog();
  Method("game::AssemblyUpdateCinematic");
  EXPECT_EQ(C().rearm(), 0);
  EXPECT_EQ(C().next_move(), 2u);
  EXPECT_EQ(CallsOf("ComponentRefRelease").size(), 0u);
}

// Takes the engage from step 1 to step 4: the fade and the wait for the audio, the camera, the
// wait on the clock, then the first part. The step number records how far earlier calls have come.
TEST_F(AssemblySteps, AssemblyEngageRunsItsPhasesAndWaitsMoreThan1000Ms) {
  Create();
  SetStep(1);
  // Zero here means that the time found after step 3 can only have been written by the call.
  env()[kAssemblyCinematicStamp] = 0;
  Actor().marker() = 5;
  // An answer of 1 stops the call at step 2, before any camera work; the next call, with 0, goes
  // on from there without a second fade.
  audio_answer = 1;
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 2);
  EXPECT_EQ(Actor().marker(), 5) << "a set marker word stays";
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1"),
            (std::vector<SceneCall>{{"ScreenFadeStartMode1", {500, 0}}}));
  EXPECT_EQ(CallsOf("CameraStep").size(), 0u);
  audio_answer = 0;
  ClearLog();
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 3);
  EXPECT_EQ(env()[kAssemblyCinematicStamp], time_ms);
  EXPECT_EQ(Names(), (std::vector<std::string>{"AudioFrameAndClock", "ApplyFlagGroupB",
                                               "CameraStep", "CameraGetFrame", "CameraApplyValueB",
                                               "CameraApplyValueA", "CameraControllerZoom"}));
  EXPECT_EQ(CallsOf("CameraControllerZoom")[0].words[1], std::bit_cast<u32>(50.0f - 8.0f));
  SetTime(time_ms + 1000);
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 3) << "1000 ms is not more than 1000";
  SetTime(time_ms + 1);
  Method("game::AssemblyEngage");
  EXPECT_EQ(StepNow(), 4);
  // AssemblyControllerUpdate takes a nonzero next_move to mean engaged, so this 1 ends its calls
  // to AssemblyEngage and starts the engaged update.
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
  EXPECT_TRUE(Shown(PartHandle(5)));
  EXPECT_FALSE(Shown(0x2000420)) << "the high area's object out of the world";
  EXPECT_EQ(env().Load<u32>(high_area + 224), 0u);
  ClearLog();
  Method("game::AssemblyEngage");
  EXPECT_TRUE(log.empty()) << "nothing once engaged";
}

// Selecting a part must show its handle, hide the other seven and stop its animation; the rows
// list the cues, audio and placement that differ from part to part.
TEST_F(AssemblySteps, AssemblySelectPartShowsOnePartAndRunsItsStep) {
  Create();
  struct Case {
    u32 part;
    std::vector<u32> cues;
    // A nonzero value asks for exactly one UpdateAudioState call.
    u32 audio;  // 0: none
    bool placed;
  };
  const Case cases[] = {{0, {}, 0, true},          {1, {0x2000023}, 0, true},
                        {2, {0x2000024}, 0, true}, {3, {0x2000022}, 0, false},
                        {4, {}, 13, false},        {5, {}, 0, false},
                        {7, {}, 0, false}};
  for (const Case& k : cases) {
    // The log starts empty for each row, but the shown part carries over, so hiding the previous
    // part is tested too.
    ClearLog();
    Method("game::AssemblySelectPart", k.part);
    EXPECT_EQ(C().current(), k.part);
    for (u32 part = 0; part < 8; ++part) EXPECT_EQ(Shown(PartHandle(part)), part == k.part);
    EXPECT_EQ(Cues(), k.cues) << k.part;
    EXPECT_EQ(CallsOf("UpdateAudioState").size(), k.audio != 0 ? 1u : 0u) << k.part;
    EXPECT_EQ(CallsOf("ComponentRefSetPosition").size(), k.placed ? 1u : 0u) << k.part;
    EXPECT_EQ(CallsOf("HandleStopAnimation"),
              (std::vector<SceneCall>{{"HandleStopAnimation", {table, PartHandle(k.part)}}}));
  }
  Method("game::AssemblySelectPart", 0);
  // Part 0 also sets the time before which the idle pick takes no next move.
  EXPECT_EQ(C().next_time(), time_ms + 2000);
}

}  // namespace
}  // namespace qv::game::assembly_testing::assembly_steps_test
