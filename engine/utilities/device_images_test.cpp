/*
 * Runs the image and raster conversions by name against a test device and checks the bytes they
 * leave, the errors they raise and the locks they take. The tests share one fixture, aliased to
 * the name of the function under test. A typical one plants pixels or palette entries in a raster,
 * converts, and reads back image rows, level bytes or palette bytes. Device traffic is watched
 * through recorded slot calls (15 locks pixels, 16 unlocks them, 23 locks a palette), and a
 * refused lock is scripted by replacing its slot. A conversion can return TRUE and still raise an
 * error, so both are checked.
 */
#include "engine/utilities/device_images.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/texture_device.h"

namespace qv::device_images_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing has been raised since it was last taken.
constexpr Error kNoError{0, 0x80000000};

// Raster types as they stand in the low three bits of a flags word.
constexpr uint32_t kTexture = 4;
constexpr uint32_t kPlain = 0;

class Conversions : public testing::TextureDeviceFixture {
 protected:
  uint32_t ImageFromRaster(uint32_t image, uint32_t raster) {
    return CallNamed("game::DeviceImageFromRaster", {image, raster, 0});
  }
  uint32_t RasterFromImage(uint32_t raster, uint32_t image) {
    return CallNamed("game::DeviceRasterFromImage", {raster, image, 0});
  }
  // Pixels of a 32-bit image from a pattern of the index.
  static Bytes Pattern(size_t pixels, uint32_t seed) {
    Bytes bytes(pixels * 4);
    // The cast wraps at 256, so with seed 3 the bytes run 3, 40, 77, 114 and on; neighbouring
    // channels differ and a swapped or shifted copy would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + seed);
    return bytes;
  }
  Bytes Rgba(uint32_t image, uint32_t pixel) {
    const game::Image i = ImageAt(image);
    return GuestBytes(i.pixels() + 4 * pixel, 4);
  }
  // Calls accumulate over a test, so a check on one conversion compares against a count taken just
  // before it.
  size_t Calls(uint32_t slot) { return SlotCalls(slot).size(); }
};

using Log2Floor = Conversions;
using DeviceRasterFormatForImage = Conversions;
using ImageChooseRasterFormat = Conversions;
using DeviceImageFromRaster = Conversions;
using DeviceRasterFromImage = Conversions;
using ImageMakePalettised = Conversions;

TEST_F(Log2Floor, GivesTheIndexOfTheHighestBit) {
  // 300 lies between 256 and 512, hence 8. The last two cases have the top bit set and would go
  // wrong if the argument were treated as signed.
  const std::pair<uint32_t, int32_t> cases[] = {{0, -1},  {1, 0},     {2, 1},           {3, 1},
                                                {300, 8}, {4096, 12}, {0x80000000, 31}, {~0u, 31}};
  for (const auto& [n, bit] : cases) {
    EXPECT_EQ(static_cast<int32_t>(CallNamed("game::Log2Floor", {n})), bit) << n;
  }
}

struct FitCase {
  int32_t width, height;
  uint32_t flags;
  int32_t fitted_width, fitted_height;
  uint8_t format;
};

