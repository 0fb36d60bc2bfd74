/*
 * Checks the arithmetic of pack pictures against values worked out by hand: row pitches, block
 * decoding to RGBA8, halving and whole mip chains. Compressed blocks are put together field by
 * field with Put16, Put32 and Indices, and decoded pixels are read back with Pixel to be compared
 * with Rgba values. The last test decodes pseudo-random blocks with the plain loop and again with
 * each vector path the processor allows, and wants equal bytes. It changes the process-wide choice
 * of path and resets it at the end.
 */
#include "gpu/up/picture.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/vector_paths.h"

namespace qv::gpu::picture_test {
namespace {

// The value has red in its low byte on a little-endian host, the layout that Rgba builds. width is
// the picture's own, not one rounded up to whole blocks.
uint32_t Pixel(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  uint32_t v;
  std::memcpy(&v, rgba.data() + (size_t{y} * width + x) * 4, 4);
  return v;
}

// Each part must be at most 255, or it spills into the next one.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  std::memcpy(b.data() + at, &v, 2);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// Two-bit colour indices of a block, pixel i at bits 2i.
uint32_t Indices(const uint32_t (&per_pixel)[16]) {
  uint32_t v = 0;
  for (int i = 0; i < 16; ++i) v |= per_pixel[i] << (2 * i);
  return v;
}

TEST(PackFormats, RowPitchAndCount) {
  for (uint32_t f : {28u, 87u, 71u, 74u, 77u, 98u}) EXPECT_TRUE(IsPackPixelFormat(f)) << f;
  // The sRGB twins 29, 72, 91 and 99 are not pack formats themselves; a reader has to map them
  // first.
  for (uint32_t f : {0u, 29u, 72u, 91u, 99u}) EXPECT_FALSE(IsPackPixelFormat(f)) << f;
  // A side of 0 counts as one block or one pixel, so a pitch is never 0.
  EXPECT_EQ(PackRowPitch(kPackBc1, 0), 8u);
  // Five pixels need two blocks of 8 bytes; nine pixels of BC7 below need three of 16.
  EXPECT_EQ(PackRowPitch(kPackBc1, 5), 16u);
  EXPECT_EQ(PackRowPitch(kPackBc2, 4), 16u);
  EXPECT_EQ(PackRowPitch(kPackBc7, 9), 48u);
  EXPECT_EQ(PackRowPitch(kPackRgba8, 0), 4u);
  // A number that is not a pack format is measured at 4 bytes a pixel.
  EXPECT_EQ(PackRowPitch(12345, 10), 40u);
  EXPECT_EQ(PackRowCount(kPackBc3, 5), 2u);
  EXPECT_EQ(PackRowCount(kPackBc1, 0), 1u);
  EXPECT_EQ(PackRowCount(kPackBgra8, 0), 1u);
  EXPECT_EQ(PackRowCount(kPackBgra8, 7), 7u);
}

TEST(DecodeToRgba8, PlainFormatsShortSourcesAndRefusedFormats) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> bgra = {10, 20, 30, 40, 1, 2, 3, 4};
  ASSERT_TRUE(DecodeToRgba8(kPackBgra8, 2, 1, bgra, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{30, 20, 10, 40, 3, 2, 1, 4}));
  // The source holds two pixels and one is asked for; the surplus is ignored.
  ASSERT_TRUE(DecodeToRgba8(kPackRgba8, 1, 1, bgra, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 30, 40}));

