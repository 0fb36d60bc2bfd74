#pragma once
// The engine's 64-byte affine matrix with its type-flag word, the matrix module (its pool
// and settings), the operations that build and combine matrices, their inversion and
// classification, and the writer of the matrix chunk.

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct Stream;

// Rows right, up, at and position at 16-byte steps; the word after right is the flag word.
struct Matrix : GuestRecord<64> {
  static constexpr u32 kRight = 0;
  static constexpr u32 kUp = 16;
  static constexpr u32 kAt = 32;
  static constexpr u32 kPosition = 48;
  auto right() const { return Field<f32[3], kRight>(); }
  auto flags() const { return Field<u32, 12>(); }
  auto up() const { return Field<f32[3], kUp>(); }
  auto at() const { return Field<f32[3], kAt>(); }
  auto position() const { return Field<f32[3], kPosition>(); }
  // The sixteen words as bits, for copies that keep every pattern.
  auto words() const { return Field<u32[16], 0>(); }
};
constexpr u32 kMatrixRowStride = 16;

// Type bits of the flag word.
constexpr u32 kMatrixUnitAxes = 0x1;
constexpr u32 kMatrixOrthogonal = 0x2;
constexpr u32 kMatrixOrthonormal = 0x3;
constexpr u32 kMatrixIdentity = 0x20000;
constexpr u32 kMatrixTypeBits = kMatrixIdentity | kMatrixOrthonormal;

enum CombineOp : u32 { kCombineReplace = 0, kCombinePre = 1, kCombinePost = 2 };
constexpr u32 kErrorBadCombineOp = 0x80000003;
constexpr u32 kErrorZeroLength = 25;
constexpr u32 kErrorStreamWrite = 0x8000001C;

struct MatrixTolerance : GuestRecord<12> {
  auto normal() const { return Field<f32, 0>(); }
  auto orthogonal() const { return Field<f32, 4>(); }
  auto identity() const { return Field<f32, 8>(); }
};

struct MatrixModule : GuestRecord<24> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
  auto optimizations() const { return Field<u32, 4>(); }
  auto multiply() const { return Field<u32, 8>(); }
  Guest<MatrixTolerance> tolerance() const { return {Address() + 12}; }
};
constexpr u32 kMatrixPlugin = 0x402;
constexpr u32 kMatrixElementSize = 64;
constexpr u32 kMatrixPerBlock = 50;
constexpr s32 kMatrixAlignment = 16;
constexpr u32 kDefaultTolerance = 0x3C23D70A;  // 0.01

MatrixModule MatrixModuleBlock(const Env& g);

// A matrix's four rows as engine floats.
struct MatrixValue {
  Vec3Value right, up, at, position;
};
inline Guest<Vec3> MatrixRow(Guest<Matrix> m, u32 row) {
  return {m.address + kMatrixRowStride * row};
}
// Writes the identity's rows in order (the rows' fourth words stay) and adds the identity
// and orthonormal type bits to the flag word it keeps. The routines that store the whole
// flag word instead do so themselves.
inline void SetMatrixIdentity(const Env& g, Guest<Matrix> m) {
  for (u32 row = 0; row < 4; ++row) {
    for (u32 k = 0; k < 3; ++k) {
      g.Store<f32>(m.address + kMatrixRowStride * row + 4 * k, row == k ? 1.0f : 0.0f);
    }
  }
  const Matrix r = g[m];
  r.flags() = r.flags() | kMatrixIdentity | kMatrixOrthonormal;
}
// LoadMatrix, StoreMatrix and Product are inline: out of line, every matrix routine passed
// its 12 engine floats through memory twice over, which cost more than the arithmetic.
inline MatrixValue LoadMatrix(const Env& g, Guest<Matrix> m) {
  return {LoadVec3(g, MatrixRow(m, 0)), LoadVec3(g, MatrixRow(m, 1)), LoadVec3(g, MatrixRow(m, 2)),
          LoadVec3(g, MatrixRow(m, 3))};
}
// Writes the rows; the flag word and the words marked not used stay as they are.
inline void StoreMatrix(const Env& g, Guest<Matrix> m, const MatrixValue& value) {
  StoreVec3(g, MatrixRow(m, 0), value.right);
  StoreVec3(g, MatrixRow(m, 1), value.up);
  StoreVec3(g, MatrixRow(m, 2), value.at);
  StoreVec3(g, MatrixRow(m, 3), value.position);
}
MatrixValue IdentityValue(const Env& g);
// a b: a applied first.
inline MatrixValue Product(const MatrixValue& a, const MatrixValue& b) {
  const auto row = [&b](const Vec3Value& r) {
    return Vec3Value{r.x * b.right.x + r.y * b.up.x + r.z * b.at.x,
                     r.x * b.right.y + r.y * b.up.y + r.z * b.at.y,
                     r.x * b.right.z + r.y * b.up.z + r.z * b.at.z};
  };
  return {row(a.right), row(a.up), row(a.at), row(a.position) + b.position};
}

