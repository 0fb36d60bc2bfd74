// The group controller's per-frame steps: the bouncers' drag, bounce, zones and roll, the
// runners' chase, and the pieces' flights and landings.

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_steps_fixture.h"

namespace qv::game::group_steps_testing::group_movers_test {
namespace {

// Puts bouncers, runners and pieces straight into a chosen state, runs one step method per frame
// and reads back the records, the model frames and the logged calls. Expected motion is recomputed
// beside each call with the same order of operations and the same narrowing to f32. The
// controller's cycle, state and carried count, the clock, the scripted random numbers and the
// focus record are shared inputs, so they must be set before the step that reads them. Logged
// calls and hits pile up across steps, which is why some tests clear the log between them.
TEST_F(GroupBouncers, GroupControllerPointInZonesIsStrictOnEveryEdge) {
  const u32 p = Allocate(12);
  struct Case {
    f32 x, z;
    u32 in;
  };
  // The edges at 10 and 20 count as outside in both x and z. A NaN coordinate fails every ordered
  // comparison and so is outside as well.
  for (const Case k :
       {Case{15.0f, 15.0f, 1}, Case{20.0f, 15.0f, 0}, Case{10.0f, 15.0f, 0}, Case{15.0f, 20.0f, 0},
        Case{15.0f, 10.0f, 0}, Case{0.0f, 0.0f, 0}, Case{std::nanf(""), 15.0f, 0}}) {
    env().Store<f32>(p, k.x);
    // The point at 15, 15 is still reported inside at this height, so y plays no part in the test.
    env().Store<f32>(p + 4, 1.0e9f);
    env().Store<f32>(p + 8, k.z);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::GroupControllerPointInZones"), self, p),
              k.in)
        << k.x << " " << k.z;
  }
}

// The u16 parameter is the floating-point control word, so the same expectations are checked with
// arithmetic carried out in single and in double precision.
class GroupBouncerPrecision : public GroupStepsFixture,
                              public ::testing::WithParamInterface<u16> {};

TEST_P(GroupBouncerPrecision, GroupControllerStepBouncersDragsBouncesAndRolls) {
  Env g = env();
  ctx.fpu_control = GetParam();
  Box(100.0f, 200.0f, 100.0f);
  const GroupBouncer b = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  b.state() = 2;
  const f32 start[3] = {100.0f, 270.0f, 100.0f};
  const f32 velocity[3] = {1.0f, -2.0f, 0.5f};
  for (u32 k = 0; k < 3; ++k) {
    b.position()[k] = start[k];
    b.velocity()[k] = velocity[k];
  }
  b.acceleration() = -0.01f;
  b.turn() = 3;
  Method("game::GroupControllerStepBouncers");
  // At kSingle an intermediate result is rounded to f32 as soon as it is computed, as the control
  // word demands. At kDouble it stays f64 until it is stored.
  const auto rounded = [&](f64 v) {
    return GetParam() == kSingle ? static_cast<f64>(static_cast<f32>(v)) : v;
  };
  f32 v[3];
  // Drag scales all three axes before the acceleration is added to y, so the acceleration itself
  // is not dragged in this step. The velocity becomes about 0.9983, -2.0066 and 0.4992, and the
  // first move takes y from 270 to about 267.99.
  for (u32 k = 0; k < 3; ++k) v[k] = static_cast<f32>(rounded(f64{velocity[k]} * 0.9983));
  v[1] = static_cast<f32>(rounded(f64{v[1]} + f64{-0.01f}));
  f32 p[3];
  for (u32 k = 0; k < 3; ++k) p[k] = static_cast<f32>(f64{start[k]} + f64{v[k]});
  // Below the floor: reflected, moved again, the fall reset and the bounce heard.
  v[1] = -v[1];
  // The bounce adds the velocity a second time on every axis, not only y. So y comes back to about
  // 270 while x ends near 101.997, two moves from its start.
  for (u32 k = 0; k < 3; ++k) p[k] = static_cast<f32>(f64{p[k]} + f64{v[k]});
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(f32{b.velocity()[k]}, v[k]) << k;
    EXPECT_EQ(f32{b.position()[k]}, p[k]) << k;
  }
  EXPECT_EQ(f32{b.acceleration()}, -0.014f);
  const std::vector<SceneCall> sounds = CallsOf("PostSoundPosition");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].words[0], 0x2000017u);
  EXPECT_EQ(sounds[0].words[2], 60u);
  const std::vector<SceneCall> rolls = CallsOf("HandleRotateModel");
  ASSERT_EQ(rolls.size(), 1u);
  // The roll's angle is the distance covered in one move times the turn factor: about 2.296 * 3 =
  // 6.89. Reflecting y changes only its sign, so the length is the same before and after the
  // bounce.
  const f64 length = std::sqrt(f64{v[0]} * v[0] + f64{v[1]} * v[1] + f64{v[2]} * v[2]);
  EXPECT_NEAR(F(rolls[0].words[3]), length * 3.0, 1e-4);
  // Below the fall limit no bounce.
  ClearLog();
  b.acceleration() = -0.06f;
  // Only the height and the acceleration are set again. The velocity, x and z carry over from the
  // first step.
  b.position()[1] = 270.0f;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  EXPECT_EQ(f32{b.acceleration()}, -0.06f);
}

