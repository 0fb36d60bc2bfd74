/*
 * Implements the game's target, viewport, scissor, clear and copy calls on top of a shared device
 * state. Each entry constructs a DeviceEntry first and keeps it until return. The setters update
 * that state; those that affect the viewport then recompute the shader constants and write the
 * viewport back to guest memory. Clear and CopyRects hand their work to the current backend and
 * still return 0 when there is none.
 */
#include "d3d/targets.h"

#include <algorithm>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/library_data.h"
#include "d3d/resources.h"
#include "d3d/surface_trace.h"
#include "gpu/core/surface.h"

namespace qv::d3d {
namespace {

log::LineBudget clear_past_space{4};

}  // namespace

void WriteGuestViewport(const Env& g) {
  const gpu::Viewport& v = GetDeviceState()->viewport;
  const GuestViewport guest = g[kLibrary].viewport();
  guest.x() = v.x;
  guest.y() = v.y;
  guest.width() = v.width;
  guest.height() = v.height;
  guest.min_z() = v.min_z;
  guest.max_z() = v.max_z;
}

void SetRenderTargetImpl(Env& g, u32 color, u32 depth) {
  const auto library = g[kLibrary];
  if (color == 0) color = library.render_target();
  u32 old_color = 0;
  if (color != 0) {
    // Taken first because the new surface may be the current one: dropping before adding could
    // bring its count to 0 while it is still in use.
    AddDeviceReference(g, color);
    old_color = library.render_target();
  }
  const u32 old_depth = library.depth_surface();
  library.render_target() = color;
  library.depth_surface() = depth;
  AddDeviceReference(g, depth);
  DropDeviceReference(g, old_color);
  DropDeviceReference(g, old_depth);

  gpu::DeviceState& state = *GetDeviceState();
  state.color_target = SurfaceRefOf(g, color);
  state.depth_target = SurfaceRefOf(g, depth);
  uint32_t width = 0;
  uint32_t height = 0;
  const uint32_t cell = color;
  gpu::SurfaceSize(g.mem, &cell, width, height);
  // A viewport the game had set is lost here, but the scissors stay as they were.
  state.viewport = {0, 0, width, height, 0.0f, 1.0f};
  UpdateViewportConstants();
  WriteGuestViewport(g);
}

u32 hle_D3DDevice_SetRenderTarget(Env& g, u32 color, u32 depth) {
  const DeviceEntry entry(g.mem);
  SetRenderTargetImpl(g, color, depth);
  return 0;
}

u32 hle_D3DDevice_SetRenderTargetEx(Env& g, u32 color, u32 depth, u32 /*ignored*/) {
  const DeviceEntry entry(g.mem);
  SetRenderTargetImpl(g, color, depth);
  return 0;
}

u32 hle_D3DDevice_SetViewport(Env& g, u32 viewport) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  if (viewport != 0) {
    const GuestViewport v = g[Guest<GuestViewport>{viewport}];
    state.viewport = {v.x(), v.y(), v.width(), v.height(), v.min_z(), v.max_z()};
  }
  // Runs for a null viewport too. The rectangles stay in the array; the count of 0 switches them
  // off.
  state.scissor_count = 0;
  UpdateViewportConstants();
  WriteGuestViewport(g);
  return 0;
}

u32 hle_D3DDevice_SetScissors(Env& g, u32 count, u32 /*exclusive*/, u32 rects) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  // Caps what is copied into the fixed array: a count of 12 keeps the first 8. A count of 0 leaves
  // rects unread, so it may then be null.
  const u32 n = std::min<u32>(count, gpu::kScissorCount);
  state.scissor_count = n;
  for (u32 i = 0; i < n; ++i) {
    const GuestRect r = g[Guest<GuestRect>{rects}.At(i)];
    state.scissors[i] = {r.x1(), r.y1(), r.x2(), r.y2()};
  }
  return 0;
}

u32 hle_D3DDevice_SetScreenSpaceOffset(Env& g, f32 x, f32 y) {
  const DeviceEntry entry(g.mem);
  // Kept in the state, so later viewport and target changes apply the offset again when they
  // recompute the constants.
  GetDeviceState()->screen_space_offset = {x, y};
  UpdateViewportConstants();
  WriteGuestViewport(g);
  return 0;
}

u32 hle_D3DDevice_Clear(Env& g, u32 count, u32 rects, u32 flags, u32 color, f32 z, u32 stencil) {
  const DeviceEntry entry(g.mem);
  // A zero count or a null pointer skips the range test. The product is taken in 64 bits because
  // 0x10000000 rectangles of 16 bytes make 0x100000000, which would wrap to 0 in 32.
  if (count != 0 && rects != 0) {
    // The backend reads count x 16 bytes at the address: all of it must be guest space.
    if (!InSpace(rects, uint64_t{count} * GuestRect::kSize)) {
      if (clear_past_space.Take()) {
        log::Write(log::Severity::kError,
                   "d3d: Clear's %u rectangles at %08X run past the guest space; left out", count,
                   rects);
      }
      return 0;
    }
  }
  if (SurfaceTraceOn()) TraceClear(*GetDeviceState());
  if (const auto& backend = CurrentBackend()) {
    backend->Clear(GetDeviceState(), {count, rects, nullptr}, flags, color, z, stencil);
  }
  return 0;
}

u32 hle_D3DDevice_CopyRects(Env& g, u32 source, u32 source_rects, u32 count, u32 destination,
                            u32 dest_points) {
  const DeviceEntry entry(g.mem);
  const gpu::SurfaceRef from = SurfaceRefOf(g, source);
  const gpu::SurfaceRef to = SurfaceRefOf(g, destination);
  if (SurfaceTraceOn()) TraceCopy(from, to, count);
  if (const auto& backend = CurrentBackend()) {
    // The backend gets pointers to two locals, valid only until this call returns; the rectangle
    // and point lists go on as guest addresses.
    backend->CopyRects(&from, &to, count, source_rects, dest_points);
  }
  return 0;
}

void ResetTargetsForTest() {
  clear_past_space.ResetForTest();
}

}  // namespace qv::d3d

namespace qv {
namespace {

// Registered when the program's statics are constructed. The tests call these functions by the
// same addresses, so both lists must change together.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x1F5480, Stdcall, d3d::hle_D3DDevice_Clear, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2B40, Stdcall, d3d::hle_D3DDevice_CopyRects, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F17E0, Stdcall, d3d::hle_D3DDevice_SetRenderTarget, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F97E0, Stdcall, d3d::hle_D3DDevice_SetRenderTargetEx, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2E50, Stdcall, d3d::hle_D3DDevice_SetViewport, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F3D20, Stdcall, d3d::hle_D3DDevice_SetScissors, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F4040, Stdcall, d3d::hle_D3DDevice_SetScreenSpaceOffset, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
