/*
 * Turns the text lines of a font file into glyphs, and draws strings with outline fonts. The
 * loaders take one line at a time through the guest's line reader and scan values out of it. The
 * outline loader builds a path for a character; the two bitmap loaders first create a texture
 * dictionary, then read a picture, make a raster, fill in texture rectangles and hand the raster
 * over through AddTexture. Until that call the picture and raster belong to the loader, so a
 * failure before it has to release them by hand. Bitmap advances and baselines are stored as
 * fractions of a height.
 */
#include "engine/fonts/font_loaders.h"

#include <algorithm>

#include "engine/core/file_functions.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr u32 kTextureRasterType = 4;
constexpr u32 kFontRasterFlags = 0x9000;
constexpr u32 kGridRasterFlags = 0x504;
// Grid textures are named by a single letter, kept as one byte a character in texture_names. The
// grid loader counts up from here, so pictures 0 to 3 become 'a' to 'd'.
constexpr u8 kFirstTextureName = 'a';
constexpr u32 kGridPictures = 4;
// Room for one character and its terminator, so that each read takes a single character from the
// row that lists the cells.
constexpr u32 kCellCharacterBuffer = 2;

// The scan areas of one line: each destination of the scan hook gets a 256-byte area of
// its own and the value is taken from the area's start, so no format can write past it.
class ScanAreas {
 public:
  // The count must be at least the largest one later passed to Scan. Six areas take 6 * 256 = 1536
  // bytes of guest stack.
  ScanAreas(Env& g, u32 count) : g_(g), local_(g, count * kFontScanArea) {}
  u32 Area(u32 i) const { return local_.Address() + i * kFontScanArea; }
  s32 Int(u32 i) const { return g_.Load<s32>(Area(i)); }
  f32 Float(u32 i) const { return g_.Load<f32>(Area(i)); }
  u8 Byte(u32 i) const { return g_.Load<u8>(Area(i)); }
  // The scan hook over the text with the format and the first `count` areas, zeroed first.
  s32 Scan(u32 text, u32 format, u32 count) {
    // Clearing the first four bytes is enough for a destination the scan does not reach to read as
    // 0, 0.0 or an empty string, not as a value from an earlier line.
    for (u32 i = 0; i < count; ++i) g_.Store<u32>(Area(i), 0);
    const u32 scan = EngineStrings(g_).scan().Get().address;
    // The guest's scan function takes its destinations as separate arguments, so each count needs
    // its own call signature. The default passes six; a new count such as 3 needs a case of its
    // own.
    switch (count) {
      case 1:
        return g_.Call(GuestFn<s32(u32, u32, u32)>{scan}, text, format, Area(0));
      case 2:
        return g_.Call(GuestFn<s32(u32, u32, u32, u32)>{scan}, text, format, Area(0), Area(1));
      case 5:
        return g_.Call(GuestFn<s32(u32, u32, u32, u32, u32, u32, u32)>{scan}, text, format, Area(0),
                       Area(1), Area(2), Area(3), Area(4));
      default:
        return g_.Call(GuestFn<s32(u32, u32, u32, u32, u32, u32, u32, u32)>{scan}, text, format,
                       Area(0), Area(1), Area(2), Area(3), Area(4), Area(5));
    }
  }
  void Release() { local_.Release(); }

 private:
  Env& g_;
  StackLocal local_;
};

bool ReadLine(Env& g, u32 files, u32 buffer, u32 size, u32 file) {
  return g.Call(g[Guest<FileFunctions>{files}].read_line(), buffer, size, file) != 0;
}

bool Equal(Env& g, u32 a, u32 b) {
  return g.Call(EngineStrings(g).compare(), a, b) == 0;
}

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

void DestroyFont(Env& g, Guest<Font> font) {
  g.Call(sym::game::FontDestroy, font.address);
}

// The picture by name along the font search path.
u32 ReadPicture(Env& g, u32 name) {
  // ApplyMask sets no search path itself, so a mask is read after this call has set one.
  g.Call(sym::game::ImageSetSearchPath, FontModuleBlock(g).SearchPath());
  return g.Call(sym::game::ImageRead, name);
}

