/*
 * Creates, edits, copies and frees spline paths in guest memory, and solves for the control points
 * that make each curve pass through its given points. Module open builds the shared basis tables
 * and inverse matrices, and an open count keeps them until the last close. Open paths are solved
 * with those matrices, so they need the module open; closed paths work out their weights on each
 * solve. Creating a path and changing a vertex both go through PrimitiveSolve, which reads the
 * record's kind and count. Failures record an error and return 0 or a null guest pointer.
 */
#include "engine/utilities/primitives.h"

#include <cstdint>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr u32 kPrimitiveBadKind = 1;
constexpr u32 kPrimitiveBuildFailed = 3;
constexpr u32 kPrimitiveBadIndex = 0x80000003;
constexpr u32 kPrimitiveTooFewPoints = 0x80000016;
constexpr u32 kPointSize = 12;
// The record is 56 bytes, so 56 + 2 * 12 = 80 and 56 + 3 * 12 = 92.
constexpr u32 kOpenExtra = 80;    // the record and the two mirrored control points
constexpr u32 kClosedExtra = 92;  // the record and the three wrapped control points

// Records the out-of-memory error itself, so callers only undo their own work and return.
u32 Allocate(Env& g, u32 size) {
  const u32 block = g.Call(EngineMemory(g).allocate(), size);
  if (block == 0) RaiseError(g, kPrimitivePlugin, kErrorOutOfMemory, {size});
  return block;
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// Slots are indexed by the point count itself, so the 4-point matrix sits 16 bytes in.
u32 MatrixWord(u32 n) {
  return kPrimitiveMatrices + 4 * n;
}

Guest<Vec3> Point(u32 list, s64 index) {
  return Guest<Vec3>{static_cast<u32>(list + kPointSize * static_cast<u64>(index))};
}

void CopyPoint(Env& g, Guest<Vec3> to, Guest<Vec3> from) {
  CopyGuest(g, to.address, from.address, kPointSize);
}

// Multiplies the given points by an inverse matrix. Paths of more than 10 points reuse the
// 10-point matrix over a sliding window, which works because the weights shrink by a factor of
// nearly 4 with each step from the diagonal.
Guest<Primitive> SolveOpen(Env& g, Primitive p, u32 points) {
  const s32 n = s32{p.count()} - 2;
  const s32 d = n < static_cast<s32>(kPrimitiveLargest) ? n : static_cast<s32>(kPrimitiveLargest);
  const u32 matrix = d >= 0 ? g.Load<u32>(MatrixWord(static_cast<u32>(d))) : 0;
  // A zero slot, as module close leaves it, is refused with the same error as too few points.
  if (d < static_cast<s32>(kPrimitiveSmallest) || matrix == 0) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveTooFewPoints);
    return {};
  }
  const s32 half = d / 2;
  const Guest<Vec3> control{p.control()};
  // The ends use their own rows and the middle repeats row half. With n = 12 and d = 10, i = 3
  // takes row 3 from point 0, i = 6 takes row 5 from point 1, and i = 11 takes row 9 from point 2.
  for (s32 i = 0; i < n; ++i) {
    s32 row = half, start = i - half;
    if (i < half) {
      row = i;
      start = 0;
    } else if (i >= n - half) {
      row = i - (n - d);
      start = n - d;
    }
    // x stays a Real over the whole sum while y and z are rounded to f32 after each term. Treating
    // them alike would change the low bits of the result.
    Real x = Load(g, 0.0f);
    f32 y = 0.0f, z = 0.0f;
    for (s32 k = 0; k < d; ++k) {
      const Real m = Load(g, g.Load<f32>(matrix + 4 * static_cast<u32>(row * d + k)));
      const Vec3Value q = LoadVec3(g, Point(points, start + k));
      x = x + m * q.x;
      y = static_cast<f32>(y + (m * q.y).value());
      z = static_cast<f32>(z + (m * q.z).value());
    }
    StoreVec3(g, control.At(static_cast<u32>(i + 1)), {x, Load(g, y), Load(g, z)});
  }
  // The matrices assume these mirrored ends. They make the curve's first derivative zero at both
  // ends, since it depends there on the difference of the two neighbouring control points.
  CopyPoint(g, control.At(0), control.At(2));
  CopyPoint(g, control.At(static_cast<u32>(n + 1)), control.At(static_cast<u32>(n - 1)));
  return {p.Address()};
}

