#pragma once
// The current game record's real-time shadow: a camera of its own that follows the record
// along its viewing axis renders the record's model, without the level's lights, into a
// 128 x 128 texture over white, then blends a white quad over it; and the blob-shadow
// texture read from the level's image folder.

#include "runtime/guest.h"

namespace qv::game {

struct Camera;

struct ShadowCaster : GuestRecord<20> {
  auto vtable() const { return Field<u32, 0>(); }
  auto camera() const { return Field<Guest<Camera>, 4>(); }
  auto target() const { return Field<u32, 8>(); }
  auto blob_raster() const { return Field<u32, 12>(); }
  auto blob_texture() const { return Field<u32, 16>(); }
};

u32 ShadowCasterInit(Env& g, Guest<ShadowCaster> self);
u32 ShadowCasterUpdate(Env& g, Guest<ShadowCaster> self);
u32 ShadowCasterRelease(Env& g, Guest<ShadowCaster> self);
void ShadowCasterDestruct(Env& g, Guest<ShadowCaster> self);
u32 ShadowCasterDelete(Env& g, Guest<ShadowCaster> self, u32 flags);
u32 ShadowCasterDeleteCopy(Env& g, Guest<ShadowCaster> self, u32 flags);

u32 CreateShadowCamera(Env& g, u32 size);
u32 DestroyShadowCamera(Env& g, Guest<Camera> camera);
u32 SetShadowCameraExtent(Env& g, Guest<Camera> camera, f32 extent);
// Copies the source's frame axes into the camera's frame, or, without a source, the fixed
// downward tilt.
u32 OrientShadowCamera(Env& g, Guest<Camera> camera, Guest<Camera> source);
u32 PlaceShadowCamera(Env& g, Guest<Camera> camera, u32 point);
u32 RenderModelToCamera(Env& g, Guest<Camera> camera, u32 model);
void BlendCameraPicture(Env& g, Guest<Camera> camera);
u32 CreateTextureRaster(Env& g, u32 size);
u32 DestroyRaster(Env& g, u32 raster);

}  // namespace qv::game
