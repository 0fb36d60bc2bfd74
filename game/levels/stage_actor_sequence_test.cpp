// The stage actor's sequence and hooks: its creation through the level's load hook (and a
// refused allocation), the hooks on the record at its global, each sequence state of a
// planted table and those above 8, the hit in each phase and without a model or a child, the
// player's motion restored, and the entry shot at and away from its location.

#include "game/levels/stage_actor_sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::stage_actor_sequence_test {
namespace {

using testing::SceneCall;

constexpr u32 kSequenceLabels[9] = {0xB24CC, 0xB24D9, 0xB253B, 0xB2545, 0xB254F,
                                    0xB2559, 0xB256D, 0xB259B, 0xB25BF};

class StageActorSequenceTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    for (u32 k = 0; k < 9; ++k) g.Store<u32>(kSequenceTable + 4 * k, kSequenceLabels[k]);
    g[kPatchWeight90] = 5.0f;
    g[kPatchWeight10] = 6.0f;
    g[kEntryShotZoom] = 7.0f;
    FakeBatch batch(*this);
    for (const u32 entry :
         {sym::game::LevelPlaceActorAtCurrentPoint.address,
          sym::game::LevelEnableActorFlags.address,
          sym::game::LevelClearActorFlagsAfterDelay.address, sym::game::LevelAdvanceStage11.address,
          sym::game::StageActorUpdate.address, sym::game::StageActorUpdateSlotSounds.address}) {
      Heard<kThis, u32>(entry);
    }
    Heard<kThis, u32, u32>(sym::game::LevelSwitchDisplaySlot.address);
    Heard<kPlain>(sym::game::ApplyPlayerAction17.address);
    Logged<kThis, u32, u32>(sym::game::ActorActionInRange19To32.address,
                            [this](Env&, u32) { return aiming; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::PlaceActorAtChildPoint.address,
                                      [](Env&, u32, u32, u32) { return 1u; });
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, s32>(sym::game::ApplyFlagGroupB.address,
                                      [](Env&, u32, u32, s32) { return 0u; });
    Logged<kPlain, u32>(sym::game::AudioFrameAndClock.address, [this](Env&) { return fading; });
    FakeActorCamera();
  }
  void RunState(s32 state) {
    R().state() = state;
    ClearLog();
    CallThiscall<void>(sym::game::StageActorRunSequence.address, record);
  }

  u32 aiming = 0;
  u32 fading = 0;
};

TEST_F(StageActorSequenceTest, CreateStageActorConstructsStoresAndResetsTheActor) {
  Env g = env();
  g.Store<u32>(kTrackFlaggedObject.address, 0);
  g.Store<u64>(kStageActorShotStarted.address, ~0ull);
  g[kStageActorActiveStarted] = 1;
  {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32>(sym::game::LevelRecordCtor.address,
                            [](Env&, u32 self) { return self; });
    // What the reset reaches beyond the scene.
    Heard<kThis, u32>(sym::game::LevelResetDisplay.address);
    Heard<kThis, u32, u32, f32, u32, u32, u32>(sym::game::LevelArmHandleObject.address);
    Heard<kThis, u32, u32>(sym::game::HandleRestartAnimation.address);
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Heard<kThis, u32>(sym::game::ComponentShakeClear.address);
  }
  ClearLog();
  CallCdecl(sym::game::CreateStageActor.address, 0x1234u);
  const u32 created = g.Load<u32>(kTrackFlaggedObject.address);
  ASSERT_NE(created, 0u);
  EXPECT_EQ(CallsOf("LevelRecordCtor"), (std::vector<SceneCall>{{"LevelRecordCtor", {created}}}));
  EXPECT_EQ(g.Load<u64>(kStageActorShotStarted.address), 0u);
  EXPECT_EQ(g[kStageActorActiveStarted], 0u);
  // The reset ran on it: its first step is the burst object leaving the world.
  EXPECT_FALSE(CallsOf("HandleSetInWorld").empty());
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, created);
  // A refused allocation stores 0 and resets nothing.
  {
    FakeBatch batch(*this);
    Logged<kPlain, u32, u32>(sym::game::CrtOperatorNew.address, [](Env&, u32) { return 0u; });
  }
  ClearLog();
  CallCdecl(sym::game::CreateStageActor.address, 0x1234u);
  EXPECT_EQ(g.Load<u32>(kTrackFlaggedObject.address), 0u);
  EXPECT_TRUE(CallsOf("HandleSetInWorld").empty());
}

