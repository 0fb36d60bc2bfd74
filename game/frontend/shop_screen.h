#pragma once
// The shop screen, where points buy four goods laid out two by two: its record, the layout
// words, and its set-up, input (with the button sequence that fills the first three goods),
// state machine, drawing and forwarders.

#include "game/components/drawable.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/panel_box.h"
#include "runtime/guest.h"

namespace qv::game {

struct ShopScreen : GuestRecord<2820> {
  static constexpr u32 kGoods = 4;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  auto title() const { return Field<Drawable, 1544>(); }
  auto goods() const { return Field<Drawable[kGoods], 1624>(); }
  // Drawn three times for every good.
  auto stamp() const { return Field<Drawable, 1944>(); }
  auto box_a() const { return Field<PanelBox, 2344>(); }
  auto box_b() const { return Field<PanelBox, 2580>(); }
  // The screen's copies of goods 0 to 2's counts.
  auto counts() const { return Field<u8[3], 2816>(); }
};

// Positions (x, y) and picture rectangles (u, v, width, height) of the title, the goods and
// the stamp's three draws per good.
struct ShopLayout : GuestRecord<192> {
  auto title_position() const { return Field<f32[2], 0x00>(); }
  auto title_rect() const { return Field<u8[4], 0x08>(); }
  auto good_positions() const { return Field<f32[8], 0x0C>(); }
  auto good_rects() const { return Field<u8[16], 0x2C>(); }
  auto stamp_positions_a() const { return Field<f32[8], 0x3C>(); }
  auto stamp_rects_a() const { return Field<u8[16], 0x5C>(); }
  auto stamp_positions_b() const { return Field<f32[8], 0x6C>(); }
  auto stamp_positions_c() const { return Field<f32[8], 0x8C>(); }
  auto stamp_rects_b() const { return Field<u8[16], 0xAC>(); }
  auto stamp_rect_c() const { return Field<u8[4], 0xBC>(); }
};

// The eight presses that fill goods 0 to 2, one bit each. Their order is this program's own
// choice: only the real game could confirm it.
inline constexpr u32 kShopSequence[8] = {0x100, 0x100, 0x200, 0x200, 0x100, 0x200, 0x100, 0x200};

void ShopScreenBuild(Env& g, Guest<ShopScreen> self);
void ShopScreenInput(Env& g, Guest<ShopScreen> self);
void ShopScreenUpdate(Env& g, Guest<ShopScreen> self);
void ShopScreenDraw(Env& g, Guest<ShopScreen> self);
inline constexpr auto& ShopScreenGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ShopScreenResetState = ForwardTo<sym::game::ScreenResetState>;

}  // namespace qv::game
