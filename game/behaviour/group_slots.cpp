/*
 * Moves the lifts, turns the spinners and runs the five-step cycle that ties them to the
 * controller's states. A lift that reaches the top sets its pad's word and one that reaches the
 * bottom clears it, while a turning spinner is lit as long as it faces its target. The cycle waits
 * for enough lit spinners, grows the slots, holds them, decides whether to go on and deals the
 * lifts anew. It meets the state machine of group_states.cpp through c.state(): Grow enters 8, and
 * Hold waits for 9 or 11. Escalation counts the holds that ran out and sets how many spinners are
 * needed, how long a hold lasts and which lifts rise.
 */
#include <array>

#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

using namespace group;

// GroupControllerStepLifts ends rising in up, descending in down and reset in down; down and up
// change only when other code writes the state. Closing in group_states.cpp writes descending as a
// bare 2, so the numbers must agree.
constexpr u32 kLiftDown = 0;
constexpr u32 kLiftRising = 1;
constexpr u32 kLiftDescending = 2;
constexpr u32 kLiftUp = 3;
constexpr u32 kLiftReset = 4;
constexpr f32 kRestHeight = 240.0f;
constexpr f32 kTopHeight = 255.0f;

// kTurn and kLit are tested as bits and can be set together. kSpinAtRandom is compared with the
// whole word, so a spinner with 0x101 turns steadily and gets no random turn.
constexpr u32 kTurn = 1;
constexpr u32 kLit = 0x10;
constexpr u32 kSpinAtRandom = 0x100;
constexpr f32 kTurnAngle = 0.9f;
constexpr u32 kCueLit = 0x200001C;

constexpr std::array<u32, 5> kCycleBlocks = {0x88701, 0x8882D, 0x88A21, 0x88C50, 0x88CE4};
// These values follow the order of kCycleBlocks, and GroupControllerStepCycle switches on them;
// change both together.
enum CycleBlock : u32 { kGather, kGrow, kHold, kDecide, kDeal };
constexpr u32 kCycleStates = 5;
constexpr u32 kCueGatheredEarly = 0x200001E;
constexpr u32 kCueGatheredLate = 0x2000016;
constexpr u32 kVector = 12;

// Each call passes the address of the lift's own position, so an object lands wherever that record
// stands at the time of the call. The height therefore has to change between the second and third
// calls, and must be brought back or the lift would climb by the offset at each step.
void PlaceLift(Env& g, Guest<GroupController> self, const GroupLift& lift,
               const GroupSpinner& spinner) {
  const u32 at = lift.position().Address();
  SetModelPosition(g, self, lift.handle(), at);
  SetModelPosition(g, self, spinner.object_b(), at);
  // The lamp is placed above and y brought back: each step is stored as a float.
  lift.position()[1] = Sum(g, lift.position()[1], F32(g, kTrackFreePullCap));
  SetModelPosition(g, self, spinner.object_c(), at);
  lift.position()[1] = Sum(g, lift.position()[1], -f64{F32(g, kTrackFreePullCap)});
}

// The three floats at scale are scratch in the caller's frame and are overwritten by each call.
void SetScaleZ(Env& g, Guest<GroupController> self, u32 handle, u32 scale, f32 z) {
  g.Store<f32>(scale, 1.0f);
  g.Store<f32>(scale + 4, 1.0f);
  g.Store<f32>(scale + 8, z);
  SetScale(g, self, handle, scale);
}

void Gather(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  u32 count = 0;
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    // A spinner that still holds a node does not count, even when lit.
    if ((s.flags() & kLit) != 0 && s.node() == 0) ++count;
  }
  const s32 level = c.escalation();
  // Below level 2, exactly four or exactly eight lit spinners start the growth; five to seven do
  // not. From level 2 on, only eight will do. This fits Deal, which raises every other lift at
  // levels 0 and 1 and all of them at level 2.
  if (!((level < 2 && count == 4) || count == 8)) return;
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    if (GroupLiftOf(g, self, i).state() != kLiftUp) continue;
    const u32 slot = GroupSlotOf(g, self, i).handle();
    SetInWorld(g, self, slot, 1);
    TakeIn(g, self, slot);
  }
  c.cycle() = 1;
  Cue(g, level < 2 ? kCueGatheredEarly : kCueGatheredLate);
}

// The carried object handed back when the slots have grown.
void HandBack(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (c.carried() <= 0) return;
  // Two carried in state 5 match neither branch and stay carried, as they do in a restart.
  if (c.carried() == 1 && c.state() == 5) {
    PutAway(g, self, c.carried_a());
    for (u32 j = 0; j < GroupController::kPiecesA; ++j) {
      Detach(g, GroupPieceAAt(self, j) + GroupPieceA::kComponent);
    }
    c.carried() = 0;
  }
  if (c.state() == 6) {
    PutAway(g, self, c.carried_b());
    c.carried() = 0;
  }
}

