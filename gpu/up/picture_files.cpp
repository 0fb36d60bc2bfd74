/*
 * Checks the claims of a picture's header before any pixel is stored, then fills a PackPicture
 * level by level. The two file loaders read the whole file into memory and hand it to the matching
 * byte decoder, so every format rule lives in DecodePng and DecodeDds. The PNG path stores one
 * decoded level and lets BuildMipChain make the rest; the DDS path copies the levels it finds as
 * they stand. No state outlives a call, and a false result can leave size and format set when a
 * DDS header passed but its first level did not fit.
 */
#include "gpu/up/picture_files.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <vector>

#include <stb_image.h>

namespace qv::gpu {
namespace {

// Opening at the end makes tellg give the file's size. An empty file and a failed tellg (-1) are
// both refused by the one test, before the cast to size_t could turn -1 into a huge size.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size <= 0) return false;
  bytes.resize(static_cast<size_t>(size));
  file.seekg(0);
  return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Takes 64 bits so that stb's int and a DDS uint32_t both arrive unchanged: a width of 0xFFFFFFFF
// stays 4294967295 and is refused.
bool SideInRange(int64_t side) {
  return side >= 1 && side <= kMaxPictureSide;
}

// Copies rather than casts, since p may be unaligned. The value has the host's byte order, which
// must be little-endian to match DDS.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Packs the first character lowest, the way Load32 reads it from a file: "DXT1" becomes
// 0x31545844. The array of 5 counts the closing zero.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// Offsets of the DDS file: magic, the 124-byte header, the optional DX10 header.
constexpr size_t kDdsHeaderSize = 4;
constexpr size_t kDdsFlags = 8;
constexpr size_t kDdsHeight = 12;
constexpr size_t kDdsWidth = 16;
constexpr size_t kDdsMipCount = 28;
constexpr size_t kDdsPixelFormatSize = 76;
constexpr size_t kDdsPixelFlags = 80;
constexpr size_t kDdsFourCc = 84;
constexpr size_t kDdsBitCount = 88;
constexpr size_t kDdsRedMask = 92;
constexpr size_t kDdsBlueMask = 100;
constexpr size_t kDdsDxgiFormat = 128;
constexpr size_t kDdsResourceDimension = 132;
constexpr size_t kDdsArraySize = 140;
constexpr size_t kDdsData = 128;
constexpr size_t kDdsDx10Data = 148;

constexpr uint32_t kDdsMipCountFlag = 0x20000;
constexpr uint32_t kDdsFourCcFlag = 0x4;
constexpr uint32_t kDdsRgbFlag = 0x40;
// The full chain of the largest side: 16384 is 2 to the 14th, so levels 0 to 14 bring it down to
// 1.
constexpr uint32_t kMaxDdsLevels = 15;

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

uint32_t DdsDxgiFormat(uint32_t dxgi) {
  switch (dxgi) {
    case 28:
    case 29:
      return kPackRgba8;
    case 71:
    case 72:
      return kPackBc1;
    case 74:
    case 75:
      return kPackBc2;
    case 77:
    case 78:
      return kPackBc3;
    case 87:
    case 91:
      return kPackBgra8;
    case 98:
    case 99:
      return kPackBc7;
    default:
      return 0;
  }
}

bool DecodePng(const uint8_t* bytes, size_t length, PackPicture& out) {
  out = PackPicture{};
  // stb_image takes the length as an int, so a longer buffer cannot be passed on.
  if (length == 0 || length > INT_MAX) return false;
  // The decoder reads more than PNG; a pack picture is a PNG or nothing.
  if (length < sizeof kPngSignature || std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0)
    return false;
  const int size = static_cast<int>(length);
  // The header's size is checked before anything is decoded: a small file can ask for a
  // picture far larger than the limit.
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, size, &w, &h, &channels)) return false;
  if (!SideInRange(w) || !SideInRange(h)) return false;
  stbi_uc* pixels = stbi_load_from_memory(bytes, size, &w, &h, &channels, 4);
  if (pixels == nullptr) return false;
  // The load wrote w and h anew, so they are tested again before they set the size of the copy
  // below.
  if (!SideInRange(w) || !SideInRange(h)) {
    stbi_image_free(pixels);
    return false;
  }
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.format = kPackRgba8;
  out.levels.emplace_back(pixels, pixels + size_t{out.width} * out.height * 4);
  stbi_image_free(pixels);
  BuildMipChain(out);
  return true;
}

