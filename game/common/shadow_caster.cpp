#include "game/common/shadow_caster.h"

#include "engine/symbols.h"
#include "engine/transforms/matrix.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"

namespace qv::game {
namespace {

using namespace draw;

constexpr GuestFn<u32(u32), Convention::kThiscall> kGetTableEntryWithFallback{
    SymbolAddress("game::GetTableEntryWithFallback")};
constexpr GuestFn<u32(u32, u32), Convention::kThiscall> kHandleGetModel{
    SymbolAddress("game::HandleGetModel")};
constexpr GuestFn<u32(u32, u32), Convention::kThiscall> kLightListSetInWorld{
    SymbolAddress("game::LightListSetAllInWorld")};
constexpr GuestFn<u32(u32), Convention::kThiscall> kPathJoinChoice{
    SymbolAddress("game::PathJoinChoice")};
constexpr GuestFn<u32(u32)> kNormalizePath{SymbolAddress("game::NormalizePath")};
constexpr GuestFn<void(u32)> kReleaseIfSet{SymbolAddress("game::ReleaseIfSet")};
constexpr GuestFn<u32(u32, u32), Convention::kThiscall> kSceneSetImagePath{
    SymbolAddress("game::SceneSetImagePath")};
constexpr GuestFn<u32(u32), Convention::kThiscall> kGetMember1{SymbolAddress("game::GetMember1")};
constexpr GuestFn<u32(u32, u32)> kWriteIfReady{SymbolAddress("game::CameraSetOverlayEnabled")};
constexpr GuestFn<u32(u32)> kModelRender{SymbolAddress("game::ModelRender")};
constexpr GuestFn<u32(u32, u32)> kCameraSetWorldParameter{
    SymbolAddress("game::CameraSetWorldParameter")};
constexpr GuestFn<u32(u32, u32)> kCameraFreeVisibleSectors{
    SymbolAddress("game::CameraFreeVisibleSectors")};
constexpr GuestFn<u32(u32, u32)> kTextureRead{SymbolAddress("game::TextureRead")};
constexpr GuestFn<u32(u32)> kTextureRelease{SymbolAddress("game::TextureRelease")};

constexpr u32 kShadowSize = 128;
constexpr f32 kShadowExtent = 20.0f;
constexpr u32 kZRasterKind = 1;
constexpr u32 kTargetRasterKind = 5;
constexpr u32 kParallelProjection = 2;
constexpr u32 kClearColourAndDepth = 3;
constexpr u32 kTriangleStrip = 4;

u32 Scene(const Env& g) {
  return CurrentWorldRoot(g).address;
}
u32 Record(const Env& g) {
  return CurrentActor(g).address;
}
// The scene's world, or 0 when there is no scene or no world holder.
u32 SceneWorld(Env& g) {
  const u32 scene = Scene(g);
  if (scene == 0) return 0;
  const u32 holder = u32{g[Guest<WorldRoot>{scene}].world_holder()};
  if (holder == 0) return 0;
  return g.Call(kGetMember1, holder);
}
bool HasWorld(const Env& g) {
  const u32 scene = Scene(g);
  return scene != 0 && u32{g[Guest<WorldRoot>{scene}].world_holder()} != 0;
}

void CopyAxes(const Env& g, u32 to, u32 from) {
  for (const u32 row : {kRight, kUp, kAt}) StoreV3(g, to + row, LoadV3(g, from + row));
}

}  // namespace

u32 ShadowCasterInit(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  const u32 camera = CreateShadowCamera(g, kShadowSize);
  c.camera() = camera;
  if (camera == 0) return 0;
  OrientShadowCamera(g, camera, 0);
  SetShadowCameraExtent(g, camera, kShadowExtent);
  if (const u32 record = Record(g); record != 0) {
    PlaceShadowCamera(g, camera, g[Guest<ActorRecord>{record}].position().Address());
  }
  if (HasWorld(g)) g.Call(kCameraSetWorldParameter, SceneWorld(g), camera);
  const u32 raster = CreateTextureRaster(g, kShadowSize);
  c.target() = raster;
  if (raster == 0) return 0;
  g.Store<u32>(camera + kCameraRaster, raster);
  c.blob_texture() = 0;
  const u32 folder = g.Call(kPathJoinChoice, kShellObject);
  const u32 path = g.Call(kNormalizePath, folder);
  g.Call(kSceneSetImagePath, Scene(g), path);
  g.Call(kReleaseIfSet, path);
  const u32 texture = g.Call(kTextureRead, kBlobShadowTextureName, 0u);
  c.blob_texture() = texture;
  if (texture != 0) c.blob_raster() = g.Load<u32>(texture);
  return 1;
}

u32 ShadowCasterUpdate(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  const u32 camera = c.camera();
  if (const u32 record = Record(g); record != 0) {
    PlaceShadowCamera(g, camera, g[Guest<ActorRecord>{record}].position().Address());
  }
  const u32 scene = Scene(g);
  const u32 lights = scene != 0 ? u32{g[Guest<WorldRoot>{scene}].light_list()} : 0;
  if (lights != 0) g.Call(kLightListSetInWorld, lights, 0u);
  if (const u32 record = Record(g); record != 0) {
    const u32 handle = g.Call(kGetTableEntryWithFallback, record);
    const u32 model =
        g.Call(kHandleGetModel, u32{g[Guest<WorldRoot>{Scene(g)}].object_table()}, handle);
    RenderModelToCamera(g, camera, model);
  }
  if (lights != 0) g.Call(kLightListSetInWorld, lights, 1u);
  return 1;
}

u32 ShadowCasterRelease(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster c = g[self];
  if (const u32 camera = c.camera(); camera != 0) {
    if (HasWorld(g)) g.Call(kCameraFreeVisibleSectors, SceneWorld(g), camera);
    DestroyShadowCamera(g, camera);
    c.camera() = 0;
  }
  if (const u32 raster = c.target(); raster != 0) {
    DestroyRaster(g, raster);
    c.target() = 0;
  }
  if (const u32 texture = c.blob_texture(); texture != 0) {
    g.Call(kTextureRelease, texture);
    c.blob_texture() = 0;
    c.blob_raster() = 0;
  }
  return 1;
}

void ShadowCasterDestruct(Env& g, Guest<ShadowCaster> self) {
  g[self].vtable() = kShadowCasterVtable.address;
}

u32 ShadowCasterDelete(Env& g, Guest<ShadowCaster> self, u32 flags) {
  ShadowCasterDestruct(g, self);
  if ((flags & 1) != 0) g.Call(kCrtOperatorDelete, self.address);
  return self.address;
}
u32 ShadowCasterDeleteCopy(Env& g, Guest<ShadowCaster> self, u32 flags) {
  return ShadowCasterDelete(g, self, flags);
}

u32 CreateShadowCamera(Env& g, u32 size) {
  const u32 camera = g.Call(kCameraCreate);
  if (camera == 0) return 0;
  g.Call(kObjectSetFrame, camera, g.Call(kFrameCreate));
  if (g.Load<u32>(camera + kCameraFrame) != 0) {
    const u32 z = g.Call(kRasterCreate, size, size, 0u, kZRasterKind);
    if (z != 0) {
      g.Store<u32>(camera + kCameraZRaster, z);
      g.Call(kCameraSetProjection, camera, kParallelProjection);
      g.Call(kWriteIfReady, camera, 0u);
      return camera;
    }
  }
  DestroyShadowCamera(g, camera);
  return 0;
}

u32 DestroyShadowCamera(Env& g, u32 camera) {
  if (camera == 0) return 0;
  if (const u32 frame = g.Load<u32>(camera + kCameraFrame); frame != 0) {
    g.Call(kObjectSetFrame, camera, 0u);
    g.Call(kFrameDestroy, frame);
  }
  if (const u32 z = g.Load<u32>(camera + kCameraZRaster); z != 0) {
    g.Store<u32>(camera + kCameraZRaster, 0);
    g.Call(kRasterDestroy, z);
  }
  // The frame-buffer raster is the caster's, not the camera's.
  if (g.Load<u32>(camera + kCameraRaster) != 0) g.Store<u32>(camera + kCameraRaster, 0);
  return g.Call(kCameraDestroy, camera);
}

u32 SetShadowCameraExtent(Env& g, u32 camera, f32 extent) {
  GuestFrame frame(g, 0, 8);
  const u32 window = frame.Local(12, 8);
  const f32 far = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{extent} * g[kGridPitchMargin]));
  g.Call(kCameraSetFarClip, camera, far);
  const f32 near = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{extent} * g[kPvsVisibleArea]));
  g.Call(kCameraSetNearClip, camera, near);
  g.Store<f32>(window, extent);
  g.Store<f32>(window + 4, extent);
  g.Call(kCameraSetViewWindow, camera, window);
  return camera;
}

