#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/vector_paths.h"
#include "gpu/core/surface.h"
#include "gpu/core/swizzle.h"
#include "runtime/memory.h"

namespace qv::gpu::texel_conversion_test {
namespace {

// Committed guest memory for planted texels, and a page after it that stays uncommitted.
constexpr uint32_t kTexels = 0x00200000;
constexpr uint32_t kTexelBytes = 0x00100000;
constexpr uint32_t kUncommitted = kTexels + kTexelBytes;

class TexelConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    memory::Decommit(kUncommitted, memory::kPageSize);
    ASSERT_TRUE(memory::Commit(kTexels, kTexelBytes));
    std::memset(Guest(kTexels), 0, kTexelBytes);
  }
  static uint8_t* Guest(uint32_t address) { return memory::Base() + address; }
  static void Convert(const SurfaceDesc& d, uint32_t level, uint32_t face,
                      const uint8_t* palette = nullptr) {
    last_pitch = 0xFFFFFFFF;
    d.ConvertTexels(memory::Base(), level, face, Guest(d.address), palette, out, last_pitch);
  }
  static uint32_t OutWord(size_t texel) {
    uint32_t v;
    std::memcpy(&v, out.data() + texel * 4, 4);
    return v;
  }
  static float OutFloat(size_t texel) {
    float v;
    std::memcpy(&v, out.data() + texel * 4, 4);
    return v;
  }
  static inline std::vector<uint8_t> out;
  static inline uint32_t last_pitch = 0;
};

uint32_t Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return b | g << 8 | r << 16 | uint32_t{a} << 24;
}

TEST(Swizzle, MasksAndDepositTables) {
  struct Case {
    uint32_t w, h, d, x, y, z;
  };
  const Case cases[] = {
      {1, 1, 1, 0, 0, 0},           {4, 4, 1, 0b0101, 0b1010, 0},
      {8, 2, 1, 0b1101, 0b0010, 0}, {4, 4, 4, 0b001001, 0b010010, 0b100100},  // x0 y0 z0 x1 y1 z1
      {5, 1, 1, 0b111, 0, 0},  // rounded up to 8 columns
  };
  for (const Case& c : cases) {
    SwizzleMasks m = SwizzleMasks::For(c.w, c.h, c.d);
    EXPECT_EQ(m.x, c.x) << c.w << "x" << c.h << "x" << c.d;
    EXPECT_EQ(m.y, c.y) << c.w << "x" << c.h << "x" << c.d;
    EXPECT_EQ(m.z, c.z) << c.w << "x" << c.h << "x" << c.d;
  }
  // 8x2: columns 0-3 of row 1 at 2, 3, 6, 7; column 2 of row 0 at 4.
  SwizzleMasks m = SwizzleMasks::For(8, 2, 1);
  const uint32_t row1[] = {2, 3, 6, 7};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Deposit(x, m.x) | Deposit(1, m.y), row1[x]);
  EXPECT_EQ(Deposit(2, m.x), 4u);

  for (uint32_t mask : {0b1101u, 0b010010u, 0x55555555u, 0xAAAAAAAAu, 0x92492492u}) {
    std::vector<uint32_t> table(512);
    FillDepositTable(mask, 512, table.data());
    for (uint32_t v = 0; v < 512 && v < (1u << __builtin_popcount(mask)); ++v) {
      ASSERT_EQ(table[v], Deposit(v, mask)) << std::hex << mask << " " << v;
    }
  }
}

