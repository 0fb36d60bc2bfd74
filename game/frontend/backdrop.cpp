/*
 * Draws a gradient and thirty moving tiles behind a screen, and lays out a strip of panel pairs.
 * The grid's position lives in two scroll values in guest memory that FrontEndDrawScreen reads for
 * drawing and then advances, so a call shows the position the previous one left. For the strip,
 * FrontEndPlaceItems colours a pair and sets its bit in the shown mask, and FrontEndDrawPanels
 * walks that mask to place and draw the pairs.
 */
#include "game/frontend/backdrop.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kFirstRow = -2;
constexpr s32 kLastRow = 3;
constexpr s32 kColumns = 5;
constexpr f64 kDrift = 0.1;
// Where the grid starts again once it has drifted a tile pitch.
constexpr f32 kRestartX = -256.0f;
constexpr f32 kRestartY = 480.0f;
constexpr s32 kPanelValue = 7;
constexpr f32 kPanelStartX = 0.92f;
constexpr f32 kBoxY = 0.08f;
constexpr f32 kElementY = 0.065f;
constexpr u32 kLocalBytes = 32;
// A whole drawable below the colour record.
constexpr u32 kBlackLocalBytes = 100;

Real Image(const Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}

void Place(Env& g, u32 drawable, f32 x, f32 y) {
  g.Call(sym::game::ForwardSetValues, drawable, std::bit_cast<u32>(x), std::bit_cast<u32>(y));
  g.Call(sym::game::WidgetDraw, drawable);
}

void Colour(Env& g, u32 drawable, u32 entry) {
  const auto byte = [&](u32 k) { return static_cast<f32>(g.Load<u8>(entry + k)); };
  g.Call(sym::game::WidgetSetValue, drawable, kPanelValue);
  g.Call(sym::game::WidgetPlaceSpriteInset, drawable, -1.0f, -1.0f, byte(0), byte(1), byte(2),
         byte(3));
}

}  // namespace

void DrawScreenGradient(Env& g, u32 rect, Guest<CornerColours> colours) {
  g.Call(sym::game::WidgetResetScale, rect);
  g.Call(sym::game::WidgetSetCornerColours, colours.address, u8{255}, u8{255}, u8{255}, u8{255});
  const CornerColours c = g[colours];
  // Only the colour bytes of corners 2 and 3 change; their fourth byte keeps the 255 set above.
  for (const u32 corner : {2u, 3u}) {
    c.bytes()[4 * corner + 0] = 136;
    c.bytes()[4 * corner + 1] = 196;
    c.bytes()[4 * corner + 2] = 239;
  }
  g.Call(sym::game::DrawWidgetGraphics, rect, colours.address, 0.0f);
}

void DrawBlackBackdrop(Env& g, u32 self, u8 alpha) {
  GuestFrame frame(g, self, kBlackLocalBytes);
  const Guest<CornerColours> colours{frame.Local(20, CornerColours::kSize)};
  const u32 rect = frame.Local(kBlackLocalBytes, Drawable::kSize);
  g.Call(sym::game::WidgetResetScale, rect);
  g.Call(sym::game::WidgetSetCornerColours, colours.address, u8{0}, u8{0}, u8{0}, alpha);
  g.Call(sym::game::DrawWidgetGraphics, rect, colours.address, 0.0f);
}

void FrontEndDrawScreen(Env& g, u32 self) {
  {
    GuestFrame frame(g, self, kLocalBytes);
    const Guest<CornerColours> colours{frame.Local(20, 16)};
    const u32 rect = frame.Local(36, 16);
    DrawScreenGradient(g, rect, colours);
  }
  const Real pitch = Image(g, kBackdropTilePitch);
  const Real dx = Image(g, kScreenWidthDivisor);
  const Real dy = Image(g, kScreenHeightDivisor);
  for (s32 j = kFirstRow; j <= kLastRow; ++j) {
    for (s32 i = 0; i < kColumns; ++i) {
      const Real across = pitch * static_cast<f64>(i);
      const Real x =
          (Image(g, kBackdropRowStep) * static_cast<f64>(j) + Image(g, kBackdropScrollX)) / dx +
          across / dx;
      // The column offset is added to x and taken from y, so a row of tiles runs diagonally. With
      // pitch 0.25, row step 0.5, divisors 2 and 4 and scroll 0 and 1, row -2 column 1 lands at x
      // = -0.5 + 0.125 = -0.375 and y = 0.75 / 4 = 0.1875.
      const Real y = (Image(g, kBackdropScrollY) - across) / dy;
      Place(g, self, x.Single(), y.Single());
    }
  }
  g[kBackdropScrollX] =
      (Image(g, kBackdropScrollX) + Image(g, kPatchFactorThree) * kDrift).Single();
  g[kBackdropScrollY] = (Image(g, kBackdropScrollY) - kDrift).Single();
  // Tests the stored value, already rounded to f32; a scroll equal to the pitch does not restart.
  if (Image(g, kBackdropScrollX).value() > pitch.value()) {
    // One 64-bit store sets both: x is the low half and y the high half, which needs
    // kBackdropScrollY to lie four bytes after kBackdropScrollX.
    g.Store<u64>(kBackdropScrollX.address,
                 u64{std::bit_cast<u32>(kRestartY)} << 32 | std::bit_cast<u32>(kRestartX));
  }
}

void FrontEndPlaceItems(Env& g, Guest<PanelStrip> self, u32 pair, u32 colour) {
  const PanelStrip s = g[self];
  // The remainder only keeps the shift in range; pair still has to be below kPairs to index the
  // arrays.
  s.shown() = s.shown() | (1u << (pair % 32));
  Colour(g, s.a()[pair].Address(), kPanelColoursA + 4 * pair);
  Colour(g, s.b()[pair].Address(), kPanelColoursB + 4 * colour);
}

void FrontEndDrawPanels(Env& g, Guest<PanelStrip> self) {
  const PanelStrip s = g[self];
  f32 x = kPanelStartX;
  // Counts 4 down to 0: the test sees the old value and the body the lowered one, so the unsigned
  // index never wraps inside the loop.
  for (u32 pair = PanelStrip::kPairs; pair-- > 0;) {
    if ((s.shown() & (1u << pair)) == 0) continue;
    const Drawable box = s.b()[pair];
    // The box's width comes off x before the box is placed, so its room ends where x stood: 0.92 -
    // 0.125 = 0.795. x is rounded to f32 after each step, and merging the steps could change the
    // last bits.
    x = (Load(g, x) - Load(g, box.x_scale())).Single();
    Place(g, box.Address(), x, kBoxY);
    x = (Load(g, x) - Image(g, kPromptTextInset)).Single();
    Place(g, s.a()[pair].Address(), x, kElementY);
    x = (Load(g, x) - Image(g, kPromptHeightMargin)).Single();
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::FrontEndDrawScreen),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndPlaceItems),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndDrawPanels),
};

}  // namespace
}  // namespace qv::game
