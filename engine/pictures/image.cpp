/*
 * Keeps pictures in guest memory: it creates and frees them, converts their depth, corrects gamma,
 * exchanges them with rasters through the device and moves them to and from streams. An image is a
 * pooled record, and its rows and palette share one separately allocated block that a flag marks
 * as owned. ImageModuleOpen has to run first, since the pools, gamma tables, search path and
 * scratch buffer are reached through the module block whose offset it stores. Most functions hand
 * back the address they were given, or 0 on failure. The table at the end binds them to their
 * symbols.
 */
#include "engine/pictures/image.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/chunks.h"
#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/math/math.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

// ImageModuleOpen reads this registry's object size once to fix the record size of the image pool,
// so plugin data has to be registered before the module opens to have room in the records.
constexpr Guest<PluginRegistry> kRegistry{kImageRegistry};
// The last word of a format record, at offset 48, links to the next one; ImageModuleClose walks
// that chain.
constexpr u32 kFormatRecordSize = 52;
constexpr u32 kFormatsPerBlock = 3;

// The device standard functions of the image exchange, by slot.
constexpr u32 kSlotImageFromRaster = 6;
// These slot numbers index the device's function table, so they must match its layout.
constexpr u32 kSlotRasterFromImage = 7;
constexpr u32 kSlotFindRasterFormat = 9;

bool HasPalette(s32 depth) {
  return depth == 4 || depth == 8;
}

// Entries are four bytes, so 4 << depth gives 64 bytes for 16 colours and 1024 for 256.
u32 PaletteBytes(s32 depth) {
  return HasPalette(depth) ? 4u << depth : 0;
}

// Rounds up to whole bytes, so a 4-bit pixel takes a full byte. Rows of depth 4 and 8 therefore
// have the same layout, which ImageConvertDepth relies on.
s64 PixelBytes(s32 depth) {
  return (s64{depth} + 7) >> 3;
}

// The row size rounded up to a word, in 64 bits.
s64 StrideOf(s32 depth, s32 width) {
  // Five pixels of 24 bits are 15 bytes and give a stride of 16. Working in 64 bits lets callers
  // compare the result with the 32-bit limit before narrowing it.
  return (PixelBytes(depth) * width + 3) & ~s64{3};
}

// A block size that the 32-bit allocator can be asked for.
bool Fits(s64 size) {
  return size >= 0 && size <= s64{UINT32_MAX};
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// Clears the field as well, so a pool that has been destroyed is passed over if the same field
// comes here again.
void DestroyPool(Env& g, Ref<Guest<FixedPool>> pool) {
  if (pool.Get()) FixedPoolDestroy(g, pool);
  pool = Guest<FixedPool>{};
}

// Copies a block of rows between two layouts that may have different strides. Both sides must hold
// at least row_bytes in each of the rows.
void CopyRows(Env& g, u32 destination, s32 destination_stride, u32 source, s32 source_stride,
              u32 row_bytes, u32 rows) {
  // Without this, rows - 1 below would wrap round for zero rows and ask for a huge copy.
  if (rows == 0 || row_bytes == 0) return;
  if (destination_stride == source_stride) {
    // Equal strides allow one copy, row padding included. The last row counts only its pixel
    // bytes, so nothing past it is touched: 3 rows of 15 bytes at stride 16 copy 16 * 2 + 15 = 47.
    CopyGuest(g, destination, source,
              static_cast<u32>(destination_stride) * (rows - 1) + row_bytes);
    return;
  }
  for (u32 y = 0; y < rows; ++y) {
    CopyGuest(g, destination + y * static_cast<u32>(destination_stride),
              source + y * static_cast<u32>(source_stride), row_bytes);
  }
}

// Maps the three colour bytes of each 4-byte entry through a 256-byte table and carries the
// fourth, alpha, over unchanged. Each byte is read before its own place is written, so source and
// destination may be the same address.
void ApplyTable(Env& g, u32 table, u32 destination, u32 source, s32 count) {
  for (s32 i = 0; i < count; ++i) {
    const u32 at = 4 * static_cast<u32>(i);
    for (u32 k = 0; k < 3; ++k) {
      g.Store<u8>(destination + at + k, g.Load<u8>(table + g.Load<u8>(source + at + k)));
    }
    g.Store<u8>(destination + at + 3, g.Load<u8>(source + at + 3));
  }
}

u8 Brightest(const Env& g, u32 colour) {
  return std::max({g.Load<u8>(colour), g.Load<u8>(colour + 1), g.Load<u8>(colour + 2)});
}

// The fraction is cut off after the addend goes in, so the addend decides how an entry rounds.
u8 GammaEntry(double x, double exponent, double scale, double addend) {
  return static_cast<u8>(cpu::TruncateToInt<s32>(math::Pow(x, exponent) * scale + addend));
}

}  // namespace

