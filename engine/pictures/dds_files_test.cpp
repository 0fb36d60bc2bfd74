/*
 * Runs the DDS reading functions by symbol name against files built in memory and checks the
 * textures, rasters and device calls that result. Most tests fill in a DdsFields, store the
 * finished file under a name, read it back through the search-path entry point and compare raster
 * levels with the file's own bytes. The fixture holds the shared state: the fake files, guest
 * memory, the recorded device calls and the switches that steer the fake device. The suite names
 * are aliases of one fixture class, so tests are grouped by the function they exercise while
 * sharing its helpers.
 */
#include "engine/pictures/dds_files.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/texture_fixture.h"
#include "gpu/up/picture.h"
#include "gpu/up/testing/dds_files.h"

namespace qv::dds_files_test {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::DdsFields;
using testing::MakeDds;

// A DXT1 block: two colours, then one byte of 2-bit indices a row.
Bytes Block(uint16_t c0, uint16_t c1, uint32_t indices) {
  // Both colours and the index word go in low byte first, so 0x1234 becomes 34 12 and texel (0, 0)
  // sits in the lowest two bits of byte 4.
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(indices),
          static_cast<uint8_t>(indices >> 8),
          static_cast<uint8_t>(indices >> 16),
          static_cast<uint8_t>(indices >> 24)};
}

// An index 3 at texel (x, y) of a block, every other texel index 2.
uint32_t IndexThreeAt(uint32_t x, uint32_t y) {
  // Binary 10 in all sixteen fields, so OR-ing in 3 turns just one of them into 11.
  uint32_t indices = 0xAAAAAAAA;
  // For (3, 2) the shift is 2 * (4 * 2 + 3) = 22, the top two bits of the third index byte.
  indices |= 3u << (2 * (4 * y + x));
  return indices;
}

// Only their order matters. With kHigh first a block has four opaque colours; with kLow first, or
// with equal colours, index 3 means a transparent texel.
constexpr uint16_t kLow = 0x1234, kHigh = 0xF000;

// Helpers shared by all suites below. Each one goes through CallNamed, so arguments and results
// are guest addresses and plain 32-bit words, with 0 for a refused read.
class DdsFiles : public testing::TextureFixture {
 protected:
  uint32_t ReadFile(std::string_view name) {
    return CallNamed("game::TextureReadDdsFile", {PlantString(name)});
  }
  // The extension is added for the stored file only; the name passed to the reader has none,
  // because the reader appends it itself.
  uint32_t ReadDds(const DdsFields& fields, std::string_view name = "pic") {
    files.Put(std::string(name) + ".dds", MakeDds(fields));
    return ReadFile(name);
  }
  uint32_t RasterOf(uint32_t texture) { return TextureAt(texture).raster(); }
  void Release(uint32_t texture) { CallNamed("game::TextureRelease", {texture}); }
  uint32_t LevelBytes(uint32_t raster, uint32_t level) {
    return CallNamed("game::RasterLevelBytes", {raster, level});
  }
  // Every refusal closes the file and leaves no raster behind.
  void ExpectRefused(const DdsFields& fields) {
    // Counted before the read, so a block that a refused read allocates and does not free shows up
    // as a difference.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(ReadDds(fields), 0u);
    EXPECT_EQ(files.OpenHandles(), 0u);
    EXPECT_EQ(LiveBlocks(), live);
  }
};

using RasterLevelBytes = DdsFiles;
using TextureReadDds = DdsFiles;
using TextureReadDdsFile = DdsFiles;
using RasterDxt1HasTransparency = DdsFiles;
using Dxt1BlockRegionHasIndex3 = DdsFiles;

