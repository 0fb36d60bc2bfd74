/*
 * Keeps a doubly linked queue of actions in guest memory and moves them through waiting, due and
 * running until they are removed. QueueItemAction appends an action with its own copy of the
 * item's payload; RunActionQueue makes one pass per call, starting due actions and polling, then
 * stepping, running ones. The action's kind picks the behaviour through guest jump tables, one
 * each for copying, starting, polling, freeing and undoing. A completed action is counted on its
 * element before removal, because removal frees the record that names the element.
 * UpdateAttachedEffects works from an item instead, requeueing it or undoing its effect.
 */
#include "game/commands/action_queue.h"

#include "engine/transforms/matrix.h"
#include "game/commands/action_parts.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/common/vectors.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace motion;
using namespace action_parts;

// Must equal QueuedAction::kSize, since the block allocated with it is read and written through
// that record.
constexpr u32 kActionBytes = 40;
// Taken off a waiting action's delay on each pass of RunActionQueue, so delays count in these
// units and not in passes.
constexpr s32 kDelayStep = 30;
// Compared with the after_firing mode of a child's first element; a match makes the child's new
// actions wait for their poll.
constexpr u32 kTwoWaitMode = 2;
constexpr u32 kSpecialLevel = 4;
constexpr u32 kSpecialChild = 0x40000E8;
// The payload sizes of the copy cases; the last case copies nothing.
constexpr u32 kCopySizes[] = {16, 40, 16, 24, 16, 28, 20, 24, 0};
// The values are positions in kActionStartCases, not item kinds: the start table maps a kind to
// one of them. The order here has to follow that list.
enum StartCase : u32 {
  kStartBody,
  kStartAnimation,
  kStartControl,
  kStartMover,
  kStartNothing,
  kStartRequest,
  kStartBehind,
  kStartPlace,
  kStartFall,
  kStartNever,
};
// Poll cases below this one report done at once; this one asks the mover.
constexpr u32 kPollMoverCase = 6;
constexpr u32 kPollFallEnd = 9;
// Free cases below this one release the payload block; this case and higher ones leave it.
constexpr u32 kFreeNothingCase = 9;
// Positions in kActionUndoCases, reached in two steps: a byte table turns the item kind into an
// index, and the jump table turns that index into a case.
enum UndoCase : u32 { kUndoRequeue, kUndoApproaches, kUndoDrop, kUndoRise, kUndoNothing };

// The returned record is a view on guest memory, so assigning through its fields changes the
// queued action itself, even when the local is const. It must not be used after the action is
// freed.
QueuedAction Action(const Env& g, u32 q) {
  return g[Guest<QueuedAction>{q}];
}
ChildElement Element(const Env& g, u32 e) {
  return g[Guest<ChildElement>{e}];
}
// The approaches' payloads: an approach queued for a child keeps out another for it.
PlaceBehindPayload Approach(const Env& g, u32 payload) {
  return g[Guest<PlaceBehindPayload>{payload}];
}
// An item without a payload gives id 0, which then matches only approaches queued for child id 0.
u32 PayloadId(const Env& g, u32 payload) {
  return payload != 0 ? u32{Approach(g, payload).child_id()} : 0u;
}
// The kind is tested before the payload is read, because the other kinds lay out their payloads
// differently; a zero payload never matches.
bool ApproachOf(const Env& g, const QueuedAction& a, u32 id) {
  return a.kind() == kItemApproach && a.payload() != 0 && Approach(g, a.payload()).child_id() == id;
}

void SetMatrixPosition(Env& g, u32 m, f32 x, f32 y, f32 z) {
  SetRow(g[Guest<Matrix>{m}].position(), x, y, z);
}

// Both words stay 0 when nothing was replaced, so callers test `child` to learn whether the
// placement happened.
struct Replaced {
  u32 child = 0;
  u32 matrix = 0;
};

// Puts the object of a child named by id where `place` writes its matrix's position, and
// hands the matrix back to the object. Nothing for a missing child or object.
template <class Place>
Replaced ReplaceChildObject(Env& g, u32 id, Place place) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 d = g.Call(sym::game::ChildListFindById, root.child_list_owner().Get().address, id);
  if (d == 0) return {};
  const u32 h = g[Guest<ChildListNode>{d}].target();
  const u32 m = g.Call(sym::game::HandleGetMatrix, root.object_table().Get().address, h);
  if (m == 0) return {};
  // `place` can refuse by returning false; the matrix is then neither marked nor handed back, and
  // the caller sees an empty result.
  if (!place(m, h)) return {};
  // Marking and handing back come after `place`, so that both act on the new position.
  g.Call(sym::game::MatrixMarkChanged, m);
  g.Call(sym::game::HandleSetMatrix, root.object_table().Get().address, h, m);
  return {d, m};
}

