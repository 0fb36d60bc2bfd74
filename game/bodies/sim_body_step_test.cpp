// The element routines on planted bodies with the engine's real vector and box routines
// and a scripted rand: the dispatcher's three states, the motion step's floor, bounce and
// impacts, the wander's draws, the kill test's order, the bounds, the alpha pulse and fade
// with their hold, and the colour fade; the patch slots empty (the game's own arithmetic)
// and filled with hooks that read the step's guest frame.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "game/bodies/sim_body.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game::sim_body_step_test {
namespace {

using namespace testing;

// The argument order differs between these routines: the kill test and the bounds take the index
// first, the impact search takes the body first.
constexpr u32 kFindImpact = sym::game::SimBodyFindImpact.address;
constexpr u32 kKillTest = sym::game::SimBodyKillTest.address;
constexpr u32 kGrowBounds = sym::game::SimBodyGrowBounds.address;
constexpr u32 kFree = sym::game::CrtFree.address;

// Plants a fresh body of four elements for each test. Within this namespace the class name hides
// the routine of the same name, so tests reach the routine through the fixture's Step helper.
class SimBodyStep : public SimBodyFixture {
 protected:
  void SetUp() override {
    SimBodyFixture::SetUp();
    PlantBody(4);
  }
  // A live element resting at (x, y, z) that only the floor moves.
  SimBodyElement Resting(u32 index, f32 x, f32 y, f32 z) {
    const SimBodyElement e = Element(index);
    e.alive() = 1;
    e.position_x() = x;
    e.position_y() = y;
    e.position_z() = z;
    e.alpha() = 100;
    return e;
  }
  void FreeImpacts() {
    Env g = env();
    for (u32 at = Body().impacts().Get().address; at != 0;) {
      // The link is read before its block is freed, since the block may not be touched afterwards.
      const u32 next = g[Guest<SimBodyImpact>{at}].next().Get().address;
      g.Call<CallContract::kRestoreGeneral>(GuestFn<void(u32)>{kFree}, at);
      at = next;
    }
    // Clearing the head keeps a later step or search from walking the freed records.
    Body().impacts() = Guest<SimBodyImpact>{0};
  }
};

TEST_F(SimBodyStep, FloorBouncesOnlyBelowItAndWithABounce) {
  struct Case {
    f32 y;
    f32 bounce;
    f32 y_after, speed_after, accel_after;
  };
  const Case cases[] = {
      {5.0f, 0.5f, 5.0f, 2.0f, 4.0f},     // exactly on the floor
      {4.75f, 0.5f, 5.0f, -1.0f, -2.0f},  // just below, bouncing
      {4.75f, 0.0f, 4.75f, 2.0f, 4.0f},   // just below, no bounce
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Body().origin_y() = 5.0f;
    Body().bounce() = c.bounce;
    const SimBodyElement e = Resting(0, 1.0f, c.y, 2.0f);
    // The first case expects y to stay at 5 despite this speed, so the planted frame time must be
    // zero and just the floor can change the position.
    e.speed_v() = 2.0f;
    e.accel_v() = 4.0f;
    Step(0);
    EXPECT_EQ(f32{e.position_y()}, c.y_after);
    EXPECT_EQ(f32{e.speed_v()}, c.speed_after);
    EXPECT_EQ(f32{e.accel_v()}, c.accel_after);
    EXPECT_EQ(f32{e.position_x()}, 1.0f);
  }
}

TEST_F(SimBodyStep, FirstFloorContactIsRecordedOnce) {
  const SimBody b = Body();
  b.origin_y() = 5.0f;
  b.bounce() = 0.5f;
  b.record_impacts() = 1;
  // An empty list gives -1, the same answer as a list without the index.
  EXPECT_EQ(CallCdecl<s32>(kFindImpact, kBody, u32{2}), -1);
  Resting(2, 1.0f, 5.0f, 3.0f);
  Step(2);
  EXPECT_EQ(b.impacts().Get().address, 0u) << "on the floor is no contact";
  // One unit below the floor, the bounce puts y back to 5 before the record is made, which is why
  // the record reads 5 and not 4.
  const SimBodyElement e = Resting(2, 1.0f, 4.0f, 3.0f);
  Step(2);
  const Guest<SimBodyImpact> first = b.impacts();
  ASSERT_NE(first.address, 0u);
  const SimBodyImpact impact = env()[first];
  EXPECT_EQ(f32{impact.x()}, 1.0f);
  EXPECT_EQ(f32{impact.y()}, 5.0f) << "the position after the clamp";
  EXPECT_EQ(f32{impact.z()}, 3.0f);
  EXPECT_EQ(u32{impact.one()}, 1u);
  EXPECT_EQ(u32{impact.index()}, 2u);
  EXPECT_EQ(impact.next().Get().address, 0u);
  EXPECT_EQ(CallCdecl<s32>(kFindImpact, kBody, u32{2}), 2);
  EXPECT_EQ(CallCdecl<s32>(kFindImpact, kBody, u32{1}), -1);

  // The first contact left the element on the floor, so it has to be put below again to make a
  // second contact.
  e.position_y() = 4.0f;
  Step(2);
  EXPECT_EQ(b.impacts().Get().address, first.address) << "no second record";

  Resting(1, 0.0f, 4.0f, 0.0f);
  // Refuses the next allocation alone; the step after it succeeds.
  FailAllocation(1);
  Step(1);
  EXPECT_EQ(b.impacts().Get().address, first.address) << "a refused block records nothing";
  // The refused step still bounced the element back to the floor, so it must be lowered again for
  // another contact.
  Resting(1, 0.0f, 4.0f, 0.0f);
  Step(1);
  EXPECT_EQ(env()[b.impacts()].next().Get().address, first.address) << "pushed in front";
  FreeImpacts();
}

TEST_F(SimBodyStep, MotionFollowsSpeedsGravityShearAndTheElementMatrix) {
  ForEachPrecision([&] {
    const SimBody b = Body();
    b.frame_time() = 0.1f;
    b.gravity() = 3.0f;
    b.shear() = 10.0f;
    // Puts the floor far below, so that neither bounce nor impact takes part in the result.
    b.origin_y() = -100.0f;
    const SimBodyElement e = Resting(1, 1.0f, 2.0f, 3.0f);
    e.speed_h() = 1.0f;
    e.accel_h() = 0.5f;
    e.speed_v() = 4.0f;
    e.accel_v() = 1.0f;
    e.azimuth() = 0.5f;
    e.scale_x() = 1.0f;
    e.scale_y() = 1.0f;
    // The element's matrix turns x into z and z into -x.
    const u32 m = kMatrices + 64;
    Store<f32>(mem, m + 0, 0.0f);
    Store<f32>(mem, m + 8, 1.0f);
    Store<f32>(mem, m + 32, -1.0f);
    Store<f32>(mem, m + 40, 0.0f);
    Store<u32>(mem, m + 12, 0);
    Step(1);
    // Control word 0x27F means 53-bit results, which doubles reproduce as they are. Otherwise p
    // rounds each intermediate to single, in the same order as the routine, so the stored speeds
    // can be compared exactly.
    const double single = ctx.fpu_control == 0x27F ? 0 : 1;
    auto p = [&](double v) { return single != 0 ? static_cast<double>(static_cast<f32>(v)) : v; };
    // The speed rises before it is used: 1 + 0.1 x (0.5 x 2) = 1.1, and the move is taken from
    // 1.1, not from 1.
    const f32 speed_h = static_cast<f32>(p(1.0 + p(0.1f * p(0.5 * 2.0))));
    const double h = p(0.1f * static_cast<double>(speed_h));
    // The second term is the shear's drift, 2 x 10 / 100 = 0.2, which has no frame time in it.
    const double dx = p(p(h * p(std::cos(0.5))) + p(p(2.0 * 10.0) / 100.0));
    const double dz = p(h * p(std::sin(0.5)));
    const f32 accel_v = 1.0f - 3.0f;
    // Gravity has already lowered the acceleration to -2, so the speed is about 4 + 0.2 x -2 = 3.6
    // and the rise about 0.36.
    const f32 speed_v = static_cast<f32>(p(4.0 + p(p(0.1f * 2.0) * accel_v)));
    const f32 dy = static_cast<f32>(p(speed_v * static_cast<double>(0.1f)));
    EXPECT_EQ(f32{e.speed_h()}, speed_h);
    EXPECT_EQ(f32{e.accel_v()}, accel_v);
    EXPECT_EQ(f32{e.speed_v()}, speed_v);
    // The turned move adds dx to z and takes dz from x. The small tolerance leaves room for
    // rounding inside the sine, cosine and transform.
    EXPECT_NEAR(f32{e.position_x()}, 1.0f - static_cast<f32>(dz), 1e-6f);
    EXPECT_NEAR(f32{e.position_y()}, 2.0f + dy, 1e-6f);
    EXPECT_NEAR(f32{e.position_z()}, 3.0f + static_cast<f32>(dx), 1e-6f);
  });
}

TEST_F(SimBodyStep, WanderTurnsOnlyWhenItsDrawsSaySo) {
  const SimBody b = Body();
  b.wander() = 1;
  b.start_speed() = 2.0f;
  b.acceleration() = 3.0f;
  b.origin_y() = -100.0f;
  const SimBodyElement e = Resting(0, 0.0f, 0.0f, 0.0f);
  e.elevation() = 1.0f;
  // 7 mod (10 mod 5 + 5) is 2: no turn, two draws.
  randoms = {7, 10};
  Step(0);
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(f32{e.elevation()}, 1.0f);
  // Without a turn the start speed of 2 is not copied in, so the horizontal speed stays 0.
  EXPECT_EQ(f32{e.speed_h()}, 0.0f);
  // 13 mod (6 mod 5 + 5) is 1: a turn by the odd third draw, and a fourth draw.
  randoms = {13, 6, 3, 8};
  draws = 0;
  Step(0);
  EXPECT_EQ(draws, 4u);
  const f32 elevation = 1.0f - kElevationJitter;
  EXPECT_EQ(f32{e.elevation()}, elevation);
  EXPECT_NEAR(f32{e.speed_h()}, 2.0f * std::sin(elevation), 1e-6f);
  EXPECT_NEAR(f32{e.speed_v()}, 2.0f * std::cos(elevation), 1e-6f);
  EXPECT_NEAR(f32{e.accel_h()}, 3.0f * std::sin(elevation), 1e-6f);
  EXPECT_NEAR(f32{e.accel_v()}, 3.0f * std::cos(elevation), 1e-6f);
  // The same first two draws make it turn again, and an even third draw adds the jitter that the
  // turn before took off.
  randoms = {13, 6, 4, 8};
  draws = 0;
  Step(0);
  EXPECT_EQ(f32{e.elevation()}, 1.0f) << "an even draw turns back up";
}

TEST_F(SimBodyStep, KillTestTakesFadeOutAloneThenTheBoxThenTheFloorEdge) {
  struct Case {
    const char* what;
    u32 fade_out, wander;
    s16 alpha;
    f32 x, y, bounce;
    u32 killed;
  };
  // The box: origin (0, 5, 0), width 4 (2 each side), height 3, depth 4.
  const Case cases[] = {
      {"fade out, alpha left, far outside", 1, 0, 3, 50.0f, 50.0f, 0.0f, 0},
      {"fade out, alpha 0", 1, 0, 0, 0.0f, 6.0f, 0.0f, 1},
      {"no wander, inside the height", 0, 0, 3, 50.0f, 8.0f, 0.0f, 0},
      {"no wander, above the height", 0, 0, 3, 0.0f, 8.5f, 0.0f, 1},
      {"no wander, below the floor", 0, 0, 3, 0.0f, 1.0f, 0.0f, 0},
      {"wander, on a box face", 0, 1, 3, 2.0f, 8.0f, 0.0f, 0},
      {"wander, past a box face", 0, 1, 3, 2.5f, 6.0f, 0.0f, 1},
      {"wander, below the floor, bouncing", 0, 1, 3, 0.0f, 4.0f, 0.5f, 0},
      {"wander, below the floor, no bounce", 0, 1, 3, 0.0f, 4.0f, 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimBody b = Body();
    b.fade_out() = c.fade_out;
    b.wander() = c.wander;
    b.bounce() = c.bounce;
    b.origin_y() = 5.0f;
    b.box_width() = 4.0f;
    b.box_height() = 3.0f;
    b.box_depth() = 4.0f;
    // A z of -2 lies exactly on a face of the box, which counts as inside, so x, y and alpha
    // decide each case. A y of 8.5 is 3.5 above the floor and past the height of 3.
    const SimBodyElement e = Resting(3, c.x, c.y, -2.0f);
    e.alpha() = c.alpha;
    e.scale_x() = 2.0f;
    e.scale_y() = 2.0f;
    EXPECT_EQ(CallCdecl<u32>(kKillTest, u32{3}, kBody), c.killed);
    // A killed element must be cleared, and a spared one must keep its scales, so a test that
    // clears before it decides would fail.
    if (c.killed != 0) {
      EXPECT_EQ(u32{e.alive()}, 0u);
      EXPECT_EQ(s16{e.alpha()}, 0);
      EXPECT_EQ(f32{e.position_x()}, 0.0f);
      EXPECT_EQ(f32{e.position_z()}, 0.0f);
      EXPECT_EQ(f32{e.scale_x()}, 0.0f);
      EXPECT_EQ(f32{e.scale_y()}, 0.0f);
    } else {
      EXPECT_EQ(u32{e.alive()}, 1u);
      EXPECT_EQ(f32{e.scale_x()}, 2.0f);
    }
  }
}

TEST_F(SimBodyStep, BoundsGrowToHoldTheElement) {
  const SimBody b = Body();
  // The greatest corner comes first. The element raises the greatest x to 3 and lowers the least y
  // to -1, while its z of 0.5 is already inside.
  const f32 box[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < 6; ++i) b.bounds()[i] = box[i];
  b.start_width() = 2.0f;
  Resting(0, 3.0f, -1.0f, 0.5f);
  CallCdecl<void>(kGrowBounds, u32{0}, kBody);
  const f32 expected[6] = {3.0f, 1.0f, 1.0f, 0.0f, -1.0f, 0.0f};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(f32{b.bounds()[i]}, expected[i]) << i;
  // The grown box spans 3, 2 and 1, and 9 + 4 + 1 = 14.
  EXPECT_NEAR(f32{b.bound_radius()}, std::sqrt(14.0f) / kHalf + kRadiusMargin * 2.0f, 1e-5f);
}

TEST_F(SimBodyStep, DispatcherStartsOnlyInsideTheWindowWhileEmitting) {
  const SimBody b = Body();
  // With two per frame from cursor 1 the window is elements 1 and 2; 0 and 3 lie outside on either
  // side.
  b.emit_cursor() = 1;
  b.emit_per_frame() = 2;
  b.fade_out() = 1;
  b.frame_time() = 0.1f;
  b.pattern() = 4;  // no direction
  for (u32 i = 0; i < 4; ++i) {
    Element(i).alpha() = 50;
    Element(i).fade_step() = 10;
  }
  // In this first round elements 1 and 2 are left alone, keeping 50, while 0 and 3 lose 20.
  for (u32 i = 0; i < 4; ++i) StepElement(i);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(u32{Element(i).alive()}, 0u) << "not emitting";
    // Outside a start, a dead element's alpha runs out: 20 x (0.1 x 10).
    EXPECT_EQ(s16{Element(i).alpha()}, i == 1 || i == 2 ? 50 : 30) << i;
  }
  b.emitting() = 1;
  for (u32 i = 0; i < 4; ++i) StepElement(i);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(u32{Element(i).alive()}, i == 1 || i == 2 ? 1u : 0u) << i;
  }
  // A live element grows the bounds, moves, fades and is tested: alpha 0 with fade out
  // kills it.
  Element(1).alpha() = 0;
  // A zero step makes the amount 0, so the alpha is still 0 when the kill test reads it.
  Element(1).fade_step() = 0;
  b.emit_cursor() = 3;
  StepElement(1);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);
}

