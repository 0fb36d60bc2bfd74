// The stage actor from its creation through the level's load hook to its active mode, run
// frame by frame by the level's hooks with every table planted and every model finishing at
// once: mode 11 while the player stands at the entry's location, then the entry (the rise,
// the sink, three volleys of spreads flying, landing and ending, the advance), then mode 13,
// whose first frame fades, whose set-up frame follows once the fade has ended, and whose
// state-0 handler runs in that same frame; the level's end deletes it.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/level_lanes.h"
#include "game/levels/stage_actor_sequence.h"
#include "game/levels/stage_actor_shots.h"
#include "game/levels/testing/level_record_fixture.h"
#include "game/machines/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::stage_actor_entry_test {
namespace {

using testing::SceneCall;

constexpr u32 kEntryLabels[9] = {0xAF10A, 0xAF126, 0xAF11E, 0xAF126, 0xAF100,
                                 0xAF126, 0xAF126, 0xAF126, 0xAF114};
constexpr u32 kActiveLabels[9] = {0xAF05B, 0xAF079, 0xAF08B, 0xAF09D, 0xAF0A7,
                                  0xAF0B1, 0xAF0BB, 0xAF0C5, 0xAF0CD};
constexpr u32 kSequenceLabels[9] = {0xB24CC, 0xB24D9, 0xB253B, 0xB2545, 0xB254F,
                                    0xB2559, 0xB256D, 0xB259B, 0xB25BF};
constexpr u32 kShotLabels[5] = {0xB295F, 0xB2ACD, 0xB2C41, 0xB27A6, 0xB2C0B};
constexpr u32 kRun = 0x1234;

class StageActorEntryTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    Env g = env();
    for (u32 k = 0; k < 9; ++k) {
      g.Store<u32>(kEntryStepTable + 4 * k, kEntryLabels[k]);
      g.Store<u32>(kActiveStepTable + 4 * k, kActiveLabels[k]);
      g.Store<u32>(kSequenceTable + 4 * k, kSequenceLabels[k]);
    }
    for (u32 k = 0; k < 5; ++k) g.Store<u32>(kShotStateTable + 4 * k, kShotLabels[k]);
    // Three volleys of five spreads toward the floor around the start.
    for (u32 v = 0; v < 3; ++v) {
      for (u32 e = 0; e < 5; ++e) {
        const u32 t = kLaunchTargets + 60 * v + 12 * e;
        g.Store<f32>(t, static_cast<f32>(e) - 2.0f);
        g.Store<f32>(t + 4, 0.0f);
        g.Store<f32>(t + 8, 3.0f + static_cast<f32>(v));
      }
    }
    g[kGridPitchMargin] = 1.0f;
    g[kPatchWeight4] = 0.5f;
    g[kFloatZero] = 0.0f;
    g[kPatchFactorSix] = 3.0f;         // the rise per frame
    g[kSplitBucketNumerator] = 10.0f;  // the rise's height above the start
    g[kStageActorSwayLimit] = 0.0f;
    g[kPatchWeight90] = 5.0f;
    g[kPatchWeight10] = 6.0f;
    g[kApproachCutZoom] = 7.0f;
    g[kEntryShotZoom] = 8.0f;
    g.Store<f32>(kLevelModeConstants + 20, 5.0f);  // the first phase's sink per frame
    g.Store<f32>(kLevelModeConstants + 28, 1.5f);  // and its advance
    AddLevelObject(0x7100020);                     // the shots' template
    AddLevelObject(0x7100023);                     // the rising object
    Actor().id() = 0x4000000;
    Actor().spot() = 301;
    g.Store<u32>(kTrackFlaggedObject.address, 0);
    FakeBatch batch(*this);
    FakeActorCamera();
    // The routines this test means to run, which the record's scene fakes for others.
    Logged<kThis, void, u32, u32, u32>(
        sym::game::StageActorUpdateShot.address, [](Env& e, u32 self, u32 shot, u32 k) {
          StageActorUpdateShot(e, Guest<LevelRecord>{self}, Guest<LevelEntry>{shot}, k);
        });
    Logged<kThis, void, u32, u32>(sym::game::StageActorSetSequence.address,
                                  [](Env& e, u32 self, u32 state) {
                                    StageActorSetSequence(e, Guest<LevelRecord>{self}, state);
                                  });
    Logged<kThis, void, u32>(sym::game::LevelResetLanes.address, [](Env& e, u32 self) {
      LevelResetLanes(e, Guest<LevelRecord>{self});
    });
    // Every model has finished.
    Logged<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address,
                                 [](Env&, u32, u32) { return 1u; });
    // A fade runs for one frame after it starts.
    Logged<kPlain, void, u32, u32>(sym::game::ScreenFadeStartMode1.address,
                                   [this](Env&, u32, u32) { fading = 1; });
    Logged<kPlain, u32>(sym::game::AudioFrameAndClock.address, [this](Env&) {
      const u32 was = fading;
      fading = 0;
      return was;
    });
    // What lies outside the entry: the slot models and the view, the shake, the patrol.
    for (const u32 entry :
         {sym::game::LevelUpdateLaneSequence.address, sym::game::LevelUpdateCameraSequence.address,
          sym::game::LevelPatrolStep.address, sym::game::ComponentShakeUpdate.address,
          sym::game::ComponentShakeClear.address}) {
      Heard<kThis, u32>(entry);
    }
    Logged<kPlain, u32, u32>(sym::game::ModelRender.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32>(sym::game::LevelCheckActorBoxes.address, [](Env&, u32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Heard<kThis, u32, u32>(sym::game::HandleRestartAnimation.address);
    Heard<kThis, u32, u32>(sym::game::MatrixFaceActorScaled.address);
    Logged<kPlain, u32, u32>(sym::game::MatrixMarkChanged.address, [](Env&, u32) { return 0u; });
    Logged<kPlain, void, u32, u32, u32>(sym::game::PostSoundPosition.address,
                                        [](Env&, u32, u32, u32) {});
    Logged<kThis, u32, u32, u32, s32>(sym::game::ApplyFlagGroupB.address,
                                      [](Env&, u32, u32, s32) { return 0u; });
  }
  // One frame 100 ms on: the update hook, then the cell sound hook.
  void Frame() {
    now += 100;
    SetTime(now);
    ClearLog();
    CallCdecl(sym::game::StageActorFrameHook.address, kRun);
    CallCdecl(sym::game::StageActorCellSoundHook.address, kRun);
  }

  u32 fading = 0;
  u32 now = 10000;
};

TEST_F(StageActorEntryTest, CreatedActorGoesThroughTheEntryToTheActiveModesFirstHandler) {
  CallCdecl(sym::game::CreateStageActor.address, kRun);
  record = env().Load<u32>(kTrackFlaggedObject.address);
  ASSERT_NE(record, 0u);
  // The slots' objects, which the cell sound hook draws once their phase has passed.
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    for (u32 c = 0; c < 3; ++c) AddObject(env()[R().lane(k)].reward()[c]);
  }
  EXPECT_EQ(R().stage(), 11);
  EXPECT_EQ(R().slot(), 4);
  // The (mode, state) pairs the actor passes through, in order, and the frame the active
  // mode's state-0 handler first runs.
  std::vector<std::pair<s32, s32>> course = {{11, 4}};
  bool volleys_ended = false;
  u32 frames = 0;
  for (; frames < 400 && CallsOf("LevelPatrolStep").empty(); ++frames) {
    Frame();
    const std::pair<s32, s32> at = {R().stage(), R().slot()};
    if (at != course.back()) course.push_back(at);
    if (at == std::pair<s32, s32>{12, 2} && R().launches() == 2) {
      bool live = false;
      for (u32 e = 0; e < 5; ++e) live = live || env()[R().entry(e)].active() != 0;
      volleys_ended = volleys_ended || !live;
    }
  }
  ASSERT_FALSE(CallsOf("LevelPatrolStep").empty());
  EXPECT_EQ(course, (std::vector<std::pair<s32, s32>>{
                        {11, 4}, {12, 4}, {12, 8}, {12, 2}, {12, 0}, {13, 0}}));
  EXPECT_TRUE(volleys_ended);
  EXPECT_EQ(R().launches(), 2u);
  // The last frame set the active mode up, the fade over, and ran the state-0 handler.
  const std::vector<std::string> names = Names();
  const auto signal = std::find(names.begin(), names.end(), "CopyTransformState");
  const auto patrol = std::find(names.begin(), names.end(), "LevelPatrolStep");
  ASSERT_NE(signal, names.end());
  EXPECT_LT(signal, patrol);
  EXPECT_EQ(R().signalled(), 1);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {28}}}));
  EXPECT_EQ(env()[kStageActorActiveStarted], 1u);
  // The display stands at the first phase's start.
  EXPECT_EQ(R().display_position()[1], Height(0));
  EXPECT_EQ(R().display_position()[2], 3.0f);
  // The level's end deletes it.
  CallCdecl<void>(sym::game::LevelDeleteCurrent.address);
  EXPECT_EQ(env().Load<u32>(kTrackFlaggedObject.address), 0u);
}

}  // namespace
}  // namespace qv::game::stage_actor_entry_test
