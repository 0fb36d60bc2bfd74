/*
 * Creates, fills and destroys paints in guest memory and turns their colours and texture into
 * vertices and render states. The setters store corner 3 and corner 0 as bases and the way to
 * corners 2 and 1 as differences. When the differences are zero, nothing varies along x, and the
 * setter writes the colour or uv straight into the 256 template slots and clears the matching
 * flag. Otherwise the flag stays set and the slots keep their former contents. A paint owns one
 * reference to its texture, taken in PaintSetTexture and given up there or in PaintDestroy.
 */
#include "engine/fonts/paint.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kAddressingState = 2;
constexpr u32 kFilterState = 9;

// Reads bytes r, g, b, a and gives 0xAARRGGBB: bytes 1, 2, 3, 4 become 0x04010203.
u32 PackBytes(const Env& g, u32 rgba) {
  return u32{g.Load<u8>(rgba + 3)} << 24 | u32{g.Load<u8>(rgba)} << 16 |
         u32{g.Load<u8>(rgba + 1)} << 8 | g.Load<u8>(rgba + 2);
}

// Drops the fraction and keeps the low 8 bits without clamping, so 10.9 gives 10 but 300 gives 44.
// Callers that need saturation clamp first.
u8 LowByte(f32 value) {
  return static_cast<u8>(static_cast<u32>(cpu::TruncateToInt<s32>(value)));
}

// [zero, ceiling]; an unordered value gives the ceiling.
f32 Clamp(const Env& g, f32 value) {
  // Written as a negated comparison so that a NaN, which fails every ordered comparison, takes
  // this branch.
  if (!(value <= ColourCeiling2D(g))) return ColourCeiling2D(g);
  // Minus zero is not greater than zero, so it comes out as the plain zero.
  return value > Zero2D(g) ? value : Zero2D(g);
}

}  // namespace

u32 PackColour(const f32 (&rgba)[4]) {
  return u32{LowByte(rgba[3])} << 24 | u32{LowByte(rgba[0])} << 16 | u32{LowByte(rgba[1])} << 8 |
         LowByte(rgba[2]);
}

void DrawBatch(Env& g, u32 vertices, u32 count, Guest<Matrix> matrix, u32 flags, u32 primitive,
               u32 indices, u32 index_count) {
  // On failure the batch was never opened, so Immediate3DEnd must not be reached either.
  if (!g.Call(sym::game::Immediate3DTransform, vertices, count, matrix.address, flags)) return;
  g.Call(sym::game::Immediate3DDrawIndexed, primitive, indices, index_count);
  g.Call(sym::game::Immediate3DEnd);
}

Guest<Paint> PaintCreate(Env& g) {
  const Guest<Paint> paint{
      g.Call(EngineMemory(g).pool_allocate(), Module2DBlock(g).paint_pool().Get())};
  if (!paint) return {};
  // The pool record is cleared first because the setters below combine new bits with the flags
  // already there.
  for (u32 i = 0; i < Paint::kSize; i += 4) g.Store<u32>(paint.address + i, 0);
  StackLocal white(g, 4);
  g.Store<u32>(white.Address(), 0xFFFFFFFF);
  const u32 w = white.Address();
  // One white colour for four corners makes the differences zero, so the slots are filled and the
  // colour flag is cleared.
  PaintSetColours(g, paint, w, w, w, w);
  // Each stack local is released before the next is taken.
  white.Release();
  StackLocal origin(g, 8);
  g.Store<f32>(origin.Address(), 0.0f);
  g.Store<f32>(origin.Address() + 4, 0.0f);
  const u32 o = origin.Address();
  PaintSetUVs(g, paint, o, o, o, o);
  origin.Release();
  const Paint p = g[paint];
  // The record was cleared: there is no texture to release.
  p.flags() = p.flags() & ~kPaintUVsVary;
  p.texture() = 0;
  p.half_width() = 0.5f;
  return paint;
}

