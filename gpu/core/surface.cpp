/*
 * Decodes the guest's five-word resource headers into SurfaceDesc records and computes the sizes
 * of their levels and faces. DecodeResourceHeader fills a local record from the header words and
 * the format table, then hands it out only if SizesFit32 accepts it. The size arithmetic is done
 * in 64 bits, and the SurfaceDesc methods narrow the results to 32. That narrowing loses nothing
 * for a record that passed SizesFit32, but a record built by hand has not been through that check.
 */
#include "gpu/core/surface.h"

#include <array>
#include <cstring>

#include "gpu/shadergen/hash.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

constexpr XboxFormat kUnknown = {"unknown", 32, false, false, false, FormatKind::kUnlisted};

struct Row {
  uint8_t code;
  XboxFormat format;
};

constexpr FormatKind C = FormatKind::kColor;
constexpr FormatKind Z = FormatKind::kDepth;

constexpr Row kRows[] = {
    {0x00, {"L8", 8, true, false, false, C}},
    {0x01, {"AL8", 8, true, false, false, C}},
    {0x02, {"A1R5G5B5", 16, true, false, false, C}},
    {0x03, {"X1R5G5B5", 16, true, false, false, C}},
    {0x04, {"A4R4G4B4", 16, true, false, false, C}},
    {0x05, {"R5G6B5", 16, true, false, false, C}},
    {0x06, {"A8R8G8B8", 32, true, false, false, C}},
    {0x07, {"X8R8G8B8", 32, true, false, false, C}},
    {0x0B, {"P8", 8, true, false, false, C}},
    {0x0C, {"DXT1", 8, false, true, false, FormatKind::kDxt1}},
    {0x0E, {"DXT3", 16, false, true, false, FormatKind::kDxt3}},
    {0x0F, {"DXT5", 16, false, true, false, FormatKind::kDxt5}},
    {0x10, {"LIN_A1R5G5B5", 16, false, false, false, C}},
    {0x11, {"LIN_R5G6B5", 16, false, false, false, C}},
    {0x12, {"LIN_A8R8G8B8", 32, false, false, false, C}},
    {0x13, {"LIN_L8", 8, false, false, false, C}},
    {0x16, {"LIN_R8B8", 16, false, false, false, C}},
    {0x17, {"LIN_G8B8", 16, false, false, false, C}},
    {0x19, {"A8", 8, true, false, false, C}},
    {0x1A, {"A8L8", 16, true, false, false, C}},
    {0x1B, {"LIN_AL8", 8, false, false, false, C}},
    {0x1C, {"LIN_X1R5G5B5", 16, false, false, false, C}},
    {0x1D, {"LIN_A4R4G4B4", 16, false, false, false, C}},
    {0x1E, {"LIN_X8R8G8B8", 32, false, false, false, C}},
    {0x1F, {"LIN_A8", 8, false, false, false, C}},
    {0x20, {"LIN_A8L8", 16, false, false, false, C}},
    {0x24, {"YUY2", 16, false, false, false, C}},
    {0x25, {"UYVY", 16, false, false, false, C}},
    {0x27, {"L6V5U5", 16, true, false, false, C}},
    {0x28, {"V8U8", 16, true, false, false, C}},
    {0x29, {"R8B8", 16, true, false, false, C}},
    {0x2A, {"D24S8", 32, true, false, true, Z}},
    {0x2B, {"F24S8", 32, true, false, true, Z}},
    {0x2C, {"D16", 16, true, false, true, Z}},
    {0x2D, {"F16", 16, true, false, true, Z}},
    {0x2E, {"LIN_D24S8", 32, false, false, true, Z}},
    {0x2F, {"LIN_F24S8", 32, false, false, true, Z}},
    {0x30, {"LIN_D16", 16, false, false, true, Z}},
    {0x31, {"LIN_F16", 16, false, false, true, Z}},
    {0x32, {"L16", 16, true, false, false, C}},
    {0x33, {"V16U16", 32, true, false, false, C}},
    {0x35, {"LIN_L16", 16, false, false, false, C}},
    {0x36, {"LIN_V16U16", 32, false, false, false, C}},
    {0x37, {"LIN_L6V5U5", 16, false, false, false, C}},
    {0x38, {"R5G5B5A1", 16, true, false, false, C}},
    {0x39, {"R4G4B4A4", 16, true, false, false, C}},
    {0x3A, {"A8B8G8R8", 32, true, false, false, C}},
    {0x3B, {"B8G8R8A8", 32, true, false, false, C}},
    {0x3C, {"R8G8B8A8", 32, true, false, false, C}},
    {0x3D, {"LIN_R5G5B5A1", 16, false, false, false, C}},
    {0x3E, {"LIN_R4G4B4A4", 16, false, false, false, C}},
    {0x3F, {"LIN_A8B8G8R8", 32, false, false, false, C}},
    {0x40, {"LIN_B8G8R8A8", 32, false, false, false, C}},
    {0x41, {"LIN_R8G8B8A8", 32, false, false, false, C}},
};
static_assert(sizeof kRows / sizeof kRows[0] == 54);

