/*
 * Turns a position and a texel rectangle into a widget's layout and its four corner texture
 * coordinates. The three placement functions share PlaceSprite and differ only in the scale cell
 * they read and in whether the rectangle is inset. The layout is computed first, then
 * BuildFrameGeometry divides the corners by the size of the widget's current picture, so the
 * texture has to be set before a placement.
 */
#include "game/options/sprite_placement.h"

#include <bit>

#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "game/options/image_data.h"
#include "game/options/widget.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kDefaultFrameSlot = 20;

f32 Scaled(Env& g, f32 scale, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value * scale));
}

f32 Abs(f32 value, f32 zero) {
  return value < zero ? -value : value;
}

// The three steps every placement takes, the geometry builder passed in.
template <auto kBuild>
void PlaceSprite(Env& g, Guest<Drawable> self, f32 scale, f32 x, f32 y, f32 u, f32 v, f32 w,
                 f32 h) {
  // The layout gets the scaled size but the position as given.
  const f32 sw = Scaled(g, scale, w);
  const f32 sh = Scaled(g, scale, h);
  g.Call(sym::game::FrontEndComputeLayout, self.address, x, y, sw, sh);
  const s32 flag = w > g[kFloatZero] ? 1 : 0;
  // The rectangle is handed on from its far v edge with the height negated. For v 18 and h 8 at
  // scale 1, v runs from 26 back to 18.
  const f32 sv = Scaled(g, scale, cpu::ApplyPrecision(g.ctx, f64{v} + h));
  kBuild(g, self, Scaled(g, scale, u), sv, sw, -sh, flag);
}

}  // namespace

void WidgetPlaceSprite(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
  PlaceSprite<BuildFrameGeometry>(g, self, g[kAtlasScale], x, y, u, v, w, h);
}

void WidgetPlaceSpriteAlt(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
  PlaceSprite<BuildFrameGeometry>(g, self, g[kAtlasScaleAlt], x, y, u, v, w, h);
}

void WidgetPlaceSpriteInset(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 w,
                            f32 h) {
  PlaceSprite<BuildFrameGeometryInset>(g, self, g[kAtlasScale], x, y, u, v, w, h);
}

void BuildFrameGeometry(Env& g, Guest<Drawable> self, f32 us, f32 vs, f32 du, f32 dv, s32 flag) {
  const f32 zero = g[kFloatZero];
  // With w and h both positive, du > 0 and dv < 0 give differ 1, equal to flag 1, and the order
  // stays. A negative h makes dv positive, so differ is 0 against flag 1, and corners 1 and 3 are
  // exchanged.
  const s32 differ = ((du > zero && dv < zero) || (du < zero && dv > zero)) ? 1 : 0;
  const f32 u_end = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{us} + du));
  const f32 v_end = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{vs} + dv));
  f32 corners[8] = {us, vs, u_end, vs, u_end, v_end, us, v_end};
  if (differ != flag) {
    corners[2] = us;
    corners[3] = v_end;
    corners[6] = u_end;
    corners[7] = vs;
  }
  const u32 texture = g[self].texture();
  // Both early returns come before any write, so the old coordinates survive, and a zero size is
  // never divided by.
  if (texture == 0) return;
  const Raster raster = g[Guest<Raster>{g[Guest<Texture>{texture}].raster()}];
  const s32 width = raster.width();
  const s32 height = raster.height();
  if (width == 0 || height == 0) return;
  u32 words[8];
  for (u32 i = 0; i < 8; ++i) {
    const f64 size = static_cast<f64>(i % 2 == 0 ? width : height);
    // The setter takes raw words, so the float's bits are passed on, not its value converted to an
    // integer.
    words[i] = std::bit_cast<u32>(
        static_cast<f32>(cpu::ApplyPrecision(g.ctx, Abs(corners[i], zero) / size)));
  }
  WidgetSetParams(g, Guest<TexCoordQuad>{g[self].tex_coords().Address()}, words[0], words[1],
                  words[2], words[3], words[4], words[5], words[6], words[7]);
}

void BuildFrameGeometryInset(Env& g, Guest<Drawable> self, f32 us, f32 vs, f32 du, f32 dv,
                             s32 flag) {
  const f32 zero = g[kFloatZero];
  // Each edge moves one scaled unit inward: 4 over 16 becomes 5 over 14, and 16 over -16 becomes
  // 15 over -14. A zero extent counts as negative and becomes 2.
  const auto shrink = [&](f32& start, f32& extent) {
    const bool positive = extent > zero;
    start = static_cast<f32>(start + (positive ? 1.0 : -1.0));
    extent = static_cast<f32>(extent + (positive ? -2.0 : 2.0));
  };
  shrink(us, du);
  shrink(vs, dv);
  BuildFrameGeometry(g, self, us, vs, du, dv, flag);
}

void WidgetSetDefaultFrame(Env& g, Guest<Drawable> self) {
  // The slot goes first because the placement normalises by that slot's picture: on a 32 x 32 one,
  // u ends at 8 / 32 = 0.25.
  WidgetSetValue(g, self, kDefaultFrameSlot);
  WidgetPlaceSprite(g, self, -1.0f, -1.0f, 0.0f, 18.0f, 8.0f, 8.0f);
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::WidgetPlaceSprite),
    QV_SYMBOL_ROW(Thiscall, game::WidgetPlaceSpriteAlt),
    QV_SYMBOL_ROW(Thiscall, game::WidgetPlaceSpriteInset),
    QV_SYMBOL_ROW(Thiscall, game::BuildFrameGeometry),
    QV_SYMBOL_ROW(Thiscall, game::BuildFrameGeometryInset),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetDefaultFrame),
};
// clang-format on

}  // namespace
}  // namespace qv::game
