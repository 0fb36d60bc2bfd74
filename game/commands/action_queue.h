#pragma once
// The children's trigger elements and the action runner: elements watch their condition
// (or are switched) and hand their items to the runner's queue, which starts, polls and
// removes the queued actions frame by frame; the action kinds; and the child-list owner's
// frame update and teardown.
// A missing child, level object or item skips its effect, a child without a mover is not
// driven, a sequence index past the items starts again, and a refused allocation queues
// nothing.

#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/commands/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The record at +44 of the level root.
struct ActionRunner : GuestRecord<16> {
  auto vtable() const { return Field<u32, 0>(); }
  auto tail() const { return Field<u32, 4>(); }
  auto head() const { return Field<u32, 8>(); }
  auto enabled() const { return Field<u8, 12>(); }
};
static_assert(ActionRunner::kSize == 16);

struct QueuedAction : GuestRecord<40> {
  auto previous() const { return Field<u32, 0>(); }
  auto apply() const { return Field<u32, 8>(); }
  auto state() const { return Field<u32, 12>(); }
  auto kind() const { return Field<u32, 16>(); }
  auto element() const { return Field<u32, 20>(); }
  auto delay() const { return Field<u32, 24>(); }
  auto wait() const { return Field<u8, 28>(); }
  auto payload() const { return Field<u32, 32>(); }
  auto next() const { return Field<u32, 36>(); }
};
static_assert(QueuedAction::kSize == 40);

// The payload copies the action kinds read, at an action's payload word; each starts with
// the id of the child it acts on. Their blocks are the copy cases' sizes, at least these.
struct AnimationPayload : GuestRecord<32> {
  auto child_id() const { return Field<u32, 0>(); }
  auto resume() const { return Field<u32, 4>(); }  // 1: resume
  auto resume_applied() const { return Field<u32, 8>(); }
  auto set_modes() const { return Field<u32, 12>(); }
  auto loop() const { return Field<u32, 16>(); }
  auto loop_applied() const { return Field<u32, 20>(); }
  auto mode_index() const { return Field<u32, 24>(); }
  auto mode_index_applied() const { return Field<u32, 28>(); }
};
struct ChildControlPayload : GuestRecord<10> {
  auto child_id() const { return Field<u32, 0>(); }
  auto operation() const { return Field<u32, 4>(); }  // 0 to 5
  auto motion_word() const { return Field<s8, 8>(); }
  // One byte: the motion switch (0, 1, 2), or the appearance number for that operation.
  auto motion_switch() const { return Field<u8, 9>(); }
  auto appearance() const { return Field<s8, 9>(); }
};
struct MoverPayload : GuestRecord<20> {
  static constexpr u32 kOperationMask = 0x7FFF;
  static constexpr u32 kWaitBit = 0x8000;
  auto child_id() const { return Field<u32, 0>(); }
  auto operation() const { return Field<u32, 4>(); }  // the operation with the wait bit
  auto use_values() const { return Field<u32, 8>(); }
  // Bit 0 backward, bit 1 snap to the next step; the path entry id of a new path.
  auto direction_bits() const { return Field<u32, 12>(); }
  // The stop phase, the step, the time phase or the speed factor, by the operation.
  auto value() const { return Field<f32, 16>(); }
};
struct RequestPayload : GuestRecord<4> {
  auto request() const { return Field<u32, 0>(); }
};
// The approach's too (kind 7): its speed, and the position saved when the object was placed.
struct PlaceBehindPayload : GuestRecord<28> {
  auto child_id() const { return Field<u32, 0>(); }
  auto speed() const { return Field<f32, 4>(); }
  auto mode() const { return Field<u32, 8>(); }  // 1: place
  auto distance() const { return Field<f32, 12>(); }
  auto saved_position() const { return Field<f32[3], 16>(); }
};
struct PlaceChildPayload : GuestRecord<16> {
  auto child_id() const { return Field<u32, 0>(); }
  auto position() const { return Field<f32[3], 4>(); }
};
// Kind 9.
struct FallPayload : GuestRecord<24> {
  auto child_id() const { return Field<u32, 0>(); }
  auto landing_key() const { return Field<u32, 4>(); }  // the appearance after landing
  auto fall_counter() const { return Field<u32, 16>(); }
  auto height() const { return Field<f32, 20>(); }
};
struct LevelObjectBodyPayload : GuestRecord<12> {
  auto child_id() const { return Field<u32, 0>(); }
  auto object_id() const { return Field<u32, 4>(); }
  // Bit 0 clear the body, bit 1 place it again, bit 3 the running test's argument.
  auto flags() const { return Field<u32, 8>(); }
};
// The item payload the rise undo reads: the child and the appearance it takes.
struct RiseUndoPayload : GuestRecord<12> {
  auto child_id() const { return Field<u32, 0>(); }
  auto key() const { return Field<u32, 8>(); }
};

