#pragma once
// The engine's own keyframe kind, 1: a rotation quaternion and a translation, interpolated
// by spherical linear interpolation of the rotation and linear interpolation of the
// translation; its eight kind functions.

#include "engine/collision/skeletons.h"
#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kRotTransKind = 1;
constexpr u32 kRotTransSize = 36;

struct RotTransKeyframe : GuestRecord<36> {
  auto previous() const { return Field<u32, 0>(); }
  auto time() const { return Field<f32, 4>(); }
  auto q() const { return Field<f32[4], 8>(); }  // x, y, z, w
  auto t() const { return Field<f32[3], 24>(); }
};
// The words the stream converts: the time, the quaternion and the translation.
constexpr u32 kRotTransStreamedWords = 32;

// The keyframe's local matrix, as RotTransToMatrix writes it; the node-matrix walk calls
// it in place of the kind's function.
void RotTransMatrix(Env& g, Guest<Matrix> matrix, Guest<RotTransKeyframe> keyframe);

u32 RotTransToMatrix(Env& g, Guest<Matrix> matrix, Guest<RotTransKeyframe> keyframe);
u32 RotTransBlend(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> k1,
                  Guest<RotTransKeyframe> k2, f32 alpha);
u32 RotTransInterpolate(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> k1,
                        Guest<RotTransKeyframe> k2, f32 time);
u32 RotTransAdd(Env& g, Guest<RotTransKeyframe> out, Guest<RotTransKeyframe> a,
                Guest<RotTransKeyframe> b);
u32 RotTransMakeRelative(Env& g, Guest<RotTransKeyframe> key, Guest<RotTransKeyframe> base);
u32 RotTransStreamRead(Env& g, Guest<Stream> stream, u32 animation);
u32 RotTransStreamWrite(Env& g, u32 animation, Guest<Stream> stream);
s32 RotTransStreamSize(Env& g, u32 animation);

}  // namespace qv::game