// On a loop every point has the same weights, so one row of integers over a common divisor
// replaces the matrix. Three points give (5 * P[i] - P[i-1] - P[i+1]) / 3.
Guest<Primitive> SolveClosed(Env& g, Primitive p, u32 points) {
  const s32 n = s32{p.count()} - 3;
  const s32 d = n < static_cast<s32>(kPrimitiveLargest) ? n : static_cast<s32>(kPrimitiveLargest);
  if (d < 3) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveTooFewPoints);
    return {};
  }
  const s32 h = d / 2;
  const bool odd = (d & 1) != 0;
  const u32 q = PrimitiveSequence(g, static_cast<u32>(odd ? h + 1 : h), 1, odd ? 3 : 4);
  if (q == 0) return {};
  // The divisor is the last term: for d = 4 the sequence is 1, 4 and the divisor 4; for d = 3 it
  // is 1, 3 and the divisor 3.
  const s32 divisor = g.Load<s32>(q + 4 * static_cast<u32>(odd ? h : h - 1));
  const Real scale = Load(g, static_cast<f32>(1.0 / divisor));
  Free(g, q);
  const u32 s = PrimitiveSequence(g, static_cast<u32>(h + 1), 1, odd ? 5 : 2);
  if (s == 0) return {};
  // Signs alternate back from the centre weight s[h], which stays positive. For d = 4 the terms 1,
  // 2, 7 become 1, -2, 7.
  for (s32 k = h - 1; k >= 0; k -= 2) g.Store<s32>(s + 4 * k, -g.Load<s32>(s + 4 * k));
  const auto term = [&](s32 k) { return Load(g, 0.0f).Constant(g.Load<s32>(s + 4 * k)); };
  // The remainder of a negative index is negative in C++, hence the added n: for n = 5, -2 becomes
  // 3.
  const auto wrap = [n](s64 i) { return ((i % n) + n) % n; };
  const Guest<Vec3> control{p.control()};
  for (s32 i = 0; i < n; ++i) {
    Vec3Value sum = LoadVec3(g, Point(points, i)) * term(h);
    for (s32 k = 1; k <= h; ++k) sum = sum + LoadVec3(g, Point(points, wrap(i + k))) * term(h - k);
    // For even d this stops one short of h, because the point opposite was already added going
    // forward. With d = 4 the weights are 7, -2, 1, -2, which sum to the divisor 4.
    for (s32 k = 1; k <= (d + 1) / 2 - 1; ++k) {
      sum = sum + LoadVec3(g, Point(points, wrap(i - k))) * term(h - k);
    }
    StoreVec3(g, control.At(static_cast<u32>(i + 1)),
              {scale * sum.x, scale * sum.y, scale * sum.z});
  }
  // Repeating control points across the seam lets the span from the last point to the first use
  // four consecutive entries like any other.
  CopyPoint(g, control.At(0), control.At(static_cast<u32>(n)));
  CopyPoint(g, control.At(static_cast<u32>(n + 1)), control.At(1));
  CopyPoint(g, control.At(static_cast<u32>(n + 2)), control.At(2));
  Free(g, s);
  return {p.Address()};
}

}  // namespace

// A negative offset means that registration failed; the result becomes 1 or 0.
u32 PrimitiveRegister(Env& g) {
  const s32 offset =
      EngineRegisterPlugin(g, 0, kPrimitivePlugin, {sym::game::PrimitiveModuleOpen.address},
                           {sym::game::PrimitiveModuleClose.address});
  return offset >= 0 ? 1 : 0;
}

// The first open builds the shared data and later ones only raise the count. Returns the object on
// success and 0 on failure.
u32 PrimitiveModuleOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const s32 count = g.Load<s32>(kPrimitiveOpenCount);
  if (count != 0) {
    g.Store<s32>(kPrimitiveOpenCount, static_cast<s32>(static_cast<u32>(count) + 1));
    return object;
  }
  if (PrimitiveBasisTablesBuild(g) == 0) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveBuildFailed);
    return 0;
  }
  // The tables are released again and the count stays 0, so a later open starts from the
  // beginning.
  if (PrimitiveMatricesBuild(g) == 0) {
    Free(g, g.Load<u32>(kPrimitiveTables));
    g.Store<u32>(kPrimitiveTables, 0);
    RaiseError(g, kPrimitivePlugin, kPrimitiveBuildFailed);
    return 0;
  }
  g.Store<s32>(kPrimitiveOpenCount, 1);
  return object;
}

