/*
 * Calls the engine's image functions by name with 32-bit arguments and checks what they leave in
 * guest memory: return values, pixel rows, palettes, flags, errors and live heap blocks. The tests
 * share one fixture, which builds images, scripts the device's numbered functions and makes chosen
 * allocations fail. A typical test creates an image, calls a function on it, compares bytes read
 * back from the guest, and destroys what it made. Several tests also compare the block count
 * before and after a call, so that a leaked or doubly held block shows up.
 */
#include "engine/pictures/image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/picture_fixture.h"

namespace qv::image_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;
// Errors are compared as a pair of words. The first is 0 in all the errors expected here, so the
// second word tells them apart.
constexpr Error kNoError{0, 0x80000000};
constexpr Error kOutOfMemory{0, 0x80000013};

// Guest arguments are unsigned words, so a negative size travels as its two's complement: -4
// becomes 0xFFFFFFFC.
uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}

// The aliases below give this one fixture a separate suite name for each function under test, so
// helpers added here reach all the suites.
class Images : public testing::PictureFixture {
 protected:
  // The image has sizes but no pixels yet; tests that need rows or a palette use NewImage or call
  // ImageAllocatePixels themselves.
  uint32_t Create(int32_t width, int32_t height, int32_t depth) {
    return CallNamed("game::ImageCreate", {U(width), U(height), U(depth)});
  }
  // Checks the result as well, so cleaning up at the end of a test is itself an assertion.
  void Destroy(uint32_t image) { EXPECT_EQ(CallNamed("game::ImageDestroy", {image}), 1u); }
  std::vector<uint8_t> Table(uint32_t at) { return GuestBytes(at, 256); }
  // A 16-entry palette whose entry i is {i, 2i, 3i, 0x80 + i}.
  static Bytes Palette16() {
    Bytes p;
    // The largest i, 15, gives {15, 30, 45, 0x8F}, so no channel wraps. The third byte is the
    // brightest colour channel, and the four bytes of an entry differ for i above 0, which exposes
    // swapped channels.
    for (uint8_t i = 0; i < 16; ++i)
      p.insert(p.end(), {i, uint8_t(2 * i), uint8_t(3 * i), uint8_t(0x80 + i)});
    return p;
  }
};

using ImageModuleOpen = Images;
using ImageAllocatePixels = Images;
using ImageResize = Images;
using ImageCopy = Images;
using ImageCopyAlpha = Images;
using ImageAlphaFromBrightness = Images;
using ImageSetGamma = Images;
using ImageGammaCorrect = Images;
using ImageFromRaster = Images;
using ImageFindRasterFormat = Images;
using RasterReadPixel = Images;
using ImageStreamWrite = Images;
using ImageStreamRead = Images;
using ImageScratchBuffer = Images;