TEST_F(DeviceRasterFormatForImage, FitsTheSizeByTheTypeAndKeepsTheRequestBitsItAllows) {
  // A texture's sides go down to a power of two, 300 by 200 becoming 256 by 128, while a plain
  // raster keeps them; both are cut to 4096. Format 0x06 is the high byte of 0x600, the choice for
  // an opaque 32-bit image. With all request bits set, 0x90 joined to 0x06 gives 0x96 for the
  // texture, and the remaining bits, 0x6F, already contain 0x06 for the plain raster.
  const FitCase cases[] = {
      {300, 200, kTexture, 256, 128, 0x06},
      {5000, 10, kTexture, 4096, 8, 0x06},
      {300, 200, kPlain, 300, 200, 0x06},
      {5000, 10, kPlain, 4096, 10, 0x06},
      {8192, 16, kPlain, 4096, 16, 0x06},
      // Of the request a texture keeps the mip-map bits, a plain raster the others.
      {64, 64, 0xFF00 | kTexture, 64, 64, 0x96},
      {64, 64, 0xFF00 | kPlain, 64, 64, 0x6F},
      // A side of 0 has no power of two below it and stays 0.
      {0, 5, kTexture, 0, 4, 0x06},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.width * 100000 + c.height);
    const uint32_t image = NewImage(c.width, c.height, 32);
    const game::Image i = ImageAt(image);
    // Filling the pixels with 0xFF makes alpha 255 throughout, which the expected format 0x06
    // depends on. Rows are stepped by the stride, and a width of 0 leaves nothing to fill.
    for (int32_t y = 0; y < c.height && c.width > 0; ++y) {
      std::memset(mem + i.pixels() + static_cast<uint32_t>(y * s32{i.stride()}), 0xFF,
                  static_cast<size_t>(c.width) * 4);
    }
    const uint32_t raster = Allocate(game::Raster::kSize);
    // The record is raw memory, not a raster made by the device, so it is zeroed to keep leftover
    // bytes out of the checks on its fields.
    std::memset(mem + raster, 0, game::Raster::kSize);
    // Emptied per case so that the size check below counts this call's resolution alone.
    resolves.clear();
    EXPECT_EQ(CallNamed("game::DeviceRasterFormatForImage", {raster, image, c.flags}), 1u);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].flags, c.flags);
    const game::Raster r = RasterAt(raster);
    EXPECT_EQ(s32{r.width()}, c.fitted_width);
    EXPECT_EQ(s32{r.height()}, c.fitted_height);
    EXPECT_EQ(u8{r.format()}, c.format);
    EXPECT_EQ(u8{r.type()}, c.flags & 7);
    CallNamed("game::ImageDestroy", {image});
  }
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(DeviceRasterFormatForImage, RefusesTypesTheTableRefusesAndFailedResolutions) {
  const uint32_t image = NewImage(8, 8, 32);
  const uint32_t raster = Allocate(game::Raster::kSize);
  // These types are turned down with an error as well as a 0 result, unlike the failed resolution
  // at the end of this test, which raises nothing.
  for (const uint32_t type : {3u, 6u, 7u}) {
    EXPECT_EQ(CallNamed("game::DeviceRasterFormatForImage", {raster, image, type}), 0u);
    EXPECT_EQ(TakeError(), (Error{0, 0x8000000D}));
  }
  // Unchanged: what the resolution gave stays.
  mem[game::kRasterTypeFitting + 5] = 2;
  // The low three bits of 0x0205 are 5, which selects the table byte just patched. Its format byte
  // 0x02 and the matching depth of 16 come through, with no format chosen from the image.
  EXPECT_EQ(CallNamed("game::DeviceRasterFormatForImage", {raster, image, 0x0205}), 1u);
  EXPECT_EQ(u8{RasterAt(raster).format()}, 0x02);
  EXPECT_EQ(s32{RasterAt(raster).depth()}, 16);
  resolve_result = 0;
  EXPECT_EQ(CallNamed("game::DeviceRasterFormatForImage", {raster, image, kTexture}), 0u);
  EXPECT_EQ(s32{RasterAt(raster).width()}, 8);
  // The previous call left a depth of 16 in this same record, so the 0 shows that the field is
  // overwritten even when the resolution fails.
  EXPECT_EQ(s32{RasterAt(raster).depth()}, 0);
  EXPECT_EQ(TakeError(), kNoError);
  CallNamed("game::ImageDestroy", {image});
}

