// The shuttle controller's stations' arming and limits, the movers' group steps and the
// permutation, launcher A's flight and the pad point test.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/shuttle_fixture.h"

namespace qv::game::shuttle_testing::shuttle_movers_test {
namespace {

// Stations: kind 3 never arms; limits strictly passed; a stamp past the clock; both in one
// frame, station 0 first.
TEST_F(ShuttleFixture, ShuttleStationsStepArmsRunsAndEnds) {
  Create();
  Actor().id() = 0x4000001;
  Actor().spot() = 401;
  S(0).kind() = 3;
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 0u);
  S(0).kind() = 0;
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 1u);
  ended.insert(StationHandle(0));
  SetTime(100);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 2u);
  EXPECT_EQ(u32{S(0).stamp()}, 100u);
  SetTime(15100);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 2u);
  SetTime(15101);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 3u);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 0u);

  // A stamp later than the clock counts as long past.
  for (u32 k = 0; k < 2; ++k) {
    S(k).state() = 2;
    S(k).kind() = 1;
    S(k).stamp() = 20000;
  }
  ended.clear();
  ClearLog();
  SetTime(10);
  Method("game::ShuttleStationsStep");
  EXPECT_EQ(u32{S(0).state()}, 3u);
  EXPECT_EQ(u32{S(1).state()}, 3u);
  const auto modes = CallsOf("HandleSetAnimationModes");
  ASSERT_EQ(modes.size(), 6u);
  EXPECT_EQ(modes[0].words[1], StationHandle(0));
  EXPECT_EQ(modes[3].words[1], StationHandle(3));
  EXPECT_EQ(modes[0].words[2], 4u);

  // Station 1 arms on its own spot word, station 0 not; each kind's movers (station 1's are
  // 24 to 47) rise on activation (idle 0, rise 1) and end on deactivation from falling (2):
  // rest 3, go back 5, reset to idle.
  struct Case {
    s32 kind;
    u32 risers, after;
  };
  const Case cases[] = {{0, 0, 2}, {1, 6, 3}, {2, 3, 5}, {-1, 0, 0}};
  Actor().spot() = 421;
  for (const Case& c : cases) {
    S(0).state() = 0;
    S(0).kind() = 0;
    S(1).state() = 0;
    S(1).kind() = c.kind;
    Method("game::ShuttleStationsStep");
    EXPECT_EQ(u32{S(0).state()}, 0u) << c.kind;
    EXPECT_EQ(u32{S(1).state()}, 1u) << c.kind;
    u32 risers[2] = {0, 0};
    for (u32 i = 0; i < 48; ++i) {
      if (u32{M(i).state()} == 1) ++risers[i / 24];
    }
    EXPECT_EQ(risers[0], 0u) << c.kind;
    EXPECT_EQ(risers[1], c.risers) << c.kind;
    for (u32 i = 24; i < 48; ++i) M(i).state() = 2;
    S(1).state() = 2;
    S(1).stamp() = 20000;
    Method("game::ShuttleStationsStep");
    EXPECT_EQ(u32{S(1).state()}, 3u) << c.kind;
    for (u32 i = 24; i < 48; ++i) EXPECT_EQ(u32{M(i).state()}, c.after) << c.kind << " " << i;
  }
}

TEST_F(ShuttleFixture, ShuttleStationTimeLimitByKind) {
  Create();
  const std::pair<s32, u32> cases[] = {{0, 15000}, {1, 12000}, {2, 10000}, {-1, 10000}, {7, 10000}};
  for (const auto& [kind, limit] : cases) {
    S(1).kind() = kind;
    EXPECT_EQ(Method("game::ShuttleStationTimeLimit", 1u), limit) << kind;
  }
}

// Movers: a group whose first active mover rests holds; ticks of 30 ms.
TEST_F(ShuttleFixture, ShuttleMoversStepRestingFirstMoverHoldsItsGroup) {
  Create();
  M(1).state() = 3;
  M(2).state() = 1;
  M(2).current()[1] = 5.0f;
  env()[kShuttleMoverStamp] = 100;
  SetTime(129);
  Method("game::ShuttleMoversStep");
  SetTime(130);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(2).current()[1]}, 5.0f);
  EXPECT_EQ(CountOf("HandleSetModelPosition"), 0u);
  M(1).state() = 0;
  SetTime(160);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(2).current()[1]}, 5.5f);
  EXPECT_EQ(CountOf("HandleSetModelPosition"), 8u);
}

