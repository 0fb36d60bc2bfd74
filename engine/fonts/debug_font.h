#pragma once
// The built-in debug font: 91 glyphs of 8 x 14 one-bit pixels in the game image, unpacked
// into a square sheet raster of two colours, and the sheet's geometry, which the debug text
// printer cuts its glyph quads by.

#include "runtime/guest.h"

namespace qv::game {

struct DebugFontInfo : GuestRecord<28> {
  auto glyph_width() const { return Field<s32, 0>(); }
  auto glyph_height() const { return Field<s32, 4>(); }
  auto cell_width() const { return Field<s32, 8>(); }
  auto cell_height() const { return Field<s32, 12>(); }
  auto glyph_count() const { return Field<s32, 16>(); }
  auto columns() const { return Field<s32, 20>(); }
  auto rows() const { return Field<s32, 24>(); }
};

constexpr u32 kDebugFontModule = 384;

// Gives the address of the glyph bits.
u32 DebugFontGetInfo(Env& g, Guest<DebugFontInfo> info, u32 sheet_size_out);
u32 DebugFontGetInfoChecked(Env& g, u32 raster, Guest<DebugFontInfo> info);
u32 DebugFontCreateRaster(Env& g, u32 ink, u32 paper);
u32 DebugFontFillRaster(Env& g, u32 raster, u32 ink, u32 paper);
u32 DebugFontDestroyRaster(Env& g, u32 raster);
u32 DebugFontRenderSheet(Env& g, u32 image);
// Gives the address of the next glyph's bits.
u32 DebugFontUnpackGlyph(Env& g, Guest<DebugFontInfo> info, u32 pixel, u32 glyph, s32 stride);

}  // namespace qv::game
