/*
 * Slides the carrier along x towards a picked slot, launches the slots the pick stands for, and
 * handles hits and resets. The pick code ties the parts together: the mover turns it into a
 * stopping slot and the launch turns it into one slot or two neighbours. Hits raise a count that
 * sets the state, the speed and the number of picks in a round, and that count also scales later
 * launches. Slot states gate the work: free slots can be picked, and armed ones can hit.
 */
#include <array>
#include <cmath>

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/records/world_root.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace level_a;
using namespace level_b;

constexpr u32 kLastPickCode = 16;
constexpr u32 kFirstSlot = 0;
constexpr u32 kLastSlot = 7;
constexpr u32 kHitState = 4;
constexpr u32 kFinalState = 5;
constexpr u32 kLastHitState = 9;
constexpr u32 kArmedSlots = 4;
constexpr f32 kSecondSpeed = 30.0f;
constexpr f32 kThirdSpeed = 40.0f;

constexpr std::array<u32, 4> kTargetCases = {0xA62D7, 0xA630F, 0xA635D, 0xA63AB};
constexpr std::array<u32, 4> kLaunchCases = {0xA460F, 0xA461D, 0xA462E, 0xA463F};
constexpr std::array<u32, 4> kHitCases = {0xA5B27, 0xA5B36, 0xA5B8E, 0xA5BE6};
// The entry each slot's volley launch runs.
constexpr u32 kVolleyIds[LevelMachineB::kSlots] = {0x8000024, 0x800001F, 0x8000021, 0x8000025,
                                                   0x800001E, 0x8000020, 0x8000022, 0x8000023};

f32 F32(Env& g, f64 v) {
  return static_cast<f32>(Round(g, v));
}

// The point is passed between guest calls, so it needs guest stack space from the frame instead of
// a host array. A slot without a node gets no component.
void CreateAtSteeringPoint(Env& g, Guest<LevelMachineB> self, const LevelSlot slot) {
  const u32 node = slot.node();
  if (node == 0) return;
  GuestFrame frame(g, self.address, 12);
  const u32 point = frame.Local(16, 12);
  SteeringPoint(g, node, g[kCameraShakeAngleScale], point);
  g.Call(sym::game::ComponentRefCreateAt, slot.Address() + LevelSlot::kComponent, point, 1u);
}

// One slot of a pick's launch, its entry's time and its object's linked value from the hit
// count.
void LaunchPicked(Env& g, Guest<LevelMachineB> self, u32 i, f64 time_factor, f64 time_base,
                  f64 value_factor) {
  const LevelMachineB m = g[self];
  const LevelSlot slot = SlotB(g, self, i);
  // The hit count drives both figures below: the time grows once for every two hits, the linked
  // value with each one. A count of 3 uses 1 for the time and 3 for the value.
  const u32 n = u32(s32{m.count()});
  const u32 node = slot.node();
  const u32 entry = EntryOf(g, node);
  slot.state() = kSlotLaunched;
  if (node != 0) g.Store<u32>(node + kNodeParked, 1);
  if (entry != 0) {
    SetEntryRunning(g, entry, true);
    const f64 scaled = Round(g, static_cast<f64>(n >> 1) * time_factor);
    g.Store<f32>(entry + kEntryTime, F32(g, scaled + time_base));
  }
  const f64 v = Round(g, Round(g, static_cast<f64>(n) * value_factor) + g[kCameraOrbitRootBias]);
  const u32 table = Table(g);
  g.Call(sym::game::HandleSetLinkedValue, table, u32{slot.handle()}, 0u, static_cast<f32>(v));
  g.Call(sym::game::HandleSetInWorld, table, u32{slot.handle()}, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, u32{slot.handle()});
  CreateAtSteeringPoint(g, self, slot);
  // Counted per slot, so launching a pair adds two.
  m.pick_count() = m.pick_count() + 1;
}

