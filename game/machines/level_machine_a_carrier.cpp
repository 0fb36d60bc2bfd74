/*
 * Moves the carrier along x and runs the slots and targets during a launch. The carrier either
 * heads for the free slot near the focus actor or roams from end to end, and leaves its result in
 * the pose position, the speed and the arrived flag, which the stage code reads. A raised target
 * arms the launched slot of the same index when their boxes meet, which puts that slot on its
 * restart path. A slot whose path has run out is freed, whether it was launched, armed or hit. The
 * carrier's clock is a global kept outside the record.
 */
#include <bit>
#include <cmath>

#include "engine/core/image_data.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_a.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace level_a;

constexpr u32 kNoSlot = 0xFFFFFFFF;
// Slots 0 and 7 have the lowest and highest x, -5.1 and 64.9, and bound the carrier's travel.
// Between them, index order is not x order.
constexpr u32 kFirstSlot = 0;
constexpr u32 kLastSlot = 7;
// The slot at each place of ascending x.
constexpr u32 kSlotAtPlace[LevelMachineA::kSlots] = {0, 4, 1, 5, 2, 6, 3, 7};
// A slot 10 or more away is ruled out before the final distance limit is tried.
constexpr f64 kNearestStart = 10.0;
constexpr f32 kRaisedValue = 3.0f;
constexpr u32 kRaisedTarget = 3;
constexpr u32 kCooledTarget = 1;
// 0.4 as the image stores it.
constexpr u32 kCoolClip = 0x3ECCCCCD;
// Cooling lasts three seconds plus one for each hit: after two hits, 2 * 1000 + 3000 = 5000 ms.
constexpr u32 kPerHitMs = 1000;
constexpr u32 kCoolMs = 3000;
constexpr u32 kSlotLaunched = 1;
constexpr u32 kSlotArmed = 2;

f64 LowEnd() {
  return kSlotX[kFirstSlot];
}
f64 HighEnd() {
  return kSlotX[kLastSlot];
}

// The slot out of the next-slot search at x, its distance into `distance` when asked.
u32 SlotNear(Env& g, Guest<LevelMachineA> self, f32 x, u32 out, f64* distance = nullptr) {
  const f64 d = LevelMachineANextSlot(g, self, x, out);
  if (distance != nullptr) *distance = d;
  // The search stores kNoSlot before anything else, so this load has a defined value on every
  // path.
  return g.Load<u32>(out);
}

// t is the target's index and the slot's alike, since a target works with the slot of its own
// number. The linked value and entry time are each a base plus a share per hit.
void RestartSlot(Env& g, Guest<LevelMachineA> self, u32 t) {
  const LevelMachineA m = g[self];
  const LevelSlot slot = LevelSlotOf(g, self, t);
  const u32 node = slot.node();
  const f64 hits = static_cast<f64>(u32{m.hits()});
  const f64 v = Round(g, Round(g, hits * g[kGroupPadStep]) + g[Guest<f64>{kPvsLevelBase}]);
  g.Call(sym::game::HandleSetLinkedValue, Table(g), u32{slot.handle()}, 0u, static_cast<f32>(v));
  const u32 entry = EntryOf(g, node);
  if (entry != 0) {
    g.Store<f32>(entry + kEntryTime,
                 static_cast<f32>(Round(g, Round(g, hits * g[kEntryHighY]) + g[kRestartTimeBase])));
  }
  if (node != 0) g.Store<u32>(node + kNodeParked, 0);
  if (entry == 0) return;
  // The entry moves to the slot's restart id and its active record is looked up again for that id.
  // Elapsed returns to zero so that the launched update times the new path from its start.
  const u32 id = g.Load<u32>(kLevelMachineARestartIds + 4 * t);
  g.Store<u32>(entry + kEntryId, id);
  g.Store<u32>(entry + kEntryActive, g.Call(sym::game::FindActiveEntryById,
                                            g[CurrentWorldRoot(g)].path_list().Get().address, id));
  g.Store<f32>(entry + kEntryElapsed, 0.0f);
  SetEntryRunning(g, entry, true);
}

