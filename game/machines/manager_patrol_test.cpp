// The global manager's patrol, its follow restarts and its debug drawing.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/manager_fixture.h"

namespace qv::game::manager_testing::manager_patrol_test {
namespace {

// x exactly at [0x2BB850] takes the corner's ≤ branch; passing the focus record turns; with
// the turn byte 0 the anchor stays clamped at the corner; the anchor marked and sound 2 moved.
TEST_F(ManagerFixture, GlobalManagerPatrolClampsAndTurns) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  const auto p = m.anchor();
  struct Case {
    const char* name;
    u32 direction;
    f32 x, z;
    f32 fx, fz;
    u8 turn;
    f32 x_after, z_after;
    u32 mode_after, direction_after;
  };
  // 100 ms at 0.01 a millisecond: a step of 1.
  const Case cases[] = {
      {"past the end", 0, -30.0f, -360.5f, 0.0f, 0.0f, 1, -30.0f, -355.0f, 5, 3},
      {"corner at the low x", 0, -70.0f, -360.5f, 0.0f, 0.0f, 1, -75.0f, -355.0f, 5, 3},
      {"corner past the high x", 0, 20.0f, -360.5f, 0.0f, 0.0f, 1, 25.0f, -355.0f, 4, 1},
      {"passing the focus", 0, -30.0f, -400.0f, -40.0f, -399.5f, 1, -30.0f, -399.0f, 4, 1},
      {"not yet passing", 0, -30.0f, -400.0f, -40.0f, -398.0f, 1, -30.0f, -399.0f, 0, 0},
      {"turn byte 0", 0, -30.0f, -360.5f, 0.0f, 0.0f, 0, -30.0f, -355.0f, 0, 0},
      {"minus x to the corner", 1, -69.5f, -400.0f, 0.0f, 0.0f, 1, -75.0f, -400.0f, 5, 0},
      {"minus z below the low z", 2, 0.0f, -449.5f, 5.0f, 0.0f, 1, 0.0f, -455.0f, 4, 3},
      {"plus x at the high z", 3, 19.5f, -360.0f, 0.0f, 0.0f, 1, 25.0f, -355.0f, 5, 2},
  };
  for (const Case& c : cases) {
    GlobalManagerSetMode(g, Self(), 0);
    m.direction() = static_cast<s32>(c.direction);
    p[12] = c.x;
    p[14] = c.z;
    PlaceFocus(0x4000001, c.fx, c.fz);
    m.turn() = c.turn;
    SetTime(1000);
    SetTime(1100);
    ClearLog();
    GlobalManagerPatrol(g, Self());
    EXPECT_EQ(f32{p[12]}, c.x_after) << c.name;
    EXPECT_EQ(f32{p[14]}, c.z_after) << c.name;
    EXPECT_EQ(u32{m.mode()}, c.mode_after) << c.name;
    EXPECT_EQ(s32{m.direction()}, static_cast<s32>(c.direction_after)) << c.name;
    EXPECT_EQ(CallsOf("UpdateSoundSource").at(0).words[0], kManagerSound2) << c.name;
  }
  // The turn byte 0 keeps the anchor clamped at the corner frame after frame.
  GlobalManagerSetMode(g, Self(), 0);
  m.direction() = 0;
  m.turn() = 0;
  p[14] = -356.0f;
  for (u32 frame = 0; frame < 3; ++frame) {
    SetTime(1100 + 100 * (frame + 1));
    GlobalManagerPatrol(g, Self());
    EXPECT_EQ(f32{p[14]}, -355.0f);
    EXPECT_EQ(s32{m.direction()}, 0);
  }
  // Any mode but 0 stops it.
  GlobalManagerSetMode(g, Self(), 4);
  p[14] = -400.0f;
  GlobalManagerPatrol(g, Self());
  EXPECT_EQ(f32{p[14]}, -400.0f);
}

// The follow step: the restart once each time the focus index enters 19..32 after being
// outside, only with the sequence state 0; in stage 10 with no view records the camera
// vector is set towards the anchor, action 17 applied and stage 11.
TEST_F(ManagerFixture, GlobalManagerFollowRestartOncePerEntryAndStageTen) {
  Create();
  Env g = env();
  const GlobalManager m = M();
  m.sequence() = 0;
  const auto run = [&](s32 index) {
    Actor().index() = index;
    SetStage(6);
    GlobalManagerFollow(g, Self());
    return Stage() == 4;
  };
  EXPECT_FALSE(run(20));
  EXPECT_FALSE(run(5));
  S(1).state() = 3;
  m.a_state() = 2;
  m.b_state() = 3;
  m.direction() = 2;
  EXPECT_TRUE(run(20));
  EXPECT_EQ(u32{S(1).state()}, 0u);
  EXPECT_EQ(u32{m.a_state()}, 0u);
  EXPECT_EQ(s32{m.b_state()}, 0);
  EXPECT_EQ(s32{m.direction()}, 0);
  EXPECT_EQ(u32{m.mode()}, 0u);
  EXPECT_EQ(f32{m.a_speed()}, 1.0f);
  EXPECT_EQ(ObjectOf(ItemHandle(12)).in_world(), 1u);
  EXPECT_EQ(ObjectOf(ItemHandle(16)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(StationHandle(9)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(StationHandle(1)).in_world(), 1u);
  EXPECT_FALSE(run(21));
  EXPECT_FALSE(run(33));
  m.sequence() = 1;
  EXPECT_FALSE(run(20));

  // Index 17: the motion vectors from the block of three.
  ClearLog();
  Actor().index() = 17;
  GlobalManagerFollow(g, Self());
  const auto block = CallsOf("ComputeMotionVectorsB").at(0);
  EXPECT_EQ(block.words[0], actor + 944);
  const auto turned = CallsOf("ComputeMotionVectorsC").at(0);
  EXPECT_EQ(turned.words[0], block.words[1] + 24);
  EXPECT_EQ(turned.words[1], self + 3240);
  const auto first = CallsOf("ComputeMotionVectorsA").at(0);
  EXPECT_EQ(first.words[1], block.words[1] + 24);
  EXPECT_EQ(first.words[2], block.words[1] + 12);
  // A clip at or past [0x2BB278]: the camera vector itself.
  animation_time = 1.0;
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 1u);
  EXPECT_EQ(CallsOf("ComputeMotionVectorsA").at(1).words[1], self + 3240);

  m.anchor()[12] = 10.0f;
  m.anchor()[13] = 0.0f;
  m.anchor()[14] = 0.0f;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Actor().position()[1] = 0.0f;
  Actor().flags() = 0;
  SetStage(10);
  view_list = 1;
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(Stage(), 10u);
  view_list = 0;
  ClearLog();
  GlobalManagerFollow(g, Self());
  EXPECT_EQ(Stage(), 11u);
  EXPECT_EQ(g.Load<f32>(self + 3240), 1.0f);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 17u);
  EXPECT_EQ(u32{Actor().flags()}, 1u);
}

// The debug drawing: the stations' objects and first records, the chosen variants, then the
// focus box in the colour of the zone code, and the colour put back.
TEST_F(ManagerFixture, GlobalManagerDebugDrawColourByZone) {
  Create();
  Env g = env();
  boxes[ItemId(12) * 8] = {1, 1, 1, 0, 0, 0};
  boxes[StationChildId(0) * 8] = {2, 2, 2, 0, 0, 0};
  V(0).chosen() = 1;
  boxes[VariantChildId(0) * 8] = {3, 3, 3, 0, 0, 0};
  M().sequence() = 0;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  ClearLog();
  GlobalManagerDebugDraw(g, Self());
  const auto draws = CallsOf("DrawBoxOutline");
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(F(draws[0].words[3]), 1.0f);
  EXPECT_EQ(F(draws[1].words[3]), 2.0f);
  EXPECT_EQ(F(draws[2].words[3]), 3.0f);
  EXPECT_EQ(draws[3].words[0], actor + 272);
  EXPECT_EQ(draws[3].words[6], 0xFF00FF00u);
  EXPECT_EQ(g.Load<u32>(0x33939C), 0u);
}

}  // namespace
}  // namespace qv::game::manager_testing::manager_patrol_test