// Puts the slot's path entry back on its reset id at elapsed time 0, stopped, and takes the object
// out of the world. Node and entry are tested separately because either can be missing.
void ResetOne(Env& g, Guest<LevelMachineB> self, u32 j) {
  const LevelSlot slot = SlotB(g, self, j);
  const u32 node = slot.node();
  const u32 entry = EntryOf(g, node);
  const u32 id = g.Load<u32>(kResetIds + 4 * j);
  const WorldRoot w = g[CurrentWorldRoot(g)];
  if (node != 0) g.Store<u32>(node + kNodeParked, 0);
  if (entry != 0) {
    g.Store<u32>(entry + kEntryId, id);
    g.Store<f32>(entry + kEntryElapsed, 0.0f);
    SetEntryRunning(g, entry, false);
    g.Store<u32>(entry + kEntryActive,
                 g.Call(sym::game::FindActiveEntryById, w.path_list().Get().address, id));
  }
  g.Call(sym::game::HandleSetInWorld, w.object_table().Get().address, u32{slot.handle()}, 0u, 0u);
  if (node != 0) {
    // The node's matrix is worked out for elapsed time 0 before it is handed to the object; in the
    // other order the object would get the earlier matrix.
    g.Call(sym::game::EntryOperationB, w.path_list().Get().address, id, 0.0f, node + kNodeMatrix);
    g.Call(sym::game::HandleSetMatrix, w.object_table().Get().address, u32{slot.handle()},
           node + kNodeMatrix);
  }
  // Tests the old state, so it has to come before the state is overwritten. A slot that is already
  // free has no release made for it.
  if (slot.state() != kSlotFree)
    g.Call(sym::game::ComponentRefRelease, slot.Address() + LevelSlot::kComponent);
  slot.state() = kSlotFree;
}

// Whether slot i lies within the eight and is free.
bool FreeSlot(Env& g, Guest<LevelMachineB> self, u32 i) {
  // The index is unsigned, so a subtraction that went below zero has wrapped to a huge value and
  // fails the range test.
  return i < LevelMachineB::kSlots && SlotFree(g, self, i);
}

// The lookup belongs to machine A and returns its answer through guest memory, so out must be a
// guest address.
u32 SlotNear(Env& g, Guest<LevelMachineB> self, f32 x, u32 out) {
  LevelMachineANextSlot(g, self.As<LevelMachineA>(), x, out);
  return g.Load<u32>(out);
}

}  // namespace

// The order matters: the pose goes to the object of the state as it stands after the hit check,
// with the position the move has just written.
void LevelMachineBStep(Env& g, Guest<LevelMachineB> self) {
  LevelMachineBMoveCarrier(g, self);
  LevelMachineBCheckHits(g, self);
  PoseToState(g, self);
}

void LevelMachineBMoveCarrier(Env& g, Guest<LevelMachineB> self) {
  // On the first run this seeds the clock, so the first interval does not count from zero.
  if ((g[kCarrierStartedB] & 1) == 0) {
    g[kCarrierStartedB] = g[kCarrierStartedB] | 1;
    g[kCarrierPreviousTimeB] = g.Call(sym::game::GetTimeMs);
  }
  const LevelMachineB m = g[self];
  // Raised again only if the carrier reaches its target in this very call.
  m.flag() = 0;
  if (m.state() == 0) {
    const u32 p = u32(s32{m.picked()});
    u32 target = 0;
    bool go = false;
    if (p <= kLastPickCode) {
      const u32 which = JumpTableCase(g, kTargetTable, g.Load<u8>(kTargetIndex + p), kTargetCases);
      if (which == kJumpedAway) return;
      if (which == 0) {
        target = p;
        go = FreeSlot(g, self, target);
      } else if (which == 1) {
        // Code 11 stops the carrier at slot 1 and needs slots 4 and 5 free.
        target = p - kPairCodes;
        go = FreeSlot(g, self, target + 3) && FreeSlot(g, self, target + 4);
      } else if (which == 2) {
        // Code 15 stops the carrier at slot 5 and needs slots 1 and 2 free.
        target = p - kPairCodes;
        go = FreeSlot(g, self, target - 4) && FreeSlot(g, self, target - 3);
      }
      // The carrier stops only on one of the eight.
      go = go && target < LevelMachineB::kSlots;
    }
    if (!go) {
      // With no usable pick, this call chooses a new one and the carrier stays where it is.
      LevelMachineBChooseRound(g, self);
    } else {
      GuestFrame frame(g, self.address, 4);
      const u32 slot_out = frame.Local(8, 4);
      f32 x = m.position()[0];
      f32 v = m.speed();
      const u32 prev = SlotNear(g, self, x, slot_out);
      // Points the speed at the target while keeping its size: 20 becomes -20 for a target to the
      // left, and also when the carrier already stands on it.
      v = f64{x} < kSlotX[target] ? std::fabs(v) : -std::fabs(v);
      // Unsigned subtraction stays correct when the millisecond counter wraps: from 0xFFFFFFFE to
      // 3 is 5.
      const f64 dt = static_cast<f64>(g.Call(sym::game::GetTimeMs) - g[kCarrierPreviousTimeB]);
      x = F32(g, f64{x} + Round(g, Round(g, f64{v} * dt) / g[kWavePhaseDivisor]));
      // At either end the position is clamped and the direction reversed; the arrival flag is
      // raised only if that end slot was the target.
      if (!(f64{x} < kSlotX[kLastSlot])) {
        x = static_cast<f32>(kSlotX[kLastSlot]);
        v = -v;
        if (target == kLastSlot) m.flag() = 1;
      } else if (!(f64{x} > kSlotX[kFirstSlot])) {
        x = static_cast<f32>(kSlotX[kFirstSlot]);
        v = -v;
        if (target == kFirstSlot) m.flag() = 1;
      } else {
        const u32 next = SlotNear(g, self, x, slot_out);
        if (next != prev) {
          // Rightwards the slot crossed is the one found before the move, leftwards the one found
          // after it. Going from 3 to 4 rightwards and from 4 to 3 leftwards both cross slot 3.
          const u32 crossed = v > g[kFloatZero] ? prev : next;
          if (crossed == target) {
            m.flag() = 1;
            // Snaps to the slot's own x, since a long frame can carry the position past it.
            x = static_cast<f32>(kSlotX[crossed]);
          }
        }
      }
      m.position()[0] = x;
      m.speed() = v;
    }
  }
  // Also refreshed when nothing moved, so time spent in other states does not turn into one large
  // jump.
  g[kCarrierPreviousTimeB] = g.Call(sym::game::GetTimeMs);
}