// The block lies at an offset inside the engine globals, looked up again at each call. It is
// meaningful only once ImageModuleOpen has stored that offset.
ImageModule ImageModuleBlock(const Env& g) {
  return g[Guest<ImageModule>{kEngineGlobals + g.Load<u32>(kImageModuleOffset)}];
}

// Acquires the image pool, the format pool, the search path and the scratch buffer in that order.
// Each failure releases what was acquired before it, resets the matching fields and returns 0, so
// a new resource needs its release added to every later failure branch.
u32 ImageModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Has to come first: ImageModuleBlock on the next line reads this offset.
  g.Store<u32>(kImageModuleOffset, offset);
  const ImageModule m = ImageModuleBlock(g);
  m.image_pool() =
      FixedPoolCreate(g, static_cast<u32>(s32{g[kRegistry].object_size()}), kImagesPerBlock, 0);
  if (!m.image_pool().Get()) return 0;
  m.format_pool() = FixedPoolCreate(g, kFormatRecordSize, kFormatsPerBlock, 0);
  if (!m.format_pool().Get()) {
    DestroyPool(g, m.image_pool());
    return 0;
  }
  m.search_capacity() = static_cast<s32>(kImagePathBufferSize);
  m.search_path() = Allocate(g, kImagePathBufferSize);
  if (m.search_path() == 0) {
    m.search_capacity() = 0;
    DestroyPool(g, m.format_pool());
    DestroyPool(g, m.image_pool());
    return 0;
  }
  // An empty string, so the search path can be read before anyone sets one.
  g.Store<u8>(m.search_path(), 0);
  g.Store<u32>(kImageModuleOpenCount, g.Load<u32>(kImageModuleOpenCount) + 1);
  // Fills both gamma tables, which the colour functions read without checking that they were set.
  ImageSetGamma(g, 1.0f);
  m.formats() = 0;
  m.scratch_capacity() = static_cast<s32>(kImagePathBufferSize);
  m.scratch() = Allocate(g, kImagePathBufferSize);
  if (m.scratch() == 0) {
    m.scratch_capacity() = 0;
    Free(g, m.search_path());
    m.search_path() = 0;
    m.search_capacity() = 0;
    DestroyPool(g, m.format_pool());
    DestroyPool(g, m.image_pool());
    // The open was counted before the scratch buffer failed: a failed open counts none.
    g.Store<u32>(kImageModuleOpenCount, g.Load<u32>(kImageModuleOpenCount) - 1);
    return 0;
  }
  return globals;
}

// Gives back what ImageModuleOpen acquired. Buffers are tested for 0 and cleared, and the format
// records go back to their pool before that pool is destroyed.
u32 ImageModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const ImageModule m = ImageModuleBlock(g);
  if (m.scratch() != 0) {
    Free(g, m.scratch());
    m.scratch() = 0;
    m.scratch_capacity() = 0;
  }
  if (m.search_path() != 0) {
    Free(g, m.search_path());
    m.search_path() = 0;
    m.search_capacity() = 0;
  }
  for (u32 format = m.formats(); format != 0;) {
    // The link is read before the record is freed, because the pool may reuse the memory
    // afterwards.
    const u32 next = g.Load<u32>(format + 48);
    g.Call(EngineMemory(g).pool_free(), m.format_pool(), format);
    format = next;
  }
  m.formats() = 0;
  DestroyPool(g, m.format_pool());
  DestroyPool(g, m.image_pool());
  g.Store<u32>(kImageModuleOpenCount, g.Load<u32>(kImageModuleOpenCount) - 1);
  return globals;
}

// Makes a record with no pixels. The stride is not set here; ImageAllocatePixels works it out, and
// a caller may instead point pixels at memory of its own, as RasterReadPixel does.
u32 ImageCreate(Env& g, s32 width, s32 height, s32 depth) {
  const u32 image = g.Call(EngineMemory(g).pool_allocate(), ImageModuleBlock(g).image_pool());
  if (image == 0) return 0;
  const Image i = g[Guest<Image>{image}];
  i.flags() = 0;
  i.width() = width;
  i.height() = height;
  i.depth() = depth;
  i.pixels() = 0;
  i.palette() = 0;
  // Plugin constructors run last, so they see the basic fields already filled in.
  PluginsConstruct(g, kRegistry, image);
  return image;
}

