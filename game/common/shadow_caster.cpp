/*
 * Builds, redraws and frees a shadow picture through calls to guest library routines.
 * ShadowCasterInit stores each resource in the caster as it is made, so that ShadowCasterRelease
 * can free a partly built one. ShadowCasterUpdate then moves the camera to the current actor and
 * draws the actor's model into the target raster, which the camera borrows from the caster.
 * Orientation and clip distances must be set before the camera is placed, because placement reads
 * both.
 */
#include "game/common/shadow_caster.h"

#include "engine/transforms/matrix.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace draw;

constexpr u32 kShadowSize = 128;
// Used for both sides of the view window and, multiplied by constants from the image, for the near
// and far clip distances.
constexpr f32 kShadowExtent = 20.0f;
constexpr u32 kZRasterKind = 1;
constexpr u32 kTargetRasterKind = 5;
constexpr u32 kParallelProjection = 2;
constexpr u32 kClearColourAndDepth = 3;
constexpr u32 kTriangleStrip = 4;

// Copies three floats a row, so the fourth word of each row, which includes the matrix flags, and
// the position row keep their values in the destination.
void CopyAxes(const Env& g, u32 to, u32 from) {
  for (const u32 row : {Matrix::kRight, Matrix::kUp, Matrix::kAt})
    StoreV3(g, to + row, LoadV3(g, from + row));
}

}  // namespace

// Returns 0 when the camera or the target raster cannot be made. What was built by then stays in
// the caster, for ShadowCasterRelease to free.
u32 ShadowCasterInit(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  const Guest<Camera> camera{CreateShadowCamera(g, kShadowSize)};
  c.camera() = camera;
  if (!camera) return 0;
  // The null source selects the fixed tilt. The order matters: PlaceShadowCamera multiplies the at
  // row set here by the far clip set in the next call.
  OrientShadowCamera(g, camera, Guest<Camera>{});
  SetShadowCameraExtent(g, camera, kShadowExtent);
  if (const Guest<ActorRecord> actor = CurrentActor(g)) {
    PlaceShadowCamera(g, camera, g[actor].position().Address());
  }
  if (const Guest<WorldRoot> root = CurrentWorldRoot(g); HasWorldHolder(g, root))
    g.Call(sym::game::CameraSetWorldParameter, EngineWorldOf(g, root).address, camera.address);
  const u32 raster = CreateTextureRaster(g, kShadowSize);
  // Stored before the check, so after a failure the member holds 0 and release skips it.
  c.target() = raster;
  if (raster == 0) return 0;
  g[camera].raster() = raster;
  c.blob_texture() = 0;
  // The image path has to be set before TextureRead looks up the blob texture by name, and the
  // normalised path is released only after the scene has been given it.
  const u32 folder = g.Call(sym::game::PathJoinChoice, CurrentShell(g).address);
  const u32 path = g.Call(sym::game::NormalizePath, folder);
  g.Call(sym::game::SceneSetImagePath, CurrentWorldRoot(g).address, path);
  g.Call(sym::game::ReleaseIfSet, path);
  const u32 texture = g.Call(sym::game::TextureRead, kBlobShadowTextureName, 0u);
  c.blob_texture() = texture;
  // The texture's first word is its raster. A missing texture is no failure: init still returns 1
  // with blob_texture at 0.
  if (texture != 0) c.blob_raster() = g.Load<u32>(texture);
  return 1;
}

// Needs a caster whose init succeeded, as the camera is used without a null check. Without a
// current actor nothing is drawn and the target keeps its last picture.
u32 ShadowCasterUpdate(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  const Guest<Camera> camera = c.camera();
  if (const Guest<ActorRecord> actor = CurrentActor(g)) {
    PlaceShadowCamera(g, camera, g[actor].position().Address());
  }
  const Guest<WorldRoot> scene = CurrentWorldRoot(g);
  // Kept in a local so that the list switched off before the render is the same one switched on
  // after it. Without a scene or a list both calls are skipped.
  const u32 lights = scene ? g[scene].light_list().Get().address : 0;
  if (lights != 0) g.Call(sym::game::LightListSetAllInWorld, lights, 0u);
  if (const Guest<ActorRecord> actor = CurrentActor(g)) {
    const u32 handle = g.Call(sym::game::GetTableEntryWithFallback, actor.address);
    const u32 model = g.Call(sym::game::HandleGetModel,
                             g[CurrentWorldRoot(g)].object_table().Get().address, handle);
    RenderModelToCamera(g, camera, model);
  }
  if (lights != 0) g.Call(sym::game::LightListSetAllInWorld, lights, 1u);
  return 1;
}

