/*
 * Calls the texture image functions by their registered names, with arguments planted in guest
 * memory and registers set by hand. The fixture supplies picture files, a scripted device and
 * records of reads, locks and level writes, which the tests compare with the images that come
 * back. Many tests also compare the count of live blocks before and after a call, so a leaked or
 * doubly destroyed image shows up. Images a test still owns are destroyed at its end.
 */
#include "engine/pictures/texture_images.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/texture_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::texture_images_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

// A picture of distinct colours, four bytes a pixel.
Bytes Colours(uint32_t width, uint32_t height, uint8_t seed = 0) {
  Bytes pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Both factors are odd, so the products stay distinct modulo 256 along a row or column; x =
      // 7 gives 259, stored as 3 when the seed is 0.
      pixels.insert(pixels.end(),
                    {static_cast<uint8_t>(x * 37 + seed), static_cast<uint8_t>(y * 53 + seed),
                     static_cast<uint8_t>(x ^ y), 0xFF});
    }
  }
  return pixels;
}

// A 16-colour palette and indices cycling through it.
Bytes Palette16(uint8_t seed = 0) {
  Bytes palette;
  for (uint32_t e = 0; e < 16; ++e) {
    // Without a seed the first byte runs from 0 to 240 and the third from 255 down to 15, so no
    // two entries are equal.
    palette.insert(palette.end(), {static_cast<uint8_t>(e * 16 + seed), static_cast<uint8_t>(e * 7),
                                   static_cast<uint8_t>(255 - e * 16), 0xFF});
  }
  return palette;
}

Bytes Indices(uint32_t count) {
  Bytes indices;
  // One byte holds one index even for 4-bit pictures; a count of 64 runs through 0 to 15 four
  // times.
  for (uint32_t i = 0; i < count; ++i) indices.push_back(static_cast<uint8_t>(i % 16));
  return indices;
}

// The aliases below give each function its own suite name while sharing this one fixture.
class TextureImages : public testing::TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    RegisterPictureFormat();
  }
  // game::TextureImageRead with the size preset; gives the image and fills the outputs.
  uint32_t ReadImage(std::string_view name, uint32_t mask, int32_t width, int32_t height,
                     uint32_t flags = 4) {
    // The words stand in parameter order: width, height, depth, raster flags. A width or height of
    // 0 makes the function ask the device.
    outputs = PlantWords({static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0});
    // The name and mask travel in registers, the other five arguments on the stack.
    ctx.ecx = PlantString(name);
    ctx.eax = mask;
    return CallNamed("game::TextureImageRead",
                     {flags, outputs, outputs + 4, outputs + 8, outputs + 12});
  }
  uint32_t Output(uint32_t i) { return env().Load<u32>(outputs + 4 * i); }
  uint32_t Share(const Words& images, uint32_t palette, uint32_t kept, int32_t depth) {
    // The array address is kept in the fixture so that Element can read what the call put in each
    // slot.
    array = PlantBytes(images.data(), static_cast<uint32_t>(4 * images.size()));
    ctx.eax = array;
    return CallNamed(
        "game::ImagesSharePalette",
        {palette, kept, static_cast<uint32_t>(images.size()), static_cast<uint32_t>(depth)});
  }
  uint32_t Element(uint32_t i) { return env().Load<u32>(array + 4 * i); }
  void Destroy(uint32_t image) { CallNamed("game::ImageDestroy", {image}); }
  // The limit of 512 is above the 256-byte name buffer, so an append beyond it would be seen and
  // not cut off.
  std::string Text(uint32_t address) { return ReadGuestCString(mem, address, 512); }

  uint32_t outputs = 0, array = 0;
};

using TextureImageRead = TextureImages;
using ImagesSharePalette = TextureImages;
using ImagePalettise = TextureImages;
using RasterFillMipLevels = TextureImages;
using TextureMipLevelName = TextureImages;
using MipLevelSuffix = TextureImages;

