/*
 * Measures strings and draws them wrapped inside a box. Widths are sums of glyph advance plus
 * spacing in units of the text height, so one measurement serves every size and is scaled only at
 * the end. Wrapping remembers the latest break while it adds up a line, draws up to that break,
 * then measures again from there one line lower.
 */
#include "engine/fonts/text.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/view_2d.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u8 kSpace = ' ';
constexpr u8 kNewline = '\n';

struct Measured {
  f32 width;
  u32 count;
};

// The count is also the read index, so it ends as the string's length without the NUL. Spacing is
// added after the last character too; an empty string gives count 0.
Measured Measure(const Env& g, Guest<Font> font, u32 string) {
  const Font f = g[font];
  const f32 spacing = f.spacing();
  Measured m{Zero2D(g), 0};
  for (u8 c; (c = g.Load<u8>(string + m.count)) != 0; ++m.count) {
    m.width = m.width + (f32{g[f.GlyphOf(c)].advance()} + spacing);
  }
  return m;
}

}  // namespace

f32 TextMeasureWidth(Env& g, Guest<Font> font, u32 string, f32 scale) {
  return Measure(g, font, string).width * scale;
}

Guest<Font> TextMeasure(Env& g, Guest<Font> font, u32 string, u32 width_out, u32 count_out) {
  const Measured m = Measure(g, font, string);
  g.Store<f32>(width_out, m.width);
  g.Store<s32>(count_out, static_cast<s32>(m.count));
  return font;
}

f32 FontPixelHeight(Env& g, Guest<Font> font) {
  StackLocal grid(g, 24);
  const u32 x_step = grid.Address();
  // Fills three pairs of floats; only the second, at +8, is used, its length being the step that
  // scales the font's pixel height.
  Get2DPixelGrid(g, x_step, x_step + 8, x_step + 16);
  const f32 step = g.Call(sym::game::Vec2Length, x_step + 8);
  grid.Release();
  return step * f32{g[font].pixel_height()};
}

Guest<Font> TextDrawWrapped(Env& g, Guest<Font> font, u32 string, f32 height, u32 box,
                            s32 alignment, u32 paint) {
  if (!font) return {};
  const f32 box_x = g.Load<f32>(box);
  const f32 box_y = g.Load<f32>(box + 4);
  const f32 available = g.Load<f32>(box + 8) / height;
  // Turns slack in text heights into an offset in box units. With box width 200 and height 20,
  // available is 10; a line of width 6 leaves 4, moved by 80 for alignment 2 and half that for 1.
  const f32 factor = alignment == 1 ? Half2D(g) * height : alignment == 2 ? height : Zero2D(g);
  const Font f = g[font];
  StackLocal local(g, 8);
  const u32 pen = local.Address();
  const auto draw = [&](u32 line, f32 width) {
    g.Store<f32>(pen, box_x + (available - width) * factor);
    g.Call(FontDrawString(g, font, line, height, pen, paint), font.address, line, height, pen,
           paint);
  };
  g.Store<f32>(pen + 4, box_y + g.Load<f32>(box + 12) - height);
  f32 w = Zero2D(g);
  f32 break_width = Zero2D(g);
  u32 line_start = string;
  u32 break_at = string;
  bool may_break = true;
  for (u32 p = string; g.Load<u8>(p) != 0;) {
    const u8 c = g.Load<u8>(p);
    // The width is taken before the space is added, so a trailing space does not shift an aligned
    // line. Of two spaces together, the first stays the break.
    if (may_break && c == kSpace) {
      break_at = p;
      break_width = w;
      may_break = false;
    } else {
      may_break = true;
      if (c == kNewline) {
        break_at = p + 1;
        break_width = w;
      }
    }
    w = w + (f32{g[f.GlyphOf(c)].advance()} + f32{f.spacing()});
    // A line exactly as wide as the box still fits; a newline ends the line whatever its width.
    if (!(w > available) && c != kNewline) {
      ++p;
      continue;
    }
    // The line ends at the break: drawn with a NUL there, the byte put back after.
    const u8 saved = g.Load<u8>(break_at);
    // Writes into the caller's string, which must therefore be writable.
    g.Store<u8>(break_at, 0);
    draw(line_start, break_width);
    g.Store<u8>(break_at, saved);
    if (saved == kSpace) {
      while (g.Load<u8>(break_at) == kSpace) ++break_at;
    }
    // False when no break was found since the line began, as with a word wider than the box.
    const bool moved_on = break_at != line_start;
    line_start = break_at;
    p = break_at;
    may_break = true;
    w = Zero2D(g);
    const f32 pen_y = g.Load<f32>(pen + 4);
    const f32 next_y = pen_y - height;
    g.Store<f32>(pen + 4, next_y);
    // Lines run downwards as y falls. Once the next would start below the box the result is 0, and
    // the lines already drawn stay.
    if (next_y < box_y || (!moved_on && !(next_y < pen_y))) {
      local.Release();
      return {};
    }
  }
  draw(line_start, w);
  local.Release();
  return font;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextMeasureWidth),
    QV_SYMBOL_ROW(Cdecl, game::TextMeasure),
    QV_SYMBOL_ROW(Cdecl, game::FontPixelHeight),
    QV_SYMBOL_ROW(Cdecl, game::TextDrawWrapped),
};

}  // namespace
}  // namespace qv::game
