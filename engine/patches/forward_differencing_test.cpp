/*
 * Checks the patch table routines by calling them by name on tables planted in guest memory and
 * comparing the results with a direct bicubic evaluation on the host. Output tables usually start
 * filled with a marker word, so a lane that should stay untouched can be told from one that was
 * written. Exact comparisons go through raw words, while values that pass through rounding get a
 * tolerance.
 */
#include "engine/patches/forward_differencing.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/testing/patch_fixture.h"

namespace qv::forward_differencing_test {
namespace {

using testing::FloatWord;
using testing::HostNet;

constexpr uint32_t kMarker = 0x7FC0BEEF;  // a NaN pattern no arithmetic makes

// One fixture serves all suites; the aliases below only give each suite the name of the routine it
// tests. The helpers return the guest address of the output table, so calls can be chained.
class Differencing : public testing::PatchFixture {
 protected:
  uint32_t Coefficients(uint32_t net, bool four = false) {
    const uint32_t out = PlantFilled(kMarker);
    CallNamed(four ? "game::PatchCoefficientsXyzw" : "game::PatchCoefficientsXyz", {out, net});
    return out;
  }
  uint32_t Differences(uint32_t coefficients, float hv, float hu, bool four = false) {
    const uint32_t out = PlantFilled(kMarker);
    CallNamed(four ? "game::PatchDifferencesXyzw" : "game::PatchDifferencesXyz",
              {out, coefficients, FloatWord(hv), FloatWord(hu)});
    return out;
  }
  // Takes the output address from the caller, unlike the two helpers above, so that a test can
  // pass the same table as input and output.
  uint32_t DifferencesAt(uint32_t out, uint32_t coefficients, float v0, float u0, float hv,
                         float hu, bool four = false) {
    CallNamed(four ? "game::PatchDifferencesAtXyzw" : "game::PatchDifferencesAtXyz",
              {out, coefficients, FloatWord(v0), FloatWord(u0), FloatWord(hv), FloatWord(hu)});
    return out;
  }
  // Copies the raw bits, since the marker is a NaN and would not compare equal to itself as a
  // float.
  uint32_t Word(uint32_t table, int entry, int lane) const {
    uint32_t word;
    std::memcpy(&word, mem + table + 16 * entry + 4 * lane, 4);
    return word;
  }
  void ExpectWKept(uint32_t table) const {
    for (int e = 0; e < 16; ++e) EXPECT_EQ(Word(table, e, 3), kMarker) << "entry " << e;
  }
};

using PatchCoefficientsXyz = Differencing;
using PatchDifferencesXyz = Differencing;
using PatchDifferencesAtXyz = Differencing;
using PatchNetFromSamples = Differencing;

// c[k][m] of a coefficient table.
float Coefficient(const HostNet& table, int k, int m, int lane) {
  // Both powers are stored in descending order: c[0][0] is entry 15, c[1][0] entry 14, c[0][1]
  // entry 11 and c[3][3] entry 0.
  return table[15 - 4 * m - k][lane];
}

TEST_F(PatchCoefficientsXyz, GiveThePowerBasisKeepingTheCornerAndTheWWords) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(1, 7.0f);
    const uint32_t net = PlantNet(p);
    const uint32_t three = Coefficients(net);
    const uint32_t four = Coefficients(net, true);
    ExpectWKept(three);
    // The constant factor is P[0][0] untouched by arithmetic, so it must match bit for bit.
    EXPECT_EQ(Word(three, 15, 0), FloatWord(p[0][0]));
    const HostNet c = ReadNet(four);
    for (int e = 0; e < 16; ++e) {
      // The three-lane and four-lane routines must agree exactly on the lanes they share.
      for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(Word(three, e, lane), Word(four, e, lane));
    }
    // Sums c[k][m] * u^k * v^m directly, so a swap of the two powers shows up at the points where
    // u and v differ.
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {0.3, 0.8}, {1.0, 1.0}, {0.5, 0.25}}) {
      const auto want = testing::HostBicubic(p, u, v);
      for (int lane = 0; lane < 4; ++lane) {
        double got = 0;
        for (int k = 0; k < 4; ++k) {
          for (int m = 0; m < 4; ++m) {
            got += Coefficient(c, k, m, lane) * std::pow(u, k) * std::pow(v, m);
          }
        }
        EXPECT_NEAR(got, want[lane], 1e-4) << u << " " << v << " lane " << lane;
      }
    }
  });
}

TEST_F(PatchDifferencesXyz, TakeTheVStepBeforeTheUStepAndReachTheFarCorners) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(2);
    const uint32_t coefficients = Coefficients(PlantNet(p));
    // hv = 1 and hu = 1/2: one step along v reaches P[3][0], one along u the middle of row 0.
    const uint32_t table = Differences(coefficients, 1.0f, 0.5f);
    ExpectWKept(table);
    const HostNet d = ReadNet(table);
    // D[0][0] is c[0][0] times a weight of one, so it is exact as well.
    EXPECT_EQ(Word(table, 0, 1), Word(coefficients, 15, 1));
    const auto half = testing::HostBicubic(p, 0.5, 0);
    for (int lane = 0; lane < 3; ++lane) {
      // Entry 1 is D[0][1], a step along v, and entry 4 below is D[1][0], a step along u. Unequal
      // steps make swapped arguments visible: the v step would then stop halfway.
      EXPECT_NEAR(d[0][lane] + d[1][lane], p[12][lane], 1e-4);
      EXPECT_NEAR(d[0][lane] + d[4][lane], half[lane], 1e-4);
    }
    const uint32_t unit = Differences(coefficients, 1.0f, 1.0f);
    const HostNet e = ReadNet(unit);
    for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(e[0][lane] + e[4][lane], p[3][lane], 1e-4);
  });
}

