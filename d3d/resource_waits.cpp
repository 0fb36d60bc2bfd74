/*
 * Answers the game's waits, busy queries, fence calls and push-buffer requests, mostly by passing
 * them to the current backend. Each entry works inside a DeviceEntry, and those that use the
 * backend fetch it after opening that entry and cope with there being none. A fence number from
 * InsertFence is what the game later hands to BlockOnFence or IsFencePending. In lockstep mode,
 * results that depend on the GPU's output or speed are left out or replaced by fixed ones.
 */
#include "d3d/resource_waits.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/push_buffer.h"
#include "d3d/resources.h"
#include "d3d/surface_trace.h"
#include "d3d/switches.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/memory.h"

namespace qv::d3d {
namespace {

// Leaves out bit 0x10000, so textures (0x40000) and surfaces (0x50000) both compare equal to
// kTextureOrSurface. kTypeBits keeps that bit and so tells a surface from a texture.
constexpr u32 kTypeMask = 0x60000;
constexpr u32 kTextureOrSurface = 0x40000;
constexpr u32 kTypeBits = 0x70000;
constexpr u32 kSurface = 0x50000;
// Bits 19 to 22 of the common word; a resource counts as in use when any of them is set.
constexpr u32 kGpuUseBits = 0x780000;
// The game's code range, for the stack words of the XBE_PERF line.
constexpr u32 kCodeAbove = 0x10FFF;
// Both bounds are exclusive: 0x11000 up to 0x35DE6B passes.
constexpr u32 kCodeBelow = 0x35DE6C;
constexpr u32 kStackWordsSearched = 32;
// 64 MB, the most that a single space request is given.
constexpr u32 kMaxPushSpace = 0x4000000;

constexpr u32 kLockNoOverwrite = 0x20;

// Each budget caps how often its line is written. A new one must also be reset in
// ResetResourceWaitsForTest.
log::LineBudget read_back_skipped_line{4};
log::LineBudget late_read_back_skipped_line{4};
log::LineBudget block_on_time_line{1};
log::LineBudget make_space_line{16};
log::LineBudget requested_space_line{16};

// Under the device lock.
std::set<u32>& LoggedSurfaces() {
  // Never freed, so no destructor runs at process exit.
  static auto* logged = new std::set<u32>;
  return *logged;
}

// Logs once for each data address. It keeps the first four stack words that fall in the code
// range, and those not found print as 0. A leftover word in that range is taken too, so the line
// is a hint at the callers and not an exact call chain.
void LogBlockOnSurface(Env& g, u32 data) {
  if (!LoggedSurfaces().insert(data).second) return;
  u32 words[4] = {};
  u32 found = 0;
  for (u32 i = 0; i < kStackWordsSearched && found < 4; ++i) {
    const u32 word = g.Load<u32>(g.ctx.esp + 4 * i);
    if (word > kCodeAbove && word < kCodeBelow) words[found++] = word;
  }
  log::Write(log::Severity::kInfo,
             "d3d: BlockOnResource on surface %08X, stack %08X %08X %08X %08X", data, words[0],
             words[1], words[2], words[3]);
}

}  // namespace

u32 hle_D3D_BlockOnResource(Env& g, u32 resource) {
  const DeviceEntry entry(g.mem);
  gpu::Backend* backend = CurrentBackend().get();
  if (resource != 0 && backend != nullptr) {
    const ResourceHeader r = g[Guest<ResourceHeader>{resource}];
    if ((r.common() & kTypeMask) == kTextureOrSurface) {
      const u32 data = memory::PhysicalToVirtual(r.data());
      if (PerfTimingOn()) LogBlockOnSurface(g, data);
      gpu::SurfaceDesc desc;
      // A header that does not decode gives 0 bytes, but the read-back is still asked for. A 16 x
      // 16 surface with 4 bytes per pixel gives 1024.
      const u32 bytes = gpu::DecodeResourceHeader(g.mem, resource, desc) ? desc.ByteSize() : 0;
      if (!kernel::LockstepMode()) {
        backend->ReadBack(data, bytes);
      } else if (read_back_skipped_line.Take()) {
        log::Write(log::Severity::kAlways,
                   "d3d: read-back of %08X skipped in lockstep (GPU output differs between PCs)",
                   data);
      }
    } else {
      // Other resources, such as vertex buffers, have no pixels to copy back, so waiting is
      // enough, in lockstep too.
      backend->WaitResource(resource);
    }
  }
  if (SurfaceTraceOn()) TraceLock(g, resource);
  // Runs after the wait, and also when the resource is 0 or there is no backend.
  gpu::NoteResourceWrite(g.mem, resource);
  return 0;
}

// The unnamed parameters hold the places of the library routine's other stack arguments, so that
// flags is read from the sixth word.
void hle_D3D_LockSurfaceHook(Env& g, u32 resource, u32, u32, u32, u32, u32 flags) {
  const DeviceEntry entry(g.mem);
  if (SurfaceTraceOn()) TraceLock(g, resource);
  gpu::Backend* backend = CurrentBackend().get();
  // The resource is tested for 0 before its header is read below.
  if (resource != 0 && (flags & kLockNoOverwrite) != 0 && backend != nullptr) {
    if (kernel::LockstepMode()) {
      if (late_read_back_skipped_line.Take())
        log::Write(log::Severity::kAlways, "d3d: late read-back skipped in lockstep");
    } else {
      backend->LateReadBack(memory::PhysicalToVirtual(g[Guest<ResourceHeader>{resource}].data()));
    }
  }
}

// Only waits, for textures and surfaces as well: unlike BlockOnResource it copies nothing back,
// and lockstep makes no difference.
u32 hle_D3DResource_BlockUntilIdle(Env& g, u32 resource) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  gpu::Backend* backend = CurrentBackend().get();
  if (resource != 0 && backend != nullptr) backend->WaitResource(resource);
  gpu::NoteResourceWrite(g.mem, resource);
  return 0;
}