// The handle calls run even without a node; the component and the node's target word need one. The
// caller sets the state.
void RaiseTarget(Env& g, const TargetSlotA target) {
  const u32 table = Table(g);
  const u32 h = target.handle();
  g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, kRaisedValue);
  g.Call(sym::game::HandleSetTimedMode, table, h, 0u, 2u, 1u);
  g.Call(sym::game::HandleSetInWorld, table, h, 1u, 0u);
  g.Call(sym::game::HandleSetFlag4, table, h, 1u);
  g.Call(sym::game::HandleStopAnimation, table, h);
  const u32 node = target.node();
  if (node == 0) return;
  g.Call(sym::game::ComponentRefCreateAt, target.Address() + TargetSlotA::kComponent,
         node + kNodePosition, 0u);
  g.Store<u32>(node + kNodeTarget, kRaisedTarget);
}

}  // namespace

// Finds the first slot at or above x in ascending order of position, also accepting one less than
// b below x. Within b of a slot the result is kFloatZero. With b under 4.9, x = 0 gives slot 4 and
// a distance of 4.9. Beyond either end the slot stays kNoSlot and the result is a fixed value, not
// a distance.
f64 LevelMachineANextSlot(Env& g, Guest<LevelMachineA> /*self*/, f32 x, u32 slot_out) {
  g.Store<u32>(slot_out, kNoSlot);
  const f64 b = g[kCameraNearJump];
  if (x < Round(g, LowEnd() - b)) return g[kNegatingFactor];
  if (x > Round(g, HighEnd() + b)) return g[kAboveLastSlot];
  for (u32 k = 0; k < LevelMachineA::kSlots; ++k) {
    const f64 p = kSlotX[kSlotAtPlace[k]];
    if (std::fabs(Round(g, p - x)) < b) {
      g.Store<u32>(slot_out, kSlotAtPlace[k]);
      return g[kFloatZero];
    }
    if (x < p) {
      g.Store<u32>(slot_out, kSlotAtPlace[k]);
      return static_cast<f32>(Round(g, p - x));
    }
  }
  // The tests above are strict, so an x exactly b past the last slot, or a NaN, passes through
  // them all and ends here with kNoSlot.
  return g[kPastAllSlots];
}

