// Level machine B's per-frame machines: the chaser, the targets' reset, the camera zones
// and a scripted run.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/level_machine_b_frame_fixture.h"
#include "game/records/shell.h"

namespace qv::game::level_b_testing::level_machine_b_chaser_test {
namespace {

TEST_F(LevelMachineBFrame, LevelMachineBMoveChaserStepBounds) {
  Env g = env();
  struct Case {
    f32 focus_x;
    u32 dt;
    f32 x_after;
  };
  // B = 0.05 a millisecond within A = 2.0 of the focus record, growing with the distance
  // beyond it; below B the step is 0.01, above [0x2BB958] = 2.0 it is 2.0.
  for (const Case& c : {Case{100.0f, 0, 10.01f}, Case{100.0f, 1, 12.0f}, Case{12.0f, 1, 10.05f},
                        Case{12.0f, 30, 11.5f}}) {
    ForEachPrecision([&] {
      M().chaser_matrix().position()[0] = 10.0f;
      M().chaser_matrix().position()[1] = 0.0f;
      M().chaser_matrix().position()[2] = 0.0f;
      SetFocus(c.focus_x, 0.0f, 0.0f);
      World().time() = 1000 + c.dt;
      World().previous_time() = 1000;
      const f64 s_dist = LevelMachineBMoveChaser(g, Self(), 1);
      EXPECT_NEAR(f32{M().chaser_matrix().position()[0]}, c.x_after, 1e-4) << c.dt;
      EXPECT_NEAR(s_dist, c.x_after - 10.0f + c.focus_x - 10.0f, 1e-4) << c.dt;
      EXPECT_EQ(g.Load<f32>(self + 1088), 1.0f);
    });
  }
  // Within reach it stops.
  SetFocus(100.0f, 0.0f, 0.0f);
  M().chaser_matrix().position()[0] = 99.0f;
  ClearLog();
  EXPECT_NEAR(LevelMachineBMoveChaser(g, Self(), 1), 1.0, 1e-6);
  EXPECT_EQ(f32{M().chaser_matrix().position()[0]}, 99.0f);
  EXPECT_EQ(Count("UpdateViewVectors"), 1u);
  EXPECT_EQ(Count("HandleSetMatrix"), 0u);
  g[CurrentShell(g)].mode() = 2;
  LevelMachineBMoveChaser(g, Self(), 1);
  EXPECT_EQ(Count("UpdateViewVectors"), 1u);
}

TEST_F(LevelMachineBFrame, LevelMachineBUpdateLaunchedRunsTheChaserStates) {
  Env g = env();
  SetFocus(100.0f, 0.0f, 0.0f);
  SetTime(1000);
  SetTime(1010);
  struct Case {
    u32 state;
    u32 deadline;
    u32 busy;
    u32 state_after;
    bool moved;
    u32 noop_b;
    u32 noop_c;
  };
  // 3 waits for its deadline; 2 retreats, and reports past [0x2BB9D0]; 1 approaches until
  // the deadline or a busy focus record, then becomes 2.
  for (const Case& c : {Case{3, 1010, 0, 3, false, 0, 0}, Case{3, 1009, 0, 3, false, 1, 0},
                        Case{2, 0, 0, 2, true, 0, 1}, Case{1, 1011, 0, 1, true, 0, 0},
                        Case{1, 1011, 1, 2, false, 0, 0}, Case{1, 1010, 0, 2, false, 0, 0}}) {
    M().bound_word() = c.state;
    M().chaser_deadline() = c.deadline;
    M().chaser_matrix().position()[0] = 10.0f;
    focus_busy = c.busy;
    g[kChaserLimit] = 50.0;
    ClearLog();
    LevelMachineBUpdateLaunched(g, Self());
    EXPECT_EQ(M().bound_word(), c.state_after) << c.state << " " << c.deadline;
    EXPECT_EQ(f32{M().chaser_matrix().position()[0]} != 10.0f, c.moved)
        << c.state << " " << c.deadline;
    EXPECT_EQ(Count("NoopB"), c.noop_b);
    EXPECT_EQ(Count("NoopC"), c.noop_c);
  }
  // The retreat faces away from the focus record and steps dt x [0x2BBA00] along D.
  M().chaser_matrix().position()[0] = 10.0f;
  EXPECT_NEAR(LevelMachineBMoveChaser(g, Self(), 0), 90.01, 1e-4);
  EXPECT_EQ(g.Load<f32>(self + 1088), -1.0f);
  EXPECT_NEAR(f32{M().chaser_matrix().position()[0]}, 10.01f, 1e-5);
  // Near the focus record it takes the record's own direction, unnormalised for the step.
  Actor().at()[2] = 4.0f;
  M().chaser_matrix().position()[0] = 99.5f;
  LevelMachineBMoveChaser(g, Self(), 0);
  EXPECT_EQ(g.Load<f32>(self + 1096), 1.0f);
  EXPECT_NEAR(f32{M().chaser_matrix().position()[2]}, 0.04f, 1e-5);
}

TEST_F(LevelMachineBFrame, LevelMachineBResetTargetsRaisesThemAllIdle) {
  Env g = env();
  for (u32 t = 0; t < 4; ++t) {
    Target(t).state() = 2;
    Target(t).time() = 77;
    Target(t).first_position()[1] = 10.0f + static_cast<f32>(t);
  }
  Target(3).node() = 0;
  LevelMachineBResetTargets(g, Self());
  const auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 4u);
  for (u32 t = 0; t < 4; ++t) {
    EXPECT_EQ(Target(t).state(), 0u);
    EXPECT_EQ(Target(t).time(), 0u);
    if (t < 3) {
      EXPECT_EQ(g.Load<u32>(Target(t).node() + 232), 1u);
    }
    EXPECT_EQ(placed[t].words[1], kRaisedHandle + 2 * t);
    EXPECT_EQ(g.Load<f32>(placed[t].words[2] + 4), 10.0f + static_cast<f32>(t));
  }
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraStepZonesAndTheRearm) {
  Env g = env();
  g[kZoneFlag] = 0;
  Actor().index() = 5;
  M().state() = 2;  // a zone-1 state
  LevelMachineBCameraStep(g, Self());
  LevelMachineBCameraStep(g, Self());
  ASSERT_EQ(requests.size(), 1u) << "zone 1 once";
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(requests[0] + 8)), 70.0f);
  EXPECT_EQ(g[kZoneFlag], 1u);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  M().state() = 0;  // a zone-0 state
  view_records = 1;
  LevelMachineBCameraStep(g, Self());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(std::bit_cast<f32>(env().Load<u32>(requests[1] + 8)), 36.0f);
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF) << "the camera still has view records";
  view_records = 0;
  LevelMachineBCameraStep(g, Self());
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(Count("CameraControllerUpdate"), 1u);
  EXPECT_EQ(CallsOf("CopyTransformState")[0].words[1], 56u);
  EXPECT_EQ(g[kLevelMachineBWordA], 1u);
  Actor().marker() = 5;
  M().state() = 3;
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(s32{Actor().marker()}, 5) << "only a free marker is taken";
  // The re-arm: once per entry into 19..32, also in states without zones.
  M().state() = 10;
  M().initialised() = 0;
  M().count() = 3;
  for (const s32 index : {19, 10, 19, 25, 32, 33, 18, 24}) {
    Actor().index() = index;
    LevelMachineBCameraStep(g, Self());
  }
  EXPECT_EQ(Count("NoopC"), 2u);
  EXPECT_EQ(s32{M().count()}, 2);
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraStepFinalAction) {
  Env g = env();
  g[kZoneFlag] = 0;
  M().state() = 9;
  M().position()[0] = 3.0f;
  SetFocus(0.0f, 0.0f, 0.0f);
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 1u);
  flagged = {kStateHandle + 18};
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(g[kLevelMachineBWordB], 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction")[0].words[1], 17u);
  EXPECT_EQ(Actor().flags() & 1, 1u);
  EXPECT_EQ(M().camera_vector()[0], 1.0f);
  flagged.clear();
  LevelMachineBCameraStep(g, Self());
  EXPECT_EQ(g[kZoneFlag], 0u) << "not again after the final action";
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(LevelMachineBFrame, LevelMachineBCameraZoneRequests) {
  Env g = env();
  SetFocus(1.0f, 2.0f, 3.0f);
  LevelMachineBCameraZone(g, Self(), 0);
  ASSERT_EQ(requests.size(), 1u);
  const u32 zone = requests[0];
  const f32 expected[] = {30.0f, 36.0f, -40.0f, 90.0f, 12.0f, 100.0f, 90.0f};
  EXPECT_EQ(g.Load<u32>(zone), 1u);
  for (u32 k = 0; k < 7; ++k) EXPECT_EQ(g.Load<f32>(zone + 4 + 4 * k), expected[k]) << k;
  const auto a = CallsOf("AddCameraZone")[0];
  EXPECT_EQ(g.Load<u32>(a.words[1]), 0x08FFFFFFu);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 24), 0u);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 52), 10000u);
  EXPECT_EQ(g.Load<u32>(a.words[1] + 68), 1u);
  EXPECT_EQ(Count("ViewRecordB"), 1u);
  LevelMachineBCameraZone(g, Self(), 2);
  refuse_shot = true;
  LevelMachineBCameraZone(g, Self(), 1);
  refuse_shot = false;
  RemoveCamera();
  LevelMachineBCameraZone(g, Self(), 1);
  EXPECT_EQ(requests.size(), 1u);
}

