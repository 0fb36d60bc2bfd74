/*
 * Tests the texture readers by calling TextureReadDefault with the mipmap flags set to reach each
 * path. The fixture supplies picture files from memory and installs a naming function that logs
 * its arguments before doing the default naming. Each test then compares what was logged: names
 * asked for, pictures read, raster levels written and blocks still allocated. Failure tests call
 * WarmUp first where lasting allocations would upset the block count.
 */
#include "engine/pictures/texture_reading.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pictures/texture_images.h"
#include "engine/testing/texture_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::texture_reading_test {
namespace {

using Bytes = std::vector<uint8_t>;
// What TakeError gives when nothing was reported.
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

// Four bytes a pixel, the last always 0xFF. The products wrap at 256, so pixel 9 starts with 5
// (261 - 256), and neighbouring pixels differ.
Bytes Colours(uint32_t width, uint32_t height) {
  Bytes pixels;
  for (uint32_t i = 0; i < width * height; ++i) {
    pixels.insert(pixels.end(), {static_cast<uint8_t>(i * 29), static_cast<uint8_t>(i * 71),
                                 static_cast<uint8_t>(i * 5), 0xFF});
  }
  return pixels;
}

// Holds copies of the text, not addresses, because the reader reuses its name buffers for the next
// level.
struct NamerCall {
  std::string name, mask;
  uint32_t level, flags;
  friend bool operator==(const NamerCall&, const NamerCall&) = default;
};

class TextureReading : public testing::TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    RegisterPictureFormat();
    {
      FakeBatch batch(*this);
      namer = FakeMethod(&TextureReading::Namer);
    }
    // Replaces the module's naming function, so every level a reader prepares passes through
    // Namer.
    CallNamed("game::TextureSetMipmapNamer", {namer});
  }
  // A plain read first, so that the pools and buffers that stay have grown.
  void WarmUp() {
    Put("warm", 8);
    const uint32_t load = Module().load_mipmaps();
    // With mipmaps off the read needs just the one picture; the caller's setting is put back
    // afterwards.
    Module().load_mipmaps() = 0;
    Release(Read("warm"));
    Module().load_mipmaps() = load;
    // The logs are emptied so that a test counts its own read alone. SlotCalls is not cleared
    // here, so tests that use it compare with an earlier count.
    named.clear();
    picture_reads.clear();
    level_writes.clear();
  }
  // Records what it is given, then names as the default does.
  u32 Namer(Env& g, u32 name, u32 mask, u32 level, u32 flags) {
    // Logged before the default naming runs, since that changes the name buffer in place.
    named.push_back(
        {ReadGuestCString(g.mem, name, 256), ReadGuestCString(g.mem, mask, 256), level, flags});
    return game::TextureMipLevelName(g, name, mask, level);
  }
  void Put(const std::string& name, uint32_t side) {
    files.Put(name + ".tst", PictureFile(side, side, 32, Colours(side, side)));
  }
  void Mipmaps(uint32_t load, uint32_t generate) {
    CallNamed("game::TextureSetLoadMipmaps", {load});
    CallNamed("game::TextureSetGenerateMipmaps", {generate});
  }
  uint32_t Read(std::string_view name, uint32_t mask = 0) {
    return CallNamed("game::TextureReadDefault", {PlantString(name), mask});
  }
  void Release(uint32_t texture) { CallNamed("game::TextureRelease", {texture}); }

  uint32_t namer = 0;
  std::vector<NamerCall> named;
};

using TextureReadDefault = TextureReading;
using TextureReadPlain = TextureReading;
using TextureReadMipmapped = TextureReading;

TEST_F(TextureReadPlain, NamesLevelZeroOnlyAndNamesTheTextureAsAsked) {
  Put("wall", 4);
  files.Put("wmask.tst", PictureFile(4, 4, 32, Colours(4, 4)));
  const uint32_t texture = Read("wall", PlantString("wmask"));
  ASSERT_NE(texture, 0u);
  // One call, for level 0, with flags 4: the plain reader ran and asked for no further level.
  EXPECT_EQ(named, (std::vector<NamerCall>{{"wall", "wmask", 0, 4}}));
  EXPECT_EQ(picture_reads, (std::vector<std::string>{"wall.tst", "wmask.tst"}));
  EXPECT_EQ(Name(texture), "wall");
  EXPECT_EQ(MaskName(texture), "wmask");
  const uint32_t raster = TextureAt(texture).raster();
  EXPECT_EQ(SlotCalls(9)[0][2], 4u);
  // A single write to level 0, 4 by 4 at 32 bits, with no palette.
  EXPECT_EQ(level_writes, (std::vector<testing::LevelWrite>{{raster, 0, 4, 4, 32, 0}}));
  Release(texture);
  // No mask: the image's stand-in text names it.
  const uint32_t plain = Read("wall");
  EXPECT_EQ(MaskName(plain), testing::kMissingMask);
  Release(plain);
  // A missing file reads nothing and leaves nothing.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Read("gone"), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(TextureReadPlain, APaletteRasterGetsTheImageQuantised) {
  Put("wall", 4);
  // Format 0x40 asks for a 4-bit palette raster, so the 32-bit picture must reach the raster at
  // depth 4 with a palette attached.
  proposed_format = 0x40;
  const uint32_t texture = Read("wall");
  ASSERT_NE(texture, 0u);
  ASSERT_EQ(level_writes.size(), 1u);
  EXPECT_EQ(level_writes[0].depth, 4);
  EXPECT_NE(level_writes[0].palette, 0u);
  Release(texture);
}

