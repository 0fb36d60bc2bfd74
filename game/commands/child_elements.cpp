/*
 * Moves the elements of each child through their states, armed, firing, then fired, finished or
 * armed again, and turns their items into queued actions. RunChildElements takes an element at
 * most one step per call and runs the action queue at the end. Switch elements have no condition
 * of their own: SwitchChildElements sets them firing, and the next run queues their items. The low
 * half of an element's counters is shared by these paths, and a fired switch waits on it before it
 * restores flags or re-arms.
 */
#include "game/commands/action_parts.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

using namespace motion;
using namespace action_parts;

constexpr u32 kBoxBytes = 24;
constexpr f32 kContactReach = 5.0f;
// As a sequence index, means that the whole item list is queued at each firing instead of one
// item.
constexpr u32 kAllItems = 0xFFFFFFFF;
constexpr u32 kCountMask = 0xFFFF;
constexpr u32 kFlagWordMask = 0xFFF;
// Shifted down by kParkShift this bit becomes the state itself: 0x4000 >> 12 is 4, and a clear bit
// gives 0.
constexpr u32 kParkBit = 0x4000;
constexpr u32 kParkShift = 12;
constexpr u32 kSwitchGroupZero = 0x1FF;
constexpr u32 kSpecialLevel = 4;
constexpr u32 kSpecialChild = 0x40000E8;
constexpr f64 kFirstWindowEnd = 1000.0;
constexpr s32 kWindowHalf = 100;

ChildElement Element(const Env& g, u32 e) {
  return g[Guest<ChildElement>{e}];
}
ChildItem Item(const Env& g, u32 t) {
  return g[Guest<ChildItem>{t}];
}
u32 Owner(Env& g) {
  return OwnerOf(g);
}

// Every item of the element taken back, in list order.
void UndoItems(Env& g, Guest<ActionRunner> self, const ChildElement& e, u32 child) {
  for (u32 t = e.first_item(); t != 0; t = Item(g, t).next()) {
    UpdateAttachedEffects(g, self, t, e.Address(), child);
  }
}

// The fired switch waits for its actions, gives the controlled object its flag word back,
// then re-arms or parks once switched off.
void FiredSwitch(Env& g, const ChildElement& e) {
  // Word 8 of a switch's payload holds the saved flag word in its low 12 bits and the park bit
  // above them. Word 12 is the sequence index.
  const u32 p = e.payload();
  const u32 c = e.counters() & kCountMask;
  // A sequence queues one item per firing, so one count completes it; otherwise every item must be
  // counted.
  const u32 target = g.Load<u32>(p + 12) == kAllItems ? u32{e.item_count()} : 1u;
  if (c != target) return;
  // The bit is cleared with the restore, so later passes over the still fired switch leave the
  // marker alone.
  if ((e.counters() & kElementRestoreFlags) != 0) {
    g[CurrentActor(g)].marker() = static_cast<s32>(g.Load<u32>(p + 8) & kFlagWordMask);
    e.counters() = e.counters() & ~kElementRestoreFlags;
  }
  if ((e.counters() & kElementSwitchedOff) != 0) {
    e.state() = (g.Load<u32>(p + 8) & kParkBit) >> kParkShift;
    // The next firing has to count from zero to reach its target again.
    e.counters() = 0;
  }
}

// Decides when a fired element may go back to armed. Kinds without a case here stay fired.
void FiredElement(Env& g, Guest<ActionRunner> self, const ChildListNode& c, const ChildElement& e) {
  switch (e.kind()) {
    case kElementAnimationTime: {
      // The clip and time of the child's first element's payload.
      const u32 p = Element(g, c.first_element()).payload();
      const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
      const u32 clip = g.Call(sym::game::HandleGetAnimation, table, u32{c.target()});
      const f64 t = Store(
          g, g.Call(sym::game::HandleGetAnimationTime, table, u32{c.target()}) * g[kClockDivisor]);
      const f64 trigger = static_cast<s32>(g.Load<u32>(p + 4));
      // Stays fired while the same clip plays at or past the trigger. With a trigger of 500 it
      // holds at 700 and re-arms once the time drops to 20 or another clip plays.
      if (clip == g.Load<u32>(p) && trigger <= t) return;
      e.state() = kElementArmed;
      return;
    }
    case kElementSwitch:
      FiredSwitch(g, e);
      return;
    case kElementContact:
      if (ChildContactCondition(g, self, c.Address(), e.Address()) != 0) return;
      // With this payload word 0, the end of contact neither undoes the items nor re-arms the
      // element.
      if (g.Load<u32>(e.payload() + 4) == 0) return;
      UndoItems(g, self, e, c.Address());
      e.state() = kElementArmed;
      return;
    default:
      return;
  }
}

}  // namespace

