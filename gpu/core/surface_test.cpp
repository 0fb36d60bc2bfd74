/*
 * Tests the format table, the header decoder, the size arithmetic and the choice of linear
 * render-target formats. The decoder tests use a fixture that commits guest memory and plants
 * headers in it, while the size tests build SurfaceDesc records directly and need no guest memory.
 * Every planted header goes to the same address, so a test has to decode one before it plants the
 * next.
 */
#include "gpu/core/surface.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace qv::gpu::surface_test {
namespace {

constexpr uint32_t kHeaderAt = 0x00100000;

// The words a test chooses. Plant adds the remaining one, the third in guest memory.
struct Header {
  uint32_t common;
  uint32_t data;
  uint32_t format;
  uint32_t size;
};

class SurfaceHeaders : public ::testing::Test {
 protected:
  // This runs before each test of the fixture, so both calls have to succeed when repeated in one
  // process. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(kHeaderAt, 0x1000));
  }
  // Planted at an odd address on purpose: headers are read without alignment needs.
  uint32_t Plant(const Header& h) {
    const uint32_t at = kHeaderAt + 0x11;
    // The third word is filled with a conspicuous value that the decoder should not read. If an
    // offset slipped by one word, the format or size would come out wrong.
    const uint32_t words[5] = {h.common, h.data, 0xDEADBEEF, h.format, h.size};
    std::memcpy(memory::Base() + at, words, sizeof words);
    return at;
  }
};

constexpr uint32_t kTexture = 4u << 16;

// The sides are passed as exponents: FormatWord(6, 2, 2, 1) is 0x02210620, a 4x4 texture with one
// level. Arguments are not masked, so a value above 15 in a four-bit field would spill into the
// next one.
uint32_t FormatWord(uint32_t code, uint32_t log_w, uint32_t log_h, uint32_t levels,
                    uint32_t dims = 2, uint32_t log_d = 0, bool cube = false) {
  return (cube ? 4u : 0u) | dims << 4 | code << 8 | levels << 16 | log_w << 20 | log_h << 24 |
         log_d << 28;
}

TEST(XboxFormats, TableRowsAreConsistentAndUnlistedCodesAreUnknown) {
  // These 12 gaps among the 66 codes from 0 to 65 leave the 54 listed ones counted below.
  const std::set<uint32_t> unlisted = {8, 9, 10, 13, 20, 21, 24, 33, 34, 35, 38, 52};
  int listed = 0;
  // Running to 300 goes past the 256 table entries, so the range check in XboxFormatInfo is
  // exercised too.
  for (uint32_t code = 0; code < 300; ++code) {
    const XboxFormat& f = XboxFormatInfo(code);
    const std::string name = f.name;
    if (code > 65 || unlisted.count(code)) {
      EXPECT_EQ(name, "unknown") << code;
      EXPECT_EQ(f.bits_per_texel, 32);
      EXPECT_FALSE(f.swizzled || f.compressed || f.isDepth);
      EXPECT_EQ(f.kind, FormatKind::kUnlisted);
      continue;
    }
    ++listed;
    EXPECT_NE(name, "unknown") << code;
    EXPECT_EQ(f.isDepth, f.kind == FormatKind::kDepth) << name;
    EXPECT_EQ(f.compressed, name.rfind("DXT", 0) == 0) << name;
    // Every LIN_ format is row by row; every other non-block, non-video format is swizzled.
    const bool lin = name.rfind("LIN_", 0) == 0;
    EXPECT_EQ(f.swizzled, !lin && !f.compressed && name != "YUY2" && name != "UYVY") << name;
    if (lin) {
      // The linear twin of a swizzled format has its texel size.
      for (uint32_t other = 0; other <= 65; ++other) {
        // Dropping the first four characters removes the prefix. LIN_G8B8 has no swizzled twin in
        // the table, so nothing is compared for it.
        if (XboxFormatInfo(other).name == name.substr(4)) {
          EXPECT_EQ(f.bits_per_texel, XboxFormatInfo(other).bits_per_texel) << name;
          EXPECT_EQ(f.kind, XboxFormatInfo(other).kind) << name;
        }
      }
    }
  }
  EXPECT_EQ(listed, 54);

  struct Row {
    uint32_t code;
    const char* name;
    uint8_t bits;
    FormatKind kind;
  };
  // The checks above only compare rows with each other and with their names. These literal values
  // also catch a row filed under the wrong code.
  const Row rows[] = {
      {0x00, "L8", 8, FormatKind::kColor},        {0x0B, "P8", 8, FormatKind::kColor},
      {0x0C, "DXT1", 8, FormatKind::kDxt1},       {0x0E, "DXT3", 16, FormatKind::kDxt3},
      {0x0F, "DXT5", 16, FormatKind::kDxt5},      {0x16, "LIN_R8B8", 16, FormatKind::kColor},
      {0x17, "LIN_G8B8", 16, FormatKind::kColor}, {0x24, "YUY2", 16, FormatKind::kColor},
      {0x25, "UYVY", 16, FormatKind::kColor},     {0x28, "V8U8", 16, FormatKind::kColor},
      {0x2A, "D24S8", 32, FormatKind::kDepth},    {0x2D, "F16", 16, FormatKind::kDepth},
      {0x33, "V16U16", 32, FormatKind::kColor},   {0x37, "LIN_L6V5U5", 16, FormatKind::kColor},
      {0x3C, "R8G8B8A8", 32, FormatKind::kColor}, {0x41, "LIN_R8G8B8A8", 32, FormatKind::kColor},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(XboxFormatInfo(r.code).name, r.name);
    EXPECT_EQ(XboxFormatInfo(r.code).bits_per_texel, r.bits) << r.name;
    EXPECT_EQ(XboxFormatInfo(r.code).kind, r.kind) << r.name;
  }
}