u32 OrientShadowCamera(Env& g, u32 camera, u32 source) {
  constexpr f32 kTilt = -10.0f;
  constexpr f32 kPitch = 80.0f;
  const u32 frame_of = g.Load<u32>(camera + kCameraFrame);
  const u32 matrix = frame_of + kFrameMatrix;
  if (source != 0) {
    CopyAxes(g, matrix, g.Load<u32>(source + kCameraFrame) + kFrameMatrix);
  } else {
    GuestFrame frame(g, 0, kMatrixSize + 24);
    const u32 m = frame.Local(4 + kMatrixSize + 24, kMatrixSize + 24);
    const u32 axis = m + kMatrixSize;
    for (u32 i = 0; i < kMatrixSize; i += 4) g.Store<u32>(m + i, 0);
    g.Store<f32>(m + kRight, 1.0f);
    g.Store<f32>(m + kUp + 4, 1.0f);
    g.Store<f32>(m + kAt + 8, 1.0f);
    g.Store<u32>(m + kMatrixFlags, kMatrixTypeBits);
    StoreV3(g, axis, {0.0f, 1.0f, 1.0f});
    g.Call(kMatrixRotate, m, axis, kTilt, kReplace);
    StoreV3(g, axis + 12, {1.0f, 0.0f, 0.0f});
    g.Call(kMatrixRotate, m, axis + 12, kPitch, kPostConcat);
    CopyAxes(g, matrix, m);
  }
  g.Call(kMatrixMarkChanged, matrix);
  g.Call(kFrameMarkDirty, frame_of);
  return camera;
}