// At the top a speed equal to zero falls and any other sways; idle movers keep their start.
TEST_F(ShuttleFixture, ShuttleMoversStepTopFallOrSway) {
  const std::pair<f32, u32> cases[] = {{0.0f, 2}, {-0.0f, 2}, {0.3f, 4}, {-0.3f, 4}};
  for (const auto& [speed, next] : cases) {
    Create();
    M(9).state() = 1;
    M(9).speed() = speed;
    M(9).current()[1] = 9.5f;
    M(10).current()[1] = 7.0f;
    SetTime(time_ms + 1000);
    Method("game::ShuttleMoversStep");
    EXPECT_EQ(f32{M(9).current()[1]}, 39.5f);
    EXPECT_EQ(u32{M(9).state()}, next) << speed;
    EXPECT_EQ(f32{M(10).current()[1]}, 0.0f);
  }
  // A fall to the bottom ends idle at 0.
  M(9).state() = 2;
  M(9).current()[1] = 1.4f;
  SetTime(time_ms + 1000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(9).current()[1]}, 0.0f);
  EXPECT_EQ(u32{M(9).state()}, 0u);
}

// Sway: a step past or onto a bound ends on it and reverses the active movers.
TEST_F(ShuttleFixture, ShuttleMoversStepSwayBounds) {
  struct Case {
    f32 z, speed, z_after, speed_after;
  };
  // Group 0's bounds are the start z of movers 0 and 7: 0 and 70.
  const Case cases[] = {{69.0f, 2.0f, 70.0f, -2.0f}, {68.0f, 2.0f, 70.0f, -2.0f},
                        {50.0f, 2.0f, 52.0f, 2.0f},  {1.0f, -1.0f, 0.0f, 1.0f},
                        {3.0f, -2.0f, 1.0f, -2.0f},  {2.0f, 0.0f, 2.0f, 0.0f}};
  for (const Case& k : cases) {
    Create();
    M(3).state() = 4;
    M(3).speed() = k.speed;
    M(3).current()[2] = k.z;
    M(5).state() = 4;
    M(5).speed() = k.speed;
    M(5).current()[2] = k.z;
    SetTime(time_ms + 1000);
    Method("game::ShuttleMoversStep");
    EXPECT_EQ(f32{M(3).current()[2]}, k.z_after) << k.z;
    EXPECT_EQ(f32{M(3).speed()}, k.speed_after) << k.z;
    EXPECT_EQ(f32{M(5).speed()}, k.speed_after) << k.z;
    EXPECT_EQ(f32{M(4).current()[2]}, 40.0f);
  }
}

TEST_F(ShuttleFixture, ShuttleMoversStepGoBackRestsAtStart) {
  Create();
  M(17).state() = 5;
  M(17).current()[2] = 13.0f;
  M(17).speed() = -1.5f;
  M(18).state() = 5;
  M(18).current()[2] = 40.0f;
  M(18).speed() = -5.0f;
  SetTime(1000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(17).current()[2]}, 11.5f);
  SetTime(2000);
  Method("game::ShuttleMoversStep");
  EXPECT_EQ(f32{M(17).current()[2]}, 10.0f);
  EXPECT_EQ(u32{M(17).state()}, 3u);
  EXPECT_EQ(u32{M(18).state()}, 3u);
  EXPECT_EQ(f32{M(18).current()[2]}, 20.0f);
  EXPECT_EQ(f32{M(18).speed()}, 0.0f);
}

