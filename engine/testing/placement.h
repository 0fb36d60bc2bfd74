#pragma once
// The booted engine with the placement modules' image values planted (the angle factors,
// the zero length and the half-turn threshold), host matrices planted into guest memory
// and read back, and the host products the tests compare with.

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/testing/booted_engine.h"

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

class PlacementFixture : public BootedEngineFixture {
 protected:
  void SetUp() override;

  uint32_t Plant(const HostMatrix& m, uint32_t flags);
  HostMatrix Read(uint32_t m);
  uint32_t PlantVec(const std::array<float, 3>& v);
  // The roots on the dirty-frame list from its head.
  std::vector<uint32_t> Queued();
  std::array<float, 3> ReadVec(uint32_t v);
  static void ExpectNear(const std::array<float, 3>& got, const std::array<float, 3>& want);
  static void ExpectNear(const HostMatrix& got, const HostMatrix& want);
  // Two general matrices with translations.
  static HostMatrix Sample();
  static HostMatrix Sample2();
};

}  // namespace qv::testing
