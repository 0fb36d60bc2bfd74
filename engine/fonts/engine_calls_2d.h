#pragma once
// The engine functions the 2-D library calls, at their table addresses, and the values of
// the image it reads.

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// 3-D immediate mode: a batch of 36-byte vertices opened with a matrix and flags (bit 0: a
// texture is bound), drawn through 16-bit indices, and closed.
constexpr u32 kTriangleList = 3;
constexpr u32 kTriangleStrip = 4;

// The combine operations of the matrix functions that the library uses.
constexpr u32 kActsFirst = 1;
constexpr u32 kActsLast = 2;

// The vector (x, y, z) put on the guest stack for the span of fn(matrix, vector, op).
inline u32 WithStackVector(Env& g, GuestFn<u32(u32, u32, u32)> fn, u32 matrix, f32 x, f32 y, f32 z,
                           u32 op) {
  StackLocal local(g, 12);
  g.Store<f32>(local.Address(), x);
  g.Store<f32>(local.Address() + 4, y);
  g.Store<f32>(local.Address() + 8, z);
  const u32 result = g.Call(fn, matrix, local.Address(), op);
  local.Release();
  return result;
}

inline f32 Zero2D(const Env& g) {
  return g.Load<f32>(kFloatZero.address);
}
inline f32 Unit2D(const Env& g) {
  return g.Load<f32>(kFloatOne.address);
}
inline f32 Half2D(const Env& g) {
  return g.Load<f32>(kFloatHalf.address);
}
inline f32 FarCorner2D(const Env& g) {
  return g.Load<f32>(k2DFarCorner);
}
inline f32 ColourCeiling2D(const Env& g) {
  return g.Load<f32>(k2DColourOffsetStore);
}

}  // namespace qv::game