u32 PaintDestroy(Env& g, Guest<Paint> paint) {
  if (!paint) return 0;
  const u32 texture = g[paint].texture();
  // The texture reference is given up while the record is still owned; after pool_free the paint
  // must not be read.
  if (texture) g.Call(sym::game::TextureRelease, texture);
  g.Call(EngineMemory(g).pool_free(), Module2DBlock(g).paint_pool().Get(), paint.address);
  return 1;
}

Guest<Paint> PaintSetColours(Env& g, Guest<Paint> paint, u32 c0, u32 c1, u32 c2, u32 c3) {
  const Paint p = g[paint];
  for (u32 i = 0; i < 4; ++i) {
    const f32 a = g.Load<u8>(c3 + i);
    const f32 c = g.Load<u8>(c0 + i);
    p.colour_a()[i] = a;
    // For example c2 = (0, 255, 0, 255) and c3 = (0, 0, 255, 255) store the difference (0, 255,
    // -255, 0).
    p.colour_ab()[i] = static_cast<f32>(g.Load<u8>(c2 + i)) - a;
    p.colour_c()[i] = c;
    p.colour_cd()[i] = static_cast<f32>(g.Load<u8>(c1 + i)) - c;
  }
  // The call reads the differences just stored, so it has to come last. With zero differences c2
  // equals c3 and c0 equals c1, so one colour of each pair is enough.
  PaintFillTemplateColours(g, paint, c2, c0);
  return paint;
}

void PaintFillTemplateColours(Env& g, Guest<Paint> paint, u32 even, u32 odd) {
  const Paint p = g[paint];
  // Set up front so that the early returns below leave the paint marked as varying.
  p.flags() = p.flags() | kPaintColoursVary;
  const f32 zero = Zero2D(g);
  for (u32 i = 0; i < 4; ++i) {
    // Minus zero passes as zero, while a NaN is unequal to everything and counts as varying.
    if (!(f32{p.colour_ab()[i]} == zero)) return;
  }
  for (u32 i = 0; i < 4; ++i) {
    if (!(f32{p.colour_cd()[i]} == zero)) return;
  }
  const u32 even_colour = PackBytes(g, even);
  const u32 odd_colour = PackBytes(g, odd);
  for (u32 i = 0; i < kPaintSlots; i += 2) {
    g[p.Slot(i)].colour() = even_colour;
    g[p.Slot(i + 1)].colour() = odd_colour;
  }
  p.flags() = p.flags() & ~kPaintColoursVary;
}

Guest<Paint> PaintSetColourFloats(Env& g, Guest<Paint> paint, u32 s0, u32 s1, u32 s2, u32 s3) {
  const Paint p = g[paint];
  // Two packed colours of 4 bytes: the even one first, the odd one after it.
  StackLocal colours(g, 8);
  const u32 even = colours.Address();
  const u32 odd = colours.Address() + 4;
  for (u32 i = 0; i < 4; ++i) {
    const f32 c0 = Clamp(g, g.Load<f32>(s0 + 4 * i));
    const f32 c1 = Clamp(g, g.Load<f32>(s1 + 4 * i));
    const f32 c2 = Clamp(g, g.Load<f32>(s2 + 4 * i));
    const f32 c3 = Clamp(g, g.Load<f32>(s3 + 4 * i));
    p.colour_a()[i] = c3;
    // s2 and s1 are stored as differences without any subtraction. Clamping keeps them from being
    // negative, and four equal colours other than black count as varying.
    p.colour_ab()[i] = c2;
    p.colour_c()[i] = c0;
    p.colour_cd()[i] = c1;
    g.Store<u8>(odd + i, LowByte(c0));
    // The byte sum may wrap, but it reaches the slots only when the c2 values are zero, and then
    // it is just c3's byte.
    g.Store<u8>(even + i, static_cast<u8>(LowByte(c3) + LowByte(c2)));
  }
  PaintFillTemplateColours(g, paint, even, odd);
  colours.Release();
  return paint;
}

