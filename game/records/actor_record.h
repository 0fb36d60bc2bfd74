#pragma once
// The actor: the current game record, whose address the guest word kActorPointer holds (0
// when none). It is the object the player controls, the camera tracks and the level
// controllers take for their focus; this is the one view of it that every folder reads.

#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// Its type id (the id of the area, pad or target it stands in or carries), its spot (the
// carousel's target), its three matrices (+80, +144 and +208: right, up, at and position
// rows of 16 bytes), its box (lower and upper corner), its flag word and flag groups, its
// current form (the index of its handle table), the word that suppresses its shadow and the
// camera work block.
struct ActorRecord : GuestRecord<1664> {
  // The main state machine's words the respawn resets: -1, then 0 (its timer at +40, +44).
  auto respawn_word32() const { return Field<u32, 32>(); }
  auto respawn_word36() const { return Field<u32, 36>(); }
  auto respawn_timer() const { return Field<u32[2], 40>(); }
  // The id of the world child the actor stands on (-1 none) and the index of its point.
  auto id() const { return Field<u32, 48>(); }
  auto spot() const { return Field<u32, 52>(); }
  // A placement word saved and restored with the two above.
  auto placement() const { return Field<u32, 72>(); }
  auto matrix_a() const { return Field<u8[64], 80>(); }
  // The position row of the matrix at +80.
  auto position_a() const { return Field<f32[3], 128>(); }
  auto vector_a() const { return Field<f32[3], 144>(); }
  // The heading, which the camera's look-ahead follows.
  auto direction() const { return Field<f32[3], 160>(); }
  auto at() const { return Field<f32[3], 176>(); }
  auto position() const { return Field<f32[3], 192>(); }
  auto matrix_b() const { return Field<u8[64], 208>(); }
  // The position row of the matrix at +208.
  auto position_b() const { return Field<f32[3], 256>(); }
  // Lower x, y, z and upper x, y, z; the upper y (+288) is the height kind-5 camera zones
  // are tested at.
  auto box() const { return Field<f32[6], 272>(); }
  auto flags() const { return Field<u32, 296>(); }
  // The flag groups `SetFlagGroup` changes: 0 free, 0xFFFF held by a camera sequence, -1
  // cleared.
  auto marker() const { return Field<s32, 300>(); }
  // The current action and the pending one.
  auto index() const { return Field<s32, 308>(); }
  auto pending_action() const { return Field<u32, 312>(); }
  // The pick-up count (the points the front end shows during play) and the restarts left
  // (word326), both kept over a respawn.
  auto collected() const { return Field<u16, 324>(); }
  auto word326() const { return Field<u16, 326>(); }
  auto effect_mode() const { return Field<u32, 328>(); }
  auto effect_time() const { return Field<u32, 332>(); }
  // The restart state a checkpoint takes: child, point, placement word, matrix, flag word
  // and action.
  auto restart_id() const { return Field<u32, 336>(); }
  auto restart_spot() const { return Field<u32, 340>(); }
  auto restart_placement() const { return Field<u32, 344>(); }
  auto restart_matrix() const { return Field<u8[64], 352>(); }
  auto restart_flags() const { return Field<u32, 416>(); }
  auto restart_action() const { return Field<u32, 420>(); }
  // The checkpoint's copy of the 400 bytes from +32, restart state included.
  static constexpr u32 kSnapshotFrom = 32;
  static constexpr u32 kSnapshotBytes = 400;
  auto snapshot() const { return Field<u8[kSnapshotBytes], 432>(); }
  auto respawned() const { return Field<u32, 832>(); }
  auto no_shadow() const { return Field<u32, 836>(); }
  // The reference component of the effect modes.
  u32 effect_component() const { return Address() + 848; }
  auto camera_work() const { return Field<u8[4], 944>(); }
  auto restarted() const { return Field<u32, 1136>(); }
  // Handles by current index; the index is not range-tested by its readers.
  static constexpr u32 kHandles = 1444;
};

// The motion record at the actor's +944: its velocity with a saved copy, its jump impulse,
// its height above the point (+60, copied to +64 on save and restore) and its motion mode
// with a saved copy.
struct ActorMotion : GuestRecord<192> {
  auto velocity() const { return Field<f32[3], 16>(); }
  auto saved_velocity() const { return Field<u32[3], 28>(); }
  auto jump_impulse() const { return Field<f32, 56>(); }
  auto height() const { return Field<u32, 60>(); }
  auto height_copy() const { return Field<u32, 64>(); }
  auto mode() const { return Field<u32, 68>(); }
  auto saved_mode() const { return Field<u32, 72>(); }
};
inline constexpr u32 kActorMotionOffset = 944;

// The actor's record, or 0 when there is none.
inline Guest<ActorRecord> CurrentActor(const Env& g) {
  return g[kActorPointer];
}

}  // namespace qv::game
