/*
 * Hands out CPU-written memory that the GPU reads, and uses it to draw a run of merged draws as
 * one. AllocUpload takes space from the current frame slot's mapped buffer, moving its cursor
 * forward, and makes a separate buffer when the request doesn't fit. FlushMergedDraw copies the
 * gathered vertices and indices into such space and records one indexed draw. An allocation with a
 * null resource means failure, and callers must check for it before they write.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/resource_desc.h"

namespace qv::gpu {
namespace {

log::LineBudget no_upload_lines(4);

constexpr uint64_t kOverflowGranule = 65536;

// Rounds up to a multiple of the alignment, which must be a power of two for the mask to work: 100
// at 16 gives 115 & ~15 = 112.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

void D3D12Backend::FlushMergedDraw() {
  if (!merged_.pending) return;
  // Cleared ahead of the recording below, so a flush reached from within it would return at once.
  merged_.pending = false;
  if (!merged_.indices.empty()) {
    std::array<D3D12_VERTEX_BUFFER_VIEW, 16> views{};
    bool uploaded = true;
    const uint32_t streams = std::min<uint32_t>(merged_.stream_count, 16);
    for (uint32_t i = 0; i < streams && uploaded; ++i) {
      const std::vector<uint8_t>& bytes = merged_.vertices[i];
      const UploadAllocation at = AllocUpload(bytes.size(), 16);
      uploaded = at.resource != nullptr;
      if (!uploaded) break;
      if (!bytes.empty()) std::memcpy(at.cpu, bytes.data(), bytes.size());
      views[i] = {at.gpu, static_cast<UINT>(bytes.size()), merged_.strides[i]};
    }
    const uint64_t index_bytes = (merged_.indices.size() * 4) & ~uint64_t{3};
    // If a vertex stream found no memory, the empty allocation skips the draw as a failed index
    // upload does; the gathered data is still cleared below.
    const UploadAllocation index_at = uploaded ? AllocUpload(index_bytes, 4) : UploadAllocation{};
    if (index_at.resource != nullptr) {
      std::memcpy(index_at.cpu, merged_.indices.data(), index_bytes);
      recorder_.IASetVertexBuffers(streams, views.data());
      recorder_.IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(merged_.topology));
      draw_state_.topology = merged_.topology;
      recorder_.IASetIndexBuffer(
          {index_at.gpu, static_cast<UINT>(index_bytes), DXGI_FORMAT_R32_UINT});
      recorder_.DrawIndexedInstanced(static_cast<uint32_t>(merged_.indices.size()), 1, 0, 0, 0);
      perfCounters.merged_run_draws += merged_.merged_draws;
      perfCounters.merged_draw_calls += 1;
    }
  }
  for (std::vector<uint8_t>& stream : merged_.vertices) stream.clear();
  merged_.indices.clear();
  merged_.vertex_count = 0;
  merged_.merged_draws = 0;
}

UploadAllocation D3D12Backend::AllocUpload(uint64_t size, uint64_t alignment) {
  perfCounters.upload_bytes += size;
  FrameSlot& slot = slots_[CurrentSlot()];
  const uint64_t offset = AlignUp(slot.upload_cursor, alignment);
  // With the cursor at 100, 64 bytes aligned to 16 start at 112 and move it to 176. A request that
  // doesn't fit leaves the cursor alone, so later, smaller ones can still use the ring.
  if (offset + size <= kUploadRingSize && slot.mapped != nullptr) {
    slot.upload_cursor = offset + size;
    return {slot.upload_buffer.Get(), offset, slot.mapped + offset, slot.gpu_address + offset};
  }

  ++perfCounters.upload_overflows;
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_UPLOAD);
  // A buffer can't be zero bytes wide, so an empty request asks for 1 and gets 65,536, the same as
  // a small one.
  const D3D12_RESOURCE_DESC desc = BufferDesc(AlignUp(size == 0 ? 1 : size, kOverflowGranule));
  Com<ID3D12Resource> buffer;
  void* mapped = nullptr;
  const D3D12_RANGE nothing_read{0, 0};
  if (!device_ ||
      FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                              __uuidof(ID3D12Resource), buffer.PutVoid())) ||
      FAILED(buffer->Map(0, &nothing_read, &mapped))) {
    if (no_upload_lines.Take()) {
      log::Write(log::Severity::kError,
                 "d3d12: no upload memory for %llu bytes; that work is left out",
                 static_cast<unsigned long long>(size));
    }
    return {};
  }
  UploadAllocation result{buffer.Get(), 0, static_cast<uint8_t*>(mapped),
                          buffer->GetGPUVirtualAddress()};
  // The result holds a plain pointer, so the slot takes the reference that keeps the buffer alive
  // after this call.
  slot.keep_alive.push_back(Com<IUnknown>(std::move(buffer)));
  return result;
}

}  // namespace qv::gpu