u32 PlaceShadowCamera(Env& g, u32 camera, u32 point) {
  const u32 frame = g.Load<u32>(camera + kCameraFrame);
  const u32 matrix = frame + kFrameMatrix;
  const f64 distance = cpu::ApplyPrecision(
      g.ctx, f64{g[Guest<f32>{k2DFarCorner}]} * g.Load<f32>(camera + kCameraFarClip));
  const V3 p = LoadV3(g, point);
  const V3 at = LoadV3(g, matrix + kAt);
  const auto along = [&](f32 base, f32 axis) {
    return static_cast<f32>(
        cpu::ApplyPrecision(g.ctx, base + cpu::ApplyPrecision(g.ctx, axis * distance)));
  };
  StoreV3(g, matrix + kPosition, {along(p.x, at.x), along(p.y, at.y), along(p.z, at.z)});
  g.Call(kMatrixMarkChanged, matrix);
  g.Call(kFrameMarkDirty, frame);
  return camera;
}

u32 RenderModelToCamera(Env& g, u32 camera, u32 model) {
  {
    GuestFrame frame(g, 0, 4);
    const u32 colour = frame.Local(8, 4);
    g.Store<u32>(colour, 0x00FFFFFF);  // white, alpha 0
    g.Call(kCameraClear, camera, colour, kClearColourAndDepth);
  }
  if (g.Call(kCameraBeginUpdate, camera) != 0) {
    g.Call(kModelRender, model);
    BlendCameraPicture(g, camera);
    g.Call(kCameraEndUpdate, camera);
  }
  g.Store<s32>(kShadowCountB, 0);
  return camera;
}

void BlendCameraPicture(Env& g, u32 camera) {
  const f32 w = static_cast<f32>(RasterWidthOf(g, camera));
  const f32 h = static_cast<f32>(RasterHeightOf(g, camera));
  const f32 rhw = static_cast<f32>(
      cpu::ApplyPrecision(g.ctx, f64{g[kFloatOne]} / g.Load<f32>(camera + kCameraNearClip)));
  const f32 z = static_cast<f32>(g.Call(kScreen2DNearZ));
  constexpr u32 kBytes = 4 * kScreenVertexSize;
  GuestFrame frame(g, 0, kBytes);
  const u32 vertices = frame.Local(4 + kBytes, kBytes);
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
  g.Call(kDraw2DPrimitive, kTriangleStrip, vertices, 4u);
  SetState(g, 6, 1);
  SetState(g, 11, 6);
  SetState(g, 10, 5);
}

u32 CreateTextureRaster(Env& g, u32 size) {
  return g.Call(kRasterCreate, size, size, 0u, kTargetRasterKind);
}

u32 DestroyRaster(Env& g, u32 raster) {
  return g.Call(kRasterDestroy, raster);
}

namespace {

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