// Element kinds and states.
inline constexpr u32 kElementAnimationTime = 0;
inline constexpr u32 kElementSwitch = 1;
inline constexpr u32 kElementContact = 2;
inline constexpr u32 kElementMoverPhase = 3;
inline constexpr u32 kElementArmed = 0;
inline constexpr u32 kElementFiring = 1;
inline constexpr u32 kElementFired = 2;
inline constexpr u32 kElementFinished = 3;
// Item kinds the routines name: the clear-queue, the approach (unique per id), the cancel
// of approaches and the fall.
inline constexpr u32 kItemClearQueue = 6;
inline constexpr u32 kItemApproach = 7;
inline constexpr u32 kItemCancel = 8;
inline constexpr u32 kItemFall = 9;
inline constexpr u32 kItemKinds = 10;
// Action states.
inline constexpr u32 kActionWaiting = 0;
inline constexpr u32 kActionDue = 1;
inline constexpr u32 kActionRunning = 2;

// The elements, on the action runner.
void RunChildElements(Env& g, Guest<ActionRunner> self);
u32 ElementConditionMet(Env& g, Guest<ActionRunner> self, u32 child, u32 element);
u32 AnimationTimeCondition(Env& g, Guest<ActionRunner> self, u32 child, u32 element);
u32 ChildContactCondition(Env& g, Guest<ActionRunner> self, u32 child, u32 element);
u32 MoverPhaseCondition(Env& g, Guest<ActionRunner> self, u32 child, u32 element);
u32 QueueNextSequenceItem(Env& g, Guest<ActionRunner> self, u32 element, u32 child);
u32 StartChildElement(Env& g, Guest<ActionRunner> self, u32 element);
u32 SwitchChildElements(Env& g, Guest<ActionRunner> self, u32 child, u32 on);

// The queue, on the action runner.
u32 QueueItemAction(Env& g, Guest<ActionRunner> self, u32 item, u32 element, u32 child, u32 apply);
u32 ItemMayQueue(Env& g, Guest<ActionRunner> self, u32 item);
void RunActionQueue(Env& g, Guest<ActionRunner> self);
u32 StartQueuedAction(Env& g, Guest<ActionRunner> self, u32 action);
u32 PollQueuedAction(Env& g, Guest<ActionRunner> self, u32 action);
u32 StepQueuedAction(Env& g, Guest<ActionRunner> self, u32 action);
u32 RemoveQueuedAction(Env& g, Guest<ActionRunner> self, u32 action);
u32 FreeActionPayload(Env& g, Guest<ActionRunner> self, u32 action);
void ClearActionQueue(Env& g, Guest<ActionRunner> self);
void UpdateAttachedEffects(Env& g, Guest<ActionRunner> self, u32 item, u32 element, u32 child);
u32 ActionRunnerDelete(Env& g, Guest<ActionRunner> self, u32 flags);
u32 ActionRunnerDeleteCopy(Env& g, Guest<ActionRunner> self, u32 flags);
u32 ActionRunnerDestruct(Env& g, Guest<ActionRunner> self);

// The action kinds, on the action runner.
u32 AnimationAction(Env& g, Guest<ActionRunner> self, Guest<AnimationPayload> payload, u32 apply);
u32 ChildControlAction(Env& g, Guest<ActionRunner> self, Guest<ChildControlPayload> payload);
u32 MoverAction(Env& g, Guest<ActionRunner> self, Guest<MoverPayload> payload, u32 apply);
u32 NoAction(Env& g, Guest<ActionRunner> self, u32 payload);
u32 RequestAction(Env& g, Guest<ActionRunner> self, Guest<RequestPayload> payload);
u32 PlaceBehindAction(Env& g, Guest<ActionRunner> self, Guest<PlaceBehindPayload> payload);
u32 PlaceChildAction(Env& g, Guest<ActionRunner> self, Guest<PlaceChildPayload> payload);
u32 StartFallAction(Env& g, Guest<ActionRunner> self, Guest<FallPayload> payload);
u32 LevelObjectBodyAction(Env& g, Guest<ActionRunner> self, Guest<LevelObjectBodyPayload> payload,
                          u32 apply);
u32 MoveChildObjectUp(Env& g, Guest<ActionRunner> self, Guest<FallPayload> payload, f32 dy);
u32 FallStep(Env& g, Guest<ActionRunner> self, Guest<FallPayload> payload);
u32 MoverActionDone(Env& g, Guest<ActionRunner> self, Guest<MoverPayload> payload);
u32 ApproachAction(Env& g, Guest<ActionRunner> self, u32 id, f32 speed);

// The child-list owner.
u32 UpdateChildList(Env& g, Guest<ChildListOwner> self);
u32 ChildListRender(Env& g, Guest<ChildListOwner> self);
u32 ChildListOwnerRelease(Env& g, Guest<ChildListOwner> self);
void ChildListOwnerDestruct(Env& g, Guest<ChildListOwner> self);
u32 ChildListOwnerDelete(Env& g, Guest<ChildListOwner> self, u32 flags);
u32 ChildListOwnerDeleteCopy(Env& g, Guest<ChildListOwner> self, u32 flags);

}  // namespace qv::game
