// The console's visibility tests on occlusion queries: counts resolved into a mapped buffer
// and delivered, in guest pixels, once the GPU has finished the frame that holds them.

#include <cmath>
#include <mutex>

#include "base/log.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kQueries = 1024;
// A resolved occlusion count is 64 bits wide, hence 8 bytes per query.
constexpr uint32_t kQueryBufferBytes = kQueries * 8;
constexpr uint32_t kVisibilityEntries = 4;

}  // namespace

// Sets up the heap and buffer on first use. A failure is final: it is logged once and later calls
// return early.
void D3D12Backend::BeginVisibilityTest() {
  // A draw still held back must be recorded before the query begins, or its samples would count
  // towards this test. EndVisibilityTest flushes for the opposite reason, to get the test's last
  // draw inside.
  FlushMergedDraw();
  if (queries_unavailable_) return;
  if (!query_heap_) {
    D3D12_QUERY_HEAP_DESC desc{};
    desc.Type = D3D12_QUERY_HEAP_TYPE_OCCLUSION;
    desc.Count = kQueries;
    const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC buffer = BufferDesc(kQueryBufferBytes);
    void* mapped = nullptr;
    const D3D12_RANGE range{0, kQueryBufferBytes};
    // The chain stops at the first failure, so a later step never uses a missing object.
    const bool made = !fail_query_set_up_for_test_ &&
                      SUCCEEDED(device_->CreateQueryHeap(&desc, __uuidof(ID3D12QueryHeap),
                                                         query_heap_.PutVoid())) &&
                      SUCCEEDED(device_->CreateCommittedResource(
                          &heap, D3D12_HEAP_FLAG_NONE, &buffer, D3D12_RESOURCE_STATE_COPY_DEST,
                          nullptr, __uuidof(ID3D12Resource), query_buffer_.PutVoid())) &&
                      SUCCEEDED(query_buffer_->Map(0, &range, &mapped));
    if (!made) {
      log::Write(log::Severity::kError,
                 "d3d12: occlusion queries unavailable, visibility tests read as fully visible");
      query_heap_.Reset();
      query_buffer_.Reset();
      queries_unavailable_ = true;
      return;
    }
    // Later reads go straight through this pointer. While it is null, VisibilityResult reports no
    // result.
    query_results_ = static_cast<const uint64_t*>(mapped);
  }
  // A test begun while another is open ends that one without resolving it, so its count is never
  // delivered.
  if (open_query_ >= 0) {
    recorder_.EndQuery(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION,
                       static_cast<uint32_t>(open_query_));
  }
  const uint32_t query = next_query_;
  open_query_ = query;
  next_query_ = (query + 1) % kQueries;
  recorder_.BeginQuery(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION, query);
}

void D3D12Backend::EndVisibilityTest(uint32_t index) {
  FlushMergedDraw();
  // An end without a begin leaves the slot's earlier entries as they are.
  if (open_query_ < 0 || !query_heap_) return;
  const auto query = static_cast<uint32_t>(open_query_);
  recorder_.EndQuery(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION, query);
  recorder_.ResolveQueryData(query_heap_.Get(), D3D12_QUERY_TYPE_OCCLUSION, query,
                             query_buffer_.Get(), uint64_t{query} * 8);
  open_query_ = -1;

  const Target* target =
      current_depth_target_ != nullptr ? current_depth_target_ : current_colour_target_;
  // Guest pixels per host sample.
  float scale = 1.0f / (render_scale_ * render_scale_);
  // A target's own sizes replace the global scale: 640x480 guest pixels drawn at 1280x960 give
  // 0.25.
  if (target != nullptr) {
    if (target->scaled_width != 0 && target->scaled_height != 0) {
      scale =
          static_cast<float>(static_cast<double>(target->guest_width) * target->guest_height /
                             (static_cast<double>(target->scaled_width) * target->scaled_height));
    }
    // Each host pixel of a twin counts once per sample, so 0.25 becomes 0.0625 at four samples.
    if (draws_into_twins_ && sample_count_ > 1) scale /= static_cast<float>(sample_count_);
  }
  std::lock_guard lock(visibility_lock_);
  // Indices that differ by a multiple of the slot count share a slot.
  VisibilitySlot& slot = visibility_slots_[index % visibility_slots_.size()];
  slot.query[slot.next] = query;
  // The entry is ready once the completed fence value reaches this one.
  slot.fence[slot.next] = fence_value_ + 1;
  slot.scale[slot.next] = scale;
  slot.next = (slot.next + 1) % kVisibilityEntries;
}

// Returns false without touching the output when no buffer is mapped; a slot with nothing
// delivered yet also returns false, but writes its last result.
bool D3D12Backend::VisibilityResult(uint32_t index, uint32_t* pixel_count) {
  if (query_results_ == nullptr) return false;
  const uint64_t completed = fence_->GetCompletedValue();
  std::lock_guard lock(visibility_lock_);
  VisibilitySlot& slot = visibility_slots_[index % visibility_slots_.size()];
  // Tests of one frame share a fence value: of those the one ended last wins, so the
  // entries are visited from the oldest.
  int best = -1;
  for (uint32_t age = 0; age < kVisibilityEntries; ++age) {
    const uint32_t e = (slot.next + age) % kVisibilityEntries;
    const uint64_t value = slot.fence[e];
    if (value < 1 || value > completed || value <= slot.last_fence_taken) continue;
    // With fences 7, 7 and 8 and 7 completed, the equality lets the second 7 win.
    if (best < 0 || value >= slot.fence[best]) best = static_cast<int>(e);
  }
  if (best < 0) {
    *pixel_count = slot.last_result;
    return slot.has_result;
  }
  const uint64_t samples = query_results_[slot.query[best]];
  // Rounds to the nearest pixel: 10 samples at 0.25 are 2.5 and become 3.
  const double count =
      std::floor(static_cast<double>(samples) * static_cast<double>(slot.scale[best]) + 0.5);
  // Converting a double beyond the 32-bit range is undefined, so large counts stop at the maximum.
  slot.last_result = count >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
  slot.last_fence_taken = slot.fence[best];
  slot.has_result = true;
  *pixel_count = slot.last_result;
  return true;
}

}  // namespace qv::gpu