// Only the close that finds a count of 1 releases anything. Clearing the matrix slots makes later
// open-path solves fail instead of reading freed memory.
u32 PrimitiveModuleClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const s32 count = g.Load<s32>(kPrimitiveOpenCount);
  g.Store<s32>(kPrimitiveOpenCount, static_cast<s32>(static_cast<u32>(count) - 1));
  if (count != 1) return object;
  for (u32 n = kPrimitiveLargest; n >= kPrimitiveSmallest; --n) {
    Free(g, g.Load<u32>(MatrixWord(n)));
    g.Store<u32>(MatrixWord(n), 0);
  }
  Free(g, g.Load<u32>(kPrimitiveTables));
  g.Store<u32>(kPrimitiveTables, 0);
  return object;
}

// Samples the four cubic basis functions and their first and second derivatives. All twelve tables
// share one block, so freeing the first table's address frees them all.
u32 PrimitiveBasisTablesBuild(Env& g) {
  const u32 block = Allocate(g, kPrimitiveTableCount * kPrimitiveTableBytes);
  g.Store<u32>(kPrimitiveTables, block);
  if (block == 0) return 0;
  for (u32 k = 1; k < kPrimitiveTableCount; ++k) {
    g.Store<u32>(kPrimitiveTables + 4 * k, block + kPrimitiveTableBytes * k);
  }
  const Real sixth = Load(g, 0.0f).Constant(1.0 / 6.0);
  // 257 entries put t = 1 exactly at index 256.
  for (u32 i = 0; i < kPrimitiveTableEntries; ++i) {
    const Real t = Load(g, 0.0f).Constant(static_cast<double>(i)) * (1.0 / 256.0);
    const Real s = t * t;
    const Real c = t * s;
    const Real m = 3.0 * t;
    // Each group of four runs from the last control point of a span to the first. At t = 0 the
    // position weights are 0, 1/6, 4/6, 1/6; those always sum to 1 and each derivative group to 0.
    const Real values[kPrimitiveTableCount] = {
        sixth * c,
        sixth * (1.0 + ((3.0 - m) * t + 3.0) * t),
        sixth * (4.0 + ((m - 6.0) * t) * t),
        sixth * (1.0 + ((3.0 - t) * t - 3.0) * t),
        0.5 * s,
        0.5 * (1.0 + (2.0 - m) * t),
        0.5 * ((m - 4.0) * t),
        0.5 * ((2.0 - t) * t - 1.0),
        t,
        1.0 - m,
        m - 2.0,
        1.0 - t,
    };
    for (u32 k = 0; k < kPrimitiveTableCount; ++k) {
      g.Store<f32>(block + kPrimitiveTableBytes * k + 4 * i, values[k].Single());
    }
  }
  return 1;
}

u32 PrimitiveMatricesBuild(Env& g) {
  for (u32 n = kPrimitiveSmallest; n <= kPrimitiveLargest; ++n) {
    const u32 m = PrimitiveInverseBuild(g, static_cast<s32>(n));
    g.Store<u32>(MatrixWord(n), m);
    if (m == 0) {
      // Slot n already holds 0 here, so only the smaller sizes need releasing.
      for (u32 k = n - 1; k >= kPrimitiveSmallest; --k) {
        Free(g, g.Load<u32>(MatrixWord(k)));
        g.Store<u32>(MatrixWord(k), 0);
      }
      return 0;
    }
  }
  return 1;
}

// Fills a block with x[k] = 4 * x[k-1] - x[k-2], which the caller must free. The first two terms
// are written unconditionally, so count must be at least 2. Starting from 1, 4 gives 15, 56; from
// 1, 2 gives 7, 26.
u32 PrimitiveSequence(Env& g, u32 count, s32 a, s32 b) {
  const u32 block = Allocate(g, count * 4);
  if (block == 0) return 0;
  g.Store<s32>(block, a);
  g.Store<s32>(block + 4, b);
  for (u32 k = 2; k < count; ++k) {
    // Unsigned arithmetic makes an overflowing term wrap instead of being undefined.
    const u32 next = 4 * g.Load<u32>(block + 4 * (k - 1)) - g.Load<u32>(block + 4 * (k - 2));
    g.Store<u32>(block + 4 * k, next);
  }
  return block;
}

