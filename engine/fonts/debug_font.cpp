/*
 * Works out the geometry of the debug font's sheet, unpacks the one-bit glyphs into an 8-bit image
 * and turns that image into a raster. DebugFontCreateRaster makes the raster and hands it to
 * DebugFontFillRaster, which builds a temporary image, has DebugFontRenderSheet paint it and
 * converts it. The geometry is computed afresh on each request instead of being kept. Filling and
 * destroying look at the text printer's shared state first, so that quads waiting in its batch are
 * drawn while their raster still holds the old glyphs.
 */
#include "engine/fonts/debug_font.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/fonts/debug_text.h"
#include "engine/pictures/image.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr s32 kGlyphWidth = 8;
constexpr s32 kGlyphHeight = 14;
// A cell is one pixel wider than its glyph. A glyph row has eight bits, so the ninth column stays
// 0 and parts neighbouring glyphs.
constexpr s32 kCellWidth = 9;
constexpr s32 kCellHeight = 15;
constexpr s32 kGlyphCount = 91;
constexpr u32 kFirstSheetSize = 32;
constexpr s32 kSheetDepth = 8;
constexpr u32 kSheetRasterFlags = 4;
constexpr u32 kErrorNullArgument = 0x80000016;

// Whether the printer's pending batch samples the raster.
bool PendingOn(const Env& g, u32 raster) {
  const DebugTextState s = DebugTextBlock(g);
  return s.is_open() != 0 && s.raster() == raster;
}

// The size goes into the word just behind the info record, so one stack local serves both; it is
// loaded before Release gives the local back.
u32 SheetSize(Env& g) {
  StackLocal local(g, DebugFontInfo::kSize + 4);
  DebugFontGetInfo(g, Guest<DebugFontInfo>{local.Address()},
                   local.Address() + DebugFontInfo::kSize);
  const u32 size = g.Load<u32>(local.Address() + DebugFontInfo::kSize);
  local.Release();
  return size;
}

}  // namespace

u32 DebugFontGetInfo(Env& g, Guest<DebugFontInfo> info, u32 sheet_size_out) {
  const DebugFontInfo i = g[info];
  i.glyph_width() = kGlyphWidth;
  i.glyph_height() = kGlyphHeight;
  i.cell_width() = kCellWidth;
  i.cell_height() = kCellHeight;
  const u32 function = sym::game::DebugFontGetInfo.address;
  u32 size = kFirstSheetSize;
  u32 columns = 0;
  u32 rows = 0;
  // Doubles the side of the square until all the glyphs fit; the addition rounds the rows up. Side
  // 32 gives 3 columns and 31 rows, 465 pixels high; 64 gives 7 and 13, 195 high; 128 gives 14 and
  // 7, 105 high, and ends the search.
  for (;; size *= 2) {
    columns = cpu::Divide<u32>(g.ctx, g.mem, size, kCellWidth, function).quotient;
    rows = cpu::Divide<u32>(g.ctx, g.mem, columns + kGlyphCount - 1, columns, function).quotient;
    if (rows * kCellHeight <= size) break;
  }
  i.glyph_count() = kGlyphCount;
  i.columns() = static_cast<s32>(columns);
  i.rows() = static_cast<s32>(rows);
  g.Store<u32>(sheet_size_out, size);
  return kDebugFontGlyphs;
}

// The raster is only tested against 0 and handed back as the success value.
u32 DebugFontGetInfoChecked(Env& g, u32 raster, Guest<DebugFontInfo> info) {
  if (raster == 0 || !info) {
    RaiseError(g, kDebugFontModule, kErrorNullArgument);
    return 0;
  }
  StackLocal size(g, 4);
  DebugFontGetInfo(g, info, size.Address());
  size.Release();
  return raster;
}

u32 DebugFontUnpackGlyph(Env& g, Guest<DebugFontInfo> info, u32 pixel, u32 glyph, s32 stride) {
  const DebugFontInfo i = g[info];
  const s32 height = i.cell_height();
  const s32 width = i.cell_width();
  u32 row = pixel;
  u32 at = glyph;
  for (s32 y = 0; y < height; ++y) {
    for (s32 x = 0; x < width; ++x) g.Store<u8>(row + static_cast<u32>(x), 0);
    // The lowest bit is the leftmost pixel. The loop stops once no set bits are left, so the row
    // has to be zeroed first: 0x05 writes 1, 0, 1 and relies on the zeros after it.
    u8 bits = g.Load<u8>(at++);
    for (u32 x = 0; bits != 0; ++x, bits = static_cast<u8>(bits >> 1)) {
      g.Store<u8>(row + x, bits & 1);
    }
    row += static_cast<u32>(stride);
  }
  return glyph + static_cast<u32>(kCellHeight);
}