TEST(ConvertTexel, EveryFormatIntoBgra) {
  struct Case {
    std::vector<uint32_t> codes;
    std::array<uint8_t, 4> in;
    uint32_t bgra;
  };
  // 16-bit inputs: 0xF3A5 = 1111 0011 1010 0101, 0x7C1F = 0111 1100 0001 1111.
  const Case cases[] = {
      {{0x00, 0x13, 0x0B}, {0x5A, 1, 2, 3}, Bgra(0x5A, 0x5A, 0x5A, 255)},
      {{0x01, 0x1B}, {0x5A, 1, 2, 3}, Bgra(0x5A, 0x5A, 0x5A, 0x5A)},
      {{0x02, 0x10}, {0x1F, 0x7C}, Bgra(255, 0, 255, 0)},
      {{0x02, 0x10}, {0xA5, 0xF3}, Bgra(0x29, 0xEF, 0xE7, 255)},
      {{0x03, 0x1C}, {0x1F, 0x7C}, Bgra(255, 0, 255, 255)},
      {{0x04, 0x1D}, {0xA5, 0xF3}, Bgra(0x55, 0xAA, 0x33, 0xFF)},
      {{0x05, 0x11}, {0xA5, 0xF3}, Bgra(0x29, 0x75, 0xF7, 255)},
      {{0x06, 0x12}, {1, 2, 3, 4}, Bgra(1, 2, 3, 4)},
      {{0x07, 0x1E}, {1, 2, 3, 4}, Bgra(1, 2, 3, 255)},
      {{0x16, 0x29}, {1, 2, 3, 4}, Bgra(1, 1, 2, 2)},
      {{0x17, 0x28}, {1, 2, 3, 4}, Bgra(1, 2, 2, 2)},
      {{0x19, 0x1F}, {9, 2, 3, 4}, Bgra(255, 255, 255, 9)},
      {{0x1A, 0x20}, {9, 7, 3, 4}, Bgra(9, 9, 9, 7)},
      {{0x27, 0x37}, {0xA5, 0xF3}, Bgra(0xF3, 0xEF, 0x29, 255)},
      {{0x32, 0x35}, {1, 0x80, 3, 4}, Bgra(0x80, 0x80, 0x80, 255)},
      {{0x33, 0x36}, {1, 2, 3, 4}, Bgra(0, 4, 2, 255)},
      {{0x38, 0x3D}, {0xA5, 0xF3}, Bgra(0x94, 0x73, 0xF7, 255)},
      {{0x38, 0x3D}, {0xA4, 0xF3}, Bgra(0x94, 0x73, 0xF7, 0)},
      {{0x39, 0x3E}, {0xA5, 0xF3}, Bgra(0xAA, 0x33, 0xFF, 0x55)},
      {{0x3A, 0x3F}, {1, 2, 3, 4}, Bgra(3, 2, 1, 4)},
      {{0x3B, 0x40}, {1, 2, 3, 4}, Bgra(4, 3, 2, 1)},
      {{0x3C, 0x41}, {1, 2, 3, 4}, Bgra(2, 3, 4, 1)},
      // Codes without a row of their own read their first byte as grey.
      {{0x0C, 0x24, 0x2A, 0x34, 0x42, 0xFF, 0x1000}, {0x33, 1, 2, 3}, Bgra(0x33, 0x33, 0x33, 255)},
  };
  for (const Case& c : cases) {
    for (uint32_t code : c.codes) {
      uint8_t dst[4];
      ConvertTexel(code, c.in.data(), dst);
      uint32_t got;
      std::memcpy(&got, dst, 4);
      EXPECT_EQ(got, c.bgra) << std::hex << "code " << code << " got " << got;
    }
  }
}

