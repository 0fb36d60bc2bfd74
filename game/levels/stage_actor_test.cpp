// The stage actor's reset, frame update, shot stop and part flags: the reset's steps in
// order with the scene objects' heights (one of them missing), the clock copied before
// every sub-update with the path and burst updates gated by their flags, and the stop
// leaving dead shots alone and marking the sound stopped whatever played.

#include "game/levels/stage_actor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/shell.h"

namespace qv::game::stage_actor_test {
namespace {

using testing::SceneCall;

// A bare number serves as the parts record: the faked tree walk answers 0 without reading it, so
// no memory has to stand behind it and the tests just compare it in the log.
constexpr u32 kPartsRecord = 0x7000;
constexpr u32 kDropHandle = 0x2F0;
constexpr u32 kSceneHandles[2] = {0x2F8, 0x2FA};

// Runs the stage actor's routines against a planted record with their callees replaced by logging
// fakes. A test sets the record's words, clears the log, calls one routine and compares the calls
// and the words left behind.
class StageActorTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    R().model_parts() = kPartsRecord;
    R().drop_handles()[0] = kDropHandle;
    // The drop object alone is planted here. The two scene handles are written into the record
    // without objects, so each reset test decides which of them exist.
    AddObject(kDropHandle);
    for (u32 k = 0; k < 2; ++k) R().camera_handles()[k] = kSceneHandles[k];
    FakeBatch batch(*this);
    Heard<kThis, u32>(sym::game::LevelResetDisplay.address);
    Heard<kThis, u32, u32, f32, u32, u32, u32>(sym::game::LevelArmHandleObject.address);
    Heard<kThis, u32, u32>(sym::game::HandleRestartAnimation.address);
    // The model is answered as the handle plus one, so 0x20001AC gives 0x20001AD and a later call
    // on the model can be traced back to its handle.
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32 h) { return h + 1; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Heard<kThis, u32>(sym::game::ComponentShakeClear.address);
    Heard<kThis, u32>(sym::game::ComponentShakeUpdate.address);
    // The sub-updates log the actor's clock words as they see them.
    for (const u32 entry :
         {sym::game::LevelUpdateLaneSequence.address, sym::game::StageActorStep.address,
          sym::game::StageActorRunSequence.address, sym::game::LevelUpdateFinaleGlide.address,
          sym::game::LevelUpdateActiveEntries.address, sym::game::LevelUpdateDroppingObject.address,
          sym::game::LevelUpdateCameraSequence.address}) {
      // The log line is already in place when the body runs, so the two clock words land behind
      // the record's address in that same line, giving {record, clock, previous clock}.
      Logged<kThis, void, u32>(entry, [this](Env&, u32) {
        log.back().words.push_back(R().clock());
        log.back().words.push_back(R().previous_clock());
      });
    }
  }
  // Reads y from the modelling matrix in the object's frame, so the object must have been added
  // before this is called.
  f32 SceneHeight(u32 k) {
    return env()[Guest<Matrix>{FrameOf(kSceneHandles[k]) + Frame::kModelling}].position()[1];
  }
  // Builds the expected pairs: for each of three fixed handles the model lookup, then the walk
  // over that model's parts with the value. The reset and the flag setter are both held to this
  // list.
  std::vector<SceneCall> PartFlagCalls(u32 value) const {
    std::vector<SceneCall> calls;
    for (const u32 h : {0x20001ACu, 0x20001B0u, 0x20001B4u}) {
      calls.push_back({"HandleGetModel", {table, h}});
      calls.push_back({"ModelTreeForAllParts", {kPartsRecord, h + 1, value}});
    }
    return calls;
  }
};