void RunChildElements(Env& g, Guest<ActionRunner> self) {
  // A disabled runner stops the action queue as well as the elements.
  if (g[self].enabled() == 0) return;
  const u32 owner = Owner(g);
  for (u32 child = g.Call(sym::game::ChildListFirst, owner); child != 0;
       child = g.Call(sym::game::ChildListNext, owner, child)) {
    const ChildListNode c = g[Guest<ChildListNode>{child}];
    if (c.has_elements() == 0) continue;
    for (u32 at = c.first_element(); at != 0; at = Element(g, at).next()) {
      const ChildElement e = Element(g, at);
      switch (e.state()) {
        case kElementArmed:
          if (ElementConditionMet(g, self, child, at) != 0) {
            StartChildElement(g, self, at);
            // The items are queued on the next call, since the state is read once per element and
            // pass.
            e.state() = kElementFiring;
          }
          break;
        case kElementFiring: {
          // A result of 0 means the element is not in sequence mode, so all its items are handled
          // here.
          if (QueueNextSequenceItem(g, self, at, child) == 0) {
            for (u32 t = e.first_item(); t != 0; t = Item(g, t).next()) {
              if (ItemMayQueue(g, self, t) != 0) {
                QueueItemAction(g, self, t, at, child, 0);
              } else {
                // An item that may not queue is counted at once, or a fired switch would wait for
                // an action that never runs.
                CountOne(e);
              }
            }
          }
          const u32 after = e.after_firing();
          // A finished element has no case in this switch, so nothing here starts it again.
          e.state() = after == 0 ? kElementFinished : after == 1 ? kElementArmed : kElementFired;
          break;
        }
        case kElementFired:
          FiredElement(g, self, c, e);
          break;
        default:
          break;
      }
    }
  }
  // Runs last, so actions queued in this pass are already in the queue.
  RunActionQueue(g, self);
}

