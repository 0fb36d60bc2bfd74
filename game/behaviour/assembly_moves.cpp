/*
 * Runs the moves of the engaged assembly rig: it picks the part to play next and reacts while that
 * part's clip plays and when it ends. AssemblyControllerEngagedUpdate drives this; with a part
 * playing it looks up a block in one of two jump tables and RunMove carries it out, and with part
 * 0 at rest it selects the part held in next_move. The idle flag links the pieces, since a launch
 * or a start of stepping clears it and some clip ends set it again. AssemblyStepHome moves the
 * home position toward the focus record during part 3 and back during part 4.
 */
#include <array>

#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace assembly;
using stage::Precise;

// The blocks of the two move tables: those run when the part's clip has ended, then those
// run while it plays (the ended table may name these too).
constexpr std::array<u32, 14> kMoveBlocks = {
    0x80C42, 0x80C94, 0x80D44, 0x80D64, 0x80DA7, 0x80DB3, 0x80DCE,
    0x80E1C, 0x80E9F, 0x80ECF, 0x80EFF, 0x80F2F, 0x80F85, 0x81390,
};
// The order must match kMoveBlocks, because a block number is an index into that array. kR1 is 7,
// so index 1 of kRunningBlocks becomes 7 + 1 = kR2 once kR1 is added.
enum MoveBlock : u32 { kE1, kE2, kE3, kE4, kE5, kE6, kE7, kR1, kR2, kR3, kR4, kR5, kR6, kR7 };
constexpr std::span<const u32> kRunningBlocks{kMoveBlocks.data() + kR1, 7};

constexpr u32 kSteering = 17;
constexpr f32 kSteerRate = 0.1f;
constexpr u32 kFollowAction = 17;
constexpr f32 kLowHome[] = {-1136.0f, 113.0f, -31.0f};
constexpr f32 kFirstFlightLength = 0.2f;
// Milliseconds added to section C's launch time to give c_launch_end.
constexpr u32 kFlightAim = 4000;
constexpr u32 kCueFlight = 0x200001F;
// The comparison is strict: a gap of 30 ms does nothing, a gap of 31 ms takes a step.
constexpr u32 kStepMs = 30;

// `ref` is a byte offset into the controller, such as 304 from AssemblyController::kRefs, while
// `position` is a full guest address.
void SetPosition(Env& g, Guest<AssemblyController> self, u32 ref, u32 position, u32 running) {
  g.Call(sym::game::ComponentRefSetPosition, self.address + ref, position, running);
}

// The velocity toward the focus record from `from` (y kept unless flat), scaled to `count`
// steps of the image's step factor; a zero count gives a zero velocity.
s32 ScaleSteps(Env& g, u32 velocity, f64 length) {
  // The count is truncated, so the steps cover the whole vector and each is at least `length`
  // long. With kFloatOne at 1, a vector (3, 0, 4) and length 0.5 give 5 / 0.5 = 10 steps of (0.3,
  // 0, 0.4). A vector shorter than `length` gives count 0, which must not reach the division
  // below.
  const f64 v = g.Call(sym::game::Vec3Length, velocity);
  const s32 count = cpu::TruncateToInt<int32_t>(Precise(g, v / length));
  const f64 factor = count != 0 ? f64{f32{g[kFloatOne]}} / static_cast<f64>(count) : 0.0;
  for (u32 k = 0; k < 3; ++k) {
    const f32 c = g.Load<f32>(velocity + 4 * k);
    g.Store<f32>(velocity + 4 * k,
                 count != 0 ? static_cast<f32>(Precise(g, f64{c} * factor)) : 0.0f);
  }
  return count;
}

// Cinematic steps 10 and 11, run by the last move while no shake runs.
void CinematicClose(Env& g, Guest<AssemblyController> self) {
  const u32 clock = stage::Clock(g);
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  const ActorRecord focus = g[CurrentActor(g)];
  // With no camera controller the step stays at 10 and its stamp is untouched, so a later call
  // tries again. Once it passes, the new stamp makes the elapsed time 0 for the test of step 11
  // below, which therefore waits for a later call.
  if (g[kAssemblyCinematic] == 10 && clock - g[kAssemblyCinematicStamp] >= 2001 && camera != 0) {
    const f32 point[3] = {focus.position()[0], focus.position()[1], focus.position()[2]};
    const f32 words[4] = {90.0f, 50.0f, 80.0f, 30.0f};
    FrameScene(g, camera, point, words, false);
    g[kAssemblyCinematic] = 11;
    g[kAssemblyCinematicStamp] = clock;
  }
  if (g[kAssemblyCinematic] == 11 && clock - g[kAssemblyCinematicStamp] >= 1501) {
    const AssemblyController c = g[self];
    const u32 home = HomePosition(self);
    // The flat direction from the focus record to the home position.
    // AssemblyControllerEngagedUpdate steers by it while the focus record's index is 17, so it is
    // stored and normalized in place (1448 is its offset) before the action is applied.
    c.direction()[0] = GuestDifference(g, g.Load<f32>(home), focus.position()[0]);
    c.direction()[1] = 0.0f;
    c.direction()[2] = GuestDifference(g, g.Load<f32>(home + 8), focus.position()[2]);
    const u32 d = self.address + 1448;
    g.Call(sym::game::Vec3Normalize, d, d);
    g.Call(sym::game::ApplyObjectAction, CurrentActor(g).address, kFollowAction);
    focus.flags() = focus.flags() | 1u;
    // Neither test above matches 12, so this part runs once.
    g[kAssemblyCinematic] = 12;
  }
}

