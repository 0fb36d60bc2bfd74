// The stage actor's state machine with its two tables planted: the entry steps by state
// (4, 8, 2, 0 and one that selects nothing), the first active frame (with and without the
// child it removes), a frame while a fade runs, the set-up frame followed by the state
// handler, each active state 0 to 8 and 10, and the matrix hand-over every frame, mode 11
// included.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/stage_actor_steps.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"

namespace qv::game::stage_actor_step_test {
namespace {

using testing::SceneCall;

// Indexed by state 0 to 8. State 10 lies past these nine entries, and the handler test expects it
// to call nothing.
constexpr u32 kActiveHandlers[9] = {0xAF05B, 0xAF079, 0xAF08B, 0xAF09D, 0xAF0A7,
                                    0xAF0B1, 0xAF0BB, 0xAF0C5, 0xAF0CD};

// Runs one frame at a time against fakes that log their calls, so the order of the log is the
// behaviour under test. The fakes read in_zone and fading when they are called, which lets a test
// change the answers between frames without installing them again.
class StageActorStepTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    // The entry table as the handlers expect it: 0 advance, 2 the spreads, 4 rise, 8 sink.
    const u32 entry[9] = {0xAF10A, 0xAF126, 0xAF11E, 0xAF126, 0xAF100,
                          0xAF126, 0xAF126, 0xAF126, 0xAF114};
    // Entries 1, 3, 5, 6 and 7 share one word, the choice that moves nothing. The entry test
    // covers it with state 5.
    for (u32 k = 0; k < 9; ++k) g.Store<u32>(kEntryStepTable + 4 * k, entry[k]);
    for (u32 k = 0; k < 9; ++k) g.Store<u32>(kActiveStepTable + 4 * k, kActiveHandlers[k]);
    // The 10, 5 and 7 set here come back in the set-up frame's camera arguments as 10 - 7, 5 - 6
    // and 7 - 8. The 3.0 and the 1.5 match the moves in the entry test. All of them are exact in
    // binary, so the float results can be compared with EXPECT_EQ.
    g[kPatchFactorSix] = 3.0f;
    g[kSplitBucketNumerator] = 10.0f;
    g[kPatchWeight90] = 5.0f;
    g[kApproachCutZoom] = 7.0f;
    g[kStageActorSwayLimit] = 0.0f;
    g.Store<f32>(kLevelModeConstants + 20, 1.5f);
    g.Store<f32>(kLevelModeConstants + 28, 1.5f);
    // Three different coordinates, so a swapped axis would show in the expected CameraStep call.
    Actor().position()[0] = 11.0f;
    Actor().position()[1] = 12.0f;
    Actor().position()[2] = 13.0f;
    FakeBatch batch(*this);
    for (const u32 entry_point :
         {sym::game::StartObjectCameraShot.address, sym::game::LevelRunEntriesAndLaunch.address,
          sym::game::LevelPatrolStep.address, sym::game::LevelStepAfterTimeout.address,
          sym::game::LevelStartDrop.address, sym::game::LevelRiseToModeHeight.address,
          sym::game::LevelSinkToPreviousMode.address, sym::game::LevelCheckModeTwoSlot.address,
          sym::game::LevelAdvanceMode.address}) {
      // The handlers end at these logged calls, so the name in the log tells which one the state
      // selected.
      Heard<kThis, u32>(entry_point);
    }
    Logged<kThis, u32, u32>(sym::game::LevelCheckActorBoxes.address,
                            [this](Env&, u32) { return in_zone; });
    // The fake has to set the flag itself: the frame after set-up expects no second signal, and
    // that depends on signalled being 1 by then.
    Logged<kThis, void, u32>(sym::game::LevelSignalStage13.address,
                             [this](Env&, u32) { R().signalled() = 1; });
    Heard<kThis, u32, u32>(sym::game::MatrixFaceActorScaled.address);
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::ObjectTableRemove.address,
                                 [](Env&, u32, u32) { return 1u; });
    Logged<kThis, u32, u32, u32>(sym::game::ChildListRemoveById.address,
                                 [](Env&, u32, u32) { return 1u; });
    Logged<kPlain, u32>(sym::game::AudioFrameAndClock.address, [this](Env&) { return fading; });
    FakeActorCamera();
  }
  void Step() {
    // Clearing first keeps each log to a single frame; without it the exact comparisons would also
    // see the frames before.
    ClearLog();
    CallThiscall<void>(sym::game::StageActorStep.address, record);
  }
  // The calls between the camera shot and the matrix hand-over.
  std::vector<SceneCall> Middle() const {
    std::vector<SceneCall> calls;
    for (const SceneCall& c : log) {
      // LevelObjectSetTransform is kept here, so a test that sets restart_object has to filter it
      // out or expect it.
      if (c.name != "StartObjectCameraShot" && c.name != "MatrixFaceActorScaled" &&
          c.name != "HandleSetMatrix")
        calls.push_back(c);
    }
    return calls;
  }
  std::vector<SceneCall> HandOver() {
    // Both calls take the same address: the matrix at record + 1760 is filled first and then given
    // to the display object. The handle is looked up when HandOver is called, so call it after
    // Step.
    return {{"MatrixFaceActorScaled", {record, record + 1760}},
            {"HandleSetMatrix", {table, CurrentDisplayHandle(env(), Self()), record + 1760}}};
  }

  u32 in_zone = 0;
  u32 fading = 0;
};