TEST_F(SurfaceHeaders, OnlyTexturesAndSurfacesDecode) {
  SurfaceDesc desc;
  desc.address = 0x1234;
  // The type sits in bits 16 to 18, so this covers all eight values. The low bit set in the common
  // word must not affect the outcome.
  for (uint32_t type = 0; type < 8; ++type) {
    uint32_t at = Plant({type << 16 | 0x0001, 0x1000, FormatWord(6, 2, 2, 1), 0});
    EXPECT_EQ(DecodeResourceHeader(memory::Base(), at, desc), type == 4 || type == 5) << type;
  }
  // A fresh record is needed because the successful decodes above have overwritten the first one.
  SurfaceDesc untouched;
  untouched.address = 0x1234;
  Plant({1u << 16, 0x1000, FormatWord(6, 2, 2, 1), 0});
  EXPECT_FALSE(DecodeResourceHeader(memory::Base(), kHeaderAt + 0x11, untouched));
  EXPECT_FALSE(DecodeResourceHeader(memory::Base(), 0, untouched));
  EXPECT_EQ(untouched.address, 0x1234u);
  EXPECT_EQ(untouched.width, 1u);

  const uint32_t empty_cell = 0;
  EXPECT_FALSE(DecodeResourceHeaderAt(memory::Base(), &empty_cell, untouched));
}