TEST_F(ImageModuleOpen, SetsUpPoolsBuffersAndGammaAndUnwindsEveryFailedStep) {
  // A view of guest memory rather than a snapshot: the same m is read again below after the module
  // is closed and reopened, and must show the new values.
  const game::ImageModule m = ImageBlock();
  EXPECT_EQ(env().Load<u32>(game::kImageModuleOffset), testing::kImageModuleBlockOffset);
  EXPECT_NE(m.image_pool().Get().address, 0u);
  EXPECT_NE(m.format_pool().Get().address, 0u);
  EXPECT_EQ(s32{m.search_capacity()}, 256);
  EXPECT_EQ(BlockSize(m.search_path()), 256u);
  EXPECT_EQ(mem[m.search_path()], 0);
  EXPECT_EQ(s32{m.scratch_capacity()}, 256);
  EXPECT_EQ(BlockSize(m.scratch()), 256u);
  EXPECT_EQ(f32{m.gamma()}, 1.0f);
  EXPECT_EQ(m.formats(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kImageModuleOpenCount), 1u);

  // Close and open take the same three arguments, so one vector serves both calls.
  const std::vector<uint32_t> block{game::kEngineGlobals, testing::kImageModuleBlockOffset, 544};
  EXPECT_EQ(CallNamed("game::ImageModuleClose", block), game::kEngineGlobals);
  // Counted with the module closed, so it is the level that a failed open has to return to.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(env().Load<u32>(game::kImageModuleOpenCount), 0u);
  bool opened = false;
  // Makes the nth allocation of the open fail, for n = 1, 2, 3 and so on. Once n exceeds the
  // number of allocations the open makes, it succeeds and the loop ends; the bound of 20 stops a
  // function that keeps failing.
  for (uint32_t n = 1; !opened && n < 20; ++n) {
    SCOPED_TRACE(n);
    FailAllocation(n);
    opened = CallNamed("game::ImageModuleOpen", block) != 0;
    // Disarmed before the checks, so that a failure still pending cannot hit a later allocation.
    FailAllocation(0);
    if (opened) break;
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(m.image_pool().Get().address, 0u);
    EXPECT_EQ(m.format_pool().Get().address, 0u);
    EXPECT_EQ(m.search_path(), 0u);
    EXPECT_EQ(m.scratch(), 0u);
    EXPECT_EQ(env().Load<u32>(game::kImageModuleOpenCount), 0u);
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(env().Load<u32>(game::kImageModuleOpenCount), 1u);
}

TEST_F(ImageAllocatePixels, StridesAndPalettesForWidthFive) {
  // Depth 4 still takes a whole byte per pixel: 5 bytes round up to a stride of 8, where packed
  // nibbles would need only 4. The palettes are 16 and 256 entries of 4 bytes, and depth 32 has
  // none.
  const struct {
    int32_t depth;
    int32_t stride;
    uint32_t palette;
  } cases[] = {{4, 8, 64}, {8, 8, 1024}, {32, 20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const uint32_t image = Create(5, 3, c.depth);
    EXPECT_EQ(CallNamed("game::ImageAllocatePixels", {image}), image);
    const game::Image i = ImageAt(image);
    EXPECT_EQ(s32{i.stride()}, c.stride);
    EXPECT_EQ(BlockSize(i.pixels()), U(c.stride) * 3 + c.palette);
    // Rows and palette share one block. At depth 4 that is 8 * 3 + 64 = 88 bytes with the palette
    // at offset 24, so freeing the pixels must clear both pointers.
    EXPECT_EQ(i.palette(), c.palette == 0 ? 0u : i.pixels() + U(c.stride) * 3);
    // Bit 0 of the flags is set while the image owns its pixels.
    EXPECT_EQ(i.flags() & 1, 1u);
    EXPECT_EQ(CallNamed("game::ImageFreePixels", {image}), image);
    EXPECT_EQ(i.pixels(), 0u);
    EXPECT_EQ(i.palette(), 0u);
    EXPECT_EQ(i.flags() & 1, 0u);
    Destroy(image);
  }
}

TEST_F(ImageAllocatePixels, RefusesSizesThatDoNotFitThirtyTwoBits) {
  // The first case has a stride of 0x40000000 * 4 and the second an area of 0x10000 * 0x10000.
  // Both are 2^32, which would wrap to 0 in 32 bits and ask for a far too small block.
  const struct {
    int32_t width, height, depth;
  } cases[] = {{0x40000000, 1, 32}, {0x10000, 0x10000, 8}, {-4, 2, 32}, {4, -2, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const uint32_t image = Create(c.width, c.height, c.depth);
    const uint32_t allocations = Allocations();
    EXPECT_EQ(CallNamed("game::ImageAllocatePixels", {image}), 0u);
    // The size is refused before the heap is asked: not even a failed allocation is counted.
    EXPECT_EQ(Allocations(), allocations);
    EXPECT_EQ(TakeError(), kOutOfMemory);
    EXPECT_EQ(ImageAt(image).pixels(), 0u);
    EXPECT_EQ(ImageAt(image).flags(), 0u);
    Destroy(image);
  }
  // A refused allocation reports the same, with the stride stored.
  const uint32_t image = Create(5, 5, 32);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::ImageAllocatePixels", {image}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(s32{ImageAt(image).stride()}, 20);
  Destroy(image);
}

TEST_F(ImageResize, KeepsTheTopLeftAndThePalette) {
  const Bytes rows{1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes palette = Palette16();
  const uint32_t image = NewImage(3, 3, 4, rows, palette);
  ASSERT_EQ(CallNamed("game::ImageResize", {image, 6, 4}), image);
  const game::Image i = ImageAt(image);
  EXPECT_EQ(s32{i.width()}, 6);
  EXPECT_EQ(s32{i.height()}, 4);
  EXPECT_EQ(s32{i.stride()}, 8);
  // The stride goes from 4 to 8 for a width of 6, so the block is 32 bytes of rows and then 64 of
  // palette.
  EXPECT_EQ(BlockSize(i.pixels()), 8u * 4 + 64);
  EXPECT_EQ(i.palette(), i.pixels() + 32);
  EXPECT_EQ(Palette(image), palette);
  // Only the old 3 by 3 corner is compared; the test makes no claim about the contents of the
  // added column bytes and row.
  for (uint32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(GuestBytes(i.pixels() + 8 * y, 3),
              Bytes(rows.begin() + 3 * y, rows.begin() + 3 * y + 3));
  }
  // Shrinking drops the third column and row, so {1, 2, 3} and {4, 5, 6} leave 1, 2, 4, 5.
  ASSERT_EQ(CallNamed("game::ImageResize", {image, 2, 2}), image);
  EXPECT_EQ(s32{i.stride()}, 4);
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 4, 5}));
  EXPECT_EQ(Palette(image), palette);
  EXPECT_EQ(TakeError(), kNoError);

  // A size that does not fit is refused with the image as it was.
  const auto before = GuestBytes(image, 28);
  // At depth 4 the stride would be 0x40000000, and 8 such rows pass 32 bits. Unlike a refused
  // ImageAllocatePixels, which leaves its new stride behind, this must not alter the image record.
  EXPECT_EQ(CallNamed("game::ImageResize", {image, 0x40000000, 8}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(GuestBytes(image, 28), before);
  Destroy(image);

  // Without owned pixels only the sizes change.
  const uint32_t bare = Create(3, 3, 32);
  // A stride of 12 fits the old width. Width 7 would need 28, so finding 12 afterwards shows that
  // the stride was not recomputed.
  ImageAt(bare).stride() = 12;
  ASSERT_EQ(CallNamed("game::ImageResize", {bare, 7, 9}), bare);
  EXPECT_EQ(s32{ImageAt(bare).width()}, 7);
  EXPECT_EQ(s32{ImageAt(bare).height()}, 9);
  EXPECT_EQ(s32{ImageAt(bare).stride()}, 12);
  EXPECT_EQ(ImageAt(bare).pixels(), 0u);
  Destroy(bare);
}

TEST_F(ImageCopy, ConvertsUpwardAndCarriesTheGammaBit) {
  const Bytes indices{0, 1, 2, 15, 14, 13};
  const uint32_t four = NewImage(3, 2, 4, indices, Palette16());
  // Bit 1 of the flags is the gamma bit, which a copy takes over from its source.
  ImageAt(four).flags() |= 2;

  const uint32_t eight = NewImage(3, 2, 8);
  const Bytes eight_palette = GuestBytes(ImageAt(eight).palette(), 1024);
  ASSERT_EQ(CallNamed("game::ImageCopy", {eight, four}), eight);
  EXPECT_EQ(Rows(eight), indices);
  // Going from depth 4 to 8 copies the indices only; the destination keeps its own palette.
  EXPECT_EQ(GuestBytes(ImageAt(eight).palette(), 1024), eight_palette);
  EXPECT_EQ(ImageAt(eight).flags() & 2, 2u);

  const uint32_t full = NewImage(3, 2, 32);
  ASSERT_EQ(CallNamed("game::ImageCopy", {full, four}), full);
  // Each index is replaced by its whole 4-byte entry, alpha included: index 2 becomes {2, 4, 6,
  // 0x82}.
  Bytes expanded;
  const Bytes p = Palette16();
  for (uint8_t index : indices)
    expanded.insert(expanded.end(), p.begin() + 4 * index, p.begin() + 4 * index + 4);
  EXPECT_EQ(Rows(full), expanded);
  EXPECT_EQ(ImageAt(full).flags() & 2, 2u);

  // Same depth: the palette and the rows, whatever the strides.
  const uint32_t other = NewImage(3, 2, 4);
  // Source clear and destination set: the bit must be assigned, not merged with OR, for the check
  // below to find 0.
  ImageAt(four).flags() &= ~2u;
  ImageAt(other).flags() |= 2;
  ASSERT_EQ(CallNamed("game::ImageCopy", {other, four}), other);
  EXPECT_EQ(Rows(other), indices);
  EXPECT_EQ(Palette(other), Palette16());
  EXPECT_EQ(ImageAt(other).flags() & 2, 0u);

  // Never down: NULL, 0x80000009, the flags alone.
  ImageAt(full).flags() |= 2;
  // The two bits are made to differ, so a refused copy that still touched the flags would be
  // noticed.
  ImageAt(eight).flags() &= ~2u;
  EXPECT_EQ(CallNamed("game::ImageCopy", {eight, full}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000009}));
  EXPECT_EQ(ImageAt(eight).flags() & 2, 0u);
  for (uint32_t image : {four, eight, full, other}) Destroy(image);
}

TEST_F(ImageCopyAlpha, TurnsAPaletteDestinationIntoThirtyTwoBits) {
  const Bytes indices{3, 7, 0, 15};
  const uint32_t destination = NewImage(2, 2, 4, indices, Palette16());
  ImageAt(destination).flags() |= 2;
  // The source's colour bytes are 0, so any colour in the result must come from the destination's
  // palette.
  const Bytes source_rows{0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 0x44};
  const uint32_t source = NewImage(2, 2, 32, source_rows);
  const uint32_t live = LiveBlocks();
  ASSERT_EQ(CallNamed("game::ImageCopyAlpha", {destination, source}), destination);
  const game::Image d = ImageAt(destination);
  EXPECT_EQ(s32{d.depth()}, 32);
  // Owned pixels and the gamma bit, both surviving the change of depth.
  EXPECT_EQ(d.flags(), 3u);
  EXPECT_EQ(d.palette(), 0u);
  // The palette image's old block has to be released when the 32-bit one takes its place, so the
  // count stays level.
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Rows(destination),
            (Bytes{3, 6, 9, 0x11, 7, 14, 21, 0x22, 0, 0, 0, 0x33, 15, 30, 45, 0x44}));

  // A palette source gives the alpha of its entries.
  const uint32_t mask = NewImage(2, 2, 8, Bytes{1, 1, 2, 2});
  // Stored little-endian, the word puts 0xAA in byte 3, the alpha of entry 1; the next line does
  // the same for entry 2.
  env().Store<u32>(ImageAt(mask).palette() + 4, 0xAA000000);
  env().Store<u32>(ImageAt(mask).palette() + 8, 0xBB000000);
  ASSERT_EQ(CallNamed("game::ImageCopyAlpha", {destination, mask}), destination);
  EXPECT_EQ(Rows(destination),
            (Bytes{3, 6, 9, 0xAA, 7, 14, 21, 0xAA, 0, 0, 0, 0xBB, 15, 30, 45, 0xBB}));

  // Different sizes and an unsupported depth have separate codes; the second is the one ImageCopy
  // gives for a downward copy.
  const uint32_t wide = NewImage(3, 2, 32);
  EXPECT_EQ(CallNamed("game::ImageCopyAlpha", {destination, wide}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x8000000A}));
  const uint32_t sixteen = Create(2, 2, 16);
  EXPECT_EQ(CallNamed("game::ImageCopyAlpha", {sixteen, source}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000009}));
  for (uint32_t image : {destination, source, mask, wide, sixteen}) Destroy(image);
}

