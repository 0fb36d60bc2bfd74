/*
 * Computes expected matrix results on the host and moves matrices and vectors between host and
 * guest memory. A test plants its inputs, reads guest results back and compares them with the
 * host's within a tolerance. Plant and Read must keep to one layout: four 16-byte rows of three
 * floats, with the flag word closing the first row.
 */
#include "engine/testing/placement.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/host_transform.h"
#include "engine/testing/image_ledger.h"
#include "engine/transforms/frames.h"

namespace qv::testing {

HostMatrix HostProduct(const HostMatrix& a, const HostMatrix& b) {
  HostMatrix p;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Points are row vectors, so only the position row also takes b's position: a moving by (1,
      // 0, 0), then b by (0, 5, 0), gives (1, 5, 0).
      p.rows[r][c] = a.rows[r][0] * b.rows[0][c] + a.rows[r][1] * b.rows[1][c] +
                     a.rows[r][2] * b.rows[2][c] + (r == 3 ? b.rows[3][c] : 0.0f);
    }
  }
  return p;
}

void HostTransformPoints(float* out, const float* in, uint32_t count, const HostMatrix& m) {
  float rows[12];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) rows[3 * r + c] = m.rows[r][c];
  }
  HostTransformPoints(out, in, count, rows);
}

uint32_t BootedEngineFixture::Plant(const HostMatrix& m, uint32_t flags) {
  uint8_t bytes[64 + 16] = {};
  for (int r = 0; r < 4; ++r) std::memcpy(bytes + 16 * r, m.rows[r].data(), 12);
  std::memcpy(bytes + 12, &flags, 4);
  // 16-byte aligned, as pooled matrices are.
  const uint32_t at = PlantBytes(bytes, sizeof bytes);
  // The 16 spare bytes leave room for the shift: 0x1004 becomes 0x1010, and the worst case, 15 +
  // 64 bytes, still fits in 80.
  const uint32_t aligned = (at + 15) & ~15u;
  for (uint32_t i = 0; i < 64; ++i) env().Store<u8>(aligned + i, bytes[i]);
  return aligned;
}

HostMatrix BootedEngineFixture::Read(uint32_t m) {
  HostMatrix h;
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 3; ++c) h.rows[r][c] = env().Load<f32>(m + 16 * r + 4 * c);
  }
  h.flags = env().Load<u32>(m + 12);
  return h;
}

uint32_t BootedEngineFixture::PlantVec(const std::array<float, 3>& v) {
  return PlantBytes(v.data(), 12);
}

std::vector<uint32_t> BootedEngineFixture::Queued() {
  std::vector<uint32_t> roots;
  // The list is circular, so the walk ends on coming back to the head; a head that points at
  // itself gives an empty result.
  for (uint32_t n = env().Load<u32>(game::kDirtyFrames); n != game::kDirtyFrames;
       n = env().Load<u32>(n)) {
    roots.push_back(n - game::kFrameDirtyLinkOffset);
  }
  return roots;
}

std::array<float, 3> BootedEngineFixture::ReadVec(uint32_t v) {
  return {env().Load<f32>(v), env().Load<f32>(v + 4), env().Load<f32>(v + 8)};
}

void BootedEngineFixture::ExpectNear(const std::array<float, 3>& got,
                                     const std::array<float, 3>& want) {
  for (int i = 0; i < 3; ++i) {
    // Relative above 1, absolute below: a want of -20 allows 2e-4, one of 0.3 allows 1e-5.
    EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << "component " << i;
  }
}

void BootedEngineFixture::ExpectNear(const HostMatrix& got, const HostMatrix& want) {
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(::testing::Message() << "row " << r);
    ExpectNear(got.rows[r], want.rows[r]);
  }
}

HostMatrix BootedEngineFixture::Sample() {
  HostMatrix m;
  // The axes are neither unit length nor perpendicular, so a transpose can't pass for the inverse.
  m.rows = {{{0.8f, 0.1f, -0.3f}, {-0.2f, 1.5f, 0.4f}, {0.3f, -0.6f, 0.9f}, {10, -20, 30}}};
  return m;
}

HostMatrix BootedEngineFixture::Sample2() {
  HostMatrix m;
  m.rows = {{{1.2f, -0.4f, 0.2f}, {0.5f, 0.7f, -1.1f}, {-0.3f, 0.25f, 2.0f}, {-3, 4, 0.5f}}};
  return m;
}

}  // namespace qv::testing