void Grow(Env& g, Guest<GroupController> self, u32 scale) {
  const GroupController c = g[self];
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    if (GroupLiftOf(g, self, i).state() != kLiftUp) continue;
    const GroupSlot slot = GroupSlotOf(g, self, i);
    // The length in z is base times growth over the divisor. It is applied before growth advances,
    // so the scale set in this pass uses the growth left by the previous one.
    const f64 grown = Precise(g, f64{f32{slot.scale_base()}} * f64{f32{slot.growth()}});
    const f32 s = static_cast<f32>(Precise(g, grown / f64{F32(g, kGroupGrowDivisor)}));
    SetScaleZ(g, self, slot.handle(), scale, s);
    slot.growth() = Sum(g, slot.growth(), F64(g, kTargetWindowHalfWidth));
    // Growth of exactly 1 is not finished yet. The loop runs on after a slot passes, so the
    // remaining slots are scaled too; a second HandBack then finds state 8 and changes nothing.
    if (f32{slot.growth()} > F32(g, kFloatOne)) {
      // HandBack decides by states 5 and 6, so it has to run before the state becomes 8.
      HandBack(g, self);
      c.cycle() = 2;
      c.state() = 8;
      c.stage_time() = Clock(g);
    }
  }
}

void Hold(Env& g, Guest<GroupController> self, u32 scale) {
  const GroupController c = g[self];
  const u32 limit = c.escalation() == 2 ? 8000 : 5500;
  // The limit must be exceeded: at level 0 a hold of 5500 goes on and 5501 ends it. Time alone is
  // not enough, since the state must also have reached 9.
  if (Clock(g) - c.stage_time() > limit && c.state() == 9) {
    for (u32 i = 0; i < GroupController::kSlots; ++i) {
      const GroupPad pad = GroupPadOf(g, self, i);
      if (pad.word() != 0) {
        const GroupSpinner s = GroupSpinnerOf(g, self, i);
        // Assigning the whole word drops the turn and lit bits, so from here the spinner just
        // turns at random.
        s.flags() = kSpinAtRandom;
        SetInWorld(g, self, pad.handle(), 0);
        SetChannelBit2(g, self, s.object_c(), 0);
      }
      const GroupSlot slot = GroupSlotOf(g, self, i);
      // Growth goes back to its starting value for every slot, raised or not, so that the next
      // Grow begins small.
      slot.growth() = 0.1f;
      PutAway(g, self, slot.handle());
      SetScaleZ(g, self, slot.handle(), scale, 1.0f);
    }
    g.Call(sym::game::SimBodyRestartThunk, u32{c.level_objects()[0]});
    g.Call(sym::game::SimBodyRestartThunk, u32{c.level_objects()[1]});
    c.escalation() = c.escalation() + 1;
    // The level has already been raised here: a hold that began at 0 or 1 leads to state 12, one
    // that began at 2 makes it 3 and leads to 15.
    c.state() = c.escalation() > 2 ? 15 : 12;
  }
  // State 12 passes into 11 in group_states.cpp. Pads still marked then send their lifts down, and
  // StepLifts clears the marks at the bottom.
  if (c.state() == 11) {
    for (u32 i = 0; i < GroupController::kSlots; ++i) {
      if (GroupPadOf(g, self, i).word() == 0) continue;
      GroupLiftOf(g, self, i).state() = kLiftDescending;
      GroupSpinnerOf(g, self, i).flags() = 0;
    }
    c.cycle() = 3;
  }
}

void Decide(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (c.escalation() == 3) {
    c.stage() = 5;
    // Level 4 matches neither branch, so the stage change and the stopping of sounds happen once
    // even though the cycle stays here.
    c.escalation() = 4;
    for (u32 j = 0; j < kGroupSoundCount; ++j) {
      g.Store<u32>(GroupSound(j), g.Call(sym::game::StopSoundHandle, GroupSound(j), 0u));
    }
  } else if (c.escalation() < 3) {
    c.cycle() = 4;
    g.Call(sym::game::UpdateAudioState, 34u);
  }
}