TEST_F(TextureImageRead, APictureOfTheGivenSizeComesBackAsReadWithoutAskingTheDevice) {
  files.Put("leaf.tst", PictureFile(4, 2, 4, Indices(8), Palette16()));
  const uint32_t image = ReadImage("leaf", 0, 4, 2);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(picture_reads.back(), "leaf.tst");
  EXPECT_EQ(s32{ImageAt(image).depth()}, 4);
  EXPECT_EQ(Rows(image), Indices(8));
  EXPECT_EQ(Palette(image), Palette16());
  // Slot 9 is the device's raster format query; the preset size of 4 by 2 makes it needless.
  EXPECT_TRUE(SlotCalls(9).empty());
  Destroy(image);
}

TEST_F(TextureImageRead, AFourBitPictureResizedIsAFreshFourBitImage) {
  files.Put("leaf.tst", PictureFile(8, 8, 4, Indices(64), Palette16()));
  // The device will offer half the picture's size, which forces the path through 32 bits and back
  // to a palette.
  proposed_width = 4;
  proposed_height = 4;
  const uint32_t image = ReadImage("leaf", 0, 0, 0, 0x8004);
  ASSERT_NE(image, 0u);
  ASSERT_EQ(SlotCalls(9).size(), 1u);
  EXPECT_EQ(SlotCalls(9)[0][2], 0x8004u);
  // All four outputs come from the device's proposal, as both sizes were preset to 0.
  EXPECT_EQ((Words{Output(0), Output(1), Output(2), Output(3)}), (Words{4, 4, 4, 0x8004}));
  EXPECT_EQ(s32{ImageAt(image).width()}, 4);
  EXPECT_EQ(s32{ImageAt(image).depth()}, 4);
  ASSERT_NE(ImageAt(image).palette(), 0u);
  // Sixteen entries of 4 bytes each.
  EXPECT_EQ(Palette(image).size(), 64u);
  for (uint8_t index : Rows(image)) EXPECT_LT(index, 16);
  Destroy(image);
  // The device finding no raster format: 0x80000009 and nothing left.
  const uint32_t live = LiveBlocks();
  ScriptStandard(9, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(ReadImage("leaf", 0, 0, 0), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000009}));
  // The picture had been read before the device refused, so an equal count shows that it was
  // destroyed.
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(TextureImageRead, ALongNameIsReportedCutAndKeepsItsKeyOnlyWhenItFits) {
  const std::string long_name(300, 'n');
  // This file exists so that the failure below can come only from the dropped key: 255 + 4 + 1 is
  // 260, over the 256 bytes.
  files.Put(std::string(255, 'n') + ".tst", PictureFile(1, 1, 32, Colours(1, 1)));
  files.Put(std::string(250, 'n') + ".tst", PictureFile(1, 1, 32, Colours(1, 1)));
  EXPECT_EQ(ReadImage(long_name, 0, 1, 1), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000001E}));
  // The cut name and the key do not fit 256 bytes: the name is tried without it.
  EXPECT_TRUE(picture_reads.empty());
  // Here 250 + 4 + 1 is 255, so the key fits. The mask is a non-null pointer to an empty string,
  // which must count as no mask.
  const uint32_t image = ReadImage(std::string(250, 'n'), PlantString(""), 1, 1);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(picture_reads.back(), std::string(250, 'n') + ".tst");
  EXPECT_EQ(TakeError(), kNoError);
  Destroy(image);
}

TEST_F(ImagesSharePalette, IdenticalPalettesAreOnlyCopiedAndOneDifferenceRebuildsAll) {
  const uint32_t a = NewImage(4, 4, 4, Indices(16), Palette16());
  const uint32_t b = NewImage(2, 2, 4, Indices(4), Palette16());
  const uint32_t c = NewImage(1, 1, 4, Indices(1), Palette16());
  // The filler byte reveals any write past the palette.
  const uint32_t buffer = PlantBytes(Bytes(1024, 0xEE).data(), 1024);
  EXPECT_EQ(Share({a, b, c}, buffer, 0, 4), 1u);
  EXPECT_EQ((Words{Element(0), Element(1), Element(2)}), (Words{a, b, c}));
  EXPECT_EQ(GuestBytes(buffer, 64), Palette16());
  // At depth 4 only 64 bytes are copied, so byte 64 keeps the filler.
  EXPECT_EQ(mem[buffer + 64], 0xEE);
  // One entry of the last level differs: every level is rebuilt onto the buffer, the kept
  // one left alive.
  mem[ImageAt(c).palette() + 4 * 15] ^= 1;
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Share({a, b, c}, buffer, a, 4), 1u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The kept image is replaced in the array like the others; being kept only spares it from
    // destruction.
    EXPECT_NE(Element(i), (Words{a, b, c}[i]));
    EXPECT_EQ(ImageAt(Element(i)).palette(), buffer);
    EXPECT_EQ(s32{ImageAt(Element(i)).depth()}, 4);
  }
  EXPECT_EQ(LiveBlocks(), live + 1);  // b and c gone, three new, a kept
  for (uint32_t i = 0; i < 3; ++i) Destroy(Element(i));
  // No slot refers to this image any longer, so it needs its own destroy.
  Destroy(a);
}