// Picks the slot nearest the focus actor first and only then asks whether it is free. With the
// focus at x = 15 and slot 1 (14.9) launched, the result is 0 even if slot 5 is free. x_out
// receives the focus's x, not the slot's.
u32 LevelMachineANearestFreeSlot(Env& g, Guest<LevelMachineA> self, u32 x_out, u32 slot_out) {
  const f32 fx = g[CurrentActor(g)].position()[0];
  f64 best = kNearestStart;
  u32 nearest = kNoSlot;
  for (u32 k = 0; k < LevelMachineA::kSlots; ++k) {
    const f64 d = std::fabs(Round(g, f64{fx} - f64{static_cast<f32>(kSlotX[k])}));
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  if (nearest == kNoSlot || !(best < g[kFocusNearSlot])) return 0;
  // Stored before the state test, so a busy slot's index is written even though the result is 0.
  if (slot_out != 0) g.Store<u32>(slot_out, nearest);
  if (LevelSlotOf(g, self, nearest).state() != 0) return 0;
  if (x_out != 0) g.Store<f32>(x_out, fx);
  return 1;
}

void LevelMachineAMoveCarrier(Env& g, Guest<LevelMachineA> self) {
  // The first call starts the clock; without this its step would cover all the time since the
  // clock's zero.
  if ((g[kCarrierStarted] & 1) == 0) {
    g[kCarrierStarted] = g[kCarrierStarted] | 1;
    g[kCarrierPreviousTime] = g.Call(sym::game::GetTimeMs);
  }
  const LevelMachineA m = g[self];
  // Arrival lasts for one move. The stage step runs before the move, so it reads the flag left by
  // the previous update.
  m.arrived() = 0;
  if (m.stage() == 0) {
    GuestFrame frame(g, self.address, 16);
    const u32 slot_out = frame.Local(8, 4);
    const u32 fx_out = frame.Local(12, 4);
    const u32 target_out = frame.Local(16, 4);
    f32 x = m.position()[0];
    f32 v = m.speed();
    const f64 k0 = g[kFloatZero];
    const u32 prev = SlotNear(g, self, x, slot_out);
    if (LevelMachineANearestFreeSlot(g, self, fx_out, target_out) == 1) {
      const u32 target = g.Load<u32>(target_out);
      // The speed keeps its size and takes the sign that leads towards the focus's x.
      v = g.Load<f32>(fx_out) > x ? std::fabs(v) : -std::fabs(v);
      const f64 dt = static_cast<f64>(g.Call(sym::game::GetTimeMs) - g[kCarrierPreviousTime]);
      x = static_cast<f32>(
          Round(g, f64{x} + Round(g, Round(g, f64{v} * dt) / g[kWavePhaseDivisor])));
      // The negated comparison also brings a NaN back to the high end. At an end the carrier turns
      // round, and it has arrived only if that end's slot is the target.
      if (!(x < HighEnd())) {
        x = static_cast<f32>(HighEnd());
        v = -v;
        if (target == kLastSlot) m.arrived() = 1;
      } else if (!(x > LowEnd())) {
        x = static_cast<f32>(LowEnd());
        v = -v;
        if (target == kFirstSlot) m.arrived() = 1;
      } else {
        const u32 next = SlotNear(g, self, x, slot_out);
        if (next != prev) {
          // The search looks upward, so going up the slot passed is the one that was next before
          // the move, and going down it is the one that is next now. With b under 1, a move from
          // 14 to 16 changes the search from slot 1 to slot 5 and passes 1; a move from 16 to 14
          // passes 1 as well.
          const u32 crossed = v > k0 ? prev : next;
          if (crossed == target) {
            m.arrived() = 1;
            x = static_cast<f32>(kSlotX[crossed]);
          }
        }
      }
    } else {
      // With no free slot near the focus, each roaming move counts as an arrival, so the stage
      // code may launch at whichever free slot the carrier is at.
      m.arrived() = 1;
      const f64 dt = static_cast<f64>(g.Call(sym::game::GetTimeMs) - g[kCarrierPreviousTime]);
      x = static_cast<f32>(Round(g, f64{x} + Round(g, Round(g, f64{v} * dt) / g[kRoamTimeScale])));
      if (!(x < HighEnd())) {
        x = static_cast<f32>(HighEnd());
        v = -v;
      } else if (!(x > LowEnd())) {
        x = static_cast<f32>(LowEnd());
        v = -v;
      } else {
        f64 distance = 0.0;
        const u32 next = SlotNear(g, self, x, slot_out, &distance);
        // Within b of a slot the carrier is left where it is. Otherwise it is pulled back onto the
        // free slot it has just crossed.
        if (distance > g[kCameraNearJump] && next != prev) {
          const u32 crossed = v > k0 ? prev : next;
          // A slot outside the eight names no slot to stop at.
          if (crossed < LevelMachineA::kSlots && LevelSlotOf(g, self, crossed).state() == 0) {
            x = static_cast<f32>(kSlotX[crossed]);
          }
        }
      }
    }
    m.position()[0] = x;
    m.speed() = v;
  }
  // Taken in every stage, so time spent standing still does not become a jump when stage 0
  // returns.
  g[kCarrierPreviousTime] = g.Call(sym::game::GetTimeMs);
}

void LevelMachineAUpdateLaunched(Env& g, Guest<LevelMachineA> self) {
  GuestFrame frame(g, self.address, 12);
  const u32 point = frame.Local(16, 12);
  const WorldRoot w = g[CurrentWorldRoot(g)];
  for (u32 i = 0; i < LevelMachineA::kSlots; ++i) {
    const LevelSlot slot = LevelSlotOf(g, self, i);
    if (slot.state() == 0) continue;
    const u32 node = slot.node();
    const u32 entry = EntryOf(g, node);
    if (entry == 0) continue;
    // The limit belongs to the entry's current id, so it is read before that id is replaced below.
    const f64 limit = g.Call(sym::game::EntryGetFloats, w.path_list().Get().address,
                             g.Load<u32>(entry + kEntryId));
    SteeringPoint(g, node, g[kHitSpeedStep], point);
    g.Call(sym::game::ComponentRefBodyToPoint, slot.Address() + LevelSlot::kComponent, point);
    // Until the elapsed time reaches the limit, the component just follows the child. After that
    // the slot is free again and its entry rests, stopped, on the end id.
    if (f64{g.Load<f32>(entry + kEntryElapsed)} < limit) continue;
    slot.state() = 0;
    g.Call(sym::game::ComponentRefDetach, slot.Address() + LevelSlot::kComponent);
    const u32 id = g.Load<u32>(kLevelMachineAEndIds + 4 * i);
    g.Store<u32>(entry + kEntryId, id);
    g.Store<f32>(entry + kEntryElapsed, 0.0f);
    SetEntryRunning(g, entry, false);
    g.Store<u32>(entry + kEntryActive,
                 g.Call(sym::game::FindActiveEntryById, w.path_list().Get().address, id));
    g.Call(sym::game::HandleSetInWorld, w.object_table().Get().address, u32{slot.handle()}, 0u, 0u);
  }
}

// Targets go from 0 to 1 to 2 and back to 0. Each one tests the slot of its own index, so slots 0
// to 3 can be armed and slots 4 to 7 cannot.
void LevelMachineAUpdateTargets(Env& g, Guest<LevelMachineA> self) {
  GuestFrame frame(g, self.address, 48);
  const u32 boxes = frame.Local(52, 48);
  const LevelMachineA m = g[self];
  for (u32 t = 0; t < LevelMachineA::kTargets; ++t) {
    const TargetSlotA target = TargetSlotAOf(g, self, t);
    const u32 node = target.node();
    switch (u32{target.state()}) {
      case 2:
        if (g.Call(sym::game::GetTimeMs) >= target.deadline()) target.state() = 0;
        break;
      case 1: {
        // Tested before the boxes, so a target that starts cooling arms nothing in the same
        // update.
        if (LevelMachineACompare(g, self, target.handle(), std::bit_cast<f32>(kCoolClip)) == 1) {
          if (node != 0) g.Store<u32>(node + kNodeTarget, kCooledTarget);
          target.state() = 2;
          target.deadline() = g.Call(sym::game::GetTimeMs) + m.hits() * kPerHitMs + kCoolMs;
          break;
        }
        const LevelSlot slot = LevelSlotOf(g, self, t);
        // Requiring the launched state keeps a slot that is already armed or hit from being
        // restarted.
        if (slot.state() == kSlotLaunched && node != 0 &&
            NodeTouches(g, slot.node(), g.Load<u32>(node), boxes)) {
          slot.state() = kSlotArmed;
          RestartSlot(g, self, t);
        }
        break;
      }
      case 0: {
        const ActorRecord focus = g[CurrentActor(g)];
        // The final hit sets bit 0 on the focus, and no target rises while it stays set.
        if (g.Load<u32>(kLevelMachineAFocusIds + 4 * t) == focus.id() && (focus.flags() & 1) == 0) {
          RaiseTarget(g, target);
          target.state() = 1;
        }
        break;
      }
      default:
        break;
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAMoveCarrier),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineANextSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineANearestFreeSlot),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAUpdateLaunched),
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineAUpdateTargets),
};

}  // namespace
}  // namespace qv::game
