#include "d3d/swap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "base/hooks/snapshot.h"
#include "base/hooks/swap.h"
#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/library_data.h"
#include "d3d/surface_trace.h"
#include "d3d/vertical_blank.h"
#include "gpu/core/frame_stats.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::d3d {

std::atomic<uint32_t> presentCount{0};

namespace {

log::LineBudget persist_skipped_line{4};

// What the redraws show again: the picture the swap presented. Under the device lock,
// which the swap holds while the menu or the online session redraws.
gpu::PresentInfo redraw_picture;

gpu::PresentInfo PictureOf(Env& g, u32 header) {
  if (header == 0) return {};
  const SurfaceHeader h = g[Guest<SurfaceHeader>{header}];
  return {header, h.data(), h.format(), h.size()};
}

void PresentAgain(gpu::Backend& backend) {
  backend.CountFrame(false);
  backend.Present(&redraw_picture);
}

void OnlineRedraw() {
  if (gpu::Backend* backend = CurrentBackend().get()) PresentAgain(*backend);
}

void MenuRedraw() {
  if (gpu::Backend* backend = CurrentBackend().get()) {
    gpu::TestScreenshot();
    PresentAgain(*backend);
  }
}

void TakePendingGammaRamp(Env& g, gpu::Backend* backend) {
  if (backend == nullptr) return;
  const auto library = g[kLibrary];
  const u32 parity = library.swap_count() & 1;
  auto pending = library.gamma_pending()[parity];
  if (pending != 1) return;
  pending = 0;
  std::array<uint8_t, kGammaRampBytes> ramp;
  std::memcpy(ramp.data(), g.mem + library.gamma_ramps()[parity].Address(), ramp.size());
  backend->SetGammaRamp(ramp.data());
}

// Index 1 is always the buffer the next frame draws into; the picture just shown moves
// to index 0. Nothing turns while a buffer is missing.
void TurnColorBuffers(Env& g) {
  const u32 n = colorBufferCount;
  if (n == 0 ||
      std::any_of(colorBuffers.begin(), colorBuffers.begin() + n, [](u32 b) { return b == 0; })) {
    return;
  }
  const auto library = g[kLibrary];
  if (titleOwnsBuffers) {
    const std::array<u32, 3> old = colorBuffers;
    for (u32 i = 0; i + 1 < n; ++i) colorBuffers[i] = old[i + 1];
    colorBuffers[n - 1] = old[0];
    if (library.render_target() == old[1]) library.render_target() = colorBuffers[1];
    library.next_back_buffer() = colorBuffers[1];
    library.last_front_buffer() = colorBuffers[0];
  } else {
    const SurfaceHeader last = g[Guest<SurfaceHeader>{colorBuffers[n - 1]}];
    const u32 last_data = last.data();
    const u32 last_lock = last.lock();
    for (u32 i = n - 1; i-- > 0;) {
      const SurfaceHeader from = g[Guest<SurfaceHeader>{colorBuffers[i]}];
      const SurfaceHeader to = g[Guest<SurfaceHeader>{colorBuffers[i + 1]}];
      to.data() = u32{from.data()};
      to.lock() = u32{from.lock()};
    }
    const SurfaceHeader first = g[Guest<SurfaceHeader>{colorBuffers[0]}];
    first.data() = last_data;
    first.lock() = last_lock;
  }
}

// Steps 5 to 18: everything the swap does under the device lock. Returns the new swap
// count.
u32 SwapUnderLock(Env& g) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  presentCount.fetch_add(1);
  // The fixed clock and the pad script's steps count game frames.
  kernel::FixedClockFrameCount().fetch_add(1);
  gpu::RecordFrameTime();
  if (SurfaceTraceOn()) {
    TraceFrame(colorBuffers[1] != 0
                   ? memory::PhysicalToVirtual(g[Guest<SurfaceHeader>{colorBuffers[1]}].data())
                   : 0);
  }
  app::CountDownSnapshotFrame();
  hooks::SetSavedDisplayAddress(0);
  gpu::Backend* backend = CurrentBackend().get();
  TakePendingGammaRamp(g, backend);
  perf::SetFrameThread();

  redraw_picture = PictureOf(g, colorBuffers[1]);
  if (backend != nullptr) {
    gpu::TestScreenshot();
    backend->CountFrame(true);
    backend->Present(&redraw_picture);
  }
  const hooks::SwapHooks& hooks = hooks::GetSwapHooks();
  hooks.online_frame(&OnlineRedraw);
  if (hooks.game_should_pause() && backend != nullptr) hooks.menu_frame(&MenuRedraw);

