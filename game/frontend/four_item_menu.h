#pragma once
// The four-item menu between levels: its record, its start and input, the return from play
// that rebuilds the front end around it, its update that turns the chosen item into a
// request, and its drawing.
// A start item outside the four highlights none.

#include "game/components/drawable.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// The base's `step` is the sub-state, `ready` the input switch, `second` the item cursor
// (0 to 3, -1 while stepping back).
struct FourItemMenu : GuestRecord<3068> {
  static constexpr u32 kRowCount = 8;
  static constexpr u32 kItems = 4;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  // Rows 1 to 4 are the four items.
  auto rows() const { return Field<Drawable[kRowCount], 1464>(); }
  auto banner() const { return Field<Drawable, 2104>(); }
  auto word3064() const { return Field<u32, 3064>(); }
  Drawable Item(u32 k) const { return rows()[k + 1]; }
};

void StartFourItemMenu(Env& g, Guest<FourItemMenu> self, u8 item);
// The prompt's step comes first; the edges are taken only while the menu is ready.
void HandleFourItemMenuInput(Env& g, Guest<FourItemMenu> self);
// Ends the running level (its number kept for the timed prompt) and leaves the menu to close
// on its next update.
void ReturnToFourItemMenu(Env& g, Guest<FourItemMenu> self);
void UpdateFourItemMenu(Env& g, Guest<FourItemMenu> self);
void DrawFourItemMenu(Env& g, Guest<FourItemMenu> self);

}  // namespace qv::game
