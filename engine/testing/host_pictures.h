#pragma once
// The resampler's area-averaging filter on host arrays, step for step in single precision
// and kept scalar like the guest code: the tests' oracle and the benchmark's baseline.

#include <cstdint>
#include <vector>

namespace qv::testing {

struct ResampleScales {
  float channel = 1.0f / 255.0f;
  float fixed_to_float = 1.0f / 65536.0f;
  float float_to_fixed = 65536.0f;
  float numerator = 1.0f;
  float out_scale = 255.0f;
  float out_bias = 0.5f;
};

// 32-bit pixels, rows of width x 4 bytes.
std::vector<uint8_t> HostResample(const std::vector<uint8_t>& source, int width, int height,
                                  int out_width, int out_height, const ResampleScales& s);

}  // namespace qv::testing