// The mask's brightness as the picture's alpha, when the mask can be read.
void ApplyMask(Env& g, u32 picture, u32 mask_name) {
  // A mask that cannot be read leaves the picture unchanged. The mask is destroyed here once its
  // alpha is copied, while the picture stays with the caller.
  const u32 mask = g.Call(sym::game::ImageRead, mask_name);
  if (mask == 0) return;
  g.Call(sym::game::ImageAlphaFromBrightness, mask);
  g.Call(sym::game::ImageCopyAlpha, picture, mask);
  g.Call(sym::game::ImageDestroy, mask);
}

// The mask name formed from the picture name into `to` (256 bytes), when the formatted
// name is sure to fit; false when it is not formed.
bool FormMaskName(Env& g, u32 to, u32 picture_name) {
  // The format's own conversion characters are counted too, so the sum errs on the high side, and
  // >= leaves room for the terminator: 250 characters with a format of 6 are refused. The 64-bit
  // sum cannot wrap.
  if (u64{Length(g, picture_name)} + Length(g, kMaskNameFormat) >= kFontScanArea) return false;
  const u32 format = EngineStrings(g).format().Get().address;
  g.Call(GuestFn<s32(u32, u32, u32)>{format}, to, kMaskNameFormat, picture_name);
  return true;
}

// The number of bits v needs, found from its highest non-zero byte: the table gives the bits
// within that byte and the constant adds those below it. For 300 the byte is 300 >> 8 = 1, so the
// result is 8 plus the entry for 1.
u32 BitLength(const Env& g, u32 v) {
  if ((v >> 24) != 0) return 24 + g.Load<u8>(kBitLengths + (v >> 24));
  if ((v >> 16) != 0) return 16 + g.Load<u8>(kBitLengths + (v >> 16));
  if ((v >> 8) != 0) return 8 + g.Load<u8>(kBitLengths + (v >> 8));
  return g.Load<u8>(kBitLengths + v);
}

struct RasterFormat {
  s32 width, height, depth;
  u32 format;
};

// The answer comes back through four words of guest stack, cleared first so that an unwritten one
// reads as 0, and copied out before the space is released.
RasterFormat AskDevice(Env& g, u32 picture) {
  StackLocal local(g, 16);
  const u32 at = local.Address();
  for (u32 i = 0; i < 16; i += 4) g.Store<u32>(at + i, 0);
  g.Call(sym::game::ImageFindRasterFormat, picture, kTextureRasterType, at, at + 4, at + 8,
         at + 12);
  const RasterFormat f{g.Load<s32>(at), g.Load<s32>(at + 4), g.Load<s32>(at + 8),
                       g.Load<u32>(at + 12)};
  local.Release();
  return f;
}

// The picture fitted to the raster the device asks for and the raster created; 0 when the
// size cannot be met even as a power-of-two square.
u32 FitAndCreateRaster(Env& g, u32 picture) {
  const Image im = g[Guest<Image>{picture}];
  RasterFormat f = AskDevice(g, picture);
  if (f.width != s32{im.width()} || f.height != s32{im.height()}) {
    // A device size smaller in either direction is not accepted: the picture goes to a
    // power-of-two square and the device is asked again. Otherwise the picture takes the device's
    // size.
    if (f.width < s32{im.width()} || f.height < s32{im.height()}) {
      const u32 larger = static_cast<u32>(std::max(s32{im.width()}, s32{im.height()}));
      const u32 bits = BitLength(g, larger);
      // The largest power of two not above the longer side, doubled if it falls short. A side of
      // 100 has 7 bits, giving 64 and then 128; a side of 128 has 8 bits and stays 128. The test
      // for 0 avoids a shift by -1.
      u32 side = bits == 0 ? 1 : 1u << (bits - 1);
      if (side != larger) side *= 2;
      g.Call(sym::game::ImageResize, picture, static_cast<s32>(side), static_cast<s32>(side));
      // The first answer was for the old size. If the second does not match the picture either,
      // the caller gets 0 and still owns the picture.
      f = AskDevice(g, picture);
      if (f.width != s32{im.width()} || f.height != s32{im.height()}) return 0;
    } else {
      g.Call(sym::game::ImageResize, picture, f.width, f.height);
    }
  }
  return g.Call(sym::game::RasterCreate, f.width, f.height, f.depth, f.format | kFontRasterFlags);
}

