/*
 * Shows an overlay surface by drawing it as a textured quad over the back buffer and then running
 * the game's swap. The draw borrows the one device state: DrawOverlay copies it, SetOverlayState
 * rewrites it, the quad is drawn, and the copy is assigned back. stateChangeCount goes up after
 * the rewrite and again after the restore, since both replace state without going through the
 * setters. The device lock covers the draw only and is released before the swap, which takes it
 * itself.
 */
#include "d3d/overlay.h"

#include <array>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/render_states.h"
#include "d3d/resources.h"
#include "runtime/console_records.h"

namespace qv::d3d {
namespace {

// Pre-transformed position and one texture coordinate pair.
constexpr u32 kOverlayFvf = 0x104;
constexpr uint32_t kQuadList = 8;
// Six floats a vertex: x, y, z, w and the texture coordinates u, v.
constexpr uint32_t kQuadStride = 24;

log::LineBudget overlay_line{1};

struct OverlayRect : GuestRecord<16> {
  auto left() const { return Field<s32, 0>(); }
  auto top() const { return Field<s32, 4>(); }
  auto right() const { return Field<s32, 8>(); }
  auto bottom() const { return Field<s32, 12>(); }
};

// Edges in pixels or texels, with right and bottom one past the last: a whole 640x480 surface is
// 0, 0, 640, 480.
struct Box {
  float left, top, right, bottom;
};

// The size word holds width - 1 in its low 12 bits and height - 1 in the next 12, so 0x1DF27F is
// 639 and 479, a surface of 640x480.
float Width(u32 size) {
  return static_cast<float>((size & 0xFFF) + 1);
}

float Height(u32 size) {
  return static_cast<float>(((size >> 12) & 0xFFF) + 1);
}

// A null address stands for the whole surface. A given rectangle is taken as it is, neither
// clipped to the surface nor put in order.
Box RectOr(Env& g, u32 address, float width, float height) {
  if (address == 0) return {0.0f, 0.0f, width, height};
  const OverlayRect r = g[Guest<OverlayRect>{address}];
  return {static_cast<float>(s32{r.left()}), static_cast<float>(s32{r.top()}),
          static_cast<float>(s32{r.right()}), static_cast<float>(s32{r.bottom()})};
}

// A self-contained state: the back buffer as the only target, no depth, the overlay as the
// only texture, sampled with clamping and linear filtering and written unblended.
void SetOverlayState(gpu::DeviceState& state, const gpu::SurfaceRef& back, u32 surface) {
  state.color_target = back;
  state.depth_target = {};
  // The quad's corners are already in target pixels, so the viewport spans the whole back buffer,
  // whatever part the game was drawing to.
  state.viewport = {0, 0, (back.size & 0xFFF) + 1, ((back.size >> 12) & 0xFFF) + 1, 0.0f, 1.0f};
  state.scissor_count = 0;
  state.vertex_shader_handle = kOverlayFvf;
  state.vertex_shader.reset();
  state.pixel_shader.reset();
  state.textures = {surface, 0, 0, 0};
  state.palettes = {};
  const auto stage = [&](uint32_t s, uint32_t t) -> uint32_t& {
    return state.texture_stages[gpu::kTextureStageStateCount * s + t];
  };
  // States 0 to 4 get their values just below, so clearing starts at 5. It has to come before 12,
  // 14, 16 and 18 are set, as it covers those as well.
  for (uint32_t t = 5; t < gpu::kTextureStageStateCount; ++t) stage(0, t) = 0;
  stage(0, 0) = stage(0, 1) = stage(0, 2) = 3;
  stage(0, 3) = stage(0, 4) = 2;
  stage(0, 12) = stage(0, 14) = 2;
  stage(0, 16) = stage(0, 18) = 2;
  // The game may have left later stages combining textures of its own, which would otherwise take
  // part in the quad's colour.
  for (uint32_t s = 1; s < gpu::kTextureStageCount; ++s) {
    for (uint32_t t = 0; t < gpu::kTextureStageStateCount; ++t) stage(s, t) = 0;
    stage(s, 12) = stage(s, 16) = 1;
  }
  state.regs[RegisterIndex(0x300)] = 0;
  state.regs[RegisterIndex(0x304)] = 0;
  state.regs[RegisterIndex(0x358)] = 0x01010101;
  state.regs[RegisterIndex(0x35C)] = 0;
  for (uint32_t rs : {92u, 102u, 143u, 144u, 147u, 160u}) state.render_states[rs] = 0;
}

// Under the device lock: the quad drawn with the overlay state, the game's state put back.
void DrawOverlay(Env& g, u32 surface, u32 source_rect, u32 dest_rect) {
  const gpu::SurfaceRef back = SurfaceRefOf(g, colorBuffers[1]);
  const SurfaceHeader overlay = g[Guest<SurfaceHeader>{surface}];
  const u32 overlay_size = overlay.size();
  // Each rectangle falls back to its own surface's size, so with neither given a 320x240 overlay
  // is stretched over a 640x480 back buffer.
  const Box src = RectOr(g, source_rect, Width(overlay_size), Height(overlay_size));
  const Box dst = RectOr(g, dest_rect, Width(back.size), Height(back.size));
  if (overlay_line.Take()) {
    log::Write(log::Severity::kInfo, "d3d: overlay %gx%g format %X shown at %g,%g to %g,%g",
               Width(overlay_size), Height(overlay_size), u8{overlay.format_code()}, dst.left,
               dst.top, dst.right, dst.bottom);
  }

  gpu::DeviceState& state = *GetDeviceState();
  // Must be taken before SetOverlayState. The copy also shares ownership of the game's shaders,
  // which keeps them alive while the state's own pointers are reset.
  const gpu::DeviceState saved = state;
  SetOverlayState(state, back, surface);
  // Corners run clockwise from the top left. Texture coordinates are in texels, not 0 to 1: the
  // far corner of a 320x240 overlay is 320, 240.
  const std::array<float, 24> quad = {
      dst.left,  dst.top,    0.0f, 1.0f, src.left,  src.top,     //
      dst.right, dst.top,    0.0f, 1.0f, src.right, src.top,     //
      dst.right, dst.bottom, 0.0f, 1.0f, src.right, src.bottom,  //
      dst.left,  dst.bottom, 0.0f, 1.0f, src.left,  src.bottom,
  };
  const u32 header =
      CopyToScratch(g.mem, reinterpret_cast<const uint8_t*>(quad.data()), sizeof quad);
  stateChangeCount.fetch_add(1, std::memory_order_relaxed);
  // Without scratch space the quad is skipped, but the state is still put back below and the
  // caller still swaps.
  if (header != 0) {
    state.streams[0] = {header, kQuadStride};
    Draw(g.mem, {.primitive = kQuadList, .count = 4});
  }
  state = saved;
  stateChangeCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

u32 hle_D3DDevice_UpdateOverlay(Env& g, u32 surface, u32 source_rect, u32 dest_rect,
                                u32 /*color_key_enable*/, u32 /*color_key*/) {
  CountEntry();
  // Leaves before the swap too, so a call without a surface presents no frame.
  if (surface == 0 || !CurrentBackend()) return 0;
  {
    // The block ends the entry, and with it the lock, before the swap is called. The call has been
    // counted by CountEntry, so this entry must not count it again.
    const DeviceEntry entry(g.mem, Counting::kUncounted);
    DrawOverlay(g, surface, source_rect, dest_rect);
  }
  g.Call<CallContract::kRestoreGeneral>(kOverlaySwap, 0);
  return 0;
}

void ResetOverlayForTest() {
  overlay_line.ResetForTest();
}

}  // namespace qv::d3d