Guest<Matrix> MatrixCreate(Env& g);
u32 MatrixDestroy(Env& g, Guest<Matrix> m);
Guest<Matrix> MatrixMarkChanged(Env& g, Guest<Matrix> m);
Guest<Matrix> MatrixMultiply(Env& g, Guest<Matrix> dst, Guest<Matrix> a, Guest<Matrix> b);
Guest<Matrix> MatrixMultiplyPlain(Env& g, Guest<Matrix> dst, Guest<Matrix> a, Guest<Matrix> b);
Guest<Matrix> MatrixRotate(Env& g, Guest<Matrix> m, Guest<Vec3> axis, f32 degrees, u32 op);
Guest<Matrix> MatrixRotateCosSin(Env& g, Guest<Matrix> m, Guest<Vec3> axis, f32 one_minus_cos,
                                 f32 sin, u32 op);
Guest<Matrix> MatrixScale(Env& g, Guest<Matrix> m, Guest<Vec3> scale, u32 op);
Guest<Matrix> MatrixTranslate(Env& g, Guest<Matrix> m, Guest<Vec3> v, u32 op);
Guest<Matrix> MatrixTransform(Env& g, Guest<Matrix> m, Guest<Matrix> t, u32 op);
Guest<Matrix> MatrixOrthoNormalize(Env& g, Guest<Matrix> dst, Guest<Matrix> src);
u32 MatrixSetMultiplyFunction(Env& g, u32 function);
u32 MatrixStreamSize();
Guest<Matrix> MatrixStreamWrite(Env& g, Guest<Matrix> m, Guest<Stream> stream);
u32 MatrixModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 MatrixModuleClose(Env& g, u32 globals, u32 offset, u32 size);

Guest<Matrix> MatrixInvert(Env& g, Guest<Matrix> dst, Guest<Matrix> src);
Guest<Matrix> MatrixInvertGeneral(Env& g, Guest<Matrix> dst, Guest<Matrix> src);
f32 MatrixDeterminant(Env& g, Guest<Matrix> m);
f32 MatrixNormalError(Env& g, Guest<Matrix> m);
f32 MatrixOrthogonalError(Env& g, Guest<Matrix> m);
f32 MatrixIdentityError(Env& g, Guest<Matrix> m);
Guest<Matrix> MatrixUpdateTypeFlags(Env& g, Guest<Matrix> m, Guest<MatrixTolerance> tolerance);
u32 MatrixGetTolerances(Env& g, Guest<MatrixTolerance> out);
u32 MatrixSetTolerances(Env& g, Guest<MatrixTolerance> tolerance);
u32 MatrixSetOptimizations(Env& g, u32 mask);
Guest<Matrix> MatrixQueryRotate(Env& g, Guest<Matrix> m, Guest<Vec3> axis, Guest<f32> angle,
                                Guest<Vec3> centre);
Guest<Vec3> MatrixAxisFromDiagonal(Env& g, Guest<Matrix> m, Guest<Vec3> out);

}  // namespace qv::game
