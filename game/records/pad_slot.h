#pragma once
// An entry of the game's own controller table (kPadTable): one port's connection, its
// button words in the game's layout and its open device handle. The controller ports
// fill it each poll; the input source and the rumble requests read it.

#include "runtime/guest.h"

namespace qv::game {

struct PadSlot : GuestRecord<16> {
  static constexpr u32 kPorts = 4;
  auto open() const { return Field<u32, 0>(); }  // "connected": 1 while a handle is open
  // Held now and not held at the previous poll.
  auto pressed() const { return Field<u32, 4>(); }
  auto held() const { return Field<u32, 8>(); }
  auto handle() const { return Field<u32, 12>(); }  // 0: closed
};

}  // namespace qv::game