// The picture written into the raster and destroyed, and the raster's texture named and
// added to the font's dictionary.
void AddTexture(Env& g, Guest<Font> font, u32 raster, u32 picture, u32 name) {
  // The pixels must reach the raster before the picture is destroyed. The caller may not use the
  // picture afterwards, and the font must already have its dictionary from CreateDictionary.
  g.Call(sym::game::RasterFromImage, raster, picture);
  g.Call(sym::game::ImageDestroy, picture);
  const u32 texture = g.Call(sym::game::TextureCreate, raster);
  g.Call(sym::game::TextureSetName, texture, name);
  g.Call(sym::game::TexDictAddTexture, u32{g[font].dictionary()}, texture);
}

// Marks the font as a bitmap font, kind 0, and gives it an empty dictionary. On failure the font
// is already destroyed, so the loaders return NULL without destroying it again.
bool CreateDictionary(Env& g, Guest<Font> font) {
  const Font f = g[font];
  f.kind() = 0;
  f.dictionary() = g.Call(sym::game::TexDictCreate);
  if (f.dictionary() != 0) return true;
  DestroyFont(g, font);
  return false;
}

}  // namespace

// A glyph line names the character, a begin line creates its path, drawing lines extend it and an
// end line stores it. The font is returned in every case, without glyphs if the leading line does
// not match. A pixel height of 1 leaves coordinates in the file's units, which the draw routine
// scales.
Guest<Font> OutlineFontLoad(Env& g, Guest<Font> font, u32 files, u32 buffer, u32 file) {
  const Font f = g[font];
  f.kind() = 1;
  f.pixel_height() = 1.0f;
  f.baseline() = 0.0f;
  f.spacing() = 0.0f;
  ScanAreas scan(g, 6);
  if (ReadLine(g, files, buffer, kFontLineBuffer, file) &&
      scan.Scan(buffer, kOutlineSecondLineFormat, 1) == 1) {
    bool open = false;
    u32 c = 0;
    u32 path = 0;
    f32 advance = 0.0f;
    while (ReadLine(g, files, buffer, kFontLineBuffer, file)) {
      if (!open) {
        // Character 0 cannot open a glyph; it is the end of a string when drawing. Other lines
        // between glyphs are passed over.
        if (scan.Scan(buffer, kOutlineGlyphFormat, 1) == 1 && scan.Byte(0) != 0) {
          open = true;
          c = scan.Byte(0);
        }
        continue;
      }
      if (Equal(g, buffer, kOutlineBeginText)) {
        // A path the glyph no longer reaches is given back.
        if (path != 0) g.Call(sym::game::PathDestroy, path);
        path = g.Call(sym::game::PathCreate);
        g.Call(sym::game::PathMakeEditable, path);
      } else if (Equal(g, buffer, kOutlineEndText)) {
        // A glyph ended without a path, or with every sub-path pruned, keeps path 0.
        if (path != 0) {
          // Both calls return the path to use from then on, so their results must replace the old
          // address. Pruning comes first because it may leave nothing to compact.
          path = g.Call(sym::game::PathPruneSinglePoints, path);
          if (path != 0) path = g.Call(sym::game::PathMakeCompact, path);
        }
        const Glyph glyph = g[f.GlyphOf(c)];
        glyph.path() = Guest<Path>{path};
        glyph.advance() = advance;
        open = false;
        // The glyph holds the path now. If path stayed set, the next begin line or the end of the
        // load would destroy it under the glyph.
        path = 0;
      } else if (path != 0) {
        if (scan.Scan(buffer, kOutlineMoveFormat, 2) == 2) {
          g.Call(sym::game::PathMoveTo, path, scan.Float(0), scan.Float(1));
          // The advance is the first number of the last drawing line before the glyph's end. A
          // glyph can thus close with a bare move that only sets its width: a move to 0.6 0 gives
          // an advance of 0.6.
          advance = scan.Float(0);
        } else if (scan.Scan(buffer, kOutlineLineFormat, 2) == 2) {
          g.Call(sym::game::PathLineTo, path, scan.Float(0), scan.Float(1));
          advance = scan.Float(0);
        } else if (scan.Scan(buffer, kOutlineCurveFormat, 6) == 6) {
          g.Call(sym::game::PathCurveTo, path, scan.Float(0), scan.Float(1), scan.Float(2),
                 scan.Float(3), scan.Float(4), scan.Float(5));
          advance = scan.Float(0);
        } else if (Equal(g, buffer, kOutlineCloseText)) {
          g.Call(sym::game::PathClose, path);
        }
        g.Call(sym::game::PathFlatten, path);
      }
    }
    // A glyph still open at the end is not stored.
    if (path != 0) g.Call(sym::game::PathDestroy, path);
  }
  scan.Release();
  f.draw_routine() = sym::game::OutlineFontDrawString.address;
  return font;
}

