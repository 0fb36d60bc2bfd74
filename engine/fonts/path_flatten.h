#pragma once
// Flattening cubic curves into line vertices by midpoint subdivision, to the cached
// flatness tolerance or seven levels deep.

#include <array>

#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

// P0, P1, P2, P3 as x, y pairs.
using Cubic = std::array<f32, 8>;

constexpr s32 kFlattenDepth = 7;

// The two halves of a curve split at its middle, every sum scaled by `half`.
void SplitCubic(const Cubic& c, f32 half, Cubic& first, Cubic& second);
// Whether both control points lie within the squared tolerance of the chord (strictly;
// unordered is not flat).
bool CubicFlat(const Cubic& c, f32 tolerance_squared);

void BezierSplit(Env& g, u32 curve, u32 first, u32 second);
void BezierFlatten(Env& g, Guest<Path> node, u32 curve, s32 depth);
Guest<Path> SubPathFlattenInto(Env& g, Guest<Path> dst, Guest<Path> src);
Guest<Path> PathFlatten(Env& g, Guest<Path> path);

}  // namespace qv::game