TEST_F(SimBodyStep, PulseTurnsAtTheTopAndAtZero) {
  const SimBody b = Body();
  b.volume() = 1;
  b.frame_time() = 0.1f;
  struct Case {
    s16 alpha;
    s8 step;
    s16 alpha_after;
    s8 step_after;
  };
  // The first case is not held at the top: with step -10 the hold would begin above 265. Its
  // amount is 20 x (0.1 x -10) = -20, so the alpha rises.
  const Case cases[] = {
      {250, -10, 255, 10},  // would rise to 270
      {5, 10, 0, -10},      // would fall to -15
      {100, 10, 80, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    const SimBodyElement e = Resting(0, 0, 0, 0);
    e.alpha() = c.alpha;
    e.fade_step() = c.step;
    StepA(0);
    EXPECT_EQ(s16{e.alpha()}, c.alpha_after);
    EXPECT_EQ(s8{e.fade_step()}, c.step_after);
  }
}

TEST_F(SimBodyStep, PulseHoldsNearTheTopForTheSharedCount) {
  const SimBody b = Body();
  b.volume() = 1;
  b.frame_time() = 0.1f;
  // The hold counter is in guest memory and outlives a call, so the test sets it before each part.
  const Ref<s32> hold{mem, 0x333480};
  const SimBodyElement e = Resting(0, 0, 0, 0);
  e.fade_step() = 10;  // held while alpha > 245, for 255 / 10 = 25 calls
  e.alpha() = 250;
  hold = 0;
  StepA(0);
  EXPECT_EQ(s32{hold}, 1);
  EXPECT_EQ(s16{e.alpha()}, 250);
  // One more call makes the count 25, which is no longer below the quotient: the counter goes to 0
  // and the alpha drops by 20.
  hold = 24;
  StepA(0);
  EXPECT_EQ(s32{hold}, 0);
  EXPECT_EQ(s16{e.alpha()}, 230);

  // A stored alpha past the top with a zero step counts and changes nothing.
  e.fade_step() = 0;
  e.alpha() = 300;
  hold = 5;
  // 300 is above 255 - 0, so the call is counted, but it returns before a division by the zero
  // step.
  StepA(0);
  EXPECT_EQ(s32{hold}, 6);
  EXPECT_EQ(s16{e.alpha()}, 300);
  EXPECT_EQ(s8{e.fade_step()}, 0);
}

TEST_F(SimBodyStep, FadeBranchRunsForDeadOrFadingElements) {
  const SimBody b = Body();
  b.frame_time() = 0.03f;
  const SimBodyElement e = Resting(0, 0, 0, 0);
  e.fade_step() = 7;  // 20 x (0.03 x 7) = 4.2
  e.alpha() = 10;
  StepA(0);
  EXPECT_EQ(s16{e.alpha()}, 10) << "alive without fade out";
  b.fade_out() = 1;
  StepA(0);
  // The cut-off amount is 4, so the alpha goes 10, 6, 2 and then stops at 0 instead of -2.
  EXPECT_EQ(s16{e.alpha()}, 6);
  StepA(0);
  StepA(0);
  EXPECT_EQ(s16{e.alpha()}, 0) << "clamped at 0";
  b.fade_out() = 0;
  // A dead element fades even with fade out off: 3 - 4 is below zero and becomes 0.
  e.alive() = 0;
  e.alpha() = 3;
  StepA(0);
  EXPECT_EQ(s16{e.alpha()}, 0);
}

TEST_F(SimBodyStep, ColourDriftsToItsSmallestChannelThenFadesAsGrey) {
  const SimBody b = Body();
  b.colour_fade() = 1;
  b.fade_out() = 1;
  b.frame_time() = 0.05f;  // amount 20 x (0.05 x 10) = 10
  const SimBodyElement e = Resting(0, 0, 0, 0);
  e.fade_step() = 10;
  e.alpha() = 255;
  e.red() = 200;
  e.green() = 120;
  e.blue() = 40;
  // These follow the expected colour beside the routine. Red needs 16 frames to come down from 200
  // to 40, and the grey then needs 4 to reach 0, well under the limit of 40.
  s32 red = 200, green = 120, blue = 40, alpha = 255;
  for (u32 frame = 0; red + green + blue > 0; ++frame) {
    ASSERT_LT(frame, 40u);
    SCOPED_TRACE(frame);
    // Taken before the step, as the routine chooses its branch from the colour it finds.
    const bool grey = red == green && green == blue;
    StepB(0);
    alpha = std::max(alpha - 10, 0);
    if (grey) {
      red -= 10;
      green -= 10;
      blue -= 10;
    } else {
      red = std::max(red - 10, blue);
      green = std::max(green - 10, blue);
    }
    EXPECT_EQ(s32{e.red()}, red);
    EXPECT_EQ(s32{e.green()}, green);
    EXPECT_EQ(s32{e.blue()}, blue);
    EXPECT_EQ(s16{e.alpha()}, alpha);
  }

  // The smallest channel keeps its value wherever it sits.
  e.red() = 30;
  e.green() = 90;
  e.blue() = 60;
  StepB(0);
  EXPECT_EQ(s32{e.red()}, 30);
  EXPECT_EQ(s32{e.green()}, 80);
  EXPECT_EQ(s32{e.blue()}, 50);

  // Without fade out nothing changes, and the motion step runs no alpha step either.
  b.fade_out() = 0;
  // The colour fade sends the motion step to the colour routine, which returns at once without
  // fade out, so the pulse that volume would start never runs.
  b.volume() = 1;
  e.alpha() = 100;
  StepB(0);
  Step(0);
  EXPECT_EQ(s16{e.alpha()}, 100);
  EXPECT_EQ(s32{e.green()}, 80);
}

TEST_F(SimBodyStep, EmptySlotsGrowTheConsoleWay) {
  ForEachPrecision([&] {
    const SimBody b = Body();
    b.frame_time() = 1.0f / 30.0f;
    // Height and width get different growths and scales, so a mix-up of the two fields would show.
    b.height_growth() = 1.2f;
    b.width_growth() = 0.9f;
    b.origin_y() = -100.0f;
    const SimBodyElement e = Resting(0, 0, 0, 0);
    e.scale_x() = 2.0f;
    e.scale_y() = 3.0f;
    Step(0);
    const bool single = ctx.fpu_control != 0x27F;
    auto p = [&](double v) { return single ? static_cast<double>(static_cast<f32>(v)) : v; };
    const double dt = 1.0f / 30.0f;
    auto grow = [&](f32 scale, f32 growth) {
      // Rounds after each operation from the inside out, as the routine nests them; another
      // grouping could miss the exact comparison below.
      const double k = p(static_cast<double>(growth) - kGrowthNeutral);
      return static_cast<f32>(p(scale + p(kGrowthRate * p(dt * p(k * scale)))));
    };
    EXPECT_EQ(f32{e.scale_y()}, grow(3.0f, 1.2f));
    EXPECT_EQ(f32{e.scale_x()}, grow(2.0f, 0.9f));
  });
}

// Hooks that read the routine's frame as the runtime's do, giving their own amounts.
struct Seen {
  static inline u32 body = 0;
  static inline u32 index = 0;
  static inline u32 calls = 0;
};
void Note(HookFrame frame) {
  // The motion, alpha and colour steps all take the body first and the index second, so one reader
  // serves each hook.
  Seen::body = frame.Argument<u32>(0);
  Seen::index = frame.Argument<u32>(1);
  ++Seen::calls;
}
bool TestGrowth(Env& g, HookFrame frame) {
  Note(frame);
  const SimBody b = g[frame.Argument<Guest<SimBody>>(0)];
  b.Element(g, frame.Argument<u32>(1)).scale_y() = 42.0f;
  // Returning true tells the step to skip its own growth of both scales, though this hook sets
  // just the height.
  return true;
}
s16 TestAmount(Env&, HookFrame frame) {
  Note(frame);
  return 7;
}
bool TestColourAmount(Env&, HookFrame frame) {
  Note(frame);
  // Byte 8 is where the colour step keeps its amount, and it reads the value from there after the
  // hook returns.
  frame.Local<f32>(8) = 12.0f;
  return true;
}

TEST_F(SimBodyStep, FilledSlotsGiveTheAmountAndSkipTheStepsOwn) {
  const SimBody b = Body();
  b.frame_time() = 0.5f;
  b.fade_out() = 1;
  b.origin_y() = -100.0f;
  b.height_growth() = 2.0f;
  SetPatchHook(PatchSite::kScaleFrameTime, &TestGrowth);
  SetPatchHook(PatchSite::kScaledStepA, &Hook<TestAmount>);
  SetPatchHook(PatchSite::kScaledStepB, &Hook<TestAmount>);
  SetPatchHook(PatchSite::kScaledStepC, &TestColourAmount);
  const SimBodyElement e = Resting(2, 0, 0, 0);
  // The step's own amount would be 20 x (0.5 x 100) = 1000, so a loss of just 7 can come from the
  // hook alone.
  e.fade_step() = 100;
  e.scale_x() = 5.0f;
  e.alpha() = 200;
  Seen::calls = 0;
  Step(2);  // the growth hook, then the fade branch's
  // Volume is still off and fade out is on, so the motion step reaches the fade branch and its
  // slot, not the pulse's.
  EXPECT_EQ(Seen::calls, 2u);
  EXPECT_EQ(Seen::body, kBody);
  EXPECT_EQ(Seen::index, 2u);
  EXPECT_EQ(f32{e.scale_y()}, 42.0f);
  EXPECT_EQ(f32{e.scale_x()}, 5.0f) << "the step's own growth skipped";
  EXPECT_EQ(s16{e.alpha()}, 193);

  b.volume() = 1;
  // An alpha of 100 is below 255 - 100 = 155, so the pulse is not held and the hook's 7 is taken
  // at once.
  e.alpha() = 100;
  StepA(2);
  EXPECT_EQ(s16{e.alpha()}, 93);

  e.red() = 90;
  e.green() = 90;
  e.blue() = 90;
  // Cleared so that the 2 expected below can come only from the colour hook's own call.
  Seen::index = 0;
  StepB(2);
  EXPECT_EQ(Seen::index, 2u);
  // The alpha of 93 loses the hook's 12, and so does each channel of the grey, from 90 to 78.
  EXPECT_EQ(s16{e.alpha()}, 81);
  EXPECT_EQ(s32{e.red()}, 78);
  EXPECT_EQ(s32{e.blue()}, 78);
}

}  // namespace
}  // namespace qv::game::sim_body_step_test
