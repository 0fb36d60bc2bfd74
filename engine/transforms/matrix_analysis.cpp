/*
 * Inverts matrices, measures how far they are from orthonormal or identity, and recovers axis,
 * angle and centre from a rotation. The measures feed MatrixUpdateTypeFlags, which turns them into
 * type bits; MatrixInvert then uses those bits to choose between a copy, a transpose and the
 * general inverse. The tolerances and the optimization mask live in the module block, so the
 * module must be open before the routines that read them run. InverseValue serves both the general
 * inverse and the centre computed by MatrixQueryRotate.
 */
#include <bit>

#include "engine/core/guest_locals.h"
#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// Sums (squared length - 1) squared over the axes, so no square root is needed. A row (2, 0, 0)
// adds (4 - 1)^2 = 9; a unit row adds 0.
Real NormalError(const MatrixValue& m) {
  const auto term = [](const Vec3Value& v) {
    const Real d = Dot(v, v) - 1.0;
    return d * d;
  };
  return term(m.right) + term(m.up) + term(m.at);
}

// The dot products are not divided by the lengths, so long rows raise the measure as well as
// skewed ones.
Real OrthogonalError(const MatrixValue& m) {
  const Real a = Dot(m.up, m.at);
  const Real b = Dot(m.right, m.at);
  const Real c = Dot(m.right, m.up);
  return a * a + b * b + c * c;
}

// Sums the squared differences of the twelve elements from the identity. The position counts too,
// so a pure translation is not an identity.
Real IdentityError(const MatrixValue& m) {
  const auto sq = [](Real v) { return v * v; };
  const auto less_one = [&sq](Real v) { return sq(v - 1.0); };
  return less_one(m.right.x) + sq(m.right.y) + sq(m.right.z) + sq(m.up.x) + less_one(m.up.y) +
         sq(m.up.z) + sq(m.at.x) + sq(m.at.y) + less_one(m.at.z) + sq(m.position.x) +
         sq(m.position.y) + sq(m.position.z);
}

// The inverse of a general matrix's value; the factor is 1 for a determinant of +0.0.
MatrixValue InverseValue(const MatrixValue& s) {
  const auto& [r, u, a, p] = s;
  // The cofactors of the x column form the first row of the inverse before scaling, and the same
  // three give the determinant on the next line.
  Vec3Value right{a.z * u.y - a.y * u.z, -(a.z * r.y - r.z * a.y), r.y * u.z - r.z * u.y};
  const Real det = r.x * right.x + u.x * right.y + a.x * right.z;
  // The test is on the bits of the f32 value, so a determinant that rounds to +0.0 counts as zero
  // too. The result is then the unscaled cofactors instead of a division by zero.
  const Real k = std::bit_cast<u32>(det.Single()) == 0 ? det.Constant(1.0) : 1.0 / det;
  right = right * k;
  const Vec3Value up =
      Vec3Value{-(a.z * u.x - a.x * u.z), a.z * r.x - r.z * a.x, -(r.x * u.z - r.z * u.x)} * k;
  const Vec3Value at =
      Vec3Value{a.y * u.x - u.y * a.x, -(r.x * a.y - a.x * r.y), r.x * u.y - r.y * u.x} * k;
  // The inverse must undo the translation before the turn, so its position is the old one carried
  // through the new axes and negated.
  const Vec3Value moved = right * p.x + up * p.y + at * p.z;
  return {right, up, at, {-moved.x, -moved.y, -moved.z}};
}

}  // namespace

// The flags decide alone; the rows are not measured. Type bits that no longer match the rows give
// a wrong result, so they must be cleared or updated after a change.
Guest<Matrix> MatrixInvert(Env& g, Guest<Matrix> dst, Guest<Matrix> src) {
  const u32 flags = g[src].flags();
  // Both the module's mask and the matrix must have the identity bit. The copy takes position and
  // flags as they stand.
  if ((MatrixModuleBlock(g).optimizations() & flags & kMatrixIdentity) != 0) {
    CopyGuest(g, dst.address, src.address, Matrix::kSize);
    return dst;
  }
  if ((flags & kMatrixOrthonormal) != kMatrixOrthonormal) return MatrixInvertGeneral(g, dst, src);
  const auto [r, u, a, p] = LoadMatrix(g, src);
  // For orthonormal axes the inverse is the transpose, so the new position is the old one dotted
  // with each old row, negated. Loading src beforehand lets dst be the same matrix.
  const Vec3Value moved{Dot(p, r), Dot(p, u), Dot(p, a)};
  StoreMatrix(g, dst,
              {{r.x, u.x, a.x}, {r.y, u.y, a.y}, {r.z, u.z, a.z}, {-moved.x, -moved.y, -moved.z}});
  g[dst].flags() = (g[dst].flags() & ~kMatrixTypeBits) | kMatrixOrthonormal;
  return dst;
}