// Frees the pixels only if the image owns them, so borrowed memory survives. Plugin destructors
// run while the record is still valid, before it returns to the pool.
u32 ImageDestroy(Env& g, Guest<Image> image) {
  if ((g[image].flags() & kImageOwnsPixels) != 0) ImageFreePixels(g, image);
  PluginsDestruct(g, kRegistry, image.address);
  g.Call(EngineMemory(g).pool_free(), ImageModuleBlock(g).image_pool(), image.address);
  return 1;
}

// Sizes one block for the rows and, at depth 4 or 8, the palette right after them. A 5 x 3 image
// of depth 8 has stride 8, so it takes 24 + 1024 = 1048 bytes with the palette at offset 24.
// Width, height and depth must be set beforehand.
u32 ImageAllocatePixels(Env& g, Guest<Image> image) {
  const Image i = g[image];
  const s32 depth = i.depth();
  const s64 stride = StrideOf(depth, i.width());
  i.stride() = static_cast<s32>(static_cast<u32>(stride));
  // Sizes are taken in 64 bits: a negative or oversized picture is refused rather than
  // given a block its rows run past.
  // A stride past 32 bits is refused before it is multiplied, so the product stays in range.
  const bool measured = stride >= 0 && stride <= s64{UINT32_MAX} && s32{i.height()} >= 0;
  // The -1 marks sizes that were not measured; it reaches the error report as 0xFFFFFFFF.
  const s64 size = measured ? stride * s64{i.height()} + PaletteBytes(depth) : -1;
  const u32 block = measured && Fits(size) ? Allocate(g, static_cast<u32>(size)) : 0;
  if (block == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(size)});
    return 0;
  }
  i.pixels() = block;
  i.palette() =
      HasPalette(depth) ? block + static_cast<u32>(stride) * static_cast<u32>(s32{i.height()}) : 0;
  // This flag is what later makes ImageDestroy free the block and ImageResize replace it.
  i.flags() |= kImageOwnsPixels;
  return image.address;
}

// The palette lies in the same block as the rows, so one free covers both and its pointer just
// needs clearing. The ownership flag is not tested here; callers check it first or know that they
// allocated the block.
u32 ImageFreePixels(Env& g, Guest<Image> image) {
  const Image i = g[image];
  Free(g, i.pixels());
  i.pixels() = 0;
  i.palette() = 0;
  i.flags() &= ~kImageOwnsPixels;
  return image.address;
}

// Crops or extends without scaling. An image that owns its pixels gets a new block with the
// overlapping top-left part copied in; otherwise only the width and height fields change and the
// pixel pointer stays.
u32 ImageResize(Env& g, Guest<Image> image, s32 width, s32 height) {
  const Image i = g[image];
  if ((i.flags() & kImageOwnsPixels) != 0 && i.pixels() != 0) {
    const s32 depth = i.depth();
    const s64 stride = StrideOf(depth, width);
    const bool measured = stride >= 0 && stride <= s64{UINT32_MAX} && height >= 0;
    const s64 size = measured ? stride * s64{height} + PaletteBytes(depth) : -1;
    const u32 block = measured && Fits(size) ? Allocate(g, static_cast<u32>(size)) : 0;
    // On failure the image has not been altered yet and keeps its old block and size.
    if (block == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(size)});
      return 0;
    }
    const u32 rows_end = block + static_cast<u32>(stride) * static_cast<u32>(height);
    u32 palette = 0;
    if (HasPalette(depth)) {
      palette = rows_end;
      CopyGuest(g, palette, i.palette(), PaletteBytes(depth));
    }
    // Going from 8 x 8 to 12 x 4 copies 8 pixels of 4 rows. Nothing here writes the columns or
    // rows that were added.
    const s32 copy_width = std::min(width, s32{i.width()});
    const s32 copy_rows = std::min(height, s32{i.height()});
    if (copy_width > 0 && copy_rows > 0) {
      CopyRows(g, block, static_cast<s32>(stride), i.pixels(), i.stride(),
               static_cast<u32>(copy_width) * static_cast<u32>(PixelBytes(depth)),
               static_cast<u32>(copy_rows));
    }
    // The old block is freed only now, since both the rows and the palette were copied out of it.
    Free(g, i.pixels());
    i.pixels() = block;
    i.palette() = palette;
    i.stride() = static_cast<s32>(stride);
  }
  i.width() = width;
  i.height() = height;
  return image.address;
}