// `block` is a MoveBlock: the kE cases act once a clip has ended, the kR cases are polled while it
// plays. `handle` is the current part's object and serves only the progress tests. Since a
// progress test stays true for the rest of the clip, the functions it calls must ignore repeats,
// which they do through idle, stepping or a sign change.
void RunMove(Env& g, Guest<AssemblyController> self, u32 block, u32 handle) {
  const AssemblyController c = g[self];
  const u32 home = HomePosition(self);
  const auto reached = [&](f32 fraction) {
    return AssemblyPartProgressReached(g, self, handle, fraction) == 1;
  };
  switch (block) {
    case kE1:
      // Must come before part 4 is selected, because the slot test uses the current part.
      AssemblyUpdateSlotFlags(g, self);
      AssemblySelectPart(g, self, 4);
      // A negative count holds the walk back: AssemblyStepHome does nothing in part 4 while the
      // count is 0 or less. Twelve steps out become -12 here, and kR5 turns them into 12 again
      // once the clip reaches 0.7647059.
      c.steps_done() = -c.steps_done();
      Shake(g, self, 30);
      SetPosition(g, self, 304, home, 1);
      break;
    case kE2: {
      u32 next = 6;
      // `moves` rises by one for each slot marked by AssemblyUpdateSlotFlags, so above 3 means
      // that all four slots are done. Part 7 then follows instead of part 6.
      if (c.moves() > 3) {
        if (!Shaking(g, self)) Shake(g, self, 20);
        g.Call(sym::game::SetFlagGroup, CurrentActor(g).address, 0u, 1u);
        g.Call(sym::game::ComponentRefDetach, self.address + 304);
        AssemblySetSlot(g, self, 0, static_cast<u32>(-1));
        next = 7;
      } else if (!Shaking(g, self)) {
        Shake(g, self, 10);
        SetPosition(g, self, 304, home, 1);
      }
      AssemblySelectPart(g, self, next);
      AssemblyPlaceHome(g, self);
      break;
    }
    case kE3:
      AssemblySelectPart(g, self, 0);
      // Clearing both words' hold on the rig matters here: AssemblyStartStepping refuses to run
      // while stepping is 1 or idle is 0.
      c.stepping() = 0;
      c.idle() = 1;
      break;
    case kE4:
      if (!Shaking(g, self)) Shake(g, self, 20);
      g.Call(sym::game::ComponentRefMoveTo, self.address + 400, kLowHome[0], kLowHome[1],
             kLowHome[2], 0u);
      break;
    case kE5:
      AssemblySelectPart(g, self, 0);
      break;
    case kE6:
      // Goes straight to the next move without a rest in part 0, so the waiting conditions of
      // AssemblyControllerEngagedUpdate are not tested.
      AssemblySelectPart(g, self, c.next_move());
      c.idle() = 1;
      break;
    case kE7:
      AssemblySelectPart(g, self, 0);
      c.idle() = 1;
      break;
    case kR1:
      // The upper bound keeps a shake that has died down from starting again later in the clip.
      if (reached(0.075f) && !reached(0.1f) && !Shaking(g, self)) {
        Shake(g, self, 20);
        SetPosition(g, self, 304, home, 1);
      }
      break;
    case kR2:
      if (reached(0.6666667f)) AssemblyLaunchSectionB(g, self);
      break;
    case kR3:
      if (reached(0.6969697f)) AssemblyLaunchSectionC(g, self);
      break;
    case kR4:
      if (reached(0.71428573f)) AssemblyStartStepping(g, self);
      break;
    case kR5:
      // The sign test makes this happen once: after the flip the count is positive, and
      // AssemblyStepHome begins to count it down.
      if (reached(0.7647059f) && c.steps_done() < 0) {
        c.steps_done() = -c.steps_done();
        g.Call(sym::game::ComponentRefDetach, self.address + 304);
      }
      break;
    case kR6:
      if (c.finished() == 0 && reached(0.7f)) c.finished() = 1;
      if (!Shaking(g, self)) CinematicClose(g, self);
      break;
    default:
      break;
  }
}

}  // namespace