  struct Case {
    uint32_t format, width, height;
    size_t source_bytes;
  };
  // The first five are one byte short: BC1 at 5x3 takes two blocks, 16 bytes, and gets 15. BC7 is
  // refused although the source is long enough, and 29 because it is no pack format.
  const Case refused[] = {
      {kPackRgba8, 2, 2, 15}, {kPackBgra8, 1, 3, 11}, {kPackBc1, 5, 3, 15}, {kPackBc2, 4, 8, 31},
      {kPackBc3, 1, 1, 15},   {kPackBc7, 4, 4, 1024}, {29, 1, 1, 64},
  };
  for (const Case& c : refused) {
    std::vector<uint8_t> source(c.source_bytes, 0xAB);
    // The wrong size and contents show that a refusal still sets out to a whole picture of zeros.
    out.assign(3, 0x77);
    EXPECT_FALSE(DecodeToRgba8(c.format, c.width, c.height, source, out)) << c.format;
    EXPECT_EQ(out, std::vector<uint8_t>(size_t{c.width} * c.height * 4, 0)) << c.format;
  }
}

TEST(DecodeToRgba8, Bc1FourAndThreeColourBlocksAtAnOddSize) {
  // 5x3 pixels take 2 x 1 blocks.
  std::vector<uint8_t> src(16);
  Put16(src, 0, 16 << 11 | 32 << 5);  // c0: r 16 of 31, g 32 of 63
  Put16(src, 2, 0x001F);              // c1: blue
  // The last four indices belong to the block's fourth row, which a picture three pixels high does
  // not have.
  const uint32_t idx0[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  Put32(src, 4, Indices(idx0));
  Put16(src, 8, 0x07E0);  // c0 == c1: three-colour mode
  Put16(src, 10, 0x07E0);
  const uint32_t idx1[16] = {3, 2, 0, 0, 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  Put32(src, 12, Indices(idx1));

  std::vector<uint8_t> out;
  ASSERT_TRUE(DecodeToRgba8(kPackBc1, 5, 3, src, out));
  ASSERT_EQ(out.size(), 5u * 3 * 4);
  // Truncating widening: 16 of 31 is 131 and 32 of 63 is 129 (bit replication gives 132, 136).
  const uint32_t a = Rgba(131, 129, 0, 255), b = Rgba(0, 0, 255, 255);
  // As a number c0 is above c1, which selects four colours. The two between are thirds with 1
  // added before the division: red gives (262 + 1) / 3 = 87 here and (131 + 1) / 3 = 44 in c3.
  const uint32_t c2 = Rgba((2 * 131 + 1) / 3, (2 * 129 + 1) / 3, (255 + 1) / 3, 255);
  const uint32_t c3 = Rgba((131 + 1) / 3, (129 + 1) / 3, (2 * 255 + 1) / 3, 255);
  const uint32_t row0[4] = {a, b, c2, c3}, row1[4] = {c3, c2, b, a}, row2[4] = {a, a, a, a};
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(Pixel(out, 5, x, 0), row0[x]) << x;
    EXPECT_EQ(Pixel(out, 5, x, 1), row1[x]) << x;
    EXPECT_EQ(Pixel(out, 5, x, 2), row2[x]) << x;
  }
  // Only the first column of the second block is inside the picture.
  EXPECT_EQ(Pixel(out, 5, 4, 0), 0u);                    // index 3: transparent black
  EXPECT_EQ(Pixel(out, 5, 4, 1), Rgba(0, 255, 0, 255));  // index 2: (a + b) >> 1 of equal colours
  EXPECT_EQ(Pixel(out, 5, 4, 2), Rgba(0, 255, 0, 255));  // index 1
}

TEST(DecodeToRgba8, Bc2AndBc3TakeAlphaFromTheirAlphaBlocks) {
  // The colour block with c0 < c1 stays in four-colour mode and opaque inside BC2 and BC3.
  std::vector<uint8_t> colour(8);
  Put16(colour, 0, 0x001F);
  Put16(colour, 2, 0xF800);
  Put32(colour, 4, 0xFFFFFFFF);  // every pixel index 3
  // Index 3 lies two thirds of the way to c1, so red is 170 and blue 85. Alpha is left 0 so that
  // each pixel's own alpha can be put in with an or. In BC1 the same block would be in
  // three-colour mode, with index 3 transparent.
  const uint32_t colour3 = Rgba((2 * 255 + 1) / 3, 0, (255 + 1) / 3, 0);

  std::vector<uint8_t> bc2(16);
  uint64_t alpha4 = 0;
  // Pixel i gets the four-bit alpha i. Widening multiplies by 17, so 5 becomes 85 and 15 becomes
  // 255.
  for (uint64_t i = 0; i < 16; ++i) alpha4 |= (i & 15) << (4 * i);
  std::memcpy(bc2.data(), &alpha4, 8);
  std::memcpy(bc2.data() + 8, colour.data(), 8);
  std::vector<uint8_t> out;
  ASSERT_TRUE(DecodeToRgba8(kPackBc2, 4, 4, bc2, out));
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), colour3 | (i * 17) << 24);

  // The order of the end points picks the mode: a0 above a1 gives six values between them,
  // otherwise there are four between and then fixed 0 and 255.
  struct AlphaCase {
    uint8_t a0, a1;
    uint32_t values[8];
  };
  const AlphaCase cases[] = {
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},  // six values, then 0 and 255
      {200, 10, {200, 10, 173, 146, 119, 91, 64, 37}},
  };
  for (const AlphaCase& c : cases) {
    std::vector<uint8_t> bc3(16);
    bc3[0] = c.a0;
    bc3[1] = c.a1;
    uint64_t bits = 0;
    for (uint64_t i = 0; i < 16; ++i) bits |= (i & 7) << (3 * i);  // pixel i takes index i & 7
    // Sixteen indices of 3 bits are 48 bits, stored low byte first after the two end points.
    for (int k = 0; k < 6; ++k) bc3[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
    std::memcpy(bc3.data() + 8, colour.data(), 8);
    ASSERT_TRUE(DecodeToRgba8(kPackBc3, 4, 4, bc3, out));
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), colour3 | c.values[i & 7] << 24)
          << int{c.a0} << "/" << int{c.a1} << " pixel " << i;
    }
  }
}