// Copies the palette when both sides have one, then the rows. The extent comes from the
// destination, so the source must be at least as wide and as high.
u32 ImageCopySameDepth(Env& g, Guest<Image> destination, Guest<Image> source) {
  const Image d = g[destination], s = g[source];
  if (d.palette() != 0 && s.palette() != 0 && s32{s.depth()} <= 8) {
    CopyGuest(g, d.palette(), s.palette(), 4u << s32{s.depth()});
  }
  const s32 height = d.height();
  // Tested while still signed: cast to u32, a negative height would become a huge row count.
  if (height <= 0) return 1;
  const u32 row = static_cast<u32>(PixelBytes(d.depth()) * s32{d.width()});
  CopyRows(g, d.pixels(), d.stride(), s.pixels(), s.stride(), row, static_cast<u32>(height));
  return 1;
}

// Writes the source's pixels into the destination's existing block in the destination's depth. The
// destination must already have pixels allocated, and its width and height set how much is read
// from the source.
u32 ImageConvertDepth(Env& g, Guest<Image> destination, Guest<Image> source) {
  const Image d = g[destination], s = g[source];
  // Source depth in the high byte, destination depth in the low one: 4 to 32 bits is 0x420.
  const u32 key = (static_cast<u32>(s32{s.depth()}) << 8) | static_cast<u32>(s32{d.depth()});
  const s32 width = d.width(), height = d.height();
  const u32 d_stride = static_cast<u32>(s32{d.stride()}),
            s_stride = static_cast<u32>(s32{s.stride()});
  switch (key) {
    case 0x404:
    case 0x808:
    case 0x2020:
      // Equal depths need no conversion and nothing is copied; ImageCopy sends those pairs to
      // ImageCopySameDepth instead.
      return 1;
    case 0x408:
      // Both depths keep one index in each byte, so the rows are copied as they are.
      for (s32 y = 0; y < height && width > 0; ++y) {
        const u32 at = static_cast<u32>(y);
        CopyGuest(g, d.pixels() + at * d_stride, s.pixels() + at * s_stride,
                  static_cast<u32>(width));
      }
      return 1;
    case 0x420:
    case 0x820:
      for (s32 y = 0; y < height; ++y) {
        const u32 to = d.pixels() + static_cast<u32>(y) * d_stride;
        const u32 from = s.pixels() + static_cast<u32>(y) * s_stride;
        for (s32 x = 0; x < width; ++x) {
          const u32 at = static_cast<u32>(x);
          // Each index picks a 4-byte palette entry, alpha included: index 5 reads the palette at
          // offset 20.
          g.Store<u32>(to + 4 * at, g.Load<u32>(s.palette() + 4u * g.Load<u8>(from + at)));
        }
      }
      return 1;
    default:
      // Other pairs end here, among them any reduction from 32 bits to a palette.
      RaiseError(g, kBaseModule, kErrorBadDepth);
      return 0;
  }
}

u32 ImageCopy(Env& g, Guest<Image> destination, Guest<Image> source) {
  const Image d = g[destination], s = g[source];
  const u32 done = s32{d.depth()} == s32{s.depth()} ? ImageCopySameDepth(g, destination, source)
                                                    : ImageConvertDepth(g, destination, source);
  if (done == 0) return 0;
  // Whether gamma has been applied is a property of the colours, so the mark follows the source.
  // The destination's other flags, pixel ownership included, stay as they were.
  d.flags() = (d.flags() & ~kImageGammaDone) | (s.flags() & kImageGammaDone);
  return destination.address;
}

// Sets alpha to the largest of the three colour bytes, so (10, 200, 30) gets 200 and black becomes
// fully transparent. With a palette only its 16 or 256 entries change, not the pixels; depths
// other than 4, 8 and 32 are returned untouched.
u32 ImageAlphaFromBrightness(Env& g, Guest<Image> image) {
  const Image i = g[image];
  const s32 depth = i.depth();
  if (HasPalette(depth)) {
    for (u32 e = 0; e < (1u << depth); ++e) {
      const u32 entry = i.palette() + 4 * e;
      g.Store<u8>(entry + 3, Brightest(g, entry));
    }
  } else if (depth == 32) {
    for (s32 y = 0; y < i.height(); ++y) {
      const u32 row = i.pixels() + static_cast<u32>(y) * static_cast<u32>(s32{i.stride()});
      for (s32 x = 0; x < i.width(); ++x) {
        const u32 pixel = row + 4 * static_cast<u32>(x);
        g.Store<u8>(pixel + 3, Brightest(g, pixel));
      }
    }
  }
  return image.address;
}