u32 DebugFontRenderSheet(Env& g, u32 image) {
  StackLocal local(g, DebugFontInfo::kSize + 4);
  const Guest<DebugFontInfo> info{local.Address()};
  u32 glyph = DebugFontGetInfo(g, info, local.Address() + DebugFontInfo::kSize);
  const DebugFontInfo i = g[info];
  const Image im = g[Guest<Image>{image}];
  const u32 stride = static_cast<u32>(s32{im.stride()});
  const s32 count = i.glyph_count();
  const s32 columns = i.columns();
  const u32 cell_width = static_cast<u32>(s32{i.cell_width()});
  const u32 cell_height = static_cast<u32>(s32{i.cell_height()});
  u32 row_offset = 0;
  s32 column = 0;
  for (s32 n = 0; n < count; ++n) {
    const u32 first = im.pixels() + row_offset + cell_width * static_cast<u32>(column);
    // Each call returns where the next glyph's bits start, so the glyphs have to be unpacked in
    // order.
    glyph = DebugFontUnpackGlyph(g, info, first, glyph, static_cast<s32>(stride));
    if (++column == columns) {
      column = 0;
      row_offset += stride * cell_height;
    }
  }
  local.Release();
  return image;
}

u32 DebugFontFillRaster(Env& g, u32 raster, u32 ink, u32 paper) {
  if (raster == 0 || ink == 0 || paper == 0) {
    RaiseError(g, kDebugFontModule, kErrorNullArgument);
    return 0;
  }
  const s32 size = static_cast<s32>(SheetSize(g));
  // The pending quads refer to this raster, so they are drawn before its pixels change.
  if (PendingOn(g, raster)) DebugTextFlush(g);
  const u32 image = g.Call(sym::game::ImageCreate, size, size, kSheetDepth);
  if (image == 0) return 0;
  if (g.Call(sym::game::ImageAllocatePixels, image) == 0) {
    g.Call(sym::game::ImageDestroy, image);
    return 0;
  }
  const u32 palette = g[Guest<Image>{image}].palette();
  // Unpacked pixels are 0 or 1, which makes entry 0 the paper and entry 1 the ink.
  g.Store<u32>(palette, g.Load<u32>(paper));
  g.Store<u32>(palette + 4, g.Load<u32>(ink));
  DebugFontRenderSheet(g, image);
  g.Call(sym::game::RasterFromImage, raster, image);
  g.Call(sym::game::ImageDestroy, image);
  return raster;
}

u32 DebugFontCreateRaster(Env& g, u32 ink, u32 paper) {
  if (ink == 0 || paper == 0) {
    RaiseError(g, kDebugFontModule, kErrorNullArgument);
    return 0;
  }
  const s32 size = static_cast<s32>(SheetSize(g));
  const u32 raster = g.Call(sym::game::RasterCreate, size, size, 0, kSheetRasterFlags);
  if (raster == 0) return 0;
  if (DebugFontFillRaster(g, raster, ink, paper) == 0) {
    // The caller gets 0 and no handle, so the new raster is destroyed here.
    DebugFontDestroyRaster(g, raster);
    return 0;
  }
  return raster;
}

u32 DebugFontDestroyRaster(Env& g, u32 raster) {
  if (raster == 0) {
    RaiseError(g, kDebugFontModule, kErrorNullArgument);
    return 0;
  }
  if (PendingOn(g, raster)) DebugTextFlush(g);
  g.Call(sym::game::RasterDestroy, raster);
  return 1;
}

namespace {

// The registers named in a Regcall row carry the leading arguments: info in ecx and pixel in eax.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugFontGetInfo),
    QV_SYMBOL_ROW(Cdecl, game::DebugFontGetInfoChecked),
    QV_SYMBOL_ROW(Cdecl, game::DebugFontCreateRaster),
    QV_SYMBOL_ROW(Cdecl, game::DebugFontFillRaster),
    QV_SYMBOL_ROW(Cdecl, game::DebugFontDestroyRaster),
    QV_SYMBOL_ROW(Cdecl, game::DebugFontRenderSheet),
    QV_SYMBOL_ROW(Regcall, game::DebugFontUnpackGlyph, "ecx eax"),
};

}  // namespace
}  // namespace qv::game
