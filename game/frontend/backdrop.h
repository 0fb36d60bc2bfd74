#pragma once
// What most front-end screens draw behind and beside their own content: the backdrop, a
// gradient under a grid of tiles that drifts a little each frame, and the panel strip of
// five pairs shown side by side from the right.

#include "game/components/drawable.h"
#include "game/frontend/widgets.h"
#include "runtime/guest.h"

namespace qv::game {

// Embedded at +656 of the screens that have one.
struct PanelStrip : GuestRecord<804> {
  static constexpr u32 kPairs = 5;
  // The element of each pair placed after its box, at smaller x.
  auto a() const { return Field<Drawable[kPairs], 0>(); }
  // The box of each pair; its width sets the pair's room.
  auto b() const { return Field<Drawable[kPairs], 400>(); }
  // Bit i set while pair i is shown.
  auto shown() const { return Field<u32, 800>(); }
};

// The gradient from white at the top to light blue at the bottom over the whole screen, in
// the rectangle and corner-colour records the caller keeps on its frame.
void DrawScreenGradient(Env& g, u32 rect, Guest<CornerColours> colours);
// Black over the whole screen at the alpha, from records kept on the screen's own frame.
void DrawBlackBackdrop(Env& g, u32 self, u8 alpha);
// Draws the grid with the drawable as its tile, then moves the drift on.
void FrontEndDrawScreen(Env& g, u32 self);
// Shows pair i, its colours from the image's tables: A's by the pair, B's by j.
void FrontEndPlaceItems(Env& g, Guest<PanelStrip> self, u32 pair, u32 colour);
void FrontEndDrawPanels(Env& g, Guest<PanelStrip> self);

}  // namespace qv::game
