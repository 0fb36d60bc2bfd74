#pragma once
// The backend's summary of the texture bound to one stage for a draw, as the pixel-shader
// key stores it and the shader hooks receive it.

#include <cstdint>

namespace qv::gpu {

struct StageTextureInfo {
  uint8_t dimension = 0;  // 0 none bound, 1 2D, 2 volume, 3 cube map
  uint8_t linear = 0;     // 1: linear rather than swizzled
  uint8_t depthKind = 0;  // 0 colour, 1 24-bit depth, 2 16-bit depth
  uint8_t flags = 0;      // the backend's own flags, copied unchanged
};
static_assert(sizeof(StageTextureInfo) == 4);

}  // namespace qv::gpu