// Works on a partly built caster and can be called again, because each member is tested first and
// zeroed after it is freed.
u32 ShadowCasterRelease(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  if (const Guest<Camera> camera = c.camera(); camera) {
    // The camera is taken out of the world while it still exists, and destroyed before the target
    // raster it draws into.
    if (const Guest<WorldRoot> root = CurrentWorldRoot(g); HasWorldHolder(g, root))
      g.Call(sym::game::CameraFreeVisibleSectors, EngineWorldOf(g, root).address, camera.address);
    DestroyShadowCamera(g, camera);
    c.camera() = Guest<Camera>{};
  }
  if (const u32 raster = c.target(); raster != 0) {
    DestroyRaster(g, raster);
    c.target() = 0;
  }
  if (const u32 texture = c.blob_texture(); texture != 0) {
    g.Call(sym::game::TextureRelease, texture);
    c.blob_texture() = 0;
    c.blob_raster() = 0;
  }
  return 1;
}

// Frees no resources: the camera, raster and texture are given up in ShadowCasterRelease only.
void ShadowCasterDestruct(Env& g, Guest<ShadowCaster> self) {
  g[self].vtable() = kShadowCasterVtable.address;
}

// Bit 0 of flags asks for the memory to be freed as well. The address is returned either way, and
// after a free it is only a number.
u32 ShadowCasterDelete(Env& g, Guest<ShadowCaster> self, u32 flags) {
  ShadowCasterDestruct(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}
u32 ShadowCasterDeleteCopy(Env& g, Guest<ShadowCaster> self, u32 flags) {
  return ShadowCasterDelete(g, self, flags);
}

// Returns a camera that has a frame and a depth raster but no target raster yet, or 0 after
// undoing the partial work.
u32 CreateShadowCamera(Env& g, u32 size) {
  const Guest<Camera> camera{g.Call(sym::game::CameraCreate)};
  if (!camera) return 0;
  const Camera view = g[camera];
  g.Call(sym::game::ObjectSetFrame, camera.address, g.Call(sym::game::FrameCreate));
  // The frame is read back from the camera, so a failed FrameCreate is caught here.
  if (view.frame().Get().address != 0) {
    const u32 z = g.Call(sym::game::RasterCreate, size, size, 0u, kZRasterKind);
    if (z != 0) {
      view.second_raster() = z;
      g.Call(sym::game::CameraSetProjection, camera.address, kParallelProjection);
      g.Call(sym::game::CameraSetOverlayEnabled, camera.address, 0u);
      return camera.address;
    }
  }
  // Copes with either failure, since DestroyShadowCamera skips a frame or depth raster that is 0.
  DestroyShadowCamera(g, camera);
  return 0;
}

// Each part is detached from the camera before it is destroyed, so the camera never points at a
// freed frame or raster.
u32 DestroyShadowCamera(Env& g, Guest<Camera> camera) {
  if (!camera) return 0;
  const Camera view = g[camera];
  if (const u32 frame = view.frame().Get().address; frame != 0) {
    g.Call(sym::game::ObjectSetFrame, camera.address, 0u);
    g.Call(sym::game::FrameDestroy, frame);
  }
  if (const u32 z = u32{view.second_raster()}; z != 0) {
    view.second_raster() = 0;
    g.Call(sym::game::RasterDestroy, z);
  }
  // The frame-buffer raster is the caster's, not the camera's.
  if (u32{view.raster()} != 0) view.raster() = 0;
  return g.Call(sym::game::CameraDestroy, camera.address);
}

// Both clip distances scale with the extent: with factors of 10 and 0.5, an extent of 20 gives a
// far clip of 200 and a near clip of 10.
u32 SetShadowCameraExtent(Env& g, Guest<Camera> camera, f32 extent) {
  GuestFrame frame(g, 0, 8);
  const u32 window = frame.Local(12, 8);
  // The product is taken in f64, passed through ApplyPrecision with the guest context and only
  // then narrowed to f32. Reordering these steps could change the last bits of the result.
  const f32 far = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{extent} * g[kGridPitchMargin]));
  g.Call(sym::game::CameraSetFarClip, camera.address, far);
  const f32 near = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{extent} * g[kPvsVisibleArea]));
  g.Call(sym::game::CameraSetNearClip, camera.address, near);
  g.Store<f32>(window, extent);
  g.Store<f32>(window + 4, extent);
  g.Call(sym::game::CameraSetViewWindow, camera.address, window);
  return camera.address;
}