INSTANTIATE_TEST_SUITE_P(Precision, GroupBouncerPrecision, ::testing::Values(kSingle, kDouble));

TEST_F(GroupBouncers, GroupControllerStepBouncersOverAZoneFallsWithoutABounce) {
  Env g = env();
  const GroupBouncer b = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  b.state() = 2;
  // x and z of 15 lie inside the zone that the point test above uses.
  b.position()[0] = 15.0f;
  b.position()[1] = 270.0f;
  b.position()[2] = 15.0f;
  b.acceleration() = -0.01f;
  b.turn() = 0;
  Method("game::GroupControllerStepBouncers");
  // The acceleration moves on from -0.01 to -0.02 here, where a bounce would have left -0.014.
  EXPECT_EQ(f32{b.acceleration()}, -0.02f);
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  // Turn factor 0: the roll's angle is 0.
  EXPECT_EQ(F(CallsOf("HandleRotateModel")[0].words[3]), 0.0f);
}

TEST_F(GroupBouncers, GroupControllerStepBouncersHidesAFarOneYetMovesItOnceAndHitsANearOne) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  const GroupBouncer far = GroupBouncerOf(g, Guest<GroupController>{self}, 0);
  far.state() = 2;
  // Far from the box at the origin in x alone, which is enough to have it taken out.
  far.position()[0] = 2000.0f;
  far.position()[1] = 500.0f;
  far.velocity()[0] = 1.0f;
  const GroupBouncer near = GroupBouncerOf(g, Guest<GroupController>{self}, 1);
  near.state() = 2;
  near.position()[1] = 500.0f;
  near.position()[1] = 1.0f;
  Method("game::GroupControllerStepBouncers");
  EXPECT_EQ(far.state(), 0u);
  EXPECT_FALSE(InWorld(far.handle()));
  // Taking the bouncer out does not skip the rest of its step: its velocity of 1 is dragged to
  // 0.9983 and added once, and the roll and the model position follow.
  EXPECT_EQ(f32{far.position()[0]}, static_cast<f32>(2000.0 + static_cast<f32>(0.9983)));
  EXPECT_EQ(HandlesOf("HandleRotateModel"), (std::vector<u32>{far.handle(), near.handle()}));
  EXPECT_EQ(g.Load<f32>(PositionOf(far.handle())), f32{far.position()[0]});
  EXPECT_EQ(Hits(), 1u);
  // A busy focus record is not hit.
  Actor().index() = 25;
  Method("game::GroupControllerStepBouncers");
  // The count runs on from the first step, so 1 means that the second step added no hit.
  EXPECT_EQ(Hits(), 1u);
}

TEST_F(GroupBouncers, GroupControllerStepBouncersInCycle2TakesReadyAndMovingOnesOut) {
  Env g = env();
  C().cycle() = 2;
  // Seven bouncers in each of the states 0, 1 and 2.
  for (u32 i = 0; i < 21; ++i) GroupBouncerOf(g, Guest<GroupController>{self}, i).state() = i % 3;
  Method("game::GroupControllerStepBouncers");
  for (u32 i = 0; i < 21; ++i) {
    EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, i).state(), 0u);
    // Idle bouncers are left alone, so their objects stay in the world as the fixture put them.
    // Only the 14 others are taken out, and none is rolled.
    EXPECT_EQ(InWorld(GroupBouncerOf(g, Guest<GroupController>{self}, i).handle()), i % 3 == 0)
        << i;
  }
  EXPECT_EQ(Count("HandleSetInWorld"), 14u);
  EXPECT_EQ(Count("HandleRotateModel"), 0u);
}

