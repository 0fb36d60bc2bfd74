#pragma once
// An entry of the game's own controller table (kPadTable): one port's connection, its
// button words in the game's layout and its open device handle. The controller ports
// fill it each poll; the input source and the rumble requests read it.

#include "runtime/guest.h"

namespace qv::game {

// The bits of the game's button words: this table's, the input source's copies and the
// shell's edges the screens read. The analog buttons count once past their threshold.
enum PadButton : u32 {
  kPadUp = 0x1,
  kPadDown = 0x2,
  kPadLeft = 0x4,
  kPadRight = 0x8,
  kPadA = 0x10,
  kPadY = 0x20,
  kPadX = 0x40,
  kPadB = 0x80,
  kPadLeftTrigger = 0x100,
  kPadRightTrigger = 0x200,
  kPadWhite = 0x400,
  kPadBlack = 0x800,
  kPadStart = 0x1000,
  kPadBack = 0x2000,
  kPadConfirm = kPadA | kPadStart,  // either one confirms a screen's choice
  kPadAnyButton = 0x3FFF,           // every bit of the layout
};

struct PadSlot : GuestRecord<16> {
  static constexpr u32 kPorts = 4;
  auto open() const { return Field<u32, 0>(); }  // "connected": 1 while a handle is open
  // Held now and not held at the previous poll.
  auto pressed() const { return Field<u32, 4>(); }
  auto held() const { return Field<u32, 8>(); }
  auto handle() const { return Field<u32, 12>(); }  // 0: closed
};

}  // namespace qv::game