void AssemblyControllerEngagedUpdate(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const ActorRecord focus = g[CurrentActor(g)];
  if (focus.index() == static_cast<s32>(kSteering)) {
    GuestFrame frame(g, self.address, 36);
    // One block of 36 bytes holds three vectors of 12 bytes, so the single address v0 covers v1
    // and v2 as well.
    const u32 v0 = frame.Local(4 + 36, 36);
    const u32 v1 = v0 + 12, v2 = v0 + 24;
    const u32 work = focus.motion().address;
    const u32 direction = c.direction().Address();
    g.Call(sym::game::ComputeMotionVectorsB, work, v0, 1u);
    const u32 held = g.Call(sym::game::GetTableEntryWithFallback, focus.Address());
    const f64 time = g.Call(sym::game::HandleGetAnimationTime, Table(g), held);
    // Early in the held animation the direction goes through ComputeMotionVectorsC with v2 at rate
    // 0.1; from kAssemblySteerTime on it is passed on directly.
    if (time < f64{g[kAssemblySteerTime]}) {
      g.Call(sym::game::ComputeMotionVectorsC, v2, direction, v2, kSteerRate);
      g.Call(sym::game::ComputeMotionVectorsA, work, v2, v1, 1u);
    } else {
      g.Call(sym::game::ComputeMotionVectorsA, work, direction, v1, 1u);
    }
  }
  // Part 0 is the resting part and has no table entry. Parts 1 to 7 use entries 0 to 6, hence the
  // range test before s - 1 is used as an index.
  const u32 s = c.current();
  if (s != 0) {
    const u32 h = HandleOf(g, self, s);
    const bool ended = FlagSet(g, h);
    if (s < 1 || s > 7) return;
    const u32 block = ended ? JumpTableCase(g, kAssemblyEndedTable, s - 1, kMoveBlocks)
                            : JumpTableCase(g, kAssemblyRunningTable, s - 1, kRunningBlocks);
    // Must be tested before kR1 is added, or the marker value would turn into a different number.
    if (block == kJumpedAway) return;
    // Ended blocks are already indices into all of kMoveBlocks; running ones count from kR1.
    RunMove(g, self, ended ? block : kR1 + block, h);
    return;
  }
  if (c.idle() != 1) return;
  // A new part starts only when the focus record is above the limit and outside the attack window,
  // part 0's clip has ended and next_time has come.
  if (AssemblyFocusAboveLimit(g, self) != 1 || AssemblyFocusInAttackWindow(g, self) != 0) return;
  if (!FlagSet(g, c.handles()[0]) || Now(g) < c.next_time()) return;
  const u32 b = c.next_move();
  if (b != 3) return AssemblySelectPart(g, self, b);
  // Move 3 launches section C: not while either of its slots flies.
  if (SlotOf(g, self, AssemblyController::kSlotsC, 0).active() == 0 &&
      SlotOf(g, self, AssemblyController::kSlotsC, 1).active() == 0) {
    AssemblySelectPart(g, self, 3);
  }
}

// Moves the home position by at most one step a call. steps_done counts up to step_count in part 3
// and down to 0 in part 4, so the same number of steps is taken back. The time is set to now, not
// advanced by 30, so a long frame is not caught up with extra steps.
void AssemblyStepHome(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  if (c.stepping() == 0) return;
  const u32 home = HomePosition(self);
  const auto step = [&](f64 sign) {
    for (u32 k = 0; k < 3; ++k) {
      const f64 v = Precise(g, sign * f64{c.step_vector()[k]});
      g.Store<f32>(home + 4 * k, static_cast<f32>(Precise(g, f64{g.Load<f32>(home + 4 * k)} + v)));
    }
  };
  if (c.current() == 4) {
    if (c.steps_done() <= 0) return;
    const u32 now = Now(g);
    if (now - c.step_time() <= kStepMs) return;
    c.step_time() = now;
    step(-1.0);
    c.steps_done() = c.steps_done() - 1;
    AssemblyAfterStep(g, self, 4);
  } else if (c.current() == 3) {
    // Compared as signed numbers, because steps_done can be negative.
    if (c.steps_done() >= static_cast<s32>(u32{c.step_count()})) return;
    const u32 now = Now(g);
    if (now - c.step_time() <= kStepMs) return;
    c.step_time() = now;
    step(1.0);
    c.steps_done() = c.steps_done() + 1;
    AssemblyAfterStep(g, self, 3);
    AssemblyUpdateSlotFlags(g, self);
  }
}

