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
  auto byte3864() const { return Field<u8, 3864>(); }
  auto word3868() const { return Field<u32, 3868>(); }
  // Set to 1 when a main-list item is carried out.
  auto item_done() const { return Field<u32, 3872>(); }
  // The lift of the backdrop panel over its base height.
  auto panel_lift() const { return Field<f32, 3876>(); }
};

// Lays every widget out once, each left with the look byte 200, and turns the audio off.
void MainMenuBuild(Env& g, Guest<MainMenu> self);
// One frame of the logo letters' wave (while the screen is current; its clock runs always)
// and the game state code by whether the menu waits at the press-START title.
void MainMenuAnimateBackground(Env& g, Guest<MainMenu> self);
// Nothing while the screen is not current.
void DrawMainMenuScreen(Env& g, Guest<MainMenu> self);

}  // namespace qv::game
