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
  auto id() const { return Field<u32, 48>(); }
  auto spot() const { return Field<u32, 52>(); }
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
  auto index() const { return Field<s32, 308>(); }
  // The points the front end shows during play.
  auto points() const { return Field<u16, 324>(); }
  auto word326() const { return Field<u16, 326>(); }
  auto no_shadow() const { return Field<u32, 836>(); }
  auto camera_work() const { return Field<u8[4], 944>(); }
  // Handles by current index; the index is not range-tested by its readers.
  static constexpr u32 kHandles = 1444;
};

// The actor's record, or 0 when there is none.
inline Guest<ActorRecord> CurrentActor(const Env& g) {
  return g[kActorPointer];
}

}  // namespace qv::game
