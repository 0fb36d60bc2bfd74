#pragma once
// The sound set of an object or fixed emitter: the sound ids it plays, its voice line, how
// far it is heard and its flags, with the handle of the positioned sound it plays.

#include "runtime/guest.h"

namespace qv::game {

struct SoundSet : GuestRecord<36> {
  auto voice() const { return Field<s32, 0>(); }  // -1 none
  auto cue() const { return Field<s32, 4>(); }
  auto held_cue() const { return Field<s32, 8>(); }
  auto line() const { return Field<s32, 12>(); }
  auto paired_cue() const { return Field<s32, 16>(); }
  auto stop_cue() const { return Field<s32, 20>(); }
  auto range() const { return Field<u16, 24>(); }
  auto offset() const { return Field<s16, 26>(); }
  auto byte28() const { return Field<u8, 28>(); }
  auto has_sound() const { return Field<u8, 29>(); }
  auto byte30() const { return Field<u8, 30>(); }
  auto flat() const { return Field<u8, 31>(); }
  auto byte32() const { return Field<u8, 32>(); }  // cleared when its sound stops
  auto variant() const { return Field<u8, 33>(); }
  auto word34() const { return Field<u16, 34>(); }
};

}  // namespace qv::game
