#pragma once
// The screen pass's parameter block and the keys of the internal passes' shaders
// (screen_pass.cpp).

#include <cstdint>

namespace qv::gpu {

// The screen pass's parameter block: eight float4, read at b1 (and b0).
struct ScreenPassParams {
  float uvrect[4];
  float opts[4];
  float sharp[4];
  float hdr[4];
  float look[4];
  float look2[4];
  float shade[4];
  float light[4];
};
static_assert(sizeof(ScreenPassParams) == 128);

// The default block for a source of the size, with or without the gamma table and the colour
// look.
void MakeScreenPassParams(ScreenPassParams& params, uint32_t width, uint32_t height, bool gamma,
                          bool look);

// The keys of the internal passes' shaders.
constexpr uint64_t kScreenPassVertexKey = 0xB117000B;
constexpr uint64_t kScreenPassPixelKey = 0xB117000C;
constexpr uint64_t kCarryKeyBase = 0x4D53555000000000ull;
constexpr uint64_t CarryShaderKey(uint32_t kind, bool pixel) {
  return kCarryKeyBase + (0xC000u | (kind << 12)) + (pixel ? 2 : 1);
}

}  // namespace qv::gpu