TEST(HalvePicture, AveragesWithRoundingAndRepeatsASideOfOne) {
  // 1x5: column 0 is used twice and the fifth row is dropped.
  const std::vector<uint8_t> column = {0,  0,  0,  0,  1,  2,  3,  255, 10, 10,
                                       10, 10, 13, 13, 13, 13, 99, 99,  99, 99};
  std::vector<uint8_t> out;
  uint32_t w = 0, h = 0;
  HalvePicture(column, 1, 5, out, w, h);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 2u);
  // Each output byte is the sum of four plus 2, divided by 4. The alpha of the first pixel is (0 +
  // 0 + 255 + 255 + 2) / 4 = 128, and the second pixel is (10 + 10 + 13 + 13 + 2) / 4 = 12.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 128, 12, 12, 12, 12}));

  // 3x2: the odd last column is dropped.
  const std::vector<uint8_t> wide = {0, 0, 0, 0, 4, 4, 4, 4, 200, 200, 200, 200,
                                     1, 1, 1, 1, 2, 2, 2, 2, 200, 200, 200, 200};
  HalvePicture(wide, 3, 2, out, w, h);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(out, (std::vector<uint8_t>{2, 2, 2, 2}));
}

TEST(BuildMipChain, RebuildsPlainPicturesAndLeavesBlocksAlone) {
  PackPicture bgra{4, 2, kPackBgra8, {}};
  bgra.levels.push_back(std::vector<uint8_t>(32));
  for (size_t i = 0; i < 32; ++i) bgra.levels[0][i] = static_cast<uint8_t>(i * 8);
  // The levels filled with 0xEE are stale and must be replaced by ones made from level 0, not kept
  // or added to.
  bgra.levels.push_back(std::vector<uint8_t>(8, 0xEE));
  bgra.levels.push_back(std::vector<uint8_t>(4, 0xEE));
  BuildMipChain(bgra);
  ASSERT_EQ(bgra.levels.size(), 3u);
  std::vector<uint8_t> expected;
  uint32_t w, h;
  HalvePicture(bgra.levels[0], 4, 2, expected, w, h);
  EXPECT_EQ(bgra.levels[1], expected);
  EXPECT_EQ(bgra.levels[2].size(), 4u);

  PackPicture tall{256, 64, kPackRgba8, {}};
  tall.levels.push_back(std::vector<uint8_t>(256 * 64 * 4, 9));
  BuildMipChain(tall);
  ASSERT_EQ(tall.levels.size(), 9u);
  // 256x64 shifted by 6 is 4x1; from there only the width halves, down to 1x1 at level 8.
  EXPECT_EQ(tall.levels[6].size(), 4u * 1 * 4);  // 4x1
  EXPECT_EQ(tall.levels[8].size(), 4u);

  PackPicture one{1, 1, kPackRgba8, {{1, 2, 3, 4}}};
  BuildMipChain(one);
  EXPECT_EQ(one.levels.size(), 1u);

  // Block formats cannot be averaged byte by byte, so the two levels given stay as they are.
  PackPicture blocks{8, 8, kPackBc3, {std::vector<uint8_t>(64), std::vector<uint8_t>(16)}};
  BuildMipChain(blocks);
  EXPECT_EQ(blocks.levels.size(), 2u);

  // With no level 0 there is nothing to halve, and the call must leave the picture empty.
  PackPicture empty{8, 8, kPackRgba8, {}};
  BuildMipChain(empty);
  EXPECT_TRUE(empty.levels.empty());
}

}  // namespace
}  // namespace qv::gpu::picture_test