// Takes alpha alone from the source and keeps the destination's colours. Both must have the same
// size. A destination with a palette is turned into a 32-bit image on the way, so its depth,
// stride and pixel address may all change.
u32 ImageCopyAlpha(Env& g, Guest<Image> destination, Guest<Image> source) {
  const Image d = g[destination], s = g[source];
  if (s32{d.width()} != s32{s.width()} || s32{d.height()} != s32{s.height()}) {
    RaiseError(g, kBaseModule, kErrorSizeMismatch);
    return 0;
  }
  const s32 depth = d.depth();
  if (!HasPalette(depth) && depth != 32) {
    RaiseError(g, kBaseModule, kErrorBadDepth);
    return 0;
  }
  if (HasPalette(depth)) {
    // Pixels sharing an index also share the palette's alpha, so alpha for each pixel needs 32
    // bits. This copy holds the old indices and palette while the destination's own block is
    // replaced.
    const Guest<Image> copy{ImageCreate(g, d.width(), d.height(), depth)};
    if (!copy) return 0;
    if (ImageAllocatePixels(g, copy) == 0) {
      ImageDestroy(g, copy);
      return 0;
    }
    ImageCopy(g, copy, destination);
    if ((d.flags() & kImageOwnsPixels) != 0) ImageFreePixels(g, destination);
    d.depth() = 32;
    if (ImageAllocatePixels(g, destination) == 0) {
      ImageDestroy(g, copy);
      return 0;
    }
    // The depths now differ, so this goes through ImageConvertDepth and expands the saved indices
    // into full colours.
    ImageCopy(g, destination, copy);
    // Clears the ownership flag too, so the ImageDestroy that follows does not free the block a
    // second time.
    ImageFreePixels(g, copy);
    ImageDestroy(g, copy);
  }
  const s32 source_depth = s.depth();
  // Read after the conversion above, which may have given the destination a new stride.
  const u32 d_stride = static_cast<u32>(s32{d.stride()}),
            s_stride = static_cast<u32>(s32{s.stride()});
  for (s32 y = 0; y < d.height(); ++y) {
    const u32 to = d.pixels() + static_cast<u32>(y) * d_stride;
    const u32 from = s.pixels() + static_cast<u32>(y) * s_stride;
    for (s32 x = 0; x < d.width(); ++x) {
      const u32 at = static_cast<u32>(x);
      if (HasPalette(source_depth)) {
        // A source with a palette keeps its alpha in the entry, at byte 3 of the four. A source of
        // any depth other than 4, 8 or 32 leaves the destination's alpha as it is.
        g.Store<u8>(to + 4 * at + 3, g.Load<u8>(s.palette() + 4u * g.Load<u8>(from + at) + 3));
      } else if (source_depth == 32) {
        g.Store<u8>(to + 4 * at + 3, g.Load<u8>(from + 4 * at + 3));
      }
    }
  }
  return destination.address;
}

// Rebuilds both 256-entry tables for the new gamma. The forward table raises to numerator / gamma
// and the inverse one to gamma itself, with the constants read from guest memory. Images corrected
// earlier are not changed.
u32 ImageSetGamma(Env& g, f32 gamma) {
  const ImageModule m = ImageModuleBlock(g);
  m.gamma() = gamma;
  const double numerator = g.Load<f32>(kGammaExponentNumerator);
  const double scale = g.Load<f32>(kGammaIndexScale);
  const double byte_scale = g.Load<f32>(kGammaByteScale);
  const double addend = g.Load<f32>(kGammaAddend);
  // Black stays black in both tables, so the loop starts at 1 and never raises zero to a power.
  g.Store<u8>(m.gamma_table(), 0);
  g.Store<u8>(m.inverse_gamma_table(), 0);
  for (u32 i = 1; i < 256; ++i) {
    const double x = static_cast<double>(i) * scale;
    g.Store<u8>(m.gamma_table() + i, GammaEntry(x, numerator / gamma, byte_scale, addend));
    g.Store<u8>(m.inverse_gamma_table() + i, GammaEntry(x, gamma, byte_scale, addend));
  }
  return 1;
}

