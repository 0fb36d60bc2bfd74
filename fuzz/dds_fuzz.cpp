// Fuzz target: the texture-pack reader of DDS files over arbitrary bytes; every level it
// keeps holds its rows whole, and level 0 goes through the conversion to RGBA8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/up/picture.h"
#include "gpu/up/picture_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::gpu::PackPicture picture;
  if (!qv::gpu::DecodeDds(data, size, picture)) return 0;
  if (picture.levels.empty() || !qv::gpu::IsPackPixelFormat(picture.format) ||
      picture.width > qv::gpu::kMaxPictureSide || picture.height > qv::gpu::kMaxPictureSide)
    __builtin_trap();
  for (size_t i = 0; i < picture.levels.size(); ++i) {
    const uint32_t width = std::max(1u, picture.width >> i);
    const uint32_t height = std::max(1u, picture.height >> i);
    if (picture.levels[i].size() != uint64_t{qv::gpu::PackRowPitch(picture.format, width)} *
                                        qv::gpu::PackRowCount(picture.format, height))
      __builtin_trap();
  }
  std::vector<uint8_t> rgba;
  qv::gpu::DecodeToRgba8(picture.format, picture.width, picture.height, picture.levels[0], rgba);
  return 0;
}
