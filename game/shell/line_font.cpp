/*
 * Draws text as line segments, from glyphs whose strokes join points on a byte grid. Init fills
 * two tables indexed by character code, glyph address and stroke count, which drawing reads, so it
 * has to run before the first draw. A style keeps the size, the colour and a vertex buffer that
 * grows to the most strokes any of its texts needed. Later draws reuse that buffer and rewrite
 * only x and y.
 */
#include "game/shell/line_font.h"

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/draw_calls.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace draw;

constexpr u32 kCodes = 256;
// The strokes and the zero word that ends them share this block, which leaves room for fifteen
// strokes.
constexpr u32 kGlyphBytes = 64;
constexpr u32 kStrokeBytes = 4;
constexpr u32 kVertexPairBytes = 2 * kScreenVertexSize;
constexpr f64 kGridTop = 128.0;
constexpr u32 kLineList = 1;
// The glyph runs: first code, number of codes, glyph data.
struct GlyphRun {
  u32 first;
  u32 count;
  u32 data;
};
// Codes in no run, such as the space, keep a stroke count of 0: they draw nothing but still move
// the pen.
constexpr GlyphRun kGlyphRuns[] = {
    {33, 15, kLineFontPunctuation}, {48, 10, kLineFontDigits},  {58, 7, kLineFontPunctuation2},
    {97, 26, kLineFontLetters},     {65, 26, kLineFontLetters},  // capitals share them
};

u32 StrokesOf(const Env& g, u8 code) {
  return g.Load<u32>(kLineFontStrokeCounts + 4u * code);
}
u32 GlyphOf(const Env& g, u8 code) {
  return g.Load<u32>(kLineFontGlyphs + 4u * code);
}

}  // namespace

u32 LineFontInit(Env& g) {
  for (u32 code = 0; code < kCodes; ++code) g.Store<s32>(kLineFontStrokeCounts + 4 * code, 0);
  for (const GlyphRun& run : kGlyphRuns) {
    for (u32 i = 0; i < run.count; ++i)
      LineFontRegister(g, run.first + i, run.data + kGlyphBytes * i);
  }
  return 1;
}

// Counts words up to the first zero one, so a stroke with all four bytes 0 would end the glyph.
// Only the low byte of code is used: 321 lands on entry 65.
void LineFontRegister(Env& g, u32 code, u32 glyph) {
  const u32 index = code & 0xFF;
  g.Store<u32>(kLineFontGlyphs + 4 * index, glyph);
  s32 strokes = 0;
  while (g.Load<u32>(glyph + kStrokeBytes * static_cast<u32>(strokes)) != 0) ++strokes;
  g.Store<s32>(kLineFontStrokeCounts + 4 * index, strokes);
}

u32 LineFontStyleCreate(Env& g, u32 camera, u32 colour, u32 size) {
  const u32 style = g.Call(EngineMemory(g).allocate(), 24u);
  if (style == 0) return 0;
  const LineFontStyle s = g[Guest<LineFontStyle>{style}];
  s.width() = g.Load<f32>(size);
  s.height() = g.Load<f32>(size + 4);
  for (u32 i = 0; i < 4; ++i) s.colour()[i] = g.Load<u8>(colour + i);
  // One over the near clip distance: 0.5 gives 2. It is read once here, so a later change to the
  // camera does not reach the style.
  s.rhw() = static_cast<f32>(
      cpu::ApplyPrecision(g.ctx, f64{g[kFloatOne]} / f32{g[Guest<Camera>{camera}].near_clip()}));
  s.buffer() = 0;
  s.capacity() = 0;
  return style;
}

u32 LineFontStyleRelease(Env& g, u32 style) {
  // A style that never needed vertices has no buffer to free.
  if (const u32 buffer = g[Guest<LineFontStyle>{style}].buffer(); buffer != 0) {
    g.Call(EngineMemory(g).free(), buffer);
  }
  return 1;
}

