/*
 * Runs the group controller's stage machine, one step per call. GroupControllerUpdate first
 * handles what stages 0 and 4 must check, then reads the stage again, picks a block through the
 * guest's jump table and finishes with the closing sequence, unless it returns early. The usual
 * path is 0 to 1 to 3 to 4; stage 6 falls back to 0 and stage 7 to 4 after a pause. The blocks
 * share the controller's stage, state and times in guest memory, so a change made early in a call
 * is seen by the steps after it.
 */
#include <array>

#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/guest_calls.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace group;

// The blocks of the stage machine, in the order the routine lists them.
constexpr std::array<u32, 8> kStageBlocks = {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A,
                                             0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50};
// The values are indexes into kStageBlocks, so both lists must keep the same order. They match the
// stage number only as long as the guest's table is in that order too.
enum StageBlock : u32 {
  kWaiting,
  kStarting,
  kHolding,
  kOpening,
  kRunning,
  kClosing,
  kResetting,
  kPausing
};

constexpr u32 kStageCount = 8;
constexpr u32 kGateChild = 0x400007F;
constexpr u32 kGateFirst = 0x4000075;
constexpr u32 kPauseTime = 1500;
constexpr u32 kEntryOpen = 1;
constexpr u32 kEntryLatched = 0x800;

// The entry record (+212) of a child; 0 without the child or its record.
u32 EntryOf(Env& g, Guest<GroupController> self, u32 id) {
  const u32 node = g.Call(sym::game::ChildListFindById, u32{g[self].child_owner()}, id);
  return node == 0 ? 0 : g.Load<u32>(node + 212);
}

bool TableHandleEnded(Env& g, Guest<GroupController> self) {
  const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, CurrentActor(g).address);
  return FlagSet(g, self, handle);
}

// Without a busy focus only the last child is looked at, and it is latched if open (1 becomes
// 0x801). With one, nothing happens until the table handle has ended; then nine children, eleven
// ids less two, are closed and latched (1 becomes 0x800).
void GateChildren(Env& g, Guest<GroupController> self) {
  if (!FocusBusy(g)) {
    const u32 r = EntryOf(g, self, kGateChild);
    if (r != 0 && (g.Load<u32>(r + 4) & kEntryOpen) != 0) {
      g.Store<u32>(r + 4, g.Load<u32>(r + 4) | kEntryLatched);
    }
    return;
  }
  if (!TableHandleEnded(g, self)) return;
  for (u32 id = kGateFirst; id <= kGateChild; ++id) {
    if (id == 0x4000076 || id == 0x400007A) continue;
    const u32 r = EntryOf(g, self, id);
    if (r == 0) continue;
    g.Store<u32>(r + 28, 0);
    g.Store<u32>(r + 4, (g.Load<u32>(r + 4) & ~kEntryOpen) | kEntryLatched);
  }
}

void RunStatesLiftsSpinners(Env& g, Guest<GroupController> self) {
  GroupControllerRunStates(g, self);
  g.Call(sym::game::GroupControllerStepLifts, self.address);
  g.Call(sym::game::GroupControllerStepSpinners, self.address);
}

void Waiting(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (g[CurrentActor(g)].id() != c.anchor_id() || c.armed() == 0) return;
  c.stage() = 1;
  StopAnimation(g, self, c.clip_handle());
  g.Call(sym::game::HandleSetLinkedValue, Table(g, self), u32{c.clip_handle()}, 0u, 0.3f);
  // Disarming makes this a one-time start: the stage cannot leave 0 this way again until something
  // arms it.
  c.armed() = 0;
  g[CurrentActor(g)].marker() = static_cast<s32>(kHeldByCamera);
  g.Call(sym::game::UpdateAudioState, 32u);
}

void Starting(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (FlagSet(g, self, c.clip_handle())) {
    c.stage_time() = Clock(g);
    c.state() = 18;
    c.stage() = 3;
  }
  RunStatesLiftsSpinners(g, self);
}

// This block lasts one frame, since it moves to stage 4 itself. State and cycle are set before the
// steps run, so the steps already act on them in this call.
void Opening(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  c.state() = 1;
  c.state_time() = Clock(g);
  SetInWorld(g, self, Main(g, self, 7), 1);
  c.cycle() = 4;
  c.stage() = 4;
  c.stage_time() = Clock(g);
  g.Call(sym::game::UpdateAudioState, 33u);
  RunStatesLiftsSpinners(g, self);
  g.Call(sym::game::GroupControllerStepCycle, self.address);
}

// Here the states run after the lifts, spinners, cycle and pads, whereas the other stages run them
// first.
void Running(Env& g, Guest<GroupController> self) {
  g.Call(sym::game::GroupControllerStepLifts, self.address);
  g.Call(sym::game::GroupControllerStepSpinners, self.address);
  g.Call(sym::game::GroupControllerStepCycle, self.address);
  g.Call(sym::game::GroupControllerStepPads, self.address);
  GroupControllerRunStates(g, self);
  g.Call(sym::game::GroupControllerStepBouncers, self.address);
  g.Call(sym::game::GroupControllerStepRunners, self.address);
  g.Call(sym::game::GroupControllerStepPiecesAB, self.address);
  g.Call(sym::game::GroupControllerStepPiecesC, self.address);
}

void Pausing(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (Clock(g) - c.stage_time() > kPauseTime) {
    c.stage_time() = Clock(g);
    c.stage() = 4;
  }
}

}  // namespace

void GroupControllerUpdate(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  if (c.stage() == 0) GateChildren(g, self);
  if (c.stage() == 4) {
    // Returning here skips the closing sequence as well as the stage's own block.
    if (g[CurrentActor(g)].word326() == 0) return;
    if (FocusBusy(g) && TableHandleEnded(g, self)) {
      GroupControllerRestart(g, self);
      // The stage is read again below, so the resetting block runs in this same call and leaves
      // stage 0.
      c.stage() = 6;
      c.stage_time() = Clock(g);
    }
  }
  const u32 s = c.stage();
  if (s < kStageCount) {
    switch (JumpTableCase(g, kGroupStageTable, s, kStageBlocks)) {
      case kWaiting:
        Waiting(g, self);
        break;
      case kStarting:
        Starting(g, self);
        break;
      case kHolding:
        RunStatesLiftsSpinners(g, self);
        break;
      case kOpening:
        Opening(g, self);
        break;
      case kRunning:
        Running(g, self);
        break;
      case kClosing:
        GroupControllerRunStates(g, self);
        break;
      case kResetting:
        c.stage() = 0;
        break;
      case kPausing:
        Pausing(g, self);
        break;
      default:
        // The table sent the stage to code of its own, which ends the routine.
        return;
    }
  }
  GroupControllerClosingSequence(g, self);
}

// Gives 0 during stage 0, so a caller must check for that before using the result as a position.
u32 GroupControllerActivePosition(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  return c.stage() == 0 ? 0 : GetPosition(g, self, Main(g, self, 7));
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerUpdate),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerActivePosition),
};

}  // namespace
}  // namespace qv::game