f32 ImageGetGamma(Env& g) {
  return ImageModuleBlock(g).gamma();
}

// Corrects the palette when there is one, otherwise the pixels of a 32-bit image; other depths
// raise an error. The gamma flag is set at the end but not tested at the start, so a second call
// applies the table again.
u32 ImageGammaCorrect(Env& g, Guest<Image> image) {
  const Image i = g[image];
  const s32 depth = i.depth();
  if (HasPalette(depth)) {
    if (i.palette() == 0) {
      RaiseError(g, kBaseModule, kErrorNoPixels);
      return 0;
    }
    ColoursApplyGamma(g, i.palette(), i.palette(), static_cast<s32>(1u << depth));
  } else if (depth == 32) {
    if (i.pixels() == 0) {
      RaiseError(g, kBaseModule, kErrorNoPixels);
      return 0;
    }
    for (s32 y = 0; y < i.height(); ++y) {
      const u32 row = i.pixels() + static_cast<u32>(y) * static_cast<u32>(s32{i.stride()});
      // Goes row by row because the stride may be wider than the pixels, and works in place.
      ColoursApplyGamma(g, row, row, i.width());
    }
  } else {
    RaiseError(g, kBaseModule, kErrorUnknownDepth);
    return 0;
  }
  i.flags() |= kImageGammaDone;
  return image.address;
}

void ColoursApplyGamma(Env& g, u32 destination, u32 source, s32 count) {
  ApplyTable(g, ImageModuleBlock(g).gamma_table(), destination, source, count);
}

void ColoursApplyInverseGamma(Env& g, u32 destination, u32 source, s32 count) {
  ApplyTable(g, ImageModuleBlock(g).inverse_gamma_table(), destination, source, count);
}

u32 ColourApplyGamma(Env& g, u32 colour) {
  ApplyTable(g, ImageModuleBlock(g).gamma_table(), colour, colour, 1);
  return colour;
}

// The device does the pixel transfer. On success the raster's gamma mark is carried over to the
// image, so later code knows its colours are already corrected; RasterFromImage does the same the
// other way.
u32 ImageFromRaster(Env& g, Guest<Image> image, Guest<Raster> raster) {
  const u32 done = g.Call(EngineStandardFunctions(g).slot()[kSlotImageFromRaster], image.address,
                          raster.address, 0u);
  if (done == 0) return 0;
  if ((g[raster].state_flags() & kRasterContent) != 0) g[image].flags() |= kImageGammaDone;
  return image.address;
}

u32 RasterFromImage(Env& g, Guest<Raster> raster, Guest<Image> image) {
  const u32 done = g.Call(EngineStandardFunctions(g).slot()[kSlotRasterFromImage], raster.address,
                          image.address, 0u);
  if (done == 0) return 0;
  if ((g[image].flags() & kImageGammaDone) != 0) g[raster].state_flags() |= kRasterContent;
  return raster.address;
}

// Asks the device which raster would suit the image. The device fills in a temporary raster
// record, and the caller's outputs are written only if it succeeds.
u32 ImageFindRasterFormat(Env& g, Guest<Image> image, u32 flags, Out<s32> width, Out<s32> height,
                          Out<s32> depth, Out<u32> format) {
  StackLocal record(g, Raster::kSize);
  const u32 done = g.Call(EngineStandardFunctions(g).slot()[kSlotFindRasterFormat],
                          record.Address(), image.address, flags);
  const Raster r = g[Guest<Raster>{record.Address()}];
  // The fields are copied out before the record's stack space is released.
  const s32 w = r.width(), h = r.height(), d = r.depth();
  // Packs format and type into one word: format 0x85 with type 4 gives 0x8504.
  const u32 f = u32{r.format()} * 256 + u32{r.type()};
  record.Release();
  if (done == 0) return 0;
  width.Set(w);
  height.Set(h);
  depth.Set(d);
  format.Set(f);
  return image.address;
}

