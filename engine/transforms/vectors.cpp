/*
 * Computes lengths and normalised vectors as Real values that are rounded to f32 when stored or
 * returned, and sends array transforms through two function words in the module's block.
 * VectorModuleOpen has to run first, because it stores the offset by which VectorModuleBlock finds
 * that block and then fills both words with the defaults. The public array transforms just hand
 * back the current word for the Forward rows to continue in, and both defaults share the loop in
 * TransformArray.
 */
#include "engine/transforms/vectors.h"

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

struct Vec2 : GuestRecord<8> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
};

// Records {1, 25} for a length not above the module's zero.
void CheckLength(Env& g, Real length) {
  // The negated comparison also catches a NaN length, which "length <= zero" would let through.
  // The bound is read from guest memory, so changing that word moves the limit.
  if (!(length.value() > g.Load<f32>(kFloatZero.address))) {
    RaiseError(g, kBaseModule, kErrorZeroLength);
  }
}

// The matrix is read once before the loop and each vector is read whole before its result is
// stored, so out may be the same array as in. A count of 0 stores nothing and still returns out.
template <class Map>
u32 TransformArray(Env& g, u32 out, u32 in, u32 count, Guest<Matrix> matrix, Map map) {
  const MatrixValue m = LoadMatrix(g, matrix);
  const Guest<Vec3> source{in};
  const Guest<Vec3> target{out};
  for (u32 i = 0; i < count; ++i) {
    StoreVec3(g, target.At(i), map(m, LoadVec3(g, source.At(i))));
  }
  return out;
}

}  // namespace

// The offset is read again on each call, so the result is meaningful once VectorModuleOpen has
// stored it.
VectorModule VectorModuleBlock(const Env& g) {
  return g[Guest<VectorModule>{kEngineGlobals + g.Load<u32>(kVectorModuleOffset)}];
}

// Treats v as a row vector: each component scales one matrix row, so {0, 1, 0} gives the up row.
// The position is left out, as suits a direction.
Vec3Value TransformVector(const MatrixValue& m, const Vec3Value& v) {
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x,
          v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

// The position is added last, and that order shows in the result: in single precision 16777216 + 1
// - 16777216 gives 0, not 1.
Vec3Value TransformPoint(const MatrixValue& m, const Vec3Value& p) {
  return TransformVector(m, p) + m.position;
}

f32 Vec3Length(Env& g, Guest<Vec3> v) {
  const Vec3Value value = LoadVec3(g, v);
  return Sqrt(Dot(value, value)).Single();
}

f32 Vec2Length(Env& g, u32 v) {
  const Vec2 r = g[Guest<Vec2>{v}];
  const Real x = Load(g, r.x());
  const Real y = Load(g, r.y());
  return Sqrt(x * x + y * y).Single();
}

// Gives the length before scaling, so {3, 0, 4} returns 5 and stores {0.6, 0, 0.8}.
f32 Vec3Normalize(Env& g, Guest<Vec3> out, Guest<Vec3> in) {
  const Vec3Value value = LoadVec3(g, in);
  const Real length = Sqrt(Dot(value, value));
  // The store comes before the check, so a zero vector still overwrites out, with NaN from 0 times
  // infinity, and then records the error.
  StoreVec3(g, out, value * (1.0 / length));
  CheckLength(g, length);
  return length.Single();
}

f32 Vec2Normalize(Env& g, u32 out, u32 in) {
  const Vec2 source = g[Guest<Vec2>{in}];
  const Real x = Load(g, source.x());
  const Real y = Load(g, source.y());
  const Real length = Sqrt(x * x + y * y);
  // Both components are loaded before either is stored, so out may equal in.
  const Real reciprocal = 1.0 / length;
  const Vec2 target = g[Guest<Vec2>{out}];
  target.x() = (x * reciprocal).Single();
  target.y() = (y * reciprocal).Single();
  CheckLength(g, length);
  return length.Single();
}

// Returns the reciprocal of the length, not the length: {3, 0, 4} gives 0.2. No error is raised
// for a zero vector, which gives infinity.
f32 Vec3NormalizeFast(Env& g, Guest<Vec3> out, Guest<Vec3> in) {
  const Vec3Value value = LoadVec3(g, in);
  const Real reciprocal = 1.0 / Sqrt(Dot(value, value));
  StoreVec3(g, out, value * reciprocal);
  return reciprocal.Single();
}

// The arguments are unnamed because the chosen function receives them itself; they remain in the
// signature to describe the caller's frame.
ArrayTransform Vec3TransformPoints(Env& g, u32 /*out*/, u32 /*in*/, u32 /*count*/, u32 /*matrix*/) {
  return {VectorModuleBlock(g).transform_points()};
}

ArrayTransform Vec3TransformVectors(Env& g, u32 /*out*/, u32 /*in*/, u32 /*count*/,
                                    u32 /*matrix*/) {
  return {VectorModuleBlock(g).transform_vectors()};
}

u32 Vec3TransformPointsDefault(Env& g, u32 out, u32 in, u32 count, Guest<Matrix> matrix) {
  // A lambda, not the function's address: the transform inlines into the loop, which then
  // loads only the rows it uses.
  return TransformArray(g, out, in, count, matrix, [](const MatrixValue& m, const Vec3Value& p) {
    return TransformPoint(m, p);
  });
}

u32 Vec3TransformVectorsDefault(Env& g, u32 out, u32 in, u32 count, Guest<Matrix> matrix) {
  return TransformArray(g, out, in, count, matrix, [](const MatrixValue& m, const Vec3Value& v) {
    return TransformVector(m, v);
  });
}

// Each word is defaulted on its own, so a caller can replace one function and pass 0 to keep the
// built-in other.
u32 VectorSetTransformFunctions(Env& g, u32 points, u32 vectors) {
  const VectorModule block = VectorModuleBlock(g);
  block.transform_points() = points != 0 ? points : sym::game::Vec3TransformPointsDefault.address;
  block.transform_vectors() =
      vectors != 0 ? vectors : sym::game::Vec3TransformVectorsDefault.address;
  return 1;
}

u32 VectorModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // The offset must be stored first, since VectorSetTransformFunctions finds the block through it.
  g.Store<u32>(kVectorModuleOffset, offset);
  VectorSetTransformFunctions(g, 0, 0);
  g.Store<u32>(kVectorModuleCount, g.Load<u32>(kVectorModuleCount) + 1);
  return globals;
}

u32 VectorModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  // Only the open count goes down; the offset and both function words stay as they were.
  g.Store<u32>(kVectorModuleCount, g.Load<u32>(kVectorModuleCount) - 1);
  return globals;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Vec3Length),
    QV_SYMBOL_ROW(Cdecl, game::Vec2Length),
    QV_SYMBOL_ROW(Cdecl, game::Vec3Normalize),
    QV_SYMBOL_ROW(Cdecl, game::Vec2Normalize),
    QV_SYMBOL_ROW(Cdecl, game::Vec3NormalizeFast),
    QV_SYMBOL_ROW(Forward, game::Vec3TransformPoints),
    QV_SYMBOL_ROW(Forward, game::Vec3TransformVectors),
    QV_SYMBOL_ROW(Cdecl, game::Vec3TransformPointsDefault),
    QV_SYMBOL_ROW(Cdecl, game::Vec3TransformVectorsDefault),
    QV_SYMBOL_ROW(Cdecl, game::VectorSetTransformFunctions),
    QV_SYMBOL_ROW(Cdecl, game::VectorModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::VectorModuleClose),
};

}  // namespace
}  // namespace qv::game
