/*
 * Saves a font to a binary stream and builds one back from it. Both directions go through the
 * characters in the same order and pass fields through FontIo, so a change of order on one side
 * must be made on the other. The font's kind, stored near the start, selects the layout: bitmap
 * glyphs with texture letters and then a texture dictionary, or outline glyphs as sub-paths marked
 * by tokens. Raster addresses and the draw routine are not taken from the stream; reading finds
 * rasters by texture name and sets the routine by kind.
 */
#include "engine/fonts/font_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/object_calls_2d.h"
#include "engine/pictures/textures.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kFormat = 1;
constexpr u32 kBitmapGlyphsSize = 6168;
constexpr u32 kTokenGlyph = 2;
constexpr u32 kTokenGlyphEnd = 3;
constexpr u32 kTokenSubPath = 5;
constexpr u32 kTokenPathEnd = 6;
// Added to the vertex type to form its token, so type 1, a line, is stored as 8; reading subtracts
// it again.
constexpr u32 kTokenMove = 7;  // then line 8 and curve 9
constexpr u32 kBitmapDrawString = sym::game::BitmapFontDrawString.address;
constexpr u32 kOutlineDrawString = sym::game::OutlineFontDrawString.address;

// Writes and reads of the font's fields, either plain or byte-order converted; each a
// stream or 0.
struct FontIo {
  Env& g;
  u32 stream;
  // Address of four bytes of guest memory. The stream calls take guest addresses, so a token has
  // to pass through here, and each use overwrites the last.
  u32 scratch;

  bool Plain(u32 at, u32 size) {
    return g.Call(sym::game::StreamWritePlain, stream, at, size) != 0;
  }
  bool Ints(u32 at, u32 size) {
    return g.Call(sym::game::StreamWriteInt32s, stream, at, size) != 0;
  }
  bool Token(u32 value) {
    g.Store<u32>(scratch, value);
    return Plain(scratch, 4);
  }
  bool ReadPlain(u32 at, u32 size) {
    return g.Call(sym::game::StreamReadPlain, stream, at, size) != 0;
  }
  bool ReadInts(u32 at, u32 size) {
    return g.Call(sym::game::StreamReadInt32s, stream, at, size) != 0;
  }
  bool ReadToken(u32& value) {
    if (!ReadPlain(scratch, 4)) return false;
    value = g.Load<u32>(scratch);
    return true;
  }
};

// The sub-paths go out in list order between the advance and the two closing tokens. With no path
// the path end token follows the advance directly, which ReadOutlineGlyph takes as a glyph without
// sub-paths.
bool WriteOutlineGlyph(Env& g, FontIo& io, Guest<Glyph> glyph) {
  if (!io.Token(kTokenGlyph) || !io.Ints(glyph.address, 4)) return false;
  for (Guest<Path> node = g[glyph].path(); node; node = g[node].next()) {
    const Path p = g[node];
    const VertexSpan vertices = Vertices(g, node);
    if (!io.Token(kTokenSubPath) || !io.Plain(p.closed().Address(), 4) ||
        !io.Plain(p.flat().Address(), 4) || !io.Ints(p.inset().Address(), 4) ||
        !io.Token(vertices.count)) {
      return false;
    }
    for (u32 i = 0; i < vertices.count; ++i) {
      const Guest<PathVertex> v = vertices.At(i);
      const u32 type = g[v].type();
      if (type <= kPathCurve && !io.Token(kTokenMove + type)) return false;
      if (!io.Ints(v.address + 4, 20)) return false;
    }
  }
  return io.Token(kTokenPathEnd) && io.Token(kTokenGlyphEnd);
}

bool ReadBitmapGlyphs(Env& g, FontIo& io, Guest<Font> font) {
  const Font f = g[font];
  for (u32 c = 0; c < kGlyphs; ++c) {
    const Guest<Glyph> glyph = f.GlyphOf(c);
    // The 16 bytes at offset 8 come before the word at offset 0, in the order FontStreamWrite puts
    // them.
    if (!io.ReadInts(glyph.address + 8, 16) || !io.ReadInts(glyph.address, 4)) return false;
    if (g.Call(sym::game::StreamRead, io.stream, f.texture_names().Address() + c, 1u) != 1)
      return false;
  }
  if (!g.Call(sym::game::StreamFindChunk, io.stream, kChunkTexDictionary, 0u, 0u)) return false;
  f.dictionary() = g.Call(sym::game::TexDictStreamRead, io.stream);
  if (!f.dictionary()) return false;
  // A second pass is needed because the dictionary follows all the glyph records in the stream.
  for (u32 c = 0; c < kGlyphs; ++c) {
    const u8 name = f.texture_names()[c];
    // A zero letter marks a character without a texture. Any other must lead to a texture with a
    // raster, or the whole read fails.
    if (name == 0) continue;
    // The lookup takes a string, so the letter and a terminator are placed in the first two
    // scratch bytes.
    g.Store<u8>(io.scratch, name);
    g.Store<u8>(io.scratch + 1, 0);
    const u32 texture = g.Call(sym::game::TexDictFindTexture, u32{f.dictionary()}, io.scratch);
    if (!texture) return false;
    const u32 raster = g[Guest<Texture>{texture}].raster();
    if (!raster) return false;
    g[f.GlyphOf(c)].raster() = raster;
  }
  f.reserved2() = 0;
  f.reserved3() = 0;
  f.draw_routine() = kBitmapDrawString;
  return true;
}

