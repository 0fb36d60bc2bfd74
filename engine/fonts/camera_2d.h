#pragma once
// The 2-D library's camera: 2-D user space mapped onto a plane in front of it, scaled so
// that the shorter side of its view window spans one unit, with the matrices to camera
// and world space cached until something they depend on changes.

#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

// The words of an engine camera and of its raster that the 2-D library reads (views of
// its own, beside the camera layer's records).
struct CameraWords : GuestRecord<112> {
  auto frame() const { return Field<u32, 4>(); }
  auto projection() const { return Field<u32, 20>(); }
  auto end_update() const { return Field<u32, 28>(); }
  auto raster() const { return Field<u32, 96>(); }
  auto view_window_x() const { return Field<f32, 104>(); }
  auto view_window_y() const { return Field<f32, 108>(); }
};
struct RasterWords : GuestRecord<20> {
  auto width() const { return Field<s32, 12>(); }
  auto height() const { return Field<s32, 16>(); }
};
constexpr u32 kParallelProjection = 2;

// Jumps, on its caller's frame, to the end-update function taken out of the camera.
GuestFn<u32(u32)> Camera2DEndUpdateForwarder(Env& g, u32 camera);
u32 Set2DCamera(Env& g, Guest<CameraWords> camera);
Guest<CameraWords> Get2DCamera(Env& g);
u32 SetPositiveFloatParam(Env& g, f32 value);
u32 Set2DTransformFlags(Env& g, u32 flags);
// Without a camera, the mapping is that of a perspective camera at the world origin.
Guest<Matrix> Get2DToWorldMatrix(Env& g);
Guest<Matrix> GetCameraTo2DMatrix(Env& g);
u32 Is2DMirrored(Env& g);

// Whether the 2-D camera projects in parallel.
bool Parallel2DCamera(const Env& g);

}  // namespace qv::game