Guest<Paint> PaintSetUVs(Env& g, Guest<Paint> paint, u32 t0, u32 t1, u32 t2, u32 t3) {
  const Paint p = g[paint];
  // The eight coordinates are loaded before anything is stored, so sources that lie inside the
  // paint are still read unchanged.
  const f32 u0 = g.Load<f32>(t0), v0 = g.Load<f32>(t0 + 4);
  const f32 u1 = g.Load<f32>(t1), v1 = g.Load<f32>(t1 + 4);
  const f32 u2 = g.Load<f32>(t2), v2 = g.Load<f32>(t2 + 4);
  const f32 u3 = g.Load<f32>(t3), v3 = g.Load<f32>(t3 + 4);
  p.uv_a()[0] = u3;
  p.uv_a()[1] = v3;
  p.uv_c()[0] = u0;
  p.uv_c()[1] = v0;
  p.uv_ab()[0] = u2 - u3;
  p.uv_ab()[1] = v2 - v3;
  p.uv_cd()[0] = u1 - u0;
  p.uv_cd()[1] = v1 - v0;
  p.flags() = p.flags() | kPaintUVsVary;
  const f32 zero = Zero2D(g);
  if (!(f32{p.uv_ab()[0]} == zero && f32{p.uv_ab()[1]} == zero && f32{p.uv_cd()[0]} == zero &&
        f32{p.uv_cd()[1]} == zero)) {
    return paint;
  }
  for (u32 i = 0; i < kPaintSlots; i += 2) {
    // Even slots take corner 2 and odd slots corner 0, the same split as for the colours.
    const Immediate3DVertex e = g[p.Slot(i)];
    const Immediate3DVertex o = g[p.Slot(i + 1)];
    e.u() = u2;
    e.v() = v2;
    o.u() = f32{p.uv_c()[0]};
    o.v() = f32{p.uv_c()[1]};
  }
  p.flags() = p.flags() & ~kPaintUVsVary;
  return paint;
}

Guest<Paint> PaintSetTexture(Env& g, Guest<Paint> paint, u32 texture) {
  const Paint p = g[paint];
  if (texture) {
    // The flag follows the presence of a texture here, not the stored uv differences; a later
    // PaintSetUVs decides it anew.
    p.flags() = p.flags() | kPaintUVsVary;
    const Texture t = g[Guest<Texture>{texture}];
    // The new reference is taken before the old one is released, so setting the same texture again
    // cannot drop its count to zero in between. The addition is unsigned to wrap without signed
    // overflow.
    t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) + 1);
  } else {
    p.flags() = p.flags() & ~kPaintUVsVary;
  }
  if (p.texture()) g.Call(sym::game::TextureRelease, u32{p.texture()});
  p.texture() = texture;
  return paint;
}

void SetPaintTextureStates(Env& g, Guest<Paint> paint) {
  const u32 texture = g[paint].texture();
  if (!texture) {
    g.Call(sym::game::EngineSetRenderState, kTextureRasterState, 0);
    return;
  }
  const Texture t = g[Guest<Texture>{texture}];
  const u32 w = t.modes();
  g.Call(sym::game::EngineSetRenderState, kTextureRasterState, u32{t.raster()});
  g.Call(sym::game::EngineSetRenderState, kFilterState, w & 0xFF);
  const u32 addressing = (w >> 12) & 0xF;
  // The two 4-bit addressing modes share one state, so they are used only if they agree: modes
  // 0x2202 give filter 2 and addressing 2, while 0x1202 would give addressing 0.
  g.Call(sym::game::EngineSetRenderState, kAddressingState,
         addressing == ((w >> 8) & 0xF) ? addressing : 0);
}

namespace {

// PaintFillTemplateColours takes the paint, the even and the odd colour in eax, ecx and edx; the
// other rows use cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PaintCreate),
    QV_SYMBOL_ROW(Cdecl, game::PaintDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PaintSetColours),
    QV_SYMBOL_ROW(Regcall, game::PaintFillTemplateColours, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::PaintSetColourFloats),
    QV_SYMBOL_ROW(Cdecl, game::PaintSetUVs),
    QV_SYMBOL_ROW(Cdecl, game::PaintSetTexture),
};

}  // namespace
}  // namespace qv::game