TEST_F(ImageAlphaFromBrightness, TakesTheBrightestChannel) {
  const uint32_t palette_image = NewImage(1, 1, 4, {}, Palette16());
  ASSERT_EQ(CallNamed("game::ImageAlphaFromBrightness", {palette_image}), palette_image);
  for (uint32_t e = 0; e < 16; ++e)
    EXPECT_EQ(mem[ImageAt(palette_image).palette() + 4 * e + 3], 3 * e);
  // The second pixel starts with alpha 255 and must end with 60, which shows that the old alpha
  // takes no part in the maximum.
  const uint32_t full = NewImage(2, 1, 32, Bytes{9, 200, 4, 0, 50, 40, 60, 255});
  ASSERT_EQ(CallNamed("game::ImageAlphaFromBrightness", {full}), full);
  EXPECT_EQ(Rows(full), (Bytes{9, 200, 4, 200, 50, 40, 60, 60}));
  Destroy(palette_image);
  Destroy(full);
}

TEST_F(ImageSetGamma, BuildsBothTablesAsTheHostComputesThem) {
  const testing::GammaConstants c;
  // Identity, brightening and darkening exponents. The last value, 0.45, stays in force for the
  // colour checks after the loop.
  for (const float gamma : {1.0f, 2.2f, 0.45f}) {
    SCOPED_TRACE(gamma);
    EXPECT_EQ(CallNamed("game::ImageSetGamma", {std::bit_cast<uint32_t>(gamma)}), 1u);
    Bytes forward(256), inverse(256);
    // Starts at 1 because entry 0 is expected to be 0 in both tables, which the vectors already
    // hold.
    for (int i = 1; i < 256; ++i) {
      // Computed in double from the engine's own constants and truncated after the addend. A
      // different precision or order could move an entry by one.
      const double x = i * double{c.index_scale};
      forward[i] = static_cast<uint8_t>(
          static_cast<int32_t>(std::pow(x, double{c.numerator} / gamma) * c.byte_scale + c.addend));
      inverse[i] = static_cast<uint8_t>(
          static_cast<int32_t>(std::pow(x, double{gamma}) * c.byte_scale + c.addend));
    }
    EXPECT_EQ(Table(ImageBlock().gamma_table()), forward);
    EXPECT_EQ(Table(ImageBlock().inverse_gamma_table()), inverse);
    // A float result comes back in the x87 register st0, so this goes through CallSymbol and not
    // CallNamed.
    EXPECT_EQ(CallSymbol(SymbolNamed("game::ImageGetGamma"), {}).st0, gamma);
    if (gamma == 1.0f) {
      for (int i = 0; i < 256; ++i) EXPECT_EQ(forward[i], i);
    }
  }
  // The inverse table through the colours function, alpha copied.
  const uint32_t colours = PlantWords({0x80402010});
  const uint32_t out = PlantWords({0});
  CallNamed("game::ColoursApplyInverseGamma", {out, colours, 1});
  const Bytes inverse = Table(ImageBlock().inverse_gamma_table());
  EXPECT_EQ(GuestBytes(out, 4), (Bytes{inverse[0x10], inverse[0x20], inverse[0x40], 0x80}));
  // This one works in place and returns its argument, whereas the inverse call above wrote to a
  // separate output.
  EXPECT_EQ(CallNamed("game::ColourApplyGamma", {colours}), colours);
  const Bytes forward = Table(ImageBlock().gamma_table());
  EXPECT_EQ(GuestBytes(colours, 4), (Bytes{forward[0x10], forward[0x20], forward[0x40], 0x80}));
}