TEST_F(StageActorStepTest, StageActorStepInModeElevenOnlyShootsAndHandsTheMatrixOver) {
  R().stage() = 11;
  // State 4 has a logged handler in the active table. Comparing the whole log therefore shows that
  // mode 11 does not run it.
  R().slot() = 4;
  const u32 follower = AddLevelObject(0x7100020);
  R().restart_object() = follower;
  Step();
  std::vector<SceneCall> expected = {{"StartObjectCameraShot", {record}}};
  for (const SceneCall& c : HandOver()) expected.push_back(c);
  // This call appears because restart_object is set, and it comes after the hand-over. Its
  // address, record + 1808, lies 48 bytes into the matrix at record + 1760.
  expected.push_back(
      {"LevelObjectSetTransform",
       {level_objects, follower, record + 1808, Bits(f32{R().display_position()[0]}),
        Bits(f32{R().display_position()[1]}), Bits(f32{R().display_position()[2]})}});
  EXPECT_EQ(log, expected);
}

TEST_F(StageActorStepTest, StageActorStepRunsTheEntryStepTheStateSelects) {
  R().stage() = 12;
  struct Case {
    s32 state;
    f32 dy, dz;
    // State 4 takes y from 5.0 to 8.0 and state 8 takes it to 3.5, while state 0 takes z from
    // -20.0 to -18.5. State 9 is past the nine table entries and must leave both alone, as state 5
    // does.
    bool spreads;
  } cases[] = {{4, 3.0f, 0.0f, false}, {8, -1.5f, 0.0f, false}, {2, 0.0f, 0.0f, true},
               {0, 0.0f, 1.5f, false}, {5, 0.0f, 0.0f, false},  {9, 0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    R().slot() = c.state;
    // Put back for every case, since a move left from the previous state would add to the next.
    R().display_position()[1] = 5.0f;
    R().display_position()[2] = -20.0f;
    Step();
    EXPECT_EQ(R().display_position()[1], 5.0f + c.dy);
    EXPECT_EQ(R().display_position()[2], -20.0f + c.dz);
    EXPECT_EQ(CallsOf("LevelRunEntriesAndLaunch").size(), c.spreads ? 1u : 0u);
    EXPECT_EQ(log.front(), (SceneCall{"StartObjectCameraShot", {record}}));
    EXPECT_EQ(CallsOf("MatrixFaceActorScaled").size(), 1u);
  }
}

// The four frames form one sequence, each relying on the flags the frame before left in the record
// and the image, so they cannot be reordered or run alone.
TEST_F(StageActorStepTest, StageActorStepStartsTheActiveModeOnceThenSetsUpAfterTheFade) {
  R().stage() = 13;
  R().slot() = 0;
  // The first number is the id both child list calls use; the second is the handle expected in
  // ObjectTableRemove.
  const u32 child = AddChild(0x40000CC, 0x3A0);
  ASSERT_NE(child, 0u);
  // The first frame: the fade, the child's object and the child removed.
  Step();
  EXPECT_EQ(Middle(), (std::vector<SceneCall>{{"ScreenFadeStartMode1", {500, 0}},
                                              {"ChildListFindById", {child_owner, 0x40000CC}},
                                              {"ObjectTableRemove", {table, 0x3A0}},
                                              {"ChildListRemoveById", {child_owner, 0x40000CC}}}));
  // Set in the same frame that starts the fade, so later frames wait for the fade instead of
  // starting it again.
  EXPECT_EQ(env()[kStageActorActiveStarted], 1u);
  // While the fade runs, only the audio frame is asked.
  fading = 1;
  Step();
  EXPECT_EQ(Middle(), (std::vector<SceneCall>{{"AudioFrameAndClock", {}}}));
  // The set-up frame, then the state-0 handler in the same frame.
  fading = 0;
  // Planted nonzero so that the zero checked after the frame proves that set-up cleared it.
  Actor().marker() = 0x3F800000;
  in_zone = 1;
  Step();
  const u32 cam = World().camera_holder().Get().address;
  // The second word of CameraGetFrame is copied from the log because the test cannot know that
  // address, so only the camera word is really compared. With in_zone at 1, the box check is
  // followed by LevelStepAfterTimeout, which therefore ends the list.
  EXPECT_EQ(Middle(), (std::vector<SceneCall>{
                          {"AudioFrameAndClock", {}},
                          {"CameraSetTarget", {cam, 1}},
                          {"CameraGetFrame", {cam, CallsOf("CameraGetFrame")[0].words[1]}},
                          {"CameraStep", {cam, Bits(11.0f), Bits(12.0f), Bits(13.0f)}},
                          {"CameraApplyValueB", {cam, Bits(5.0f - 6.0f)}},
                          {"CameraApplyValueA", {cam, Bits(10.0f - 7.0f)}},
                          {"CameraControllerZoom", {cam, Bits(7.0f - 8.0f)}},
                          {"CameraSetMode1", {cam}},
                          {"CameraControllerUpdate", {cam}},
                          {"CopyTransformState", {actor, 301}},
                          {"LevelSignalStage13", {record}},
                          {"LevelPatrolStep", {record}},
                          {"LevelCheckActorBoxes", {record}},
                          {"LevelStepAfterTimeout", {record}}}));
  EXPECT_EQ(Actor().marker(), 0);
  // Once active, no audio frame is asked and no set-up runs again.
  in_zone = 0;
  Step();
  EXPECT_EQ(Middle(), (std::vector<SceneCall>{{"LevelPatrolStep", {record}},
                                              {"LevelCheckActorBoxes", {record}}}));
}

TEST_F(StageActorStepTest, StageActorStepSkipsTheRemovalWithoutTheChild) {
  R().stage() = 13;
  Step();
  // The lookup still happens, but finding no child skips both removals. The started flag must be
  // set all the same, or the next frame would begin the fade again.
  EXPECT_EQ(Middle(), (std::vector<SceneCall>{{"ScreenFadeStartMode1", {500, 0}},
                                              {"ChildListFindById", {child_owner, 0x40000CC}}}));
  EXPECT_EQ(env()[kStageActorActiveStarted], 1u);
}

TEST_F(StageActorStepTest, StageActorStepRunsTheHandlerOfEachActiveState) {
  R().stage() = 13;
  // With signalled and the started flag both set, a frame skips the fade and the set-up and goes
  // straight to the state's handler.
  R().signalled() = 1;
  env()[kStageActorActiveStarted] = 1;
  const u32 held = AddLevelObject(0x7100030);
  struct Case {
    s32 state;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"LevelPatrolStep", "LevelCheckActorBoxes"}},
      {1, {"LevelPatrolStep", "HandleIsFlagSet"}},  // the volley, with no request
      {2, {"LevelPatrolStep", "LevelStartDrop"}},
      {3, {"LevelRiseToModeHeight"}},
      {4, {"LevelSinkToPreviousMode"}},
      {5, {"LevelCheckModeTwoSlot"}},
      {6, {"LevelAdvanceMode"}},
      {7, {"SimBodyRestartThunk"}},
      {8, {}},
      {10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    R().slot() = c.state;
    // Set again for each case, so every state starts with the same held object whatever the
    // previous handler did to it.
    R().restart_object() = held;
    Step();
    std::vector<std::string> names;
    for (const SceneCall& call : Middle()) {
      // The held object adds this call to the frame's hand-over whatever the state, so it is left
      // out of the handler names.
      if (call.name != "LevelObjectSetTransform") names.push_back(call.name);
    }
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace qv::game::stage_actor_step_test
