/*
 * Checks the net rewriting and the tangent nets against host evaluations of the same surfaces. The
 * fixture plants nets in guest memory, calls the registered functions by name and reads the
 * results back, checking on the way that the fourth lane is untouched. The broad tests run in each
 * precision through ForEachPrecision and compare with tolerances; where values must be copied or
 * rounded in one exact way, the float bits are compared instead.
 */
#include "engine/patches/patch_nets.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/testing/patch_fixture.h"
#include "runtime/math/math.h"

namespace qv::patch_nets_test {
namespace {

using testing::FloatWord;
using testing::HostNet;

// As a float this word is a NaN, which is unequal to itself, so checks for it compare words and
// not floats.
constexpr uint32_t kMarker = 0x7FC0BEEF;

class Nets : public testing::PatchFixture {
 protected:
  void ExpectWKept(uint32_t net) const {
    for (const auto& v : ReadNet(net)) EXPECT_EQ(FloatWord(v[3]), kMarker);
  }
  // Q from the triangle net.
  HostNet Rewrite(const HostNet& triangle) {
    const uint32_t out = PlantFilled(kMarker);
    CallNamed("game::TrianglePatchToNet", {out, PlantNet(triangle)});
    ExpectWKept(out);
    return ReadNet(out);
  }
  // Runs both tangent entry points on the same net. The single-net call must give the same 256
  // bytes, 16 entries of four floats, as the first net of the pair, marker lane included.
  std::pair<HostNet, HostNet> Tangents(const HostNet& p, float angle) {
    const uint32_t f = PlantFilled(kMarker);
    const uint32_t g = PlantFilled(kMarker);
    CallNamed("game::PatchTangentNets", {f, g, FloatWord(angle), PlantNet(p)});
    ExpectWKept(f);
    ExpectWKept(g);
    const uint32_t single = PlantFilled(kMarker);
    CallNamed("game::PatchDerivativeNet", {single, FloatWord(angle), PlantNet(p)});
    EXPECT_EQ(Bytes(single, 256), Bytes(f, 256));
    return {ReadNet(f), ReadNet(g)};
  }
};

using TrianglePatchToNet = Nets;
using PatchTangentNets = Nets;

// O + (j/3) E + (i/3) H.
HostNet FlatNet() {
  HostNet net{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      net[4 * i + j] = {1.0f + j * 2.0f + i * 0.5f, -1.0f + j * 1.0f + i * 3.0f,
                        2.0f - j * 1.5f + i * 1.5f, 0.0f};
    }
  }
  return net;
}
// Three times the steps of FlatNet, since a cubic's derivative carries the factor 3: in lane 0 the
// j step 2.0 gives 6.0 and the i step 0.5 gives 1.5.
constexpr float kE[3] = {6.0f, 3.0f, -4.5f};
constexpr float kH[3] = {1.5f, 9.0f, 4.5f};

TEST_F(TrianglePatchToNet, GivesTheBicubicNetOfTheTriangle) {
  ForEachPrecision([&] {
    HostNet same{};
    for (auto& v : same) v = {0.75f, -3.0f, 12.5f, 5.0f};
    for (const auto& v : Rewrite(same)) {
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(v[lane], same[0][lane], 1e-5);
    }
    // A linear polynomial has the same evenly spaced points in the triangle form and in the
    // bicubic form, so the net must come back unchanged.
    const HostNet flat = FlatNet();
    const HostNet q = Rewrite(flat);
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(q[e][lane], flat[e][lane], 1e-5) << e;
    }
    HostNet t = testing::SampleNet(7, 3.0f);
    const HostNet general = Rewrite(t);
    // The six entries outside the triangle do not count.
    for (int e : {7, 10, 11, 13, 14, 15}) t[e] = {1e6f, -1e6f, 5e5f, 1.0f};
    const HostNet ignored = Rewrite(t);
    // The bytes are compared because the marker lane holds NaNs, and because even a rounding
    // difference would show that an outside entry had been read.
    EXPECT_EQ(std::memcmp(&ignored, &general, sizeof general), 0);
    // Row 0 is copied and not computed, so exact bits are expected in either precision.
    for (int e = 0; e < 4; ++e) {
      for (int lane = 0; lane < 3; ++lane) {
        EXPECT_EQ(FloatWord(general[e][lane]), FloatWord(t[e][lane]));
      }
    }
    // The points satisfy u + v <= 1, where the triangle is defined; (0.6, 0.4) lies on its slanted
    // edge.
    for (const auto& [u, v] :
         {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {0.25, 0.5}, {0.6, 0.4}, {0.1, 0.2}}) {
      const auto want = testing::HostTriangle(t, u, v);
      const auto got = testing::HostBicubic(general, u, v);
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(got[lane], want[lane], 1e-4) << u << v;
    }
  });
}