// Reads one pixel by laying a 1 x 1 sub-raster over it and converting that to a 32-bit image whose
// pixels are the caller's buffer, so out needs room for four bytes.
u32 RasterReadPixel(Env& g, u32 out, Guest<Raster> raster, s32 x, s32 y) {
  // Created empty; RasterCreateSubRaster below turns it into a view of the given raster.
  const Guest<Raster> window{RasterCreate(g, 0, 0, 0, 0)};
  if (!window) return 0;
  StackLocal rectangle(g, RasterRect::kSize);
  const RasterRect rect = g[Guest<RasterRect>{rectangle.Address()}];
  rect.x() = x;
  rect.y() = y;
  rect.width() = 1;
  rect.height() = 1;
  const u32 made = RasterCreateSubRaster(g, window, raster, {rectangle.Address()});
  rectangle.Release();
  if (made == 0) {
    RasterDestroy(g, window);
    return 0;
  }
  const Guest<Image> image{ImageCreate(g, 1, 1, 32)};
  if (!image) {
    RasterDestroy(g, window);
    return 0;
  }
  // The buffer is only lent: the ownership flag stays clear, so ImageDestroy does not try to free
  // it.
  g[image].pixels() = out;
  ImageFromRaster(g, image, window);
  ImageDestroy(g, image);
  RasterDestroy(g, window);
  return out;
}

s32 ImageRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kRegistry, size, id, constructor, destructor, copy);
}

s32 ImageGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kRegistry, id);
}

u32 ImageValidatePlugins() {
  return 1;
}

// Counts what follows the outer chunk header: the 12-byte header of the struct chunk, the struct,
// the rows with their padding and the palette. It must agree with what ImageStreamWrite puts out,
// because that function stores this value as the chunk's size.
u32 ImageStreamGetSize(Env& g, Guest<Image> image) {
  const Image i = g[image];
  const s32 depth = i.depth();
  u32 size =
      12 + kImageStructSize + static_cast<u32>(s32{i.stride()}) * static_cast<u32>(s32{i.height()});
  if (depth <= 8) size += 4u << (static_cast<u32>(depth) & 31);
  return size;
}

// Writes the outer header, the struct chunk, all rows at the image's own stride and then the
// palette if the depth is 8 or less. ImageStreamRead depends on this order.
u32 ImageStreamWrite(Env& g, Guest<Image> image, Guest<Stream> stream) {
  const Image i = g[image];
  if (!StreamWriteChunkHeader(g, stream, kImageChunk, ImageStreamGetSize(g, image), kEngineVersion,
                              kEngineBuild)) {
    return 0;
  }
  if (!StreamWriteChunkHeader(g, stream, kImageStructChunk, kImageStructSize, kEngineVersion,
                              kEngineBuild)) {
    return 0;
  }
  StackLocal fields(g, kImageStructSize);
  const u32 at = fields.Address();
  g.Store<s32>(at, i.width());
  g.Store<s32>(at + 4, i.height());
  g.Store<s32>(at + 8, i.depth());
  g.Store<s32>(at + 12, i.stride());
  // Converted in place in the temporary copy, so the image's own fields are not affected.
  MemToLittleEndian32(at, kImageStructSize);
  StreamWrite(g, stream, at, kImageStructSize);
  fields.Release();
  StreamWrite(g, stream, i.pixels(),
              static_cast<u32>(s32{i.stride()}) * static_cast<u32>(s32{i.height()}));
  const s32 depth = i.depth();
  if (depth <= 8) StreamWrite(g, stream, i.palette(), 4u << (static_cast<u32>(depth) & 31));
  return image.address;
}

