// The finale over planted rewards: the objects spawned at the rewards with the view request
// around the actor, the glide toward the lowered target one speed a frame until it ends with
// slot 3, a target closer than one step (no move, over in two frames), a count of 200 steps
// held at 127, and the camera or the level objects missing.

#include "game/levels/level_finale.h"

#include <bit>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "game/levels/testing/level_record_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/shell.h"

namespace qv::game::level_finale_test {
namespace {

using testing::SceneCall;

class LevelFinaleTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kTemplate = 0x7100000;

  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    g[kFinaleTargetLowering] = 5.0f;
    g[kCameraFrameDeltaCap] = 3.0f;
    g[kSplitBucketNumerator] = 4.0f;
    for (u32 m = 0; m < 3; ++m) g.Store<f32>(kLevelModeConstants + 56 * m + 8, 2.0f);
    R().spawn_template() = kTemplate;
    AddLevelObject(kTemplate);
    const f32 target[3] = {10.0f, 20.0f, 30.0f};
    for (u32 i = 0; i < 3; ++i) R().display_position()[i] = target[i];
    // Reward k of mode 0 stands 4 below the lowered target's z, offset by k in x.
    for (u32 k = 0; k < 4; ++k) {
      const u32 h = 0x400 + 16 * k;
      g[R().lane(k)].reward()[0] = h;
      AddObject(h);
      PlaceReward(k, 10.0f + static_cast<f32>(k), 15.0f, 26.0f);
    }
    FakeBatch batch(*this);
    Heard<kThis, u32>(sym::game::StageActorStopShots.address);
    Heard<kThis, u32, u32>(sym::game::StageActorSetPartFlags.address);
    Logged<kThis, u32, u32, u32>(sym::game::AddCameraZone.address, [this](Env& e, u32, u32 desc) {
      const u32 shot = e.Load<u32>(desc + 76);
      log.back().words = {e.Load<u32>(desc + 60), e.Load<u32>(desc + 68)};
      for (u32 i = 0; i < 10; ++i) log.back().words.push_back(e.Load<u32>(shot + 4 * i));
      for (u32 i = 0; i < 6; ++i) log.back().words.push_back(e.Load<u32>(desc + 80 + 4 * i));
      return 1u;
    });
    auto allocator =
        std::make_shared<qv::testing::Fake<u32(u32)>>([this](u32 size) { return Allocate(size); });
    g.Store<u32>(0x352B70, allocator->address());
    fakes.push_back(allocator);
  }
  void PlaceReward(u32 k, f32 x, f32 y, f32 z) {
    Env g = env();
    const u32 m = FrameOf(0x400 + 16 * k) + Frame::kModelling;
    g.Store<f32>(m + 48, x);
    g.Store<f32>(m + 52, y);
    g.Store<f32>(m + 56, z);
  }
  f32 GlideZ(u32 k) { return env().Load<f32>(R().glide_matrices() + 64 * k + 56); }
  void Start() {
    ClearLog();
    CallThiscall<void>(sym::game::LevelStartFinale.address, record);
  }
  void Glide() {
    ClearLog();
    CallThiscall<void>(sym::game::LevelUpdateFinaleGlide.address, record);
  }
};

TEST_F(LevelFinaleTest, LevelStartFinaleSpawnsAtTheRewardsAndGlidesToTheLoweredTarget) {
  Env g = env();
  Actor().position()[0] = 1.0f;
  Actor().position()[1] = 2.0f;
  Actor().position()[2] = 3.0f;
  const u32 restart = AddLevelObject(0x7100020);
  R().restart_object() = restart;
  R().clock() = 4321;
  Start();
  // 4 away at speed 2: two steps of 2 in z for every object.
  EXPECT_EQ(R().glide_left(), 2);
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NE(R().finale_objects()[k], 0u);
    EXPECT_EQ(GlideZ(k), 26.0f);
    EXPECT_EQ(R().glide_steps()[3 * k], -static_cast<f32>(k) / 2.0f);
    EXPECT_EQ(R().glide_steps()[3 * k + 1], 0.0f);
    EXPECT_EQ(R().glide_steps()[3 * k + 2], 2.0f);
  }
  EXPECT_EQ(R().glide_active(), 1);
  EXPECT_EQ(R().glide_phase(), 0);
  EXPECT_EQ(R().slot(), 7);
  EXPECT_EQ(R().restart_object(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {restart}}}));
  EXPECT_EQ(CallsOf("SimBodyClearThunk").size(), 4u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000018, 0}}}));
  EXPECT_EQ(CallsOf("StageActorStopShots"),
            (std::vector<SceneCall>{{"StageActorStopShots", {record}}}));
  // Mode 1, one step; the shot at the target itself, the box around the actor (its high
  // corner first).
  const std::vector<u32> view = {1,           1,           1,           Bits(10.0f),  Bits(20.0f),
                                 Bits(30.0f), Bits(90.0f), Bits(20.0f), Bits(100.0f), Bits(90.0f),
                                 0,           0,           Bits(4.0f),  Bits(6.0f),   Bits(6.0f),
                                 Bits(-2.0f), Bits(-2.0f), Bits(0.0f)};
  ASSERT_EQ(CallsOf("AddCameraZone").size(), 1u);
  EXPECT_EQ(CallsOf("AddCameraZone")[0].words, view);
  EXPECT_TRUE(CallsOf("ViewRecordB").empty());

  // Two frames of moves, one that finds no step left, then the end.
  Glide();
  EXPECT_EQ(GlideZ(0), 28.0f);
  EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 4u);
  Glide();
  EXPECT_EQ(GlideZ(3), 30.0f);
  Glide();
  EXPECT_EQ(R().glide_phase(), 1);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
  EXPECT_EQ(GlideZ(0), 30.0f);
  R().clock() = 5000;
  Glide();
  EXPECT_EQ(R().glide_active(), 0);
  EXPECT_EQ(R().slot(), 3);
  EXPECT_EQ(R().stamp(), 5000u);
  EXPECT_EQ(g.Load<u32>(R().component() + 4), 30u);
  EXPECT_EQ(CallsOf("StageActorSetPartFlags"),
            (std::vector<SceneCall>{{"StageActorSetPartFlags", {record, 0x1000002}}}));
}

