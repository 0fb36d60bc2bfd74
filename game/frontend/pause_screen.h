#pragma once
// The pause screen shown over a running level: its record, the slides' words, and its
// entry, input, slides with the close action, and drawing.

#include "game/components/drawable.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

struct PauseScreen : GuestRecord<2120> {
  static constexpr u32 kWidgets = 3;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  // Row 0 holds the quit prompt's panel.
  auto panels() const { return Field<PanelStrip, 656>(); }
  // w0 the title, w1 continue, w2 quit.
  auto widgets() const { return Field<Drawable[kWidgets], 1464>(); }
  auto byte2104() const { return Field<u8, 2104>(); }
  auto word2108() const { return Field<u32, 2108>(); }
  auto float2112() const { return Field<f32, 2112>(); }
  // 0 or 100 go on playing, 101 quit to the menus.
  auto close_action() const { return Field<u8, 2116>(); }
};

// The three items' base x, their opening and their closing offsets.
struct PauseSlides : GuestRecord<36> {
  auto base_x() const { return Field<f32[3], 0>(); }
  auto open_offsets() const { return Field<f32[3], 12>(); }
  auto close_offsets() const { return Field<f32[3], 24>(); }
};

// `item` is not read.
void PauseScreenEnter(Env& g, Guest<PauseScreen> self, u8 item);
inline constexpr auto& PauseScreenGetState = ForwardTo<sym::game::ScreenGetState>;
// The prompt's step comes first: while the prompt is open it has taken the pad's edges.
void PauseScreenInput(Env& g, Guest<PauseScreen> self);
// The opening and closing slides over 400 ms, and once closed the close action's request.
void PauseScreenUpdate(Env& g, Guest<PauseScreen> self);
void PauseScreenDraw(Env& g, Guest<PauseScreen> self);

}  // namespace qv::game