TEST_F(ImageChooseRasterFormat, KeepsTranslucencyOfThePixelsInUse) {
  const auto choose = [&](uint32_t image) {
    // The image is passed in ecx, so the register is set by hand and the argument list stays
    // empty.
    ctx.ecx = image;
    return CallSymbol(SymbolNamed("game::ImageChooseRasterFormat"), {}).eax;
  };
  Bytes opaque(4 * 6, 0xFF);
  const uint32_t solid = NewImage(3, 2, 32, opaque);
  EXPECT_EQ(choose(solid), 0x600u);
  ImageAt(solid).flags();
  // One stride plus 7 is the alpha byte of the second pixel in the second row (4 * 1 + 3). A value
  // of 254, one short of opaque, is enough to move the choice from 0x600 to 0x500.
  mem[ImageAt(solid).pixels() + static_cast<uint32_t>(s32{ImageAt(solid).stride()}) + 7] = 254;
  EXPECT_EQ(choose(solid), 0x500u);
  // Entries no pixel uses do not count.
  for (const int32_t depth : {8, 4}) {
    SCOPED_TRACE(depth);
    // Four bytes an entry: 1024 for depth 8 and 64 for depth 4. Entries 0 to 2 are made opaque and
    // the others keep alpha 0.
    Bytes palette(4u << depth, 0x00);
    for (int k = 0; k < 3; ++k) palette[4 * k + 3] = 255;
    const Bytes indices{0, 1, 2, 2, 1, 0};
    const uint32_t image = NewImage(3, 2, depth, indices, palette);
    // The palette bit joins the opaque format: 0x20 with 0x06 gives 0x2600, and 0x40 with 0x06
    // gives 0x4600.
    EXPECT_EQ(choose(image), depth == 8 ? 0x2600u : 0x4600u);
    // Pixel 1 now uses entry 7, whose alpha is 0, so the same palette yields the format with
    // alpha.
    mem[ImageAt(image).pixels() + 1] = 7;
    EXPECT_EQ(choose(image), depth == 8 ? 0x2500u : 0x4500u);
    CallNamed("game::ImageDestroy", {image});
  }
  CallNamed("game::ImageDestroy", {solid});
}

TEST_F(DeviceImageFromRaster, CopiesIndexBytesInOneBlockOrByRowsWithThePalette) {
  // Width 4 gives stride 4 in the device and in the image: one block; width 5 gives
  // stride 5 against the image's 8: rows.
  for (const int32_t width : {4, 5}) {
    SCOPED_TRACE(width);
    // Format byte 0x25 is the 8-bit palette bit 0x20 with 0x05, the 8888 code; the low 5 is the
    // raster type.
    const uint32_t raster = NewRaster(width, 3, 8, 0x2505);
    Bytes pixels(static_cast<size_t>(width) * 3);
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 11);
    PlantLevel(raster, 0, pixels);
    Bytes entries(1024);
    for (size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<uint8_t>(k * 7 + 1);
    PlantPalette(raster, entries);
    const uint32_t image = NewImage(width, 3, 8);
    EXPECT_EQ(ImageFromRaster(image, raster), 1u);
    EXPECT_EQ(Rows(image), pixels);
    // Device words alpha << 24 | red << 16 | green << 8 | blue become red, green, blue, alpha.
    Bytes expected(1024);
    // Entry 0 is planted as 1, 8, 15, 22 and must arrive as 15, 8, 1, 22: first and third bytes
    // trade places, alpha stays.
    for (size_t k = 0; k < 256; ++k) {
      expected[4 * k + 0] = entries[4 * k + 2];
      expected[4 * k + 1] = entries[4 * k + 1];
      expected[4 * k + 2] = entries[4 * k + 0];
      expected[4 * k + 3] = entries[4 * k + 3];
    }
    EXPECT_EQ(Palette(image), expected);
    // Both locks were taken by the conversion itself, so both must be given back by the time it
    // returns.
    EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
    CallNamed("game::ImageDestroy", {image});
    DestroyRaster(raster);
  }
  // A luminance raster gives the grey ramp.
  const uint32_t grey = NewRaster(4, 2, 8, 0x0404);
  const uint32_t image = NewImage(4, 2, 8);
  // Format 0x04 has no palette to lock; the count proves the ramp is made without asking the
  // device for one.
  const size_t palette_locks = Calls(23);
  EXPECT_EQ(ImageFromRaster(image, grey), 1u);
  Bytes ramp(1024);
  for (size_t k = 0; k < 256; ++k) {
    ramp[4 * k] = ramp[4 * k + 1] = ramp[4 * k + 2] = static_cast<uint8_t>(k);
    ramp[4 * k + 3] = 255;
  }
  EXPECT_EQ(Palette(image), ramp);
  EXPECT_EQ(Calls(23), palette_locks);
  EXPECT_EQ(TakeError(), kNoError);
  CallNamed("game::ImageDestroy", {image});
  DestroyRaster(grey);
}