TEST_F(TextureReadMipmapped, GeneratedLevelsReadLevelZeroOnly) {
  Mipmaps(1, 1);
  Put("wall", 8);
  const uint32_t texture = Read("wall");
  ASSERT_NE(texture, 0u);
  // 0x9004 is 0x8004 with the 0x1000 bit of generated levels, and on that bit the reader returns
  // before its level loop. The same bits show up as format 0x90 below.
  EXPECT_EQ(named, (std::vector<NamerCall>{{"wall", "", 0, 0x9004}}));
  EXPECT_EQ(picture_reads, (std::vector<std::string>{"wall.tst"}));
  EXPECT_EQ(RasterAt(TextureAt(texture).raster()).format(), 0x90);
  EXPECT_EQ(level_writes.size(), 1u);
  Release(texture);
}

TEST_F(TextureReadMipmapped, LevelsFromFilesNamedOnFreshBuffers) {
  Mipmaps(1, 0);
  // An 8 by 8 raster has four levels, of sides 8, 4, 2 and 1, so the file for each level is
  // planted at its own size.
  Put("wall", 8);
  Put("wallm1", 4);
  Put("wallm2", 2);
  Put("wallm3", 1);
  const uint32_t texture = Read("wall", PlantString(""));
  ASSERT_NE(texture, 0u);
  // The name arrives as plain "wall" at every level, which shows that no suffix from the level
  // before is left in the buffer.
  EXPECT_EQ(named, (std::vector<NamerCall>{{"wall", "", 0, 0x8004},
                                           {"wall", "", 1, 0x8004},
                                           {"wall", "", 2, 0x8004},
                                           {"wall", "", 3, 0x8004}}));
  EXPECT_EQ(picture_reads,
            (std::vector<std::string>{"wall.tst", "wallm1.tst", "wallm2.tst", "wallm3.tst"}));
  const uint32_t raster = TextureAt(texture).raster();
  ASSERT_EQ(level_writes.size(), 4u);
  for (uint32_t l = 0; l < 4; ++l) {
    EXPECT_EQ(level_writes[l].level, l);
    EXPECT_EQ(level_writes[l].width, 8 >> l);
  }
  // The level images were read at the sizes the locked levels gave.
  EXPECT_EQ(locks.front(), (testing::LockSeen{raster, 1, 5}));
  EXPECT_EQ(MaskName(texture), "");
  Release(texture);
}

TEST_F(TextureReadMipmapped, AMissingLevelDestroysTheLowerOnesAndTheRaster) {
  Mipmaps(1, 0);
  Put("wall", 8);
  Put("wallm1", 4);
  WarmUp();
  // Taken after WarmUp, whose own release may add calls to this slot.
  const size_t destroyed = SlotCalls(5).size();
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Read("wall"), 0u);
  // Levels 0, 1 and 2 were named; wallm2 does not exist, so level 3 is never asked for.
  EXPECT_EQ(named.size(), 3u);
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_TRUE(level_writes.empty());
  EXPECT_EQ(SlotCalls(5).size(), destroyed + 1);
}

TEST_F(TextureReadMipmapped, PaletteLevelsShareOnePalette) {
  Mipmaps(1, 0);
  // Format 0x20 leads to 8-bit palette levels, and the palette address must be the same in all
  // four writes.
  proposed_format = 0x20;
  for (const char* name : {"wall", "wallm1", "wallm2", "wallm3"}) Put(name, 8);
  const uint32_t texture = Read("wall");
  ASSERT_NE(texture, 0u);
  ASSERT_EQ(level_writes.size(), 4u);
  for (const testing::LevelWrite& w : level_writes) {
    EXPECT_EQ(w.depth, 8);
    EXPECT_EQ(w.palette, level_writes[0].palette);
  }
  Release(texture);
}

TEST_F(TextureReadMipmapped, MoreLevelsThanTheReaderHoldsFailTheRead) {
  Mipmaps(1, 0);
  Put("wall", 8);
  // Makes the device report 17 levels, more than the frame has image slots for.
  ScriptStandard(28, [](Env& g, uint32_t out, uint32_t, uint32_t) {
    g.Store<u32>(out, 17);
    return 1u;
  });
  WarmUp();
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Read("wall"), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  // Only the top level was named, so the count was refused before any level file was looked for.
  EXPECT_EQ(named.size(), 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(TextureReadDefault, ALongNameIsReportedForEveryLevelAndReadCut) {
  Mipmaps(1, 0);
  const std::string name(300, 'w');
  EXPECT_EQ(Read(name), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000001E}));
  // The top picture is not found, so the read ends after one level. The name was cut to 255
  // characters, which with the terminator fill the 256-byte buffer.
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].name, std::string(255, 'w'));
}

}  // namespace
}  // namespace qv::texture_reading_test