TEST_F(ShuttleFixture, RandomPermutationSwapsAndRefusedBlock) {
  Create();
  const u32 out = Allocate(32);
  ScriptRandom({5});
  CallCdecl<void>(testing::SymbolNamed("game::RandomPermutation"), 8u, 8u, 0u, out);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(env().Load<u32>(out + 4 * i), i);
  EXPECT_EQ(CallsOf("Alloc").at(0).words[0], 32u);
  EXPECT_EQ(CountOf("Release"), 1u);
  // One exchange of the first with a[5]; three swap it back and out again.
  CallCdecl<void>(testing::SymbolNamed("game::RandomPermutation"), 7u, 2u, 1u, out);
  EXPECT_EQ(env().Load<u32>(out), 5u);
  EXPECT_EQ(env().Load<u32>(out + 4), 1u);
  ScriptRandom({3, 1});
  CallCdecl<void>(testing::SymbolNamed("game::RandomPermutation"), 8u, 4u, 2u, out);
  EXPECT_EQ(env().Load<u32>(out), 1u);
  EXPECT_EQ(env().Load<u32>(out + 4), 3u);
  EXPECT_EQ(env().Load<u32>(out + 12), 0u);

  // A refused block: the identity, nothing released.
  refuse_block = true;
  ClearLog();
  for (u32 i = 0; i < 8; ++i) env().Store<u32>(out + 4 * i, 0xEEEEEEEE);
  CallCdecl<void>(testing::SymbolNamed("game::RandomPermutation"), 8u, 2u, 200u, out);
  EXPECT_EQ(env().Load<u32>(out), 0u);
  EXPECT_EQ(env().Load<u32>(out + 4), 1u);
  EXPECT_EQ(env().Load<u32>(out + 8), 0xEEEEEEEEu);
  EXPECT_EQ(CountOf("Release"), 0u);
  // And the movers it picks for start from the first of each group.
  ScriptRandom({4});
  Method("game::MoversStartSingles", 1u);
  for (const u32 b : {24u, 32u, 40u}) {
    EXPECT_EQ(u32{M(b).state()}, 1u);
    EXPECT_EQ(f32{M(b).speed()}, 0.5f);
  }
}

TEST_F(ShuttleFixture, MoversSendBackAndReset) {
  Create();
  M(1).state() = 4;
  M(1).current()[2] = 30.0f;
  M(2).state() = 0;
  M(2).current()[2] = 99.0f;
  M(2).speed() = 3.0f;
  Method("game::MoversSendBack", 0u);
  EXPECT_EQ(u32{M(1).state()}, 5u);
  EXPECT_EQ(f32{M(1).speed()}, -2.0f);
  EXPECT_EQ(f32{M(2).current()[2]}, 20.0f);
  EXPECT_EQ(f32{M(2).speed()}, 0.0f);
  M(30).state() = 2;
  M(31).state() = 1;
  Method("game::MoversFreezeFalling", 1u);
  EXPECT_EQ(u32{M(30).state()}, 3u);
  EXPECT_EQ(u32{M(31).state()}, 1u);
  Method("game::MoversReset", 1u);
  EXPECT_EQ(u32{M(31).state()}, 0u);
  EXPECT_EQ(f32{M(31).current()[2]}, 70.0f);
  // Group queries over the active movers only.
  M(25).state() = 4;
  M(25).current()[2] = -3.0f;
  M(27).state() = 1;
  M(27).current()[2] = 8.0f;
  EXPECT_EQ(CallThiscall<f64>(testing::SymbolNamed("game::MoverGroupMaxZ"), self, 3u), 8.0);
  EXPECT_EQ(CallThiscall<f64>(testing::SymbolNamed("game::MoverGroupMinZ"), self, 3u), -3.0);
  EXPECT_EQ(CallThiscall<f64>(testing::SymbolNamed("game::MoverGroupMaxZ"), self, 4u), -999999.0);
  EXPECT_EQ(CallThiscall<f64>(testing::SymbolNamed("game::MoverGroupMinZ"), self, 4u), 999999.0);
  EXPECT_EQ(Method("game::MoverGroupState", 3u), 4u);
}