TEST_F(GroupRunners, GroupControllerStepRunnersConvergeOrSpreadByIndex) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  SetTime(1000);
  for (u32 i = 0; i < 21; ++i) {
    const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, i);
    r.state() = 3;
    // Launched at the current time, so age has no influence on the aim.
    r.launched() = 1000;
    r.divisor() = 40;
    r.position()[0] = 0.0f;
    r.position()[1] = 300.0f;
    r.position()[2] = 100.0f;
  }
  Method("game::GroupControllerStepRunners");
  // T = centre (+ the offset) with the aim's rise; one unit's step toward it.
  const f64 dist = std::sqrt(300.0 * 300.0 + 100.0 * 100.0);
  // The offset grows with the distance from the centre, here about 316.2, and shrinks with the
  // runner's divisor of 40. The casts repeat the two places where the value is narrowed to f32.
  const f64 off = static_cast<f32>(static_cast<f32>(kSpread * dist) / 40.0 + kBase);
  // Directions in x and z for runners 1 to 8: the four axes first, then the four diagonals. Runner
  // 0 and runners 9 to 20 get no offset and head straight for the centre.
  const f64 signs[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
  for (u32 i = 0; i < 21; ++i) {
    const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, i);
    f64 t[3] = {0.0, kAim, 0.0};
    if (i >= 1 && i <= 8) {
      t[0] += signs[i - 1][0] * off;
      t[2] += signs[i - 1][1] * off;
    }
    // The step is the vector from runner to target divided by its length, so a runner covers one
    // unit per frame however far away it is.
    const f64 d[3] = {t[0] - 0.0, t[1] - 300.0, t[2] - 100.0};
    const f64 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(f32{r.step()[0]}, d[0] / len, 1e-5) << i;
    EXPECT_NEAR(f32{r.step()[2]}, d[2] / len, 1e-5) << i;
    // Faced along the step.
    const u32 m = FrameOf(r.handle()) + 16;
    EXPECT_NEAR(g.Load<f32>(m + 32), d[0] / len, 1e-5) << i;
  }
  EXPECT_EQ(Count("UpdateSoundSource"), 21u);
}

TEST_F(GroupRunners, GroupControllerStepRunnersNearTheFocusHitItClimbTheSpotAndFaceTheStep) {
  Env g = env();
  Box(0.0f, 261.0f, 0.0f);
  // Only x and z of the anchor are given. The runner at 1, 2 is close enough to that spot to be
  // lifted.
  C().anchor_position()[0] = 5.0f;
  C().anchor_position()[2] = 6.0f;
  SetTime(1000);
  const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, 0);
  r.state() = 3;
  r.launched() = 1000;
  r.divisor() = 30;
  r.drop() = -0.1f;
  const f64 start[3] = {1.0, 259.5, 2.0};
  for (u32 k = 0; k < 3; ++k) r.position()[k] = static_cast<f32>(start[k]);
  // A tilted up row, so that every term of the rebuilt right row counts.
  const u32 m = FrameOf(r.handle()) + 16;
  // The row has unit length, as 0.2304 + 0.64 + 0.1296 = 1, but it is not at right angles to the
  // step.
  const f64 up[3] = {0.48, 0.8, 0.36};
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(m + 16 + 4 * k, static_cast<f32>(up[k]));
  Method("game::GroupControllerStepRunners");
  // Within the catch of the centre: the focus is hit. One unit toward (0, 263, 0), then the
  // climb over the anchor's spot, into the band, where the drop is reset.
  EXPECT_EQ(Hits(), 1u);
  const f64 d[3] = {-1.0, 3.5, -2.0};
  // The length is the root of 17.25, about 4.153, so the unit step is about -0.241, 0.843 and
  // -0.482.
  const f64 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (u32 k = 0; k < 3; ++k) {
    // y gains the climb of 0.5 on top of its step: 259.5 + 0.843 + 0.5 is about 260.843.
    EXPECT_NEAR(f32{r.position()[k]}, start[k] + d[k] / len + (k == 1 ? 0.5 : 0.0), 1e-4) << k;
  }
  EXPECT_EQ(f32{r.drop()}, 0.0f);
  // The at row along the step, the right row up x at made unit, the up row kept.
  const f64 at[3] = {d[0] / len, d[1] / len, d[2] / len};
  f64 right[3] = {up[1] * at[2] - up[2] * at[1], up[2] * at[0] - up[0] * at[2],
                  up[0] * at[1] - up[1] * at[0]};
  // Since the up and at rows are not perpendicular, their cross product is only about 0.92 long
  // and has to be divided by its length.
  const f64 right_len = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_NEAR(g.Load<f32>(m + 4 * k), right[k] / right_len, 1e-5) << k;
    // The up row is written back as it was, not rebuilt from the other two, so the three rows need
    // not be orthogonal afterwards.
    EXPECT_NEAR(g.Load<f32>(m + 16 + 4 * k), up[k], 1e-7) << k;
    EXPECT_NEAR(g.Load<f32>(m + 32 + 4 * k), at[k], 1e-5) << k;
  }
  // A busy focus record is not hit.
  Actor().index() = 25;
  Method("game::GroupControllerStepRunners");
  EXPECT_EQ(Hits(), 1u);
}