TEST_F(DeviceImageFromRaster, ReadsEveryRasterDepthIntoThirtyTwoBits) {
  const uint32_t paletted = NewRaster(2, 1, 8, 0x2505);
  // Indices 1 then 0 reverse the order of the entries, so a conversion that ignored the index
  // would fail.
  PlantLevel(paletted, 0, {1, 0});
  PlantPalette(paletted, {0x33, 0x22, 0x11, 0x44, 0x30, 0x20, 0x10, 0x40});
  const uint32_t luminance = NewRaster(2, 1, 8, 0x0404);
  PlantLevel(luminance, 0, {9, 200});
  const uint32_t r565 = NewRaster(2, 1, 16, 0x0204);
  // The first pixel is 0x8225 low byte first: red 0x80, green 0x44, blue 0x28. The second, 0xFFFF,
  // gives 248, 252, 248 and not 255, because widened channels keep their low bits 0.
  PlantLevel(r565, 0, {0x25, 0x82, 0xFF, 0xFF});
  const uint32_t r8888 = NewRaster(1, 1, 32, 0x0504);
  PlantLevel(r8888, 0, {0x33, 0x22, 0x11, 0x44});
  const uint32_t r888 = NewRaster(1, 1, 32, 0x0604);
  // The top byte 0x44 is not alpha in this format, and the image gets 255 instead.
  PlantLevel(r888, 0, {0x33, 0x22, 0x11, 0x44});
  const std::pair<uint32_t, Bytes> cases[] = {
      {paletted, {0x10, 0x20, 0x30, 0x40, 0x11, 0x22, 0x33, 0x44}},
      {luminance, {9, 9, 9, 255, 200, 200, 200, 255}},
      {r565, {0x80, 0x44, 0x28, 255, 248, 252, 248, 255}},
      {r8888, {0x11, 0x22, 0x33, 0x44}},
      {r888, {0x11, 0x22, 0x33, 255}},
  };
  for (const auto& [raster, expected] : cases) {
    const uint32_t image = NewImage(s32{RasterAt(raster).width()}, 1, 32);
    EXPECT_EQ(ImageFromRaster(image, raster), 1u);
    EXPECT_EQ(Rows(image), expected);
    CallNamed("game::ImageDestroy", {image});
    DestroyRaster(raster);
  }
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(DeviceImageFromRaster, ReportsDepthsItDoesNotConvertAndStillGivesTrue) {
  struct Case {
    int32_t raster_depth;
    uint32_t flags;
    int32_t image_depth;
    Error error;
  };
  // Three outcomes are told apart: {1, 2} for a depth pair that is not converted, 0x8000000C for a
  // raster depth of 24, and 0x8000000D from the unpacker lookup, which has no entry for format
  // 0x700.
  const Case cases[] = {
      {8, 0x2505, 4, {1, 2}},
      {16, 0x0204, 8, {1, 2}},
      {32, 0x0504, 8, {1, 2}},
      {24, 0x0504, 8, {0, 0x8000000C}},
      {24, 0x0504, 32, {0, 0x8000000C}},
      // No unpacking routine for a 16-bit depth format: nothing is converted.
      {16, 0x0704, 32, {0, 0x8000000D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raster_depth * 100 + c.image_depth);
    const uint32_t raster = NewRaster(2, 2, c.raster_depth, c.flags);
    const uint32_t image = NewImage(2, 2, c.image_depth);
    const Bytes before = Rows(image);
    // TRUE means that the locks were granted, not that pixels were converted, so the error and the
    // untouched rows carry the real result.
    EXPECT_EQ(ImageFromRaster(image, raster), 1u);
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(Rows(image), before);
    EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
    CallNamed("game::ImageDestroy", {image});
    DestroyRaster(raster);
  }
}

// Locks the caller already holds are reused and left in place; locks the conversion takes are its
// own to return, also on the failing path.
TEST_F(DeviceImageFromRaster, TakesOnlyTheLocksNotHeldAndFailsWhenOneIsRefused) {
  const uint32_t raster = NewRaster(2, 2, 8, 0x2505);
  const uint32_t image = NewImage(2, 2, 8);
  ASSERT_NE(CallNamed("game::RasterLock", {raster, 0, 2}), 0u);
  ASSERT_NE(CallNamed("game::RasterLockPalette", {raster, 2}), 0u);
  // Counted after the two explicit locks, so an increase could come from the conversion alone.
  const size_t locks = Calls(15), unlocks = Calls(16);
  EXPECT_EQ(ImageFromRaster(image, raster), 1u);
  EXPECT_EQ(Calls(15), locks);
  EXPECT_EQ(Calls(16), unlocks);
  EXPECT_EQ(Calls(24), 0u);
  // 0x0A is pixels read (0x02) with palette read (0x08): the caller's two locks, still held.
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0x0Au);
  CallNamed("game::RasterUnlockPalette", {raster});
  CallNamed("game::RasterUnlock", {raster});

  // A refused palette lock gives back the pixel lock; a refused pixel lock converts nothing.
  const Bytes before = Rows(image);
  // The planted indices differ from what the image holds, so a copy made in spite of a refused
  // lock would change its rows.
  PlantLevel(raster, 0, {1, 2, 3, 4});
  ScriptStandard(23, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(ImageFromRaster(image, raster), 0u);
  // One of the two unlocks is the explicit RasterUnlock above; the other is the conversion
  // returning its pixel lock once the palette is refused.
  EXPECT_EQ(Calls(16), unlocks + 2);
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
  ScriptStandard(15, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(ImageFromRaster(image, raster), 0u);
  EXPECT_EQ(Rows(image), before);
  EXPECT_EQ(TakeError(), kNoError);
  CallNamed("game::ImageDestroy", {image});
  DestroyRaster(raster);
}

// The round trip is exact because unpacking keeps the bits that packing takes. The first pixel,
// 0x3C07, widens to 0x38, 0x80, 0x38 and packs back to 0x3C07.
TEST_F(DeviceRasterFromImage, ReproducesA565RasterReadIntoThirtyTwoBits) {
  const uint32_t source = NewRaster(5, 3, 16, 0x0204);
  Bytes pixels(30);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 53 + 7);
  PlantLevel(source, 0, pixels);
  const uint32_t image = NewImage(5, 3, 32);
  EXPECT_EQ(ImageFromRaster(image, source), 1u);
  const uint32_t copy = NewRaster(5, 3, 16, 0x0204);
  EXPECT_EQ(RasterFromImage(copy, image), 1u);
  EXPECT_EQ(LevelBytes(copy, 0), pixels);
  // The most recent lock must be the one on the destination, not the earlier one on the source.
  EXPECT_EQ(SlotCalls(15).back()[1], copy);
  EXPECT_EQ(SlotCalls(15).back()[2], 5u);
  EXPECT_EQ(u8{RasterAt(copy).state_flags()}, 0u);
  CallNamed("game::ImageDestroy", {image});
  DestroyRaster(copy);
  DestroyRaster(source);
}

TEST_F(DeviceRasterFromImage, PacksPalettisedAndThirtyTwoBitImagesAndCopiesLuminanceBytes) {
  const Bytes palette{0x10, 0x20, 0x30, 0x40, 0x91, 0xA2, 0xB3, 0xC4};
  Bytes full_palette(1024);
  std::copy(palette.begin(), palette.end(), full_palette.begin());
  const uint32_t indexed = NewImage(2, 1, 8, Bytes{1, 0}, full_palette);
  const uint32_t r4444 = NewRaster(2, 1, 16, 0x0304);
  EXPECT_EQ(RasterFromImage(r4444, indexed), 1u);
  // Index 1 selects 0x91, 0xA2, 0xB3, 0xC4, whose high nibbles with alpha first make 0xC9AB,
  // stored as AB C9. Index 0 gives 0x4123 in the same way.
  EXPECT_EQ(LevelBytes(r4444, 0), (Bytes{0xAB, 0xC9, 0x23, 0x41}));
  const uint32_t r8888 = NewRaster(2, 1, 32, 0x0504);
  const uint32_t direct = NewImage(2, 1, 32, palette);
  EXPECT_EQ(RasterFromImage(r8888, direct), 1u);
  EXPECT_EQ(LevelBytes(r8888, 0), (Bytes{0x30, 0x20, 0x10, 0x40, 0xB3, 0xA2, 0x91, 0xC4}));
  const uint32_t grey = NewRaster(2, 1, 8, 0x0404);
  EXPECT_EQ(RasterFromImage(grey, indexed), 1u);
  // A luminance raster receives the index bytes themselves; the image's palette plays no part in
  // the result.
  EXPECT_EQ(LevelBytes(grey, 0), (Bytes{1, 0}));
  // No packer for the format, or a depth the device has none for: nothing is written.
  const uint32_t depth16 = NewRaster(2, 1, 16, 0x0704);
  EXPECT_EQ(RasterFromImage(depth16, direct), 1u);
  EXPECT_EQ(TakeError(), (Error{0, 0x8000000D}));
  EXPECT_EQ(LevelBytes(depth16, 0), Bytes(4, 0));
  const uint32_t odd = NewRaster(2, 1, 24, 0x0504);
  EXPECT_EQ(RasterFromImage(odd, direct), 1u);
  EXPECT_EQ(TakeError(), (Error{0, 0x8000000C}));
  for (const uint32_t image : {indexed, direct}) CallNamed("game::ImageDestroy", {image});
  for (const uint32_t raster : {r4444, r8888, grey, depth16, odd}) DestroyRaster(raster);
}

TEST_F(DeviceRasterFromImage, WritesThePaletteOnlyWhileLevelZeroIsLocked) {
  const Bytes entries{0x10, 0x20, 0x30, 0x40, 0x11, 0x22, 0x33, 0x44};
  Bytes palette(1024);
  std::copy(entries.begin(), entries.end(), palette.begin());
  const uint32_t image = NewImage(4, 4, 8, Bytes(16, 1), palette);
  // Level 1 of this 8 by 8 raster is 4 by 4, the size of the image.
  const uint32_t raster = NewRaster(8, 8, 8, 0xA504);
  // Level 1 is locked by the caller, so the conversion writes there without a lock of its own and
  // leaves the palette at its initial zeros.
  ASSERT_NE(CallNamed("game::RasterLock", {raster, 1, 1}), 0u);
  const size_t locks = Calls(15);
  EXPECT_EQ(RasterFromImage(raster, image), 1u);
  EXPECT_EQ(Calls(15), locks);
  EXPECT_EQ(LevelBytes(raster, 1), Bytes(16, 1));
  EXPECT_EQ(PaletteBytes(raster), Bytes(1024, 0));
  // Left locked for writing by its caller.
  EXPECT_EQ(u8{RasterAt(raster).state_flags()} & 0x04, 0x04);
  CallNamed("game::RasterUnlock", {raster});
  // With no lock held the conversion takes its own, and this time the palette is written, red and
  // blue exchanged for the device.
  EXPECT_EQ(RasterFromImage(raster, image), 1u);
  const Bytes written = PaletteBytes(raster);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 8),
            (Bytes{0x30, 0x20, 0x10, 0x40, 0x33, 0x22, 0x11, 0x44}));
  CallNamed("game::ImageDestroy", {image});
  DestroyRaster(raster);
}