// Launcher A: climb 0 aims straight at the focus record; ticks of 31 ms; straight up.
TEST_F(ShuttleFixture, LauncherASteerAndTicks) {
  Create();
  const ShuttleController c = C();
  Actor().position()[0] = 0.0f;
  Actor().position()[1] = 50.0f;
  Actor().position()[2] = 0.0f;
  c.a_state() = 1;
  env()[kShuttleSteerStamp] = 500;
  SetTime(530);
  Method("game::LauncherAStep");
  EXPECT_EQ(f32{c.a_matrix()[13]}, 0.0f);
  SetTime(531);
  Method("game::LauncherAStep");
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 0u);
  // Straight up: the at row (0, 1, 0), the right row (1, 0, 0) left as it is.
  EXPECT_EQ(f32{c.a_matrix()[8]}, 0.0f);
  EXPECT_EQ(f32{c.a_matrix()[9]}, 1.0f);
  EXPECT_EQ(f32{c.a_matrix()[0]}, 1.0f);
  EXPECT_EQ(f32{c.a_matrix()[1]}, 0.0f);
  EXPECT_EQ(f32{c.a_matrix()[6]}, -1.0f);
  EXPECT_EQ(f32{c.a_matrix()[13]}, 2.0f);
  EXPECT_EQ(u32{env()[kShuttleSteerStamp]}, 531u);
  const auto trail = CallsOf("ComponentRefBodyToPoint");
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(Float(trail[0].words[3]), 0.0f);
  // Climbing turns the at row through the motion vectors and adds the climb.
  c.a_state() = 3;
  SetTime(600);
  Method("game::LauncherAStep");
  EXPECT_EQ(CountOf("ComputeMotionVectorsC"), 1u);
  EXPECT_EQ(f32{c.a_matrix()[13]}, 5.5f);
  // Straight down with a focus below gives the right row (-1, 0, 0).
  Actor().position()[1] = -100.0f;
  c.a_state() = 1;
  SetTime(700);
  Method("game::LauncherAStep");
  EXPECT_EQ(f32{c.a_matrix()[9]}, -1.0f);
  EXPECT_EQ(f32{c.a_matrix()[0]}, -1.0f);
}

TEST_F(ShuttleFixture, LauncherFiresWhileBusyDoNothing) {
  Create();
  const ShuttleController c = C();
  c.a_state() = 1;
  c.b_state() = 2;
  Method("game::LauncherAFire");
  Method("game::LauncherBFire");
  EXPECT_TRUE(log.empty());
  c.b_state() = 0;
  c.b_stored()[8] = 0.25f;
  c.b_stored()[12] = 1.0f;
  Method("game::LauncherBFire");
  EXPECT_EQ(u32{c.b_state()}, 1u);
  EXPECT_EQ(f32{c.b_timer()}, 70.0f);
  EXPECT_EQ(f32{c.b_velocity()[0]}, 0.5f);
  EXPECT_EQ(f32{c.b_position()[0]}, 2.0f);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 176);
  EXPECT_EQ(CallsOf("LauncherBPlaceTrail").at(0).words[1], 0u);
}

TEST_F(ShuttleFixture, LauncherAAimAtFocusAndLanding) {
  Create();
  const ShuttleController c = C();
  Actor().position()[1] = 4.0f;
  Method("game::LauncherAAimAtFocus");
  const auto aim = CallsOf("MatrixAimAt");
  ASSERT_EQ(aim.size(), 1u);
  EXPECT_EQ(aim[0].words[0], self + 2848);
  EXPECT_EQ(env().Load<f32>(aim[0].words[1] + 4), 5.0f);
  // Climbing with the focus record busy lands at once; the marker's clip event ends it.
  c.a_state() = 3;
  Actor().index() = 20;
  Method("game::LauncherAStep");
  EXPECT_EQ(u32{c.a_state()}, 2u);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 3088);
  ended.insert(BindHandle(4));
  Method("game::LauncherAStep");
  EXPECT_EQ(u32{c.a_state()}, 0u);
}

TEST_F(ShuttleFixture, SearchPointInCellsExactlyTAway) {
  const u32 group = Allocate(436 + 24 * 8);
  self = group;
  for (u32 i = 0; i < 8; ++i) {
    Env g = env();
    const GroupPad pad = GroupPadOf(g, Guest<GroupController>{group}, i);
    pad.position()[0] = 100.0f * static_cast<f32>(i);
    pad.position()[2] = 50.0f;
  }
  const u32 point = Allocate(12);
  struct Case {
    f32 x, z;
    u32 hit;
  };
  const Case cases[] = {{700.0f, 50.0f, 1}, {705.0f, 50.0f, 0}, {695.0f, 50.0f, 0},
                        {704.5f, 54.5f, 1}, {300.0f, 55.0f, 0}, {300.0f, 45.0f, 0},
                        {250.0f, 50.0f, 0}};
  for (const Case& k : cases) {
    env().Store<f32>(point, k.x);
    env().Store<f32>(point + 8, k.z);
    EXPECT_EQ(Method("game::SearchPointInCells", point), k.hit) << k.x << " " << k.z;
  }
}

}  // namespace
}  // namespace qv::game::shuttle_testing::shuttle_movers_test
