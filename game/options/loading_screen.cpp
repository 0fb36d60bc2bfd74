/*
 * Sets up, places and draws three loading widgets as one whole frame per call. Placing runs on
 * every call and gives the bar its full width and texture coordinates again; the cut then shrinks
 * those values in place, so placing has to come first. The set-up bits persist between calls, so a
 * widget is initialised once.
 */
#include "game/options/loading_screen.h"

#include <bit>

#include "game/common/guest_frame.h"
#include "game/components/drawable.h"
#include "game/options/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/components.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr s32 kFallbackSlot = 6;
constexpr u32 kLevelsShown = 120;
constexpr u32 kClearColour = 1;
constexpr u32 kClearDepth = 2;
constexpr u32 kFrameObjectWord = 4;
constexpr u32 kColourBytes = 4;

struct Placement {
  u32 widget;
  u32 set_up_bit;
  f32 x, y, u, v, w, h;
};
constexpr Placement kPlacements[] = {
    {kLoadingIcon, 1u << 0, 0.44f, 0.08f, 26.0f, 8.0f, 6.0f, 6.0f},
    {kLoadingBar, 1u << 1, 0.6f, 0.13f, 0.0f, 29.0f, 14.0f, 3.0f},
    {kLoadingBarFrame, 1u << 2, 0.6f, 0.13f, 18.0f, 26.0f, 14.0f, 3.0f},
};

// The bar is cut to the level, not squeezed: its width and the u of corners 1 and 2 move
// toward u0 in the same proportion.
void CutBar(Env& g, u32 level) {
  const Drawable bar = g[Guest<Drawable>{kLoadingBar}];
  // With a quantum of 100, level 50 halves the width and moves a right-hand u from u0 + 0.4 to u0
  // + 0.2.
  const f64 quantum = g[kSizeQuantum];
  const f64 l = static_cast<f64>(level);
  const f64 w = cpu::ApplyPrecision(g.ctx, f64{bar.x_scale()} * l);
  bar.x_scale() = static_cast<f32>(cpu::ApplyPrecision(g.ctx, w / quantum));
  // A corner takes two words, u first, so the u of corner 1 is word 2 and that of corner 2 is word
  // 4.
  const auto words = bar.tex_coords().words();
  const f64 u0 = std::bit_cast<f32>(u32{words[0]});
  for (const u32 corner : {1u, 2u}) {
    const f64 u = std::bit_cast<f32>(u32{words[2 * corner]});
    const f64 span = cpu::ApplyPrecision(g.ctx, l * cpu::ApplyPrecision(g.ctx, u - u0));
    const f64 cut = cpu::ApplyPrecision(g.ctx, u0 + cpu::ApplyPrecision(g.ctx, span / quantum));
    words[2 * corner] = std::bit_cast<u32>(static_cast<f32>(cut));
  }
}

}  // namespace

void UpdatePlayerPanel(Env& g, u32 level) {
  for (const Placement& p : kPlacements) {
    if ((g[kLoadingSetUp] & p.set_up_bit) == 0) {
      g[kLoadingSetUp] = g[kLoadingSetUp] | p.set_up_bit;
      g.Call(sym::game::InitSpriteDefaults, p.widget);
    }
    // Tested on every call, not just at set-up, so a widget whose texture is 0 again gets the
    // fallback again.
    if (g[Guest<Drawable>{p.widget}].texture() == 0) {
      g.Call(sym::game::WidgetSetValue, p.widget, kFallbackSlot);
    }
  }
  for (const Placement& p : kPlacements) {
    g.Call(sym::game::WidgetPlaceSprite, p.widget, p.x, p.y, p.u, p.v, p.w, p.h);
  }
  const u32 camera = g[kViewCamera];
  // Only the low byte counts: 300 becomes 44 and is drawn, 376 becomes 120 and is not.
  level &= 0xFF;
  if (camera == 0 || level >= kLevelsShown) return;
  g.Call(sym::game::OptionsApplyValues);
  g[kLoadingLevel] = level;
  {
    GuestFrame frame(g, 0, kColourBytes);
    // The clear takes the colour by address, so the zero word has to stay in guest memory until
    // both clears have run.
    const u32 colour = frame.Local(kFrameObjectWord + kColourBytes, kColourBytes);
    g.Store<u32>(colour, 0);
    g.Call(sym::game::CameraClear, camera, colour, kClearColour);
    g.Call(sym::game::CameraClear, camera, colour, kClearDepth);
  }
  g.Call(sym::game::CameraBeginUpdate, camera);
  g.Call(sym::game::WidgetDraw, kLoadingBarFrame);
  CutBar(g, level);
  g.Call(sym::game::WidgetDraw, kLoadingBar);
  g.Call(sym::game::WidgetDraw, kLoadingIcon);
  g.Call(sym::game::CameraEndUpdate, camera);
  g.Call(sym::game::PresentCamera, camera);
  g.Call(sym::game::OptionsSetDefaults);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UpdatePlayerPanel),
};

}  // namespace
}  // namespace qv::game
