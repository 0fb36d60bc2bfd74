// The dropping object over frames: its box, the fall by the frame time to a landing strictly
// below the floor, a touch in the landing frame handled before the move, a frame time of 0,
// the word that spares the actor, the start and the landed object's end, and the level
// object missing.

#include "game/levels/level_dropping.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/stage_records.h"
#include "game/levels/testing/level_record_fixture.h"
#include "game/records/shell.h"

namespace qv::game::level_dropping_test {
namespace {

using testing::SceneCall;

class LevelDroppingTest : public testing::LevelRecordFixture {
 protected:
  static constexpr u32 kFalling = 0x600;
  static constexpr u32 kLanded = 0x602;

  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    g[kGridPitchMargin] = 0.5f;
    g[kPatchWeight4] = 1.5f;
    g.Store<f32>(kLevelModeConstants + 32, 7.5f);
    AddObject(kFalling);
    AddObject(kLanded);
    if (with_object) object = AddLevelObject(0x710001F);
    const LevelRecord r = R();
    r.drop_handles()[0] = kFalling;
    r.drop_handles()[1] = kLanded;
    r.drop_active() = 1;
    r.drop_state() = 0;
    r.drop_position()[0] = 1.0f;
    r.drop_position()[1] = 9.0f;
    r.drop_position()[2] = 3.0f;
    r.drop_velocity()[0] = 1000.0f;
    r.drop_velocity()[1] = -2000.0f;
    r.drop_target()[1] = 5.0f;
    FakeBatch batch(*this);
    Logged<Convention::kStdcall, u32, u32, u32>(
        sym::game::BoxSurfaceHitsBox.address, [this](Env& e, u32 box, u32) {
          log.back().words.clear();
          for (u32 i = 0; i < 6; ++i) log.back().words.push_back(Bits(e.Load<f32>(box + 4 * i)));
          return hit ? 1u : 0u;
        });
  }
  // One frame of `ms` milliseconds ending at `now`.
  void RunFrame(u32 now, u32 ms) {
    SetClock(now, now - ms);
    ClearLog();
    CallThiscall<void>(sym::game::LevelUpdateDroppingObject.address, record);
  }
  f32 Y() { return R().drop_position()[1]; }

  bool with_object = true;
  u32 object = 0;
  bool hit = false;
};

TEST_F(LevelDroppingTest, LevelUpdateDroppingObjectFallsAndLandsBelowItsFloor) {
  RunFrame(1000, 1);
  // The box: (Q + s, Q.y + s + 1.5, Q.z + s) and (Q.x - s, Q.y, Q.z - s), before the move.
  EXPECT_EQ(CallsOf("BoxSurfaceHitsBox"),
            (std::vector<SceneCall>{
                {"BoxSurfaceHitsBox",
                 {Bits(1.5f), Bits(11.0f), Bits(3.5f), Bits(0.5f), Bits(9.0f), Bits(2.5f)}}}));
  EXPECT_EQ(CallsOf("HandleSetMatrix"),
            (std::vector<SceneCall>{{"HandleSetMatrix", {table, kFalling, R().drop_matrix()}}}));
  EXPECT_EQ(Y(), 7.0f);
  EXPECT_EQ(R().drop_position()[0], 2.0f);
  EXPECT_EQ(R().stamp(), 1000u);
  EXPECT_EQ(CallsOf("LevelObjectSetTransform"),
            (std::vector<SceneCall>{{"LevelObjectSetTransform",
                                     {level_objects, object, R().drop_position().Address(),
                                      Bits(2.0f), Bits(7.0f), Bits(3.0f)}}}));
  // 7 - 2 is the floor itself: no landing.
  RunFrame(1001, 1);
  EXPECT_EQ(Y(), 5.0f);
  EXPECT_EQ(R().drop_state(), 0);
  // A frame time of 0 moves nothing and still sets the transform.
  RunFrame(1001, 0);
  EXPECT_EQ(Y(), 5.0f);
  EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 1u);
  RunFrame(1002, 1);
  EXPECT_EQ(Y(), 5.0f);
  EXPECT_EQ(R().drop_state(), 1);
  EXPECT_EQ(ObjectOf(kFalling).in_world(), 0u);
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
            (std::vector<SceneCall>{{"HandleSetLinkedValue", {table, kLanded, 0, Bits(7.5f)}}}));
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {object}}}));
  EXPECT_TRUE(CallsOf("StageActorSetSequence").empty());
  // Landed: the landed look follows the matrix until its flag comes.
  RunFrame(1003, 1);
  EXPECT_EQ(CallsOf("HandleSetMatrix"),
            (std::vector<SceneCall>{{"HandleSetMatrix", {table, kLanded, R().drop_matrix()}}}));
  EXPECT_EQ(R().drop_active(), 1);
  flagged.insert(kLanded);
  RunFrame(1004, 1);
  EXPECT_EQ(R().drop_active(), 0);
  EXPECT_EQ(ObjectOf(kLanded).in_world(), 0u);
}