TEST_F(GroupRunners, GroupControllerStepRunnersLowFarOnesWaitAndTimeOutAfter80000) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  SetTime(200000);
  const GroupRunner low = GroupRunnerOf(g, Guest<GroupController>{self}, 0);
  low.state() = 3;
  low.launched() = 200000;
  low.divisor() = 30;
  low.position()[1] = 100.0f;  // below the floor, 100 from the centre
  const GroupRunner edge = GroupRunnerOf(g, Guest<GroupController>{self}, 1);
  edge.state() = 3;
  // Exactly 80000 old, which is not yet past the limit. The next runner is one older and times
  // out.
  edge.launched() = 200000 - 80000;
  edge.position()[1] = 300.0f;
  const GroupRunner old = GroupRunnerOf(g, Guest<GroupController>{self}, 2);
  old.state() = 3;
  old.launched() = 200000 - 80001;
  old.position()[1] = 300.0f;
  Method("game::GroupControllerStepRunners");
  EXPECT_EQ(f32{low.position()[1]}, 100.0f);
  // The waiting runner does not move, but its sound source, in slot 0, is still updated.
  EXPECT_EQ(CallsOf("UpdateSoundSource")[0].words[0], 0x334440u);
  EXPECT_EQ(edge.state(), 3u);
  EXPECT_EQ(edge.divisor(), 10);
  EXPECT_EQ(old.state(), 0u);
  EXPECT_FALSE(InWorld(old.handle()));
  // Timing out does not cut the step short: the runner is hidden and still takes its last move,
  // which also reaches its model position.
  EXPECT_LT(f32{old.position()[1]}, 300.0f) << "moved once more";
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), (std::vector<u32>{edge.handle(), old.handle()}));
}

