#pragma once
// The name entry screen: an on-screen keyboard of 44 keys (42 characters, erase and OK) on
// which the player types the name of a new game, with a caret, erasing and a confirmation
// prompt that stores the name in the progress record.

#include "game/components/drawable.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/panel_box.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// The base's +648 is the key cursor, 0 to 43 (row cursor / 11, column cursor % 11).
struct NameEntryScreen : GuestRecord<2816> {
  static constexpr u32 kNameLength = 10;
  static constexpr u32 kWidgets = 10;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  // Widget k at +1464 + 80k: w1 the backdrop, w2 the name position's marker, w3 a typed
  // character's glyph, w4 a key's glyph, w5 the key cursor, w6 and w7 the two labels.
  auto widgets() const { return Field<Drawable[kWidgets], 1464>(); }
  auto name_box() const { return Field<PanelBox, 2264>(); }
  auto keyboard_box() const { return Field<PanelBox, 2500>(); }
  // While not 0 the update ignores the pad; nothing sets it.
  auto input_off() const { return Field<u32, 2736>(); }
  auto word2740() const { return Field<u32, 2740>(); }
  auto name() const { return Field<char[kNameLength + 1], 2748>(); }
  // The key each character of the name was typed with.
  auto key_indices() const { return Field<u8[kNameLength], 2759>(); }
  // Key k (0 to 41) types character k.
  auto keys() const { return Field<char[46], 2769>(); }
  // Where the next character goes, 0 to 9.
  auto caret() const { return Field<s8, 2815>(); }
};

// Resets the name to the default and lays the widgets out.
void NameEntrySetUp(Env& g, Guest<NameEntryScreen> self);
void NameEntryUpdate(Env& g, Guest<NameEntryScreen> self);
// The keyboard, the name and the cursors while the screen is current; the shared text
// placement in every frame.
void DrawNameEntry(Env& g, Guest<NameEntryScreen> self);
// The typing cue: 7 with `flag` set, else 5.
void NameEntryPlayKeyCue(Env& g, Guest<NameEntryScreen> self, u32 flag);

inline constexpr auto& ScreenGetStateFwdH = ForwardTo<sym::game::ScreenGetState>;

}  // namespace qv::game
