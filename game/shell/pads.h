#pragma once
// The shell's own pad layer over port 0: each poll turns the pad's state into the game's
// button word, posts button and stick events to event sink 2 and watches the quit
// combination (black with both triggers).

#include "game/shell/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct PadState : GuestRecord<16> {
  auto handle() const { return Field<u32, 0>(); }  // 0: no pad, polls do nothing
  auto previous_buttons() const { return Field<u32, 4>(); }
  auto left_centred_reported() const { return Field<u32, 8>(); }
  auto right_centred_reported() const { return Field<u32, 12>(); }
};

// The console's controller state as XInputGetState writes it.
struct PadInputState : GuestRecord<22> {
  static constexpr u32 kAnalogButtons = 8;
  auto packet() const { return Field<u32, 0>(); }
  auto buttons() const { return Field<u16, 4>(); }
  auto analog() const { return Field<u8[kAnalogButtons], 6>(); }
  auto axes() const { return Field<s16[4], 14>(); }  // left X, left Y, right X, right Y
};

// The bits of the button word this layer builds, which its button events carry (the
// controller table's words, PadButton, lay the buttons out otherwise).
enum PollButton : u32 {
  kPollLeft = 0x1,
  kPollRight = 0x2,
  kPollUp = 0x4,
  kPollDown = 0x8,
  kPollStart = 0x10,
  kPollBack = 0x20,
  kPollA = 0x40,
  kPollB = 0x80,
  kPollX = 0x100,
  kPollY = 0x200,
  kPollBlack = 0x400,
  kPollWhite = 0x800,
  kPollLeftTrigger = 0x1000,
  kPollRightTrigger = 0x2000,
  kPollAnyButton = 0x3FFF,  // every bit of the layout
};

// The game's events of the pad layer.
inline constexpr u32 kEventQuit = 21;
inline constexpr u32 kEventPadPressed = 22;
inline constexpr u32 kEventPadReleased = 23;
inline constexpr u32 kEventLeftStick = 24;
inline constexpr u32 kEventRightStick = 26;

// The handle of the pad in port 0, or 0.
u32 PadOpen(Env& g);
void PadPoll(Env& g);
// The game button word of the digital buttons and the eight analog bytes at `analog`.
u32 PadMapButtons(Env& g, u16 buttons, u32 analog);
void PadQuitCombo(Env& g, Guest<PadInputState> state);

}  // namespace qv::game
