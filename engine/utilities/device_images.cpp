/*
 * Converts pixels between rasters and images in both directions, and chooses a raster's size and
 * format to suit an image. The two conversion entry points take only the locks the raster does not
 * already hold, choose a converter by depth, and give those same locks back. Pixels of 16 and 32
 * bits pass one at a time through a routine selected by the raster's format, while indexed and
 * luminance pixels are handled as single bytes. A 32-bit image bound for a palette raster is first
 * quantised into a temporary image, which is destroyed after the copy.
 */
#include "engine/utilities/device_images.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pictures/palette_tree.h"
#include "engine/pipelines/texel_swizzle.h"
#include "engine/utilities/device_pixels.h"
#include "engine/utilities/record_sort.h"
#include "engine/utilities/texture_records.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// (raster, creation flags) -> TRUE, or FALSE for a type the device does not make.
// The quantiser's set-up, at its table entry: (quantiser record) -> TRUE, or FALSE.

constexpr u32 kLockRead = 2;
constexpr u32 kLockWriteForDevice = 5;
constexpr f32 kQuantiserWeight = 1.0f;

// Both depths store one index byte per pixel here, so 4-bit images are walked just like 8-bit
// ones.
bool IsPalettised(s32 depth) {
  return depth == 4 || depth == 8;
}

// The raster keeps only the high byte of the 16-bit format word, so a stored 0x05 stands for
// 0x0500.
u32 FormatWord(const Raster& r) {
  return u32{r.format()} << 8;
}

u32 RowOf(const Raster& r, s32 y) {
  // The product is taken modulo 2^32, so a negative stride still works: row 2 at stride -64 lands
  // 128 bytes before the first row.
  return r.pixels() + static_cast<u32>(y) * static_cast<u32>(s32{r.stride()});
}

u32 RowOf(const Image& i, s32 y) {
  return i.pixels() + static_cast<u32>(y) * static_cast<u32>(s32{i.stride()});
}

// A device palette entry, alpha << 24 | red << 16 | green << 8 | blue, as an engine colour.
void ColourFromEntry(Env& g, u32 out, u32 entry) {
  // For example, the entry 0x80FF4020 gives alpha 0x80, red 0xFF, green 0x40 and blue 0x20.
  // EntryFromColour is the exact inverse.
  const Rgba c = g[Guest<Rgba>{out}];
  c.red() = static_cast<u8>(entry >> 16);
  c.green() = static_cast<u8>(entry >> 8);
  c.blue() = static_cast<u8>(entry);
  c.alpha() = static_cast<u8>(entry >> 24);
}

u32 EntryFromColour(Env& g, u32 colour) {
  const Rgba c = g[Guest<Rgba>{colour}];
  return u32{c.alpha()} << 24 | u32{c.red()} << 16 | u32{c.green()} << 8 | c.blue();
}

// Raster pixels through the routine the selector hands out, one call per pixel.
void UnpackRows(Env& g, const Raster& r, const Image& i, u32 bytes) {
  const PixelUnpacker unpack{PixelUnpackerForFormat(g, FormatWord(r))};
  // With no routine for this format the image is left as it was, and the caller is not told.
  if (!unpack) return;
  for (s32 y = 0; y < r.height(); ++y) {
    const u32 from = RowOf(r, y), to = RowOf(i, y);
    for (s32 x = 0; x < r.width(); ++x) {
      const u32 at = from + static_cast<u32>(x) * bytes;
      const u32 value = bytes == 2 ? g.Load<u16>(at) : g.Load<u32>(at);
      g.Call(unpack, to + static_cast<u32>(x) * 4, value);
    }
  }
}