// Every slot gets kUnknown first, because a value-initialised record would have a null name and
// the kind kColor. The row order does not matter, but if two rows shared a code, the later one
// would win.
constexpr std::array<XboxFormat, 256> MakeTable() {
  std::array<XboxFormat, 256> table{};
  for (auto& f : table) f = kUnknown;
  for (const Row& row : kRows) table[row.code] = row.format;
  return table;
}

constexpr std::array<XboxFormat, 256> kTable = MakeTable();

// The guest resource header: five little-endian words, read without alignment needs.
class ResourceHeaderView {
 public:
  static constexpr uint32_t kCommonOffset = 0;
  static constexpr uint32_t kDataOffset = 4;
  [[maybe_unused]] static constexpr uint32_t kLockOffset = 8;
  static constexpr uint32_t kFormatOffset = 12;
  static constexpr uint32_t kSizeOffset = 16;
  [[maybe_unused]] static constexpr uint32_t kBytes = 20;

  explicit ResourceHeaderView(const uint8_t* at) : at_(at) {}
  uint32_t common() const { return Load(kCommonOffset); }
  uint32_t data() const { return Load(kDataOffset); }
  uint32_t format() const { return Load(kFormatOffset); }
  uint32_t size() const { return Load(kSizeOffset); }

 private:
  uint32_t Load(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, at_ + offset, sizeof v);
    return v;
  }
  const uint8_t* at_;
};

// Bit 16 is left out of the mask, so types 4 and 5 both match: 0x50000 & 0x60000 is 0x40000.
constexpr uint32_t kTypeMask = 0x60000;
constexpr uint32_t kTextureOrSurface = 0x40000;
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

// Shifting a 32-bit value by 32 or more is undefined, hence the test on the level. A side never
// drops below one texel: 5 at level 1 gives 2, at level 3 gives 1.
uint64_t Shrunk(uint32_t size, uint32_t level) {
  uint64_t v = level >= 32 ? 0 : size >> level;
  return v == 0 ? 1 : v;
}

// Partly filled blocks count whole: 5 texels need 2 blocks.
uint64_t Blocks(uint64_t texels) {
  uint64_t b = (texels + 3) / 4;
  return b == 0 ? 1 : b;
}

uint32_t LoadCell(const uint32_t* cell) {
  uint32_t v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}

}  // namespace

const XboxFormat& XboxFormatInfo(uint32_t code) {
  return code < 256 ? kTable[code] : kUnknown;
}