// Puts the child's object back at the position saved in each queued approach for the item's child,
// and drops those approaches. The queue is walked from the head, so with several matches the
// newest one's saved position is the one that remains: saved x values 1 and then 2 leave the
// object at 2.
void UndoApproaches(Env& g, Guest<ActionRunner> self, u32 item) {
  const ActionRunner r = g[self];
  const u32 id = PayloadId(g, g[Guest<ChildItem>{item}].payload());
  for (u32 q = r.head(); q != 0;) {
    const QueuedAction a = Action(g, q);
    // Read before the removal below, which frees the record holding the link.
    const u32 next = a.next();
    if (ApproachOf(g, a, id)) {
      const auto saved = Approach(g, a.payload()).saved_position();
      const u32 d = ReplaceChildObject(g, id, [&](u32 m, u32) {
                      SetMatrixPosition(g, m, saved[0], saved[1], saved[2]);
                      return true;
                    }).child;
      if (d != 0) {
        const ChildListNode n = g[Guest<ChildListNode>{d}];
        // The sound is stopped only if the object was really put back; the stop call's result
        // replaces the stored voice.
        n.voice() = g.Call(sym::game::StopSoundHandle, n.sound_record(), 0u);
      }
      // Runs even when the child or its object is missing, so the approach leaves the queue either
      // way. It has to follow the use of the saved position, which lies in the payload freed here.
      RemoveQueuedAction(g, self, q);
    }
    q = next;
  }
}

}  // namespace

// Builds an action from an item and appends it at the tail. Returns 1 when the item is dealt with
// and 0 when an allocation is refused or the copy table's word names no case. It does not look for
// duplicate approaches; callers ask ItemMayQueue first.
u32 QueueItemAction(Env& g, Guest<ActionRunner> self, u32 item, u32 element, u32 child, u32 apply) {
  const ChildItem t = g[Guest<ChildItem>{item}];
  const u32 kind = t.kind();
  // The clear-queue kind succeeds without adding anything, so a result of 1 does not prove that
  // the tail is a new action.
  if (kind == kItemClearQueue) return 1;
  const u32 q = g.Call(EngineMemory(g).allocate(), kActionBytes);
  if (q == 0) return 0;
  const QueuedAction a = Action(g, q);
  a.element() = element;
  a.delay() = t.delay();
  a.kind() = kind;
  // A zero delay skips the waiting state, so the action can start on the next pass.
  a.state() = t.delay() == 0 ? kActionDue : kActionWaiting;
  a.apply() = apply;
  a.payload() = 0;
  // Kinds past the table must not index it; such an action is queued with no payload.
  if (kind < kItemKinds) {
    const u32 chosen = JumpTableCase(g, kActionCopySizes, kind, kActionCopyCases);
    if (chosen == kJumpedAway) return 0;
    const u32 size = kCopySizes[chosen];
    if (size != 0) {
      const u32 block = g.Call(EngineMemory(g).allocate(), size);
      // A payload that cannot be copied queues nothing.
      if (block == 0) {
        // The record is not linked yet, so freeing it is enough to leave the queue as it was.
        FreeBlock(g, q);
        return 0;
      }
      // The action owns this copy. Steps can change it, as a fall's counter does, without touching
      // the item, which may be queued again.
      GuestMemcpy(g, block, t.payload(), size);
      a.payload() = block;
    }
  }
  // The mode comes from the child's first element, which need not be the element that queued this
  // item.
  const u32 first = g[Guest<ChildListNode>{child}].first_element();
  a.wait() = first != 0 && Element(g, first).after_firing() == kTwoWaitMode ? 1 : 0;
  const ActionRunner r = g[self];
  a.next() = 0;
  if (r.head() == 0) {
    a.previous() = 0;
    r.head() = q;
    r.tail() = q;
  } else {
    a.previous() = r.tail();
    Action(g, r.tail()).next() = q;
    r.tail() = q;
  }
  return 1;
}

// Refuses an approach when one for the same child id is already queued, whatever its state; items
// of other kinds pass. With an approach for 0x4000002 queued, a second for that id gives 0 and one
// for 0x4000003 gives 1.
u32 ItemMayQueue(Env& g, Guest<ActionRunner> self, u32 item) {
  const ChildItem t = g[Guest<ChildItem>{item}];
  if (t.kind() != kItemApproach) return 1;
  const u32 id = PayloadId(g, t.payload());
  for (u32 q = g[self].head(); q != 0; q = Action(g, q).next()) {
    const QueuedAction a = Action(g, q);
    if (ApproachOf(g, a, id)) return 0;
  }
  return 1;
}