void LevelMachineBLaunchPair(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const u32 p = u32(s32{m.picked()});
  if (p > kLastPickCode) return;
  const u32 which = JumpTableCase(g, kLaunchTable, g.Load<u8>(kLaunchIndex + p), kLaunchCases);
  // Case 3 must leave before the shift lookup, which has three elements.
  if (which == kJumpedAway || which == 3) return;
  constexpr u32 kShift[] = {0, 7, 14};
  // Gives the lower slot to launch, matching the slots the mover checked: code 11 less 7 is slot
  // 4, code 15 less 14 is slot 1, and a single pick is its own slot.
  const u32 a = p - kShift[which];
  LaunchPicked(g, self, a, g[kPairTimeFactor], g[kPairTimeBase], g[kStageLowerRate]);
  if (p > kNoPick) {
    LaunchPicked(g, self, a + 1, g[kEntryHighY], g[kLaunchTimeBase], g[kTargetWindowHalfWidth]);
  }
  // Compared for equality, so the singles and pairs of a round have to add up to pick_kind
  // exactly. Until then state 0 sends the carrier on to another pick.
  if (m.pick_count() == m.pick_kind()) {
    m.pick_count() = 0;
    LevelMachineBSetState(g, self, 2);
  } else {
    LevelMachineBSetState(g, self, 0);
  }
}

void LevelMachineBLaunchAll(Env& g, Guest<LevelMachineB> self) {
  for (u32 i = 0; i < LevelMachineB::kSlots; ++i) {
    // Set here because LevelMachineBLaunchSlot does not write the slot's state.
    SlotB(g, self, i).state() = kSlotVolley;
    LevelMachineBLaunchSlot(g, self, i);
  }
  for (u32 t = 0; t < LevelMachineB::kTargets; ++t) {
    const u32 node = TargetSlotBOf(g, self, t).node();
    if (node != 0) g.Store<u32>(node + kNodeTarget, 1);
  }
}

void LevelMachineBLaunchSlot(Env& g, Guest<LevelMachineB> self, u32 i) {
  if (i >= LevelMachineB::kSlots) return;
  const LevelSlot slot = SlotB(g, self, i);
  const u32 node = slot.node();
  const u32 entry = EntryOf(g, node);
  const u32 id = kVolleyIds[i];
  const WorldRoot w = g[CurrentWorldRoot(g)];
  if (node != 0) g.Store<u32>(node + kNodeParked, 1);
  if (entry != 0) {
    g.Store<u32>(entry + kEntryId, id);
    g.Store<u32>(entry + kEntryActive,
                 g.Call(sym::game::FindActiveEntryById, w.path_list().Get().address, id));
    g.Store<f32>(entry + kEntryElapsed, 0.0f);
    SetEntryRunning(g, entry, true);
  }
  // Gives 40, 50, 60, 70 or 80; a random 13 leaves 3 and yields 70. The same number sets the
  // entry's time and, divided, the object's linked value.
  const f32 speed = static_cast<f32>(g.Call(sym::game::Random) % 5 * 10 + 40);
  if (entry != 0) g.Store<f32>(entry + kEntryTime, speed);
  const f64 v = Round(g, f64{speed} / g[kLaunchTimeBase]);
  const u32 table = w.object_table().Get().address;
  g.Call(sym::game::HandleSetLinkedValue, table, u32{slot.handle()}, 0u, static_cast<f32>(v));
  g.Call(sym::game::HandleSetInWorld, table, u32{slot.handle()}, 1u, 0u);
  g.Call(sym::game::HandleStopAnimation, table, u32{slot.handle()});
  // Without a node the object is still shown, but there is no matrix to place it with and no
  // component is created.
  if (node == 0) return;
  g.Call(sym::game::EntryOperationB, w.path_list().Get().address, id, 0.0f, node + kNodeMatrix);
  g.Call(sym::game::HandleSetMatrix, table, u32{slot.handle()}, node + kNodeMatrix);
  CreateAtSteeringPoint(g, self, slot);
}

