/*
 * Holds the backend's lifetime, its barrier and root-binding bookkeeping, the per-frame descriptor
 * ring and the step from one frame slot to the next. Draws may be held back for merging, so
 * methods that change state or hand out the command list flush them first to keep the recorded
 * order. Descriptors and kept objects belong to the current slot and may be reused only after its
 * fence has passed; a full ring therefore forces a submit and a wait.
 */
#include "gpu/d3d12/d3d12_backend.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/hooks/frame_info.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu {
namespace {

log::LineBudget ring_wrap_lines(4);

}  // namespace

std::unique_ptr<Backend> CreateD3D12Backend() {
  return std::make_unique<D3D12Backend>();
}

D3D12Backend::D3D12Backend() {
  ResetDrawStateCache();
}

D3D12Backend::~D3D12Backend() {
  // The stop flag goes up before the join so the warm-up thread can end early. The join itself is
  // required: destroying a std::thread that is still joinable terminates the process.
  warm_up_stop_.exchange(true);
  if (warm_up_.joinable()) warm_up_.join();
  if (recorder_.MainList() != nullptr && fence_ && queue_) Submit(true);
  // The back buffers and swap chain are released by hand between the stop and the destroy. Left to
  // member destruction, they would go only after DestroyFrameGeneration had run.
  if (up::FrameGenerationOn()) {
    up::StopFrameGeneration();
    for (Com<ID3D12Resource>& buffer : back_buffers_) buffer.Reset();
    swap_chain_.Reset();
    up::DestroyFrameGeneration();
  }
  up::StopStreamline();
  if (pipeline_list_ != nullptr) std::fclose(pipeline_list_);
  if (frame_latency_waitable_ != nullptr) CloseHandle(frame_latency_waitable_);
  EndCapture();
  vertex_assembly_.Clear();
  if (query_buffer_) {
    // An empty range tells Direct3D that the CPU wrote nothing to the read-back buffer.
    const D3D12_RANGE written{0, 0};
    query_buffer_->Unmap(0, &written);
  }
  query_results_ = nullptr;
  query_buffer_.Reset();
  query_heap_.Reset();
  if (fence_event_ != nullptr) CloseHandle(fence_event_);
  // The members follow in reverse order of declaration.
}

void D3D12Backend::FrameStart() {
  up::LatencyMarker();
}

void D3D12Backend::CountFrame(bool presented) {
  // fetch_add returns the old value, so a counter at 7 gives this frame id 8. Frames that were not
  // presented use up an id too.
  const uint32_t id = up::latencyFrameId.fetch_add(1, std::memory_order_relaxed) + 1;
  if (presented) up::lastPresentedFrameId.store(id, std::memory_order_relaxed);
}

void D3D12Backend::Flush() {
  Submit(true);
}

void D3D12Backend::SetGammaRamp(const uint8_t* ramp) {
  FlushMergedDraw();
  std::memcpy(ramp_.data(), ramp, ramp_.size());
  game_set_ramp_ = true;
  ramp_dirty_ = true;
}

bool D3D12Backend::OcclusionAvailable() {
  return !queries_unavailable_;
}

ID3D12GraphicsCommandList* D3D12Backend::CommandList() {
  FlushMergedDraw();
  // Whoever records on the list may bind roots of their own.
  draw_state_.root_arguments = {};
  return recorder_.DirectList();
}

// The caller owns the tracked state, which must match the resource's real one because it becomes
// StateBefore. The flush precedes the early return, so held-back draws are recorded even when no
// barrier is needed.
void D3D12Backend::Transition(ID3D12Resource* resource, uint32_t* current, uint32_t state) {
  FlushMergedDraw();
  if (*current == state) return;
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Transition.pResource = resource;
  barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
  barrier.Transition.StateBefore = static_cast<D3D12_RESOURCE_STATES>(*current);
  barrier.Transition.StateAfter = static_cast<D3D12_RESOURCE_STATES>(state);
  recorder_.ResourceBarrier(barrier);
  *current = state;
  ++draw_state_.barrier_count;
}

void D3D12Backend::KeepAlive(Com<IUnknown> object) {
  slots_[CurrentSlot()].keep_alive.push_back(std::move(object));
}

void D3D12Backend::ForgetTargets() {
  targets_bound_ = false;
}