void PackRows(Env& g, Guest<Raster> raster, Guest<Image> image, u32 bytes) {
  const Raster r = g[raster];
  const Image i = g[image];
  const s32 depth = i.depth();
  // Other image depths leave the raster untouched, with no error raised.
  if (depth != 32 && !IsPalettised(depth)) return;
  const PixelPacker pack{PixelPackerForFormat(g, FormatWord(r))};
  if (!pack) return;
  const s32 width = r.width(), height = r.height();
  const u32 palette = i.palette();
  for (s32 y = 0; y < height; ++y) {
    const u32 from = RowOf(i, y), to = RowOf(r, y);
    for (s32 x = 0; x < width; ++x) {
      // The packer takes the address of a colour, not its value. A 32-bit image supplies the pixel
      // itself; an indexed one supplies its palette entry, so index 7 gives palette + 28.
      const u32 colour = depth == 32 ? from + static_cast<u32>(x) * 4
                                     : palette + 4 * u32{g.Load<u8>(from + static_cast<u32>(x))};
      const u32 value = g.Call(pack, colour);
      const u32 at = to + static_cast<u32>(x) * bytes;
      if (bytes == 2) {
        g.Store<u16>(at, static_cast<u16>(value));
      } else {
        g.Store<u32>(at, value);
      }
    }
  }
}

s32 CappedSide(s32 side) {
  return side >= kRasterLargestSide ? kRasterLargestSide : side;
}

// A side of 0 has no power of two below it and stays 0.
s32 PowerOfTwoBelow(s32 side) {
  const s32 bit = Log2Floor(static_cast<u32>(side));
  // A side of 100 has its highest set bit at 6 and becomes 64, while 64 stays 64.
  return bit < 0 ? 0 : s32{1} << bit;
}

// The locks a conversion takes: those the raster does not hold already, the palette's only
// for palette formats; a refused palette lock gives the pixel lock back.
struct ConversionLocks {
  // Set when the conversion itself has to take this lock; one that was already held stays with
  // whoever took it.
  bool pixels = false;
  bool palette = false;
};

// After a false return nothing is left for the caller to unlock, yet taken.pixels may still be
// true, so GiveBackLocks must run only after success.
bool TakeLocks(Env& g, Guest<Raster> raster, u8 pixels_held, u8 palette_held, u32 mode,
               ConversionLocks& taken) {
  const Raster r = g[raster];
  taken.pixels = (r.state_flags() & pixels_held) == 0;
  if (taken.pixels && RasterLock(g, raster, 0, mode) == 0) return false;
  taken.palette = (r.format() & kRasterFormatPalette) != 0 && (r.state_flags() & palette_held) == 0;
  if (taken.palette && RasterLockPalette(g, raster, mode) == 0) {
    if (taken.pixels) RasterUnlock(g, raster);
    return false;
  }
  return true;
}

void GiveBackLocks(Env& g, Guest<Raster> raster, const ConversionLocks& taken) {
  // The locks go back in the reverse of the order in which they were taken.
  if (taken.palette) RasterUnlockPalette(g, raster);
  if (taken.pixels) RasterUnlock(g, raster);
}

}  // namespace

u32 DeviceImageFromRaster(Env& g, Guest<Image> image, Guest<Raster> raster, u32 /*unused*/) {
  ConversionLocks locks;
  if (!TakeLocks(g, raster, kRasterPixelsRead, kRasterPaletteRead, kLockRead, locks)) return 0;
  switch (s32{g[image].depth()}) {
    case 8:
      RasterToImage8(g, raster, image);
      break;
    case 32:
      RasterToImage32(g, raster, image);
      break;
    default:
      // An unsupported depth raises the error but still reaches the unlock below, and the function
      // returns 1. Only a refused lock gives 0.
      RaiseError(g, kBaseModule, kErrorDepthsNotConverted);
      break;
  }
  GiveBackLocks(g, raster, locks);
  return 1;
}

