/*
 * Ends recording, hands the command lists to the GPU and waits for them. Submit raises the fence
 * value by one each time and stamps it on the current frame slot; WaitFence blocks until the GPU
 * has reached such a value, and after that RecycleSlot may reuse the slot's memory and views.
 * BeginRecordingState then sets up the fresh command list. A removed device noticed along the way
 * goes to DeviceLost, which logs what is known and calls the fatal exit.
 */
#include <vector>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/dred.h"

namespace qv::gpu {
namespace {

log::LineBudget close_failure_lines(1);

// Slices are counted from 0, so the warning comes when the fifth one (index 4) times out.
constexpr uint32_t kSlicesBeforeWarning = 5;

constexpr const char* kDeviceLostText =
    "The graphics driver stopped responding. This can happen when the graphics card is asked "
    "for more than it can do: try a lower Render resolution, Anti-aliasing off, or a lower "
    "frame rate. Updating the graphics driver may also help; the log has the details.";

}  // namespace

// A failure set by a test wins over the real device. S_OK means not removed, and is also the
// answer before a device exists.
HRESULT D3D12Backend::RemovalReason() {
  if (FAILED(removal_reason_for_test_)) return removal_reason_for_test_;
  return device_ ? device_->GetDeviceRemovedReason() : S_OK;
}

void D3D12Backend::SetFenceSlicesForTest(uint32_t slice_ms,
                                         void (*before_slice)(uint32_t index, void* user),
                                         void* user) {
  fence_slice_ms_ = slice_ms;
  before_fence_slice_ = before_slice;
  before_fence_slice_user_ = user;
}

// Without wait, the slot is neither recycled nor reopened here: its allocator is still in use by
// the GPU.
void D3D12Backend::Submit(bool wait) {
  FlushMergedDraw();
  // D3D12 wants a query to begin and end in the same command list, so an open one is ended here
  // and begun again in BeginRecordingState.
  if (open_query_ >= 0 && query_heap_) {
    recorder_.EndQuery(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION,
                       static_cast<uint32_t>(open_query_));
  }
  std::vector<ID3D12CommandList*> lists;
  HRESULT result = recorder_.Close(&lists);
  // The exchange puts S_OK back, so a forced failure hits one submit.
  if (FAILED(close_result_for_test_)) result = std::exchange(close_result_for_test_, S_OK);
  if (FAILED(result)) {
    if (FAILED(RemovalReason())) DeviceLost("command list", result);
    if (close_failure_lines.Take()) {
      log::Write(log::Severity::kError, "d3d12: a command list could not be closed (%08lX)",
                 static_cast<unsigned long>(result));
    }
    // Executing a list whose close failed removes the device: the frame's work is lost
    // instead of the game.
    lists.clear();
  }
  if (!lists.empty()) {
    queue_->ExecuteCommandLists(static_cast<UINT>(lists.size()), lists.data());
  }
  // Signalled even when nothing was executed: the slot still needs a value the fence will reach,
  // or a later wait on it would not end.
  const uint64_t value = ++fence_value_;
  queue_->Signal(fence_.Get(), value);
  slots_[CurrentSlot()].fence_value = value;
  if (!wait) return;

  WaitFence(value);
  RecycleSlot(CurrentSlot());
  BeginRecordingState();
}

// Call only once the fence has reached the slot's value: resetting an allocator or dropping kept
// resources while the GPU uses them is an error in D3D12.
void D3D12Backend::RecycleSlot(uint32_t index) {
  FrameSlot& slot = slots_[index];
  if (slot.allocator) slot.allocator->Reset();
  slot.keep_alive.clear();
  free_rtv_slots_.insert(free_rtv_slots_.end(), slot.released_rtv_slots.begin(),
                         slot.released_rtv_slots.end());
  free_dsv_slots_.insert(free_dsv_slots_.end(), slot.released_dsv_slots.begin(),
                         slot.released_dsv_slots.end());
  // Cleared after the copy, or the next recycle would put the same indices on the free lists twice
  // and two targets would share a view.
  slot.released_rtv_slots.clear();
  slot.released_dsv_slots.clear();
  slot.upload_cursor = 0;
  slot.descriptor_cursor = 0;
  // The descriptor cursor went back to 0, so the last table's place in the ring can be written
  // again and must not be reused.
  draw_state_.last_ring_table = -1;
  // The ring starts again at 0: an upload remembered from before may be overwritten by the
  // next ones while a draw still points at it.
  uploads_.frame = ~uint64_t{0};
  uploads_.motion_frame = ~uint64_t{0};
  recorder_.BeginFrame(index, slot.allocator.Get());
}

// A new command list inherits no heaps, root signature or targets from the last one; clearing the
// cached state makes the next draw set them again.
void D3D12Backend::BeginRecordingState() {
  ResetDrawStateCache();
  if (main_heap_ && sampler_heap_) {
    ID3D12DescriptorHeap* heaps[] = {main_heap_.Get(), sampler_heap_.Get()};
    recorder_.SetDescriptorHeaps(2, heaps);
  }
  if (root_signature_) recorder_.SetGraphicsRootSignature(root_signature_.Get());
  ResetDrawStateCache();
  targets_bound_ = false;
  if (open_query_ >= 0 && query_heap_) {
    recorder_.BeginQuery(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION,
                         static_cast<uint32_t>(open_query_));
  }
}

void D3D12Backend::WaitFence(uint64_t value) {
  if (fence_->GetCompletedValue() >= value) return;
  if (FAILED(fence_->SetEventOnCompletion(value, fence_event_))) {
    DeviceLost("fence wait", RemovalReason());
  }
  bool warned = false;
  for (uint32_t slice = 0;; ++slice) {
    if (before_fence_slice_ != nullptr) before_fence_slice_(slice, before_fence_slice_user_);
    if (WaitForSingleObject(fence_event_, fence_slice_ms_) == WAIT_OBJECT_0) return;
    // Asked before the fence value, because D3D12 moves a removed device's fences to UINT64_MAX,
    // which would pass the comparison below.
    const HRESULT reason = RemovalReason();
    if (FAILED(reason)) DeviceLost("fence wait", reason);
    if (fence_->GetCompletedValue() >= value) return;
    // No upper limit: a GPU this busy may still finish, and a lost one is reported above.
    if (slice + 1 >= kSlicesBeforeWarning && !warned) {
      log::Write(log::Severity::kWarn,
                 "d3d12: the GPU has been busy with one frame for 10 s (still waiting)");
      warned = true;
    }
  }
}

void D3D12Backend::DeviceLost(const char* where, HRESULT code) {
  // The code is what the failing call returned, the reason is the device's own; without a device
  // both are the same.
  const HRESULT reason = device_ ? RemovalReason() : code;
  log::Write(log::Severity::kError, "d3d12: the graphics device was lost (%s: %08lX, reason %08lX)",
             where, static_cast<unsigned long>(code), static_cast<unsigned long>(reason));
  Com<IDredData> dred;
  if (device_) device_->QueryInterface(kIidDredData, dred.PutVoid());
  if (dred) {
    DredBreadcrumbsOutput breadcrumbs{};
    if (SUCCEEDED(dred->GetAutoBreadcrumbsOutput(&breadcrumbs))) {
      LogBreadcrumbs(ReadBreadcrumbs(breadcrumbs.head));
    }
    DredPageFaultOutput fault{};
    if (SUCCEEDED(dred->GetPageFaultAllocationOutput(&fault))) {
      LogPageFault(fault.page_fault_address);
    }
  }
  app::FatalExit(6, kDeviceLostText);
}

}  // namespace qv::gpu
