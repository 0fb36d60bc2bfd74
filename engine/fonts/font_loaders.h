#pragma once
// The loaders that build a font from the lines of a font file after its marker line:
// outline glyphs as paths, and bitmap glyphs from pictures listed with their rectangles or
// found in a grid of marker pixels; and the draw routine of outline fonts.

#include "engine/fonts/font.h"
#include "runtime/guest.h"

namespace qv::game {

// Every scan of a font-file line writes into areas of this size, one a destination.
constexpr u32 kFontScanArea = 256;
constexpr u32 kFontLineBuffer = 256;

Guest<Font> OutlineFontLoad(Env& g, Guest<Font> font, u32 files, u32 buffer, u32 file);
// Gives NULL after destroying the font when a picture cannot be had.
Guest<Font> PictureListFontLoad(Env& g, Guest<Font> font, u32 files, u32 file, u32 buffer);
Guest<Font> PictureGridFontLoad(Env& g, Guest<Font> font, u32 files, u32 name_buffer, u32 file,
                                u32 buffer);

// Draws nothing and pops nothing when the matrix stack is full.
Guest<Font> OutlineFontDrawString(Env& g, Guest<Font> font, u32 string, f32 height, u32 position,
                                  u32 paint);

}  // namespace qv::game