// Every format, swizzled or linear: each output texel is the conversion of the texel
// that the swizzled order (or the row pitch) places there.
TEST_F(TexelConversion, EveryFormatReadsEachTexelWhereTheLayoutPutsIt) {
  for (uint32_t i = 0; i < 0x10000; ++i) Guest(kTexels)[i] = static_cast<uint8_t>(i * 37 + i / 253);
  // Sizes in whole 4x4 tiles, over several 32x32 blocks, and with rows of fewer than 4.
  const std::pair<uint32_t, uint32_t> sizes[] = {{8, 4}, {64, 8}, {32, 64}, {8, 2}, {2, 1}};
  for (uint32_t code = 0; code < 70; ++code) {
    const XboxFormat& f = XboxFormatInfo(code);
    if (f.compressed || f.isDepth || code == 0x24 || code == 0x25) continue;
    for (auto [w, h] : sizes) {
      const uint32_t texel = f.bits_per_texel / 8;
      SurfaceDesc d;
      d.address = kTexels + 0x40;
      d.format = code;
      d.width = w;
      d.height = h;
      d.depth = 1;
      d.levels = 1;
      d.linear = !f.swizzled;
      d.pitch = d.linear ? w * texel + 12 : w * texel;  // a padded pitch for the linear ones
      Convert(d, 0, 0);
      ASSERT_EQ(out.size(), size_t{w} * h * 4) << f.name;
      EXPECT_EQ(last_pitch, w * 4) << f.name;
      SwizzleMasks m = SwizzleMasks::For(w, h, 1);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t at =
              d.linear ? y * d.pitch + x * texel : (Deposit(x, m.x) | Deposit(y, m.y)) * texel;
          uint8_t expected[4];
          ConvertTexel(code, Guest(d.address) + at, expected);
          ASSERT_EQ(std::memcmp(out.data() + (y * w + x) * 4, expected, 4), 0)
              << f.name << " " << w << "x" << h << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(TexelConversion, SwizzledVolumesLevelsAndCubeFaces) {
  // A 4x4x4 volume of 32-bit texels numbered by their swizzled index.
  SurfaceDesc vol{kTexels, 6, 4, 4, 4, 1, 16, false, false};
  for (uint32_t i = 0; i < 64; ++i) std::memcpy(Guest(kTexels) + i * 4, &i, 4);
  Convert(vol, 0, 0);
  ASSERT_EQ(out.size(), 64u * 4);
  SwizzleMasks m = SwizzleMasks::For(4, 4, 4);
  for (uint32_t z = 0; z < 4; ++z)
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        ASSERT_EQ(OutWord((z * 4 + y) * 4 + x),
                  Deposit(x, m.x) | Deposit(y, m.y) | Deposit(z, m.z));

  // Level 3 of a 16x16 texture is 2x2 texels after 1024 + 256 + 64 of them.
  SurfaceDesc mips{kTexels, 6, 16, 16, 1, 5, 64, false, false};
  const uint32_t level3 = kTexels + (256 + 64 + 16) * 4;
  const uint32_t texels[4] = {0x11, 0x22, 0x33, 0x44};  // swizzled order of a 2x2 level
  std::memcpy(Guest(level3), texels, sizeof texels);
  Convert(mips, 3, 0);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(last_pitch, 8u);
  EXPECT_EQ(OutWord(0), 0x11u);
  EXPECT_EQ(OutWord(1), 0x22u);
  EXPECT_EQ(OutWord(2), 0x33u);
  EXPECT_EQ(OutWord(3), 0x44u);

  // Face 2 of a 4x4 cube of 3 levels starts two 128-byte faces in.
  SurfaceDesc cube{kTexels, 6, 4, 4, 1, 3, 16, true, false};
  const uint32_t marker = 0xC0FFEE;
  std::memcpy(Guest(kTexels + 256), &marker, 4);
  Convert(cube, 0, 2);
  EXPECT_EQ(OutWord(0), marker);

  // A 1x1 level reads offset 0.
  SurfaceDesc one{kTexels + 0x1000, 6, 1, 1, 1, 1, 4, false, false};
  std::memcpy(Guest(one.address), &marker, 4);
  Convert(one, 0, 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(OutWord(0), marker);
}

TEST_F(TexelConversion, LinearSurfacesKeepTheirSizeAtEveryLevel) {
  SurfaceDesc lin{kTexels, 0x12, 3, 2, 1, 2, 64, false, true};
  const uint32_t row0[3] = {1, 2, 3}, row1[3] = {4, 5, 6}, row2[3] = {7, 8, 9},
                 row3[3] = {10, 11, 12};
  std::memcpy(Guest(kTexels), row0, 12);
  std::memcpy(Guest(kTexels + 64), row1, 12);
  std::memcpy(Guest(kTexels + 128), row2, 12);
  std::memcpy(Guest(kTexels + 192), row3, 12);
  Convert(lin, 1, 0);
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(last_pitch, 12u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(OutWord(i), 7 + i);
}

TEST_F(TexelConversion, DxtBlocksAreCopiedAsStored) {
  SurfaceDesc dxt{kTexels, 0x0E, 8, 8, 1, 3, 0, false, false};
  for (uint32_t i = 0; i < 0x200; ++i) Guest(kTexels)[i] = static_cast<uint8_t>(i);
  Convert(dxt, 0, 0);  // 2x2 blocks of 16 bytes
  ASSERT_EQ(out.size(), 64u);
  EXPECT_EQ(last_pitch, 32u);
  EXPECT_EQ(std::memcmp(out.data(), Guest(kTexels), 64), 0);
  Convert(dxt, 2, 0);  // 2x2 texels still take one whole block, after 64 + 16 bytes
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(last_pitch, 16u);
  EXPECT_EQ(std::memcmp(out.data(), Guest(kTexels + 80), 16), 0);
}

TEST_F(TexelConversion, YuvPairsWithWhiteBlackAndAnOddWidth) {
  // YUY2 Y0 U Y1 V: white then black; an odd width writes only the first of the last pair.
  const uint8_t yuy2[] = {235, 128, 16, 128, 235, 128, 81, 128};
  std::memcpy(Guest(kTexels), yuy2, sizeof yuy2);
  SurfaceDesc d{kTexels, 0x24, 3, 1, 1, 1, 64, false, true};
  out.assign(100, 0xEE);
  Convert(d, 0, 0);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(OutWord(0), Bgra(255, 255, 255, 255));
  EXPECT_EQ(OutWord(1), Bgra(0, 0, 0, 255));
  EXPECT_EQ(OutWord(2), Bgra(255, 255, 255, 255));

  // UYVY U Y0 V Y1 with colour: Y 81, U 90, V 240 is a saturated red.
  const uint8_t uyvy[] = {90, 81, 240, 145};
  std::memcpy(Guest(kTexels), uyvy, sizeof uyvy);
  d.format = 0x25;
  d.width = 2;
  Convert(d, 0, 0);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(OutWord(0), Bgra(0, 0, 255, 255));  // clamped at both ends
  // C = 298 x 145 - 4640, D = -38, E = 112.
  const int c = 298 * 145 - 4640;
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  EXPECT_EQ(OutWord(1), Bgra(clamp((c + 516 * -38) >> 8), clamp((c + 100 * 38 - 208 * 112) >> 8),
                             clamp((c + 409 * 112) >> 8), 255));
}

TEST_F(TexelConversion, DepthFormatsBecomeFloats) {
  struct Case {
    uint32_t code;
    uint32_t word;
    float expected;
  };
  const Case cases[] = {
      {0x2A, 0xFFFFFF00, 1.0f},
      {0x2E, 0x80000000, static_cast<float>(0x800000 / 16777215.0)},
      {0x2C, 0x8000, static_cast<float>(32768 / 65535.0)},
      {0x30, 0xFFFF, 1.0f},
      {0x2B, 0x7F000000, std::bit_cast<float>(0x3F800000u)},
      {0x2D, 0xFFFF, 1.0f},  // the largest 16-bit float depth maps to 1
      {0x31, 0x0000, std::bit_cast<float>(0x3C000000u) / 511.9375f},
  };
  for (const Case& c : cases) {
    const XboxFormat& f = XboxFormatInfo(c.code);
    SurfaceDesc d{kTexels, c.code, 2, 2, 1, 1, f.bits_per_texel / 4u, false, !f.swizzled};
    std::memset(Guest(kTexels), 0, 64);
    // The texel at (1, 1): swizzled index 3, or row 1 column 1.
    const uint32_t at = f.swizzled ? 3 * f.bits_per_texel / 8 : d.pitch + f.bits_per_texel / 8;
    std::memcpy(Guest(kTexels + at), &c.word, f.bits_per_texel / 8);
    Convert(d, 0, 0);
    ASSERT_EQ(out.size(), 16u) << f.name;
    EXPECT_EQ(last_pitch, 8u);
    EXPECT_EQ(OutFloat(3), c.expected) << f.name;
  }
}

TEST_F(TexelConversion, SixteenBitDepthEndingAtAnUncommittedPageReadsOnlyItsBytes) {
  // A 2x2 D16 surface whose last texel ends exactly where committed memory ends.
  SurfaceDesc d{kUncommitted - 8, 0x2C, 2, 2, 1, 1, 4, false, false};
  const uint16_t texels[4] = {0, 0, 0, 0xFFFF};
  std::memcpy(Guest(d.address), texels, 8);
  Convert(d, 0, 0);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(OutFloat(3), 1.0f);
}

TEST_F(TexelConversion, PalettedTexelsWithAndWithoutPalette) {
  SurfaceDesc d{kTexels, 0x0B, 4, 4, 1, 1, 4, false, false};
  for (uint8_t i = 0; i < 16; ++i) Guest(kTexels)[i] = static_cast<uint8_t>(i * 16);
  std::array<uint8_t, 1024> palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i ^ 0x5C);
  SwizzleMasks m = SwizzleMasks::For(4, 4, 1);
  Convert(d, 0, 0, palette.data());
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint8_t index = Guest(kTexels)[Deposit(x, m.x) | Deposit(y, m.y)];
      EXPECT_EQ(std::memcmp(out.data() + (y * 4 + x) * 4, palette.data() + index * 4, 4), 0);
    }
  }
  Convert(d, 0, 0, nullptr);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint8_t index = Guest(kTexels)[Deposit(x, m.x) | Deposit(y, m.y)];
      EXPECT_EQ(OutWord(y * 4 + x), Bgra(index, index, index, 255));
    }
  }
}