TEST_F(RasterLevelBytes, CountsWholeBlocksOrPixelBytes) {
  const uint32_t raster = CallNamed("game::RasterCreate", {128, 128, 32, 4});
  struct Case {
    uint8_t code;
    uint32_t level, bytes;
  };
  // Level 6 of a 128 x 128 raster is 2 x 2, smaller than a block, yet still takes one whole block.
  // Level 0 of code 12 is 32 * 32 blocks of 8 bytes, 8192. Level numbers wrap at 32: level 32
  // gives the size of level 0, 128 * 128 * 4 = 65536, and level 33 that of level 1, 16 * 16 * 8 =
  // 2048.
  const Case cases[] = {{12, 6, 8},  {15, 6, 16},    {0, 7, 4},     {12, 0, 8192},
                        {14, 7, 16}, {0, 32, 65536}, {12, 33, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // The format code is poked straight into the raster's device data, so one raster serves all
    // the formats without a texture being created for each.
    mem[DeviceData(raster) + 0x11] = c.code;
    EXPECT_EQ(LevelBytes(raster, c.level), c.bytes);
  }
  // A 6 x 6 level of code 12 is one block: block counts are rounded down.
  const uint32_t six = CallNamed("game::RasterCreate", {6, 6, 16, 4});
  mem[DeviceData(six) + 0x11] = 12;
  EXPECT_EQ(LevelBytes(six, 0), 8u);
  mem[DeviceData(six) + 0x11] = 0;
  // With code 0 the size is counted in pixels: level 1 is 3 x 3 at two bytes each, 18.
  EXPECT_EQ(LevelBytes(six, 1), 18u);
  CallNamed("game::RasterDestroy", {six});
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(TextureReadDds, UncompressedFormatsAndThreeQuarterLevels) {
  struct Case {
    uint32_t pixel_flags, red_mask;
    uint8_t code;
  };
  // The red mask, together with the alpha bit in the pixel flags, picks the format code. The same
  // mask 0xFF0000 gives 5 with alpha and 6 without; a mask outside the known pairs gives 0 and is
  // still read, at four bytes a pixel.
  const Case cases[] = {{0x41, 0x7C00, 1}, {0x41, 0xF000, 3},   {0x41, 0xFF0000, 5},
                        {0x40, 0xF800, 2}, {0x40, 0xFF0000, 6}, {0x40, 0xFF00, 0},
                        {0x41, 0xF800, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    DdsFields fields;
    fields.pixel_flags = c.pixel_flags;
    fields.red_mask = c.red_mask;
    fields.flags = 0x1007 | 0x20000;
    fields.mip_count = 3;
    const uint32_t bytes_a_pixel = c.code == 1 || c.code == 2 || c.code == 3 ? 2 : 4;
    // Three levels of 4 x 4, 2 x 2 and 1 x 1 make 21 pixels. Code 6 has three bytes a pixel in the
    // file but four in the raster, so its data is 63 bytes rather than 84.
    const uint32_t file_bytes = (c.code == 6 ? 3 : bytes_a_pixel) * (16 + 4 + 1);
    fields.data_bytes = file_bytes;
    const uint32_t texture = ReadDds(fields);
    ASSERT_NE(texture, 0u);
    const uint32_t raster = RasterOf(texture);
    EXPECT_EQ(RasterAt(raster).format(), 0x80 | c.code);
    EXPECT_EQ(RasterAt(raster).type(), 4);
    // The format code sits in the second byte of the flags given to the device: code 5 asks for
    // 0x8504.
    EXPECT_EQ(SlotCalls(4).back()[2], (uint32_t{c.code} << 8) | 0x8004);
    EXPECT_EQ(Name(texture), "pic");
    const Bytes file = MakeDds(fields);
    // Pixel data starts after the 4-byte magic and the 124-byte header.
    uint32_t at = 128;
    for (uint32_t l = 0; l < 3; ++l) {
      const uint32_t pixels = (4 >> l) * (4 >> l);
      const auto level = GuestBytes(Level(raster, l), pixels * bytes_a_pixel);
      for (uint32_t p = 0; p < pixels; ++p) {
        const uint32_t in_file = c.code == 6 ? 3 : bytes_a_pixel;
        // For code 6 just the three bytes that come from the file are compared; the fourth byte of
        // each raster pixel is left unchecked.
        for (uint32_t k = 0; k < in_file; ++k) {
          ASSERT_EQ(level[p * bytes_a_pixel + k], file[at + p * in_file + k]) << l << " " << p;
        }
      }
      at += pixels * (c.code == 6 ? 3 : bytes_a_pixel);
    }
    EXPECT_EQ(files.OpenHandles(), 0u);
    Release(texture);
  }
}

TEST_F(TextureReadDds, DxtOneAlphaFollowsTheTransparentTexelsTheDecoderSees) {
  // 8 x 8 with four levels: 2 x 2 blocks, then one block each for 4 x 4, 2 x 2 and 1 x 1.
  auto file = [](const std::vector<Bytes>& smallest_blocks) {
    DdsFields fields;
    fields.width = fields.height = 8;
    fields.flags = 0x1007 | 0x20000;
    fields.mip_count = 4;
    // Six blocks fill the first three levels (4 + 1 + 1). They contain an index 3, but their
    // colour order makes it opaque, so the 1 x 1 level's block alone decides the result.
    for (int b = 0; b < 6; ++b) {
      const Bytes opaque = Block(kHigh, kLow, IndexThreeAt(1, 1));
      fields.data.insert(fields.data.end(), opaque.begin(), opaque.end());
    }
    for (const Bytes& block : smallest_blocks) {
      fields.data.insert(fields.data.end(), block.begin(), block.end());
    }
    return fields;
  };
  struct Smallest {
    const char* what;
    Bytes block;
    uint8_t alpha;
  };
  // Each case varies one condition for transparency: the colour order, the presence of index 3, or
  // whether that texel lies inside the 1 x 1 level. The second and third blocks differ just in
  // where the index 3 is placed.
  const Smallest smallest[] = {
      {"no block with colour 0 <= colour 1", Block(kHigh, kLow, 0xFFFFFFFF), 0},
      {"index 3 at the 1 x 1 texel", Block(kLow, kHigh, IndexThreeAt(0, 0)), 1},
      {"index 3 outside the 1 x 1 texel", Block(kLow, kHigh, IndexThreeAt(1, 0)), 0},
      {"equal colours, no index 3", Block(kLow, kLow, 0xAAAAAAAA), 0},
      {"equal colours with index 3", Block(kLow, kLow, 0xFFFFFFFF), 1},
  };
  for (const uint8_t code : {1, 3, 5}) {
    for (const Smallest& s : smallest) {
      SCOPED_TRACE(::testing::Message() << s.what << ", code " << int{code});
      // Sets the raster format the fake device reports for compressed data. When no transparent
      // texel is found, the reader is expected to swap it for the opaque counterpart: 5 becomes 6,
      // while 1 and 3 become 2.
      compressed_format_code = code;
      const DdsFields fields = file({s.block});
      const uint32_t texture = ReadDds(fields);
      ASSERT_NE(texture, 0u);
      const uint32_t raster = RasterOf(texture);
      EXPECT_EQ(FormatCode(raster), 12);
      EXPECT_EQ(create_texture_calls.back(), (std::vector<uint32_t>{raster, 12, 4}));
      EXPECT_EQ(RasterAt(raster).private_flags() & 0x80, 0);
      EXPECT_EQ(Alpha(raster), s.alpha);
      // The decoder's view of each level: alpha 0 where a texel is transparent.
      bool transparent = false;
      uint32_t at = 0;
      for (uint32_t l = 0; l < 4; ++l) {
        // Levels below 4 x 4 still occupy one 8-byte block, so the sizes run 32, 8, 8, 8.
        const uint32_t side = 8 >> l, size = side >= 4 ? (side / 4) * (side / 4) * 8 : 8;
        const Bytes level(fields.data.begin() + at, fields.data.begin() + at + size);
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(gpu::DecodeToRgba8(gpu::kPackBc1, side, side, level, rgba));
        // Alpha is the fourth byte of each decoded pixel, hence the start at 3 and the step of 4.
        for (size_t p = 3; p < rgba.size(); p += 4) transparent = transparent || rgba[p] == 0;
        EXPECT_EQ(GuestBytes(Level(raster, l), size), level);
        at += size;
      }
      // Ties the reader's quick index test to a full decode, so the two cannot drift apart on what
      // counts as transparent.
      EXPECT_EQ(transparent, s.alpha == 1);
      const uint8_t opaque_code = code == 5 ? 6 : 2;
      EXPECT_EQ(RasterAt(raster).format() & 0x0F, s.alpha == 1 ? code : opaque_code);
      Release(texture);
    }
  }
}

TEST_F(TextureReadDds, OnlyTheTopLeftTexelsOfATwoByTwoLevelCount) {
  // Texel (1, 1) is inside the 2 x 2 level; (2, 0) is to its right and (0, 3) below it, so both
  // belong to the block's unused part.
  for (const auto& [x, y, alpha] : {std::tuple{1u, 1u, 1}, {2u, 0u, 0}, {0u, 3u, 0}}) {
    SCOPED_TRACE(::testing::Message() << x << "," << y);
    DdsFields fields;
    fields.width = fields.height = 2;
    fields.data = Block(kLow, kHigh, IndexThreeAt(x, y));
    const uint32_t texture = ReadDds(fields);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(Alpha(RasterOf(texture)), alpha);
    Release(texture);
  }
}

TEST_F(TextureReadDds, FourCcCodesAndOtherCompressedFormats) {
  struct Case {
    const char* four_cc;
    uint8_t code;
    uint32_t bytes;
  };
  // DXT2 shares code 14 with DXT3, and DXT4 shares 15 with DXT5. The last two cases give the
  // device code itself as a little-endian number in place of four letters.
  const Case cases[] = {{"DXT3", 14, 16}, {"DXT5", 15, 16},       {"DXT2", 14, 16},
                        {"DXT4", 15, 16}, {"\x0E\0\0\0", 14, 16}, {"\x0C\0\0\0", 12, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    DdsFields fields;
    fields.four_cc = c.four_cc;
    fields.data_bytes = c.bytes;
    const uint32_t texture = ReadDds(fields);
    ASSERT_NE(texture, 0u);
    const uint32_t raster = RasterOf(texture);
    EXPECT_EQ(FormatCode(raster), c.code);
    EXPECT_EQ(SlotCalls(4).back()[2], 0x84u);
    // Codes 14 and 15 are expected to report alpha whatever the data holds; for code 12 it depends
    // on the blocks, which other tests cover.
    if (c.code != 12) {
      EXPECT_EQ(Alpha(raster), 1);
    }
    Release(texture);
  }
  // The device refusing the texture: nothing left, the file closed.
  refuse_create_texture = true;
  DdsFields fields;
  fields.data_bytes = 8;
  ExpectRefused(fields);
}

TEST_F(TextureReadDds, OneLevelWithoutTheCountFlagAndRefusedFiles) {
  DdsFields one;
  // The count is filled in but its flag is not set, so it must be ignored. The data holds one
  // 8-byte block, enough for a single level.
  one.mip_count = 3;
  one.data_bytes = 8;
  const uint32_t texture = ReadDds(one);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(create_texture_calls.back()[2], 1u);
  EXPECT_EQ(SlotCalls(4).back()[2], 0x84u);
  Release(texture);

  auto with = [](auto change) {
    DdsFields fields;
    fields.data_bytes = 8;
    change(fields);
    return fields;
  };
  // Each of these changes one field of an otherwise readable one-block file, so the refusal can be
  // put down to that field. 0x44 asks for a four-character code and plain RGB at once, 0x1 for
  // neither, and 7 bytes end one short of the block.
  ExpectRefused(with([](DdsFields& f) { f.flags = 0x8; }));
  ExpectRefused(with([](DdsFields& f) { f.pixel_flags = 0x44; }));
  ExpectRefused(with([](DdsFields& f) { f.pixel_flags = 0x1; }));
  ExpectRefused(with([](DdsFields& f) { f.data_bytes = 7; }));
  // Six bytes end inside the header.
  files.Put("short.dds", Bytes{'D', 'D', 'S', ' ', 124, 0});
  EXPECT_EQ(ReadFile("short"), 0u);
  // Two hundred bytes are enough for the header, so it is the magic that gets this file refused.
  files.Put("magic.dds", Bytes(200, 'D'));
  EXPECT_EQ(ReadFile("magic"), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

// The mend: a count above 1 + floor(log2(max(width, height))) is refused before a raster
// is made.
TEST_F(TextureReadDds, AMipCountAboveTheRastersLevelsIsRefused) {
  struct Case {
    uint32_t width, height, count;
    bool read;
  };
  // The longer side sets the limit: 8 x 2 allows 1 + 3 = 4 levels although its height runs out
  // after two.
  const Case cases[] = {{4, 4, 3, true}, {4, 4, 4, false}, {8, 2, 4, true},  {8, 2, 5, false},
                        {1, 1, 1, true}, {1, 1, 2, false}, {4, 4, 33, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.count);
    DdsFields fields;
    fields.width = c.width;
    fields.height = c.height;
    fields.flags = 0x1007 | 0x20000;
    fields.mip_count = c.count;
    // Sixteen bytes a level is enough for the largest level here, so no case can be refused for
    // running out of data.
    fields.data_bytes = 16 * c.count;
    const size_t creates = SlotCalls(4).size();
    const uint32_t texture = ReadDds(fields);
    EXPECT_EQ(texture != 0, c.read);
    EXPECT_EQ(files.OpenHandles(), 0u);
    if (!c.read) {
      EXPECT_EQ(SlotCalls(4).size(), creates);
    }
    if (texture != 0) Release(texture);
  }
}

TEST_F(TextureReadDdsFile, NamesAlongTheSearchPathOrTheBaseNameAlone) {
  DdsFields fields;
  fields.data_bytes = 8;
  // With no search path set, the directory part is used to open the file but dropped from the
  // texture's name.
  files.Put("dir\\wall.dds", MakeDds(fields));
  const uint32_t plain = ReadFile("dir\\wall");
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(files.Opens().back().first, "dir\\wall.dds");
  EXPECT_EQ(Name(plain), "wall");
  Release(plain);
  files.Put("wall.dds", MakeDds(fields));
  const uint32_t whole = ReadFile("wall");
  EXPECT_EQ(Name(whole), "wall");
  Release(whole);
  // Along the search path the texture keeps the name as given.
  ASSERT_NE(CallNamed("game::ImageSetSearchPath", {PlantString("A\\;dir\\")}), 0u);
  // Opens are counted from here, so the list below holds just the attempts of this one read: the
  // entries in order, stopping at the first file found.
  const size_t opens = files.Opens().size();
  const uint32_t found = ReadFile("wall");
  ASSERT_NE(found, 0u);
  EXPECT_EQ(Name(found), "wall");
  std::vector<std::string> tried;
  for (size_t i = opens; i < files.Opens().size(); ++i) tried.push_back(files.Opens()[i].first);
  EXPECT_EQ(tried, (std::vector<std::string>{"A\\wall.dds", "dir\\wall.dds"}));
  Release(found);
  // An absolute name is tried alone; a candidate too long for the buffer is skipped.
  EXPECT_EQ(ReadFile("C:\\wall"), 0u);
  EXPECT_EQ(files.Opens().back().first, "C:\\wall.dds");
  const size_t before = files.Opens().size();
  // 252 characters plus the extension make 256 before any directory or terminator is added.
  EXPECT_EQ(ReadFile(std::string(252, 'x')), 0u);
  EXPECT_EQ(files.Opens().size(), before);
}

TEST_F(Dxt1BlockRegionHasIndex3, LooksOnlyInsideTheCorner) {
  // The one index 3 is in the third row and fourth column, so a corner needs at least 3 rows and 4
  // columns to include it.
  const Bytes block = Block(0, 0, IndexThreeAt(3, 2));
  const uint32_t at = PlantBytes(block.data(), 8);
  EXPECT_EQ(CallNamed("game::Dxt1BlockRegionHasIndex3", {at, 3, 4}), 1u);
  EXPECT_EQ(CallNamed("game::Dxt1BlockRegionHasIndex3", {at, 2, 4}), 0u);
  EXPECT_EQ(CallNamed("game::Dxt1BlockRegionHasIndex3", {at, 4, 3}), 0u);
  // This function takes the block's address in the edi register, so the argument list stays empty.
  ctx.edi = at;
  EXPECT_EQ(CallNamed("game::Dxt1BlockHasIndex3", {}), 1u);
  const uint32_t none = PlantBytes(Block(0, 0, 0xAAAAAAAA).data(), 8);
  ctx.edi = none;
  EXPECT_EQ(CallNamed("game::Dxt1BlockHasIndex3", {}), 0u);
}

}  // namespace
}  // namespace qv::dds_files_test
