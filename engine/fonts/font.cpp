/*
 * Sets up and tears down the font module, hands out blank font records from its pool, and opens
 * font files along the search path. The pool, the path, the quad index table and the list of
 * loaded fonts share one module block. FontModuleOpen must run first: FontAllocate draws on the
 * pool it makes and FontOpenFile reads the path it copies. Fonts return their records to that
 * pool, so they have to go before it does.
 */
#include "engine/fonts/font.h"

#include "engine/core/file_functions.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kFontsPerBlock = 10;
constexpr s32 kFontAlignment = 0;
constexpr u32 kBitmapFontDrawString = sym::game::BitmapFontDrawString.address;

Guest<FixedPool> FontPool(const Env& g) {
  return FontModuleBlock(g).font_pool();
}

}  // namespace

u32 FontModuleOpen(Env& g) {
  const FontModule m = FontModuleBlock(g);
  m.font_pool() = Guest<FixedPool>{
      g.Call(sym::game::FixedPoolCreate, Font::kSize, kFontsPerBlock, kFontAlignment)};
  g.Call(EngineStrings(g).copy(), m.SearchPath(), kFontDefaultSearchPath);
  // Two triangles for each four-vertex glyph quad.
  for (u32 k = 0; k < kQuadIndexGroups; ++k) {
    // Quad k uses vertices 4k to 4k + 3: for k = 1 the indices are 4, 6, 7 and 4, 7, 5. The last
    // quad, k = 63, ends at vertex 255.
    const u16 first = static_cast<u16>(4 * k);
    const u16 group[6] = {first, static_cast<u16>(first + 2), static_cast<u16>(first + 3),
                          first, static_cast<u16>(first + 3), static_cast<u16>(first + 1)};
    for (u32 i = 0; i < 6; ++i) m.quad_indices()[6 * k + i] = group[i];
  }
  m.font_list() = Guest<FontRef>{};
  return 1;
}

u32 FontModuleClose(Env& g) {
  const FontModule m = FontModuleBlock(g);
  const MemoryFunctions memory = EngineMemory(g);
  for (Guest<FontRef> ref = m.font_list(); ref;) {
    const FontRef r = g[ref];
    // Read before the record is freed, since the loop steps on with it afterwards.
    const Guest<FontRef> next = r.next();
    g.Call(memory.free(), u32{r.name()});
    // FontDestroy does not unlink a font from this list, so a listed font must not be destroyed
    // elsewhere before the close.
    FontDestroy(g, r.font());
    g.Call(memory.free(), ref.address);
    ref = next;
  }
  // The list head is left for the next open to clear.
  const u32 destroyed = g.Call(sym::game::FixedPoolDestroy, m.font_pool().Get().address);
  m.font_pool() = Guest<FixedPool>{};
  return destroyed;
}

Guest<Font> FontAllocate(Env& g) {
  const Guest<Font> font{g.Call(EngineMemory(g).pool_allocate(), FontPool(g))};
  if (!font) return {};
  const Font f = g[font];
  f.kind() = 1;
  f.pixel_height() = 1.0f;
  f.baseline() = 0.0f;
  f.spacing() = 0.0f;
  f.reserved() = 0;
  f.dictionary() = 0;
  // The glyphs fill 256 * 28 = 7168 bytes from offset 24, up to the texture names at 7192.
  // FontDestroy relies on these zeros, as it destroys any glyph path that is not null.
  for (u32 i = 0; i < kGlyphs * Glyph::kSize; i += 4) g.Store<u32>(f.GlyphOf(0).address + i, 0);
  for (u32 c = 0; c < kGlyphs; ++c) f.texture_names()[c] = 0;
  f.draw_routine() = kBitmapFontDrawString;
  f.reserved2() = 0;
  f.reserved3() = 0;
  return font;
}

u32 FontDestroy(Env& g, Guest<Font> font) {
  if (!font) return 0;
  const Font f = g[font];
  for (u32 c = 0; c < kGlyphs; ++c) {
    const Glyph glyph = g[f.GlyphOf(c)];
    if (!glyph.path().Get()) continue;
    PathDestroy(g, glyph.path());
    glyph.path() = Guest<Path>{};
  }
  if (f.dictionary()) g.Call(sym::game::TexDictDestroy, u32{f.dictionary()});
  g.Call(EngineMemory(g).pool_free(), FontPool(g), font.address);
  return 1;
}

u32 FontSetSearchPath(Env& g, u32 path) {
  if (!path) return 0;
  const StringFunctions strings = EngineStrings(g);
  // The buffer holds 127 characters and the NUL; a longer path is not cut.
  if (g.Call(strings.length(), path) >= kSearchPathSize) return 0;
  g.Call(strings.copy(), FontModuleBlock(g).SearchPath(), path);
  return path;
}

// Tries the prefixes between semicolons in order and returns the first file that opens. With the
// path "a\;b\" and the name "x" it tries "a\x", then "b\x", each with the extension; no separator
// is added. The buffer must hold the longest prefix, the name, the extension and the NUL, as
// nothing here checks its size.
u32 FontOpenFile(Env& g, u32 name, u32 buffer) {
  const StringFunctions strings = EngineStrings(g);
  u32 length = 0;
  for (u32 at = FontModuleBlock(g).SearchPath();; ++at) {
    const u8 c = g.Load<u8>(at);
    if (c != ';' && c != 0) {
      g.Store<u8>(buffer + length++, c);
      continue;
    }
    // The prefix as written, then the name and the extension.
    g.Store<u8>(buffer + length, 0);
    g.Call(strings.append(), buffer, name);
    g.Call(strings.append(), buffer, kFontFileExtension);
    const FileFunctions files = g[Guest<FileFunctions>{g.Call(sym::game::FileFunctionsGet)}];
    const u32 file = g.Call(files.open(), buffer, kFontOpenMode);
    // The NUL ends the last prefix, so a 0 here means that no prefix gave a file.
    if (file || c == 0) return file;
    length = 0;
  }
}

Guest<Font> FontSetSpacing(Env& g, Guest<Font> font, f32 spacing) {
  g[font].spacing() = spacing;
  return font;
}

GuestFn<u32(u32, u32, f32, u32, u32)> FontDrawString(Env& g, Guest<Font> font, u32 /*string*/,
                                                     f32 /*height*/, u32 /*position*/,
                                                     u32 /*paint*/) {
  return {g[font].draw_routine()};
}

u32 FontStubTrue() {
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FontModuleOpen),    QV_SYMBOL_ROW(Cdecl, game::FontModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::FontAllocate),      QV_SYMBOL_ROW(Cdecl, game::FontDestroy),
    QV_SYMBOL_ROW(Cdecl, game::FontSetSearchPath), QV_SYMBOL_ROW(Cdecl, game::FontOpenFile),
    QV_SYMBOL_ROW(Cdecl, game::FontSetSpacing),    QV_SYMBOL_ROW(Forward, game::FontDrawString),
    QV_SYMBOL_ROW(Cdecl, game::FontStubTrue),
};

}  // namespace
}  // namespace qv::game