Guest<Font> OutlineFontDrawString(Env& g, Guest<Font> font, u32 string, f32 height, u32 position,
                                  u32 paint) {
  if (!font) return {};
  // A refused push would leave the translations on the caller's level for the pop to take.
  if (g.Call(sym::game::CtmPush) == 0) return {};
  const Font f = g[font];
  g.Call(sym::game::CtmTranslate, g.Load<f32>(position), g.Load<f32>(position + 4));
  g.Call(sym::game::CtmScale, height, height);
  g.Call(sym::game::CtmTranslate, 0.0f, -f32{f.baseline()});
  for (u32 at = string;; ++at) {
    const u8 c = g.Load<u8>(at);
    if (c == 0) break;
    const Glyph glyph = g[f.GlyphOf(c)];
    // A glyph holding a raster is skipped, and the pen does not move for it.
    if (glyph.raster() != 0) continue;
    g.Call(sym::game::PathStroke, glyph.path().Get().address, paint);
    g.Call(sym::game::CtmTranslate, f32{glyph.advance()} + f32{f.spacing()}, 0.0f);
  }
  g.Call(sym::game::CtmPop);
  return font;
}

// Here file comes before buffer, the reverse of OutlineFontLoad; all are u32, so a swap still
// compiles. An absent or unmatched picture line returns the font with an empty dictionary, while a
// failed dictionary, picture or raster returns NULL.
Guest<Font> PictureListFontLoad(Env& g, Guest<Font> font, u32 files, u32 file, u32 buffer) {
  if (!CreateDictionary(g, font)) return {};
  const Font f = g[font];
  ScanAreas scan(g, 5);
  // Every return below goes through done, so the guest stack space is given back on each way out.
  const auto done = [&](Guest<Font> result) {
    scan.Release();
    return result;
  };
  if (!ReadLine(g, files, buffer, kFontLineBuffer, file)) return done(font);
  const s32 names = scan.Scan(buffer, kPictureLineFormat, 2);
  if (names != 1 && names != 2) return done(font);
  const u32 picture = ReadPicture(g, scan.Area(0));
  if (picture == 0) {
    DestroyFont(g, font);
    return done({});
  }
  // With one name on the line the mask name is formed from the picture's; if no such mask can be
  // read, the picture stays as it is.
  if (names == 2 || FormMaskName(g, scan.Area(1), scan.Area(0)))
    ApplyMask(g, picture, scan.Area(1));
  const u32 raster = FitAndCreateRaster(g, picture);
  if (raster == 0) {
    g.Call(sym::game::ImageDestroy, picture);
    DestroyFont(g, font);
    return done({});
  }
  AddTexture(g, font, raster, picture, kListFontTextureName);
  s32 baseline = 0;
  if (ReadLine(g, files, buffer, kFontLineBuffer, file)) {
    // The scan's result can be ignored: the area is cleared first, so a line without a number
    // gives baseline 0.
    scan.Scan(buffer, kBaselineFormat, 1);
    baseline = scan.Int(0);
  }
  const f32 one = g.Load<f32>(kFloatOne.address);
  const Raster r = g[Guest<Raster>{raster}];
  const f32 inverse_width = one / static_cast<f32>(s32{r.width()});
  const f32 inverse_height = one / static_cast<f32>(s32{r.height()});
  bool any = false;
  s32 glyph_height = 0;
  while (ReadLine(g, files, buffer, kFontLineBuffer, file)) {
    if (scan.Scan(buffer, kGlyphLineFormat, 5) != 5) continue;
    const s32 c = scan.Int(0);
    // The number indexes both the glyph table and texture_names, so one outside 0 to kGlyphs - 1
    // must be dropped before use.
    if (c < 0 || c >= static_cast<s32>(kGlyphs)) continue;
    const s32 left = scan.Int(1), top = scan.Int(2), right = scan.Int(3), bottom = scan.Int(4);
    const Glyph glyph = g[f.GlyphOf(static_cast<u32>(c))];
    // Pixel positions are stored as fractions of the raster: left 16 in a raster 128 wide becomes
    // 0.125.
    glyph.left_u() = static_cast<f32>(left) * inverse_width;
    glyph.top_v() = static_cast<f32>(top) * inverse_height;
    glyph.right_u() = static_cast<f32>(right) * inverse_width;
    glyph.bottom_v() = static_cast<f32>(bottom) * inverse_height;
    glyph.raster() = raster;
    // Subtracting as unsigned keeps extreme numbers from the file out of signed overflow. The
    // advance is width over height, so a glyph 24 wide and 32 high gets 0.75.
    glyph_height = static_cast<s32>(static_cast<u32>(bottom) - static_cast<u32>(top));
    glyph.advance() =
        static_cast<f32>(static_cast<s32>(static_cast<u32>(right) - static_cast<u32>(left))) /
        static_cast<f32>(glyph_height);
    // FontStreamRead finds the texture again by this letter, so it has to agree with the name
    // passed to AddTexture.
    f.texture_names()[static_cast<u32>(c)] = kFirstTextureName;
    any = true;
  }
  // Without a glyph line the height and offset stay as the blank font has them.
  if (any) {
    // The last accepted glyph line sets the height for the whole font. With height 32, a baseline
    // of 8 is stored as 0.25.
    f.pixel_height() = static_cast<f32>(glyph_height);
    f.baseline() = static_cast<f32>(baseline) / f32{f.pixel_height()};
  }
  f.spacing() = 0.0f;
  return done(font);
}

