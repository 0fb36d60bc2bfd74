#pragma once
// The main menu screen: its record, and its drawing of a frame.

#include "game/components/drawable.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

struct MainMenu : GuestRecord<3884> {
  static constexpr u32 kWidgets = 30;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  // Widget k is the menu's wk: w0 and w1 the title, w3 to w8 the title pieces and the main
  // list, w16 to w19 the drifting drawables, w20 to w28 the logo.
  auto widgets() const { return Field<Drawable[kWidgets], 1464>(); }
};

// Nothing while the screen is not current.
void DrawMainMenuScreen(Env& g, Guest<MainMenu> self);

}  // namespace qv::game