void Deal(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    s.flags() = 0;
    // The node is cleared as well as restarted, because Gather ignores a spinner that holds one.
    if (s.node() != 0) {
      g.Call(sym::game::SimBodyRestartThunk, u32{s.node()});
      s.node() = 0;
    }
    SetChannelBit2(g, self, s.object_c(), 0);
    const GroupLift lift = GroupLiftOf(g, self, i);
    const bool odd = (i & 1) != 0;
    // Level 0 raises slots 0, 2, 4 and 6 and lowers the others, level 1 swaps them, and level 2
    // raises all. At other levels the lifts keep their state.
    switch (s32{c.escalation()}) {
      case 0:
        lift.state() = odd ? kLiftDescending : kLiftRising;
        break;
      case 1:
        lift.state() = odd ? kLiftRising : kLiftDescending;
        break;
      case 2:
        lift.state() = kLiftRising;
        break;
      default:
        break;
    }
  }
  c.cycle() = 0;
}

}  // namespace

void GroupControllerStepLifts(Env& g, Guest<GroupController> self) {
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupLift lift = GroupLiftOf(g, self, i);
    const GroupSpinner spinner = GroupSpinnerOf(g, self, i);
    const GroupPad pad = GroupPadOf(g, self, i);
    switch (u32{lift.state()}) {
      case kLiftReset:
        lift.position()[1] = kRestHeight;
        SetModelPosition(g, self, lift.handle(), lift.position().Address());
        SetModelPosition(g, self, spinner.object_b(), lift.position().Address());
        lift.state() = kLiftDown;
        break;
      case kLiftDescending:
        lift.position()[1] = Sum(g, lift.position()[1], -F64(g, kCameraShakeAtCentre));
        // The limit comes from the program's data while the height stored is the constant, so an
        // overshoot never remains in the position. The same holds at the top.
        if (f32{lift.position()[1]} < F32(g, kGroupLiftBottom)) {
          lift.position()[1] = kRestHeight;
          lift.state() = kLiftDown;
          pad.word() = 0;
          SetInWorld(g, self, pad.handle(), 0);
        }
        PlaceLift(g, self, lift, spinner);
        break;
      case kLiftRising:
        lift.position()[1] = Sum(g, lift.position()[1], F64(g, kCameraShakeAtCentre));
        if (f32{lift.position()[1]} > F32(g, Guest<f32>{k2DColourOffsetStore})) {
          lift.position()[1] = kTopHeight;
          lift.state() = kLiftUp;
          pad.word() = 1;
          SetInWorld(g, self, pad.handle(), 1);
        }
        PlaceLift(g, self, lift, spinner);
        break;
      default:
        // Down and up rest.
        break;
    }
  }
}

void GroupControllerStepSpinners(Env& g, Guest<GroupController> self) {
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    const GroupSpinner s = GroupSpinnerOf(g, self, i);
    if (s.flags() == 0) continue;
    if ((s.flags() & kTurn) != 0) {
      RotateAboutUp(g, self, s.object_b(), kTurnAngle);
      // The test comes after the turn, so it judges the new direction. Lamp and flag change only
      // when the answer differs from the lit bit, and the cue therefore sounds once per lighting.
      const u32 facing = GroupControllerIsFacing(g, self, i);
      const u32 flags = s.flags();
      if (facing == 0 && (flags & kLit) != 0) {
        SetChannelBit2(g, self, s.object_c(), 0);
        s.flags() = flags & ~kLit;
      } else if (facing != 0 && (flags & kLit) == 0) {
        SetChannelBit2(g, self, s.object_c(), 1);
        s.flags() = flags | kLit;
        Cue(g, kCueLit);
      }
    }
    if (s.flags() == kSpinAtRandom) {
      // The roll gives 0 to 21. The divisor grows with the slot number, so for the same roll a
      // later slot turns by less.
      const u32 n = NextRandom(g) % 22;
      const f64 by = Precise(g, f64{F32(g, kPatchWeight10)} + static_cast<f64>(i));
      RotateAboutUp(g, self, s.object_b(), static_cast<f32>(Precise(g, static_cast<f64>(n) / by)));
    }
  }
}

void GroupControllerStepCycle(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  const u32 state = c.cycle();
  // The check precedes the table read, so a cycle of 5 or more does nothing instead of reading
  // past the table.
  if (state >= kCycleStates) return;
  GuestFrame frame(g, self.address, kVector);
  const u32 scale = frame.Local(4 + kVector, kVector);
  switch (JumpTableCase(g, kGroupCycleTable, state, kCycleBlocks)) {
    case kGather:
      return Gather(g, self);
    case kGrow:
      return Grow(g, self, scale);
    case kHold:
      return Hold(g, self, scale);
    case kDecide:
      return Decide(g, self);
    case kDeal:
      return Deal(g, self);
    default:
      // The table sent the state to code of its own.
      return;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepLifts),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepSpinners),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerStepCycle),
};

}  // namespace
}  // namespace qv::game