// Writes the inverse of the matrix with rows 1, 4, 1 over 6, whose first and last rows are 4, 2
// and 2, 4 because of the mirrored ends. It comes from a closed formula, with no elimination. For
// n = 4 the first row is 26, -14, 4, -1 over 15.
u32 PrimitiveInverseBuild(Env& g, s32 n) {
  const u32 size = static_cast<u32>(n) * static_cast<u32>(n) * 4;
  const u32 m = Allocate(g, size);
  if (m == 0) return 0;
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(m + i, 0);
  const u32 d = PrimitiveSequence(g, static_cast<u32>(n - 1), 1, 4);
  if (d == 0) {
    Free(g, m);
    return 0;
  }
  // Only the last term is needed: 1, 4, 15 gives delta = 15 for n = 4.
  const s32 delta = g.Load<s32>(d + 4 * static_cast<u32>(n - 2));
  Free(g, d);
  const u32 e = PrimitiveSequence(g, static_cast<u32>(n), 1, 2);
  if (e == 0) {
    Free(g, m);
    return 0;
  }
  for (s32 k = n - 2; k >= 0; k -= 2) g.Store<s32>(e + 4 * k, -g.Load<s32>(e + 4 * k));
  // Cancels the sign left over from the alternating terms, so the diagonal is positive for odd and
  // even n.
  const s32 sigma = (n & 1) != 0 ? 2 : -2;
  const auto at = [m, n](s32 i, s32 j) { return m + 4 * static_cast<u32>(i * n + j); };
  const auto term = [&g, e](s32 k) { return g.Load<s32>(e + 4 * static_cast<u32>(k)); };
  for (s32 i = 0; i < n; ++i) {
    g.Store<f32>(at(i, 0), static_cast<f32>(static_cast<double>(term(n - 1 - i)) / delta));
    for (s32 j = 1; j <= i; ++j) {
      const u32 numerator =
          static_cast<u32>(sigma) * static_cast<u32>(term(n - 1 - i)) * static_cast<u32>(term(j));
      g.Store<f32>(at(i, j),
                   static_cast<f32>(static_cast<double>(static_cast<s32>(numerator)) / delta));
    }
  }
  // The loop's formula gives twice the right value in this corner, 52/15 instead of 26/15 for n =
  // 4.
  g.Store<f32>(at(n - 1, n - 1), g.Load<f32>(at(0, 0)));
  // The matrix is unchanged by a half turn, so the part above the diagonal is copied from the
  // finished part below it.
  for (s32 i = 0; i < n; ++i) {
    for (s32 k = 0; k <= n - 2 - i; ++k)
      g.Store<f32>(at(i, n - 1 - k), g.Load<f32>(at(n - 1 - i, k)));
  }
  Free(g, e);
  return m;
}

// Any kind other than open is measured as closed, so callers check the kind first.
bool PrimitiveCountFits(Env& g, s32 n, s32 kind) {
  const s64 least = kind == kPrimitiveOpen ? 4 : 3;
  const u64 extra = kind == kPrimitiveOpen ? kOpenExtra : kClosedExtra;
  // The lower bound is tested first, so a negative n never reaches the unsigned product. The
  // product is 64 bits wide so that it cannot wrap before the comparison.
  if (n < least || kPointSize * static_cast<u64>(n) + extra > UINT32_MAX) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveTooFewPoints);
    return false;
  }
  return true;
}

// Copies the given points, so the caller keeps its own array. The record is freed again if the
// solve or the second allocation fails.
Guest<Primitive> PrimitiveCreate(Env& g, s32 n, s32 kind, u32 points) {
  if (kind != kPrimitiveOpen && kind != kPrimitiveClosed) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveBadKind);
    return {};
  }
  if (!PrimitiveCountFits(g, n, kind)) return {};
  const bool open = kind == kPrimitiveOpen;
  const u32 size = kPointSize * static_cast<u32>(n) + (open ? kOpenExtra : kClosedExtra);
  const u32 record = Allocate(g, size);
  if (record == 0) return {};
  const Primitive p = g[Guest<Primitive>{record}];
  // Count and kind must be set before PrimitiveSolve, which reads both.
  p.count() = n + (open ? 2 : 3);
  p.kind() = kind;
  p.reserved() = 0;
  g.Store<u8>(p.name(), 0);
  p.type() = kPrimitiveType;
  p.points() = 0;
  if (!PrimitiveSolve(g, {record}, points)) {
    Free(g, record);
    return {};
  }
  const u32 list = Allocate(g, kPointSize * static_cast<u32>(n));
  if (list == 0) {
    Free(g, record);
    return {};
  }
  CopyGuest(g, list, points, kPointSize * static_cast<u32>(n));
  p.points() = list;
  return {record};
}