u32 LevelMachineBCheckHits(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const u32 state = u32(s32{m.state()});
  // A hit is already being played out in these two states, so no new one is counted.
  if (state == kHitState || state == kFinalState) return 1;
  GuestFrame frame(g, self.address, 48);
  const u32 boxes = frame.Local(52, 48);
  for (u32 c = 0; c < kArmedSlots; ++c) {
    const LevelSlot slot = SlotB(g, self, c);
    // Only the first four slots are examined, and of those only the armed ones can hit.
    if (slot.state() != kSlotArmed) continue;
    const u32 node = slot.node();
    const u32 state_id = g.Load<u32>(kChildIds + 4 * u32(s32{m.state()}));
    if (!NodeTouches(g, node, state_id, boxes)) continue;
    m.count() = m.count() + 1;
    const u32 index = u32(s32{m.count()}) - 1;
    // Hits 1 to 6 map to indices 0 to 5. A later hit changes no state but still places the anchor
    // and resets the slot.
    if (index <= 5) {
      const u32 which = JumpTableCase(g, kHitTable, index, kHitCases);
      if (which == kJumpedAway) return 1;
      if (which == 0) {
        LevelMachineBSetState(g, self, kHitState);
      } else if (which == 1 || which == 2) {
        LevelMachineBSetState(g, self, kFinalState);
        m.pick_count() = 0;
        m.pick_kind() = which == 1 ? 4 : 5;
        const f32 speed = which == 1 ? kSecondSpeed : kThirdSpeed;
        // Changes the size and keeps the direction: -20 becomes -30 or -40.
        m.speed() = m.speed() > g[kFloatZero] ? speed : -speed;
      } else if (which == 3) {
        g.Call(sym::game::NoopC, self.address, 0u);
        LevelMachineBSetState(g, self, kLastHitState);
      }
    }
    const u32 table = Table(g);
    const u32 anchor = m.anchor_handle();
    m.anchor_word() = 1;
    g.Call(sym::game::HandleSetInWorld, table, anchor, 1u, 0u);
    g.Call(sym::game::HandleStopAnimation, table, anchor);
    g.Call(sym::game::HandleSetMatrix, table, anchor, node + kNodeMatrix);
    g.Call(sym::game::ComponentRefCreateAt,
           self.address + LevelMachineB::kAnchor + AnchorSlotB::kComponent, node + kNodePosition,
           1u);
    // Comes after the anchor has taken the node's matrix and position, because the reset moves the
    // node back to its path start. Returning right away limits a call to one hit.
    LevelMachineBResetSlot(g, self, c);
    return 1;
  }
  return 0;
}

// An index outside the eight resets them all, which is how the rearm uses 0xFFFFFFFF.
void LevelMachineBResetSlot(Env& g, Guest<LevelMachineB> self, u32 i) {
  if (i < LevelMachineB::kSlots) {
    ResetOne(g, self, i);
    return;
  }
  for (u32 j = 0; j < LevelMachineB::kSlots; ++j) ResetOne(g, self, j);
}

void LevelMachineBRearm(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  const s32 count = m.count();
  // Takes an odd count back to the even number below it, 3 to 2 for example; even counts stay.
  if (count == 1 || count == 3 || count == 5) m.count() = count - 1;
  m.flag() = 0;
  m.pick_count() = 0;
  // Uses the adjusted count: 0 gives 3 picks, 2 gives 4 and 4 gives 5.
  m.pick_kind() = static_cast<s32>(u32(s32{m.count()}) / 2 + 3);
  g.Call(sym::game::NoopC, self.address, 0u);
  LevelMachineBResetSlot(g, self, 0xFFFFFFFF);
  LevelMachineBHideEntry(g, self, 0xFFFFFFFF);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBMoveCarrier),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBLaunchPair),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBLaunchAll),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBLaunchSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBCheckHits),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBResetSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineBRearm),
};

}  // namespace
}  // namespace qv::game
