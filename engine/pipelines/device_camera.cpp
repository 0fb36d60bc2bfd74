/*
 * Turns a camera record into device state (transforms, render target, viewport, clear), presents
 * frames and sends the material. DeviceCameraBeginUpdate and DeviceCameraClear both go through
 * DeviceCameraSetTarget, which binds its surfaces through the cached pair in
 * DeviceSetRenderTargetCached. The records lie in guest memory and are passed by address. The
 * render target, present interval and material are compared with the stored values first, and the
 * device call is skipped when they are equal.
 */
#include "engine/pipelines/device_camera.h"

#include "d3d/library_data.h"
#include "engine/core/device.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_rasters.h"
#include "engine/pipelines/device_state.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/matrix.h"
#include "engine/utilities/texture_records.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kTransformView = 0;
constexpr u32 kTransformProjection = 1;
constexpr u32 kProjectionParallel = 2;
constexpr u32 kOpaqueWhite = 0xFFFFFFFF;
constexpr u32 kClearColour = 1;
constexpr u32 kWaitForVerticalBlank = 1;
constexpr u32 kTexCoordIndex = 28;
constexpr u32 kTextureTransformFlags = 21;

Raster R(const Env& g, u32 raster) {
  return g[Guest<Raster>{raster}];
}

// Matrix elements by row and column.
constexpr u32 E(u32 row, u32 column) {
  return 4 * row + column;
}

}  // namespace

u32 DeviceCameraBeginUpdate(Env& g, u32, u32 camera, u32) {
  g.Store<u32>(kCurrentCamera, camera);
  const Camera c = g[Guest<Camera>{camera}];
  const u32 world = g.Call(sym::game::FrameGetWorldMatrix, c.frame().Get().address);
  StackLocal inverse_local(g, Matrix::kSize);
  StackLocal view_local(g, d3d::GuestMatrix::kSize);
  const d3d::GuestMatrix inverse = g[Guest<d3d::GuestMatrix>{inverse_local.Address()}];
  // Identity with element 15 left at 0. The flags go in after the loop because they lie in the
  // same local, which the loop fills whole.
  for (u32 i = 0; i < 16; ++i) inverse.m()[i] = i % 5 == 0 && i != 15 ? 1.0f : 0.0f;
  g[Guest<Matrix>{inverse_local.Address()}].flags() = kMatrixTypeBits;
  g.Call(sym::game::MatrixInvert, inverse_local.Address(), world);
  const d3d::GuestMatrix view = g[Guest<d3d::GuestMatrix>{view_local.Address()}];
  for (u32 row = 0; row < 4; ++row) {
    // The x column changes sign, so an inverse row 1, 2, 3 becomes -1, 2, 3. The fourth column is
    // written fresh as 0, 0, 0, 1 and not taken from the inverse.
    view.m()[E(row, 0)] = -f32{inverse.m()[E(row, 0)]};
    view.m()[E(row, 1)] = f32{inverse.m()[E(row, 1)]};
    view.m()[E(row, 2)] = f32{inverse.m()[E(row, 2)]};
    view.m()[E(row, 3)] = row == 3 ? 1.0f : 0.0f;
  }
  g.Call(sym::game::SdkDeviceSetTransform, kTransformView, view_local.Address());
  view_local.Release();
  inverse_local.Release();

  // Single precision whatever the thread's precision control.
  const d3d::GuestMatrix p = g[Guest<d3d::GuestMatrix>{kProjectionMatrix}];
  const f32 sx = c.inverse_window_x();
  const f32 sy = c.inverse_window_y();
  // Ten elements are stored from here on; 1, 2, 3, 4, 6 and 7 go to the device as guest memory
  // holds them.
  p.m()[E(0, 0)] = sx;
  p.m()[E(1, 1)] = sy;
  // Row 2 adds the offset times depth and row 3 takes it away once, so at depth 1 the two cancel.
  // An offset of 2 with a scale of 0.5 gives 1 and -1.
  const f32 ox = f32{c.offset_x()} * sx;
  const f32 oy = f32{c.offset_y()} * sy;
  p.m()[E(2, 0)] = ox;
  p.m()[E(2, 1)] = oy;
  p.m()[E(3, 0)] = -ox;
  p.m()[E(3, 1)] = -oy;
  const f32 n = c.near_clip();
  const f32 f = c.far_clip();
  const bool parallel = c.projection() == kProjectionParallel;
  // Depth runs from 0 at near to 1 at far in both forms. Near 1 and far 11 give 1.1 for
  // perspective, where the far point becomes (11 - 1) * 1.1 / 11 = 1, and 0.1 for parallel. Far
  // and near must differ, as both forms divide by their difference.
  const f32 zz = parallel ? 1.0f / (f - n) : f / (f - n);
  p.m()[E(2, 2)] = zz;
  p.m()[E(2, 3)] = parallel ? 0.0f : 1.0f;
  p.m()[E(3, 2)] = -n * zz;
  p.m()[E(3, 3)] = parallel ? 1.0f : 0.0f;
  g.Call(sym::game::SdkDeviceSetTransform, kTransformProjection, kProjectionMatrix);

  DeviceCameraSetTarget(g, camera, 0);
  DeviceTextureStageStateSetNow(g, 0, kTextureTransformFlags, 0);
  DeviceTextureStageStateSetNow(g, 0, kTexCoordIndex, 0);
  return 1;
}