TEST_F(StageActorTest, StageActorResetRunsItsStepsInOrderAndPlacesTheSceneObjects) {
  for (const u32 h : kSceneHandles) AddObject(h);
  const LevelRecord r = R();
  // All five shots get values the reset has to change, except the state: it is planted as 3 and
  // must still be 3 afterwards.
  for (u32 i = 0; i < 5; ++i) {
    const LevelEntry shot = env()[r.entry(i)];
    shot.id() = 0x7100001;
    shot.object() = 0x900 + i;
    shot.active() = 1;
    shot.state() = 3;
  }
  r.mode() = 2;
  r.drop_active() = 1;
  r.drop_state() = 3;
  r.wait_ended() = 77;
  r.drop_steps() = -5;
  r.glide_active() = 1;
  r.signalled() = 1;
  r.state_time() = 1234;
  r.variant() = 2;
  r.camera_step() = 1;
  r.camera_step_time() = 99;
  r.stage() = 11;
  // A height of 55 matches neither expected result, so 0 and 135 can only come from the reset's
  // own writes.
  for (u32 k = 0; k < 2; ++k) {
    env()[Guest<Matrix>{FrameOf(kSceneHandles[k]) + Frame::kModelling}].position()[1] = 55.0f;
  }
  ClearLog();
  // The game reaches the reset through its slot.
  CallThiscall<void>(sym::game::StageActorReset.slot, record);

  // The full log has 47 calls: 28 removals from the world, the display reset, one arming, six
  // part-flag calls, the lane reset, the sequence, two animation restarts, six matrix calls and
  // the shake clear.
  std::vector<SceneCall> expected = {{"HandleSetInWorld", {table, kDropHandle, 0, 0}}};
  // The part index runs fastest: Display(0, 0), Display(1, 0), Display(2, 0), then Display(0, 1).
  for (u32 a = 0; a < 9; ++a) {
    for (u32 p = 0; p < 3; ++p)
      expected.push_back({"HandleSetInWorld", {table, Display(p, a), 0, 0}});
  }
  expected.push_back({"LevelResetDisplay", {record}});
  // Float arguments are logged as their bit patterns, so the arm value goes through Bits before it
  // is compared.
  expected.push_back(
      {"LevelArmHandleObject", {record, Display(0, 0), Bits(ArmValue(0, 0)), 1, 1, 0}});
  for (const SceneCall& c : PartFlagCalls(0x1000003)) expected.push_back(c);
  expected.push_back({"LevelResetLanes", {record}});
  expected.push_back({"StageActorSetSequence", {record, 1}});
  for (const u32 h : kSceneHandles) expected.push_back({"HandleRestartAnimation", {table, h}});
  // Both animations restart before either matrix is touched. Then each object finishes its get,
  // mark and set before the next one starts.
  for (const u32 h : kSceneHandles) {
    const u32 m = FrameOf(h) + Frame::kModelling;
    expected.push_back({"HandleGetMatrix", {table, h}});
    expected.push_back({"MatrixMarkChanged", {m}});
    expected.push_back({"HandleSetMatrix", {table, h, m}});
  }
  expected.push_back({"ComponentShakeClear", {record + LevelRecord::kComponent}});
  // Comparing the whole log makes an extra, missing or swapped call fail, not just a wrong
  // argument.
  EXPECT_EQ(log, expected);

  EXPECT_EQ(SceneHeight(0), 0.0f);
  EXPECT_EQ(SceneHeight(1), 135.0f);
  for (u32 i = 0; i < 5; ++i) {
    const LevelEntry shot = env()[r.entry(i)];
    EXPECT_EQ(shot.id(), 0x7100020u);
    EXPECT_EQ(shot.object(), 0u);
    EXPECT_EQ(shot.active(), 0u);
    EXPECT_EQ(shot.state(), 3u);
  }
  EXPECT_EQ(r.mode(), 0);
  EXPECT_EQ(r.drop_active(), 0);
  EXPECT_EQ(r.drop_state(), 0);
  EXPECT_EQ(r.wait_ended(), 0u);
  EXPECT_EQ(r.drop_steps(), 0);
  EXPECT_EQ(r.glide_active(), 0);
  EXPECT_EQ(r.signalled(), 0);
  EXPECT_EQ(r.state_time(), 0u);
  EXPECT_EQ(r.variant(), 0);
  // The camera step goes to 4 while its time goes to zero, so this word must not be lumped in with
  // the cleared ones.
  EXPECT_EQ(r.camera_step(), 4);
  EXPECT_EQ(r.camera_step_time(), 0u);
  // The stage number has to survive the reset.
  EXPECT_EQ(r.stage(), 11);
}

