#pragma once
// The record every front-end screen begins with (the prompt inside it, the step and timer, the
// successor), which the front end's screens, the options screens and the hub's panels read. The
// screen's own methods are in game/frontend/front_end_screen.h.

#include "runtime/guest.h"

namespace qv::game {

struct FrontEndScreen : GuestRecord<656> {
  static constexpr u32 kLabelSize = 100;
  auto vtable() const { return Field<u32, 0>(); }
  // 1 once the controller has made the screen current; its input runs only then.
  auto entered() const { return Field<u32, 8>(); }
  // While set, the screen's step swallows the pad edges instead of handling input.
  auto input_blocked() const { return Field<u8, 12>(); }
  auto step() const { return Field<u8, 13>(); }
  auto elapsed() const { return Field<u32, 16>(); }
  auto ready() const { return Field<u32, 20>(); }
  // The prompt: item count (0 to 3 while open, 0xFF closed; read signed), cursor, the
  // second text's colour choice, its texts and labels, and the confirmed item (0xFF none).
  auto prompt_count() const { return Field<u8, 28>(); }
  auto prompt_cursor() const { return Field<s8, 29>(); }
  auto prompt_colour() const { return Field<u8, 30>(); }
  auto prompt_second() const { return Field<char[50], 31>(); }
  auto prompt_title() const { return Field<char[255], 81>(); }
  auto prompt_label0() const { return Field<char[kLabelSize], 336>(); }
  auto prompt_label1() const { return Field<char[kLabelSize], 436>(); }
  auto prompt_label2() const { return Field<char[kLabelSize], 536>(); }
  auto prompt_result() const { return Field<u8, 636>(); }
  // The screen that is to replace this one, or 0.
  auto successor() const { return Field<u32, 640>(); }
  auto first() const { return Field<s32, 644>(); }
  auto second() const { return Field<s32, 648>(); }
  // 1 while the screen is current; draw methods draw only then.
  auto state() const { return Field<u32, 652>(); }
};

}  // namespace qv::game