TEST_F(PatchDifferencesXyz, ThirdMixedDifferenceIsKSquaredC33AndZeroStepsLeaveThePoint) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(3);
    const uint32_t coefficients = Coefficients(PlantNet(p), true);
    const HostNet c = ReadNet(coefficients);
    const float h = 0.25f;
    const HostNet d = ReadNet(Differences(coefficients, h, h, true));
    for (int lane = 0; lane < 4; ++lane) {
      // Each direction contributes 6h^3, so the factor is 36h^6; for h = 0.25 that is 36 / 4096,
      // about 0.0088.
      const double want = 36.0 * Coefficient(c, 3, 3, lane) * std::pow(h, 6);
      EXPECT_NEAR(d[15][lane], want, 1e-6 * (1 + std::abs(want)));
    }
    const uint32_t zero = Differences(coefficients, 0.0f, 0.0f);
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane) {
        if (e == 0) {
          EXPECT_EQ(Word(zero, e, lane), FloatWord(p[0][lane]));
        } else {
          // The sign bit is masked off because a negative coefficient times a zero step gives -0.
          EXPECT_EQ(Word(zero, e, lane) & 0x7FFFFFFF, 0u) << e;
        }
      }
    }
  });
}

TEST_F(PatchDifferencesAtXyz, StartAtTheirPointEqualTheOriginTablesAndWorkInPlace) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(4, 1.0f);
    const uint32_t coefficients = Coefficients(PlantNet(p), true);
    const float h = 0.2f;
    const HostNet origin = ReadNet(Differences(coefficients, h, h, true));
    // A start at (0, 0) uses the longer weight formulas, whose t0 terms vanish, so the result is
    // compared within a tolerance and not by bits.
    const HostNet at = ReadNet(DifferencesAt(PlantFilled(kMarker), coefficients, 0, 0, h, h, true));
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(at[e][lane], origin[e][lane], 1e-5);
    }
    // From (u0, v0) = (0.3, 0.6) with hu = 0.1, hv = 0.15: two steps along u, one along v.
    const uint32_t separate =
        DifferencesAt(PlantFilled(kMarker), coefficients, 0.6f, 0.3f, 0.15f, 0.1f);
    ExpectWKept(separate);
    HostNet d = ReadNet(separate);
    const auto start = testing::HostBicubic(p, 0.3, 0.6);
    for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(d[0][lane], start[lane], 1e-5);
    // Repeats the table step by hand, with r ascending so that each row adds the next one's old
    // value. Two steps take u from 0.3 to 0.5; adding entry 1 afterwards takes v from 0.6 to 0.75.
    for (int step = 0; step < 2; ++step) {
      for (int q = 0; q < 4; ++q) {
        for (int r = 0; r < 3; ++r) {
          for (int lane = 0; lane < 3; ++lane) d[4 * r + q][lane] += d[4 * (r + 1) + q][lane];
        }
      }
    }
    const auto moved = testing::HostBicubic(p, 0.5, 0.75);
    for (int lane = 0; lane < 3; ++lane) {
      EXPECT_NEAR(d[0][lane] + d[1][lane], moved[lane], 1e-4);
    }
    // The table written over its own coefficients.
    const uint32_t in_place = PlantNet(ReadNet(coefficients));
    // Any coefficient overwritten before its last read would make this differ from the separate
    // table. Only three lanes are compared, because w still holds the coefficients here and the
    // marker there.
    DifferencesAt(in_place, in_place, 0.6f, 0.3f, 0.15f, 0.1f);
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane)
        EXPECT_EQ(Word(in_place, e, lane), Word(separate, e, lane));
    }
  });
}

TEST_F(PatchNetFromSamples, GivesTheNetThroughTheSamples) {
  ForEachPrecision([&] {
    const HostNet p = testing::SampleNet(5);
    HostNet samples{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Columns run along u and rows along v, at thirds of the patch. The 99 in w must not show
        // up in the output.
        const auto b = testing::HostBicubic(p, j / 3.0, i / 3.0);
        for (int lane = 0; lane < 3; ++lane) samples[4 * i + j][lane] = static_cast<float>(b[lane]);
        samples[4 * i + j][3] = 99.0f;
      }
    }
    const uint32_t out = PlantFilled(kMarker);
    CallNamed("game::PatchNetFromSamples", {out, PlantNet(samples)});
    ExpectWKept(out);
    const HostNet net = ReadNet(out);
    for (int corner : {0, 3, 12, 15}) {
      for (int lane = 0; lane < 3; ++lane) {
        EXPECT_EQ(FloatWord(net[corner][lane]), FloatWord(samples[corner][lane]));
      }
    }
    for (int e = 0; e < 16; ++e) {
      for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(net[e][lane], p[e][lane], 1e-4) << e;
    }
    // Equal samples must give the same value at every net point, which checks that each set of
    // weights adds up to one after scaling.
    HostNet flat{};
    for (auto& v : flat) v = {1.5f, -2.25f, 8.0f, 0.0f};
    CallNamed("game::PatchNetFromSamples", {out, PlantNet(flat)});
    for (const auto& v : ReadNet(out)) {
      EXPECT_NEAR(v[0], 1.5f, 1e-5);
      EXPECT_NEAR(v[1], -2.25f, 1e-5);
      EXPECT_NEAR(v[2], 8.0f, 1e-5);
    }
  });
}

}  // namespace
}  // namespace qv::forward_differencing_test
