/*
 * Builds PNG and DDS files in memory, runs the readers on them and compares sizes, formats, levels
 * and bytes. PNGs come from stb's encoder, or chunk by chunk where the header must claim more than
 * the file holds; DDS files come from MakeDds and a DdsFields record that each case alters. Many
 * tests reuse a picture that already holds something, so that a refusal must also be seen to empty
 * it. Under the address sanitizer one test also watches the size of allocations through two global
 * atomics.
 */
#include "gpu/up/picture_files.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "gpu/up/testing/dds_files.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (its runtime has them; g++ ships no header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace qv::gpu::picture_files_test {
namespace {

using testing::DdsFields;
using testing::MakeDds;

// The encoder's write callback. It appends, so the result is right however many pieces the encoder
// hands over.
void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Rows are packed without padding, so pixels must hold w * channels * h bytes. A failed encode is
// reported but does not stop the calling test.
std::vector<uint8_t> EncodePng(uint32_t w, uint32_t h, int channels,
                               const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> png;
  EXPECT_TRUE(stbi_write_png_to_func(AppendTo, &png, w, h, channels, pixels.data(), w * channels));
  return png;
}

// Two random numbers go into the name to keep runs at the same time out of each other's folder.
// The caller removes it.
std::filesystem::path TempFolder() {
  std::random_device random;
  auto folder = std::filesystem::temp_directory_path() /
                ("qv-picture-files-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The stream closes when the function returns, so the bytes are in the file before a reader opens
// it.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(DecodePng, RoundTripsIntoRgbaWithAFullChain) {
  std::vector<uint8_t> pixels(64 * 64 * 4);
  // A row is 256 bytes, and 256 * 7 is a multiple of 256, so i * 7 alone would repeat in every
  // row. Adding i / 256, the row number, makes neighbouring rows differ and a swapped row show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::vector<uint8_t> png = EncodePng(64, 64, 4, pixels);
  PackPicture picture;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), picture));
  EXPECT_EQ(picture.width, 64u);
  EXPECT_EQ(picture.height, 64u);
  EXPECT_EQ(picture.format, kPackRgba8);
  // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
  ASSERT_EQ(picture.levels.size(), 7u);
  EXPECT_EQ(picture.levels[0], pixels);
  for (size_t l = 0; l < 7; ++l) {
    const size_t side = 64u >> l;
    EXPECT_EQ(picture.levels[l].size(), side * side * 4) << l;
  }

  // A grey picture is expanded to opaque RGBA.
  const std::vector<uint8_t> grey = {0, 50, 100, 150, 200, 250};
  const std::vector<uint8_t> grey_png = EncodePng(3, 2, 1, grey);
  ASSERT_TRUE(DecodePng(grey_png.data(), grey_png.size(), picture));
  // 3x2 halves straight to 1x1, so there are two levels. The picture still held the seven of the
  // first decode, which must be gone.
  ASSERT_EQ(picture.levels.size(), 2u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(picture.levels[0][i * 4], grey[i]);
    EXPECT_EQ(picture.levels[0][i * 4 + 1], grey[i]);
    EXPECT_EQ(picture.levels[0][i * 4 + 2], grey[i]);
    EXPECT_EQ(picture.levels[0][i * 4 + 3], 255);
  }

  // Exactly as long as the signature, so the comparison of bytes refuses it and not the length
  // test.
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(DecodePng(junk, sizeof junk, picture));
  EXPECT_TRUE(picture.levels.empty());
  EXPECT_EQ(picture.width, 0u);
}

TEST(DecodePng, RefusesASideAboveTheLimit) {
  const std::vector<uint8_t> row(16385, 128);
  const std::vector<uint8_t> png = EncodePng(16385, 1, 1, row);
  // Starts with a pixel, a size and a format, to show that the refusal clears what was there.
  PackPicture picture{1, 1, kPackRgba8, {{1, 2, 3, 4}}};
  EXPECT_FALSE(DecodePng(png.data(), png.size(), picture));
  EXPECT_TRUE(picture.levels.empty());
  EXPECT_EQ(picture.format, 0u);
}

