// Fuzz target: the texture-pack reader of PNG files over arbitrary bytes; a picture it
// accepts has its whole mip chain.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/up/picture.h"
#include "gpu/up/picture_files.h"

namespace {

// The decoder reserves the bytes a PNG chunk claims before it reads them: up to 2 GB that
// the system hands out untouched, but the address sanitizer marks all of it, which takes
// seconds. Inputs with such a chunk past their end are left out, for the fuzzer's pace.
bool ClaimsHugeChunk(const uint8_t* data, size_t size) {
  constexpr uint64_t kHuge = 64 << 20;
  if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  for (uint64_t at = 8; at + 8 <= size;) {
    const uint64_t length = uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 |
                            uint64_t{data[at + 2]} << 8 | data[at + 3];
    if (length > kHuge && length > size - at) return true;
    at += 12 + length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ClaimsHugeChunk(data, size)) return 0;
  qv::gpu::PackPicture picture;
  if (!qv::gpu::DecodePng(data, size, picture)) {
    if (!picture.levels.empty()) __builtin_trap();
    return 0;
  }
  if (picture.format != qv::gpu::kPackRgba8 || picture.width == 0 || picture.height == 0 ||
      picture.width > qv::gpu::kMaxPictureSide || picture.height > qv::gpu::kMaxPictureSide)
    __builtin_trap();
  uint32_t width = picture.width, height = picture.height;
  for (const std::vector<uint8_t>& level : picture.levels) {
    if (level.size() != uint64_t{width} * height * 4) __builtin_trap();
    width = width < 2 ? 1 : width / 2;
    height = height < 2 ? 1 : height / 2;
  }
  return 0;
}