TEST_F(GroupRunners, GroupControllerStepRunnersLaunchesAndFreezesInCycle2) {
  Env g = env();
  SetTime(5000);
  GroupRunnerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupRunnerOf(g, Guest<GroupController>{self}, 1).state() = 3;
  GroupRunnerOf(g, Guest<GroupController>{self}, 1).position()[1] = 300.0f;
  GroupRunnerOf(g, Guest<GroupController>{self}, 2).state() = 1;
  GroupRunnerOf(g, Guest<GroupController>{self}, 3).state() = 4;
  C().cycle() = 2;
  // One number is enough, as just one runner is launched. 47 leaves 7 after division by 20, so the
  // divisor is 37; the possible range is 30 to 49.
  ScriptRandom({47});
  Method("game::GroupControllerStepRunners");
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).state(), 3u);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).divisor(), 47 % 20 + 30);
  EXPECT_EQ(f32{GroupRunnerOf(g, Guest<GroupController>{self}, 0).drop()}, -0.1f);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 0).launched(), 5000u);
  // Cycle 2 freezes a runner that is already moving, while the one waiting in state 2 is still
  // launched and stamped with the current time.
  EXPECT_EQ(f32{GroupRunnerOf(g, Guest<GroupController>{self}, 1).position()[1]}, 300.0f);
  EXPECT_EQ(Count("UpdateSoundSource"), 0u);
  EXPECT_EQ(GroupRunnerOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  // Idle, held and silenced runners stop their sounds: 0 and 4..20 and the held one.
  EXPECT_EQ(Count("StopSoundHandle"), 19u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABScalesAStartingBPieceByTheRoll) {
  Env g = env();
  for (u32 j = 0; j < 3; ++j) GroupPieceBOf(g, Guest<GroupController>{self}, j).state() = 2;
  ScriptRandom({1, 2, 3});
  Method("game::GroupControllerStepPiecesAB");
  const std::vector<SceneCall> scales = CallsOf("HandleSetScale");
  ASSERT_EQ(scales.size(), 3u);
  // Rolls of 1, 2 and 3 select these scales, applied equally to x, y and z. Within the same step
  // the piece also gets its component, enters the world and moves on to state 3.
  const f32 expected[3] = {1.0f, 1.2f, 0.8f};
  for (u32 j = 0; j < 3; ++j) {
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(F(scales[j].words[3 + k]), expected[j]) << j;
    EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, j).state(), 3u);
    EXPECT_TRUE(InWorld(GroupPieceBOf(g, Guest<GroupController>{self}, j).handle()));
  }
  EXPECT_EQ(Count("ComponentRefCreateAt"), 3u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABFliesLandsAndEndsOnTheClipEvent) {
  Env g = env();
  SetTime(3000);
  const GroupPieceB p = GroupPieceBOf(g, Guest<GroupController>{self}, 0);
  p.state() = 3;
  p.position()[1] = 2.5f;
  // The piece falls 2 units per step, from 2.5 to 0.5, and lands there with the target still 10.5
  // below. Landing therefore does not wait for the target to be reached.
  p.target()[1] = -10.0f;
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(f32{p.position()[1]}, 0.5f);
  EXPECT_EQ(p.state(), 4u);
  EXPECT_EQ(p.landed(), 3000u);
  // On landing the second object replaces the flying one, and it is the second object's clip that
  // ends the landed state.
  EXPECT_TRUE(InWorld(p.second()));
  EXPECT_FALSE(InWorld(p.handle()));
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[2], 80u);
  // Faced down the step: at row (0, -1, 0).
  EXPECT_EQ(g.Load<f32>(FrameOf(p.handle()) + 16 + 36), -1.0f);
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 1u);
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 4u);
  // Until this handle is marked as ended, the piece stays in state 4 however many steps run. After
  // that, states 5 and 0 take one step each, and the second object leaves the world with the last.
  ended.insert(p.second());
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 5u);
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(p.state(), 0u);
  EXPECT_FALSE(InWorld(p.second()));
  // Cycle 2 ends a landed one too and drops a moving one at once.
  GroupPieceBOf(g, Guest<GroupController>{self}, 1).state() = 4;
  GroupPieceBOf(g, Guest<GroupController>{self}, 2).state() = 3;
  GroupPieceBOf(g, Guest<GroupController>{self}, 3).state() = 1;
  C().cycle() = 2;
  ClearLog();
  Method("game::GroupControllerStepPiecesAB");
  // A landed piece still passes through state 5 for its clean-up, whereas a moving or waiting one
  // goes straight to 0.
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 1).state(), 5u);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 3).state(), 0u);
  EXPECT_EQ(Count("ComponentRefDetach"), 1u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesABWithoutTheFlyingObjectStillFlies) {
  Env g = env();
  const GroupPieceB p = GroupPieceBOf(g, Guest<GroupController>{self}, 0);
  p.handle() = 0x2000999;  // no object
  p.state() = 3;
  p.position()[1] = 50.0f;
  Method("game::GroupControllerStepPiecesAB");
  // Position is kept in the piece's record, so it moves its 2 units without an object to show it.
  EXPECT_EQ(f32{p.position()[1]}, 48.0f);
  EXPECT_EQ(p.state(), 3u);
}