// One pass over the queue, with at most one state change per action. A delay of 60 goes to 30,
// then 0, becomes due on the third pass and starts on the fourth.
void RunActionQueue(Env& g, Guest<ActionRunner> self) {
  for (u32 q = g[self].head(); q != 0;) {
    const QueuedAction a = Action(g, q);
    // Saved first because any removal below, including one made inside StepQueuedAction, frees
    // this record.
    const u32 next = a.next();
    switch (a.state()) {
      case kActionWaiting:
        // The test is signed because the subtraction can pass zero: a delay of 1 becomes -29,
        // which read as unsigned would wait almost without end.
        if (static_cast<s32>(u32{a.delay()}) <= 0) {
          a.state() = kActionDue;
        } else {
          a.delay() = a.delay() - kDelayStep;
        }
        break;
      case kActionDue:
        // Only the low byte is the answer. An action that fails to start stays due and is tried
        // again on the next pass.
        if ((StartQueuedAction(g, self, q) & 0xFF) != 0) {
          if (a.wait() != 0) {
            // Starting can change the wait byte, so it is read only afterwards. The first poll
            // comes on the next pass.
            a.state() = kActionRunning;
          } else {
            CountOne(Element(g, a.element()));
            RemoveQueuedAction(g, self, q);
          }
        }
        break;
      case kActionRunning:
        if (PollQueuedAction(g, self, q) != 0) {
          CountOne(Element(g, a.element()));
          RemoveQueuedAction(g, self, q);
        } else {
          // The step may remove the action, so nothing here touches it afterwards.
          StepQueuedAction(g, self, q);
        }
        break;
      default:
        break;
    }
    q = next;
  }
}

// Runs the start routine for the action's kind and returns 1 if it took effect. A table word that
// names no case also ends in 0, whatever the code it leads to returned.
u32 StartQueuedAction(Env& g, Guest<ActionRunner> self, u32 action) {
  const QueuedAction a = Action(g, action);
  if (a.kind() >= kItemKinds) return 0;
  const u32 p = a.payload();
  switch (JumpTableCase(g, kActionStarts, a.kind(), kActionStartCases)) {
    case kStartBody: {
      const Guest<LevelObjectBodyPayload> body{p};
      return LevelObjectBodyAction(g, self, body, a.apply()) != 0 ? 1 : 0;
    }
    case kStartAnimation:
      return AnimationAction(g, self, Guest<AnimationPayload>{p}, a.apply()) != 0 ? 1 : 0;
    case kStartControl:
      return ChildControlAction(g, self, Guest<ChildControlPayload>{p}) & 0xFF;
    case kStartMover: {
      if (MoverAction(g, self, Guest<MoverPayload>{p}, a.apply()) == 0) return 0;
      const u32 op = g[Guest<MoverPayload>{p}].operation();
      // Replaces the wait chosen at queueing. Only operation 0 with the wait bit waits: 0x8000
      // gives 1, while 0x8001 gives 0 although its wait bit is set.
      a.wait() =
          (op & MoverPayload::kOperationMask) == 0 && (op & MoverPayload::kWaitBit) != 0 ? 1 : 0;
      return 1;
    }
    case kStartNothing:
      NoAction(g, self, p);
      return 1;
    case kStartRequest:
      return RequestAction(g, self, Guest<RequestPayload>{p}) & 0xFF;
    case kStartBehind:
      PlaceBehindAction(g, self, Guest<PlaceBehindPayload>{p});
      return 1;
    case kStartPlace:
      PlaceChildAction(g, self, Guest<PlaceChildPayload>{p});
      return 1;
    case kStartFall:
      if ((StartFallAction(g, self, Guest<FallPayload>{p}) & 0xFF) == 0) return 0;
      // A fall has to stay queued so that StepQueuedAction can move it and PollQueuedAction can
      // land it, whatever the element's mode was.
      a.wait() = 1;
      return 1;
    default:
      return 0;
  }
}