TEST_F(ImagePalettise, ReplacesTheImageByAPaletteImageOfTheDepth) {
  const uint32_t image = NewImage(4, 4, 32, Colours(4, 4));
  // The flag is set on the source to show that the new image does not inherit it.
  ImageAt(image).flags() |= 2;
  const uint32_t pointer = PlantWords({image});
  ctx.eax = 8;
  EXPECT_EQ(CallNamed("game::ImagePalettise", {pointer}), 1u);
  const uint32_t made = env().Load<u32>(pointer);
  EXPECT_NE(made, image);
  EXPECT_EQ(s32{ImageAt(made).depth()}, 8);
  EXPECT_EQ(ImageAt(made).flags() & 2, 0u);
  // Sixteen distinct colours keep sixteen entries.
  const Bytes palette = Palette(made);
  // Every source colour has 0xFF as its fourth byte, so any pixel mapped to an unfilled entry
  // would show here.
  for (const uint8_t index : Rows(made)) {
    EXPECT_EQ(palette[4 * index + 3], 0xFF);
  }
  Destroy(made);
}

TEST_F(RasterFillMipLevels, OneLevelIsWrittenAloneAndTheAutomaticBitStays) {
  // The raster's format is the second byte of these flags: 0x1004 gives 0x10, the automatic mip
  // level bit alone.
  const uint32_t raster = CallNamed("game::RasterCreate", {4, 4, 32, 0x1004});
  const uint32_t image = NewImage(4, 4, 32, Colours(4, 4));
  EXPECT_EQ(CallNamed("game::RasterFillMipLevels", {raster, image}), raster);
  // With a single level nothing is resampled, and level 0 is written once at full size with no
  // palette.
  EXPECT_EQ(level_writes, (std::vector<testing::LevelWrite>{{raster, 0, 4, 4, 32, 0}}));
  EXPECT_EQ(RasterAt(raster).format(), 0x10);
  // Gamma-corrected: the caller's image itself, never destroyed.
  EXPECT_NE(ImageAt(image).flags() & 2, 0u);
  Destroy(image);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterFillMipLevels, LowerLevelsAreResampledAndPaletteLevelsShareOnePalette) {
  const uint32_t raster = CallNamed("game::RasterCreate", {8, 8, 0, 0xB004});
  // 0xB0 contains the automatic bit 0x10 and the 8-bit palette bit 0x20, so the levels take the
  // shared palette path.
  ASSERT_EQ(RasterAt(raster).format(), 0xB0);
  const uint32_t image = NewImage(8, 8, 32, Colours(8, 8));
  const uint32_t live = LiveBlocks();
  // Creating the raster may have locked it, and the list below must hold this call's locks alone.
  locks.clear();
  EXPECT_EQ(CallNamed("game::RasterFillMipLevels", {raster, image}), raster);
  // The resampled levels and their palettised replacements are all gone, while the caller's 32-bit
  // image survives.
  EXPECT_EQ(LiveBlocks(), live);
  ASSERT_EQ(level_writes.size(), 4u);
  for (uint32_t l = 0; l < 4; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(level_writes[l].level, l);
    EXPECT_EQ(level_writes[l].width, 8 >> l);
    EXPECT_EQ(level_writes[l].depth, 8);
    // Equal palette addresses, not merely equal colours, show that the levels share one buffer.
    EXPECT_EQ(level_writes[l].palette, level_writes[0].palette);
  }
  // The lower levels' sizes learnt under read locks, the levels written under mode 5.
  EXPECT_EQ(locks, (std::vector<testing::LockSeen>{{raster, 1, 2},
                                                   {raster, 2, 2},
                                                   {raster, 3, 2},
                                                   {raster, 0, 5},
                                                   {raster, 1, 5},
                                                   {raster, 2, 5},
                                                   {raster, 3, 5}}));
  EXPECT_EQ(RasterAt(raster).format(), 0xB0);
  Destroy(image);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterFillMipLevels, SeventeenLevelsOrAFailedLockGiveNullWithTheBitBack) {
  const uint32_t raster = CallNamed("game::RasterCreate", {8, 8, 32, 0x9004});
  Destroy(NewImage(1, 1, 32));  // the image pool's first block
  // Taken after the throwaway image, so the pool's block is already part of the baseline.
  const uint32_t live = LiveBlocks();
  // This byte of the device data sets the level count; 17 is one more than the generator can hold.
  mem[DeviceData(raster) + 0x14] = 17;
  // A null image makes the function read the top level from the raster, so the block count also
  // covers that image.
  EXPECT_EQ(CallNamed("game::RasterFillMipLevels", {raster, 0}), 0u);
  EXPECT_EQ(RasterAt(raster).format(), 0x90);
  EXPECT_EQ(LiveBlocks(), live);
  mem[DeviceData(raster) + 0x14] = 4;
  // Slot 15 answering 0 makes the device refuse the lock.
  ScriptStandard(15, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(CallNamed("game::RasterFillMipLevels", {raster, 0}), 0u);
  EXPECT_EQ(RasterAt(raster).format(), 0x90);
  EXPECT_EQ(LiveBlocks(), live);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(TextureMipLevelName, AppendsTheSuffixToTheNameAndANonEmptyMask) {
  struct Case {
    uint32_t level;
    const char* mask;
    const char* name_after;
    const char* mask_after;
  };
  const Case cases[] = {
      {0, "m", "wall", "m"},  {16, "m", "wall", "m"},          {1, "m", "wallm1", "mm1"},
      {15, "", "wallmf", ""}, {2, "mask", "wallm2", "maskm2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // The spare zero bytes leave room for the suffix to be appended in place.
    const uint32_t name = PlantString("wall" + std::string(16, '\0'));
    const uint32_t mask = PlantString(c.mask + std::string(16, '\0'));
    EXPECT_EQ(CallNamed("game::TextureMipLevelName", {name, mask, c.level}), 1u);
    EXPECT_EQ(Text(name), c.name_after);
    EXPECT_EQ(Text(mask), c.mask_after);
  }
  const uint32_t name = PlantString("wall");
  EXPECT_EQ(CallNamed("game::TextureMipLevelName", {name, 0, 3}), 1u);
  EXPECT_EQ(Text(name), "wallm3");
  // No room for the two characters and the terminator in the 256-byte buffer.
  const uint32_t full = PlantString(std::string(254, 'f'));
  // 254 + 2 + 1 is 257, one byte too many; a name of 253 would still take the suffix.
  CallNamed("game::TextureMipLevelName", {full, 0, 1});
  EXPECT_EQ(Text(full), std::string(254, 'f'));
}

TEST_F(MipLevelSuffix, GivesTheTableCharacterForLevelsOneToFifteen) {
  // 0x101 shows that only the low byte of the register counts: it is treated as level 1.
  for (const uint32_t level : {0u, 1u, 9u, 15u, 16u, 0x101u}) {
    SCOPED_TRACE(level);
    ctx.eax = level;
    const uint32_t expected = (level & 0xFF) >= 1 && (level & 0xFF) <= 15
                                  ? uint32_t{uint8_t(testing::kMipSuffixes[level & 0xFF])}
                                  : 0;
    // The function returns a single byte, so the upper bits of the result are masked off before
    // comparing.
    EXPECT_EQ(CallNamed("game::MipLevelSuffix", {}) & 0xFF, expected);
  }
}

}  // namespace
}  // namespace qv::texture_images_test