u32 DeviceCameraEndUpdate(Env& g, u32, u32, u32) {
  g.Store<u32>(kCurrentCamera, 0);
  return 1;
}

// Returns 0 only for a camera texture that is not its own parent while check is set, and then
// before anything is bound. Depth stays 0 when the camera has no second raster or that raster has
// no parent.
u32 DeviceCameraSetTarget(Env& g, u32 camera, u32 check) {
  const Camera c = g[Guest<Camera>{camera}];
  u32 depth = 0;
  const u32 depth_raster = c.second_raster();
  if (depth_raster != 0 && R(g, depth_raster).parent() != 0) {
    depth = RasterDeviceExtOf(g, R(g, depth_raster).parent()).resource();
  }
  const u32 raster = c.raster();
  const Raster r = R(g, raster);
  StackLocal viewport_local(g, d3d::GuestViewport::kSize);
  const d3d::GuestViewport v = g[Guest<d3d::GuestViewport>{viewport_local.Address()}];
  v.x() = static_cast<u32>(s32{r.x_offset()});
  v.y() = static_cast<u32>(s32{r.y_offset()});
  v.width() = static_cast<u32>(s32{r.width()});
  v.height() = static_cast<u32>(s32{r.height()});
  v.min_z() = 0.0f;
  v.max_z() = 1.0f;
  const RasterDeviceExt parent = RasterDeviceExtOf(g, r.parent());
  if (r.type() == kRasterCameraTexture) {
    if (check != 0 && r.parent() != raster) {
      viewport_local.Release();
      return 0;
    }
    v.x() = 0;
    v.y() = 0;
    const u32 surface = g.Call(sym::game::SdkTextureGetSurfaceLevel, u32{parent.resource()}, 0u);
    DeviceSetRenderTargetCached(g, surface, depth);
    // SdkTextureGetSurfaceLevel hands out a reference of its own, which is given back once the
    // surface is bound.
    g.Call(sym::game::SdkResourceRelease, surface);
  } else {
    DeviceSetRenderTargetCached(g, parent.resource(), depth);
  }
  // The viewport follows the bind because setting a Direct3D render target resets it. It is sent
  // even on a cache hit, since cameras that share a surface may differ in size.
  g.Call(sym::game::SdkDeviceSetViewport, viewport_local.Address());
  viewport_local.Release();
  return 1;
}

void DeviceSetRenderTargetCached(Env& g, u32 colour, u32 depth) {
  if (g.Load<u32>(kTargetColourSurface) == colour && g.Load<u32>(kTargetDepthSurface) == depth) {
    return;
  }
  g.Store<u32>(kTargetColourSurface, colour);
  g.Store<u32>(kTargetDepthSurface, depth);
  DeviceSetRenderTargetFlushed(g, colour, depth);
}

void DeviceSetRenderTargetFlushed(Env& g, u32 colour, u32 depth) {
  DeviceStatesFlush(g);
  g.Call(sym::game::SdkDeviceSetRenderTarget, colour, depth);
}

void DeviceClearStencilSet(Env& g, u32 value) {
  DeviceGlobalsOf(g).clear_stencil() = value;
}

u32 DeviceClearStencilGet(Env& g) {
  return DeviceGlobalsOf(g).clear_stencil();
}