TEST_F(TexelConversion, ReadsOutsideCommittedGuestMemoryConvertNothing) {
  struct Case {
    const char* what;
    SurfaceDesc desc;
  };
  const Case cases[] = {
      {"swizzled level running into an uncommitted page",
       {kUncommitted - 32, 6, 4, 4, 1, 1, 16, false, false}},
      {"linear rows past committed memory", {kUncommitted - 64, 0x12, 4, 2, 1, 1, 64, false, true}},
      {"DXT blocks past committed memory", {kUncommitted - 8, 0x0C, 8, 4, 1, 1, 16, false, false}},
      {"past the top of the guest space", {0xFFFFFFF0u, 6, 4, 4, 1, 1, 16, false, false}},
      {"32-bit depth ending past committed memory",
       {kUncommitted - 12, 0x2A, 2, 2, 1, 1, 8, false, false}},
  };
  for (const Case& c : cases) {
    out.assign(10, 1);
    Convert(c.desc, 0, 0);
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_EQ(last_pitch, 0u) << c.what;
  }
  // A cube face past the end of the space.
  SurfaceDesc cube{0xFFFFF000u, 6, 256, 256, 1, 1, 1024, true, false};
  Convert(cube, 0, 5);
  EXPECT_TRUE(out.empty());
}

