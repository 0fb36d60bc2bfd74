#pragma once
// The host's loop of a point-array transform, kept scalar as the guest code is: the oracle
// of the vector tests and the baseline of the transform benchmark.

#include <cstdint>

namespace qv::testing {

// m: right, up, at and position, three floats each.
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
inline void HostTransformPoints(float* out, const float* in, uint32_t count, const float m[12]) {
  for (uint32_t i = 0; i < count; ++i) {
    const float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
    for (int c = 0; c < 3; ++c) out[3 * i + c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
  }
}
#pragma GCC pop_options

}  // namespace qv::testing