// Only PNG is decoded. Among the other kinds the decoder knows: a JPEG whose Huffman table
// counts 380 codes (its reader would write them past its 257-entry table) and a 23-byte TGA
// that claims 12110 x 6680 pixels (its reader would fill them from nothing).
TEST(DecodePng, RefusesOtherKindsOfPicture) {
  // Both files are longer than the 8 signature bytes, so they are refused for their content.
  const std::vector<std::vector<uint8_t>> files = {
      {0xFF, 0xD8, 0xFF, 0xC4, 0x0A, 0xBE, 0x00, 0xBE, 0xBE},
      {0x0A, 0x00, 0x0A, 0x47, 0x50, 0x50, 0x0A, 0x47, 0x4E, 0x2F, 0x18, 0x47,
       0x4E, 0x2F, 0x18, 0x1A, 0x18, 0x47, 0x4E, 0x2F, 0x18, 0x1A, 0x00},
  };
  for (const std::vector<uint8_t>& file : files) {
    PackPicture picture;
    EXPECT_FALSE(DecodePng(file.data(), file.size(), picture)) << file.size();
    EXPECT_TRUE(picture.levels.empty());
  }
}

// The CRC-32 that PNG chunks carry, worked bit by bit. 0u - (crc & 1) is all ones when the low bit
// is set and zero otherwise, so the polynomial is mixed in only for a set bit.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Writes length, type, body and CRC, with the numbers high byte first. The length counts the body
// alone, while the CRC covers type and body, which is why start is taken after the length is
// written. type must have four characters.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(v >> s));
  };
  put32(static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put32(Crc32(png.data() + start, png.size() - start));
}

#if defined(__SANITIZE_ADDRESS__)
// Set only around the decode under test, so that allocations made while building the file are not
// counted.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
// Runs inside the allocator, so it must not allocate itself. It keeps a running maximum: a failed
// exchange reloads seen, and the loop ends once the size is stored or another thread has stored
// one at least as large.
void OnMalloc(const volatile void*, size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void OnFree(const volatile void*) {}
#endif

TEST(DecodePng, RefusesAnOversizedHeaderBeforeDecoding) {
  // A small file that claims a 16385 x 16385 grey picture: decoding would first
  // allocate a quarter of a gigabyte for it.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Width and height are 0x00004001, which is 16385, one above the limit; then come 8 bits a
  // sample and colour type 0, grey.
  const std::vector<uint8_t> ihdr = {0, 0, 0x40, 0x01, 0, 0, 0x40, 0x01, 8, 0, 0, 0, 0};
  AppendChunk(png, "IHDR", ihdr);
  // One row of zeros (filter byte included) as a stored zlib block.
  const uint16_t row = 16386;
  // Two bytes of zlib header, then 1 for a final block that is stored uncompressed. Such a block
  // gives its length and the complement of it, low byte first, as the loop below writes them.
  std::vector<uint8_t> idat = {0x78, 0x01, 0x01};
  for (uint16_t v : {row, static_cast<uint16_t>(~row)}) {
    idat.push_back(static_cast<uint8_t>(v & 0xFF));
    idat.push_back(static_cast<uint8_t>(v >> 8));
  }
  idat.resize(idat.size() + row, 0);
  // b reaches 16386, below Adler's modulus of 65521, so no reduction is needed. Unlike the block
  // length, the checksum goes in high byte first.
  const uint32_t adler = uint32_t{row} << 16 | 1;  // of zeros: a stays 1, b counts the bytes
  for (int s = 24; s >= 0; s -= 8) idat.push_back(static_cast<uint8_t>(adler >> s));
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});

#if defined(__SANITIZE_ADDRESS__)
  ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), 0);
  g_watching = true;
#endif
  PackPicture picture;
  EXPECT_FALSE(DecodePng(png.data(), png.size(), picture));
#if defined(__SANITIZE_ADDRESS__)
  g_watching = false;
  // Reading the header needs far less than 1 MiB, while the pixels would need 16385 * 16385 bytes,
  // about 268 million. One early allocation for them would break this bound.
  EXPECT_LT(g_largest.load(), size_t{1} << 20);
#endif
  EXPECT_TRUE(picture.levels.empty());
}