void AssemblyStartStepping(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  if (c.stepping() == 1 || c.idle() == 0) return;
  c.idle() = 0;
  // Elements 8 and 10 are x and z of the home matrix's at row, 12 and 14 those of its position.
  // For at (0, 1) and position (100, 50) the start point is (100 + across_x, 50 + along).
  const f64 ax = c.home()[8], az = c.home()[10];
  const f64 along = g[kAssemblyStartAlong];
  const f64 across_x = g[kAssemblyStartAcrossX], across_z = g[kAssemblyStartAcrossZ];
  const f64 dx = Precise(g, Precise(g, along * ax) + Precise(g, across_x * az));
  const f64 dz = Precise(g, Precise(g, along * az) + Precise(g, across_z * ax));
  const f32 start_x = static_cast<f32>(Precise(g, f64{c.home()[12]} + dx));
  const f32 start_z = static_cast<f32>(Precise(g, f64{c.home()[14]} + dz));
  const ActorRecord focus = g[CurrentActor(g)];
  // The vector runs from the start point to where the focus record is now; later movement is not
  // followed. Its y is 0, so the steps keep the home position's height.
  c.step_vector()[0] = GuestDifference(g, focus.position()[0], start_x);
  c.step_vector()[1] = 0.0f;
  c.step_vector()[2] = GuestDifference(g, focus.position()[2], start_z);
  c.step_count() = static_cast<u32>(ScaleSteps(g, self.address + 1408, f64{f32{g[kPatchWeight5]}}));
  c.steps_done() = 0;
  c.stepping() = 1;
  c.step_time() = Now(g);
  c.next_move() = 1;
  g.Call(sym::game::ComponentRefDetach, self.address + 304);
}

// `from`, `velocity` and `count` are guest addresses. All three components count toward the
// length, so the height difference adds steps too.
void AssemblyPlanStepsToFocus(Env& g, Guest<AssemblyController>, u32 from, u32 velocity, u32 count,
                              f32 length) {
  const ActorRecord focus = g[CurrentActor(g)];
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(velocity + 4 * k,
                 GuestDifference(g, focus.position()[k], g.Load<f32>(from + 4 * k)));
  }
  g.Store<s32>(count, ScaleSteps(g, velocity, f64{length}));
}

void AssemblyLaunchSectionC(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  const AssemblySlot slot = SlotOf(g, self, AssemblyController::kSlotsC, 0);
  if (slot.active() == 1 || c.idle() == 0) return;
  c.idle() = 0;
  // Placing comes first, because the plan below starts from the slot's position.
  AssemblyPlaceSectionC(g, self);
  c.c_step_length() = kFirstFlightLength;
  const u32 position = slot.Address() + AssemblySlot::kPosition;
  AssemblyPlanStepsToFocus(g, self, position, self.address + AssemblyController::kVelocityC,
                           self.address + AssemblyController::kStepsC, kFirstFlightLength);
  const u32 h = slot.handle();
  const u32 matrix = slot.Address() + AssemblySlot::kMatrix;
  SetMatrix(g, h, matrix);
  SetInWorld(g, h, 1);
  StopAnimation(g, h);
  c.c_launch_time() = Now(g);
  c.c_launch_end() = c.c_launch_time() + kFlightAim;
  slot.active() = 1;
  const f64 back = g[kAssemblySlotBack];
  f32 q[3];
  // A point `back` units behind the slot along its at row: position (10, 0, 20), at (0, 0, 1) and
  // back 2 give (10, 0, 18). Components 208 and 1296 are both moved there.
  for (u32 k = 0; k < 3; ++k) {
    const f64 at = g.Load<f32>(slot.Address() + AssemblySlot::kAt + 4 * k);
    q[k] = static_cast<f32>(Precise(g, f64{g.Load<f32>(position + 4 * k)} - Precise(g, back * at)));
  }
  g.Call(sym::game::ComponentRefMoveTo, self.address + 208, q[0], q[1], q[2], 0u);
  g.Call(sym::game::ComponentRefSetMatrix, self.address + 1296, matrix, 1u);
  g.Call(sym::game::ComponentRefMoveTo, self.address + 1296, q[0], q[1], q[2], 1u);
  // AssemblyControllerEngagedUpdate holds move 3 back until both slots of section C are inactive,
  // so this flight has to finish first.
  c.next_move() = 3;
  stage::Cue(g, kCueFlight);
}

// While this is 1, AssemblyControllerEngagedUpdate selects no new part from rest.
u32 AssemblyFocusInAttackWindow(Env& g, Guest<AssemblyController>) {
  return stage::FocusBusy(g) || g[CurrentActor(g)].marker() == -1 ? 1 : 0;
}

namespace {

// The helpers in the unnamed namespace have no row; they are reached through these six functions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerEngagedUpdate),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyStepHome),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyStartStepping),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyPlanStepsToFocus),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyLaunchSectionC),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyFocusInAttackWindow),
};

}  // namespace
}  // namespace qv::game
