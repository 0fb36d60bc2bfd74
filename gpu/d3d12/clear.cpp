// The game's clear of its colour and depth surfaces, over the viewport or its rectangles,
// in each target's host pixels.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/core/draw_constants.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Turns one game clear into clears of the host textures behind the bound colour and depth
// surfaces. The rectangles come from guest memory, or from the viewport when there are none, and
// are scaled separately for each target because each has its own host size. A colour clear of all
// four channels goes to the recorder as a plain view clear, while a partial one is drawn by
// MaskedClear through a pipeline with a channel mask. Where a target has a multisampled twin, the
// twin gets the same clear.
constexpr uint32_t kClearDepth = 1;
constexpr uint32_t kClearStencil = 2;
// One bit per colour channel. Clear shifts them down by four to get the pipeline's write mask:
// flags 0x30 give mask 3, red and green.
constexpr uint32_t kClearColourBits = 0xF0;

// Guest rectangles in the target's host pixels: scaled, truncated, clamped to the target.
std::vector<D3D12_RECT> HostRects(const D3D12Target& target, const std::vector<Rect>& guest) {
  const float kx = static_cast<float>(target.scaled_width) / static_cast<float>(target.guest_width);
  const float ky =
      static_cast<float>(target.scaled_height) / static_cast<float>(target.guest_height);
  auto side = [](int32_t v, float k, uint32_t limit) {
    const float scaled = std::trunc(static_cast<float>(v) * k);
    // The clamp is done on the float, before the cast, so a far-off edge cannot overflow LONG. In
    // a 640 wide target at scale 1 the edges 700 and 800 both become 640, which leaves an empty
    // rectangle for the caller to drop.
    return static_cast<LONG>(std::clamp(scaled, 0.0f, static_cast<float>(limit)));
  };
  std::vector<D3D12_RECT> rects;
  rects.reserve(guest.size());
  for (const Rect& r : guest) {
    rects.push_back({side(r.x1, kx, target.scaled_width), side(r.y1, ky, target.scaled_height),
                     side(r.x2, kx, target.scaled_width), side(r.y2, ky, target.scaled_height)});
  }
  return rects;
}

}  // namespace

void D3D12Backend::MaskedClear(const Target& target, uint32_t view, uint32_t samples, uint8_t mask,
                               const float colour[4], const std::vector<D3D12_RECT>& rects) {
  // Without its pass the resource keeps its content.
  ID3D12PipelineState* pass = MaskedClearPipeline(target.format, samples, mask);
  if (pass == nullptr) return;
  // The constants start on a 256 byte boundary, as Direct3D 12 demands of a constant buffer view.
  // Only the first 16 bytes, the colour, are filled.
  const UploadAllocation constants = AllocUpload(256, 256);
  if (constants.resource == nullptr) return;
  std::memcpy(constants.cpu, colour, 16);
  BindPassTarget(RtvHandle(view), target.scaled_width, target.scaled_height);
  EnsureRingRoom();
  const DescriptorTable none = TakeDescriptors(1);
  // The clear has no source texture, so the table handed to RunPass holds a null view.
  WriteTextureView(nullptr, DXGI_FORMAT_B8G8R8A8_UNORM, false, none.cpu);
  // The scissor is what confines each pass to its rectangle, so there is one pass per rectangle.
  for (const D3D12_RECT& rect : rects) {
    SetScissor(rect);
    RunPass(pass, constants.gpu, none.index);
  }
}