u32 DeviceCameraClear(Env& g, u32 camera, u32 colour, u32 mode) {
  u32 argb = 0;
  if ((mode & kClearColour) != 0) {
    const u32 rgba = g.Load<u32>(colour);
    // Swaps red and blue: bytes 11 22 33 44 load as 0x44332211 and become 0x44112233.
    argb = (rgba & 0xFF000000) | (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
  }
  if (DeviceCameraSetTarget(g, camera, 1) == 0) return 0;
  // Mode is used whole as the table index, so it must be one the table holds.
  g.Call(sym::game::SdkDeviceClear, 0u, 0u, g.Load<u32>(kClearFlagTable + 4 * mode), argb, 1.0f,
         DeviceClearStencilGet(g));
  return 1;
}

u32 DeviceRasterShow(Env& g, u32, u32, u32 flags) {
  const u32 interval = (flags & kWaitForVerticalBlank) != 0 ? kIntervalOne : kIntervalImmediate;
  const DevicePresentParams p = PresentParamsOf(g);
  if (p.interval() != interval) {
    // Stored first, as the reset reads its parameters from this block.
    p.interval() = interval;
    g.Call(sym::game::SdkDeviceReset, kDevicePresentParams);
  }
  g.Call(sym::game::SdkDeviceSwap, 0u);
  return 1;
}

u32 DeviceMaterialApply(Env& g, u32 colour, u32 factors, u32 use_colour) {
  // Rounds each product to the precision in force on the thread, so the order of the
  // multiplications below is part of the result.
  const auto step = [&g](double x) { return cpu::ApplyPrecision(g.ctx, x); };
  const DeviceMaterial m = g[Guest<DeviceMaterial>{kDeviceMaterial}];
  const double ambient_factor = g.Load<f32>(factors);
  const double diffuse_factor = g.Load<f32>(factors + 8);
  const u32 rgba = g.Load<u32>(colour);
  if (use_colour != 0 && rgba != kOpaqueWhite) {
    const double s = g.Load<f32>(k2DColourOffsetRead);
    for (u32 i = 0; i < 3; ++i) {
      const double byte = (rgba >> (8 * i)) & 0xFF;
      m.diffuse()[i] = static_cast<f32>(step(step(byte * s) * diffuse_factor));
      const double light = g.Load<f32>(kAmbientLightColour + 4 * i);
      m.ambient()[i] = static_cast<f32>(step(step(step(light * byte) * s) * ambient_factor));
    }
    // Alpha takes the scale but neither factor.
    const f32 alpha = static_cast<f32>(step(static_cast<double>(rgba >> 24) * s));
    m.diffuse()[3] = alpha;
    m.ambient()[3] = alpha;
  } else {
    for (u32 i = 0; i < 3; ++i) {
      m.diffuse()[i] = static_cast<f32>(diffuse_factor);
      const f32 light = g.Load<f32>(kAmbientLightColour + 4 * i);
      m.ambient()[i] =
          ambient_factor == 1.0 ? light : static_cast<f32>(step(light * ambient_factor));
    }
    m.diffuse()[3] = 1.0f;
    m.ambient()[3] = 1.0f;
  }
  bool same = true;
  for (u32 i = 0; i < kMaterialCompareWords; ++i) {
    // The eight words are diffuse and ambient, the ones written above, compared by bit pattern;
    // the copy below covers the whole record.
    same = same && g.Load<u32>(kDeviceMaterial + 4 * i) == g.Load<u32>(kSentMaterial + 4 * i);
  }
  if (same) return 1;
  g.Call(sym::game::SdkDeviceSetMaterial, kDeviceMaterial);
  CopyGuest(g, kSentMaterial, kDeviceMaterial, DeviceMaterial::kSize);
  return 1;
}

namespace {

// Register lists follow the parameter order: colour in eax, then depth in ecx. Changing a
// signature means changing its row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceCameraBeginUpdate),
    QV_SYMBOL_ROW(Cdecl, game::DeviceCameraEndUpdate),
    QV_SYMBOL_ROW(Cdecl, game::DeviceCameraClear),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterShow),
    QV_SYMBOL_ROW(Regcall, game::DeviceCameraSetTarget, "edx"),
    QV_SYMBOL_ROW(Regcall, game::DeviceSetRenderTargetCached, "eax ecx"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetRenderTargetFlushed),
    QV_SYMBOL_ROW(Cdecl, game::DeviceClearStencilSet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceClearStencilGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceMaterialApply),
};

}  // namespace
}  // namespace qv::game
