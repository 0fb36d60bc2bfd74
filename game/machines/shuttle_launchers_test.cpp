// The shuttle controller's drawable pair, a station and a launcher run end to end, and
// launcher B's firing and its fragments' hits.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/shuttle_fixture.h"
#include "game/records/shell.h"

namespace qv::game::shuttle_testing::shuttle_launchers_test {
namespace {

TEST_F(ShuttleFixture, InitSpritePairRunsTheElementSetUp) {
  Fake<u32(u32), kThis> defaults(testing::SymbolNamed("game::InitSpriteDefaults"),
                                 [](Env&, u32 s) { return s; });
  self = Allocate(804);
  env().Store<u32>(self + 800, 9);
  EXPECT_EQ(Method("game::InitSpritePair"), self);
  ASSERT_EQ(defaults.calls().size(), 10u);
  EXPECT_EQ(std::get<0>(defaults.calls()[4].args), self + 320);
  EXPECT_EQ(std::get<0>(defaults.calls()[5].args), self + 400);
  EXPECT_EQ(std::get<0>(defaults.calls()[9].args), self + 720);
  EXPECT_EQ(env().Load<u32>(self + 800), 0u);
}

// In the scene: a kind-2 station armed by the focus record starts one mover a group, which
// rises and sways; launcher A fired from form 2 past three quarters of its clip climbs,
// homes in and lands on touching the focus record.
TEST_F(ShuttleFixture, ShuttleControllerUpdateStationAndLauncherRun) {
  // Launcher A's object leaves along z.
  env().Store<f32>(FrameOf(BindHandle(3)) + Frame::kModelling + 40, 1.0f);
  Create();
  const ShuttleController c = C();
  S(0).kind() = 2;
  S(1).kind() = 3;
  Actor().id() = 0x4000001;
  Actor().spot() = 401;
  ScriptRandom({3});
  u32 now = 1000;
  SetTime(now);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{S(0).state()}, 1u);
  for (const u32 b : {0u, 8u, 16u}) {
    EXPECT_EQ(u32{M(b).state()}, 1u) << b;
    EXPECT_EQ(f32{M(b).speed()}, 0.4f) << b;
    EXPECT_EQ(u32{M(b + 1).state()}, 0u) << b;
  }
  Actor().spot() = 0;
  for (u32 frame = 0; frame < 30; ++frame) {
    SetTime(now += 40);
    Method("game::ShuttleControllerUpdate");
  }
  EXPECT_EQ(u32{M(0).state()}, 4u);
  EXPECT_EQ(f32{M(0).current()[1]}, 39.5f);
  EXPECT_GT(f32{M(0).current()[2]}, 0.0f);
  EXPECT_EQ(u32{M(1).state()}, 0u);

  // Form 2 shown (the mode word is 2 while the station runs) and its clip past 0.75.
  c.form() = 0;
  ended.insert(BindHandle(0));
  Actor().position()[0] = 0.0f;
  Actor().position()[2] = 0.0f;
  SetTime(now += 40);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{c.form()}, 2u);
  ended.clear();
  animation_time = 0.8;
  SetTime(now += 40);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(u32{c.a_state()}, 3u);
  animation_time = 0.0;
  Actor().position()[0] = 1.0f;
  Actor().position()[1] = 60.0f;
  Actor().position()[2] = -380.0f;
  SetFocusBox({5, 65, -375, -3, 55, -385});
  u32 frames = 0;
  while (c.a_state() != 2 && frames < 200) {
    const f32 ax = c.a_matrix()[12], ay = c.a_matrix()[13], az = c.a_matrix()[14];
    SetBox(BindId(3), {ax + 1, ay + 1, az + 1, ax - 1, ay - 1, az - 1});
    SetTime(now += 40);
    Method("game::ShuttleControllerUpdate");
    ++frames;
  }
  EXPECT_EQ(u32{c.a_state()}, 2u);
  EXPECT_LT(frames, 200u);
  const auto actions = CallsOf("ApplyObjectAction");
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back().words[1], 19u);
}