// Switch elements fall to the default and never fire from here.
u32 ElementConditionMet(Env& g, Guest<ActionRunner> self, u32 child, u32 element) {
  switch (Element(g, element).kind()) {
    case kElementAnimationTime:
      return AnimationTimeCondition(g, self, child, element) != 0 ? 1 : 0;
    case kElementContact:
      return ChildContactCondition(g, self, child, element) != 0 ? 1 : 0;
    case kElementMoverPhase:
      return MoverPhaseCondition(g, self, child, element) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

u32 AnimationTimeCondition(Env& g, Guest<ActionRunner>, u32 child, u32 element) {
  const u32 p = Element(g, element).payload();
  const u32 h = g[Guest<ChildListNode>{child}].target();
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  const f64 t = Store(g, g.Call(sym::game::HandleGetAnimationTime, table, h) * g[kClockDivisor]);
  g.Call(sym::game::HandleGetAnimation, table, h);
  const u32 f = g.Load<u32>(p + 4);
  // A trigger of 0 has a wider window, everything up to 1000, instead of 100 either side.
  if (f == 0) return t <= kFirstWindowEnd ? 1 : 0;
  const f64 high = static_cast<s32>(f + kWindowHalf);
  // Below 100 the unsigned subtraction further down would wrap, so the window starts at zero: a
  // trigger of 40 accepts 0 to 140. A trigger of 250 accepts 150 to 350.
  if (f < static_cast<u32>(kWindowHalf)) return t >= g[kFloatZero] && t <= high ? 1 : 0;
  const f64 low = static_cast<s32>(f - kWindowHalf);
  return t >= low && t <= high ? 1 : 0;
}

u32 ChildContactCondition(Env& g, Guest<ActionRunner> self, u32 child, u32 element) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const ChildElement e = Element(g, element);
  const u32 owner = Owner(g);
  const u32 other = g.Call(sym::game::ChildListFindById, owner, g.Load<u32>(e.payload()));
  // A payload naming no child is not in contact.
  if (other == 0) return 0;
  const GuestFrame frame(g, self.address, 2 * kBoxBytes);
  // The boxes sit side by side in the guest frame, at 2 * 24 + 4 = 52 and 24 + 4 = 28, so they do
  // not overlap.
  const u32 a = frame.Local(2 * kBoxBytes + 4, kBoxBytes);
  const u32 b = frame.Local(kBoxBytes + 4, kBoxBytes);
  // The chain stops at the first zero, so the probe runs only once both boxes have been filled.
  return g.Call(sym::game::ChildGetBox, owner, u32{c.id()}, a, 0u) != 0 &&
                 g.Call(sym::game::ChildGetBox, owner, g.Load<u32>(other), b, 0u) != 0 &&
                 g.Call(sym::game::CollisionProbe, owner, a, c.matrix(), b, 0u, 0u,
                        kContactReach) != 0
             ? 1
             : 0;
}

u32 MoverPhaseCondition(Env& g, Guest<ActionRunner>, u32 child, u32 element) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const u32 m = c.mover();
  // A child without a mover has no phase.
  if (m == 0) return 0;
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const ChildMover mover = g[Guest<ChildMover>{m}];
  const f32 trigger = g.Load<f32>(Element(g, element).payload());
  const f64 length = Store(
      g, g.Call(sym::game::EntryGetFloats, root.path_list().Get().address, u32{mover.path_id()}));
  const f64 phase = Store(g, mover.time() / length);
  const f64 step = static_cast<f64>(static_cast<u64>(ClockStep(root.time(), root.previous_time())));
  // The share of the path covered in one clock step. At speed 2 on a length of 10, a step of one
  // divisor gives 0.2, so a trigger of 0.5 accepts phases 0.3 to 0.7 and is not jumped over
  // between calls.
  const f64 per_frame = Store(g, Store(g, Store(g, step / g[kClockDivisor]) *
                                              MoverSegmentAt(g, m, mover.segment()).speed()) /
                                     length);
  const f64 low = Store(g, trigger - per_frame);
  const f64 high = Store(g, trigger + per_frame);
  // Written as a negated range so that a phase that is not a number counts as not met.
  if (!(low <= phase && phase <= high)) return 0;
  // The test has a side effect: each call that succeeds plays the sound.
  g.Call(sym::game::PlayKindSoundAt, u32{c.id()}, child + 128);
  return 1;
}

// Returns 0 when the caller must handle the whole item list, and 1 when the sequence dealt with
// this firing, even if there was no item to queue.
u32 QueueNextSequenceItem(Env& g, Guest<ActionRunner> self, u32 element, u32 child) {
  const ChildElement e = Element(g, element);
  u32 at;
  if (e.kind() == kElementSwitch) {
    at = e.payload() + 12;
  } else if (e.kind() == kElementContact) {
    at = e.payload() + 8;
  } else {
    return 0;
  }
  u32 index = g.Load<u32>(at);
  if (index == kAllItems) return 0;
  const u32 count = e.item_count();
  // An index past the items starts the sequence again; an element without items has none.
  if (index >= count) index = 0;
  u32 t = e.first_item();
  for (u32 i = 0; i < index && t != 0; ++i) t = Item(g, t).next();
  if (t == 0 || count == 0) return 1;
  QueueItemAction(g, self, t, element, child, 0);
  // The index is stored for the next firing and wraps after the last item: three items run 0, 1,
  // 2, 0. The count is at least 1 here, so count - 1 cannot wrap.
  g.Store<u32>(at, index >= count - 1 ? 0 : index + 1);
  return 1;
}

