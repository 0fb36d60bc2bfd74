#pragma once
// The level-object manager, the one entry point to the level's objects: the root record
// holds it, the common constructors build it and the bodies' methods run on it.

#include "runtime/guest.h"

namespace qv::game {

// Its virtual table, a word the constructor clears and no routine reads, the level ring
// effect, the four bodies of the timed sequence and, from +28, the twelve spin nodes.
struct LevelObjectManager : GuestRecord<76> {
  auto vtable() const { return Field<u32, 0>(); }
  auto cleared_word() const { return Field<u32, 4>(); }
  auto ring_effect() const { return Field<u32, 8>(); }
  auto sequence() const { return Field<u32[4], 12>(); }
  static constexpr u32 kSpinNodes = 28;  // 12 node words to +72
};

}  // namespace qv::game
