#pragma once
// The device's camera and presentation functions: a camera's begin update sets the view and
// projection transforms and binds its rasters as the render target with a matching
// viewport; the end update, the camera clear and the raster show; the render-target cache
// and the material colour, sent only when it changed.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// {diffuse, ambient, specular, emissive} RGBA floats, then the power.
struct DeviceMaterial : GuestRecord<68> {
  auto diffuse() const { return Field<f32[4], 0>(); }
  auto ambient() const { return Field<f32[4], 16>(); }
};
constexpr u32 kMaterialCompareWords = 8;

// Standard functions 1, 10, 21 and 20: (out, in, integer) -> TRUE or FALSE.
u32 DeviceCameraBeginUpdate(Env& g, u32, u32 camera, u32);
u32 DeviceCameraEndUpdate(Env& g, u32, u32, u32);
u32 DeviceCameraClear(Env& g, u32 camera, u32 colour, u32 mode);
u32 DeviceRasterShow(Env& g, u32 raster, u32, u32 flags);

// The camera in edx, the sub-raster check on the stack.
u32 DeviceCameraSetTarget(Env& g, u32 camera, u32 check);
// Register call: the colour surface in eax, the depth surface in ecx.
void DeviceSetRenderTargetCached(Env& g, u32 colour, u32 depth);
void DeviceSetRenderTargetFlushed(Env& g, u32 colour, u32 depth);
void DeviceClearStencilSet(Env& g, u32 value);
u32 DeviceClearStencilGet(Env& g);
// Colour: four RGBA bytes; factors: {ambient, specular, diffuse} floats.
u32 DeviceMaterialApply(Env& g, u32 colour, u32 factors, u32 use_colour);

}  // namespace qv::game