// Carries out the items that act on the queue itself. Returns 1 if one of them emptied the queue,
// otherwise 0.
u32 StartChildElement(Env& g, Guest<ActionRunner> self, u32 element) {
  const ActionRunner r = g[self];
  const ChildElement e = Element(g, element);
  for (u32 t = e.first_item(); t != 0; t = Item(g, t).next()) {
    const ChildItem item = Item(g, t);
    if (item.kind() == kItemCancel) {
      const u32 id = g.Load<u32>(item.payload());
      for (u32 q = r.head(); q != 0;) {
        const QueuedAction a = g[Guest<QueuedAction>{q}];
        // Read before the removal, after which the action can no longer be followed.
        const u32 next = a.next();
        if (a.kind() == kItemApproach && a.payload() != 0 && g.Load<u32>(a.payload()) == id) {
          const ChildElement source = Element(g, a.element());
          CountOne(source);
          // The element whose approach was cancelled is armed again, so it can fire once more.
          source.state() = kElementArmed;
          RemoveQueuedAction(g, self, q);
        }
        q = next;
      }
    } else if (item.kind() == kItemClearQueue) {
      for (u32 q = r.head(); q != 0;) {
        const QueuedAction a = g[Guest<QueuedAction>{q}];
        const u32 next = a.next();
        CountOne(Element(g, a.element()));
        // The payload is reached through the action, so it goes before the action's own block.
        FreeActionPayload(g, self, q);
        FreeBlock(g, q);
        q = next;
      }
      r.head() = 0;
      r.tail() = 0;
      // Counts one for the starting element too, then returns; items after the clearing one are
      // not looked at.
      CountOne(e);
      return 1;
    }
  }
  return 0;
}

// Switching on takes only armed switches and switching off only fired ones. The result is 1 only
// when a fired switch was switched off.
u32 SwitchChildElements(Env& g, Guest<ActionRunner> self, u32 child, u32 on) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  u32 result = 0;
  for (u32 at = c.first_element(); at != 0; at = Element(g, at).next()) {
    const ChildElement e = Element(g, at);
    if (e.kind() != kElementSwitch) continue;
    const u32 p = e.payload();
    if (on != 0) {
      if (e.state() != kElementArmed) continue;
      if (g.Load<u32>(kCurrentLevelNumber) == kSpecialLevel && c.id() == kSpecialChild) {
        // The switch waits for the child its first item names; a missing item waits too.
        const u32 first = e.first_item();
        const u32 named = first != 0 ? Item(g, first).payload() : 0u;
        if (named == 0 || g.Call(sym::game::ChildListFindById, Owner(g), g.Load<u32>(named)) == 0)
          continue;
      }
      e.state() = kElementFiring;
      // Must come before StartChildElement, which may already count one for this element.
      e.counters() = 0;
      g.Call(sym::game::PlayObjectEventCues, u32{c.id()});
      const u32 controlled = CurrentActor(g).address;
      const u32 flags = static_cast<u32>(s32{g[Guest<ActorRecord>{controlled}].marker()});
      const u32 install = g.Load<u32>(p + 4);
      if (install != 0 && install != flags) {
        // Saves the current flag word beside the park bit: 0x4000 with flags 0x12 becomes 0x4012,
        // and FiredSwitch later restores 0x12. If nothing is installed, or the same word is,
        // nothing is saved or restored.
        g.Store<u32>(p + 8, (g.Load<u32>(p + 8) & kParkBit) | flags);
        if (install == kSwitchGroupZero) {
          g.Call(sym::game::SetFlagGroup, controlled, 0u, 1u);
        } else {
          g[Guest<ActorRecord>{controlled}].marker() = static_cast<s32>(install);
        }
        e.counters() = e.counters() | kElementRestoreFlags;
      }
      StartChildElement(g, self, at);
    } else {
      if (e.state() != kElementFired) continue;
      // Payload word 0 picks how it ends: zero leaves the items as they are and lets FiredSwitch
      // finish once the count is full, while another value replaces the counters and takes the
      // items back now.
      if (g.Load<u32>(p) == 0) {
        e.counters() = e.counters() | kElementSwitchedOff;
      } else {
        e.counters() = SwitchedOffCounters(e);
        UndoItems(g, self, e, child);
      }
      result = 1;
    }
  }
  return result;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::RunChildElements),
    QV_SYMBOL_ROW(Thiscall, game::ElementConditionMet),
    QV_SYMBOL_ROW(Thiscall, game::AnimationTimeCondition),
    QV_SYMBOL_ROW(Thiscall, game::ChildContactCondition),
    QV_SYMBOL_ROW(Thiscall, game::MoverPhaseCondition),
    QV_SYMBOL_ROW(Thiscall, game::QueueNextSequenceItem),
    QV_SYMBOL_ROW(Thiscall, game::StartChildElement),
    QV_SYMBOL_ROW(Thiscall, game::SwitchChildElements),
};

}  // namespace
}  // namespace qv::game
