#pragma once
// The image fixture with the patch tessellator's constants planted (3, 6, 1/3, 1.0, the
// samples-to-net weights, a small shortness threshold and the quad marker 0.0), host nets
// of four-float vectors planted and read back, and the host's direct evaluation of the
// patches the tables describe.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/testing/image_fixture.h"
#include "engine/testing/image_ledger.h"

namespace qv::testing {

using HostVec = std::array<float, 4>;
// P[i][j] at 4 i + j.
using HostNet = std::array<HostVec, 16>;

inline uint32_t FloatWord(float value) {
  return std::bit_cast<uint32_t>(value);
}

// The shortness threshold the fixture plants.
constexpr float kPlantedShortLength = ledger::kPatchShortLength;

// B(u, v) of a bicubic net, lane by lane, in double.
std::array<double, 4> HostBicubic(const HostNet& net, double u, double v);
// ∂B/∂u and ∂B/∂v.
std::array<double, 4> HostBicubicDu(const HostNet& net, double u, double v);
std::array<double, 4> HostBicubicDv(const HostNet& net, double u, double v);
// T(u, v) of a cubic triangle (entries with i + j <= 3).
std::array<double, 4> HostTriangle(const HostNet& net, double u, double v);

// A net of varied values with w words set to `w`.
HostNet SampleNet(uint32_t seed, float w = 0.0f);

class PatchFixture : public ImageFixture {
 protected:
  void SetUp() override;

  uint32_t PlantNet(const HostNet& net);
  void WriteNet(uint32_t at, const HostNet& net);
  HostNet ReadNet(uint32_t at) const;
  // A 256-byte table every word of which holds `word`.
  uint32_t PlantFilled(uint32_t word);

  // A call at a function's table address by its name.
  CallResult CallNamed(std::string_view name, const std::vector<uint32_t>& stack_words);
  std::vector<uint8_t> Bytes(uint32_t at, uint32_t size) const;
  void Fill(uint32_t at, uint32_t size, uint8_t value);
};

}  // namespace qv::testing