TEST_F(LevelDroppingTest, LevelUpdateDroppingObjectHandlesATouchBeforeTheLandingMove) {
  hit = true;
  RunFrame(2000, 3);
  EXPECT_EQ(R().slot(), 6);
  EXPECT_EQ(CallsOf("StageActorSetSequence"),
            (std::vector<SceneCall>{{"StageActorSetSequence", {record, 6}}}));
  // The touch comes first, the landing after it in the same frame.
  std::vector<std::string> order;
  for (const SceneCall& c : log) {
    if (c.name == "StageActorSetSequence" || c.name == "LevelObjectSetTransform" ||
        c.name == "SimBodyRestartThunk")
      order.push_back(c.name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"StageActorSetSequence", "LevelObjectSetTransform",
                                             "SimBodyRestartThunk"}));
  EXPECT_EQ(Y(), 5.0f);
  EXPECT_EQ(R().drop_state(), 1);
  // The word at 2 spares the actor.
  R().drop_state() = 0;
  R().slot() = 0;
  env()[CurrentShell(env())].mode() = 2;
  RunFrame(2001, 1);
  EXPECT_EQ(R().slot(), 0);
  EXPECT_TRUE(CallsOf("StageActorSetSequence").empty());
}

TEST_F(LevelDroppingTest, LevelUpdateDroppingObjectStartsLanded) {
  R().drop_state() = 4;
  ObjectOf(kFalling).in_world() = 1;
  ObjectOf(kLanded).in_world() = 1;
  RunFrame(3000, 1);
  EXPECT_TRUE(CallsOf("HandleSetMatrix").empty());
  EXPECT_EQ(R().drop_state(), 1);
  EXPECT_EQ(ObjectOf(kFalling).in_world(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {object}}}));
  EXPECT_EQ(CallsOf("HandleSetLinkedValue").size(), 1u);
  // Another state does nothing past its stamp.
  R().drop_state() = 2;
  RunFrame(3001, 1);
  EXPECT_EQ(R().stamp(), 3001u);
  EXPECT_TRUE(CallsOf("HandleSetMatrix").empty());
  EXPECT_TRUE(CallsOf("BoxSurfaceHitsBox").empty());
}

class LevelDroppingWithoutObjectTest : public LevelDroppingTest {
 protected:
  void SetUp() override {
    with_object = false;
    LevelDroppingTest::SetUp();
  }
};

TEST_F(LevelDroppingWithoutObjectTest, LevelUpdateDroppingObjectFallsAndLandsWithoutBodyCalls) {
  R().drop_state() = 4;
  RunFrame(4000, 2);
  EXPECT_TRUE(CallsOf("SimBodyRestartThunk").empty());
  R().drop_state() = 0;
  for (const u32 now : {4002u, 4004u}) {
    RunFrame(now, 2);
    EXPECT_TRUE(CallsOf("SimBodyRestartThunk").empty());
    EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
  }
  EXPECT_EQ(R().drop_state(), 1);
  EXPECT_EQ(Y(), 5.0f);
}

}  // namespace
}  // namespace qv::game::level_dropping_test
