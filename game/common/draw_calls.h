#pragma once
// The engine entries the game's own drawing calls (cameras, frames, rasters, matrices,
// vectors, render states, immediate mode and 2-D primitives), the engine records' members
// it reads, and small vector helpers over guest memory.

#include "engine/pipelines/vertex_records.h"
#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game::draw {

inline constexpr GuestFn<u32()> kCameraCreate{SymbolAddress("game::CameraCreate")};
inline constexpr GuestFn<u32(u32)> kCameraDestroy{SymbolAddress("game::CameraDestroy")};
inline constexpr GuestFn<u32()> kFrameCreate{SymbolAddress("game::FrameCreate")};
inline constexpr GuestFn<u32(u32)> kFrameDestroy{SymbolAddress("game::FrameDestroy")};
inline constexpr GuestFn<u32(u32)> kFrameMarkDirty{SymbolAddress("game::FrameMarkDirty")};
inline constexpr GuestFn<u32(u32, u32, u32)> kFrameTranslate{SymbolAddress("game::FrameTranslate")};
inline constexpr GuestFn<u32(u32, u32)> kObjectSetFrame{SymbolAddress("game::ObjectSetFrame")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kRasterCreate{
    SymbolAddress("game::RasterCreate")};
inline constexpr GuestFn<u32(u32)> kRasterDestroy{SymbolAddress("game::RasterDestroy")};
inline constexpr GuestFn<u32(u32, u32)> kCameraSetProjection{
    SymbolAddress("game::CameraSetProjection")};
inline constexpr GuestFn<u32(u32, f32)> kCameraSetNearClip{
    SymbolAddress("game::CameraSetNearClip")};
inline constexpr GuestFn<u32(u32, f32)> kCameraSetFarClip{SymbolAddress("game::CameraSetFarClip")};
inline constexpr GuestFn<u32(u32, u32)> kCameraSetViewWindow{
    SymbolAddress("game::CameraSetViewWindow")};
inline constexpr GuestFn<u32(u32, u32, u32)> kCameraClear{SymbolAddress("game::CameraClear")};
inline constexpr GuestFn<u32(u32)> kCameraBeginUpdate{SymbolAddress("game::CameraBeginUpdate")};
inline constexpr GuestFn<u32(u32)> kCameraEndUpdate{SymbolAddress("game::CameraEndUpdate")};
inline constexpr GuestFn<u32(u32, u32)> kCameraTestSphere{SymbolAddress("game::CameraTestSphere")};
inline constexpr GuestFn<u32(u32, u32, f32, u32)> kMatrixRotate{
    SymbolAddress("game::MatrixRotate")};
inline constexpr GuestFn<u32(u32)> kMatrixMarkChanged{SymbolAddress("game::MatrixMarkChanged")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixMultiply{SymbolAddress("game::MatrixMultiply")};
inline constexpr GuestFn<u32(u32, u32)> kMatrixInvert{SymbolAddress("game::MatrixInvert")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixScale{SymbolAddress("game::MatrixScale")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixTranslate{
    SymbolAddress("game::MatrixTranslate")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformPoints{
    SymbolAddress("game::Vec3TransformPoints")};
inline constexpr GuestFn<f64(u32, u32)> kVec3Normalize{SymbolAddress("game::Vec3Normalize")};
inline constexpr GuestFn<f64(u32)> kVec3Length{SymbolAddress("game::Vec3Length")};
inline constexpr GuestFn<u32(u32, u32)> kSetRenderState{
    SymbolAddress("game::EngineSetRenderState")};
inline constexpr GuestFn<f64()> kScreen2DNearZ{SymbolAddress("game::Screen2DNearZ")};
inline constexpr GuestFn<u32(u32, u32, u32)> kDraw2DPrimitive{
    SymbolAddress("game::Draw2DPrimitive")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kImmediate3DTransform{
    SymbolAddress("game::Immediate3DTransform")};
inline constexpr GuestFn<u32(u32)> kImmediate3DDraw{SymbolAddress("game::Immediate3DDraw")};
inline constexpr GuestFn<u32(u32, u32, u32)> kImmediate3DDrawIndexed{
    SymbolAddress("game::Immediate3DDrawIndexed")};
inline constexpr GuestFn<u32()> kImmediate3DEnd{SymbolAddress("game::Immediate3DEnd")};

// An engine camera: its frame, frame-buffer and z-buffer rasters, view window, near and
// far clips. A raster's width and height. A frame's modelling matrix, and a matrix's rows
// and flag word.
inline constexpr u32 kCameraFrame = 4;
inline constexpr u32 kCameraRaster = 96;
inline constexpr u32 kCameraZRaster = 100;
inline constexpr u32 kCameraViewWindow = 104;
inline constexpr u32 kCameraNearClip = 128;
inline constexpr u32 kCameraFarClip = 132;
inline constexpr u32 kRasterWidth = 12;
inline constexpr u32 kRasterHeight = 16;
inline constexpr u32 kFrameMatrix = 16;
inline constexpr u32 kRight = 0;
inline constexpr u32 kMatrixFlags = 12;
inline constexpr u32 kUp = 16;
inline constexpr u32 kAt = 32;
inline constexpr u32 kPosition = 48;
inline constexpr u32 kMatrixSize = 64;
// Combine modes of the matrix and frame routines.
inline constexpr u32 kReplace = 0;
inline constexpr u32 kPostConcat = 2;

// The engine's 36-byte immediate-mode vertex (its 28-byte 2-D vertex is the engine's
// ScreenVertex).
struct Vertex3D : GuestRecord<36> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto colour() const { return Field<u32, 24>(); }
  auto u() const { return Field<f32, 28>(); }
  auto v() const { return Field<f32, 32>(); }
};
inline constexpr u32 kScreenVertexSize = ScreenVertex::kSize;
inline constexpr u32 kVertex3DSize = 36;

struct V3 {
  f32 x, y, z;
};
inline V3 LoadV3(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
inline void StoreV3(const Env& g, u32 at, V3 v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}

inline u32 SetState(Env& g, u32 state, u32 value) {
  return g.Call(kSetRenderState, state, value);
}
// The width and height of a camera's frame-buffer raster, as the integers they are.
inline s32 RasterWidthOf(const Env& g, u32 camera) {
  return g.Load<s32>(g.Load<u32>(camera + kCameraRaster) + kRasterWidth);
}
inline s32 RasterHeightOf(const Env& g, u32 camera) {
  return g.Load<s32>(g.Load<u32>(camera + kCameraRaster) + kRasterHeight);
}

}  // namespace qv::game::draw