TEST_F(ImageGammaCorrect, RunsPalettesOrPixelsThroughTheTable) {
  const uint32_t full =
      NewImage(2, 2, 32, Bytes{10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(CallNamed("game::ImageGammaCorrect", {full}), full);
  // The tables are the identity here, so the pixels stay the same, yet the image must still be
  // marked as corrected.
  EXPECT_EQ(ImageAt(full).flags() & 2, 2u);
  EXPECT_EQ(Rows(full), (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8}));
  CallNamed("game::ImageSetGamma", {std::bit_cast<uint32_t>(2.0f)});
  const uint32_t four = NewImage(1, 1, 4, {}, Palette16());
  ASSERT_EQ(CallNamed("game::ImageGammaCorrect", {four}), four);
  const Bytes table = Table(ImageBlock().gamma_table());
  const Bytes p = Palette16(), got = Palette(four);
  // Bytes at k % 4 == 3 are alpha and pass unchanged; the others go through the forward table.
  for (size_t k = 0; k < 64; ++k) EXPECT_EQ(got[k], k % 4 == 3 ? p[k] : table[p[k]]) << k;

  const uint32_t sixteen = Create(2, 2, 16);
  EXPECT_EQ(CallNamed("game::ImageGammaCorrect", {sixteen}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000008}));
  // A depth-8 image without pixels has no palette to correct. It gets its own error and must not
  // gain the gamma bit.
  const uint32_t bare = Create(2, 2, 8);
  EXPECT_EQ(CallNamed("game::ImageGammaCorrect", {bare}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000016}));
  EXPECT_EQ(ImageAt(bare).flags(), 0u);
  for (uint32_t image : {full, four, sixteen, bare}) Destroy(image);
}

