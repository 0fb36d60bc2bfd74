#pragma once
// The actor's motion record, embedded at ActorRecord::kMotion: the actor's movement state,
// with a reference component of its own at +96 (the actor's +1040).

#include "runtime/guest.h"

namespace qv::game {

struct ActorMotion : GuestRecord<192> {
  static constexpr u32 kComponent = 96;
  auto vtable() const { return Field<u32, 0>(); }
};

}  // namespace qv::game
