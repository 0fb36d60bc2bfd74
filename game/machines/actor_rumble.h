#pragma once
// The pad rumble requests of game logic: a request on the player's pad, one port's motor
// speeds handed to the console's controller interface, and all four ports switched off.

#include "game/records/pad_slot.h"
#include "runtime/guest.h"

namespace qv::game {

// A port's rumble record: the console's feedback block handed to XInputSetState (its status
// word 997 while the last request is in flight, the motor speeds at +66 and +68), the
// capabilities block XInputGetCapabilities fills and a copy of the pad handle.
struct PadRumbleRecord : GuestRecord<220> {
  static constexpr u32 kPending = 997;
  static constexpr u32 kCapabilities = 70;
  auto status() const { return Field<u32, 0>(); }
  auto left() const { return Field<u16, 66>(); }
  auto right() const { return Field<u16, 68>(); }
  auto handle() const { return Field<u32, 96>(); }
};

// Left speed a x 300, right b x 150 on the player's pad, count times (at least once).
void StartRumble(Env& g, u32 a, u32 b, u32 count);
void SetPadRumble(Env& g, s32 port, s32 left, s32 right);
void StopAllRumble(Env& g);

}  // namespace qv::game