TEST_F(ImageFromRaster, CarriesTheGammaBitBothWays) {
  const uint32_t image = NewImage(2, 2, 32);
  const uint32_t raster = CallNamed("game::RasterCreate", {2, 2, 32, 4});
  RasterAt(raster).state_flags() = 1;
  ASSERT_EQ(CallNamed("game::ImageFromRaster", {image, raster}), image);
  // Exactly one call to device slot 6, with the destination first; slot 7 below has the same
  // argument order.
  EXPECT_EQ(SlotCalls(6), (std::vector<std::vector<uint32_t>>{{image, raster, 0}}));
  // The owned bit 1 plus the gamma bit 2, the latter taken from the raster's state flag.
  EXPECT_EQ(ImageAt(image).flags(), 3u);
  RasterAt(raster).state_flags() = 0;
  ASSERT_EQ(CallNamed("game::RasterFromImage", {raster, image}), raster);
  EXPECT_EQ(SlotCalls(7), (std::vector<std::vector<uint32_t>>{{raster, image, 0}}));
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 1u);
  // From here the device refuses both transfers, so the gamma bit must not be carried over.
  for (uint32_t slot : {6u, 7u})
    ScriptStandard(slot, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  RasterAt(raster).state_flags() = 0;
  // Drops only the gamma bit; the image still owns its pixels until Destroy.
  ImageAt(image).flags() = 1;
  EXPECT_EQ(CallNamed("game::RasterFromImage", {raster, image}), 0u);
  RasterAt(raster).state_flags() = 1;
  EXPECT_EQ(CallNamed("game::ImageFromRaster", {image, raster}), 0u);
  EXPECT_EQ(ImageAt(image).flags(), 1u);
  CallNamed("game::RasterDestroy", {raster});
  Destroy(image);
}

