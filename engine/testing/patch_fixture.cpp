/*
 * Host-side arithmetic gives reference values for cubic patches, and the fixture methods move the
 * same nets in and out of guest memory. A net is sixteen four-float vectors, 256 bytes, stored
 * with point (i, j) at index 4i + j on both sides, so it is copied whole. The bicubic functions
 * share one tensor sum and differ only in the weights they pass; the triangle uses its own sum
 * over part of the net. Evaluation runs in double, so its rounding stays well below that of the
 * float inputs.
 */
#include "engine/testing/patch_fixture.h"

#include <cmath>
#include <cstring>

#include "engine/core/image_data.h"
#include "symbols/table.h"

namespace qv::testing {
namespace {

// The four weights sum to 1 for every t; at t = 0.5 they are 0.125, 0.375, 0.375, 0.125.
std::array<double, 4> Bernstein(double t) {
  const double s = 1 - t;
  return {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
}

// Derivatives of the weights above, by the product rule. They sum to 0, so a net of equal points
// has zero slope; at t = 0 they are -3, 3, 0, 0, that is three times the first edge of the net.
std::array<double, 4> BernsteinDerivative(double t) {
  const double s = 1 - t;
  return {-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t};
}

// The v weights go with the row i and the u weights with the column j. Swapping the two arguments
// would evaluate the transposed net.
std::array<double, 4> Tensor(const HostNet& net, const std::array<double, 4>& bu,
                             const std::array<double, 4>& bv) {
  std::array<double, 4> sum{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int lane = 0; lane < 4; ++lane) sum[lane] += bv[i] * bu[j] * net[4 * i + j][lane];
    }
  }
  return sum;
}

double Factorial(int k) {
  return k <= 1 ? 1 : k * Factorial(k - 1);
}

}  // namespace

std::array<double, 4> HostBicubic(const HostNet& net, double u, double v) {
  return Tensor(net, Bernstein(u), Bernstein(v));
}

std::array<double, 4> HostBicubicDu(const HostNet& net, double u, double v) {
  return Tensor(net, BernsteinDerivative(u), Bernstein(v));
}

std::array<double, 4> HostBicubicDv(const HostNet& net, double u, double v) {
  return Tensor(net, Bernstein(u), BernsteinDerivative(v));
}

// Row i carries the power of v, column j that of u, and k = 3 - i - j that of w. At i = j = k = 1
// the factor is 3!/(1·1·1) = 6. At a corner std::pow(0, 0) gives 1, so only the corner's own point
// remains.
std::array<double, 4> HostTriangle(const HostNet& net, double u, double v) {
  std::array<double, 4> sum{};
  const double w = 1 - u - v;
  for (int i = 0; i <= 3; ++i) {
    for (int j = 0; i + j <= 3; ++j) {
      const int k = 3 - i - j;
      const double weight = Factorial(3) / (Factorial(i) * Factorial(j) * Factorial(k)) *
                            std::pow(v, i) * std::pow(u, j) * std::pow(w, k);
      for (int lane = 0; lane < 4; ++lane) sum[lane] += weight * net[4 * i + j][lane];
    }
  }
  return sum;
}

// Same seed, same net: the generator is plain unsigned arithmetic that wraps.
HostNet SampleNet(uint32_t seed, float w) {
  HostNet net{};
  uint32_t state = seed * 2654435761u + 12345u;
  for (int e = 0; e < 16; ++e) {
    const int i = e / 4;
    const int j = e % 4;
    for (int lane = 0; lane < 3; ++lane) {
      state = state * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly, so jitter lies in [-0.5, 0.5). Lanes 0 and 1 move at
      // most 0.4 from grid points 2 apart, which keeps rows and columns in order, while lane 2
      // spans -1.5 to 1.5.
      const float jitter = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
      const float grid = lane == 0   ? static_cast<float>(j)
                         : lane == 1 ? static_cast<float>(i)
                                     : 0.0f;
      net[e][lane] = 2.0f * grid + jitter * (lane == 2 ? 3.0f : 0.8f);
    }
    net[e][3] = w;
  }
  return net;
}

void PatchFixture::SetUp() {
  ImageFixture::SetUp();
  PlantImageData(LedgerData({game::kPatchFactorThree.address,
                             game::kPatchFactorSix.address,
                             game::kPatchOneThird,
                             game::kFloatOne.address,
                             game::kPatchShortLength,
                             game::kPatchQuadMarker,
                             game::kPatchWeightSixth,
                             game::kPatchWeight5.address,
                             game::kPatchWeight9,
                             game::kPatchWeight18,
                             game::kPatchWeight36th,
                             game::kPatchWeight4.address,
                             game::kPatchWeight10.address,
                             game::kPatchWeight25.address,
                             game::kPatchWeight36,
                             game::kPatchWeight45,
                             game::kPatchWeight81,
                             game::kPatchWeight90.address,
                             game::kPatchWeight162,
                             game::kPatchWeight324}));
}

uint32_t PatchFixture::PlantNet(const HostNet& net) {
  const uint32_t at = Allocate(256, 16);
  WriteNet(at, net);
  return at;
}

void PatchFixture::WriteNet(uint32_t at, const HostNet& net) {
  std::memcpy(mem + at, net.data(), 256);
}

HostNet PatchFixture::ReadNet(uint32_t at) const {
  HostNet net;
  std::memcpy(net.data(), mem + at, 256);
  return net;
}

// 64 words of 4 bytes fill the 256 bytes of a net.
uint32_t PatchFixture::PlantFilled(uint32_t word) {
  const uint32_t at = Allocate(256, 16);
  for (uint32_t k = 0; k < 64; ++k) std::memcpy(mem + at + 4 * k, &word, 4);
  return at;
}

CallResult PatchFixture::CallNamed(std::string_view name,
                                   const std::vector<uint32_t>& stack_words) {
  return CallSymbol(SymbolNamed(name), stack_words);
}

std::vector<uint8_t> PatchFixture::Bytes(uint32_t at, uint32_t size) const {
  return {mem + at, mem + at + size};
}

void PatchFixture::Fill(uint32_t at, uint32_t size, uint8_t value) {
  std::memset(mem + at, value, size);
}

}  // namespace qv::testing
