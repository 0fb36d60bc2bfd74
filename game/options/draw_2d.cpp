/*
 * Opens and closes the front end's 2-D drawing and draws its quads through one shared node and one
 * shared paint. OptionsApplyValues sets the render states and pushes a transform fitted to the
 * view camera's window; OptionsSetDefaults sets the closing states and pops it, so quads belong
 * between the two. Each quad function empties the node, adds one shape, sets the paint and fills
 * or strokes. The node and paint are read from kQuadNode and kQuadPaint and must have been created
 * before the first quad.
 */
#include "game/options/draw_2d.h"

#include <span>

#include "engine/fonts/paint.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/device_pixels.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/screen_fade.h"
#include "game/options/image_data.h"
#include "game/options/text.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// The level whose view the camera's clip distances are set for, and the distances.
constexpr u32 kCloseViewLevel = 32;
constexpr f32 kCloseViewFarClip = 1000.0f;
constexpr f32 kCloseViewNearClip = 0.7f;
constexpr f32 kCloseViewDepth = 1.05f;
// The full-screen quad's rectangle, past the edges.
constexpr f32 kFullScreenStart = -0.05f;
// From -0.05 a size of 1.1 reaches 1.05, so the quad passes each edge by 0.05.
constexpr f32 kFullScreenSize = 1.1f;

struct RenderState {
  u32 state, value;
};
// Pairs of state and value, sent in the order written.
constexpr RenderState kOpenStates[] = {{8, 0},  {6, 0},  {7, 2},  {9, 1},
                                       {12, 1}, {10, 5}, {11, 6}, {1, 0}};
// States 10, 11 and 1 are not in this list and keep the values the opening gave them.
constexpr RenderState kCloseStates[] = {{8, 1}, {6, 1}, {7, 2}, {9, 2}, {12, 1}};
constexpr u8 kOpaque = 255;
constexpr u32 kFrameObjectWord = 4;

// Sums and products are worked out in f64 and come through here, where the guest context's
// precision is applied before the value becomes an f32.
f32 F(Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

void SetStates(Env& g, std::span<const RenderState> states) {
  for (const RenderState& s : states) g.Call(sym::game::EngineSetRenderState, s.state, s.value);
}

// The paint takes four addresses, one for each corner, from a block of four 4-byte colours.
void SetCornerColours(Env& g, u32 paint, u32 colours) {
  g.Call(sym::game::PaintSetColours, paint, colours, colours + 4, colours + 8, colours + 12);
}

// The untextured quads: the rectangle given by `rect`, filled or outlined.
template <class Rect>
void DrawUntextured(Env& g, Guest<QuadColours> colours, f32 factor, Rect rect) {
  // The shape comes from `rect`, which is handed the node after it has been emptied. The node is
  // compacted again only once the fill or stroke has used it.
  const u32 node = g[kQuadNode];
  const u32 paint = g[kQuadPaint];
  g.Call(sym::game::PathMakeEditable, node);
  g.Call(sym::game::PathReset, node);
  rect(node);
  SetCornerColours(g, paint, colours.address);
  // The factor both picks the outline and sets its width. With a line factor of 0.5, a factor of
  // 0.25 strokes at a half width of 0.125; zero fills.
  if (factor != g[kFloatZero]) {
    g[Guest<Paint>{paint}].half_width() = F(g, f64{factor} * g[kQuadLineFactor]);
    g.Call(sym::game::PathStroke, node, paint);
  } else {
    g.Call(sym::game::PathFill, node, paint);
  }
  g.Call(sym::game::PathMakeCompact, node);
}

}  // namespace

void OptionsApplyValues(Env& g) {
  const u32 camera_address = g[kViewCamera];
  if (camera_address == 0) return;
  const Camera camera = g[Guest<Camera>{camera_address}];
  const f32 one = g[kFloatOne];
  const f32 near_clip = camera.near_clip();
  // The depth handed on is the near clip plus one, 1.5 for a near clip of 0.5. It is sent only
  // when the near clip differs from the last one sent.
  if (near_clip != g[kLastNearClip]) {
    g.Call(sym::game::SetPositiveFloatParam, F(g, f64{near_clip} + one));
    g[kLastNearClip] = near_clip;
  }
  // Comes after the near-clip step, so that on this level 1.05 is the last depth handed over.
  if (g.Load<u32>(kCurrentLevelNumber) == kCloseViewLevel && CurrentWorldRoot(g).address != 0) {
    g.Call(sym::game::CameraStateSetFarClip, kCloseViewFarClip);
    g.Call(sym::game::CameraStateSetNearClip, kCloseViewNearClip);
    g.Call(sym::game::SetPositiveFloatParam, kCloseViewDepth);
  }
  const f64 w = camera.window_x();
  const f64 h = camera.window_y();
  const f32 vertical = g[kView2DVertical];
  const f32 divisor = g[kView2DDivisor];
  // The offset centres the scaled frame. A window of 0.5 by 0.75, a vertical factor of -1 and a
  // divisor of 2 give scales of 0.5 and -0.75, and offsets of (1 - 0.5) / 2 = 0.25 and (1 + 0.75)
  // / 2 = 0.875. The negative scale turns y over, and the larger offset brings the frame back into
  // view.
  g[kView2DScaleX] = F(g, one * w);
  g[kView2DScaleY] = F(g, h * vertical);
  g[kView2DOffsetX] = F(g, (one - F(g, w * one)) / divisor);
  g[kView2DOffsetY] = F(g, (one - F(g, h * vertical)) / divisor);
  SetStates(g, kOpenStates);
  // The push keeps the transform that was current, for the pop in OptionsSetDefaults to bring
  // back.
  g.Call(sym::game::CtmPush);
  g.Call(sym::game::CtmLoadIdentity);
  g.Call(sym::game::CtmTranslate, f32{g[kView2DOffsetX]}, f32{g[kView2DOffsetY]});
  g.Call(sym::game::CtmScale, f32{g[kView2DScaleX]}, f32{g[kView2DScaleY]});
  SetDrawColour(g, kOpaque, kOpaque, kOpaque, kOpaque);
  g.Call(sym::game::SelectSlotIfPresent, u8{0});
  g.Call(sym::game::SetGlobalColour, u8{0}, u8{0}, u8{0}, u8{0});
}