TEST_F(ImageFindRasterFormat, GivesTheDevicesRecordThroughThePointers) {
  const uint32_t image = NewImage(8, 4, 32);
  uint32_t record = 0;
  // The device answers by filling a raster record. Narrowing the flags to a byte turns 0x8004 into
  // type 4.
  ScriptStandard(9, [&record](Env& g, uint32_t out, uint32_t, uint32_t flags) {
    record = out;
    const game::Raster r = g[Guest<game::Raster>{out}];
    r.width() = 64;
    r.height() = 32;
    r.depth() = 16;
    r.type() = static_cast<u8>(flags);
    r.format() = 0x86;
    return 1u;
  });
  const uint32_t out = PlantWords({0, 0, 0, 0});
  // The record is expected on the guest stack, so its address must lie just below the stack
  // pointer held before the call.
  const uint32_t esp = ctx.esp;
  ASSERT_EQ(
      CallNamed("game::ImageFindRasterFormat", {image, 0x8004, out, out + 4, out + 8, out + 12}),
      image);
  EXPECT_LT(record, esp);
  EXPECT_GT(record, esp - 0x200);
  // The last output packs the format above the type: 0x86 << 8 | 4 is 0x8604.
  EXPECT_EQ(GuestBytes(out, 16), GuestBytes(PlantWords({64, 32, 16, 0x8604}), 16));
  ScriptStandard(9, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  // Sevens planted beforehand show that a refusal by the device leaves all four outputs unwritten.
  const uint32_t untouched = PlantWords({7, 7, 7, 7});
  EXPECT_EQ(CallNamed("game::ImageFindRasterFormat",
                      {image, 4, untouched, untouched + 4, untouched + 8, untouched + 12}),
            0u);
  EXPECT_EQ(GuestBytes(untouched, 16), GuestBytes(PlantWords({7, 7, 7, 7}), 16));
  Destroy(image);
}

TEST_F(RasterReadPixel, ReadsOnePixelThroughAOnePixelWindow) {
  // Type-0 rasters may be windows; the device copies a window's pixel at its offsets.
  ScriptStandard(4, [](Env& g, uint32_t, uint32_t raster, uint32_t flags) {
    if ((flags & 0xFF) == 0) g[Guest<game::Raster>{raster}].private_flags() = 0x80;
    return 1u;
  });
  // Encodes the window's offsets in the pixel, so reading (5, 9) must yield 0xFF000509; swapped or
  // lost offsets would show in the result.
  ScriptStandard(6, [](Env& g, uint32_t image, uint32_t raster, uint32_t) {
    const game::Raster r = g[Guest<game::Raster>{raster}];
    g.Store<u32>(g[Guest<game::Image>{image}].pixels(), 0xFF000000u |
                                                            static_cast<u32>(r.x_offset()) << 8 |
                                                            static_cast<u32>(r.y_offset()));
    return 1u;
  });
  const uint32_t raster = CallNamed("game::RasterCreate", {16, 16, 32, 4});
  const uint32_t out = PlantWords({0});
  Destroy(Create(1, 1, 32));  // the image pool's first block
  // The pool keeps its block after the destroy above, so taking it early stops it from looking
  // like a leak here.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(CallNamed("game::RasterReadPixel", {out, raster, 5, 9}), out);
  EXPECT_EQ(env().Load<u32>(out), 0xFF000509u);
  EXPECT_EQ(LiveBlocks(), live);
  // Slot calls add up over the test: one window destroyed here, and a second after the failed read
  // below.
  EXPECT_EQ(SlotCalls(5).size(), 1u);
  // A raster the window cannot be made in: NULL, the window destroyed.
  ScriptStandard(12, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(CallNamed("game::RasterReadPixel", {out, raster, 1, 1}), 0u);
  EXPECT_EQ(SlotCalls(5).size(), 2u);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(ImageStreamWrite, WritesTheImageChunkAndReadsItBack) {
  const uint32_t small = NewImage(2, 2, 8, Bytes{1, 2, 3, 4});
  // A 12-byte inner header, 16 bytes of fields, 8 of rows and 1024 of palette. The outer 12-byte
  // chunk header is not counted.
  EXPECT_EQ(CallNamed("game::ImageStreamGetSize", {small}), 1060u);
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::ImageStreamWrite", {small, stream}), small);
  const Bytes written = CloseMemory(stream);
  // Two whole rows at stride 4, so the padding after each pair of pixels is part of what the chunk
  // must hold.
  Bytes pixels = GuestBytes(ImageAt(small).pixels(), 8);
  const Bytes palette = Palette(small);
  const Bytes expected = testing::ChunkBytes()
                             .Open(0x18)
                             .Open(1)
                             .Words({2, 2, 8, 4})
                             .Close()
                             .Bytes(pixels)
                             .Bytes(palette)
                             .Close()
                             .bytes();
  EXPECT_EQ(written, expected);

  // Skips the outer 12-byte header, because the reader starts at the inner chunk.
  const uint32_t in = OpenMemoryRead(Bytes(written.begin() + 12, written.end()));
  const uint32_t read = CallNamed("game::ImageStreamRead", {in});
  ASSERT_NE(read, 0u);
  Close(in);
  EXPECT_EQ(Rows(read), Rows(small));
  EXPECT_EQ(Palette(read), palette);
  Destroy(small);
  Destroy(read);
}

TEST_F(ImageStreamRead, ReadsStoredStridesOtherThanItsOwn) {
  // Width 2 at depth 32: the image's stride is 8.
  for (const uint32_t stored : {12u, 8u, 4u}) {
    SCOPED_TRACE(stored);
    Bytes rows;
    for (uint32_t b = 0; b < 2 * stored; ++b) rows.push_back(static_cast<uint8_t>(b + 1));
    const Bytes bytes =
        testing::ChunkBytes().Open(1).Words({2, 2, 32, stored}).Close().Bytes(rows).bytes();
    const uint32_t in = OpenMemoryRead(bytes);
    const uint32_t image = CallNamed("game::ImageStreamRead", {in});
    ASSERT_NE(image, 0u);
    Close(in);
    const uint32_t kept = std::min(stored, 8u);
    for (uint32_t y = 0; y < 2; ++y) {
      // Source rows are stored bytes apart and image rows 8 apart. With 12 stored, the second row
      // must begin with 13, not 9.
      EXPECT_EQ(GuestBytes(ImageAt(image).pixels() + 8 * y, kept),
                Bytes(rows.begin() + y * stored, rows.begin() + y * stored + kept));
    }
    // The half of the row that the stream does not supply must hold 0xCD and not bytes taken from
    // the next stored row.
    if (stored < 8) {
      EXPECT_EQ(GuestBytes(ImageAt(image).pixels() + 4, 4), Bytes(4, 0xCD));
    }
    Destroy(image);
  }
}

TEST_F(ImageStreamRead, RefusesDepthsWithoutPalettesAndSizesThatDoNotFit) {
  // The last: a stride past 32 bits, whose product with the height would pass 64.
  const struct {
    int32_t width, height, depth, stride;
  } cases[] = {{2, 2, 0, 8},
               {2, 2, 2, 4},
               {2, 2, -4, 8},
               {2, 2, 6, 4},
               {-2, 2, 32, 8},
               {2, -2, 32, 8},
               {2, 2, 32, -8},
               {0x10000, 0x10000, 32, 0x40000},
               {0x40000000, 1, 32, 16},
               {0x7FFFFFFF, 0x7FFFFFFF, 0x40000000, 16}};
  Destroy(Create(1, 1, 32));  // the image pool's first block
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << " x " << c.height << " x " << c.depth << ", " << c.stride);
    // The 64 bytes that follow give the small cases data to read, so their refusal must come from
    // the fields and not from an early end of the stream.
    const Bytes bytes = testing::ChunkBytes()
                            .Open(1)
                            .Words({U(c.width), U(c.height), U(c.depth), U(c.stride)})
                            .Close()
                            .Bytes(Bytes(64, 7))
                            .bytes();
    const uint32_t in = OpenMemoryRead(bytes);
    // Counted after the stream is open, so only blocks from the refused read can change it.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::ImageStreamRead", {in}), 0u);
    EXPECT_EQ(LiveBlocks(), live);
    Close(in);
    // Taken without a comparison: the codes are not pinned down here, and the next case starts
    // afresh.
    TakeError();
  }
  // Depths above 8 other than 32 are read as they come, without a palette.
  const Bytes bytes =
      testing::ChunkBytes().Open(1).Words({2, 1, 16, 4}).Close().Bytes(Bytes{1, 2, 3, 4}).bytes();
  const uint32_t in = OpenMemoryRead(bytes);
  const uint32_t image = CallNamed("game::ImageStreamRead", {in});
  ASSERT_NE(image, 0u);
  Close(in);
  EXPECT_EQ(GuestBytes(ImageAt(image).pixels(), 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(ImageAt(image).palette(), 0u);
  Destroy(image);
}

TEST_F(ImageScratchBuffer, GrowsAndKeepsTheOldBufferWhenTheHookFails) {
  const game::ImageModule m = ImageBlock();
  const uint32_t first = m.scratch();
  // 100 fits the initial 256 bytes, so the same buffer comes back and the capacity is not reduced.
  EXPECT_EQ(CallNamed("game::ImageScratchBuffer", {100}), first);
  const uint32_t grown = CallNamed("game::ImageScratchBuffer", {300});
  ASSERT_NE(grown, 0u);
  EXPECT_EQ(BlockSize(grown), 300u);
  EXPECT_EQ(s32{m.scratch_capacity()}, 300);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::ImageScratchBuffer", {400}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  // The old buffer and its capacity must stay a matching pair, so the module can still serve
  // requests up to 300.
  EXPECT_EQ(m.scratch(), grown);
  EXPECT_EQ(s32{m.scratch_capacity()}, 300);
}

}  // namespace
}  // namespace qv::image_test