void D3D12Backend::GuestSize(uint32_t* width, uint32_t* height) {
  *width = guest_width_;
  *height = guest_height_;
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12Backend::RtvHandle(uint32_t slot) const {
  D3D12_CPU_DESCRIPTOR_HANDLE handle = rtv_heap_->GetCPUDescriptorHandleForHeapStart();
  handle.ptr += static_cast<SIZE_T>(slot) * rtv_increment_;
  return handle;
}

void D3D12Backend::EnsureRingRoom() {
  const FrameSlot& slot = slots_[CurrentSlot()];
  if (recorder_.PrivateViewsLow()) {
    // The workers' private view heaps start again only once what read them is finished.
    Submit(true);
    return;
  }
  if (kRingDescriptorsPerSlot - slot.descriptor_cursor >= kRingRoomNeeded) return;
  if (ring_wrap_lines.Take()) {
    log::Write(log::Severity::kInfo, "d3d12: descriptor ring wrapped within a frame");
  }
  // ResetDrawStateCache carries this index over, so it is cleared here: once the cursor restarts,
  // the same index can stand for a different table.
  draw_state_.last_ring_table = -1;
  // The tables handed out so far are read by work already recorded: it is finished before
  // the cursor starts again at the slot's first descriptor.
  Submit(true);
}

DescriptorTable D3D12Backend::TakeDescriptors(uint32_t count) {
  // A bound table reaches kViewTableWidth descriptors whatever the shader reads: views left
  // unwritten there, or written by the next take while this table's work has not run, are
  // read by some runtimes (Wine's destroys a descriptor's old view as it is written again).
  const uint32_t span = std::max(count, kViewTableWidth);
  // This relies on span being at most kRingRoomNeeded: fewer than span descriptors left then means
  // fewer than 64, and EnsureRingRoom does not return early.
  if (slots_[CurrentSlot()].descriptor_cursor + span > kRingDescriptorsPerSlot) {
    EnsureRingRoom();
  }
  FrameSlot& slot = slots_[CurrentSlot()];
  DescriptorTable table;
  // The index counts from the start of the whole heap: slot 2 with its cursor at 100 gives 2 *
  // 32768 + 100 = 65636.
  table.index = CurrentSlot() * kRingDescriptorsPerSlot + slot.descriptor_cursor;
  table.cpu = main_heap_->GetCPUDescriptorHandleForHeapStart();
  table.cpu.ptr += static_cast<SIZE_T>(table.index) * view_increment_;
  table.gpu = main_heap_->GetGPUDescriptorHandleForHeapStart();
  table.gpu.ptr += static_cast<UINT64>(table.index) * view_increment_;
  slot.descriptor_cursor += span;
  for (uint32_t i = count; i < span; ++i) {
    D3D12_CPU_DESCRIPTOR_HANDLE at = table.cpu;
    at.ptr += static_cast<SIZE_T>(i) * view_increment_;
    WriteTextureView(nullptr, DXGI_FORMAT_B8G8R8A8_UNORM, false, at);
  }
  return table;
}

// Zeroes the root arguments, so the next bind of each is recorded again. The two counters survive
// and keep rising, which lets a RepeatRecord notice a reset or barrier since its draw.
void D3D12Backend::ResetDrawStateCache() {
  const uint64_t resets = draw_state_.reset_count + 1;
  const uint64_t barriers = draw_state_.barrier_count;
  const int64_t ring_table = draw_state_.last_ring_table;
  draw_state_ = DrawStateCache{};
  draw_state_.reset_count = resets;
  draw_state_.barrier_count = barriers;
  draw_state_.last_ring_table = ring_table;
}

void D3D12Backend::BindRootBuffer(uint32_t parameter, uint64_t address) {
  uint64_t& bound = draw_state_.root_arguments[parameter];
  // Zero means unknown in the cache, so a zero address is recorded even when the entry is zero as
  // well.
  if (address != 0 && bound == address) return;
  bound = address;
  recorder_.SetGraphicsRootConstantBufferView(parameter, address);
}

void D3D12Backend::BindRootTable(uint32_t parameter, D3D12_GPU_DESCRIPTOR_HANDLE table) {
  uint64_t& bound = draw_state_.root_arguments[parameter];
  if (table.ptr != 0 && bound == table.ptr) return;
  bound = table.ptr;
  recorder_.SetGraphicsRootDescriptorTable(parameter, table);
}

void D3D12Backend::AdvanceFrame() {
  ++frame_number_;
  hooks::PresentedFrameNumber.fetch_add(1, std::memory_order_relaxed);
  published_frame_count_.store(frame_number_, std::memory_order_release);
  ++frame_ring_;
  TrimTextures();
  // Read after the ring has moved: frame_ring_ going from 4 to 5 selects slot 2, last used three
  // steps earlier. Its fence must pass before RecycleSlot, since the GPU may still read what the
  // slot holds.
  const uint32_t next = CurrentSlot();
  FrameSlot& slot = slots_[next];
  if (slot.fence_value != 0 && fence_->GetCompletedValue() < slot.fence_value) {
    const uint64_t start = PerfNow();
    WaitFence(slot.fence_value);
    perfCounters.wait_ms += PerfMsSince(start);
  }
  RecycleSlot(next);
  BeginRecordingState();
}

}  // namespace qv::gpu
