// The patrol: each direction's move and a direction past the table, overshoots clamped
// with and without a corner turn, the moving sound's latch at and inside its window; and the
// forbidden boxes on their edges and in mode 0.

#include "game/levels/level_patrol.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/level_record_fixture.h"

namespace qv::game::level_patrol_test {
namespace {

using testing::SceneCall;

class LevelPatrolTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    // Direction d moves by the move's case d; the turns of directions 0 to 3 are past x
    // low, past x high, past z low and past z high.
    for (const auto& [table_at, labels] :
         {std::pair{kPatrolMoveTable, std::vector<u32>{0xB0AE3, 0xB0AF2, 0xB0B01, 0xB0B12}},
          std::pair{kPatrolTurnTable, std::vector<u32>{0xB6190, 0xB60FC, 0xB6224, 0xB62B8}}}) {
      for (u32 i = 0; i < 4; ++i) g.Store<u32>(table_at + 4 * i, labels[i]);
    }
    // Mode 0's rectangle: x from -10 to 10, z from -20 to 20; speed 3 a 1000 ms frame.
    g.Store<f32>(kPatrolLowCorners, -10.0f);
    g.Store<f32>(kPatrolLowCorners + 8, -20.0f);
    g.Store<f32>(kPatrolHighCorners, 10.0f);
    g.Store<f32>(kPatrolHighCorners + 8, 20.0f);
    g.Store<f32>(kLevelModeConstants + 28, 3.0f);
    g[kBoxSoundTimeFactor] = 2.0f;
    g[kCameraFrameDeltaCap] = 5.0f;
    g[kLevelMovingSound].offset() = 10;
    SetClock(2000, 1000);
    R().slot() = 2;
  }
  void At(f32 x, f32 z) {
    R().display_position()[0] = x;
    R().display_position()[1] = 5.0f;
    R().display_position()[2] = z;
  }
  std::vector<f32> Position() {
    return {R().display_position()[0], R().display_position()[1], R().display_position()[2]};
  }
  void Step() {
    ClearLog();
    CallThiscall<void>(sym::game::LevelPatrolStep.address, record);
  }
};

TEST_F(LevelPatrolTest, LevelPatrolStepMovesByDirectionAndClampsAtTheRectangle) {
  struct Case {
    u32 dir;
    f32 x, z;
    std::vector<f32> to;
    s32 after;
  } cases[] = {
      {0, 0.0f, 0.0f, {-3.0f, 5.0f, 0.0f}, 0},
      {1, 0.0f, 0.0f, {3.0f, 5.0f, 0.0f}, 1},
      {2, 0.0f, 0.0f, {0.0f, 5.0f, -3.0f}, 2},
      {3, 0.0f, 0.0f, {0.0f, 5.0f, 3.0f}, 3},
      {4, 0.0f, 0.0f, {0.0f, 5.0f, 0.0f}, 4},
      // Overshoots keep their direction between the corners and turn at one.
      {1, 9.0f, 0.0f, {10.0f, 5.0f, 0.0f}, 1},
      {1, 9.0f, 20.0f, {10.0f, 5.0f, 20.0f}, 2},
      {0, -9.0f, -20.0f, {-10.0f, 5.0f, -20.0f}, 3},
      {2, 10.0f, -19.0f, {10.0f, 5.0f, -20.0f}, 0},
      {3, -10.0f, 19.0f, {-10.0f, 5.0f, 20.0f}, 1},
      {3, 0.5f, 19.0f, {0.5f, 5.0f, 20.0f}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.dir) + " at " + ::testing::PrintToString(c.x) + ", " +
                 ::testing::PrintToString(c.z));
    direction = c.dir;
    At(c.x, c.z);
    env().Store<u32>(R().display_matrix() + 12, 0x20003);
    Step();
    EXPECT_EQ(Position(), c.to);
    EXPECT_EQ(R().patrol_direction(), c.after);
    EXPECT_EQ(env().Load<u32>(R().display_matrix() + 12), 0u) << "marked changed";
    EXPECT_EQ(
        log[0],
        (SceneCall{"StageActorClassifyPoint",
                   {record, R().display_position().Address(), Actor().position().Address()}}));
  }
}

