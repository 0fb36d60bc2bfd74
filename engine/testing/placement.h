#pragma once
// Host matrices as the placement tests write them (planted into guest memory and read back
// by the booted engine fixture) and the host products they compare with.

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace qv::testing {

struct HostMatrix {
  std::array<std::array<float, 3>, 4> rows{};  // right, up, at, position
  uint32_t flags = 0;

  static HostMatrix Identity() {
    HostMatrix m;
    m.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    return m;
  }
  // The rows only: the flag word is checked on its own.
  friend bool operator==(const HostMatrix& a, const HostMatrix& b) { return a.rows == b.rows; }
};

// a b in floats, a applied first.
HostMatrix HostProduct(const HostMatrix& a, const HostMatrix& b);
// count points, 3 floats each, through m; kept scalar like the guest code.
void HostTransformPoints(float* out, const float* in, uint32_t count, const HostMatrix& m);

inline uint32_t Word(float value) {
  return std::bit_cast<uint32_t>(value);
}
// The same, by the name the scene, collision and morph tests use.
inline uint32_t Bits(float value) {
  return Word(value);
}

}  // namespace qv::testing