// Tells whether a running action is finished. For a fall that has run out its counter this is also
// where the landing is applied, so it is more than a query and should not be repeated for one
// landing.
u32 PollQueuedAction(Env& g, Guest<ActionRunner> self, u32 action) {
  const QueuedAction a = Action(g, action);
  if (a.kind() >= kItemKinds) return 0;
  const u32 p = a.payload();
  const u32 chosen = JumpTableCase(g, kActionPolls, a.kind(), kActionPollCases);
  if (chosen < kPollMoverCase) return 1;
  if (chosen == kPollMoverCase)
    return MoverActionDone(g, self, Guest<MoverPayload>{p}) != 0 ? 1 : 0;
  if (chosen != kPollFallEnd) return 0;
  const FallPayload fall = g[Guest<FallPayload>{p}];
  if (fall.fall_counter() != 0) return 0;
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 c = g.Call(sym::game::ChildListFindById, root.child_list_owner().Get().address,
                       u32{fall.child_id()});
  // A child gone before its landing has nothing to land.
  if (c == 0) return 1;
  const ChildListNode n = g[Guest<ChildListNode>{c}];
  const u32 key = fall.landing_key();
  // The landed child is no longer treated as moved by a mover; then its new appearance is stored
  // and applied to the parts of its model.
  n.has_mover() = 0;
  n.model_parameter() = key;
  g.Call(sym::game::ModelTreeForAllParts, root.model_trees().Get().address,
         g.Call(sym::game::HandleGetModel, root.object_table().Get().address, u32{n.target()}),
         key);
  return 1;
}

// Advances a running fall or approach by one pass; other kinds need no step. The result is 1 even
// when the action was removed, so a caller must not read the action afterwards.
u32 StepQueuedAction(Env& g, Guest<ActionRunner> self, u32 action) {
  const QueuedAction a = Action(g, action);
  const u32 p = a.payload();
  if (a.kind() == kItemFall) {
    FallStep(g, self, Guest<FallPayload>{p});
  } else if (a.kind() == kItemApproach) {
    const u32 owner = OwnerOf(g);
    const PlaceBehindPayload approach = Approach(g, p);
    if (g.Call(sym::game::ChildListFindById, owner, u32{approach.child_id()}) != 0) {
      // While its child exists the approach keeps running; it leaves the queue by being undone or
      // cleared, not by finishing here.
      ApproachAction(g, self, approach.child_id(), approach.speed());
    } else if (g.Load<u32>(kCurrentLevelNumber) == kSpecialLevel) {
      const u32 d = g.Call(sym::game::ChildListFindById, owner, kSpecialChild);
      const u32 first = d != 0 ? g[Guest<ChildListNode>{d}].first_element() : 0u;
      // The child is gone. In this level the fired first element of one fixed child ends the
      // approach: that element's counters are set to their switched-off value and the action is
      // dropped without counting on its own element.
      if (first != 0 && Element(g, first).state() == kElementFired) {
        const ChildElement f = Element(g, first);
        f.counters() = SwitchedOffCounters(f);
        RemoveQueuedAction(g, self, action);
      }
    }
  }
  return 1;
}

u32 RemoveQueuedAction(Env& g, Guest<ActionRunner> self, u32 action) {
  // Comes first because it reads the kind and payload from the record, which is freed last.
  FreeActionPayload(g, self, action);
  const ActionRunner r = g[self];
  const QueuedAction a = Action(g, action);
  const u32 n = a.next();
  const u32 p = a.previous();
  // Four shapes are handled: tail or only action, middle, and head. Removing the only one clears
  // both ends, which QueueItemAction relies on when it tests the head for an empty queue.
  if (n == 0) {
    r.tail() = p;
    if (p != 0) {
      Action(g, p).next() = 0;
    } else {
      r.head() = 0;
    }
  } else if (p != 0) {
    Action(g, p).next() = n;
    Action(g, n).previous() = p;
  } else {
    r.head() = n;
    Action(g, n).previous() = 0;
  }
  FreeBlock(g, action);
  return 1;
}

// Releases the payload block but keeps its address in the record, so call it once per action and
// free or retire the record afterwards.
u32 FreeActionPayload(Env& g, Guest<ActionRunner>, u32 action) {
  const QueuedAction a = Action(g, action);
  if (a.kind() >= kItemKinds) return 1;
  const u32 chosen = JumpTableCase(g, kActionFrees, a.kind(), kActionFreeCases);
  if (chosen < kFreeNothingCase) FreeBlock(g, a.payload());
  return 1;
}

// Frees the actions without unlinking them one by one and without counting them on their elements.
// The links are unusable until both ends are zeroed after the loop.
void ClearActionQueue(Env& g, Guest<ActionRunner> self) {
  const ActionRunner r = g[self];
  for (u32 q = r.head(); q != 0;) {
    const u32 next = Action(g, q).next();
    FreeActionPayload(g, self, q);
    FreeBlock(g, q);
    q = next;
  }
  r.head() = 0;
  r.tail() = 0;
}

