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
  // 255 once a choice is taken.
  auto choice_taken() const { return Field<u8, 3880>(); }
};

// The staggered slides' velocities and positions (the title choices, the main list, the
// secondary list, whose sixth is advanced but places nothing) and the main list's
// slide-out index (5 at rest).
struct MenuSlides : GuestRecord<108> {
  auto title_velocities() const { return Field<f32[3], 0>(); }
  auto title_positions() const { return Field<f32[3], 12>(); }
  auto list_velocities() const { return Field<f32[4], 24>(); }
  auto list_positions() const { return Field<f32[4], 40>(); }
  auto out_index() const { return Field<u8, 56>(); }
  auto secondary_velocities() const { return Field<f32[6], 60>(); }
  auto secondary_positions() const { return Field<f32[6], 84>(); }
};

// The menu's animation timers (ms) and offsets, by the state that runs them.
struct MenuTimers : GuestRecord<84> {
  auto title_wait() const { return Field<u32, 0>(); }        // 1
  auto title_slide() const { return Field<u32, 4>(); }       // 3
  auto list_slide() const { return Field<u32, 8>(); }        // 20
  auto list_out() const { return Field<u32, 12>(); }         // 22
  auto list_out_offset() const { return Field<f32, 16>(); }  // 22
  auto choice_out() const { return Field<u32, 20>(); }       // 46
  auto choice_out_offsets() const { return Field<f32[3], 24>(); }
  auto title_delay() const { return Field<u32, 36>(); }  // 78
  auto back_out() const { return Field<u32, 40>(); }     // 82
  auto back_out_offsets() const { return Field<f32[3], 44>(); }
  auto secondary_out() const { return Field<u32, 56>(); }  // 86
  auto secondary_out_offsets() const { return Field<f32[3], 60>(); }
  auto secondary_slide() const { return Field<u32, 72>(); }  // 88
  auto collapse() const { return Field<u32, 76>(); }         // 92
  auto collapse_offset() const { return Field<f32, 80>(); }  // 92
};

// Entry with the item to start on (-1 the press-START title, 0 and 1 the title choices, 2
// to 5 the main list).
void MainMenuEnter(Env& g, Guest<MainMenu> self, u8 item);
// One frame of input: the prompt's step, then the choices while input is on, and the
// highlight.
void MainMenuInput(Env& g, Guest<MainMenu> self);
// One frame of the state machine that runs the animations and carries out the choices.
void MainMenuScreen(Env& g, Guest<MainMenu> self);
// Lays every widget out once, each left with the look byte 200, and turns the audio off.
void MainMenuBuild(Env& g, Guest<MainMenu> self);
// One frame of the logo letters' wave (while the screen is current; its clock runs always)
// and the game state code by whether the menu waits at the press-START title.
void MainMenuAnimateBackground(Env& g, Guest<MainMenu> self);
// Nothing while the screen is not current.
void DrawMainMenuScreen(Env& g, Guest<MainMenu> self);

}  // namespace qv::game
