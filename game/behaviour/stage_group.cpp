/*
 * Turns the rotating group one step at a time and keeps its squares, clones and sounds in line
 * with it. StageControllerRotate picks the sine, cosine and number of sub-steps from angle_step,
 * then lets the image's jump table choose the block for group_state. Initialise must have filled
 * the squares before a turn can place anything on them. A slow turn that reaches either end
 * reverses and enters state 1, and the pause block later moves the group to state 4.
 */
#include <array>

#include "game/behaviour/stage_calls.h"
#include "game/behaviour/stage_controller.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"

namespace qv::game {
namespace {

using namespace stage;

constexpr std::array<u32, 5> kGroupBlocks = {0x7A40B, 0x7A9FF, 0x7AA55, 0x7AA88, 0x7ACBF};
// The enumerators follow the order of kGroupBlocks, so the two must change together. They name
// blocks, not states: the table in the image decides which state runs which block.
enum GroupBlock : u32 { kTurn, kPause, kContactOnly, kInitialise, kRest };
constexpr u32 kGroupStates = 5;
// cos and sin of half a degree, rounded to single precision.
constexpr f32 kCos = 0.999961913f;
constexpr f32 kSin = 0.00872653536f;
constexpr u32 kTurnInterval = 30;
constexpr u32 kPauseFrames = 50;
constexpr f32 kRadii[] = {95.0f, 69.0f, 59.0f};

void ContactCheck(Env& g, Guest<StageController> self) {
  if (FocusBusy(g) || g[self].sequence() == 9) return;
  StageControllerContactTest(g, self);
}

void Initialise(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  for (u32 q = 0; q < 3; ++q) {
    const f32 a = kRadii[q];
    const f32 corners[12] = {a, 0.0f, 0.0f, -0.0f, 0.0f, a, -a, 0.0f, -0.0f, 0.0f, 0.0f, -a};
    for (u32 w = 0; w < 12; ++w) c.squares()[12 * q + w] = corners[w];
  }
  c.group_state() = 0;
  c.turn_stamp() = Clock(g);
  c.square_scale() = 0.2f;
  c.square_unit() = 1.0f;
}

// The sub-step of one square as the image has it: the y word w1 is the second operand.
void TurnSquare(Env& g, Guest<StageController> self, u32 square, f32 cs, f32 sn) {
  const StageController c = g[self];
  const u32 base = 12 * square;
  const f32 w0 = c.squares()[base], w1 = c.squares()[base + 1];
  const f32 x = w0 * cs - w1 * sn;
  const f32 z = w0 * sn + w1 * cs;
  // Just corner 0 is computed; the others are its quarter turns, (-z, x), (-x, -z) and (z, -x).
  // The y words 1, 4, 7 and 10 are not written.
  const u32 words[] = {0, 2, 3, 5, 6, 8, 9, 11};
  const f32 values[] = {x, z, -z, x, -x, -z, z, -x};
  for (u32 i = 0; i < 8; ++i) c.squares()[base + words[i]] = values[i];
}

void Turn(Env& g, Guest<StageController> self, u32 steps, f32 cs, f32 sn) {
  const StageController c = g[self];
  const u32 clock = Clock(g);
  // The unsigned difference stays right when the clock wraps. A nonzero busy lets a turn run
  // inside the 30-unit interval, and the stamp then keeps its old value.
  if (clock - c.turn_stamp() < kTurnInterval) {
    if (c.busy() == 0) return;
  } else {
    c.turn_stamp() = clock;
  }
  for (u32 n = 0; n < steps; ++n) {
    for (u32 q = 0; q < 3; ++q) TurnSquare(g, self, q, cs, sn);
  }
  c.angle() = static_cast<f32>(Precise(g, f64{f32{c.angle()}} + f64{f32{c.angle_step()}}));
  const f32 sweep = g[kYawFullTurn];
  const f32 zero = g[kFloatZero];
  const f32 step = c.angle_step();
  // A fast step wraps the angle and goes on turning, while a slow one swings back and forth
  // between the two ends.
  if (step <= f32{g[kNegatingFactor]} || step >= f32{g[kFloatOne]}) {
    if (c.angle() > sweep) c.angle() = static_cast<f32>(Precise(g, f64{f32{c.angle()}} - sweep));
    if (c.angle() < zero) c.angle() = static_cast<f32>(Precise(g, f64{f32{c.angle()}} + sweep));
  } else {
    if (c.angle() > sweep) {
      c.angle_step() = -f32{c.angle_step()};
      c.group_state() = 1;
      g[kStagePauseCounter] = 0;
    }
    if (c.angle() < zero) {
      c.angle_step() = -f32{c.angle_step()};
      c.group_state() = 1;
      g[kStagePauseCounter] = 0;
    }
  }
  for (u32 i = 0; i < 4; ++i) RotateAboutUp(g, self, c.turners()[i], c.angle_step());
  const u32 world = g.Call(sym::game::HandleGetWorldMatrix, u32{c.table()}, u32{c.turners()[3]});
  GuestFrame locals(g, self.address, 48);
  const u32 points = locals.Local(52, 48);
  const u32 stage_number = c.lift_stage();
  const bool on_square = stage_number == 1 || stage_number == 2;
  if (on_square && world != 0) {
    const u32 square = stage_number == 1 ? StageController::kSquareB : StageController::kSquareC;
    g.Call(sym::game::Vec3TransformPoints, points, self.address + square, 4u, world);
  } else if (!on_square) {
    // With lift_stage neither 1 nor 2, all four points take the home position, so no world matrix
    // is needed.
    for (u32 i = 0; i < 4; ++i) {
      for (u32 k = 0; k < 3; ++k) g.Store<f32>(points + 12 * i + 4 * k, c.home()[k]);
    }
  }
  // Without the world matrix there are no corners to place the clones and sounds on.
  if (!on_square || world != 0) {
    for (u32 i = 0; i < 4; ++i) {
      SetTransform(g, self, c.clones()[i], points + 12 * i);
      const u32 sound = kStageSoundsB + kStageSoundBytes * i;
      g.Store<u32>(sound, g.Call(sym::game::UpdateSoundSource, sound, points + 12 * i));
    }
  }
  if (FocusBusy(g) || c.sequence() == 9) {
    StageControllerReleaseSounds(g, self);
  } else {
    StageControllerContactTest(g, self);
  }
}

}  // namespace

void StageControllerRotate(Env& g, Guest<StageController> self) {
  const StageController c = g[self];
  f32 cs = kCos;
  f32 sn = kSin;
  u32 steps = 1;
  c.frame_factor() = FrameFactor(g);
  const f32 step = c.angle_step();
  // Three half-degree sub-steps turn the squares by 1.5 degrees in one update.
  if (step > f32{g[kFloatOne]} || step < f32{g[kNegatingFactor]}) steps = 3;
  // Inside the still band the rotation becomes the identity, so the squares keep their place.
  if (f64{step} > f64{g[kStageStillBand]} && f64{step} < f64{g[kStageStillBandTop]}) {
    sn = 0.0f;
    cs = 1.0f;
  }
  if (step < f32{g[kFloatZero]}) sn = -sn;
  const u32 state = c.group_state();
  // Keeps the lookup within the table's five entries.
  if (state >= kGroupStates) return;
  switch (JumpTableCase(g, kStageGroupTable, state, kGroupBlocks)) {
    case kTurn:
      Turn(g, self, steps, cs, sn);
      break;
    case kPause:
      g[kStagePauseCounter] = g[kStagePauseCounter] + 1;
      // The counter starts at 0 and rises once per call, so the pause ends on call 51, whatever
      // time has passed.
      if (g[kStagePauseCounter] > kPauseFrames) c.group_state() = 4;
      ContactCheck(g, self);
      break;
    case kContactOnly:
      ContactCheck(g, self);
      break;
    case kInitialise:
      Initialise(g, self);
      break;
    case kRest:
    default:
      break;
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::StageControllerRotate)};

}  // namespace
}  // namespace qv::game