TEST_F(SurfaceHeaders, DecodesFieldsLikeTheConsoleLibrary) {
  struct Case {
    const char* what;
    Header header;
    SurfaceDesc expected;
  };
  // The expected values follow the member order of SurfaceDesc: address, format, width, height,
  // depth, levels, pitch, cube, linear. Pitch is in bytes, so 256 texels of 32 bits give 1024.
  const Case cases[] = {
      {"swizzled 256x64 with 9 levels, physical data address",
       {kTexture, 0x00123000, FormatWord(6, 8, 6, 9), 0},
       {0x80123000, 6, 256, 64, 1, 9, 1024, false, false}},
      {"data at the end of physical memory passes unchanged",
       {kTexture, 0x05000000, FormatWord(6, 0, 0, 1), 0},
       {0x05000000, 6, 1, 1, 1, 1, 4, false, false}},
      {"mip field 0 gives one level",
       {kTexture, 0x80001000, FormatWord(0, 3, 3, 0), 0},
       {0x80001000, 0, 8, 8, 1, 1, 8, false, false}},
      {"dimension 2 ignores the depth exponent",
       {kTexture, 0x1000, FormatWord(6, 2, 2, 1, 2, 3), 0},
       {0x80001000, 6, 4, 4, 1, 1, 16, false, false}},
      {"a volume takes its depth",
       {kTexture, 0x1000, FormatWord(6, 2, 2, 1, 3, 3), 0},
       {0x80001000, 6, 4, 4, 8, 1, 16, false, false}},
      {"cube bit",
       {kTexture, 0x1000, FormatWord(0x0C, 8, 8, 9, 2, 0, true), 0},
       {0x80001000, 0x0C, 256, 256, 1, 9, 256, true, false}},
      {"a size word overrides levels, depth and swizzle",
       {5u << 16, 0x1000, FormatWord(6, 3, 3, 5, 3, 2), 639 | 479 << 12 | 39u << 24},
       {0x80001000, 6, 640, 480, 1, 1, 2560, false, true}},
      {"a code outside the table is a linear 32-bit format",
       {kTexture, 0x1000, FormatWord(0x34, 4, 1, 1), 0},
       {0x80001000, 0x34, 16, 2, 1, 1, 64, false, true}},
      {"a linear format without a size word",
       {kTexture, 0x1000, FormatWord(0x12, 4, 2, 3), 0},
       {0x80001000, 0x12, 16, 4, 1, 3, 64, false, true}},
  };
  for (const Case& c : cases) {
    SurfaceDesc d;
    // ASSERT stops at a failed decode, since comparing the default fields afterwards would only
    // add noise.
    ASSERT_TRUE(DecodeResourceHeader(memory::Base(), Plant(c.header), d)) << c.what;
    const SurfaceDesc& e = c.expected;
    EXPECT_EQ(d.address, e.address) << c.what;
    EXPECT_EQ(d.format, e.format) << c.what;
    EXPECT_EQ(d.width, e.width) << c.what;
    EXPECT_EQ(d.height, e.height) << c.what;
    EXPECT_EQ(d.depth, e.depth) << c.what;
    EXPECT_EQ(d.levels, e.levels) << c.what;
    EXPECT_EQ(d.pitch, e.pitch) << c.what;
    EXPECT_EQ(d.cube, e.cube) << c.what;
    EXPECT_EQ(d.linear, e.linear) << c.what;
  }
}

TEST_F(SurfaceHeaders, HeadersWhoseSizesDoNotFit32BitsDoNotDecode) {
  struct Case {
    uint32_t format_word;
    bool decodes;
  };
  // The third case passes the guest-size checks and is refused only for its converted size. The
  // last one needs 1024 * 1024 * 4096 * 4 bytes, which is 16 GB.
  const Case cases[] = {
      {FormatWord(6, 14, 14, 15), true},               // 1 GB level 0, 1.33 GB in all
      {FormatWord(6, 15, 15, 1), false},               // 4 GB
      {FormatWord(0, 15, 15, 1), false},               // 1 GB of texels, 4 GB converted
      {FormatWord(0x0C, 15, 15, 15), true},            // DXT1 stays blocks: 512 MB
      {FormatWord(6, 13, 13, 14, 2, 0, true), true},   // 6 faces of 342 MB
      {FormatWord(6, 14, 14, 15, 2, 0, true), false},  // 6 faces of 1.33 GB
      {FormatWord(6, 10, 10, 1, 3, 12), false},        // a 1024x1024x4096 volume
  };
  for (const Case& c : cases) {
    SurfaceDesc d;
    EXPECT_EQ(DecodeResourceHeader(memory::Base(), Plant({kTexture, 0x1000, c.format_word, 0}), d),
              c.decodes)
        << std::hex << c.format_word;
  }
}