// A linear level is height times pitch at every level, with no shrinking and no depth. For block
// formats the bits field holds bytes per block, so DXT1 at 256x256 takes 8 * 64 * 64 = 32768
// bytes.
uint64_t LevelSize64(const SurfaceDesc& desc, uint32_t level) {
  const XboxFormat& f = XboxFormatInfo(desc.format);
  if (desc.linear) return uint64_t{desc.height} * desc.pitch;
  uint64_t w = Shrunk(desc.width, level), h = Shrunk(desc.height, level);
  uint64_t d = Shrunk(desc.depth, level);
  if (f.compressed) return d * f.bits_per_texel * Blocks(w) * Blocks(h);
  return f.bits_per_texel * w * h * d / 8;
}

uint64_t LevelOffset64(const SurfaceDesc& desc, uint32_t level) {
  if (desc.linear) return uint64_t{level} * desc.height * desc.pitch;
  // From level 32 on every side is 1 texel, so those levels all have the last size.
  const uint32_t summed = level < 32 ? level : 32;
  uint64_t offset = 0;
  for (uint32_t l = 0; l < summed; ++l) offset += LevelSize64(desc, l);
  // The remaining levels are multiplied rather than looped over, so a huge level number costs no
  // more than 32 steps.
  return offset + uint64_t{level - summed} * LevelSize64(desc, 32);
}

// Faces are padded up to a multiple of 128 bytes: 84 bytes of levels become 128.
uint64_t FaceSize64(const SurfaceDesc& desc) {
  if (desc.levels == 0) return 0;
  uint64_t sum = LevelOffset64(desc, desc.levels);
  return (sum + 127) & ~uint64_t{127};
}

// Only cube maps include the face padding; other records give the plain sum of their levels.
uint64_t ByteSize64(const SurfaceDesc& desc) {
  if (desc.cube) return 6 * FaceSize64(desc);
  return LevelOffset64(desc, desc.levels);
}

bool SizesFit32(const SurfaceDesc& desc) {
  // Each level is at most as large as level 0, so the whole and the largest converted
  // level bound every other size.
  if (ByteSize64(desc) > kMax32 || FaceSize64(desc) > kMax32) return false;
  const XboxFormat& f = XboxFormatInfo(desc.format);
  if (f.compressed) return true;
  uint64_t d = desc.linear ? 1 : Shrunk(desc.depth, 0);
  // Conversion writes 4 bytes per texel, which can exceed the guest size. A 32768x32768 8-bit
  // texture is 1 GB in the guest but 4 GB converted, one byte over the limit. Block formats
  // returned earlier because their blocks are not expanded.
  return uint64_t{desc.width} * desc.height * d * 4 <= kMax32;
}

uint32_t SurfaceDesc::LevelSize(uint32_t level) const {
  return static_cast<uint32_t>(LevelSize64(*this, level));
}
uint32_t SurfaceDesc::LevelOffset(uint32_t level) const {
  return static_cast<uint32_t>(LevelOffset64(*this, level));
}
uint32_t SurfaceDesc::FaceSize() const {
  return static_cast<uint32_t>(FaceSize64(*this));
}
uint64_t SurfaceDesc::Hash(const uint8_t* texels, const uint8_t* palette) const {
  // The shape goes into the seed, so equal bytes under another format or size start from a
  // different seed. The address is not part of it.
  const uint64_t seed =
      uint64_t{format} | uint64_t{width} << 8 | uint64_t{height} << 24 | uint64_t{levels} << 40;
  const uint64_t room = memory::kSpaceSize - address;
  const uint64_t size = ByteSize64(*this);
  // Null texels give a length of 0, which leaves only the seed and the palette to tell records
  // apart.
  const uint64_t length = texels == nullptr ? 0 : (size > room ? room : size);
  uint64_t h = Hash64(texels, length, seed);
  // The texel hash seeds the palette hash, so the result depends on both.
  if (palette != nullptr) h = Hash64(palette, 1024, h);
  return h;
}