// With planted tables: the rise, the carrier to a picked slot, a pair's launch, a target
// arming a slot that hits the state object, zone 1 on and off, and the re-arm.
TEST_F(LevelMachineBFrame, LevelMachineBUpdateScriptedRun) {
  Env g = env();
  ScriptRandom({6});
  SetFocus(5.0f, 5.0f, 5.0f);
  Actor().index() = 5;
  u32 frames = 0;
  const auto frame = [&] {
    SetTime(time_ms + 16);
    CallThiscall<void>(testing::SymbolNamed("game::LevelMachineBUpdate"), self);
    ++frames;
  };
  frame();
  EXPECT_EQ(s32{M().countdown()}, 40);
  while (M().countdown() != 0 && frames < 100) frame();
  EXPECT_EQ(f32{M().position()[1]}, 66.0f);
  EXPECT_EQ(s32{M().state()}, 11);
  EXPECT_EQ(CallsOf("SetMember1")[0].words[1], 25u);
  // The state-11 clip ends: state 0 with kind 4 and one pick taken picks the pair around
  // slot 1 (code 11), which the carrier reaches at slot 1's place.
  SetFocus(500.0f, 5.0f, 5.0f);
  M().pick_kind() = 4;
  M().pick_count() = 1;
  flagged = {kStateHandle + 22};
  frame();
  flagged.clear();
  EXPECT_EQ(s32{M().state()}, 0);
  EXPECT_EQ(s32{M().picked()}, 11);
  while (M().state() == 0 && frames < 400) frame();
  EXPECT_EQ(s32{M().state()}, 6) << "arrived for a pair";
  EXPECT_EQ(f32{M().position()[0]}, 14.9f);
  flagged = {kStateHandle + 12};
  frame();
  flagged.clear();
  EXPECT_EQ(Slot(4).state(), 1u);
  EXPECT_EQ(Slot(5).state(), 1u);
  EXPECT_EQ(s32{M().pick_count()}, 3);
  EXPECT_EQ(s32{M().state()}, 0);
  // A target arms launched slot 1, which hits the state object the next frame.
  Slot(1).state() = 1;
  Target(1).state() = 1;
  probe_answer = 1;
  frame();
  EXPECT_EQ(Slot(1).state(), 2u);
  frame();
  EXPECT_EQ(s32{M().state()}, 4);
  EXPECT_EQ(M().anchor_word(), 1u);
  EXPECT_EQ(Slot(1).state(), 0u);
  // Zone 1 with state 4, zone 0 again with state 0.
  EXPECT_EQ(g[kZoneFlag], 1u);
  flagged = {kStateHandle + 8};
  frame();
  flagged.clear();
  EXPECT_EQ(s32{M().state()}, 3);
  M().state() = 0;
  frame();
  EXPECT_EQ(g[kZoneFlag], 0u);
  EXPECT_EQ(requests.size(), 2u);
  // Into 19..32: the hit count steps back.
  M().count() = 1;
  Actor().index() = 20;
  frame();
  EXPECT_EQ(s32{M().count()}, 0);
}

}  // namespace
}  // namespace qv::game::level_b_testing::level_machine_b_chaser_test