// Changes the axes only, so a camera that was already placed keeps its position.
u32 OrientShadowCamera(Env& g, Guest<Camera> camera, Guest<Camera> source) {
  constexpr f32 kTilt = -10.0f;
  constexpr f32 kPitch = 80.0f;
  const u32 frame_of = g[camera].frame().Get().address;
  const u32 matrix = frame_of + Frame::kModelling;
  if (source) {
    CopyAxes(g, matrix, g[source].frame().Get().address + Frame::kModelling);
  } else {
    // One guest stack block holds the matrix followed by two axis vectors of 12 bytes each.
    GuestFrame frame(g, 0, Matrix::kSize + 24);
    const u32 m = frame.Local(4 + Matrix::kSize + 24, Matrix::kSize + 24);
    const u32 axis = m + Matrix::kSize;
    for (u32 i = 0; i < Matrix::kSize; i += 4) g.Store<u32>(m + i, 0);
    g.Store<f32>(m + Matrix::kRight, 1.0f);
    g.Store<f32>(m + Matrix::kUp + 4, 1.0f);
    g.Store<f32>(m + Matrix::kAt + 8, 1.0f);
    g[Guest<Matrix>{m}].flags() = kMatrixTypeBits;
    StoreV3(g, axis, {0.0f, 1.0f, 1.0f});
    // The first rotation replaces the identity in m, and the second is combined after it. Swapping
    // them would give another orientation.
    g.Call(sym::game::MatrixRotate, m, axis, kTilt, u32{kCombineReplace});
    StoreV3(g, axis + 12, {1.0f, 0.0f, 0.0f});
    g.Call(sym::game::MatrixRotate, m, axis + 12, kPitch, u32{kCombinePost});
    CopyAxes(g, matrix, m);
  }
  // The axes were written straight into the frame's matrix, so the matrix and the frame both have
  // to be told of the change.
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::FrameMarkDirty, frame_of);
  return camera.address;
}

// Puts the camera at point + at * distance, where distance is a constant times the far clip. With
// 0.25 and a far clip of 200, the camera stands 50 units along its at row.
u32 PlaceShadowCamera(Env& g, Guest<Camera> camera, u32 point) {
  const u32 frame = g[camera].frame().Get().address;
  const u32 matrix = frame + Frame::kModelling;
  const f64 distance =
      cpu::ApplyPrecision(g.ctx, f64{g[Guest<f32>{k2DFarCorner}]} * f32{g[camera].far_clip()});
  const V3 p = LoadV3(g, point);
  const V3 at = LoadV3(g, matrix + Matrix::kAt);
  // Rounds after the multiplication and again after the addition, then narrows to f32. Folding
  // both into one expression would drop the middle rounding.
  const auto along = [&](f32 base, f32 axis) {
    return static_cast<f32>(
        cpu::ApplyPrecision(g.ctx, base + cpu::ApplyPrecision(g.ctx, axis * distance)));
  };
  StoreV3(g, matrix + Matrix::kPosition, {along(p.x, at.x), along(p.y, at.y), along(p.z, at.z)});
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::FrameMarkDirty, frame);
  return camera.address;
}

