#pragma once
// The engine functions the 2-D library calls, at their table addresses, and the values of
// the image it reads.

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr GuestFn<u32(u32, u32, s32)> kFixedPoolCreate{
    SymbolAddress("game::FixedPoolCreate")};
inline constexpr GuestFn<u32(u32)> kFixedPoolDestroy{SymbolAddress("game::FixedPoolDestroy")};

inline constexpr GuestFn<u32()> kMatrixCreate{SymbolAddress("game::MatrixCreate")};
inline constexpr GuestFn<u32(u32)> kMatrixDestroy{SymbolAddress("game::MatrixDestroy")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixMultiply{SymbolAddress("game::MatrixMultiply")};
inline constexpr GuestFn<u32(u32, u32)> kMatrixInvert{SymbolAddress("game::MatrixInvert")};
inline constexpr GuestFn<u32(u32, u32, f32, u32)> kMatrixRotate{
    SymbolAddress("game::MatrixRotate")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixScale{SymbolAddress("game::MatrixScale")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixTranslate{
    SymbolAddress("game::MatrixTranslate")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformPoints{
    SymbolAddress("game::Vec3TransformPoints")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformVectors{
    SymbolAddress("game::Vec3TransformVectors")};
inline constexpr GuestFn<u32(u32)> kFrameGetWorldMatrix{SymbolAddress("game::FrameGetWorldMatrix")};

inline constexpr GuestFn<u32(u32)> kGrowArrayCreate{SymbolAddress("game::GrowArrayCreate")};
inline constexpr GuestFn<u32(u32)> kGrowArrayDestroy{SymbolAddress("game::GrowArrayDestroy")};
inline constexpr GuestFn<u32(u32)> kGrowArrayDetach{SymbolAddress("game::GrowArrayDetach")};
inline constexpr GuestFn<u32(u32)> kGrowArrayClear{SymbolAddress("game::GrowArrayClear")};
inline constexpr GuestFn<u32(u32)> kGrowArrayAppend{SymbolAddress("game::GrowArrayAppend")};
inline constexpr GuestFn<u32(u32, u32)> kGrowArrayAppendN{SymbolAddress("game::GrowArrayAppendN")};

inline constexpr GuestFn<u32(u32)> kTextureRelease{SymbolAddress("game::TextureRelease")};
inline constexpr GuestFn<u32(u32)> kTexDictDestroy{SymbolAddress("game::TexDictDestroy")};
inline constexpr GuestFn<u32(u32, u32)> kEngineSetRenderState{
    SymbolAddress("game::EngineSetRenderState")};
inline constexpr GuestFn<f32(u32)> kVec2Length{SymbolAddress("game::Vec2Length")};
inline constexpr GuestFn<u32()> kFileFunctionsGet{SymbolAddress("game::FileFunctionsGet")};

// 3-D immediate mode: a batch of 36-byte vertices opened with a matrix and flags (bit 0: a
// texture is bound), drawn through 16-bit indices, and closed.
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kImmediate3DTransform{
    SymbolAddress("game::Immediate3DTransform")};
inline constexpr GuestFn<u32(u32, u32, u32)> kImmediate3DDrawIndexed{
    SymbolAddress("game::Immediate3DDrawIndexed")};
inline constexpr GuestFn<u32()> kImmediate3DEnd{SymbolAddress("game::Immediate3DEnd")};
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