Guest<Matrix> MatrixInvertGeneral(Env& g, Guest<Matrix> dst, Guest<Matrix> src) {
  StoreMatrix(g, dst, InverseValue(LoadMatrix(g, src)));
  g[dst].flags() &= ~kMatrixTypeBits;
  return dst;
}

// Expands along the right row; the position has no part in it.
f32 MatrixDeterminant(Env& g, Guest<Matrix> m) {
  const auto [r, u, a, p] = LoadMatrix(g, m);
  return (r.x * (u.y * a.z - u.z * a.y) + r.y * (u.z * a.x - u.x * a.z) +
          r.z * (u.x * a.y - u.y * a.x))
      .Single();
}

f32 MatrixNormalError(Env& g, Guest<Matrix> m) {
  return NormalError(LoadMatrix(g, m)).Single();
}

f32 MatrixOrthogonalError(Env& g, Guest<Matrix> m) {
  return OrthogonalError(LoadMatrix(g, m)).Single();
}

f32 MatrixIdentityError(Env& g, Guest<Matrix> m) {
  return IdentityError(LoadMatrix(g, m)).Single();
}

// A null tolerance selects the module's own. A measure equal to its tolerance passes, and a NaN
// measure fails and leaves its bit clear.
Guest<Matrix> MatrixUpdateTypeFlags(Env& g, Guest<Matrix> m, Guest<MatrixTolerance> tolerance) {
  const MatrixTolerance t = g[tolerance ? tolerance : MatrixModuleBlock(g).tolerance()];
  const MatrixValue v = LoadMatrix(g, m);
  // Each measure is stored as f32 before its comparison, as the measuring routines give it.
  const f32 normal_tolerance = t.normal();
  const f32 orthogonal_tolerance = t.orthogonal();
  const bool unit = NormalError(v).Single() <= normal_tolerance;
  const bool orthogonal = OrthogonalError(v).Single() <= orthogonal_tolerance;
  const bool identity = unit && orthogonal && IdentityError(v).Single() <= orthogonal_tolerance;
  // The mask is the complement of kMatrixTypeBits, so the other flag bits survive.
  g[m].flags() = (g[m].flags() & 0xFFFDFFFC) | (unit ? kMatrixUnitAxes : 0) |
                 (orthogonal ? kMatrixOrthogonal : 0) | (identity ? kMatrixIdentity : 0);
  return m;
}

u32 MatrixGetTolerances(Env& g, Guest<MatrixTolerance> out) {
  CopyGuest(g, out.address, MatrixModuleBlock(g).tolerance().address, MatrixTolerance::kSize);
  return 1;
}

u32 MatrixSetTolerances(Env& g, Guest<MatrixTolerance> tolerance) {
  CopyGuest(g, MatrixModuleBlock(g).tolerance().address, tolerance.address, MatrixTolerance::kSize);
  return 1;
}

// Replaces the mask whole. With 0, MatrixInvert no longer copies identities but transposes them.
u32 MatrixSetOptimizations(Env& g, u32 mask) {
  MatrixModuleBlock(g).optimizations() = mask;
  return 1;
}

