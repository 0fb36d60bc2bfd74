#pragma once
// The vector module: lengths and normalisation of 2- and 3-component vectors, and the
// transformation of arrays of points and directions by a matrix through two function
// words a caller can replace.

#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

struct VectorModule : GuestRecord<16> {
  auto transform_points() const { return Field<u32, 8>(); }
  auto transform_vectors() const { return Field<u32, 12>(); }
};
constexpr u32 kVectorPlugin = 0x401;

// out, in, count, matrix -> out.
using ArrayTransform = GuestFn<u32(u32, u32, u32, u32)>;

VectorModule VectorModuleBlock(const Env& g);

f32 Vec3Length(Env& g, Guest<Vec3> v);
f32 Vec2Length(Env& g, u32 v);
f32 Vec3Normalize(Env& g, Guest<Vec3> out, Guest<Vec3> in);
f32 Vec2Normalize(Env& g, u32 out, u32 in);
f32 Vec3NormalizeFast(Env& g, Guest<Vec3> out, Guest<Vec3> in);
ArrayTransform Vec3TransformPoints(Env& g, u32 out, u32 in, u32 count, u32 matrix);
ArrayTransform Vec3TransformVectors(Env& g, u32 out, u32 in, u32 count, u32 matrix);
u32 Vec3TransformPointsDefault(Env& g, u32 out, u32 in, u32 count, Guest<Matrix> matrix);
u32 Vec3TransformVectorsDefault(Env& g, u32 out, u32 in, u32 count, Guest<Matrix> matrix);
u32 VectorSetTransformFunctions(Env& g, u32 points, u32 vectors);
u32 VectorModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 VectorModuleClose(Env& g, u32 globals, u32 offset, u32 size);

// The point and the direction a matrix maps p to.
Vec3Value TransformPoint(const MatrixValue& m, const Vec3Value& p);
Vec3Value TransformVector(const MatrixValue& m, const Vec3Value& v);

}  // namespace qv::game
