// Target pixels brought back into guest memory when the game reads a surface the GPU drew.

#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

log::LineBudget idle_read_lines(8);
log::LineBudget idle_skip_lines(8);
log::LineBudget uncommitted_lines(8);

// Frame-ring steps after which a target counts as unused for a while.
constexpr uint64_t kIdleFrames = 8;

}  // namespace

void D3D12Backend::ResolveTarget(Target& target) {
  if (!target.multisampled || !target.multisampled_newer) return;
  // A depth twin is resolved by a pass this backend does not have yet: it stays marked, so
  // a later resolve tries again.
  if (target.is_depth) return;
  target.multisampled_newer = false;
  FlushMergedDraw();
  Transition(target.multisampled.Get(), &target.multisampled_state,
             D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_RESOLVE_DEST);
  CommandList()->ResolveSubresource(target.resource.Get(), 0, target.multisampled.Get(), 0,
                                    static_cast<DXGI_FORMAT>(target.format));
}

ID3D12Resource* D3D12Backend::PrepareTargetCopy(Target& target, Com<ID3D12Resource>* picture_made) {
  ResolveTarget(target);
  if (target.scaled_width == target.guest_width && target.scaled_height == target.guest_height &&
      target.format == kFormatBgra8) {
    Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    picture_made->Reset();
    return target.resource.Get();
  }
  // A scaled target is drawn at its guest size by the picture pass, not built yet.
  return nullptr;
}

ID3D12Resource* D3D12Backend::SampleableCopy(Target& target) {
  FlushMergedDraw();
  ResolveTarget(target);
  if (!target.sampling_copy) {
    const D3D12_RESOURCE_DESC desc = target.resource->GetDesc();
    const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
    if (FAILED(device_->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
            __uuidof(ID3D12Resource), target.sampling_copy.PutVoid()))) {
      return nullptr;
    }
    target.sampling_copy_state = D3D12_RESOURCE_STATE_COPY_DEST;
  }
  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  Transition(target.sampling_copy.Get(), &target.sampling_copy_state,
             D3D12_RESOURCE_STATE_COPY_DEST);
  CommandList()->CopyResource(target.sampling_copy.Get(), target.resource.Get());
  Transition(target.sampling_copy.Get(), &target.sampling_copy_state,
             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  return target.sampling_copy.Get();
}

bool D3D12Backend::ReadPicture(ID3D12Resource* picture, uint32_t width, uint32_t height,
                               std::vector<uint8_t>* bytes) {
  const D3D12_RESOURCE_DESC desc = picture->GetDesc();
  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT64 total = 0;
  device_->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_READBACK);
  const D3D12_RESOURCE_DESC buffer_desc = BufferDesc(total);
  Com<ID3D12Resource> buffer;
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer_desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), buffer.PutVoid()))) {
    return false;
  }
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = picture;
  from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = buffer.Get();
  to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  to.PlacedFootprint = footprint;
  CommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  Submit(true);

  void* mapped = nullptr;
  const D3D12_RANGE read{0, static_cast<SIZE_T>(total)};
  if (FAILED(buffer->Map(0, &read, &mapped))) return false;
  bytes->assign(static_cast<size_t>(width) * height * 4, 0);
  const auto* rows = static_cast<const uint8_t*>(mapped) + footprint.Offset;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  for (uint32_t y = 0; y < height && y < footprint.Footprint.Height; ++y) {
    std::memcpy(bytes->data() + y * row_bytes,
                rows + static_cast<size_t>(y) * footprint.Footprint.RowPitch,
                std::min<size_t>(row_bytes, footprint.Footprint.RowPitch));
  }
  const D3D12_RANGE written{0, 0};
  buffer->Unmap(0, &written);
  return true;
}

void D3D12Backend::ReadBack(uint32_t data_address, uint32_t byte_count) {
  FlushMergedDraw();
  const auto found = targets_.find(static_cast<uint64_t>(data_address) << 1);
  if (found == targets_.end() || !found->second.gpu_written) return;
  Target& target = found->second;

  // Memory the host cannot touch is never hashed or written.
  if (!GuestRangeCommitted(target.guest_address, target.guest_byte_size)) {
    if (uncommitted_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d12: read-back of %08X skipped: its memory is not all committed", data_address);
    }
    return;
  }
  const auto last_use = last_use_.find(data_address);
  const bool idle = last_use != last_use_.end() ? frame_ring_ > last_use->second + kIdleFrames
                                                : frame_ring_ > kIdleFrames;
  if (idle) {
    const bool untouched =
        byte_count == target.guest_byte_size &&
        ResourceWriteCount(data_address) <= target.write_count &&
        HashGuestMemory(target.guest_address, target.guest_byte_size) == target.memory_hash;
    if (!untouched) {
      if (idle_skip_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d12: read-back of %08X skipped: unused for a while and its memory "
                   "written since",
                   data_address);
      }
      return;
    }
    if (idle_read_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d12: read-back of %08X after a while unused (its memory untouched: still "
                 "its pixels)",
                 data_address);
    }
  }

  const auto began = std::chrono::steady_clock::now();
  ++read_backs_;
  Com<ID3D12Resource> picture;
  ID3D12Resource* source = PrepareTargetCopy(target, &picture);
  std::vector<uint8_t> pixels;
  if (source != nullptr && ReadPicture(source, target.guest_width, target.guest_height, &pixels)) {
    const uint32_t pitch = AlignedPitch32(target.guest_width);
    const size_t row_bytes = static_cast<size_t>(target.guest_width) * 4;
    uint8_t* base = memory::Base() + target.guest_address;
    for (uint32_t y = 0; y < target.guest_height; ++y) {
      std::memcpy(base + static_cast<size_t>(y) * pitch, pixels.data() + y * row_bytes, row_bytes);
    }
    target.saved_pixels.resize(pixels.size() / 4);
    std::memcpy(target.saved_pixels.data(), pixels.data(), pixels.size());
    target.gpu_written = false;
    target.memory_hash = HashGuestMemory(target.guest_address, target.guest_byte_size);
  }
  read_back_ms_ +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace qv::gpu