void LineFontDraw(Env& g, u32 style, u32 position, u32 text) {
  const LineFontStyle s = g[Guest<LineFontStyle>{style}];
  // Intermediate results pass through ApplyPrecision one by one, so merging or reordering the sums
  // can change the last bits of a vertex.
  const auto p = [&](f64 v) { return cpu::ApplyPrecision(g.ctx, v); };
  const f32 width = s.width();
  const f32 height = s.height();
  f64 pen_x = p(g.Load<f32>(position) + p(f64{g[kPatchWeight5]} * width));
  const f64 pen_y = p(g.Load<f32>(position + 4) + p(2.0 * width));
  s32 total = 0;
  for (u32 at = text; g.Load<u8>(at) != 0; ++at)
    total += static_cast<s32>(StrokesOf(g, g.Load<u8>(at)));
  // Capacity counts strokes, at two vertices each, and never shrinks.
  if (total > s.capacity()) {
    const u32 bytes = static_cast<u32>(total) * kVertexPairBytes;
    const u32 old = s.buffer();
    const u32 grown = old != 0 ? g.Call(EngineMemory(g).reallocate(), old, bytes)
                               : g.Call(EngineMemory(g).allocate(), bytes);
    // Nothing is drawn, and the style's buffer and capacity words stay as they were.
    if (grown == 0) return;
    const f32 z = static_cast<f32>(g.Call(sym::game::Screen2DNearZ));
    // The fourth colour byte goes on top: bytes 0x11, 0x22, 0x33, 0xFF pack to 0xFF112233.
    const u32 colour = u32{s.colour()[3]} << 24 | u32{s.colour()[0]} << 16 |
                       u32{s.colour()[1]} << 8 | s.colour()[2];
    // Vertices filled before keep their colour and depth.
    for (u32 i = 2 * static_cast<u32>(s32{s.capacity()}); i < 2 * static_cast<u32>(total); ++i) {
      // Growing from 10 to 14 strokes fills vertices 20 to 27; the first 20 rely on the
      // reallocation keeping their contents.
      const ScreenVertex v = g[Guest<ScreenVertex>{grown + i * kScreenVertexSize}];
      v.z() = z;
      v.reciprocal_depth() = s.rhw();
      v.colour() = colour;
      v.u() = 0.0f;
      v.v() = 0.0f;
    }
    s.buffer() = grown;
    s.capacity() = total;
  }
  const u32 buffer = s.buffer();
  const f64 scale = g[kLineFontGridScale];
  u32 vertex = 0;
  for (u32 at = text; g.Load<u8>(at) != 0; ++at) {
    const u8 code = g.Load<u8>(at);
    const u32 glyph = GlyphOf(g, code);
    for (u32 k = 0; k < StrokesOf(g, code); ++k) {
      for (u32 end = 0; end < 2; ++end) {
        // A stroke's four bytes are x and y of one end, then x and y of the other.
        const u8 xi = g.Load<u8>(glyph + kStrokeBytes * k + 2 * end);
        const u8 yi = g.Load<u8>(glyph + kStrokeBytes * k + 2 * end + 1);
        const ScreenVertex v = g[Guest<ScreenVertex>{buffer + vertex++ * kScreenVertexSize}];
        v.x() = static_cast<f32>(p(pen_x + p(width * p(scale * xi))));
        // Grid y runs upwards and screen y downwards, hence the subtraction from the top.
        v.y() = static_cast<f32>(p(pen_y + p(height * p(scale * (kGridTop - yi)))));
      }
    }
    pen_x = p(pen_x + width);
  }
  SetState(g, 1, 0);
  // The count comes from this text, not from the capacity, so vertices left by a longer text are
  // not drawn.
  g.Call(sym::game::Draw2DPrimitive, kLineList, buffer, 2 * static_cast<u32>(total));
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LineFontInit),
    QV_SYMBOL_ROW(Cdecl, game::LineFontRegister),
    QV_SYMBOL_ROW(Cdecl, game::LineFontStyleCreate),
    QV_SYMBOL_ROW(Cdecl, game::LineFontStyleRelease),
    QV_SYMBOL_ROW(Cdecl, game::LineFontDraw),
};

}  // namespace
}  // namespace qv::game