TEST_F(TexelConversion, TheOutputBufferIsReusedWhenItIsLargeEnough) {
  SurfaceDesc big{kTexels, 6, 64, 64, 1, 2, 256, false, false};
  Convert(big, 0, 0);
  const uint8_t* storage = out.data();
  Convert(big, 1, 0);
  EXPECT_EQ(out.size(), 32u * 32 * 4);
  EXPECT_EQ(out.data(), storage);
}

}  // namespace
}  // namespace qv::gpu::texel_conversion_test

namespace qv::gpu::texel_conversion_test {
namespace {

// Every faster path gives the plain loop's bytes: swizzled levels of many sizes (square,
// narrow, odd, sides that are no power of two, a volume, a small level of a large texture)
// in every format family, the tiled path and, where the processor has them, AVX2 and
// AVX-512.
TEST_F(TexelConversion, FastPathsGiveThePlainLoopsBytes) {
  constexpr uint32_t kLarge = 0x01000000;  // room for a 2048x2048 texture of 32-bit texels
  ASSERT_TRUE(memory::Commit(kLarge, 2048 * 2048 * 4));
  uint64_t state = 12345;
  for (uint32_t i = 0; i < 2048 * 2048 * 4; i += 4) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto v = static_cast<uint32_t>(state >> 32);
    std::memcpy(Guest(kLarge + i), &v, 4);
  }
  std::vector<uint8_t> palette(1024);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);

  struct Size {
    uint32_t w, h, d, level;
  };
  const Size sizes[] = {{1, 1, 1, 0},   {3, 5, 1, 0},   {4, 4, 1, 0},      {8, 2, 1, 0},
                        {16, 16, 1, 0}, {32, 32, 1, 0}, {64, 32, 1, 0},    {32, 256, 1, 0},
                        {96, 64, 1, 0}, {36, 40, 1, 0}, {1024, 8, 1, 0},   {4, 4, 4, 0},
                        {64, 64, 1, 1}, {64, 40, 1, 0}, {2048, 2048, 1, 0}};
  // 32-bit formats of each byte order, an unknown 32-bit code, every 16-bit format, an
  // 8-bit one, P8.
  const uint32_t formats[] = {0x06, 0x07, 0x33, 0x3A, 0x3B, 0x3C,
                              0x05, 0x02, 0x03, 0x04, 0x00, 0x0B};
  std::vector<vector_paths::Level> fast{vector_paths::Level::kTiled};
  for (vector_paths::Level wide : {vector_paths::Level::kAvx2, vector_paths::Level::kAvx512}) {
    if (vector_paths::Allowed() >= wide) fast.push_back(wide);
  }
  std::vector<uint8_t> expected;
  for (const Size& size : sizes) {
    for (uint32_t format : formats) {
      for (bool with_palette : {false, true}) {
        if (with_palette && format != 0x0B) continue;
        SurfaceDesc d{kLarge, format, size.w, size.h, size.d, size.level + 1, 0, false, false};
        const uint8_t* p = with_palette ? palette.data() : nullptr;
        vector_paths::SetForTest(vector_paths::Level::kPlain);
        Convert(d, size.level, 0, p);
        expected = out;
        for (vector_paths::Level level : fast) {
          vector_paths::SetForTest(level);
          out.assign(out.size() + 64, 0xEE);  // a reused, larger buffer
          Convert(d, size.level, 0, p);
          ASSERT_EQ(out.size(), expected.size());
          EXPECT_TRUE(out == expected)
              << size.w << "x" << size.h << "x" << size.d << " level " << size.level << " format "
              << format << " path " << static_cast<int>(level);
        }
      }
    }
  }
  vector_paths::ResetForTest();
}

}  // namespace
}  // namespace qv::gpu::texel_conversion_test