namespace qv::gpu::picture_test {
namespace {

// Each wide block decoder this processor runs gives the plain loop's pixels, at sizes whose
// blocks the edges cut, with a row of eight whole blocks and some after it, and at a large
// one.
TEST(DecodeToRgba8, FastPathsGiveThePlainLoopsPixels) {
  const vector_paths::Level widest = vector_paths::Allowed();
  if (widest < vector_paths::Level::kAvx2) GTEST_SKIP() << "no AVX2";
  // 44x8 is 11 blocks wide, a run of eight and three more. 33x2 ends in a block with one column
  // inside the picture, and 1x1 uses a single pixel of its block.
  const uint32_t sizes[][2] = {{1, 1},   {5, 3},  {4, 4},  {7, 9},
                               {16, 16}, {33, 2}, {44, 8}, {2048, 2048}};
  // The fixed start gives the same blocks in every run, so a failure can be repeated.
  uint64_t state = 99;
  for (const auto& size : sizes) {
    for (uint32_t format : {kPackBc1, kPackBc2, kPackBc3}) {
      std::vector<uint8_t> blocks(size_t{PackRowPitch(format, size[0])} *
                                  PackRowCount(format, size[1]));
      for (uint8_t& b : blocks) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        b = static_cast<uint8_t>(state >> 56);
      }
      std::vector<uint8_t> expected;
      vector_paths::SetForTest(vector_paths::Level::kPlain);
      ASSERT_TRUE(DecodeToRgba8(format, size[0], size[1], blocks, expected));
      for (const vector_paths::Level level :
           {vector_paths::Level::kAvx2, vector_paths::Level::kAvx512}) {
        // Levels are ordered, so this skips instructions that the processor or the current setting
        // does not allow.
        if (level > widest) continue;
        std::vector<uint8_t> got;
        vector_paths::SetForTest(level);
        ASSERT_TRUE(DecodeToRgba8(format, size[0], size[1], blocks, got));
        // Compared as a bool, so a failure prints the size, format and level instead of the pixel
        // vectors.
        EXPECT_TRUE(got == expected) << size[0] << "x" << size[1] << " format " << format
                                     << " level " << static_cast<int>(level);
      }
    }
  }
  // The level is shared by the whole process; without this, later tests would stay on the last one
  // forced here.
  vector_paths::ResetForTest();
}

}  // namespace
}  // namespace qv::gpu::picture_test
