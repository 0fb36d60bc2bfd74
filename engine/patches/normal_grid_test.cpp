/*
 * Compares the routine's normals with ones computed in double precision from the host's bicubic
 * derivatives. Each check plants a control net and a marker-filled output net, calls the routine
 * by name and reads the output back, where index 4 * i + j stands for u = j / 3, v = i / 3. The
 * nets cover a flat patch, a general one, one with a collapsed edge and one whose corner product
 * sits exactly at the threshold.
 */
#include "engine/patches/normal_grid.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/patch_fixture.h"

namespace qv::normal_grid_test {
namespace {

using testing::FloatWord;
using testing::HostNet;

// A NaN pattern, so it has to be compared as a word: as a float it would not even equal itself.
constexpr uint32_t kMarker = 0x7FC0BEEF;

class PatchNormalGrid : public testing::PatchFixture {
 protected:
  HostNet Normals(const HostNet& p) {
    const uint32_t out = PlantFilled(kMarker);
    CallNamed("game::PatchNormalGrid", {out, PlantNet(p)});
    const HostNet n = ReadNet(out);
    for (const auto& v : n) EXPECT_EQ(FloatWord(v[3]), kMarker);
    return n;
  }
  // The product is dv x du, in the order that gives the routine's sign. The tangents must not be
  // parallel at (u, v), since the length is divided by.
  static std::array<double, 3> HostNormal(const HostNet& p, double u, double v) {
    const auto du = testing::HostBicubicDu(p, u, v);
    const auto dv = testing::HostBicubicDv(p, u, v);
    std::array<double, 3> n{dv[1] * du[2] - dv[2] * du[1], dv[2] * du[0] - dv[0] * du[2],
                            dv[0] * du[1] - dv[1] * du[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n) c /= length;
    return n;
  }
};

TEST_F(PatchNormalGrid, GivesUnitNormalsOnTheThirdsGridColumnByColumn) {
  ForEachPrecision([&] {
    HostNet flat{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) flat[4 * i + j] = {2.0f * j, 0.5f * j + 3.0f * i, 1.0f * i, 0};
    }
    // H x E for E = (6, 1.5, 0), H = (0, 9, 3).
    const std::array<double, 3> flat_normal = HostNormal(flat, 0.5, 0.5);
    // A flat net has constant tangents, so H x E = (-4.5, 18, -54), about (-0.079, 0.315, -0.946)
    // as a unit vector, holds at all 16 points.
    for (const auto& v : Normals(flat)) {
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(v[lane], flat_normal[lane], 1e-6);
    }
    const HostNet p = testing::SampleNet(11);
    const HostNet n = Normals(p);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const auto want = HostNormal(p, j / 3.0, i / 3.0);
        for (int lane = 0; lane < 3; ++lane) {
          EXPECT_NEAR(n[4 * i + j][lane], want[lane], 1e-4) << i << " " << j;
        }
      }
    }
  });
}

TEST_F(PatchNormalGrid, ACollapsedEdgeTakesTheInsetNormal) {
  ForEachPrecision([&] {
    HostNet p = testing::SampleNet(12);
    // With row 0 in a single point the derivative along u vanishes at v = 0. Both diagonal
    // tangents then lie along dv and their product has no usable direction.
    for (int j = 1; j < 4; ++j) p[j] = p[0];
    const HostNet n = Normals(p);
    for (int j = 0; j < 4; ++j) {
      const auto want = HostNormal(p, 1.0 / 32 + j * 29.0 / 96, 1.0 / 32);
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(n[j][lane], want[lane], 1e-3) << j;
    }
    // The three remaining rows keep the primary grid.
    for (int e = 4; e < 16; ++e) {
      const auto want = HostNormal(p, (e % 4) / 3.0, (e / 4) / 3.0);
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(n[e][lane], want[lane], 1e-4) << e;
    }
  });
}

TEST_F(PatchNormalGrid, AProductOfTheThresholdsLengthTakesTheFallback) {
  ctx.fpu_control = 0x07F;
  // Control points spreading from the corner and a bump inside: the primary tangents at
  // (0, 0) are (3 sin, 3 cos, 0) and (3 cos, -3 sin, 0) whatever the rest, their product
  // is along z, and the inset one leans and is longer.
  const float spread[4] = {0, 1, 3, 6};
  HostNet p{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) p[4 * i + j] = {spread[j], spread[i], 0, 0};
  }
  // Index 5 is row 1, column 1, which has no part in the first derivatives at (0, 0) but tilts the
  // surface at (1/32, 1/32).
  p[5][2] = 2.0f;
  const float s = static_cast<float>(std::sin(static_cast<double>(0.7853982f)));
  const float c = static_cast<float>(std::cos(static_cast<double>(0.7853982f)));
  const float a[2] = {s * 3.0f, c * 3.0f};
  const float b[2] = {c * 3.0f, -(s * 3.0f)};
  // z is -9 (sin² + cos²), about -9, so the squared length is about 81. It is worked out in floats
  // to hit the routine's own rounded value.
  const float z = a[0] * b[1] - a[1] * b[0];
  const float product = z * z;
  const auto corner_with = [&](float threshold) {
    PlantImageData(std::vector{testing::ImageWord(game::kPatchShortLength, FloatWord(threshold))});
    return Normals(p)[0];
  };
  // One float below the product, the strict comparison still accepts the primary normal.
  const auto primary = corner_with(std::nextafter(product, 0.0f));
  EXPECT_EQ(primary[0], 0.0f);
  EXPECT_EQ(primary[1], 0.0f);
  EXPECT_NEAR(primary[2], -1.0f, 1e-6);
  const auto fallback = corner_with(product);
  const auto inset = HostNormal(p, 1.0 / 32, 1.0 / 32);
  for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(fallback[lane], inset[lane], 1e-4);
  // The primary normal has x = 0, so a clear x component proves that the inset one was used.
  EXPECT_GT(std::abs(fallback[0]), 0.01f);
}

}  // namespace
}  // namespace qv::normal_grid_test