// Launcher B of the shuttle fired below the burst height: it homes only on ticks above 30 ms,
// straight up with the right row (d.y, 0, 0), bursts at 70, scatters five fragments in a plus
// below the burst point, which fall by the clock to y = 0.0 (not the floor value), hit the
// floor, show their impacts, and the launcher ends idle.
TEST_F(ShuttleFixture, LauncherBStepFlightBurstFragmentsAndEnd) {
  Create();
  Env g = env();
  const ShuttleController c = C();
  PlantF64At(0x2BB740, 100.0);
  PlantF64At(0x2BB278, 0.5);
  PlantF64At(kPvsSignThreshold.address, -0.5);
  c.form() = 0;
  for (u32 k = 0; k < 16; ++k) c.b_stored()[k] = 0.0f;
  c.b_stored()[9] = 1.0f;
  c.b_stored()[13] = 60.0f;
  for (u32 k = 0; k < 3; ++k) c.body_position()[k] = 0.0f;
  Method("game::LauncherBFire");
  ASSERT_EQ(u32{c.b_state()}, 1u);
  const auto y = [&](u32 k) { return f32{P()[3 * k + 1]}; };
  const u32 shell = c.b_shells()[0];
  const u32 burst = c.b_fragments()[0];
  u32 now = 1000;
  g.Store<u32>(0x334A28, now);
  SetTime(now + 30);
  LauncherBStep(g, Self());
  EXPECT_EQ(y(0), 60.0f);
  SetTime(now += 31);
  LauncherBStep(g, Self());
  EXPECT_EQ(y(0), 62.0f);
  const u32 m = FrameOf(shell) + Frame::kModelling;
  EXPECT_EQ(g.Load<f32>(m), 1.0f);
  EXPECT_EQ(g.Load<f32>(m + 24), -1.0f);
  EXPECT_EQ(g.Load<f32>(m + 36), 1.0f);
  EXPECT_EQ(g.Load<f32>(m + 52), 60.0f);
  while (c.b_state() == 1 && y(0) < 100.0f) {
    SetTime(now += 31);
    LauncherBStep(g, Self());
  }
  EXPECT_EQ(y(0), 70.0f);
  EXPECT_EQ(u32{c.b_state()}, 2u);
  EXPECT_EQ(ObjectOf(shell).in_world(), 0u);
  EXPECT_EQ(ObjectOf(burst).in_world(), 1u);
  EXPECT_EQ(CallsOf("ComponentRefDetach").back().words[0], self + 3200 + 224);

  for (u32 k = 0; k < 6; ++k) ended.insert(c.b_fragments()[k]);
  c.b_position()[0] = 4.0f;
  c.b_position()[2] = -8.0f;
  LauncherBStep(g, Self());
  ASSERT_EQ(u32{c.b_state()}, 3u);
  const f32 plus[5][2] = {{4, -8}, {4, -9}, {4, -7}, {3, -8}, {5, -8}};
  for (u32 k = 1; k <= 5; ++k) {
    EXPECT_EQ(f32{P()[3 * k]}, plus[k - 1][0]) << k;
    EXPECT_EQ(y(k), 65.0f) << k;
    EXPECT_EQ(f32{P()[3 * k + 2]}, plus[k - 1][1]) << k;
    EXPECT_EQ(ObjectOf(c.b_shells()[k]).in_world(), 1u) << k;
  }
  EXPECT_EQ(ObjectOf(burst).in_world(), 0u);
  // The fall is measured from the previous frame: 40 ms over the divisor 2 each frame.
  std::vector<f32> fall;
  while (y(1) != 0.0f && fall.size() < 10) {
    SetTime(now += 40);
    LauncherBStep(g, Self());
    fall.push_back(y(1));
  }
  EXPECT_EQ(fall, (std::vector<f32>{45.0f, 25.0f, 5.0f, 0.0f}));
  ClearLog();
  SetTime(now += 40);
  LauncherBStep(g, Self());
  for (u32 k = 1; k <= 5; ++k) {
    EXPECT_EQ(ObjectOf(c.b_shells()[k]).in_world(), 0u) << k;
    EXPECT_EQ(ObjectOf(c.b_fragments()[k]).in_world(), 1u) << k;
    EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(k - 1).words[0], self + 3200 + 320 + 96 * k);
  }
  EXPECT_EQ(u32{c.b_state()}, 3u);
  SetTime(now += 40);
  LauncherBStep(g, Self());
  for (u32 k = 1; k <= 5; ++k) EXPECT_EQ(ObjectOf(c.b_fragments()[k]).in_world(), 0u) << k;
  EXPECT_EQ(u32{c.b_state()}, 3u);
  SetTime(now += 40);
  LauncherBStep(g, Self());
  EXPECT_EQ(u32{c.b_state()}, 0u);
}

// A shell fired at or above the burst height, or while the focus index is in 19..32, bursts
// at the first step without a tick.
TEST_F(ShuttleFixture, LauncherBStepBurstsAtOnce) {
  struct Case {
    f32 start;
    s32 index;
  };
  for (const Case& k : {Case{70.0f, 0}, Case{90.0f, 0}, Case{10.0f, 20}}) {
    Create();
    const ShuttleController c = C();
    c.b_stored()[13] = k.start;
    for (u32 i = 0; i < 3; ++i) c.body_position()[i] = 0.0f;
    Actor().index() = k.index;
    Method("game::LauncherBFire");
    Env g = env();
    g.Store<u32>(0x334A28, 0);
    SetTime(0);
    LauncherBStep(g, Self());
    EXPECT_EQ(u32{c.b_state()}, 2u) << k.start;
    EXPECT_EQ(f32{c.b_position()[1]}, k.start);
  }
}

// The shuttle's fragment test: form 3 and the floor (exactly at it) hit at once; the focus
// record is knocked back unless its index is in 19..32 (then the other tests run) or the
// word 0x32FE28 is 2; a mover's box hits; a fragment without its child record or box meets
// nothing.
TEST_F(ShuttleFixture, LauncherBFragmentHitOrderAndFaults) {
  Create();
  Env g = env();
  const ShuttleController c = C();
  const u32 k = 2;
  const u32 fragment = BindId(5 + 2 * k);
  c.form() = 3;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);
  c.form() = 0;
  P()[3 * k + 1] = 0.01f;
  PlantF64At(kTargetWindowHalfWidth.address, 0.01f);
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  P()[3 * k + 1] = 30.0f;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);

  SetFocusBox({31, 31, 1, 29, 29, -1});
  SetBox(fragment, {30.5f, 30.5f, 0.5f, 29.5f, 29.5f, -0.5f});
  Actor().index() = 20;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);
  EXPECT_EQ(CountOf("ChildGetBox"), 1u + 1u + 48u + 2u);
  SetBox(MoverChildId(47), {30, 30, 0, 29, 29, -1});
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  boxes.erase(MoverChildId(47));

  Actor().index() = 0;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 19u);
  g[CurrentShell(g)].mode() = 2;
  ClearLog();
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 1u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // A record the level lacked, and a box the child list did not fill.
  g[CurrentShell(g)].mode() = 0;
  c.b_shell_children()[k] = 0;
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
  c.b_shell_children()[k] = children[fragment];
  boxes.erase(fragment);
  EXPECT_EQ(LauncherBFragmentHit(g, Self(), k), 0u);
}

}  // namespace
}  // namespace qv::game::shuttle_testing::shuttle_launchers_test