void RasterToImage8(Env& g, Guest<Raster> raster, Guest<Image> image) {
  const Raster r = g[raster];
  const Image i = g[image];
  switch (s32{r.depth()}) {
    case 8:
      break;
    case 16:
    case 32:
      RaiseError(g, kBaseModule, kErrorDepthsNotConverted);
      return;
    default:
      RaiseError(g, kBaseModule, kErrorBadTexelSize);
      return;
  }
  const s32 width = r.width(), height = r.height(), stride = r.stride();
  // One block copy is right only when neither side has padding: at width and stride 64 and height
  // 32 it moves 2048 bytes. Otherwise each row is found by its own stride and only the width is
  // copied.
  if (s32{i.stride()} == stride && stride == width) {
    CopyGuest(g, i.pixels(), r.pixels(), static_cast<u32>(stride) * static_cast<u32>(height));
  } else {
    for (s32 y = 0; y < height; ++y)
      CopyGuest(g, RowOf(i, y), RowOf(r, y), static_cast<u32>(width));
  }
  const u32 palette = i.palette();
  if ((r.format() & kRasterFormatPalette) != 0) {
    const u32 entries = r.palette();
    // All 256 entries are written whatever indices the pixels use, so the image's palette needs
    // room for 1024 bytes.
    for (u32 k = 0; k < 256; ++k) ColourFromEntry(g, palette + 4 * k, g.Load<u32>(entries + 4 * k));
  } else {
    // A raster without a palette gets an opaque grey ramp, where index 0x80 becomes 0xFF808080.
    for (u32 k = 0; k < 256; ++k) ColourFromEntry(g, palette + 4 * k, 0xFF000000 | k * 0x010101);
  }
}

void RasterToImage32(Env& g, Guest<Raster> raster, Guest<Image> image) {
  const Raster r = g[raster];
  const Image i = g[image];
  switch (s32{r.depth()}) {
    case 4:
    case 8: {
      const bool palette = (r.format() & kRasterFormatPalette) != 0;
      // A raster that has neither a palette nor luminance gives its bytes no colour meaning, so
      // the image is left unwritten.
      if (!palette && (r.format() & kRasterFormatLuminanceBit) == 0) return;
      for (s32 y = 0; y < r.height(); ++y) {
        const u32 from = RowOf(r, y), to = RowOf(i, y);
        for (s32 x = 0; x < r.width(); ++x) {
          const u32 v = g.Load<u8>(from + static_cast<u32>(x));
          const u32 entry = palette ? g.Load<u32>(r.palette() + 4 * v) : 0xFF000000 | v * 0x010101;
          ColourFromEntry(g, to + static_cast<u32>(x) * 4, entry);
        }
      }
      return;
    }
    case 16:
      UnpackRows(g, r, i, 2);
      return;
    case 32:
      UnpackRows(g, r, i, 4);
      return;
    default:
      RaiseError(g, kBaseModule, kErrorBadTexelSize);
      return;
  }
}

u32 DeviceRasterFromImage(Env& g, Guest<Raster> raster, Guest<Image> image, u32 /*unused*/) {
  ConversionLocks locks;
  if (!TakeLocks(g, raster, kRasterPixelsWritten, kRasterPaletteWritten, kLockWriteForDevice,
                 locks)) {
    return 0;
  }
  const Raster r = g[raster];
  const bool palette = (r.format() & kRasterFormatPalette) != 0;
  switch (s32{r.depth()}) {
    case 4:
    case 8:
      // A raster with neither format bit is left unwritten, though the call still returns 1.
      if (palette) {
        RasterFromPalettisedImage(g, raster, image);
      } else if ((r.format() & kRasterFormatLuminanceBit) != 0) {
        RasterCopyImageBytes(g, raster, image);
      }
      break;
    case 16:
      RasterFromImage16(g, raster, image);
      break;
    case 32:
      RasterFromImage32(g, raster, image);
      break;
    default:
      RaiseError(g, kBaseModule, kErrorBadTexelSize);
      break;
  }
  GiveBackLocks(g, raster, locks);
  return 1;
}

void RasterCopyImageBytes(Env& g, Guest<Raster> raster, Guest<Image> image) {
  const Raster r = g[raster];
  const Image i = g[image];
  // The raster's size governs the copy, so the image must be at least as wide and as high.
  const s32 width = r.width();
  for (s32 y = 0; y < r.height(); ++y)
    CopyGuest(g, RowOf(r, y), RowOf(i, y), static_cast<u32>(width));
}