  TurnColorBuffers(g);
  const auto library = g[kLibrary];
  GetDeviceState()->color_target = PictureOf(g, library.render_target());
  library.swap_count() += 1;
  return library.swap_count();
}

// The getters' answer: one more reference on the surface, or 0 with nothing written.
u32 Referenced(Env& g, u32 header) {
  if (header != 0) g[Guest<SurfaceHeader>{header}].common() += 1;
  return header;
}

}  // namespace

u32 hle_D3DDevice_Swap(Env& g, u32 /*flags*/) {
  CountEntry();
  kernel::BlockingCall blocking;
  const hooks::SwapHooks& hooks = hooks::GetSwapHooks();
  hooks.close_splash();
  if (hooks.handover_pending() && presentCount.load() >= 2) {
    {
      const DeviceEntry entry(g.mem, Counting::kUncounted);
      if (gpu::Backend* backend = CurrentBackend().get()) backend->Flush();
    }
    hooks.relaunch_handover();
  }
  u32 swap_count = 0;
  try {
    swap_count = SwapUnderLock(g);
  } catch (...) {
    // The lock and the depth are gone already; the pacing and the end of the blocking
    // wait follow in the same order as on the way out.
    LockstepFramePace(g.mem);
    throw;
  }
  LockstepFramePace(g.mem);
  blocking.Finish();
  return swap_count;
}

u32 hle_D3DDevice_GetBackBuffer(Env& g, s32 index) {
  CountEntry();
  const u32 n = colorBufferCount;
  if (n == 0) return 0;
  // In 64 bits: index + 1 must not wrap for the largest index.
  const int64_t wanted = index < 0 ? 0 : std::min<int64_t>(int64_t{index} + 1, n - 1);
  return Referenced(g, colorBuffers[static_cast<size_t>(wanted)]);
}

u32 hle_D3DDevice_GetRenderTarget(Env& g) {
  CountEntry();
  return Referenced(g, g[kLibrary].render_target());
}

u32 hle_D3DDevice_GetDepthStencilSurface(Env& g) {
  CountEntry();
  return Referenced(g, g[kLibrary].depth_surface());
}

u32 hle_D3DDevice_SetGammaRamp(Env& g, u32 /*flags*/, u32 ramp) {
  CountEntry();
  std::array<uint8_t, kGammaRampBytes> copy;
  std::memcpy(copy.data(), g.mem + ramp, copy.size());
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  if (gpu::Backend* backend = CurrentBackend().get()) backend->SetGammaRamp(copy.data());
  return 0;
}

u32 hle_D3DDevice_PersistDisplay(Env& g) {
  const DeviceEntry entry(g.mem);
  const u32 front = colorBuffers[0];
  if (front == 0) return 0;
  const SurfaceHeader h = g[Guest<SurfaceHeader>{front}];
  const u32 size = h.size();
  const uint64_t bytes = uint64_t{((size >> 12) & 0xFFF) + 1} * ((size >> 24) * 64 + 64);
  const u32 pixels = memory::PhysicalToVirtual(h.data());
  // Kept inside the guest space: a damaged size word must not reach past it.
  const u32 byte_count =
      static_cast<u32>(std::min<uint64_t>(bytes, (uint64_t{1} << 32) - uint64_t{pixels}));
  gpu::Backend* backend = CurrentBackend().get();
  if (kernel::LockstepMode()) {
    if (persist_skipped_line.Take())
      log::Write(log::Severity::kAlways, "d3d: PersistDisplay's read-back skipped in lockstep");
  } else if (backend != nullptr) {
    backend->ReadBack(pixels, byte_count);
  }
  hooks::GetSwapHooks().save_display(h.common(), h.format(), size, g.mem + pixels, byte_count);
  log::Write(log::Severity::kInfo, "d3d: PersistDisplay, %u bytes", byte_count);
  return 0;
}

void ResetSwapForTest() {
  presentCount.store(0);
  redraw_picture = {};
  persist_skipped_line.ResetForTest();
}

}  // namespace qv::d3d

namespace qv {
namespace {

const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x1F4EE0, Stdcall, d3d::hle_D3DDevice_Swap, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2730, Stdcall, d3d::hle_D3DDevice_GetBackBuffer, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2E10, Stdcall, d3d::hle_D3DDevice_GetRenderTarget, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2E30, Stdcall, d3d::hle_D3DDevice_GetDepthStencilSurface,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F1800, Stdcall, d3d::hle_D3DDevice_SetGammaRamp, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F3EC0, Stdcall, d3d::hle_D3DDevice_PersistDisplay, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