class GroupGlidePrecision : public GroupStepsFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupGlidePrecision, GroupControllerStepPiecesABGlidesAOnlyInState5WithOneCarried) {
  Env g = env();
  ctx.fpu_control = GetParam();
  const GroupPieceA a = GroupPieceAOf(g, Guest<GroupController>{self}, 4);
  a.current()[0] = 1.0f;
  a.target()[0] = 11.0f;
  C().state() = 5;
  // State 5 alone is not enough: with two carried the piece must stay where it is, and with one it
  // glides.
  C().carried() = 2;
  Method("game::GroupControllerStepPiecesAB");
  EXPECT_EQ(f32{a.current()[0]}, 1.0f);
  C().carried() = 1;
  Method("game::GroupControllerStepPiecesAB");
  // The first glide covers the share kGlide of the 10 units between 1 and 11. It is narrowed to
  // f32 before being added, because the step is stored in the record first.
  const f32 step = static_cast<f32>(10.0 * kGlide);
  EXPECT_EQ(f32{a.step()[0]}, step);
  EXPECT_EQ(f32{a.current()[0]}, static_cast<f32>(1.0 + f64{step}));
  // One for each of the 30 A pieces, though two steps have run by now.
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 30u);
  for (u32 frame = 0; frame < 40; ++frame) Method("game::GroupControllerStepPiecesAB");
  // After 41 gliding steps the piece has to be within 0.01 of its target without having passed it.
  EXPECT_LE(f32{a.current()[0]}, 11.0f) << "no overshoot";
  EXPECT_GT(f32{a.current()[0]}, 10.99f);
}

INSTANTIATE_TEST_SUITE_P(Precision, GroupGlidePrecision, ::testing::Values(kSingle, kDouble));

TEST_F(GroupPieces, GroupControllerStepPiecesCCuesEveryFifthAndLandsNearTargets) {
  Env g = env();
  SetTime(1000);
  for (u32 j = 0; j < 42; ++j) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 2;
  Method("game::GroupControllerStepPiecesC");
  std::vector<SceneCall> cues;
  // Of the 42 pieces, indices 0, 5 and so on up to 40 play the cue, nine in all, so starting them
  // together does not give 42 sounds.
  for (u32 j = 0; j <= 40; j += 5) cues.push_back({"PlaySoundCue", {0x2000020, 0}});
  EXPECT_EQ(CallsOf("PlaySoundCue"), cues);
  const GroupPieceC q = GroupPieceCOf(g, Guest<GroupController>{self}, 0);
  q.position()[0] = 5.0f;
  // Half a unit from its target, the piece snaps to it instead of taking a full step that would
  // overshoot.
  q.target()[0] = 5.5f;
  q.target()[1] = 2.0f;
  q.position()[1] = 2.0f;
  const GroupPieceC far = GroupPieceCOf(g, Guest<GroupController>{self}, 1);
  far.target()[0] = 10.0f;
  ClearLog();
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 4u);
  EXPECT_EQ(q.arrived(), 1000u);
  EXPECT_EQ(f32{q.position()[0]}, 5.5f);
  // x and z style snapping does not hold for height: y ends kFull above the target's 2.0.
  EXPECT_EQ(f32{q.position()[1]}, 2.0f + kFull);
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[0], 0x2000021u);
  EXPECT_EQ(CallsOf("PostSoundPosition")[0].words[2], 90u);
  EXPECT_EQ(far.state(), 3u);
  // Ten units away is too far to land, so this piece just moves 2 units along x and stays in state
  // 3.
  EXPECT_EQ(f32{far.position()[0]}, 2.0f);
  SetTime(11000);
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 4u) << "10000 ms is not past";
  // Arrival was stamped at 1000, so 11001 is the first time more than 10000 ms later. The piece
  // then needs one more step to go from 5 to 0.
  SetTime(11001);
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 5u);
  ClearLog();
  Method("game::GroupControllerStepPiecesC");
  EXPECT_EQ(q.state(), 0u);
}

TEST_F(GroupPieces, GroupControllerStepPiecesCHitsTheFocusNearAMovingPiece) {
  Env g = env();
  Box(0.0f, 0.0f, 0.0f);
  GroupPieceCOf(g, Guest<GroupController>{self}, 3).state() = 4;
  GroupPieceCOf(g, Guest<GroupController>{self}, 4).state() = 1;
  Method("game::GroupControllerStepPiecesC");
  // One piece in state 4 and one in state 1 give a single hit, not one for each.
  EXPECT_EQ(Hits(), 1u);
}

}  // namespace
}  // namespace qv::game::group_steps_testing::group_movers_test
