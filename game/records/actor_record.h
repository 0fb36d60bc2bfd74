#pragma once
// The actor: the current game record, whose address the guest word kActorPointer holds (0
// when none). It is the object the player controls, the camera tracks and the level
// controllers take for their focus; this is the one view of it that every folder reads.

#include "engine/transforms/matrix.h"
#include "game/records/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The motion record at the actor's +944: its virtual table, its velocity with a saved copy,
// the tuning of its walk, turn and jump, its height above the point (+60, copied to +64 on
// save and restore), its motion mode (0 before the first step, 1 on a point, 2 free) with a
// saved copy, the frame's direction code and time, and its reference component at +96 (the
// actor's +1040).
struct ActorMotion : GuestRecord<192> {
  static constexpr u32 kComponent = 96;
  auto vtable() const { return Field<u32, 0>(); }
  auto velocity() const { return Field<f32[3], 16>(); }
  auto saved_velocity() const { return Field<u32[3], 28>(); }
  auto push_along() const { return Field<f32, 40>(); }
  auto gravity() const { return Field<f32, 44>(); }
  auto walk_speed() const { return Field<f32, 48>(); }
  auto turn_rate() const { return Field<f32, 52>(); }
  auto jump_impulse() const { return Field<f32, 56>(); }
  auto height() const { return Field<f32, 60>(); }
  auto height_copy() const { return Field<f32, 64>(); }
  auto mode() const { return Field<u32, 68>(); }
  auto saved_mode() const { return Field<u32, 72>(); }
  // 0 none, 1-8 the pad's direction, 9 a jump.
  auto code() const { return Field<u32, 76>(); }
  // Milliseconds since the previous frame, 5 to 40.
  auto frame_time() const { return Field<u32, 80>(); }
};
inline constexpr u32 kActorMotionOffset = 944;

// Its virtual table; the completion count of actions 11 to 15; the main state machine's
// words; its type id (the id of the area, pad or target it stands in or carries: the child
// whose point table it follows), its spot (the point of that table), the next child, the
// word stepped with the spot, the spot and child before the last change and the placement
// word; its three matrices (+80 the previous copy, +144 the transform, +208 the target copy:
// right, up, at and position rows of 16 bytes); its box (lower and upper corner); its flag
// word and flag groups; the previous, current (the index of its handle table) and pending
// action; its timer, counters and effect mode; the restart state and its snapshot; the
// placement words; its two reference components with the motion record between them (the
// camera work block); the restart request; the base matrix; the last placed position of the
// current animation's object; and the key and handle tables of the 53 actions.
struct ActorRecord : GuestRecord<1664> {
  static constexpr u32 kActions = 53;

