/*
 * Computes new 4 by 4 control nets from an input net in guest memory, one coordinate lane at a
 * time. The triangle path reads ten entries and combines them into a bicubic net of the same
 * polynomial; the tangent path raises the two parameter derivatives to cubic degree and mixes them
 * by the sine and cosine of an angle. Both gather their results in host arrays as 32-bit floats
 * before storing them, so an output may be the same net as the input. The factors come from the
 * image, and the rows at the end register the three entry points.
 */
#include "engine/patches/patch_nets.h"

#include <array>

#include "engine/core/image_data.h"
#include "symbols/engine/patches.h"

namespace qv::game {
namespace {

Real Image(const Env& g, u32 address) {
  return Load(g, g.Load<f32>(address));
}

Real Twice(Real x) {
  return x + x;
}

// Entry k of the degree-raised derivative net of the cubic with control values a0..a3.
Real DerivativeEntry(Real s, u32 k, Real a0, Real a1, Real a2, Real a3) {
  switch (k) {
    case 0:
      return s * (a1 - a0);
    // The derivative has the quadratic values 3(a1-a0), 3(a2-a1) and 3(a3-a2). Raising the degree
    // divides the inner entries by three, which cancels the factor, so s appears in the end
    // entries alone. With s = 3 the values 0, 1, 2, 3 give 3 in all four entries.
    case 1:
      return (Twice(a2) - a1) - a0;
    case 2:
      return (a3 + a2) - Twice(a1);
    default:
      return s * (a3 - a2);
  }
}

// Angle 0 gives f = dv and gnet = du; a quarter turn gives f = du and gnet = -dv. A null gnet
// skips the second net.
void TangentNets(Env& g, Guest<PatchNet> f, Guest<PatchNet> gnet, f32 angle, Guest<PatchNet> in) {
  // The callers keep the sine and the cosine as 32-bit floats, in either precision.
  const Real c = Load(g, static_cast<f32>(math::Cos(static_cast<double>(angle))));
  const Real s = Load(g, static_cast<f32>(math::Sin(static_cast<double>(angle))));
  const Real three = Image(g, kPatchFactorThree.address);
  const PatchNet p = g[in];
  f32 fs[4][4][3];
  f32 gs[4][4][3];
  for (u32 lane = 0; lane < kXyz; ++lane) {
    const auto at = [&](u32 i, u32 j) { return Load(g, p.entry(i, j)[lane]); };
    for (u32 i = 0; i < 4; ++i) {
      for (u32 j = 0; j < 4; ++j) {
        const Real du = DerivativeEntry(three, j, at(i, 0), at(i, 1), at(i, 2), at(i, 3));
        const Real dv = DerivativeEntry(three, i, at(0, j), at(1, j), at(2, j), at(3, j));
        fs[i][j][lane] = (s * du + c * dv).Single();
        gs[i][j][lane] = (c * du - s * dv).Single();
      }
    }
  }
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      for (u32 lane = 0; lane < kXyz; ++lane) {
        // Lanes from kXyz on keep what the output nets held before.
        g[f].entry(i, j)[lane] = fs[i][j][lane];
        if (gnet) g[gnet].entry(i, j)[lane] = gs[i][j][lane];
      }
    }
  }
}

}  // namespace

void TriangleNetLanes(const Env& g, Guest<PatchNet> out, Guest<PatchNet> in, u32 first, u32 count) {
  const PatchNet p = g[in];
  const PatchNet q = g[out];
  const Real r = Image(g, kPatchOneThird);
  const Real s = Image(g, kPatchFactorThree.address);
  const Real k = Image(g, kPatchFactorSix.address);
  for (u32 lane = first; lane < first + count; ++lane) {
    const auto at = [&](u32 i, u32 j) { return Load(g, p.entry(i, j)[lane]); };
    std::array<std::array<f32, 4>, 4> v;
    // The first row and column are copied without arithmetic, so their bits are kept.
    for (u32 j = 0; j < 4; ++j) v[0][j] = p.entry(0, j)[lane];
    for (u32 i = 1; i < 4; ++i) v[i][0] = p.entry(i, 0)[lane];
    // The weights of each formula add up to one, here (1 + 1 + 2 - 1) / 3, so a net of equal
    // points maps to itself. Entries with i + j > 3 are not read.
    v[1][1] = (r * (((at(0, 1) + at(1, 0)) + Twice(at(1, 1))) - at(0, 0))).Single();
    v[1][2] = (r * (((Twice(at(0, 2)) + Twice(at(1, 1))) + at(1, 2)) - Twice(at(0, 1)))).Single();
    v[1][3] = ((at(0, 3) + at(1, 2)) - at(0, 2)).Single();
    v[2][1] = (r * (((Twice(at(2, 0)) + at(2, 1)) + Twice(at(1, 1))) - Twice(at(1, 0)))).Single();
    v[2][2] = (r * ((((((at(0, 0) + at(0, 2)) + at(2, 0)) + Twice(at(1, 2))) + Twice(at(2, 1))) -
                     Twice(at(0, 1))) -
                    Twice(at(1, 0))))
                  .Single();
    v[2][3] = (((((at(0, 1) + at(0, 3)) + at(2, 1)) + Twice(at(1, 2))) - Twice(at(0, 2))) -
               Twice(at(1, 1)))
                  .Single();
    v[3][1] = ((at(3, 0) + at(2, 1)) - at(2, 0)).Single();
    v[3][2] = (((((at(3, 0) + at(1, 0)) + at(1, 2)) + Twice(at(2, 1))) - Twice(at(2, 0))) -
               Twice(at(1, 1)))
                  .Single();
    v[3][3] = ((((at(0, 3) + at(3, 0)) - at(0, 0)) +
                s * (((((at(0, 1) + at(1, 0)) + at(1, 2)) + at(2, 1)) - at(0, 2)) - at(2, 0))) -
               k * at(1, 1))
                  .Single();
    for (u32 i = 0; i < 4; ++i) {
      for (u32 j = 0; j < 4; ++j) q.entry(i, j)[lane] = v[i][j];
    }
  }
}

void TrianglePatchToNet(Env& g, Guest<PatchNet> out, Guest<PatchNet> in) {
  TriangleNetLanes(g, out, in, 0, kXyz);
}

void PatchTangentNets(Env& g, Guest<PatchNet> f, Guest<PatchNet> gnet, f32 angle,
                      Guest<PatchNet> in) {
  TangentNets(g, f, gnet, angle, in);
}

void PatchDerivativeNet(Env& g, Guest<PatchNet> f, f32 angle, Guest<PatchNet> in) {
  TangentNets(g, f, {}, angle, in);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TrianglePatchToNet),
    QV_SYMBOL_ROW(Cdecl, game::PatchTangentNets),
    QV_SYMBOL_ROW(Cdecl, game::PatchDerivativeNet),
};

}  // namespace
}  // namespace qv::game