void OptionsSetDefaults(Env& g) {
  SetStates(g, kCloseStates);
  ClearTextFlag(g);
  g.Call(sym::game::CtmPop);
}

void DrawTexturedQuad(Env& g, Guest<Drawable> placement, u32 colour, Guest<TexCoordQuad> coords,
                      u32 texture, f32 scale_x, f32 scale_y) {
  const u32 node = g[kQuadNode];
  const u32 paint = g[kQuadPaint];
  g.Call(sym::game::PathMakeEditable, node);
  g.Call(sym::game::PathReset, node);
  // Compacted before the test below, so a call that draws nothing still leaves the shared node
  // empty and closed.
  g.Call(sym::game::PathMakeCompact, node);
  if (placement.address == 0 || colour == 0 || texture == 0) return;
  g.Call(sym::game::PathMakeEditable, node);
  GuestFrame frame(g, 0, Rgba::kSize);
  const ScreenFadeState fade = g[kScreenFade];
  u32 corner = colour;
  // The faded colour is built in a frame local, so the caller's colour stays as it was. An alpha
  // of 200 at fade level 128 gives 200 x 128 / 255 = 100.4, cut to 100.
  if (fade.second_level_flag() != 0) {
    corner = frame.Local(kFrameObjectWord + Rgba::kSize, Rgba::kSize);
    const Rgba from = g[Guest<Rgba>{colour}];
    const Rgba to = g[Guest<Rgba>{corner}];
    to.red() = u8{from.red()};
    to.green() = u8{from.green()};
    to.blue() = u8{from.blue()};
    const u32 faded = u32{from.alpha()} * fade.second_level();
    to.alpha() = static_cast<u8>(Ftol(static_cast<f64>(faded) / g.Load<f32>(k2DColourOffsetStore)));
  }
  g.Call(sym::game::PaintSetColours, paint, corner, corner, corner, corner);
  const Drawable p = g[placement];
  // The two scales stretch the size alone; the corner at x, y stays where it is.
  g.Call(sym::game::PathRect, node, f32{p.x()}, f32{p.y()}, F(g, f64{p.x_scale()} * scale_x),
         F(g, f64{p.y_scale()} * scale_y));
  const u32 c = coords.address;
  g.Call(sym::game::PaintSetUVs, paint, c, c + 8, c + 16, c + 24);
  g.Call(sym::game::PaintSetTexture, paint, texture);
  g.Call(sym::game::PathFill, node, paint);
  // The paint is shared with the untextured quads, which set no texture themselves, so this one
  // must be taken off before they use it.
  g.Call(sym::game::PaintSetTexture, paint, 0u);
  g.Call(sym::game::PathMakeCompact, node);
}

void DrawWidgetGraphics(Env& g, Guest<Drawable> placement, Guest<QuadColours> colours, f32 factor) {
  DrawUntextured(g, colours, factor, [&](u32 node) {
    const Drawable p = g[placement];
    const f32 zero = g[kFloatZero];
    const f32 one = g[kFloatOne];
    // The four values must match exactly. A placement of (0, 0, 1, 0.5) is drawn as it stands.
    if (p.x() == zero && p.y() == zero && p.x_scale() == one && p.y_scale() == one) {
      g.Call(sym::game::PathRect, node, kFullScreenStart, kFullScreenStart, kFullScreenSize,
             kFullScreenSize);
    } else {
      g.Call(sym::game::PathRect, node, f32{p.x()}, f32{p.y()}, f32{p.x_scale()}, f32{p.y_scale()});
    }
  });
}

void DrawTextBlock(Env& g, Guest<Drawable> placement, f32 corner, Guest<QuadColours> colours,
                   f32 factor) {
  DrawUntextured(g, colours, factor, [&](u32 node) {
    const Drawable p = g[placement];
    g.Call(sym::game::PathRoundRect, node, f32{p.x()}, f32{p.y()}, f32{p.x_scale()},
           f32{p.y_scale()}, corner);
  });
}

// Sets each byte to 255, which makes the corners opaque white, and returns the address it was
// given.
u32 QuadColoursSetWhite(Env& g, Guest<QuadColours> self) {
  GuestMemset(g, self.address, kOpaque, QuadColours::kSize);
  return self.address;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OptionsApplyValues),
    QV_SYMBOL_ROW(Cdecl, game::OptionsSetDefaults),
    QV_SYMBOL_ROW(Cdecl, game::DrawTexturedQuad),
    QV_SYMBOL_ROW(Cdecl, game::DrawWidgetGraphics),
    QV_SYMBOL_ROW(Cdecl, game::DrawTextBlock),
    QV_SYMBOL_ROW(Thiscall, game::QuadColoursSetWhite),
};
// clang-format on

}  // namespace
}  // namespace qv::game