u32 RenderModelToCamera(Env& g, Guest<Camera> camera, u32 model) {
  {
    // The block limits the guest stack space to the clear call, which reads the colour through its
    // address.
    GuestFrame frame(g, 0, 4);
    const u32 colour = frame.Local(8, 4);
    g.Store<u32>(colour, 0x00FFFFFF);  // white, alpha 0
    g.Call(sym::game::CameraClear, camera.address, colour, kClearColourAndDepth);
  }
  // If the update cannot begin, the render, the blend and the matching end are all skipped, but
  // the clear has been done and the counter is still zeroed.
  if (g.Call(sym::game::CameraBeginUpdate, camera.address) != 0) {
    g.Call(sym::game::ModelRender, model);
    BlendCameraPicture(g, camera);
    g.Call(sym::game::CameraEndUpdate, camera.address);
  }
  g.Store<s32>(kShadowCountB, 0);
  return camera.address;
}

// Must run between the begin and the end of the camera's update, after the model, as the quad is
// blended over what is already in the raster.
void BlendCameraPicture(Env& g, Guest<Camera> camera) {
  const f32 w = static_cast<f32>(RasterWidthOf(g, camera.address));
  const f32 h = static_cast<f32>(RasterHeightOf(g, camera.address));
  // One divided by the near clip, so a near clip of 4 gives 0.25 at all four corners.
  const f32 rhw =
      static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{g[kFloatOne]} / f32{g[camera].near_clip()}));
  const f32 z = static_cast<f32>(g.Call(sym::game::Screen2DNearZ));
  constexpr u32 kBytes = 4 * kScreenVertexSize;
  GuestFrame frame(g, 0, kBytes);
  const u32 vertices = frame.Local(4 + kBytes, kBytes);
  // Strip order: the two left corners, then the two right ones, so that vertices 0 to 2 and 1 to 3
  // form the two triangles.
  const f32 corners[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}};
  for (u32 i = 0; i < 4; ++i) {
    const ScreenVertex v = g[Guest<ScreenVertex>{vertices + i * kScreenVertexSize}];
    v.x() = corners[i][0];
    v.y() = corners[i][1];
    v.z() = z;
    v.reciprocal_depth() = rhw;
    v.colour() = 0xFFFFFFFF;
  }
  SetState(g, 6, 0);
  SetState(g, 1, 0);
  SetState(g, 12, 1);
  SetState(g, 11, 1);
  SetState(g, 10, 10);
  g.Call(sym::game::Draw2DPrimitive, kTriangleStrip, vertices, 4u);
  // States 6, 11 and 10 are set again after the draw, while 1 and 12 stay as set above.
  SetState(g, 6, 1);
  SetState(g, 11, 6);
  SetState(g, 10, 5);
}

u32 CreateTextureRaster(Env& g, u32 size) {
  return g.Call(sym::game::RasterCreate, size, size, 0u, kTargetRasterKind);
}

u32 DestroyRaster(Env& g, u32 raster) {
  return g.Call(sym::game::RasterDestroy, raster);
}

namespace {

// The convention must match how guest code calls each routine: those taking the caster as self are
// Thiscall, the helpers Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterInit),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterRelease),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterDestruct),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterDelete),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterDeleteCopy),
    QV_SYMBOL_ROW(Cdecl, game::CreateShadowCamera),
    QV_SYMBOL_ROW(Cdecl, game::DestroyShadowCamera),
    QV_SYMBOL_ROW(Cdecl, game::SetShadowCameraExtent),
    QV_SYMBOL_ROW(Cdecl, game::OrientShadowCamera),
    QV_SYMBOL_ROW(Cdecl, game::PlaceShadowCamera),
    QV_SYMBOL_ROW(Cdecl, game::RenderModelToCamera),
    QV_SYMBOL_ROW(Cdecl, game::BlendCameraPicture),
    QV_SYMBOL_ROW(Cdecl, game::CreateTextureRaster),
    QV_SYMBOL_ROW(Cdecl, game::DestroyRaster),
};

}  // namespace
}  // namespace qv::game