TEST(SurfaceSizes, LevelFaceAndByteSizes) {
  SurfaceDesc dxt1{0, 0x0C, 256, 256, 1, 9, 256, false, false};
  // Level 6 is 4x4 texels, exactly one block. Levels 7 and 8 are smaller but still take a whole
  // 8-byte block.
  const uint32_t dxt1_levels[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
  uint32_t offset = 0;
  for (uint32_t l = 0; l < 9; ++l) {
    EXPECT_EQ(dxt1.LevelSize(l), dxt1_levels[l]) << l;
    EXPECT_EQ(dxt1.LevelOffset(l), offset) << l;
    offset += dxt1_levels[l];
  }
  EXPECT_EQ(dxt1.ByteSize(), offset);  // not rounded
  // The levels add up to 43704 bytes, which rounds up to 342 * 128 = 43776.
  EXPECT_EQ(dxt1.FaceSize(), (offset + 127) / 128 * 128);

  EXPECT_EQ((SurfaceDesc{0, 6, 1, 1, 1, 1, 4, false, false}).LevelSize(0), 4u);
  EXPECT_EQ((SurfaceDesc{0, 0x0B, 2, 2, 1, 1, 2, false, false}).LevelSize(0), 4u);
  // A 4x4 32-bit cube of 3 levels: 64 + 16 + 4 bytes a face, rounded up to 128.
  SurfaceDesc cube{0, 6, 4, 4, 1, 3, 16, true, false};
  EXPECT_EQ(cube.FaceSize(), 128u);
  EXPECT_EQ(cube.ByteSize(), 768u);
  // With the cube flag cleared, the same record gives the plain sum of its levels, without padding
  // and without the factor of six.
  cube.cube = false;
  EXPECT_EQ(cube.ByteSize(), 84u);
  // Levels past the point where every side is 1 keep the last size.
  EXPECT_EQ(cube.LevelOffset(40), 84u + 37u * 4u);
  // A volume halves its depth with the other sides.
  SurfaceDesc volume{0, 6, 4, 4, 4, 3, 16, false, false};
  // The levels are 4x4x4, 2x2x2 and 1x1x1 texels of 4 bytes.
  EXPECT_EQ(volume.ByteSize(), 256u + 32u + 4u);

  // The pitch of 448 is wider than the 400 bytes that 100 texels need, so a size computed from the
  // width would fail. Level 1 is as large as level 0.
  SurfaceDesc linear{0, 0x12, 100, 30, 1, 2, 448, false, true};
  EXPECT_EQ(linear.LevelSize(0), 30u * 448u);
  EXPECT_EQ(linear.LevelSize(1), 30u * 448u);
  EXPECT_EQ(linear.LevelOffset(1), 30u * 448u);
  EXPECT_EQ(linear.ByteSize(), 2u * 30u * 448u);
  // A default record has no levels, hence no face bytes.
  EXPECT_EQ((SurfaceDesc{}).FaceSize(), 0u);
}

TEST(SurfaceFormats, LinearRenderTargetFormats) {
  // Codes 0, 4, 0x0B and 0x2A are swizzled but have no case of their own, so they take the
  // fallback 30. The last five pairs are not swizzled and must come back unchanged.
  const std::pair<uint32_t, uint32_t> color[] = {
      {2, 16},    {3, 28},    {5, 17},      {6, 18},      {7, 30},      {0, 30},      {4, 30},
      {0x0B, 30}, {0x2A, 30}, {0x12, 0x12}, {0x0C, 0x0C}, {0x24, 0x24}, {0x34, 0x34}, {200, 200}};
  for (auto [in, out] : color) EXPECT_EQ(LinearColorFormat(in), out) << in;
  // Code 300 lies outside the table and must still get the depth fallback.
  const std::pair<uint32_t, uint32_t> depth[] = {{0x2A, 0x2E}, {0x2B, 0x2F}, {0x2C, 0x30},
                                                 {0x2D, 0x31}, {0x2E, 0x2E}, {0x31, 0x31},
                                                 {6, 0x2E},    {0x34, 0x2E}, {300, 0x2E}};
  for (auto [in, out] : depth) EXPECT_EQ(LinearDepthFormat(in), out) << in;
}

TEST_F(SurfaceHeaders, SurfaceSizeDefaultsTo640x480) {
  // Starting from 0 shows that the call itself writes the default size.
  uint32_t w = 0, h = 0;
  const uint32_t empty_cell = 0;
  SurfaceSize(memory::Base(), &empty_cell, w, h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);

  uint32_t cell = Plant({0x00020000, 0x1000, FormatWord(6, 2, 2, 1), 0});  // a vertex buffer
  SurfaceSize(memory::Base(), &cell, w, h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);

  // The exponents describe a 1x1 texture, so 1280x720 can only come from the size word.
  cell = Plant({5u << 16, 0x1000, FormatWord(6, 0, 0, 1), 1279 | 719 << 12 | 79u << 24});
  SurfaceSize(memory::Base(), &cell, w, h);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 720u);
}

}  // namespace
}  // namespace qv::gpu::surface_test