// The palette's depth comes from the format: palette rasters hold an index byte a pixel
// whatever their palette, and a 4-bit palette (0x40) has room for 16 colours only, where
// the raster's depth would quantise to 256 and write them past it.
void RasterFromPalettisedImage(Env& g, Guest<Raster> raster, Guest<Image> image) {
  const Raster r = g[raster];
  const Image i = g[image];
  const s32 depth = i.depth();
  const bool four_bit = (r.format() & kRasterFormat4BitPalette) != 0;
  if (IsPalettised(depth)) {
    RasterCopyImageBytes(g, raster, image);
    // The palette is written only while level 0 is locked; for another level just the index bytes
    // are replaced.
    if (u8{RasterDeviceExtOf(g, r.parent()).locked_level()} != 0) return;
    const u32 entries = r.palette(), colours = i.palette();
    // An 8-bit image fills 256 entries, or only the first 16 when the raster's palette is a 4-bit
    // one.
    const u32 count = u32{1} << (four_bit ? 4 : depth);
    for (u32 k = 0; k < count && k < u32{1} << depth; ++k) {
      g.Store<u32>(entries + 4 * k, EntryFromColour(g, colours + 4 * k));
    }
  } else if (depth == 32) {
    // The image made here is 4 or 8 bits deep, so the call below takes the first branch and
    // recurses no further. If it cannot be made, the raster stays as it was.
    const Guest<Image> palettised{ImageMakePalettised(g, image, four_bit ? 4 : r.depth())};
    if (!palettised) return;
    RasterFromPalettisedImage(g, raster, palettised);
    ImageDestroy(g, palettised);
  }
}

// The quantiser's set-up and the pixel allocation are tested: either failing leaves
// nothing behind, where the mapping would otherwise write through J's null pixel and
// palette words.
u32 ImageMakePalettised(Env& g, Guest<Image> image, s32 depth) {
  // The new image belongs to the caller, who must destroy it; 0 means that nothing was made.
  const Image i = g[image];
  const Guest<Image> palettised{ImageCreate(g, i.width(), i.height(), depth)};
  if (!palettised) return 0;
  if (ImageAllocatePixels(g, palettised) == 0) {
    ImageDestroy(g, palettised);
    return 0;
  }
  StackLocal tree_record(g, PaletteTree::kSize);
  const Guest<PaletteTree> tree{tree_record.Address()};
  if (g.Call(sym::game::PaletteTreeOpen, tree.address) == 0) {
    // A tree that failed to open is not closed; only its stack record and the unfinished image are
    // given back.
    tree_record.Release();
    ImageDestroy(g, palettised);
    return 0;
  }
  const Image j = g[palettised];
  // The order matters: the tree needs the image's colours before a palette can be built from it,
  // and the mapping then writes indices into that palette. A depth of 4 asks for 16 colours.
  PaletteTreeAddImage(g, tree, image, kQuantiserWeight);
  PaletteBuild(g, j.palette(), u32{1} << depth, tree);
  PaletteTreeMapImage(g, j.pixels(), j.stride(), j.depth(), 0, tree, image);
  PaletteTreeClose(g, tree);
  tree_record.Release();
  return palettised.address;
}

void RasterFromImage16(Env& g, Guest<Raster> raster, Guest<Image> image) {
  PackRows(g, raster, image, 2);
}

void RasterFromImage32(Env& g, Guest<Raster> raster, Guest<Image> image) {
  PackRows(g, raster, image, 4);
}