bool ReadOutlineGlyph(Env& g, FontIo& io, Guest<Glyph> glyph) {
  u32 token = 0;
  // Reads the glyph token, the advance and the first token of the path. If that is already the
  // path end, the loop does not run.
  if (!io.ReadToken(token) || !io.ReadInts(glyph.address, 4) || !io.ReadToken(token)) return false;
  Guest<Path> last{};
  while (token != kTokenPathEnd) {
    const Guest<Path> node{g.Call(sym::game::PathCreate)};
    if (!node) return false;
    // The node is linked in before any more of it is read, so the font already reaches it if a
    // later failure makes FontStreamRead destroy the font.
    if (last) {
      g[last].next() = node;
    } else {
      g[glyph].path() = node;
    }
    last = node;
    const Path p = g[node];
    // The vertices go into the node's growable array, which only an editable node has.
    if (s32{p.count()} != kEditable) return false;
    u32 count = 0;
    if (!io.ReadPlain(p.closed().Address(), 4) || !io.ReadPlain(p.flat().Address(), 4) ||
        !io.ReadInts(p.inset().Address(), 4) || !io.ReadToken(count)) {
      return false;
    }
    if (count != 0) {
      // The product is taken in 64 bits, since in 32 a huge count could wrap to a small size and
      // pass the test.
      if (u64{count} * PathVertex::kSize > kLargestBlock2D) return false;
      const u32 first = g.Call(sym::game::GrowArrayAppendN, u32{p.vertices()}, count);
      if (!first) return false;
      for (u32 i = 0; i < count; ++i) {
        const u32 v = first + i * PathVertex::kSize;
        // Gives the new vertex a definite type even when its token cannot be read.
        g.Store<u32>(v, 0);
        u32 type_token = 0;
        // A token other than move, line or curve names no vertex kind a path can draw.
        if (!io.ReadToken(type_token) || type_token < kTokenMove ||
            type_token > kTokenMove + kPathCurve) {
          return false;
        }
        g.Store<u32>(v, type_token - kTokenMove);
        if (!io.ReadInts(v + 4, 20)) return false;
      }
    }
    // Either the start of another sub-path or the path end that stops the loop.
    if (!io.ReadToken(token)) return false;
  }
  // Takes the glyph end token, leaving the stream at the next character's glyph.
  return io.ReadToken(token);
}

}  // namespace

u32 FontStreamSize(Env& g, Guest<Font> font) {
  if (!font) return 0;
  const Font f = g[font];
  if (f.kind() == 0) {
    return 12 + kBitmapGlyphsSize +
           (f.dictionary() ? g.Call(sym::game::TexDictStreamSize, u32{f.dictionary()}) : 0);
  }
  u32 size = 12;
  for (u32 c = 0; c < kGlyphs; ++c) {
    const Guest<Path> path = g[f.GlyphOf(c)].path();
    if (!path) {
      size += 12;
      continue;
    }
    size += 20;
    for (Guest<Path> node = path; node; node = g[node].next()) {
      size += 16 + PathVertex::kSize * Vertices(g, node).count;
    }
  }
  return size;
}

Guest<Font> FontStreamWrite(Env& g, Guest<Font> font, u32 stream) {
  if (!font || !stream) return {};
  const Font f = g[font];
  if (!g.Call(sym::game::StreamWriteChunkHeader, stream, kChunkFont, FontStreamSize(g, font),
              kEngineVersion, kEngineBuild)) {
    return {};
  }
  StackLocal local(g, 4);
  FontIo io{g, stream, local.Address()};
  // The first failing step clears ok, which skips the remaining glyphs and the dictionary. Nothing
  // takes back what was already written.
  bool ok = io.Token(kFormat) && io.Plain(font.address, 4) && io.Ints(font.address + 4, 12) &&
            io.Plain(f.reserved().Address(), 4);
  for (u32 c = 0; ok && c < kGlyphs; ++c) {
    const Guest<Glyph> glyph = f.GlyphOf(c);
    if (f.kind() == 0) {
      ok = io.Ints(glyph.address + 8, 16) && io.Ints(glyph.address, 4) &&
           io.Plain(f.texture_names().Address() + c, 1);
    } else {
      ok = WriteOutlineGlyph(g, io, glyph);
    }
  }
  if (ok && f.kind() == 0 && f.dictionary()) {
    ok = g.Call(sym::game::TexDictStreamWrite, u32{f.dictionary()}, stream) != 0;
  }
  local.Release();
  return ok ? font : Guest<Font>{};
}

// FontStreamWrite writes a chunk header, but none is read here, so the stream must already stand
// just after it.
Guest<Font> FontStreamRead(Env& g, u32 stream) {
  const Guest<Font> font{g.Call(sym::game::FontAllocate)};
  if (!font) return {};
  const Font f = g[font];
  StackLocal local(g, 4);
  FontIo io{g, stream, local.Address()};
  // The kind is among these fields, so they must be read before the glyph layout can be chosen.
  bool ok = io.ReadPlain(local.Address(), 4) && io.ReadPlain(font.address, 4) &&
            io.ReadInts(font.address + 4, 12) && io.ReadPlain(f.reserved().Address(), 4);
  if (ok && f.kind() == 0) {
    ok = ReadBitmapGlyphs(g, io, font);
  } else if (ok) {
    for (u32 c = 0; ok && c < kGlyphs; ++c) ok = ReadOutlineGlyph(g, io, f.GlyphOf(c));
    if (ok) f.draw_routine() = kOutlineDrawString;
  }
  local.Release();
  if (ok) return font;
  // A font that was only partly read is destroyed, so the caller gets a complete font or NULL.
  g.Call(sym::game::FontDestroy, font.address);
  return {};
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FontStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::FontStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::FontStreamRead),
};

}  // namespace
}  // namespace qv::game