TEST_F(LevelPatrolTest, LevelPatrolStepStartsTheMovingSoundOnceInsideItsWindow) {
  const SoundSet sound = env()[kLevelMovingSound];
  R().mode() = 0;
  direction = 4;
  At(0.0f, 0.0f);
  // Extent x 2 against the window (10, 15): at 10 nothing, inside once, at 15 cleared.
  struct Case {
    f64 extent;
    u32 starts;
    u8 latch;
  } cases[] = {{5.0, 0, 0}, {6.0, 1, 1}, {7.0, 0, 1}, {7.5, 0, 0}, {6.5, 1, 1}, {4.0, 0, 0}};
  sound.byte28() = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    animation_time = c.extent;
    sound.voice() = 0;
    Step();
    EXPECT_EQ(CallsOf("HandleGetAnimationTime"),
              (std::vector<SceneCall>{{"HandleGetAnimationTime", {table, 0x102}}}));
    EXPECT_EQ(CallsOf("UpdateSoundSource").size(), c.starts);
    EXPECT_EQ(sound.byte28(), c.latch);
    if (c.starts != 0) {
      EXPECT_EQ(sound.cue(), 0x2000014);
      EXPECT_EQ(sound.voice(), 1);
      EXPECT_EQ(CallsOf("UpdateSoundSource")[0].words,
                (std::vector<u32>{kLevelMovingSound.address, R().display_position().Address()}));
    }
  }
}

TEST_F(LevelPatrolTest, LevelCheckActorBoxesExcludesEdgesAndOtherwiseComparesTheVariant) {
  Env g = env();
  g[kFloatZero] = 0.0f;
  g[kPatchWeight90] = 90.0f;
  g[kForbiddenBound2] = 50.0f;
  g[kForbiddenBound5] = 60.0f;
  g[kApproachCutZoom] = 30.0f;
  for (const Guest<f32> bound :
       {kRingEffectNarrowEnd, kStageCycleEndDistance, kForbiddenBound1, kBoxSoundLowY,
        kSplitBucketNumerator, kForbiddenBound7, kCameraTurnDivisor, kForbiddenBound6,
        kTrackFreePullCap, kPvsPercentScale, kForbiddenBound4, kForbiddenBound3,
        kForbiddenBound8}) {
    g[bound] = -1000.0f;
  }
  // Mode 2's fifth box: x in (-1000, 0), z in (-1000, -1000) holds nothing; its first:
  // x in (-1000, -1000) nothing either. Box 1 of mode 1 is x in (0, 2), z in (2, 90).
  struct Case {
    s32 mode, variant;
    f32 x, z;
    u32 result;
  } cases[] = {{0, 0, 1.0f, 3.0f, 1},   {0, 1, 1.0f, 3.0f, 0},   {1, 1, 1.0f, 3.0f, 0},
               {1, 1, 0.0f, 3.0f, 1},   {1, 1, 2.0f, 3.0f, 1},   {1, 1, 1.0f, 2.0f, 1},
               {1, 1, 1.0f, 90.0f, 1},  {1, 0, 0.0f, 3.0f, 0},   {1, 1, 55.0f, 31.0f, 0},
               {1, 1, 55.0f, 30.0f, 1}, {2, 2, 55.0f, 31.0f, 1}, {2, 1, 55.0f, 31.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.x) + ", " + ::testing::PrintToString(c.z));
    R().mode() = c.mode;
    R().variant() = c.variant;
    Actor().position()[0] = c.x;
    Actor().position()[2] = c.z;
    EXPECT_EQ(CallThiscall(sym::game::LevelCheckActorBoxes.address, record), c.result);
  }
}

}  // namespace
}  // namespace qv::game::level_patrol_test
