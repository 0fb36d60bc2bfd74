#pragma once
// The game's tracked actor, the focus of the level controllers, whose address the guest
// global 0x32FE1C holds: the id and spot it stands in, its matrices, position and box, its
// flag and marker words, its current index and the table of handles that index selects.

#include "runtime/guest.h"

namespace qv::game {

struct ActorRecord : GuestRecord<1448> {
  auto id() const { return Field<u32, 48>(); }
  auto spot() const { return Field<u32, 52>(); }
  auto matrix_a() const { return Field<u8[64], 80>(); }
  auto vector() const { return Field<f32[3], 176>(); }
  auto position() const { return Field<f32[3], 192>(); }
  auto matrix_b() const { return Field<u8[64], 208>(); }
  auto box() const { return Field<f32[6], 272>(); }
  auto flags() const { return Field<u32, 296>(); }
  // 0 free, 0xFFFF held by a camera sequence, -1 cleared.
  auto marker() const { return Field<s32, 300>(); }
  auto index() const { return Field<s32, 308>(); }
  auto word326() const { return Field<u16, 326>(); }
  auto camera_work() const { return Field<u8[4], 944>(); }
  // Handles by current index; the index is not range-tested by its readers.
  static constexpr u32 kHandles = 1444;
};

// The guest global that holds the actor record's address.
inline constexpr Guest<u32> kActorRecordPointer{0x32FE1C};

}  // namespace qv::game