// Rebuilds an image from the layout ImageStreamWrite produces, starting from the struct chunk. An
// image whose pixels cannot be allocated is destroyed again before 0 is returned.
u32 ImageStreamRead(Env& g, Guest<Stream> stream) {
  if (StreamFindChunk(g, stream, kImageStructChunk, Out<u32>(g.mem, 0), Out<u32>(g.mem, 0)) == 0) {
    return 0;
  }
  StackLocal fields(g, kImageStructSize);
  const u32 at = fields.Address();
  const u32 got = StreamRead(g, stream, at, kImageStructSize);
  MemFromLittleEndian32(at, kImageStructSize);
  const s32 width = g.Load<s32>(at), height = g.Load<s32>(at + 4);
  const s32 depth = g.Load<s32>(at + 8), stored_stride = g.Load<s32>(at + 12);
  fields.Release();
  // The file's sizes are checked before they size anything: palette depths other than 4
  // and 8 have no palette to read into, and negative or oversized sizes would run the
  // reads past the block.
  if (got != kImageStructSize || (depth <= 8 && !HasPalette(depth)) || width < 0 || height < 0 ||
      stored_stride < 0 || !Fits(s64{stored_stride} * height)) {
    return 0;
  }
  const Guest<Image> image{ImageCreate(g, width, height, depth)};
  if (!image) return 0;
  if (ImageAllocatePixels(g, image) == 0) {
    ImageDestroy(g, image);
    return 0;
  }
  const Image i = g[image];
  // The stride was worked out afresh by ImageAllocatePixels, and the file may have been written
  // with a different one.
  const s32 stride = i.stride();
  if (stride == stored_stride) {
    StreamRead(g, stream, i.pixels(), static_cast<u32>(stride) * static_cast<u32>(height));
  } else {
    for (s32 y = 0; y < height; ++y) {
      const u32 row = i.pixels() + static_cast<u32>(y) * static_cast<u32>(stride);
      // A shorter stored row is read whole, leaving the end of the image's row unwritten. A longer
      // one is read up to the image's stride and the rest skipped: stored 20 against 16 reads 16
      // and skips 4. Either way the stream ends up at the next stored row.
      if (stored_stride < stride) {
        StreamRead(g, stream, row, static_cast<u32>(stored_stride));
      } else {
        StreamRead(g, stream, row, static_cast<u32>(stride));
        StreamSkip(g, stream, static_cast<u32>(stored_stride - stride));
      }
    }
  }
  if (depth <= 8) StreamRead(g, stream, i.palette(), PaletteBytes(depth));
  return image.address;
}

// Returns the shared scratch buffer, enlarged if it is smaller than size; it never shrinks.
// Growing may move it, so an address from an earlier call must not be kept across this one, and
// every user shares the same contents.
u32 ImageScratchBuffer(Env& g, s32 size) {
  const ImageModule m = ImageModuleBlock(g);
  if (size > s32{m.scratch_capacity()}) {
    const u32 grown = m.scratch() != 0 ? g.Call(EngineMemory(g).reallocate(), u32{m.scratch()},
                                                static_cast<u32>(size))
                                       : Allocate(g, static_cast<u32>(size));
    // The old buffer and capacity are left in place on failure, so smaller requests still work.
    if (grown == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {static_cast<u32>(size)});
      return 0;
    }
    m.scratch() = grown;
    m.scratch_capacity() = size;
  }
  return m.scratch();
}

namespace {

// Each row binds a symbol to the function of the same name above, with the cdecl convention. A
// change to a function's parameters therefore changes what callers of that symbol must pass.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ImageModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::ImageModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::ImageCreate),
    QV_SYMBOL_ROW(Cdecl, game::ImageDestroy),
    QV_SYMBOL_ROW(Cdecl, game::ImageAllocatePixels),
    QV_SYMBOL_ROW(Cdecl, game::ImageFreePixels),
    QV_SYMBOL_ROW(Cdecl, game::ImageResize),
    QV_SYMBOL_ROW(Cdecl, game::ImageCopy),
    QV_SYMBOL_ROW(Cdecl, game::ImageCopySameDepth),
    QV_SYMBOL_ROW(Cdecl, game::ImageConvertDepth),
    QV_SYMBOL_ROW(Cdecl, game::ImageAlphaFromBrightness),
    QV_SYMBOL_ROW(Cdecl, game::ImageCopyAlpha),
    QV_SYMBOL_ROW(Cdecl, game::ImageSetGamma),
    QV_SYMBOL_ROW(Cdecl, game::ImageGetGamma),
    QV_SYMBOL_ROW(Cdecl, game::ImageGammaCorrect),
    QV_SYMBOL_ROW(Cdecl, game::ColoursApplyGamma),
    QV_SYMBOL_ROW(Cdecl, game::ColoursApplyInverseGamma),
    QV_SYMBOL_ROW(Cdecl, game::ColourApplyGamma),
    QV_SYMBOL_ROW(Cdecl, game::ImageFromRaster),
    QV_SYMBOL_ROW(Cdecl, game::RasterFromImage),
    QV_SYMBOL_ROW(Cdecl, game::ImageFindRasterFormat),
    QV_SYMBOL_ROW(Cdecl, game::RasterReadPixel),
    QV_SYMBOL_ROW(Cdecl, game::ImageRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::ImageGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::ImageValidatePlugins),
    QV_SYMBOL_ROW(Cdecl, game::ImageStreamGetSize),
    QV_SYMBOL_ROW(Cdecl, game::ImageStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::ImageStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::ImageScratchBuffer),
};

}  // namespace
}  // namespace qv::game