TEST_F(LevelFinaleTest, LevelUpdateFinaleGlideWithATargetCloserThanAStepEndsInTwoFrames) {
  R().mode() = 1;
  for (u32 k = 0; k < 4; ++k) {
    env()[R().lane(k)].reward()[1] = 0x400 + 16 * k;
    PlaceReward(k, 10.0f, 15.0f, 28.5f);
  }
  Start();
  EXPECT_EQ(R().glide_left(), 0);
  Glide();
  EXPECT_EQ(R().glide_phase(), 1);
  EXPECT_EQ(GlideZ(0), 28.5f);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
  Glide();
  EXPECT_EQ(R().glide_active(), 0);
  // Not in mode 0: no part value.
  EXPECT_TRUE(CallsOf("StageActorSetPartFlags").empty());
}

TEST_F(LevelFinaleTest, LevelStartFinaleHoldsTwoHundredStepsAtOneHundredTwentySeven) {
  for (u32 k = 0; k < 4; ++k) PlaceReward(k, 10.0f, 15.0f, -370.0f);
  Start();
  // 400 away at speed 2 is 200 steps: held at 127, each step toward the target.
  EXPECT_EQ(R().glide_left(), 127);
  EXPECT_FLOAT_EQ(R().glide_steps()[2], 400.0f / 127.0f);
  Glide();
  EXPECT_EQ(R().glide_left(), 127);
  EXPECT_GT(GlideZ(0), -370.0f);
}

TEST_F(LevelFinaleTest, LevelStartFinaleWithoutCameraOrLevelObjects) {
  RemoveCamera();
  R().spawn_template() = 0x7100099;
  Start();
  EXPECT_TRUE(CallsOf("AddCameraZone").empty());
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(R().finale_objects()[k], 0u);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
  EXPECT_TRUE(CallsOf("SimBodyClearThunk").empty());
  Glide();
  EXPECT_EQ(GlideZ(0), 28.0f);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
}

// Mode 0 in level state 1: the actor touches targets 0 to 3 on successive frames, the next
// frame starts the finale, and the glide ends with slot 3 shown.
TEST_F(LevelFinaleTest, LevelUpdateLaneSequenceRunsIntoTheFinale) {
  Env g = env();
  std::set<u32> touched;
  for (u32 k = 0; k < 4; ++k) {
    g[R().lane(k)].target()[0] = 0x200 + k;
    g[R().lane(k)].point()[0] = static_cast<s32>(k);
  }
  R().state() = 1;
  g.Store<u32>(kLevelModeConstants + 4, 10000);  // the time limit
  {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32>(sym::game::HandleGetModel.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::ModelTreeForAllParts.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, u32, u32, u32>(sym::game::HandleUpdateTransform.address,
                                                [this](Env& e, u32, u32 h, u32, u32, u32) {
                                                  const u32 box = Allocate(24);
                                                  e.Store<u32>(box, h);
                                                  return box;
                                                });
    Logged<Convention::kStdcall, u32, u32, u32>(
        sym::game::BoxSurfaceHitsBox.address,
        [&touched](Env& e, u32 box, u32) { return touched.count(e.Load<u32>(box)) ? 1u : 0u; });
  }
  for (u32 k = 0; k < 4; ++k) {
    touched = {0x200 + k};
    R().clock() = 100 * (k + 1);
    CallThiscall<void>(sym::game::LevelUpdateLaneSequence.address, record);
    EXPECT_EQ(g[R().lane(k)].done(), 1);
  }
  touched.clear();
  ClearLog();
  CallThiscall<void>(sym::game::LevelUpdateLaneSequence.address, record);
  EXPECT_EQ(CallsOf("StageActorSetSequence"),
            (std::vector<SceneCall>{{"StageActorSetSequence", {record, 3}}}));
  EXPECT_EQ(R().glide_active(), 1);
  EXPECT_EQ(R().slot(), 7);
  // The rewards were raised to 21.0 by the hits: 7.2 and more away, four steps.
  for (u32 frame = 0; frame < 8 && R().glide_active() != 0; ++frame) Glide();
  EXPECT_EQ(R().glide_active(), 0);
  EXPECT_EQ(R().slot(), 3);
  EXPECT_NEAR(GlideZ(0), 30.0f, 2.0f);
}

}  // namespace
}  // namespace qv::game::level_finale_test