// For a rotation by angle w, t is 2 cos w and turn is the axis times 2 sin w, so Atan2 gives w
// from 0 to 180 degrees. A quarter turn about z has t = 0 and turn = (0, 0, 2), which gives 90.
Guest<Matrix> MatrixQueryRotate(Env& g, Guest<Matrix> m, Guest<Vec3> axis, Guest<f32> angle,
                                Guest<Vec3> centre) {
  const MatrixValue v = LoadMatrix(g, m);
  const Real t = v.right.x + v.up.y + v.at.z - 1.0;
  StackLocal local(g, Vec3::kSize);
  const Guest<Vec3> turn{local.Address()};
  StoreVec3(g, turn, {v.up.z - v.at.y, v.at.x - v.right.z, v.right.y - v.up.x});
  const Real h = Load(g, Vec3Length(g, turn));
  if (h.value() > 0) {
    StoreVec3(g, axis, LoadVec3(g, turn) * (1.0 / h));
  } else {
    const Real o = Load(g, 0.0f);
    // With no turn to measure the axis is zero, and it stays zero unless the half-turn case below
    // replaces it.
    StoreVec3(g, axis, {o, o, o});
  }
  local.Release();
  g[angle] = (Atan2(h, t) * Load(g, g.Load<f32>(kRadiansToDegrees))).Single();
  // Near a half turn the sine vanishes and turn loses its direction, so the axis is taken from the
  // diagonal. The test on t keeps a matrix near no turn out of this. MatrixAxisFromDiagonal reads
  // m again after axis was written, so the two must not overlap.
  if (!(h.value() > g.Load<f32>(kHalfTurnThreshold)) && !(t.value() > 0)) {
    MatrixAxisFromDiagonal(g, m, axis);
  }
  const Real o = Load(g, 0.0f);
  // The identity minus the three axes, with a zero position row. Only the inverse's axes are used
  // below.
  const MatrixValue less{{1.0 - v.right.x, -v.right.y, -v.right.z},
                         {-v.up.x, 1.0 - v.up.y, -v.up.z},
                         {-v.at.x, -v.at.y, 1.0 - v.at.z},
                         {o, o, o}};
  const MatrixValue inverse = InverseValue(less);
  const Vec3Value p = v.position;
  StoreVec3(g, centre, inverse.right * p.x + inverse.up * p.y + inverse.at * p.z);
  return m;
}

// For a half turn about the unit axis n, the three candidates are n times 4x, 4y and 4z. The
// largest diagonal element marks the largest component, which keeps the chosen vector away from
// zero length. For (1, 1, 0) / sqrt 2 the diagonal is 0, 0, -1, so y_case = (2, 2, 0) is taken.
Guest<Vec3> MatrixAxisFromDiagonal(Env& g, Guest<Matrix> m, Guest<Vec3> out) {
  const auto [r, u, a, p] = LoadMatrix(g, m);
  const Vec3Value x_case{2.0 * (1.0 + r.x), u.x + r.y, r.z + a.x};
  const Vec3Value y_case{r.y + u.x, 2.0 * (1.0 + u.y), u.z + a.y};
  const Vec3Value z_case{a.x + r.z, u.z + a.y, 2.0 * (1.0 + a.z)};
  const double d0 = r.x.value(), d1 = u.y.value(), d2 = a.z.value();
  const Vec3Value& chosen = d0 > d1 ? (d0 > d2 ? x_case : z_case) : (d1 > d2 ? y_case : z_case);
  StoreVec3(g, out, Unit(chosen));
  return out;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MatrixInvert),
    QV_SYMBOL_ROW(Cdecl, game::MatrixInvertGeneral),
    QV_SYMBOL_ROW(Cdecl, game::MatrixDeterminant),
    QV_SYMBOL_ROW(Cdecl, game::MatrixNormalError),
    QV_SYMBOL_ROW(Cdecl, game::MatrixOrthogonalError),
    QV_SYMBOL_ROW(Cdecl, game::MatrixIdentityError),
    QV_SYMBOL_ROW(Cdecl, game::MatrixUpdateTypeFlags),
    QV_SYMBOL_ROW(Cdecl, game::MatrixGetTolerances),
    QV_SYMBOL_ROW(Cdecl, game::MatrixSetTolerances),
    QV_SYMBOL_ROW(Cdecl, game::MatrixSetOptimizations),
    QV_SYMBOL_ROW(Cdecl, game::MatrixQueryRotate),
    QV_SYMBOL_ROW(Cdecl, game::MatrixAxisFromDiagonal),
};

}  // namespace
}  // namespace qv::game
