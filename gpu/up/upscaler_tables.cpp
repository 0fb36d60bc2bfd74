/*
 * Plain lookups and arithmetic with no shared state, where an input outside a table or range falls
 * back to a fixed or limit value.
 */
#include "gpu/up/upscaler_tables.h"

#include <algorithm>
#include <cmath>

namespace qv::gpu::up {

float RenderScale(uint32_t quality) {
  constexpr float kScales[] = {1.0f, 1.5f, 1.7f, 2.0f};
  return quality < 4 ? kScales[quality] : 3.0f;
}

const char* KindName(uint32_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::kFsr:
      return "FSR";
    case Kind::kDlss:
      return "DLSS";
    case Kind::kXess:
      return "XeSS";
    default:
      return "off";
  }
}

uint32_t DefaultJitterPhaseCount(uint32_t render_width, uint32_t output_width) {
  const float r = static_cast<float>(render_width == 0 ? 1 : render_width);
  // From 1280 to 1920, x is 1.5 and 8 x 2.25 gives 18.
  const float x = static_cast<float>(output_width) / r;
  const float n = std::ceil(8.0f * x * x);
  if (!(n >= 9.0f)) return 8;
  // 4294967040 is the largest float below 2^32; converting a larger one to uint32_t would be
  // undefined.
  return n >= 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(n);
}

uint32_t DlssMode(uint32_t quality) {
  constexpr uint32_t kModes[] = {6, 3, 2, 1, 4};
  return kModes[std::min(quality, 4u)];
}

uint32_t XessPreset(uint32_t quality) {
  constexpr uint32_t kPresets[] = {106, 104, 103, 102, 100};
  return kPresets[std::min(quality, 4u)];
}

uint32_t FramesToGenerate(int32_t frames_setting) {
  // Clamping first keeps the subtraction from going negative: -3 becomes 2, then 1.
  return static_cast<uint32_t>(std::clamp(frames_setting, 2, 4) - 1);
}

}  // namespace qv::gpu::up