void D3D12Backend::Clear(const DeviceState* state, const ClearRects& clear_rects, uint32_t flags,
                         uint32_t color, float depth, uint32_t stencil) {
  // Comes before anything is recorded here, so that whatever it records stays ahead of the clear.
  FlushMergedDraw();
  ScopedTimer timer(&perfCounters.clear_ms);
  LogCaptureClear(state, flags, color, depth);
  std::vector<Rect> guest;
  const uint8_t* bytes = clear_rects.Bytes(memory::Base());
  if (bytes != nullptr) {
    guest.resize(clear_rects.count);
    // The rectangles are copied as they lie in guest memory, without conversion, so Rect must keep
    // the guest's layout.
    std::memcpy(guest.data(), bytes, guest.size() * sizeof(Rect));
  } else {
    const Viewport& v = state->viewport;
    // The far edges are summed before truncation: x 0.5 with width 10.5 ends at 11, not 10.
    guest.push_back({static_cast<int32_t>(v.x), static_cast<int32_t>(v.y),
                     static_cast<int32_t>(v.x + v.width), static_cast<int32_t>(v.y + v.height)});
  }
  // Rectangles that hold no pixel are left out: an empty list would clear the whole view.
  auto drop_empty = [](std::vector<D3D12_RECT>& rects) {
    std::erase_if(rects,
                  [](const D3D12_RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
  };

  if ((flags & kClearColourBits) != 0) {
    if (Target* target = GetTarget(state->color_target, false)) {
      std::vector<D3D12_RECT> rects = HostRects(*target, guest);
      drop_empty(rects);
      // The clear may cover only part of the target, so pixels changed in guest memory are drawn
      // in first. Drawn afterwards, they would overwrite the cleared rectangles.
      if (TargetMemoryChanged(*target)) DrawCpuPixels(*target, state->color_target);
      Vec4 colour{};
      ColorToFloat4(color, colour);
      const bool all_channels = (flags & kClearColourBits) == kClearColourBits;
      const auto mask = static_cast<uint8_t>((flags >> 4) & 0xF);
      auto clear = [&](ID3D12Resource* resource, uint32_t* resource_state, uint32_t view,
                       uint32_t samples) {
        // The transition is recorded even when no rectangle is left. Both ways of clearing below
        // need the render target state.
        Transition(resource, resource_state, D3D12_RESOURCE_STATE_RENDER_TARGET);
        if (rects.empty()) return;
        // ClearRenderTargetView has no channel mask, so it serves only when all four channels are
        // asked for.
        if (all_channels) {
          recorder_.ClearRenderTargetView(RtvHandle(view), colour.data(),
                                          static_cast<uint32_t>(rects.size()), rects.data());
          return;
        }
        MaskedClear(*target, view, samples, mask, colour.data(), rects);
      };
      clear(target->resource.Get(), &target->state, target->view_index, 1);
      if (target->multisampled) {
        clear(target->multisampled.Get(), &target->multisampled_state,
              target->multisampled_view_index, sample_count_);
      }
      target->gpu_written = true;
      target->last_gpu_write_frame = published_frame_count_.load();
    }
  }
  if ((flags & (kClearDepth | kClearStencil)) != 0) {
    if (Target* target = GetTarget(state->depth_target, true)) {
      std::vector<D3D12_RECT> rects = HostRects(*target, guest);
      drop_empty(rects);
      // Flag bits 1 and 2 have the same values as Direct3D's depth and stencil clear flags, so the
      // low two bits pass straight through.
      const auto clear_flags = static_cast<D3D12_CLEAR_FLAGS>(flags & 3);
      const float value = std::clamp(depth, 0.0f, 1.0f);
      auto clear = [&](ID3D12Resource* resource, uint32_t* resource_state, uint32_t view) {
        Transition(resource, resource_state, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        if (rects.empty()) return;
        recorder_.ClearDepthStencilView(DsvHandle(view), clear_flags, value,
                                        static_cast<uint8_t>(stencil),
                                        static_cast<uint32_t>(rects.size()), rects.data());
      };
      clear(target->resource.Get(), &target->state, target->view_index);
      if (target->multisampled) {
        clear(target->multisampled.Get(), &target->multisampled_state,
              target->multisampled_view_index);
      }
      target->gpu_written = true;
      target->last_gpu_write_frame = published_frame_count_.load();
    }
  }
}

}  // namespace qv::gpu