  auto vtable() const { return Field<u32, 0>(); }
  auto completions() const { return Field<u8, 16>(); }
  // The main state machine's words the respawn resets (the child to -1, the rest to 0): the
  // child a contact with the ribbon concerns and the contact flag, the tumble flag (nonzero
  // blocks the control routines) and the tumble's time in milliseconds.
  auto contact_child() const { return Field<u32, 32>(); }
  auto contact_flag() const { return Field<u32, 36>(); }
  auto tumble() const { return Field<u32, 40>(); }
  auto tumble_time() const { return Field<u32, 44>(); }
  // The id of the world child the actor stands on (-1 none) and the index of its point.
  auto id() const { return Field<u32, 48>(); }
  auto spot() const { return Field<u32, 52>(); }
  auto next_child() const { return Field<u32, 56>(); }
  auto step_word() const { return Field<u32, 60>(); }
  auto previous_spot() const { return Field<u32, 64>(); }
  auto previous_id() const { return Field<u32, 68>(); }
  // A placement word saved and restored with the two above; on an entry path the float
  // parameter along it, 0 to 1.
  auto placement() const { return Field<u32, 72>(); }
  auto matrix_a() const { return Field<Matrix, 80>(); }
  // The position row of the matrix at +80.
  auto position_a() const { return Field<f32[3], 128>(); }
  auto transform() const { return Field<Matrix, 144>(); }
  // The transform's right row.
  auto vector_a() const { return Field<f32[3], 144>(); }
  // The heading, which the camera's look-ahead follows.
  auto direction() const { return Field<f32[3], 160>(); }
  auto at() const { return Field<f32[3], 176>(); }
  auto position() const { return Field<f32[3], 192>(); }
  auto matrix_b() const { return Field<Matrix, 208>(); }
  // The position row of the matrix at +208.
  auto position_b() const { return Field<f32[3], 256>(); }
  // The maximum corner x, y, z, then the minimum corner; the minimum y (+288) is the height
  // kind-5 camera zones are tested at.
  auto box() const { return Field<f32[6], 272>(); }
  // Bit 0 a target point set (the actor waits at a node for the action's animation to end),
  // bit 2 a position set directly (the next element's point is the target), bit 3 the probe
  // of a queued action 21 has moved the actor; bits 2-3 cleared when a fall starts.
  auto flags() const { return Field<u32, 296>(); }
  // The flag groups `SetFlagGroup` changes: 0 free, 0xFFFF held by a camera sequence, -1
  // cleared.
  auto marker() const { return Field<s32, 300>(); }
  // The previous, the current and the pending action.
  auto previous_action() const { return Field<u32, 304>(); }
  auto index() const { return Field<s32, 308>(); }
  auto pending_action() const { return Field<u32, 312>(); }
  auto word316() const { return Field<u32, 316>(); }
  auto timer() const { return Field<u32, 320>(); }
  // The pick-up count (the points the front end shows during play) and the restarts left
  // (word326), both kept over a respawn.
  auto collected() const { return Field<u16, 324>(); }
  auto word326() const { return Field<u16, 326>(); }
  // 0 to 3: 1 doubles the float of actions 0 and 2, 2 and 3 mark the old action's object.
  auto effect_mode() const { return Field<u32, 328>(); }
  auto effect_time() const { return Field<u32, 332>(); }
  // The restart state a checkpoint takes: child, point, placement word, matrix, flag word
  // and action.
  auto restart_id() const { return Field<u32, 336>(); }
  auto restart_spot() const { return Field<u32, 340>(); }
  auto restart_placement() const { return Field<u32, 344>(); }
  auto restart_matrix() const { return Field<Matrix, 352>(); }
  auto restart_flags() const { return Field<u32, 416>(); }
  auto restart_action() const { return Field<u32, 420>(); }
  // The checkpoint's copy of the 400 bytes from +32, restart state included.
  static constexpr u32 kSnapshotFrom = 32;
  static constexpr u32 kSnapshotBytes = 400;
  auto snapshot() const { return Field<u8[kSnapshotBytes], 432>(); }
  // The snapshot's copies of the child and its point (+48, +52) and of the restart child and
  // its point (+336, +340), which a checkpoint sets with the restart state.
  auto snapshot_id() const { return Field<u32, 448>(); }
  auto snapshot_spot() const { return Field<u32, 452>(); }
  auto snapshot_restart_id() const { return Field<u32, 736>(); }
  auto snapshot_restart_spot() const { return Field<u32, 740>(); }
  // Set at placement and on respawn.
  auto respawned() const { return Field<u32, 832>(); }
  // The placement flag: set at placement, cleared by the first full update after it.
  auto no_shadow() const { return Field<u32, 836>(); }
  // The reference component of the effect modes.
  u32 effect_component() const { return Address() + 848; }
  // The motion record, which the camera also works on.
  Guest<ActorMotion> motion() const { return {Address() + kActorMotionOffset}; }
  auto restarted() const { return Field<u32, 1136>(); }
  auto base_matrix() const { return Field<Matrix, 1152>(); }
  // The world position the main update gives the current action's object.
  auto model_position() const { return Field<f32[3], 1220>(); }
  // For each action the key of its animation entry; -1 the actor cannot take it.
  auto keys() const { return Field<u32[53], 1232>(); }
  // Handles by current index; the index is not range-tested by its readers. -1 shows the
  // action's class fallback.
  auto handles() const { return Field<u32[53], 1444>(); }
  static constexpr u32 kHandles = 1444;
};

// The actor's record, or 0 when there is none.
inline Guest<ActorRecord> CurrentActor(const Env& g) {
  return g[kActorPointer];
}

// The actor snapped to its position: the position into the target and previous matrices,
// both marked changed, then the action applied and the position-set flag (bit 2) traded
// for the target-point flag (bit 0). Callers test their own conditions first.
void SnapActor(Env& g, Guest<ActorRecord> actor, u32 action);

}  // namespace qv::game
