/*
 * Bends each level of the gamma ramp by a power curve and packs the results as texels, noting
 * whether any differs from its index.
 */
#include "gpu/core/gamma_table.h"

#include <algorithm>
#include <cmath>

namespace qv::gpu {

uint8_t BrightenedLevel(uint8_t value, float brightness) {
  if (brightness > 0.999f && brightness < 1.001f) return value;
  // The lower limit also keeps a brightness of 0 from dividing by zero.
  const float exponent = brightness > 2.0f ? 0.5f : 1.0f / std::max(brightness, 0.5f);
  return static_cast<uint8_t>(
      std::lroundf(255.0f * std::pow(static_cast<float>(value) / 255.0f, exponent)));
}

bool FillGammaTexels(const uint8_t* ramp, float brightness, uint8_t texels[1024]) {
  bool identity = true;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* texel = texels + i * 4;
    // The ramp stores red first, the texel blue first.
    texel[0] = BrightenedLevel(ramp[512 + i], brightness);
    texel[1] = BrightenedLevel(ramp[256 + i], brightness);
    texel[2] = BrightenedLevel(ramp[i], brightness);
    texel[3] = 255;
    identity = identity && texel[0] == i && texel[1] == i && texel[2] == i;
  }
  return !identity;
}

}  // namespace qv::gpu