u32 hle_D3DResource_IsBusy(Env& g, u32 resource) {
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  if (resource == 0) return 0;
  const ResourceHeader r = g[Guest<ResourceHeader>{resource}];
  // The header's own bits settle the answer before the backend is asked, so this can return 1 even
  // without a backend.
  if ((r.common() & kGpuUseBits) != 0) return 1;
  if ((r.common() & kTypeBits) == kSurface) {
    // Its parent texture may be the one in use.
    const u32 parent = g[Guest<SurfaceHeader>{resource}].parent();
    // A surface with common 0x50001 is busy if its parent's common is 0xC0001, since 0x80000 is
    // one of the use bits.
    if (parent != 0 && (g[Guest<ResourceHeader>{parent}].common() & kGpuUseBits) != 0) return 1;
  }
  gpu::Backend* backend = CurrentBackend().get();
  return backend != nullptr && backend->IsResourceBusy(resource) ? 1 : 0;
}

u32 hle_D3D_BlockOnTime(Env& g, u32 /*time*/, u32 /*flags*/) {
  const DeviceEntry entry(g.mem);
  gpu::Backend* backend = CurrentBackend().get();
  // With the render thread off this returns at once, without a fence or a log line.
  if (backend == nullptr || !RenderThreadOn()) return 0;
  if (block_on_time_line.Take()) {
    log::Write(log::Severity::kAlways,
               "d3d: the game waits for the drawing before it writes into its buffers "
               "(D3D_BlockOnTime)");
  }
  // The time asked for is not used. A fence inserted now follows all the work already given to the
  // backend, so waiting for it covers whatever the game could mean.
  backend->WaitFence(backend->InsertFence());
  return 0;
}

u32 hle_D3DDevice_InsertFence(Env& g) {
  const DeviceEntry entry(g.mem);
  gpu::Backend* backend = CurrentBackend().get();
  // 0 is the answer when there is no backend to make a fence.
  return backend != nullptr ? backend->InsertFence() : 0;
}