// The record goes last because it holds the addresses of the other blocks.
u32 DestroyPrimitive(Env& g, Guest<Primitive> primitive) {
  const Primitive p = g[primitive];
  if (p.points() != 0) {
    Free(g, p.points());
    p.points() = 0;
  }
  if (p.reserved() != 0) {
    Free(g, p.reserved());
    p.reserved() = 0;
  }
  Free(g, primitive.address);
  return 1;
}

Guest<Primitive> PrimitiveClone(Env& g, Guest<Primitive> primitive) {
  const Primitive s = g[primitive];
  const u32 count = static_cast<u32>(s32{s.count()});
  // The same size as at creation: five open points have 7 control points, and 56 + 7 * 12 = 12 * 5
  // + 80 = 140.
  const u32 record = Allocate(g, kPointSize * count + Primitive::kSize);
  if (record == 0) return {};
  const Primitive c = g[Guest<Primitive>{record}];
  c.type() = kPrimitiveType;
  const u32 n = static_cast<u32>(PrimitiveCount(g, primitive));
  c.count() = s32{s.count()};
  c.kind() = s32{s.kind()};
  c.reserved() = u32{s.reserved()};
  // The copy's name is left empty rather than unwritten.
  g.Store<u8>(c.name(), 0);
  // The solved control points are copied as they are, so no solve is needed and the module's
  // matrices are not read.
  CopyGuest(g, c.control(), s.control(), kPointSize * count);
  const u32 list = Allocate(g, kPointSize * n);
  if (list == 0) {
    Free(g, record);
    return {};
  }
  CopyGuest(g, list, s.points(), kPointSize * n);
  c.points() = list;
  return {record};
}

// Gives the number of given points by taking off the 2 or 3 extra control points. An unknown kind
// records an error and counts as 0, so the vertex functions then reject every index.
s32 PrimitiveCount(Env& g, Guest<Primitive> primitive) {
  const Primitive p = g[primitive];
  if (p.kind() == kPrimitiveOpen) return s32{p.count()} - 2;
  if (p.kind() == kPrimitiveClosed) return s32{p.count()} - 3;
  RaiseError(g, kPrimitivePlugin, kPrimitiveBadKind);
  return 0;
}

// Copies out a given point, not a control point, and returns out, or 0 for a bad index.
u32 GetPrimitiveVertex(Env& g, Guest<Primitive> primitive, s32 index, u32 out) {
  if (index < 0 || index >= PrimitiveCount(g, primitive)) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveBadIndex, {kPrimitiveIndexText});
    return 0;
  }
  CopyGuest(g, out, Point(g[primitive].points(), index).address, kPointSize);
  return out;
}

Guest<Primitive> PrimitiveSetVertex(Env& g, Guest<Primitive> primitive, s32 index, u32 point) {
  if (index < 0 || index >= PrimitiveCount(g, primitive)) {
    RaiseError(g, kPrimitivePlugin, kPrimitiveBadIndex, {kPrimitiveIndexText});
    return {};
  }
  const u32 list = g[primitive].points();
  CopyGuest(g, Point(list, index).address, point, kPointSize);
  // One moved point can shift many control points, so the whole path is solved again from its own
  // list.
  return PrimitiveSolve(g, primitive, list);
}

// The points must hold as many entries as PrimitiveCount gives. Its failures come before the first
// write to the control points, so those keep their old values.
Guest<Primitive> PrimitiveSolve(Env& g, Guest<Primitive> primitive, u32 points) {
  const Primitive p = g[primitive];
  if (p.kind() == kPrimitiveOpen) return SolveOpen(g, p, points);
  if (p.kind() == kPrimitiveClosed) return SolveClosed(g, p, points);
  RaiseError(g, kPrimitivePlugin, kPrimitiveBadKind);
  return {};
}

namespace {

// Ties each function to its guest symbol and calling convention; PrimitiveSequence is the only row
// that names a register.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveRegister),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveBasisTablesBuild),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveMatricesBuild),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveInverseBuild),
    QV_SYMBOL_ROW(Regcall, game::PrimitiveSequence, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveCreate),
    QV_SYMBOL_ROW(Cdecl, game::DestroyPrimitive),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveClone),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveCount),
    QV_SYMBOL_ROW(Cdecl, game::GetPrimitiveVertex),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveSetVertex),
    QV_SYMBOL_ROW(Cdecl, game::PrimitiveSolve),
};

}  // namespace
}  // namespace qv::game