// The cube flag is tested first because a cube map normally has depth 1. Depth 0, the default,
// counts as 2D.
uint32_t SurfaceDesc::Dimension() const {
  if (cube) return 3;
  return depth < 2 ? 1 : 2;
}

uint32_t SurfaceDesc::ByteSize() const {
  return static_cast<uint32_t>(ByteSize64(*this));
}

bool DecodeResourceHeader(const uint8_t* mem, uint32_t header_address, SurfaceDesc& desc) {
  if (header_address == 0) return false;
  ResourceHeaderView header(mem + header_address);
  if ((header.common() & kTypeMask) != kTextureOrSurface) return false;

  // For example, 0x06890620 is format 6, 2 dimensions, 9 levels, width 1 << 8 and height 1 << 6.
  const uint32_t format_word = header.format();
  const uint32_t size_word = header.size();
  SurfaceDesc d;
  d.address = memory::PhysicalToVirtual(header.data());
  d.format = (format_word >> 8) & 0xFF;
  d.cube = (format_word & 0x4) != 0;
  d.levels = (format_word >> 16) & 0xF;
  if (d.levels == 0) d.levels = 1;
  // A nonzero size word gives exact sides, each stored less one, and replaces the exponents. With
  // 639, 479 and 39 in its fields the surface is 640x480 with a pitch of 39 * 64 + 64 = 2560
  // bytes. It is linear with one level whatever its format code says.
  if (size_word != 0) {
    d.width = (size_word & 0xFFF) + 1;
    d.height = ((size_word >> 12) & 0xFFF) + 1;
    d.pitch = (size_word >> 24) * 64 + 64;
    d.depth = 1;
    d.levels = 1;
    d.linear = true;
  } else {
    const uint32_t log_width = (format_word >> 20) & 0xF;
    d.width = 1u << log_width;
    d.height = 1u << ((format_word >> 24) & 0xF);
    d.depth = ((format_word >> 4) & 0xF) == 3 ? 1u << (format_word >> 28) : 1;
    const XboxFormat& f = XboxFormatInfo(d.format);
    // Unlisted codes are neither swizzled nor compressed, so they decode as linear.
    d.linear = !f.swizzled && !f.compressed;
    d.pitch = (uint32_t{f.bits_per_texel} << log_width) >> 3;
  }
  // This must come after all fields are set, since the sizes depend on every branch above.
  if (!SizesFit32(d)) return false;
  desc = d;
  return true;
}

bool DecodeResourceHeaderAt(const uint8_t* mem, const uint32_t* cell, SurfaceDesc& desc) {
  uint32_t address = LoadCell(cell);
  return address != 0 && DecodeResourceHeader(mem, address, desc);
}

void SurfaceSize(const uint8_t* mem, const uint32_t* cell, uint32_t& width, uint32_t& height) {
  SurfaceDesc desc;
  if (DecodeResourceHeaderAt(mem, cell, desc)) {
    width = desc.width;
    height = desc.height;
  } else {
    width = 640;
    height = 480;
  }
}

// Swizzled codes without a case, depth ones included, become 0x1E. Linear, compressed and unlisted
// codes come back unchanged.
uint32_t LinearColorFormat(uint32_t code) {
  switch (code) {
    case 0x02:
      return 0x10;
    case 0x03:
      return 0x1C;
    case 0x05:
      return 0x11;
    case 0x06:
      return 0x12;
    case 0x07:
      return 0x1E;
    default:
      return XboxFormatInfo(code).swizzled ? 0x1E : code;
  }
}

// Each swizzled depth code lies 4 below its linear twin: 0x2A becomes 0x2E and 0x2D becomes 0x31.
// Linear depth codes stay as they are, and everything else becomes 0x2E.
uint32_t LinearDepthFormat(uint32_t code) {
  if (code >= 0x2A && code <= 0x2D) return code + 4;
  return XboxFormatInfo(code).isDepth ? code : 0x2E;
}

}  // namespace qv::gpu