TEST_F(DeviceRasterFromImage, QuantisesThirtyTwoBitImagesForEightAndFourBitPalettes) {
  // 64 colours, each channel a multiple of 64 so that the colour tree keeps them apart.
  Bytes pixels(64 * 4);
  // Two bits of k go to each colour channel. For k = 27 red is 3 * 64 = 192, green 2 * 64 = 128
  // and blue 1 * 64 = 64.
  for (uint32_t k = 0; k < 64; ++k) {
    pixels[4 * k] = static_cast<uint8_t>((k & 3) * 64);
    pixels[4 * k + 1] = static_cast<uint8_t>((k >> 2 & 3) * 64);
    pixels[4 * k + 2] = static_cast<uint8_t>((k >> 4 & 3) * 64);
    pixels[4 * k + 3] = 255;
  }
  const uint32_t image = NewImage(8, 8, 32, pixels);
  // 8-bit palette: every colour kept.
  const uint32_t eight = NewRaster(8, 8, 8, 0x2504);
  EXPECT_EQ(RasterFromImage(eight, image), 1u);
  const Bytes indices = LevelBytes(eight, 0), entries = PaletteBytes(eight);
  for (uint32_t k = 0; k < 64; ++k) {
    // The quantiser may number its entries in any order, so colours are compared through the
    // palette and not by index. Entries are in device order, with red at byte 2.
    const uint8_t* e = &entries[4 * indices[k]];
    EXPECT_EQ((Bytes{e[2], e[1], e[0], e[3]}), Bytes(&pixels[4 * k], &pixels[4 * k + 4])) << k;
  }
  // 4-bit palette, an index byte a pixel like the 8-bit one: 16 colours, and no entry
  // written past them.
  const uint32_t four = NewRaster(8, 8, 8, 0x4504);
  EXPECT_EQ(RasterFromImage(four, image), 1u);
  const Bytes small = LevelBytes(four, 0);
  EXPECT_LE(std::set<uint8_t>(small.begin(), small.end()).size(), 16u);
  for (const uint8_t index : small) EXPECT_LT(index, 16);
  const Bytes four_entries = PaletteBytes(four);
  // Sixteen entries of four bytes end at byte 64; beyond that the raster's palette must still be
  // zero.
  EXPECT_EQ(Bytes(four_entries.begin() + 64, four_entries.end()), Bytes(1024 - 64, 0));
  DestroyRaster(four);
  DestroyRaster(eight);
  CallNamed("game::ImageDestroy", {image});
}