TEST_F(PatchTangentNets, GiveTheDerivativesAlongTwoPerpendicularDirections) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(8, 2.0f);
    const auto check = [&](float angle) {
      const auto [f, g] = Tangents(p, angle);
      const double s = std::sin(static_cast<double>(angle));
      const double c = std::cos(static_cast<double>(angle));
      for (const auto& [u, v] : {std::pair{0.0, 0.0}, {0.5, 0.5}, {1.0, 0.2}, {0.3, 1.0}}) {
        const auto du = testing::HostBicubicDu(p, u, v);
        const auto dv = testing::HostBicubicDv(p, u, v);
        const auto bf = testing::HostBicubic(f, u, v);
        const auto bg = testing::HostBicubic(g, u, v);
        for (int lane = 0; lane < 3; ++lane) {
          EXPECT_NEAR(bf[lane], s * du[lane] + c * dv[lane], 2e-4) << angle;
          EXPECT_NEAR(bg[lane], c * du[lane] - s * dv[lane], 2e-4) << angle;
        }
      }
    };
    // At angle 0 the first net is Dv and the second Du; at a quarter turn they are Du and -Dv.
    check(0.0f);
    check(static_cast<float>(std::numbers::pi / 2));
    check(0.7853982f);
    // A flat net: Du = E and Dv = H everywhere.
    const float angle = 0.4f;
    const auto [f, g] = Tangents(FlatNet(), angle);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(f[e][lane], s * kE[lane] + c * kH[lane], 1e-5);
        EXPECT_NEAR(g[e][lane], c * kE[lane] - s * kH[lane], 1e-5);
      }
    }
    // Equal rows: Dv = 0.
    HostNet rows = p;
    // With row 0 repeated nothing changes along i, so the nets shrink to s * Du and c * Du. The
    // quarter turn below gives Du itself for the comparison.
    for (int e = 4; e < 16; ++e) rows[e] = p[e % 4];
    const auto [fr, gr] = Tangents(rows, angle);
    const auto [fu, gu] = Tangents(rows, static_cast<float>(std::numbers::pi / 2));
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(fr[e][lane], s * fu[e][lane], 1e-4);
        EXPECT_NEAR(gr[e][lane], c * fu[e][lane], 1e-4);
      }
    }
  });
}

// In double precision every step is carried as a double, but the sine and the cosine are
// 32-bit floats first, as the callers store them; the angle and the points are chosen so that
// keeping them as doubles would change the stored entries.
TEST_F(PatchTangentNets, TakeTheSineAndCosineAsSingleFloatsInDoublePrecision) {
  SetPrecisionSingle(false);
  HostNet p = testing::SampleNet(8, 2.0f);
  // These three points alone decide entry (0, 0) in lane 0: du is about 3 * (1.3 - 0.1) = 3.6 and
  // dv about 3 * (-0.7 - 0.1) = -2.4.
  p[0][0] = 0.1f;
  p[1][0] = 1.3f;
  p[4][0] = -0.7f;
  const float angle = 0.9f;
  const double du = 3.0 * (static_cast<double>(p[1][0]) - static_cast<double>(p[0][0]));
  const double dv = 3.0 * (static_cast<double>(p[4][0]) - static_cast<double>(p[0][0]));
  const double sine = math::Sin(static_cast<double>(angle));
  const double cosine = math::Cos(static_cast<double>(angle));
  const double s = static_cast<float>(sine);
  const double c = static_cast<float>(cosine);
  const float want_f = static_cast<float>(s * du + c * dv);
  const float want_g = static_cast<float>(c * du - s * dv);
  // Guards the choice of inputs: if both ways of rounding gave the same word, the checks at the
  // end would prove nothing.
  ASSERT_NE(FloatWord(want_f), FloatWord(static_cast<float>(sine * du + cosine * dv)));
  ASSERT_NE(FloatWord(want_g), FloatWord(static_cast<float>(cosine * du - sine * dv)));
  const auto [f, g] = Tangents(p, angle);
  EXPECT_EQ(FloatWord(f[0][0]), FloatWord(want_f));
  EXPECT_EQ(FloatWord(g[0][0]), FloatWord(want_g));
}

}  // namespace
}  // namespace qv::patch_nets_test