TEST(DecodeDds, FormatsLevelsAndRefusals) {
  // Three base records follow, one for each way a header names its format: by masks in two byte
  // orders, and by a DX10 header. The cases below change a field or two of a copy.
  DdsFields rgb;
  rgb.pixel_flags = 0x40 | 0x1;  // RGB with the alpha flag, which is not looked at
  rgb.four_cc = "\0\0\0\0";
  rgb.bit_count = 32;
  rgb.red_mask = 0xFF;
  rgb.blue_mask = 0xFF0000;
  rgb.data_bytes = 4096;
  DdsFields bgr = rgb;
  bgr.red_mask = 0xFF0000;
  bgr.blue_mask = 0xFF;
  DdsFields dx10;
  dx10.four_cc = "DX10";
  dx10.dx10 = true;
  dx10.dxgi = 99;
  dx10.width = dx10.height = 16;
  dx10.flags |= 0x20000;
  dx10.mip_count = 5;
  dx10.data_bytes = 4096;

  // A format other than 0 together with ok false marks a header that was accepted although level 0
  // did not fit. Format 0 stands for a refusal before anything was written to the picture.
  struct Case {
    const char* what;
    DdsFields fields;
    bool ok;
    uint32_t format;
    size_t levels;
  };
  // Takes the record by value, so a change made for one case does not reach the base record or the
  // next case.
  auto with = [](DdsFields s, auto change) {
    change(s);
    return s;
  };
  const Case cases[] = {
      {"DXT1 without the count flag reads one level",
       with(DdsFields{}, [](DdsFields& s) { s.mip_count = 3, s.data_bytes = 64; }), true, kPackBc1,
       1},
      {"count 0 with the flag reads one level",
       with(DdsFields{}, [](DdsFields& s) { s.flags |= 0x20000, s.data_bytes = 64; }), true,
       kPackBc1, 1},
      {"DXT3 to BC2",
       with(DdsFields{}, [](DdsFields& s) { s.four_cc = "DXT3", s.data_bytes = 16; }), true,
       kPackBc2, 1},
      {"DXT5 to BC3",
       with(DdsFields{}, [](DdsFields& s) { s.four_cc = "DXT5", s.data_bytes = 16; }), true,
       kPackBc3, 1},
      {"count 20 on 4x4 stops after 1x1",
       with(rgb, [](DdsFields& s) { s.flags |= 0x20000, s.mip_count = 20; }), true, kPackRgba8, 3},
      {"count 20 reads at most 15 levels",
       with(bgr,
            [](DdsFields& s) {
              // The levels hold 16384 + 8192 + ... + 1 = 32767 pixels of 4 bytes, 131068 in all,
              // and the file has 131072, so the data does not run out before level 14.
              s.flags |= 0x20000, s.mip_count = 20, s.width = 16384, s.height = 1,
                                  s.data_bytes = 16384 * 8;
            }),
       true, kPackBgra8, 15},
      {"ending halfway through level 3 keeps levels 0 to 2",
       with(rgb,
            [](DdsFields& s) {
              // Levels 0 to 2 take 256, 64 and 16 pixels. Level 3 is 2x2 and needs 4, but only 2
              // are there.
              s.width = s.height = 16, s.flags |= 0x20000, s.mip_count = 5,
              s.data_bytes = (256 + 64 + 16 + 2) * 4;
            }),
       true, kPackRgba8, 3},
      {"DX10 BC7 sRGB as BC7", dx10, true, kPackBc7, 5},
      {"DX10 BGRA sRGB", with(dx10, [](DdsFields& s) { s.dxgi = 91; }), true, kPackBgra8, 5},
      {"too short for level 0", with(rgb, [](DdsFields& s) { s.data_bytes = 63; }), false,
       kPackRgba8, 0},
      {"DX10 array of 6", with(dx10, [](DdsFields& s) { s.array_size = 6; }), false, 0, 0},
      {"DX10 volume", with(dx10, [](DdsFields& s) { s.dimension = 4; }), false, 0, 0},
      {"DX10 format outside the table", with(dx10, [](DdsFields& s) { s.dxgi = 2; }), false, 0, 0},
      {"DX10 without its header", with(dx10, [](DdsFields& s) { s.dx10 = false; }), false, 0, 0},
      {"DXT2", with(DdsFields{}, [](DdsFields& s) { s.four_cc = "DXT2", s.data_bytes = 64; }),
       false, 0, 0},
      {"ATI2", with(DdsFields{}, [](DdsFields& s) { s.four_cc = "ATI2", s.data_bytes = 64; }),
       false, 0, 0},
      {"other masks", with(rgb, [](DdsFields& s) { s.red_mask = 0xFF00; }), false, 0, 0},
      {"24 bits", with(rgb, [](DdsFields& s) { s.bit_count = 24; }), false, 0, 0},
      {"no format flags", with(rgb, [](DdsFields& s) { s.pixel_flags = 0; }), false, 0, 0},
      {"header size", with(rgb, [](DdsFields& s) { s.header_size = 120; }), false, 0, 0},
      {"pixel format size", with(rgb, [](DdsFields& s) { s.pixel_format_size = 24; }), false, 0, 0},
      {"wider than 16384", with(rgb, [](DdsFields& s) { s.width = 16385; }), false, 0, 0},
      {"width 0", with(rgb, [](DdsFields& s) { s.width = 0; }), false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = MakeDds(c.fields);
    // 140 bytes pass the general minimum of 128 but not the 148 that a DX10 file needs, so this
    // reaches the second length test.
    if (c.fields.four_cc == std::string("DX10") && !c.fields.dx10) file.resize(140);
    PackPicture picture;
    EXPECT_EQ(DecodeDds(file.data(), file.size(), picture), c.ok) << c.what;
    EXPECT_EQ(picture.levels.size(), c.levels) << c.what;
    if (c.format != 0) {
      EXPECT_EQ(picture.format, c.format) << c.what;
    }
    // A file too short for level 0 still leaves its size in the picture; the other refusals leave
    // it at 0.
    if (c.ok || c.format != 0) {
      EXPECT_EQ(picture.width, c.fields.width) << c.what;
      EXPECT_EQ(picture.height, c.fields.height) << c.what;
    } else {
      EXPECT_EQ(picture.width, 0u) << c.what;
    }
  }

  // Each level holds its own bytes, one after the other.
  std::vector<uint8_t> file = MakeDds(dx10);
  PackPicture picture;
  ASSERT_TRUE(DecodeDds(file.data(), file.size(), picture));
  EXPECT_EQ(picture.levels[0].size(), 4u * 64);  // 4 rows of 4 blocks of 16 bytes
  EXPECT_EQ(picture.levels[4].size(), 16u);
  // Level 1 starts after 148 bytes of headers and the 256 bytes of level 0.
  EXPECT_TRUE(
      std::equal(picture.levels[1].begin(), picture.levels[1].end(), file.begin() + 148 + 256));

  // The magic is right but nothing follows it, so the length test must refuse it before a header
  // field is read.
  const uint8_t magic_only[] = {'D', 'D', 'S', ' '};
  EXPECT_FALSE(DecodeDds(magic_only, sizeof magic_only, picture));
}

TEST(DdsDxgiFormat, MapsSrgbTwinsToThePlainFormat) {
  // The second half of a pair is the pack format, which has the number of the plain DXGI format.
  // The last four pairs are numbers outside the table and must give 0.
  const std::pair<uint32_t, uint32_t> rows[] = {
      {28, 28}, {29, 28}, {71, 71}, {72, 71}, {74, 74}, {75, 74}, {77, 77}, {78, 77},
      {87, 87}, {91, 87}, {98, 98}, {99, 98}, {0, 0},   {2, 0},   {30, 0},  {88, 0}};
  for (auto [in, out] : rows) EXPECT_EQ(DdsDxgiFormat(in), out) << in;
}

TEST(PictureFiles, LoadFromFiles) {
  const auto folder = TempFolder();
  const std::vector<uint8_t> pixels(8 * 4 * 4, 77);
  WriteFile(folder / "a.png", EncodePng(8, 4, 4, pixels));
  DdsFields dds;
  // Eight bytes are one BC1 block, all that a 4x4 level needs.
  dds.data_bytes = 8;
  WriteFile(folder / "b.dds", MakeDds(dds));
  WriteFile(folder / "empty.png", {});

  PackPicture picture;
  ASSERT_TRUE(LoadPngFile(folder / "a.png", picture));
  // 8x4, 4x2, 2x1 and 1x1: the shorter side stays at 1 while the longer one goes on halving.
  EXPECT_EQ(picture.levels.size(), 4u);
  EXPECT_EQ(picture.levels[0], pixels);
  ASSERT_TRUE(LoadDds(folder / "b.dds", picture));
  EXPECT_EQ(picture.format, kPackBc1);
  // The picture still holds the DDS levels here, so the failed loads that follow must also empty
  // it.
  EXPECT_FALSE(LoadPngFile(folder / "empty.png", picture));
  EXPECT_FALSE(LoadPngFile(folder / "missing.png", picture));
  EXPECT_FALSE(LoadDds(folder / "missing.dds", picture));
  EXPECT_TRUE(picture.levels.empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv::gpu::picture_files_test