// Loads up to four pictures. Each has a name line, a baseline line and a row of characters, one
// for each cell in reading order. The caller's name_buffer must hold kFontScanArea bytes, as all
// of them are cleared for each picture.
Guest<Font> PictureGridFontLoad(Env& g, Guest<Font> font, u32 files, u32 name_buffer, u32 file,
                                u32 buffer) {
  if (!CreateDictionary(g, font)) return {};
  const Font f = g[font];
  ScanAreas scan(g, 2);
  StackLocal texture_name(g, 4);
  const auto done = [&](Guest<Font> result) {
    texture_name.Release();
    scan.Release();
    return result;
  };
  for (u32 i = 0; i < kGridPictures; ++i) {
    // Running out of lines is the normal end for a font with fewer than four pictures.
    if (!ReadLine(g, files, buffer, kFontLineBuffer, file)) return done(font);
    // The picture name goes to the caller's buffer, the mask name to an area of our own.
    for (u32 k = 0; k < kFontScanArea; k += 4) g.Store<u32>(name_buffer + k, 0);
    g.Store<u32>(scan.Area(1), 0);
    const u32 scan_word = EngineStrings(g).scan().Get().address;
    const s32 names = g.Call(GuestFn<s32(u32, u32, u32, u32)>{scan_word}, buffer,
                             kPictureLineFormat, name_buffer, scan.Area(1));
    if (names != 1 && names != 2) return done(font);
    const u32 picture = ReadPicture(g, name_buffer);
    if (picture == 0) {
      DestroyFont(g, font);
      return done({});
    }
    const Image im = g[Guest<Image>{picture}];
    const s32 width = im.width();
    const s32 height = im.height();
    u32 raster = g.Call(sym::game::RasterCreate, width, height, 0, kGridRasterFlags);
    // Raster is captured by reference, so its value at the moment of failure counts, and 0 means
    // there is none to release. It is not in the dictionary yet, so it needs its own destroy call.
    const auto refuse = [&] {
      if (raster != 0) g.Call(sym::game::RasterDestroy, raster);
      g.Call(sym::game::ImageDestroy, picture);
      DestroyFont(g, font);
      return done({});
    };
    if (raster == 0) return refuse();
    const f32 one = g.Load<f32>(kFloatOne.address);
    const f32 inverse_width = one / static_cast<f32>(width);
    const f32 inverse_height = one / static_cast<f32>(height);
    s32 baseline = 0;
    if (ReadLine(g, files, buffer, kFontLineBuffer, file)) {
      scan.Scan(buffer, kBaselineFormat, 1);
      baseline = scan.Int(0);
    }
    const u32 bytes = static_cast<u32>(s32{im.depth()}) / 8;
    const u32 pixels = im.pixels();
    const u32 stride = static_cast<u32>(s32{im.stride()});
    const auto pixel = [&](s32 x, s32 y) {
      return pixels + static_cast<u32>(y) * stride + static_cast<u32>(x) * bytes;
    };
    // The pixel at (0, 0) defines the marker: another pixel is a marker when all its bytes equal
    // that one's.
    const auto is_marker = [&](s32 x, s32 y) {
      for (u32 k = 0; k < bytes; ++k) {
        if (g.Load<u8>(pixel(x, y) + k) != g.Load<u8>(pixels + k)) return false;
      }
      return true;
    };
    // Without a second marker in column 0 the rows of cells have no pitch.
    s32 pitch = 0;
    // The next marker down column 0 gives the height of a row of cells: one at y 18 means a pitch
    // of 18.
    for (s32 y = 1; y < height && pitch == 0; ++y) {
      if (is_marker(0, y)) pitch = y;
    }
    if (pitch == 0) return refuse();
    bool characters_left = true;
    for (s32 y = 0; y < height && characters_left; y += pitch) {
      if (width < 2) continue;
      // x0 is the marker left of the current cell, so each further marker closes one cell and
      // opens the next. Two markers side by side end the row: markers at 0, 20 and 21 make a
      // single cell.
      s32 x0 = 0;
      for (s32 x = 1; x < width; ++x) {
        if (!is_marker(x, y)) continue;
        if (x - x0 == 1) break;
        if (!ReadLine(g, files, buffer, kCellCharacterBuffer, file)) {
          characters_left = false;
          break;
        }
        scan.Scan(buffer, kCellCharacterFormat, 1);
        const Glyph glyph = g[f.GlyphOf(scan.Byte(0))];
        glyph.raster() = raster;
        // The edges are inset to keep clear of the markers. With markers at x 0 and 20 and a pitch
        // of 18, the first cell spans x 2 to 18 and y 2 to 16, and its advance is 16 / 16 = 1.
        glyph.left_u() = static_cast<f32>(x0 + 2) * inverse_width;
        glyph.top_v() = static_cast<f32>(y + 2) * inverse_height;
        glyph.right_u() = static_cast<f32>(x - 2) * inverse_width;
        glyph.bottom_v() = static_cast<f32>(y + pitch - 2) * inverse_height;
        glyph.advance() = static_cast<f32>(x - x0 - 4) / static_cast<f32>(pitch - 2);
        f.texture_names()[scan.Byte(0)] = static_cast<u8>(kFirstTextureName + i);
        x0 = x;
      }
    }
    // Takes the line end left after the row of characters, so that the next picture's name line is
    // read from its start.
    ReadLine(g, files, buffer, kCellCharacterBuffer, file);
    if (names == 2) {
      // The cells had to be measured before this point, because the mask and the resize change the
      // picture holding the markers. The old raster's address is kept only as a value to recognise
      // this picture's glyphs.
      const u32 cells = raster;
      g.Call(sym::game::RasterDestroy, cells);
      // Cleared so that refuse does not destroy the raster a second time.
      raster = 0;
      ApplyMask(g, picture, scan.Area(1));
      raster = FitAndCreateRaster(g, picture);
      if (raster == 0) return refuse();
      const Raster r = g[Guest<Raster>{raster}];
      // Rebases the fractions on the new raster's size: x 50 of 100 is 0.5, and 0.5 * 100 / 128 is
      // 50 / 128, still pixel 50.
      const f32 u_scale = static_cast<f32>(width) / static_cast<f32>(s32{r.width()});
      const f32 v_scale = static_cast<f32>(height) / static_cast<f32>(s32{r.height()});
      for (u32 c = 0; c < kGlyphs; ++c) {
        const Glyph glyph = g[f.GlyphOf(c)];
        // Glyphs from earlier pictures hold other rasters and keep their coordinates.
        if (glyph.raster() != cells) continue;
        glyph.raster() = raster;
        glyph.left_u() = f32{glyph.left_u()} * u_scale;
        glyph.right_u() = f32{glyph.right_u()} * u_scale;
        glyph.top_v() = f32{glyph.top_v()} * v_scale;
        glyph.bottom_v() = f32{glyph.bottom_v()} * v_scale;
      }
    }
    g.Store<u8>(texture_name.Address(), static_cast<u8>(kFirstTextureName + i));
    g.Store<u8>(texture_name.Address() + 1, 0);
    AddTexture(g, font, raster, picture, texture_name.Address());
    // Height, baseline and spacing belong to the whole font, so the last picture loaded decides
    // them.
    f.pixel_height() = static_cast<f32>(pitch) - g.Load<f32>(kGridPitchMargin.address);
    f.baseline() = static_cast<f32>(baseline) / f32{f.pixel_height()};
    f.spacing() = 0.0f;
  }
  return done(font);
}

}  // namespace qv::game