u32 hle_D3D_SetFence(Env& g, u32 /*ignored*/) {
  // The called function opens the DeviceEntry; opening another here would count the call twice.
  return hle_D3DDevice_InsertFence(g);
}

u32 hle_D3DDevice_BlockOnFence(Env& g, u32 fence) {
  const DeviceEntry entry(g.mem);
  if (gpu::Backend* backend = CurrentBackend().get()) backend->WaitFence(fence);
  return 0;
}

u32 hle_D3DDevice_IsFencePending(Env& g, u32 fence) {
  const DeviceEntry entry(g.mem);
  gpu::Backend* backend = CurrentBackend().get();
  if (backend == nullptr) return 0;
  // Whether a fence is still pending depends on the speed of the host's GPU, so lockstep waits for
  // it and then reports it as done.
  if (kernel::LockstepMode()) {
    // The same answer on every PC.
    backend->WaitFence(fence);
    return 0;
  }
  return backend->IsFencePending(fence) ? 1 : 0;
}

u32 hle_D3DDevice_FlushCommands(Env& g) {
  const DeviceEntry entry(g.mem);
  if (gpu::Backend* backend = CurrentBackend().get()) backend->Flush();
  return 0;
}

u32 hle_D3D_MakeSpace(Env& g) {
  if (make_space_line.Take()) {
    // On entry the top of the guest stack holds the return address, which names the caller.
    log::Write(log::Severity::kInfo,
               "d3d: MakeSpace from %08X, some caller still pushes hardware commands",
               g.Load<u32>(g.ctx.esp));
  }
  const DeviceEntry entry(g.mem);
  return AllocatePushBuffer(g.mem, 0);
}

u32 hle_D3D_MakeRequestedSpace(Env& g, u32 minimum, u32 requested) {
  if (requested_space_line.Take()) {
    log::Write(log::Severity::kInfo, "d3d: MakeRequestedSpace from %08X, %u / %u bytes",
               g.Load<u32>(g.ctx.esp), minimum, requested);
  }
  const DeviceEntry entry(g.mem);
  // Takes the larger of the two sizes, then caps it: 0x100 and 0x8000000 give 0x4000000.
  return AllocatePushBuffer(g.mem, std::min(std::max(minimum, requested), kMaxPushSpace));
}

void ResetResourceWaitsForTest() {
  LoggedSurfaces().clear();
  read_back_skipped_line.ResetForTest();
  late_read_back_skipped_line.ResetForTest();
  block_on_time_line.ResetForTest();
  make_space_line.ResetForTest();
  requested_space_line.ResetForTest();
}

}  // namespace qv::d3d

namespace qv {
namespace {

// The lock hook has the only prologue row and returns nothing; the functions in the replacement
// rows supply the result of the call themselves.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(d3d::kBlockOnResource.address, Stdcall, d3d::hle_D3D_BlockOnResource,
                       Entry::kRuntime),
    // The library's routine then blocks on the resource itself unless the lock does not wait.
    QV_PROLOGUE_ROW(d3d::kLockSurfaceAddress, Stdcall, d3d::hle_D3D_LockSurfaceHook),
    QV_REPLACEMENT_ROW(0x1F5FE0, Stdcall, d3d::hle_D3DResource_BlockUntilIdle, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F5F00, Stdcall, d3d::hle_D3DResource_IsBusy, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FC960, Stdcall, d3d::hle_D3D_BlockOnTime, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F20A0, Stdcall, d3d::hle_D3DDevice_InsertFence, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FC8B0, Stdcall, d3d::hle_D3D_SetFence, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F1CF0, Stdcall, d3d::hle_D3DDevice_BlockOnFence, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FC740, Stdcall, d3d::hle_D3DDevice_IsFencePending, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FCC70, Stdcall, d3d::hle_D3DDevice_FlushCommands, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FCC20, Stdcall, d3d::hle_D3D_MakeSpace, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1FCAA0, Stdcall, d3d::hle_D3D_MakeRequestedSpace, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