bool LoadPngFile(const std::filesystem::path& path, PackPicture& out) {
  out = PackPicture{};
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  return DecodePng(bytes.data(), bytes.size(), out);
}

bool DecodeDds(const uint8_t* bytes, size_t length, PackPicture& out) {
  out = PackPicture{};
  if (length < 128 || std::memcmp(bytes, "DDS ", 4) != 0) return false;
  if (Load32(bytes + kDdsHeaderSize) != 124 || Load32(bytes + kDdsPixelFormatSize) != 32) {
    return false;
  }
  uint32_t level_count = 1;
  if (Load32(bytes + kDdsFlags) & kDdsMipCountFlag) {
    level_count = Load32(bytes + kDdsMipCount);
    if (level_count == 0) level_count = 1;
  }
  // A larger count is cut, not refused; the loop below also ends at 1x1 or where the data ends.
  if (level_count > kMaxDdsLevels) level_count = kMaxDdsLevels;
  const uint32_t height = Load32(bytes + kDdsHeight);
  const uint32_t width = Load32(bytes + kDdsWidth);

  const uint32_t pixel_flags = Load32(bytes + kDdsPixelFlags);
  uint32_t format = 0;
  size_t data = kDdsData;
  if (pixel_flags & kDdsFourCcFlag) {
    const uint32_t code = Load32(bytes + kDdsFourCc);
    if (code == FourCc("DX10")) {
      // The general length test covers 128 bytes only; the fields read next reach up to byte 144.
      if (length < kDdsDx10Data) return false;
      format = DdsDxgiFormat(Load32(bytes + kDdsDxgiFormat));
      if (format == 0) return false;
      // Only a 2D texture (dimension 3) with a single element passes; an array size of 0 is taken
      // as one.
      if (Load32(bytes + kDdsResourceDimension) != 3 || Load32(bytes + kDdsArraySize) > 1) {
        return false;
      }
      data = kDdsDx10Data;
    } else if (code == FourCc("DXT1")) {
      format = kPackBc1;
    } else if (code == FourCc("DXT3")) {
      format = kPackBc2;
    } else if (code == FourCc("DXT5")) {
      format = kPackBc3;
    } else {
      return false;
    }
  } else if ((pixel_flags & kDdsRgbFlag) && Load32(bytes + kDdsBitCount) == 32) {
    const uint32_t red = Load32(bytes + kDdsRedMask), blue = Load32(bytes + kDdsBlueMask);
    if (red == 0xFF0000 && blue == 0xFF) {
      format = kPackBgra8;
    } else if (red == 0xFF && blue == 0xFF0000) {
      format = kPackRgba8;
    } else {
      return false;
    }
  } else {
    return false;
  }
  if (!SideInRange(width) || !SideInRange(height)) return false;

  out.width = width;
  out.height = height;
  out.format = format;
  size_t at = data;
  for (uint32_t i = 0; i < level_count; ++i) {
    const uint32_t lw = std::max(1u, width >> i), lh = std::max(1u, height >> i);
    const uint64_t size = uint64_t{PackRowPitch(format, lw)} * PackRowCount(format, lh);
    // at never passes length, because data was covered by the length tests and each step adds a
    // size that fitted, so the subtraction cannot wrap. A level cut short ends the chain and the
    // whole levels before it are kept.
    if (length - at < size) break;
    out.levels.emplace_back(bytes + at, bytes + at + size);
    at += size;
    if (lw == 1 && lh == 1) break;
  }
  return !out.levels.empty();
}

bool LoadDds(const std::filesystem::path& path, PackPicture& out) {
  out = PackPicture{};
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  return DecodeDds(bytes.data(), bytes.size(), out);
}

}  // namespace qv::gpu
