/*
 * Turns bicubic patches into tables that can be walked with additions alone. Data goes from a net
 * to power-basis coefficients and on to a difference table; PatchNetFromSamples can come first
 * when the input is a grid of points on the surface. The coefficient and difference entry points
 * only pick the lane count and the kind of start, and shared helpers do the work. Results are
 * built one lane at a time, and a lane's inputs are all read before its outputs are stored, so a
 * table may overwrite its own source.
 */
#include "engine/patches/forward_differencing.h"

#include <array>
#include <optional>

#include "engine/core/image_data.h"
#include "symbols/engine/patches.h"

namespace qv::game {
namespace {

using Four = std::array<Real, 4>;
// Weights of a difference routine: w[p][k] is the p-th difference of t^k; empty where the
// formula has no term.
using Weights = std::array<std::array<std::optional<Real>, 4>, 4>;

// Multipliers come from guest memory at each use, not from literals, so results follow what the
// image holds there.
Real Image(const Env& g, u32 address) {
  return Load(g, g.Load<f32>(address));
}

// The one-dimensional step from four control values to power-basis factors, in its order.
Four PowerBasis(Real s, Real a0, Real a1, Real a2, Real a3) {
  const Real e1 = s * (a1 - a0);
  const Real t = s * (a2 - a1);
  const Real e3 = (a3 - a0) - t;
  const Real e2 = t - e1;
  return {a0, e1, e2, e3};
}

// Applies PowerBasis twice: along each row for the powers of u, then down each resulting column
// for the powers of v. Lanes at or above `lanes` are neither read nor written.
void Coefficients(const Env& g, Guest<PatchCoefficientTable> out, Guest<PatchNet> in, u32 lanes) {
  const PatchNet p = g[in];
  const PatchCoefficientTable c = g[out];
  const Real s = Image(g, kPatchFactorThree.address);
  for (u32 lane = 0; lane < lanes; ++lane) {
    const auto at = [&](u32 i, u32 j) { return Load(g, p.entry(i, j)[lane]); };
    f32 rows[4][4];
    for (u32 i = 0; i < 4; ++i) {
      const Four e = PowerBasis(s, at(i, 0), at(i, 1), at(i, 2), at(i, 3));
      // The first pass is rounded to f32 before the second reads it; carrying the wider Real
      // across would change low bits.
      for (u32 k = 0; k < 4; ++k) rows[i][k] = e[k].Single();
    }
    for (u32 k = 0; k < 4; ++k) {
      const auto r = [&](u32 i) { return Load(g, rows[i][k]); };
      const Four e = PowerBasis(s, r(0), r(1), r(2), r(3));
      for (u32 m = 0; m < 4; ++m) c.coefficient(k, m)[lane] = e[m].Single();
    }
  }
}

// Differences of t^k at the origin with step h.
Weights OriginWeights(Real h, Real k6) {
  // For h = 0.5, t^3 runs 0, 0.125, 1, 3.375. Its first, second and third differences at 0 are
  // 0.125, 0.75 and 0.75, matching h3, k6 * h3 and k6 * h3 with k6 = 6.
  Weights w;
  const Real h2 = h * h;
  const Real h3 = h2 * h;
  w[0][0] = h.Constant(1.0);
  w[1][1] = h;
  w[1][2] = h2;
  w[1][3] = h3;
  w[2][2] = h2 + h2;
  w[2][3] = k6 * h3;
  w[3][3] = k6 * h3;
  return w;
}

// Differences of t^k at t0 with step h.
Weights StartWeights(Real t0, Real h, Real s) {
  // With s = 3, t0 = 1 and h = 1, t^3 runs 1, 8, 27, 64, and the last column becomes 1, 7, 12, 6.
  // The products are grouped in a fixed order because regrouping can change the rounding.
  Weights w;
  const Real h2 = h * h;
  const Real h3 = h2 * h;
  const Real t02 = t0 * t0;
  const Real s2 = s + s;
  w[0][0] = h.Constant(1.0);
  w[0][1] = t0;
  w[0][2] = t02;
  w[0][3] = t02 * t0;
  w[1][1] = h;
  const Real t0h = t0 * h;
  w[1][2] = (t0h + t0h) + h2;
  w[1][3] = ((s * t02) * h + (s * t0) * h2) + h3;
  w[2][2] = h2 + h2;
  w[2][3] = (s2 * t0) * h2 + s2 * h3;
  w[3][3] = s2 * h3;
  return w;
}

// Entry (p, q) is the sum over k and m of c[k][m] * wu[p][k] * wv[q][m]. Both weight tables must
// have their diagonal filled: that gives every entry at least one term, so `sum` holds a value
// when it is dereferenced.
void Differences(const Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                 const Weights& wu, const Weights& wv, u32 lanes) {
  // The mixed weights of every entry, once for all lanes.
  std::array<std::array<std::optional<Real>, 16>, 16> mixed;
  for (u32 p = 0; p < 4; ++p) {
    for (u32 q = 0; q < 4; ++q) {
      for (u32 k = 0; k < 4; ++k) {
        for (u32 m = 0; m < 4; ++m) {
          if (wu[p][k] && wv[q][m]) mixed[4 * p + q][4 * k + m] = *wu[p][k] * *wv[q][m];
        }
      }
    }
  }
  const PatchCoefficientTable c = g[in];
  const PatchDifferenceTable d = g[out];
  for (u32 lane = 0; lane < lanes; ++lane) {
    f32 coefficients[16];
    for (u32 k = 0; k < 4; ++k) {
      for (u32 m = 0; m < 4; ++m) coefficients[4 * k + m] = c.coefficient(k, m)[lane];
    }
    f32 results[16];
    for (u32 e = 0; e < 16; ++e) {
      std::optional<Real> sum;
      for (u32 t = 0; t < 16; ++t) {
        // A missing term is skipped, not multiplied by zero, so an infinite or NaN coefficient
        // cannot reach an entry whose formula does not use it.
        if (!mixed[e][t]) continue;
        const Real term = Load(g, coefficients[t]) * *mixed[e][t];
        sum = sum ? *sum + term : term;
      }
      results[e] = sum->Single();
    }
    for (u32 e = 0; e < 16; ++e) d.entry(e / 4, e % 4)[lane] = results[e];
  }
}

void OriginDifferences(const Env& g, Guest<PatchDifferenceTable> out,
                       Guest<PatchCoefficientTable> in, f32 hv, f32 hu, u32 lanes) {
  const Real k6 = Image(g, kPatchFactorSix.address);
  // The v step precedes the u step in the argument list, but the u weights go first into
  // Differences.
  Differences(g, out, in, OriginWeights(Load(g, hu), k6), OriginWeights(Load(g, hv), k6), lanes);
}

void StartDifferences(const Env& g, Guest<PatchDifferenceTable> out,
                      Guest<PatchCoefficientTable> in, f32 v0, f32 u0, f32 hv, f32 hu, u32 lanes) {
  const Real s = Image(g, kPatchFactorThree.address);
  Differences(g, out, in, StartWeights(Load(g, u0), Load(g, hu), s),
              StartWeights(Load(g, v0), Load(g, hv), s), lanes);
}

// The sample weights: magnitudes 5, 18, 9 and 2 with their signs, for net index 1 and 2.
enum Magnitude : u8 { kFive, kEighteen, kNine, kTwo };
struct Weight {
  bool negative;
  Magnitude magnitude;
};
// Each row adds up to 6, which the later factor of a sixth brings back to 1. Samples 0, 1, 2, 3
// give (18 - 18 + 6) / 6 = 1 for index 1.
constexpr Weight kSampleWeights[2][4] = {
    {{true, kFive}, {false, kEighteen}, {true, kNine}, {false, kTwo}},
    {{false, kTwo}, {true, kNine}, {false, kEighteen}, {true, kFive}},
};
// Indexed by Magnitude and one entry short: kTwo must not reach it, and EdgePoint doubles the
// sample by addition instead.
constexpr u32 kEdgeWeights[3] = {kPatchWeight5.address, kPatchWeight18, kPatchWeight9};
// The image's product of two magnitudes.
constexpr u32 kProductWeights[4][4] = {
    {kPatchWeight25.address, kPatchWeight90.address, kPatchWeight45, kPatchWeight10.address},
    {kPatchWeight90.address, kPatchWeight324, kPatchWeight162, kPatchWeight36},
    {kPatchWeight45, kPatchWeight162, kPatchWeight81, kPatchWeight18},
    {kPatchWeight10.address, kPatchWeight36, kPatchWeight18, kPatchWeight4.address},
};

// The first term is taken as it is, or negated, without being added to a zero. `value` stays empty
// until then, so read it only after an Add.
struct SignedSum {
  std::optional<Real> value;
  void Add(bool negative, Real term) {
    if (!value) {
      value = negative ? -term : term;
    } else {
      value = negative ? *value - term : *value + term;
    }
  }
};

// An edge point from the four samples of its edge, for net index `index` (1 or 2).
Real EdgePoint(const Env& g, const std::array<Real, 4>& samples, u32 index) {
  SignedSum sum;
  for (u32 t = 0; t < 4; ++t) {
    const Weight w = kSampleWeights[index - 1][t];
    const Real term = w.magnitude == kTwo ? samples[t] + samples[t]
                                          : Image(g, kEdgeWeights[w.magnitude]) * samples[t];
    sum.Add(w.negative, term);
  }
  return *sum.value * Image(g, kPatchWeightSixth);
}

}  // namespace

// Corners are copied, edge points use only the four samples of their edge, and the four inner
// points weigh all sixteen. The w lane of `out` is left alone.
void PatchNetFromSamples(Env& g, Guest<PatchNet> out, Guest<PatchNet> in) {
  const PatchNet samples = g[in];
  const PatchNet net = g[out];
  for (u32 lane = 0; lane < kXyz; ++lane) {
    const auto at = [&](u32 i, u32 j) { return Load(g, samples.entry(i, j)[lane]); };
    f32 result[4][4];
    for (u32 i : {0u, 3u}) {
      for (u32 j : {0u, 3u}) result[i][j] = samples.entry(i, j)[lane];
    }
    for (u32 edge : {0u, 3u}) {
      const std::array<Real, 4> row{at(edge, 0), at(edge, 1), at(edge, 2), at(edge, 3)};
      const std::array<Real, 4> column{at(0, edge), at(1, edge), at(2, edge), at(3, edge)};
      for (u32 index : {1u, 2u}) {
        result[edge][index] = EdgePoint(g, row, index).Single();
        result[index][edge] = EdgePoint(g, column, index).Single();
      }
    }
    for (u32 a : {1u, 2u}) {
      for (u32 b : {1u, 2u}) {
        SignedSum sum;
        for (u32 i = 0; i < 4; ++i) {
          for (u32 j = 0; j < 4; ++j) {
            const Weight wi = kSampleWeights[a - 1][i];
            const Weight wj = kSampleWeights[b - 1][j];
            const Real weight = Image(g, kProductWeights[wi.magnitude][wj.magnitude]);
            // The table holds magnitudes only, so the sign is worked out here: two negative
            // weights make a positive product.
            sum.Add(wi.negative != wj.negative, weight * at(i, j));
          }
        }
        result[a][b] = (*sum.value * Image(g, kPatchWeight36th)).Single();
      }
    }
    for (u32 i = 0; i < 4; ++i) {
      for (u32 j = 0; j < 4; ++j) net.entry(i, j)[lane] = result[i][j];
    }
  }
}

void PatchCoefficientsXyz(Env& g, Guest<PatchCoefficientTable> out, Guest<PatchNet> in) {
  Coefficients(g, out, in, kXyz);
}

void PatchCoefficientsXyzw(Env& g, Guest<PatchCoefficientTable> out, Guest<PatchNet> in) {
  Coefficients(g, out, in, kXyzw);
}

void PatchDifferencesXyz(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                         f32 hv, f32 hu) {
  OriginDifferences(g, out, in, hv, hu, kXyz);
}

void PatchDifferencesXyzw(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                          f32 hv, f32 hu) {
  OriginDifferences(g, out, in, hv, hu, kXyzw);
}

void PatchDifferencesAtXyz(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                           f32 v0, f32 u0, f32 hv, f32 hu) {
  StartDifferences(g, out, in, v0, u0, hv, hu, kXyz);
}

void PatchDifferencesAtXyzw(Env& g, Guest<PatchDifferenceTable> out,
                            Guest<PatchCoefficientTable> in, f32 v0, f32 u0, f32 hv, f32 hu) {
  StartDifferences(g, out, in, v0, u0, hv, hu, kXyzw);
}

// Rows must go in ascending p, because each sum needs the next row before that row has moved. For
// t^3 with step 1, a column 0, 1, 6, 6 becomes 1, 7, 12, 6; row 3 is constant and is never
// written.
void StepTableAlongU(const Env& g, Guest<PatchDifferenceTable> table, u32 lanes) {
  const PatchDifferenceTable d = g[table];
  for (u32 q = 0; q < 4; ++q) {
    for (u32 p = 0; p < 3; ++p) {
      for (u32 lane = 0; lane < lanes; ++lane) {
        auto target = d.entry(p, q)[lane];
        target = (Load(g, target) + Load(g, d.entry(p + 1, q)[lane])).Single();
      }
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchNetFromSamples),
    QV_SYMBOL_ROW(Cdecl, game::PatchCoefficientsXyz),
    QV_SYMBOL_ROW(Cdecl, game::PatchCoefficientsXyzw),
    QV_SYMBOL_ROW(Cdecl, game::PatchDifferencesXyz),
    QV_SYMBOL_ROW(Cdecl, game::PatchDifferencesXyzw),
    QV_SYMBOL_ROW(Cdecl, game::PatchDifferencesAtXyz),
    QV_SYMBOL_ROW(Cdecl, game::PatchDifferencesAtXyzw),
};

}  // namespace
}  // namespace qv::game