u32 DeviceRasterFormatForImage(Env& g, Guest<Raster> raster, Guest<Image> image, u32 flags) {
  const Raster r = g[raster];
  const Image i = g[image];
  // The image's size is stored and the depth cleared before the format is resolved, as that call
  // receives just the raster and the flags. These writes remain even when it fails.
  r.width() = s32{i.width()};
  r.height() = s32{i.height()};
  r.depth() = 0;
  if (g.Call(sym::game::DeviceRasterResolveFormat, raster.address, flags) == 0) return 0;
  const u32 type = r.type();
  // A type beyond the table counts as refused, which keeps the load within the table.
  const RasterFitting fitting =
      type < kRasterTypeCount ? static_cast<RasterFitting>(g.Load<u8>(kRasterTypeFitting + type))
                              : RasterFitting::kRefused;
  switch (fitting) {
    case RasterFitting::kPlain:
      r.width() = CappedSide(r.width());
      r.height() = CappedSide(r.height());
      // The format byte joins the image's own choice with some of the caller's flag bits. The
      // masks here and in the next case are complements: flags of 0x9500 add 0x05 here and 0x90
      // there.
      r.format() =
          static_cast<u8>((ImageChooseRasterFormat(g, image) >> 8) | ((flags >> 8) & 0x6F));
      return 1;
    case RasterFitting::kPowerOfTwo:
      // The side is capped first and then rounded down, so a 100 by 60 image under the cap becomes
      // 64 by 32.
      r.width() = PowerOfTwoBelow(CappedSide(r.width()));
      r.height() = PowerOfTwoBelow(CappedSide(r.height()));
      r.format() =
          static_cast<u8>((ImageChooseRasterFormat(g, image) >> 8) | ((flags >> 8) & 0x90));
      return 1;
    case RasterFitting::kUnchanged:
      return 1;
    default:
      RaiseError(g, kBaseModule, kErrorUnsupportedFormat);
      return 0;
  }
}

// Scans for one pixel whose alpha is not 0xFF and stops at the first. Palette entries that no
// pixel uses do not count, and an image without pixels is taken as opaque.
u32 ImageChooseRasterFormat(Env& g, Guest<Image> image) {
  const Image i = g[image];
  const s32 depth = i.depth();
  const bool palettised = IsPalettised(depth);
  const u32 palette = i.palette();
  bool translucent = false;
  for (s32 y = 0; y < i.height() && !translucent; ++y) {
    const u32 row = RowOf(i, y);
    for (s32 x = 0; x < i.width(); ++x) {
      // Any depth other than 4 or 8 is read as four bytes per pixel, so such an image must be 32
      // bits deep.
      const u32 colour = palettised ? palette + 4 * u32{g.Load<u8>(row + static_cast<u32>(x))}
                                    : row + 4 * static_cast<u32>(x);
      if (g[Guest<Rgba>{colour}].alpha() != 0xFF) {
        translucent = true;
        break;
      }
    }
  }
  if (!palettised) return translucent ? kPixel8888 : kPixel888;
  // Once the caller shifts the word down by 8, these become 0x40 for a 4-bit palette and 0x20 for
  // an 8-bit one.
  const u32 palette_bits = depth == 4 ? 0x4000 : 0x2000;
  return palette_bits | (translucent ? kPixel8888 : kPixel888);
}

s32 Log2Floor(u32 n) {
  // PowerOfTwoBelow relies on a negative result for 0, so that must hold if this changes.
  return HighestBitIndex(n);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceImageFromRaster),
    QV_SYMBOL_ROW(Regcall, game::RasterToImage8, "edx"),
    QV_SYMBOL_ROW(Regcall, game::RasterToImage32, "esi"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterFromImage),
    QV_SYMBOL_ROW(Regcall, game::RasterCopyImageBytes, "esi ebx"),
    QV_SYMBOL_ROW(Cdecl, game::RasterFromPalettisedImage),
    QV_SYMBOL_ROW(Cdecl, game::ImageMakePalettised),
    QV_SYMBOL_ROW(Regcall, game::RasterFromImage16, "esi"),
    QV_SYMBOL_ROW(Regcall, game::RasterFromImage32, "esi"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterFormatForImage),
    QV_SYMBOL_ROW(Regcall, game::ImageChooseRasterFormat, "ecx"),
    QV_SYMBOL_ROW(Cdecl, game::Log2Floor),
};

}  // namespace
}  // namespace qv::game
