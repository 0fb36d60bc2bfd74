/*
 * Draws a string as textured quads, one per byte, through the paint's vertex slots.
 * BitmapFontDrawString sets up a pushed matrix in which the text is one unit high, fills four
 * slots per glyph with WriteCorner, and hands them to DrawBatch when the raster changes, the batch
 * is full or the string ends. The pen runs in the same unit, so the height enters through the
 * matrix and once more when the caller's position is moved. The push and the pop must stay paired
 * around the drawing.
 */
#include "engine/fonts/bitmap_text.h"

#include "engine/fonts/camera_2d.h"
#include "engine/fonts/ctm_stack.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/paint.h"
#include "engine/fonts/text.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"

namespace qv::game {
namespace {

// Fewer indices than this let one more quad into the batch: 64 quads at most.
constexpr u32 kBatchIndexLimit = 379;
constexpr u32 kIndicesPerQuad = 6;
constexpr u32 kVerticesPerQuad = 4;
// Immediate-mode flags of text batches.
constexpr u32 kTextTransformFlags = 5;

// Leaves the colour alone: the caller writes it only when the paint's colours vary, and otherwise
// the slot keeps the colour it had.
void WriteCorner(const Immediate3DVertex& v, f32 x, f32 y, f32 z, f32 u, f32 tv) {
  v.x() = x;
  v.y() = y;
  v.z() = z;
  v.u() = u;
  v.v() = tv;
}

}  // namespace

Guest<Font> BitmapFontDrawString(Env& g, Guest<Font> font, u32 string, f32 height, u32 position,
                                 u32 paint_address) {
  if (!font) return {};
  const f32 z = Module2DBlock(g).depth();
  // A refused push would leave the translations on the caller's level for the pop to take.
  if (!CtmPush(g)) return {};
  const Font f = g[font];
  CtmTranslate(g, g.Load<f32>(position), g.Load<f32>(position + 4));
  CtmScale(g, height, height);
  CtmTranslate(g, 0.0f, -f32{f.baseline()});
  // Taken once, after the three transforms, and shared by each batch of the string.
  const Guest<Matrix> matrix = Get2DToWorldMatrix(g);
  // Measured at height 1, the pen's unit, so pen * inverse gives the fraction of the string: with
  // a total of 2, a pen at 1 gives 0.5.
  const f32 total = TextMeasureWidth(g, font, string, 1.0f);
  // With no width every vertex sits at the left end of the colour run.
  const f32 inverse = total == Zero2D(g) ? Zero2D(g) : Unit2D(g) / total;
  const Guest<Paint> paint{paint_address};
  const Paint p = g[paint];
  const f32 spacing = f.spacing();
  f32 pen = 0.0f;
  u32 indices = 0;
  u32 raster = 0;
  u32 slot = 0;
  const auto flush = [&] {
    DrawBatch(g, paint.address, slot, matrix, kTextTransformFlags, kTriangleList, kFontModule,
              indices);
  };
  for (u32 at = string;; ++at) {
    const u8 c = g.Load<u8>(at);
    if (c == 0) break;
    const Glyph glyph = g[f.GlyphOf(c)];
    const u32 glyph_raster = glyph.raster();
    // 63 quads make 378 indices and admit another; 64 make 384 and force a flush. The raster
    // starts at 0, so leading glyphs without a raster cause no state change.
    if (glyph_raster != raster || indices >= kBatchIndexLimit) {
      // The old batch has to go out before the state changes, or its quads would be drawn with the
      // new raster.
      if (indices) flush();
      if (glyph_raster != raster) {
        g.Call(sym::game::EngineSetRenderState, kTextureRasterState, glyph_raster);
        raster = glyph_raster;
      }
      indices = 0;
      slot = 0;
      if (p.texture() && (p.flags() & kPaintUVsVary)) p.flags() = p.flags() & ~kPaintUVsVary;
    }
    const f32 advance = glyph.advance();
    const f32 right = pen + advance;
    const f32 left_u = glyph.left_u(), right_u = glyph.right_u();
    const f32 top_v = glyph.top_v(), bottom_v = glyph.bottom_v();
    const Immediate3DVertex v0 = g[p.Slot(slot)];
    const Immediate3DVertex v1 = g[p.Slot(slot + 1)];
    const Immediate3DVertex v2 = g[p.Slot(slot + 2)];
    const Immediate3DVertex v3 = g[p.Slot(slot + 3)];
    WriteCorner(v0, pen, 0.0f, z, left_u, bottom_v);
    WriteCorner(v1, pen, 1.0f, z, left_u, top_v);
    WriteCorner(v2, right, 0.0f, z, right_u, bottom_v);
    WriteCorner(v3, right, 1.0f, z, right_u, top_v);
    // The lower corners run along c to d and the upper ones along a to b.
    if (p.flags() & kPaintColoursVary) {
      const f32 s_left = pen * inverse;
      const f32 s_right = right * inverse;
      v0.colour() = ColourAlong(p.colour_c(), p.colour_cd(), s_left);
      v1.colour() = ColourAlong(p.colour_a(), p.colour_ab(), s_left);
      v2.colour() = ColourAlong(p.colour_c(), p.colour_cd(), s_right);
      v3.colour() = ColourAlong(p.colour_a(), p.colour_ab(), s_right);
    }
    pen = pen + advance + spacing;
    indices += kIndicesPerQuad;
    slot += kVerticesPerQuad;
  }
  if (indices) flush();
  // The pen includes the spacing after the last glyph, so a following string starts clear of it.
  // The y coordinate stays.
  g.Store<f32>(position, g.Load<f32>(position) + height * pen);
  CtmPop(g);
  return font;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BitmapFontDrawString),
};

}  // namespace
}  // namespace qv::game