TEST_F(DeviceRasterFromImage, FailsWhenALockIsRefusedGivingBackThePixelLock) {
  const uint32_t image = NewImage(2, 2, 8);
  const uint32_t raster = NewRaster(2, 2, 8, 0x2504);
  ScriptStandard(23, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(RasterFromImage(raster, image), 0u);
  // The pixel lock is taken before the palette lock, so a refused palette leaves exactly one
  // unlock to make.
  EXPECT_EQ(Calls(16), 1u);
  EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0u);
  ScriptStandard(15, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(RasterFromImage(raster, image), 0u);
  // Still 1: when the pixel lock itself is refused there is nothing to give back.
  EXPECT_EQ(Calls(16), 1u);
  CallNamed("game::ImageDestroy", {image});
  DestroyRaster(raster);
}

// Stands in for PaletteTreeOpen and reports failure, which reaches the path after the new image
// has been set up.
u32 RefuseQuantiser(u32) {
  return 0;
}

// A refused pixel allocation or quantiser set-up leaves no image behind.
TEST_F(ImageMakePalettised, GivesNullAndLeavesNothingWhenASetUpStepFails) {
  const uint32_t image = NewImage(4, 4, 32, Pattern(16, 3));
  // The source image is already counted here, so a return to this number means that nothing made
  // by the calls below is still alive.
  const uint32_t blocks = LiveBlocks();
  // A successful run comes first: it shows that the normal path balances its blocks, and it
  // supplies the record address compared at the end.
  const uint32_t made = CallNamed("game::ImageMakePalettised", {image, 8});
  ASSERT_NE(made, 0u);
  EXPECT_EQ(s32{ImageAt(made).depth()}, 8);
  CallNamed("game::ImageDestroy", {made});
  EXPECT_EQ(LiveBlocks(), blocks);

  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::ImageMakePalettised", {image, 8}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000013}));
  EXPECT_EQ(LiveBlocks(), blocks);
  InstallFakeOver(SymbolNamed("game::PaletteTreeOpen"), Cdecl<RefuseQuantiser>);
  EXPECT_EQ(CallNamed("game::ImageMakePalettised", {image, 4}), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
  // The image record went back to its pool: the next image takes it.
  const uint32_t next = CallNamed("game::ImageCreate", {1, 1, 32});
  // The image at made is destroyed by now and its address serves purely as a number. Getting it
  // again shows that neither failed call kept the record.
  EXPECT_EQ(next, made);
  CallNamed("game::ImageDestroy", {next});
  CallNamed("game::ImageDestroy", {image});
}

}  // namespace
}  // namespace qv::device_images_test
