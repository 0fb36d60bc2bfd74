#pragma once
// Bicubic Bézier patches carried through the tessellator's three 256-byte tables: control
// nets (and grids of sampled points back to nets), power-basis coefficients, and forward
// differences for a start point and parameter steps, which a walk steps with additions.

#include <cstdint>

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

// Sixteen vectors of four f32 (x, y, z, w): P[i][j], row i (along v), column j (along u).
struct PatchNet : GuestRecord<256> {
  auto entry(u32 i, u32 j) const { return Field<f32[4][4][4], 0>()[i][j]; }
};
// c[k][m], the factor of u^k v^m, stored highest powers first.
struct PatchCoefficientTable : GuestRecord<256> {
  auto coefficient(u32 k, u32 m) const { return Field<f32[4][4][4], 0>()[3 - m][3 - k]; }
};
// D[p][q], the p-th difference along u of the q-th difference along v.
struct PatchDifferenceTable : GuestRecord<256> {
  auto entry(u32 p, u32 q) const { return Field<f32[4][4][4], 0>()[p][q]; }
};

// Lanes a three-component routine reads and writes, and a four-component one.
constexpr u32 kXyz = 3;
constexpr u32 kXyzw = 4;

void PatchNetFromSamples(Env& g, Guest<PatchNet> out, Guest<PatchNet> in);
void PatchCoefficientsXyz(Env& g, Guest<PatchCoefficientTable> out, Guest<PatchNet> in);
void PatchCoefficientsXyzw(Env& g, Guest<PatchCoefficientTable> out, Guest<PatchNet> in);
void PatchDifferencesXyz(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                         f32 hv, f32 hu);
void PatchDifferencesXyzw(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                          f32 hv, f32 hu);
void PatchDifferencesAtXyz(Env& g, Guest<PatchDifferenceTable> out, Guest<PatchCoefficientTable> in,
                           f32 v0, f32 u0, f32 hv, f32 hu);
void PatchDifferencesAtXyzw(Env& g, Guest<PatchDifferenceTable> out,
                            Guest<PatchCoefficientTable> in, f32 v0, f32 u0, f32 hv, f32 hu);

// One step of the whole table along u (v += hv along a row copy is the walks' own), in
// x87 arithmetic on the first `lanes` lanes, each sum stored as f32.
void StepTableAlongU(const Env& g, Guest<PatchDifferenceTable> table, u32 lanes);

}  // namespace qv::game