TEST_F(StageActorSequenceTest, TheHooksRunTheActorAtItsGlobal) {
  {
    FakeBatch batch(*this);
    for (const u32 entry :
         {sym::game::LevelUpdateLaneSequence.address, sym::game::StageActorStep.address,
          sym::game::LevelUpdateActiveEntries.address, sym::game::LevelUpdateCameraSequence.address,
          sym::game::ComponentShakeUpdate.address}) {
      Heard<kThis, u32>(entry);
    }
    Logged<kThis, u32, u32, u32, u32>(sym::game::HandleRefreshInWorld.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
  }
  World().time() = 3000;
  R().state() = 9;
  CallCdecl(sym::game::StageActorFrameHook.address, 0x1234u);
  EXPECT_EQ(R().clock(), 3000u);
  EXPECT_EQ(CallsOf("StageActorStep"), (std::vector<SceneCall>{{"StageActorStep", {record}}}));
  // The cell hook: twelve slot sounds stopped, nothing drawn in phase 0.
  env()[kLevelSoundsLoaded] = 1;
  ClearLog();
  CallCdecl(sym::game::StageActorCellSoundHook.address, 0x1234u);
  EXPECT_EQ(CallsOf("StopSoundHandle").size(), 12u);
  EXPECT_EQ(CallsOf("StopSoundHandle")[0].words, (std::vector<u32>{kLevelSoundRecords, 0}));
}

TEST_F(StageActorSequenceTest, StageActorRunSequenceRunsTheBranchOfEachState) {
  const u32 held = AddLevelObject(0x7100030);
  R().clock() = 7000;
  struct Case {
    s32 state;
    u32 aiming;
    std::vector<std::string> names;
    s32 next;
    bool stamped;
  } cases[] = {
      {0, 0, {"LevelPlaceActorAtCurrentPoint"}, 0, false},
      {1, 0, {"ActorActionInRange19To32"}, 1, false},
      {1,
       1,
       {"ActorActionInRange19To32", "SimBodyRestartThunk", "LevelSwitchDisplaySlot"},
       8,
       true},
      {3, 0, {"LevelEnableActorFlags"}, 3, false},
      {4, 0, {"LevelClearActorFlagsAfterDelay"}, 4, false},
      {5, 0, {"ApplyPlayerAction17"}, 7, false},
      {6,
       0,
       {"MatrixMarkChanged", "MatrixMarkChanged", "ApplyObjectAction", "StopSoundHandle"},
       0,
       true},
      {7, 0, {"StopSoundHandle"}, 0, true},
      {8, 0, {}, 8, false},
      {9, 0, {}, 9, false},
      {-1, 0, {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state << " " << c.aiming);
    aiming = c.aiming;
    R().restart_object() = held;
    R().state_time() = 1;
    RunState(c.state);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(R().state(), c.next);
    EXPECT_EQ(R().state_time(), c.stamped ? 7000u : 1u);
  }
  EXPECT_EQ(CallsOf("LevelSwitchDisplaySlot").size(), 0u);
}

TEST_F(StageActorSequenceTest, StageActorSequenceHitPlacesThePlayerOnlyInPhasesOneAndTwo) {
  const u32 child = AddChild(0x4000050, 0x300, 3);
  const u32 first =
      env().Load<u32>(env()[Guest<testing::ScenePointList>{env().Load<u32>(child + 236)}].first());
  for (u32 k = 0; k < 3; ++k) env().Store<f32>(first + 2 * 172 + 52 + 4 * k, 2.0f + k);
  Actor().id() = 0x4000050;
  Actor().spot() = 2;
  R().clock() = 4321;
  struct Case {
    s32 phase;
    u32 platform, point;
  } cases[] = {{0, 0, 0}, {1, 0x40000AB, 174}, {2, 0x40000AC, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    R().mode() = c.phase;
    R().variant() = 1;
    R().state() = 2;
    ClearLog();
    CallThiscall<void>(sym::game::StageActorSequenceHit.address, record);
    std::vector<SceneCall> expected = {{"ChildListFindById", {child_owner, 0x4000050}}};
    if (c.platform != 0) {
      expected.push_back({"PlaceActorAtChildPoint", {actor, c.platform, c.point}});
      expected.push_back(
          {"OrientActorMatrix", {actor, 0, 0, Bits(-1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)}});
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(R().variant(), 2);
    EXPECT_EQ(R().state(), 4);
    EXPECT_EQ(R().state_time(), 4321u);
    EXPECT_EQ(R().stamp(), 4321u);
  }
  // Without a model, or without the child, only the hit is counted.
  for (const u32 id : {0x4000051u, 0x4000052u}) {
    SCOPED_TRACE(id);
    if (id == 0x4000051u) env().Store<u32>(AddChild(id, 0x301, 1) + 236, 0);
    Actor().id() = id;
    R().mode() = 1;
    R().variant() = 0;
    R().state() = 2;
    ClearLog();
    CallThiscall<void>(sym::game::StageActorSequenceHit.address, record);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ChildListFindById"}));
    EXPECT_EQ(R().variant(), 1);
    EXPECT_EQ(R().state(), 2);
  }
}

TEST_F(StageActorSequenceTest, PlayerRestoreMotionCopiesThePositionAndSetsTheFlags) {
  for (u32 k = 0; k < 3; ++k) Actor().position()[k] = 1.5f + k;
  Actor().flags() = 0xF4;
  ClearLog();
  CallThiscall<void>(sym::game::PlayerRestoreMotion.address, 0u);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(Actor().position_b()[k], 1.5f + k);
    EXPECT_EQ(Actor().position_a()[k], 1.5f + k);
  }
  EXPECT_EQ(log, (std::vector<SceneCall>{{"MatrixMarkChanged", {actor + 208}},
                                         {"MatrixMarkChanged", {actor + 80}},
                                         {"ApplyObjectAction", {actor, 24}}}));
  EXPECT_EQ(Actor().flags(), 0xF1u);
}

TEST_F(StageActorSequenceTest, StartObjectCameraShotFadesOnceThenPlacesTheCameraInModeEleven) {
  const u32 cam = World().camera_holder().Get().address;
  R().stage() = 11;
  // Elsewhere nothing runs.
  Actor().id() = 0x4000000;
  Actor().spot() = 300;
  ClearLog();
  CallThiscall<void>(sym::game::StartObjectCameraShot.address, record);
  EXPECT_TRUE(log.empty());
  Actor().spot() = 301;
  ClearLog();
  CallThiscall<void>(sym::game::StartObjectCameraShot.address, record);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ApplyFlagGroupB", {cam, 0, 1}},
                                         {"ScreenFadeStartMode1", {500, 0}}}));
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  EXPECT_EQ(env()[kStageActorShotStarted], 1u);
  // While the fade runs, and outside mode 11, only the audio frame is asked.
  for (const auto& [fade, mode] : {std::pair{1u, 11}, std::pair{0u, 12}}) {
    fading = fade;
    R().stage() = mode;
    ClearLog();
    CallThiscall<void>(sym::game::StartObjectCameraShot.address, record);
    EXPECT_EQ(log, (std::vector<SceneCall>{{"AudioFrameAndClock", {}}}));
  }
  fading = 0;
  R().stage() = 11;
  ClearLog();
  CallThiscall<void>(sym::game::StartObjectCameraShot.address, record);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log,
            (std::vector<SceneCall>{{"AudioFrameAndClock", {}},
                                    {"CameraGetFrame", {cam, log[1].words[1]}},
                                    {"CameraStep", {cam, Bits(-45.0f), Bits(15.0f), Bits(133.0f)}},
                                    {"CameraApplyValueB", {cam, Bits(5.0f - 6.0f)}},
                                    {"CameraApplyValueA", {cam, Bits(6.0f - 7.0f)}},
                                    {"CameraControllerZoom", {cam, Bits(7.0f - 8.0f)}},
                                    {"CameraSetTarget", {cam, 0}},
                                    {"LevelAdvanceStage11", {record}}}));
}

}  // namespace
}  // namespace qv::game::stage_actor_sequence_test