TEST_F(StageActorTest, StageActorResetLeavesAMissingSceneObjectAlone) {
  // The first scene handle stays in the record without an object; the second is real.
  AddObject(kSceneHandles[1]);
  ClearLog();
  Env g = env();
  StageActorReset(g, Self());
  const u32 m = FrameOf(kSceneHandles[1]) + Frame::kModelling;
  // The matrix is asked for on both handles, and the missing answer must stop the mark and set for
  // the first without skipping the second.
  EXPECT_EQ(CallsOf("HandleGetMatrix"),
            (std::vector<SceneCall>{{"HandleGetMatrix", {table, kSceneHandles[0]}},
                                    {"HandleGetMatrix", {table, kSceneHandles[1]}}}));
  EXPECT_EQ(CallsOf("MatrixMarkChanged"), (std::vector<SceneCall>{{"MatrixMarkChanged", {m}}}));
  EXPECT_EQ(CallsOf("HandleSetMatrix"),
            (std::vector<SceneCall>{{"HandleSetMatrix", {table, kSceneHandles[1], m}}}));
  EXPECT_EQ(SceneHeight(1), 135.0f);
}

TEST_F(StageActorTest, StageActorUpdateCopiesTheClockFirstAndGatesThePathAndBurst) {
  // The two times differ from each other and from the clock words planted below, so a swapped or
  // late copy shows up in the logged words.
  World().time() = 5000;
  World().previous_time() = 4967;
  struct Case {
    s32 path, burst;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << " " << c.burst);
    // The clock goes back to 1 and 0 on each pass; without this, the values copied in the pass
    // before would hide a missing copy.
    R().clock() = 1;
    R().previous_clock() = 0;
    R().glide_active() = c.path;
    R().drop_active() = c.burst;
    ClearLog();
    CallThiscall<void>(sym::game::StageActorUpdate.address, record);
    // These three run whatever the flags are. The glide comes before the active entries and the
    // dropping object after them, so the list is built in that order.
    std::vector<std::string> names = {"LevelUpdateLaneSequence", "StageActorStep",
                                      "StageActorRunSequence"};
    if (c.path != 0) names.push_back("LevelUpdateFinaleGlide");
    names.push_back("LevelUpdateActiveEntries");
    if (c.burst != 0) names.push_back("LevelUpdateDroppingObject");
    names.push_back("LevelUpdateCameraSequence");
    names.push_back("ComponentShakeUpdate");
    EXPECT_EQ(Names(), names);
    for (const SceneCall& call : log) {
      // The shake update is faked without the clock words and receives the component's address
      // instead of the record's, so it is checked apart.
      if (call.name == "ComponentShakeUpdate") {
        EXPECT_EQ(call.words, (std::vector<u32>{record + LevelRecord::kComponent}));
      } else {
        EXPECT_EQ(call.words, (std::vector<u32>{record, 5000, 4967})) << call.name;
      }
    }
  }
}

TEST_F(StageActorTest, StageActorStopShotsEndsOnlyLiveShotsAndMarksTheSoundStopped) {
  for (const s32 burst : {0, 1}) {
    for (const s32 voice : {7, -1}) {
      SCOPED_TRACE(::testing::Message() << burst << " " << voice);
      for (u32 i = 0; i < 5; ++i) {
        const LevelEntry shot = env()[R().entry(i)];
        // Shots 0, 2 and 4 are live and must go from state 3 to 4; shots 1 and 3 are dead and must
        // keep 3.
        shot.active() = i % 2 == 0 ? 1 : 0;
        shot.state() = 3;
      }
      R().drop_active() = burst;
      // The drop starts in state 2, which becomes 4 with the burst active and stays 2 without it.
      R().drop_state() = 2;
      env()[kLevelMovingSound].voice() = voice;
      ClearLog();
      CallThiscall<void>(sym::game::StageActorStopShots.address, record);
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(env()[R().entry(i)].state(), i % 2 == 0 ? 4u : 3u) << i;
      EXPECT_EQ(R().drop_state(), burst != 0 ? 4 : 2);
      // The stop is sent once for voice 7 and also for -1, and it is the only call logged.
      EXPECT_EQ(log, (std::vector<SceneCall>{{"StopSoundHandle", {kLevelMovingSound.address, 0}}}));
      EXPECT_EQ(env()[kLevelMovingSound].voice(), -1);
    }
  }
}

TEST_F(StageActorTest, StageActorSetPartFlagsHandsTheValueToTheThreeModelsInOrder) {
  ClearLog();
  // The value differs from the 0x1000003 the reset passes, so a routine with a fixed value would
  // fail here.
  CallThiscall<void>(sym::game::StageActorSetPartFlags.address, record, 0x1000002u);
  EXPECT_EQ(log, PartFlagCalls(0x1000002));
}

}  // namespace
}  // namespace qv::game::stage_actor_test