void UpdateAttachedEffects(Env& g, Guest<ActionRunner> self, u32 item, u32 element, u32 child) {
  const ChildItem t = g[Guest<ChildItem>{item}];
  if (t.kind() >= kItemKinds) return;
  const u32 which = g.Load<u8>(kActionUndoBytes + t.kind());
  const u32 p = t.payload();
  switch (JumpTableCase(g, kActionUndos, which, kActionUndoCases)) {
    case kUndoRequeue:
      // The apply word of 1 is stored in the action and handed to the start routines that take it.
      QueueItemAction(g, self, item, element, child, 1);
      return;
    case kUndoApproaches:
      UndoApproaches(g, self, item);
      return;
    case kUndoDrop: {
      const PlaceChildPayload place = g[Guest<PlaceChildPayload>{p}];
      ReplaceChildObject(g, place.child_id(), [&](u32 m, u32) {
        const auto to = place.position();
        // Works from the point in the payload, not from where the object is now; only the height
        // is lowered, by the image constant.
        const f32 y = Store(g, f64{to[1]} - f64{g[kPatchWeight10]});
        SetMatrixPosition(g, m, to[0], y, to[2]);
        return true;
      });
      return;
    }
    case kUndoRise: {
      const RiseUndoPayload rise = g[Guest<RiseUndoPayload>{p}];
      const WorldRoot root = g[CurrentWorldRoot(g)];
      const Replaced r = ReplaceChildObject(g, rise.child_id(), [&](u32 m, u32 h) {
        // Unlike the drop, the rise is relative to the object's current position, so repeating it
        // raises the object again.
        const u32 at = g.Call(sym::game::HandleGetPosition, root.object_table().Get().address, h);
        if (at == 0) return false;
        const Vec3 from = g[Guest<Vec3>{at}];
        const f32 y = Store(g, f64{from.y()} + f64{g[kActionUndoRise]});
        SetMatrixPosition(g, m, from.x(), y, from.z());
        return true;
      });
      if (r.child == 0) return;
      const ChildListNode n = g[Guest<ChildListNode>{r.child}];
      // Copies the 64 bytes of the placed matrix into the child's own, so that the child and its
      // object agree on the position.
      GuestMemcpy(g, n.matrix(), r.matrix, 64);
      const u32 key = rise.key();
      n.model_parameter() = key;
      g.Call(sym::game::ModelTreeForAllParts, root.model_trees().Get().address,
             g.Call(sym::game::HandleGetModel, root.object_table().Get().address, u32{n.target()}),
             key);
      return;
    }
    default:
      return;
  }
}

// Only stores the table address; queued actions are not released here, which is ClearActionQueue's
// work.
u32 ActionRunnerDestruct(Env& g, Guest<ActionRunner> self) {
  g[self].vtable() = kActionRunnerVtable;
  return self.address;
}

// Bit 0 of the flags decides whether the memory is freed too. The returned address is then just a
// number and must not be followed.
u32 ActionRunnerDelete(Env& g, Guest<ActionRunner> self, u32 flags) {
  ActionRunnerDestruct(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ActionRunnerDeleteCopy(Env& g, Guest<ActionRunner> self, u32 flags) {
  return ActionRunnerDelete(g, self, flags);
}

namespace {

// Makes the routines callable by symbol name with the this-call convention, which is how the tests
// reach them. The helpers in the unnamed namespace have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::QueueItemAction),
    QV_SYMBOL_ROW(Thiscall, game::ItemMayQueue),
    QV_SYMBOL_ROW(Thiscall, game::RunActionQueue),
    QV_SYMBOL_ROW(Thiscall, game::StartQueuedAction),
    QV_SYMBOL_ROW(Thiscall, game::PollQueuedAction),
    QV_SYMBOL_ROW(Thiscall, game::StepQueuedAction),
    QV_SYMBOL_ROW(Thiscall, game::RemoveQueuedAction),
    QV_SYMBOL_ROW(Thiscall, game::FreeActionPayload),
    QV_SYMBOL_ROW(Thiscall, game::ClearActionQueue),
    QV_SYMBOL_ROW(Thiscall, game::UpdateAttachedEffects),
    QV_SYMBOL_ROW(Thiscall, game::ActionRunnerDelete),
    QV_SYMBOL_ROW(Thiscall, game::ActionRunnerDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ActionRunnerDestruct),
};

}  // namespace
}  // namespace qv::game
