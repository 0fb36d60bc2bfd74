// Target pixels brought back into guest memory when the game reads a surface the GPU drew.

#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/render_stats.h"
#include "gpu/core/resource_writes.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Each budget caps the lines of one kind for all targets together, so a surface read every frame
// cannot flood the log.
log::LineBudget idle_read_lines(8);
log::LineBudget idle_skip_lines(8);
// Shared by the direct and the late read-back, which log the same message.
log::LineBudget uncommitted_lines(8);
log::LineBudget perf_read_back_lines(16);
log::LineBudget perf_nothing_lines(16);
log::LineBudget perf_reset_lines(16);

// Frame-ring steps after which a target counts as unused for a while.
constexpr uint64_t kIdleFrames = 8;
// Presents for which a finished late copy still serves a lock.
constexpr uint64_t kLateFrames = 4;

}  // namespace

// Brings the newer multisampled pixels into the plain resource that copies and samplers read. Does
// nothing without a multisampled twin or when the plain resource is already up to date, so callers
// may call it freely. Colour uses the resolve command, depth is drawn by a full-screen pass.
void D3D12Backend::ResolveTarget(Target& target) {
  if (!target.multisampled || !target.multisampled_newer) return;
  if (target.is_depth) {
    // Without its pass the twin stays marked, so a later resolve tries again.
    ID3D12PipelineState* pass = GetAntiAliasPass(2, 0, 1);
    if (pass == nullptr) return;
    const UploadAllocation constants = AllocUpload(256, 256);
    if (constants.resource == nullptr) return;
    // Cleared only once the pass and its constants are at hand, as both early returns above rely
    // on the mark staying set.
    target.multisampled_newer = false;
    Transition(target.multisampled.Get(), &target.multisampled_state,
               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    const D3D12_CPU_DESCRIPTOR_HANDLE dsv = DsvHandle(target.view_index);
    recorder_.OMSetRenderTargets(nullptr, &dsv);
    // The pass has put its own depth view in place, so the remembered targets no longer match the
    // recording. Without this reset a following draw could go to the wrong target.
    current_colour_target_ = nullptr;
    current_depth_target_ = nullptr;
    targets_bound_ = false;
    SetViewport(0.0f, 0.0f, static_cast<float>(target.scaled_width),
                static_cast<float>(target.scaled_height));
    SetScissor(
        {0, 0, static_cast<LONG>(target.scaled_width), static_cast<LONG>(target.scaled_height)});
    // Room is made before the descriptor is taken, so that the view index handed to the pass stays
    // valid.
    EnsureRingRoom();
    const DescriptorTable view = TakeDescriptors(1);
    // This format reads the 24 depth bits and leaves the stencil out.
    WriteTextureView(target.multisampled.Get(), DXGI_FORMAT_R24_UNORM_X8_TYPELESS, true, view.cpu);
    RunPass(pass, constants.gpu, view.index);
    return;
  }
  target.multisampled_newer = false;
  // Draws still being merged have to be recorded ahead of the resolve, or its result would lack
  // them.
  FlushMergedDraw();
  Transition(target.multisampled.Get(), &target.multisampled_state,
             D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_RESOLVE_DEST);
  recorder_.ResolveSubresource(target.resource.Get(), 0, target.multisampled.Get(), 0,
                               static_cast<DXGI_FORMAT>(target.format));
}

// Returns a resource of guest size in 8-bit BGRA, ready as a copy source, or null if none could be
// made. The pointer is borrowed: it belongs either to the target or to picture_made, which the
// caller must keep as long as it uses the result.
ID3D12Resource* D3D12Backend::PrepareTargetCopy(Target& target, const PictureSource& from,
                                                Com<ID3D12Resource>* picture_made) {
  ResolveTarget(target);
  picture_made->Reset();
  // At scale 1 in the right format the target itself will do. A 640x480 surface drawn at 1280x960
  // goes through a converted picture instead.
  if (target.scaled_width == target.guest_width && target.scaled_height == target.guest_height &&
      target.format == kFormatBgra8) {
    Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    return target.resource.Get();
  }
  *picture_made = CopyToPicture(target.resource.Get(), &target.state, target.format,
                                target.guest_width, target.guest_height, from);
  return picture_made->Get();
}

// Gives shaders a copy to read, so the target itself can go on being drawn to. The copy is made on
// first use and then refreshed on each call; null means it could not be created.
ID3D12Resource* D3D12Backend::SampleableCopy(Target& target) {
  FlushMergedDraw();
  ResolveTarget(target);
  if (!target.sampling_copy) {
    // CopyResource needs both sides equal in size and compatible in format, so the copy takes the
    // target's own description.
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
  recorder_.CopyResource(target.sampling_copy.Get(), target.resource.Get());
  Transition(target.sampling_copy.Get(), &target.sampling_copy_state,
             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  return target.sampling_copy.Get();
}

// Copies a picture of four bytes per pixel into tightly packed rows and blocks until the GPU is
// done. It records no transition, so the picture must already be in a state that can be copied
// from.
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
  FlushMergedDraw();
  recorder_.CopyTextureRegion(to, 0, 0, from, nullptr);
  // The recorded copy has to be finished before the buffer is mapped; otherwise the rows would
  // hold old data.
  Submit(true);

  void* mapped = nullptr;
  const D3D12_RANGE read{0, static_cast<SIZE_T>(total)};
  if (FAILED(buffer->Map(0, &read, &mapped))) return false;
  // Zeroed first, so rows beyond the footprint read as 0 instead of being left undefined.
  bytes->assign(static_cast<size_t>(width) * height * 4, 0);
  const auto* rows = static_cast<const uint8_t*>(mapped) + footprint.Offset;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // Rows are copied one by one because D3D12 aligns the pitch to 256 bytes: a width of 100 has 400
  // bytes of pixels in a row of 512.
  for (uint32_t y = 0; y < height && y < footprint.Footprint.Height; ++y) {
    std::memcpy(bytes->data() + y * row_bytes,
                rows + static_cast<size_t>(y) * footprint.Footprint.RowPitch,
                std::min<size_t>(row_bytes, footprint.Footprint.RowPitch));
  }
  // An empty range tells D3D12 that the CPU wrote nothing.
  const D3D12_RANGE written{0, 0};
  buffer->Unmap(0, &written);
  return true;
}

bool D3D12Backend::IdleForAWhile(uint32_t address) const {
  // A target last used at step 100 counts as idle from step 109. One with no recorded use is idle
  // as soon as the ring has passed step 8.
  const auto last_use = last_use_.find(address);
  return last_use != last_use_.end() ? frame_ring_ > last_use->second + kIdleFrames
                                     : frame_ring_ > kIdleFrames;
}

// Waits for the GPU and writes the target's pixels to guest memory. byte_count matters for idle
// targets alone, where it has to equal the target's size.
void D3D12Backend::ReadBack(uint32_t data_address, uint32_t byte_count) {
  FlushMergedDraw();
  // The address is widened before the shift so its top bit survives: 0xA0000000 becomes
  // 0x140000000.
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
  if (IdleForAWhile(data_address)) {
    // The game may have put other data at the address of an idle target, and writing old pixels
    // over it would destroy that data. So size, write count and hash must all agree. The hash
    // comes last because it reads the whole surface.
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
  if (perfTiming && perf_read_back_lines.Take()) {
    log::Write(log::Severity::kInfo, "perf: read-back of %08X (%ux%u guest, %ux%u host)",
               data_address, target.guest_width, target.guest_height, target.scaled_width,
               target.scaled_height);
  }
  Com<ID3D12Resource> picture;
  ID3D12Resource* source = PrepareTargetCopy(target, PictureSource{}, &picture);
  std::vector<uint8_t> pixels;
  // If the copy or the read fails, gpu_written stays set and the next read of the surface tries
  // again.
  if (source != nullptr && ReadPicture(source, target.guest_width, target.guest_height, &pixels)) {
    const uint32_t pitch = AlignedPitch32(target.guest_width);
    const size_t row_bytes = static_cast<size_t>(target.guest_width) * 4;
    uint8_t* base = memory::Base() + target.guest_address;
    // Guest rows lie pitch bytes apart; just the pixels are written, and padding at the row ends
    // keeps its content.
    for (uint32_t y = 0; y < target.guest_height; ++y) {
      std::memcpy(base + static_cast<size_t>(y) * pitch, pixels.data() + y * row_bytes, row_bytes);
    }
    target.saved_pixels.resize(pixels.size() / 4);
    std::memcpy(target.saved_pixels.data(), pixels.data(), pixels.size());
    target.gpu_written = false;
    // Hashed after the rows are written, so the value describes the pixels now in memory and a
    // later idle check can compare with it.
    target.memory_hash = HashGuestMemory(target.guest_address, target.guest_byte_size);
  }
  read_back_ms_ +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

// Serves the lock from a copy the GPU has already finished, and falls back to the blocking read if
// there is none. Either way it then asks for a new copy, so the next lock is likely to find one.
void D3D12Backend::LateReadBack(uint32_t data_address) {
  FlushMergedDraw();
  // A size of 0 never matches: a target unused for a while is then not read.
  if (!LateReadBackReady(data_address)) ReadBack(data_address, 0);
  FinishLateReadBack(data_address);
}

// Returns true when guest memory holds the newest finished copy that is recent enough. It never
// waits for the GPU. The pixels may be up to four presents old.
bool D3D12Backend::LateReadBackReady(uint32_t data_address) {
  std::lock_guard lock(late_lock_);
  const auto found = late_copies_map_.find(data_address);
  if (found == late_copies_map_.end()) return false;
  LateCopy& late = found->second;
  // Read once, so the three slots are judged against the same progress.
  const uint64_t completed = fence_->GetCompletedValue();
  const uint64_t now = published_frame_count_.load(std::memory_order_acquire);
  int best = -1;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint64_t value = late.fence[i];
    // Skips slots that were not used, are still with the GPU or are too old. A copy made at
    // present 100 serves until 104 and is refused at 105.
    if (value < 1 || value > completed || now - late.presented[i] > kLateFrames) continue;
    // Fence values grow with each submission, so the highest finished one is the newest copy.
    if (best < 0 || value > late.fence[best]) best = static_cast<int>(i);
  }
  if (best < 0) {
    if (perfTiming && perf_nothing_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "perf: late %08X nothing finished: done %llu now %llu, slots %llu/%llu "
                 "%llu/%llu %llu/%llu",
                 data_address, static_cast<unsigned long long>(completed),
                 static_cast<unsigned long long>(now),
                 static_cast<unsigned long long>(late.fence[0]),
                 static_cast<unsigned long long>(late.presented[0]),
                 static_cast<unsigned long long>(late.fence[1]),
                 static_cast<unsigned long long>(late.presented[1]),
                 static_cast<unsigned long long>(late.fence[2]),
                 static_cast<unsigned long long>(late.presented[2]));
    }
    return false;
  }
  const uint64_t value = late.fence[best];
  // This copy, or a newer one, was already written to guest memory, so there is nothing to do.
  if (value <= late.last_copied) return true;
  const uint32_t pitch = AlignedPitch32(late.width);
  // Memory the host cannot touch is never written.
  if (!GuestRangeCommitted(data_address, uint64_t{pitch} * late.height)) {
    if (uncommitted_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d12: read-back of %08X skipped: its memory is not all committed", data_address);
    }
    return false;
  }
  ID3D12Resource* buffer = late.buffers[best].Get();
  const size_t row_bytes = size_t{late.width} * 4;
  // The last row has no padding to count on, so the range ends with its pixels: width 100, pitch
  // 512 and 3 rows give 512 * 2 + 400 = 1424 bytes.
  const D3D12_RANGE read{
      0, static_cast<SIZE_T>(uint64_t{late.row_pitch} * (late.height - 1) + row_bytes)};
  void* mapped = nullptr;
  if (buffer == nullptr || FAILED(buffer->Map(0, &read, &mapped))) return false;
  const auto* rows = static_cast<const uint8_t*>(mapped);
  uint8_t* guest = memory::Base() + data_address;
  for (uint32_t y = 0; y < late.height; ++y) {
    std::memcpy(guest + size_t{y} * pitch, rows + size_t{y} * late.row_pitch, row_bytes);
  }
  const D3D12_RANGE written{0, 0};
  buffer->Unmap(0, &written);
  // Noted after the rows are written, so a failed map leaves the copy to be tried again.
  late.last_copied = value;
  return true;
}

// Records a copy of the target into one of three buffers for a later lock to pick up. The copy
// completes on the GPU after this returns.
void D3D12Backend::FinishLateReadBack(uint32_t data_address) {
  FlushMergedDraw();
  const auto found = targets_.find(static_cast<uint64_t>(data_address) << 1);
  if (found == targets_.end()) return;
  Target& target = found->second;
  // Only targets in recent use get late copies.
  if (IdleForAWhile(data_address)) return;
  const auto began = std::chrono::steady_clock::now();
  ++late_copies_;
  // Keeps the hash in step with guest memory as the late copy left it, since ReadBack compares
  // with it once the target is idle.
  HashTargetMemory(target, &target.memory_hash);
  target.saved_pixels.clear();

  // Held to the end, because LateReadBackReady reads the same slots under this lock.
  std::lock_guard lock(late_lock_);
  LateCopy& late = late_copies_map_[data_address];
  uint32_t slot = late.next_slot;
  if (late.width != target.guest_width || late.height != target.guest_height) {
    if (perfTiming && perf_reset_lines.Take()) {
      log::Write(log::Severity::kInfo, "perf: late %08X ring reset, %ux%u -> %ux%u", data_address,
                 late.width, late.height, target.guest_width, target.guest_height);
    }
    // The buffers fit one surface size. The GPU may still be writing to the old ones, so they are
    // kept alive instead of released.
    for (Com<ID3D12Resource>& buffer : late.buffers) {
      if (buffer) KeepAlive(std::move(buffer));
    }
    if (late.picture) KeepAlive(std::move(late.picture));
    // Also clears the fences, so copies of the old size can no longer be served.
    late = LateCopy{};
    late.width = target.guest_width;
    late.height = target.guest_height;
    slot = 0;
  }
  // The slot's last copy is still with the GPU. Skipping this round avoids both a wait and
  // overwriting a copy in flight, and the slot stays next in line.
  if (fence_->GetCompletedValue() < late.fence[slot]) return;

  PictureSource from;
  // Offers the picture of the last round, with its state, so that the conversion can reuse it.
  from.picture = late.picture.Get();
  from.picture_state = late.picture_state;
  Com<ID3D12Resource> picture;
  ID3D12Resource* source = PrepareTargetCopy(target, from, &picture);
  // Stays empty when the target itself is the source; the stored picture is then left as it was.
  if (picture) {
    late.picture = picture;
    late.picture_state = D3D12_RESOURCE_STATE_COPY_SOURCE;
  }
  if (source != nullptr) {
    const D3D12_RESOURCE_DESC desc = source->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    device_->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    // A slot keeps its buffer from round to round, which works because a change of size empties
    // all slots first.
    bool have_buffer = static_cast<bool>(late.buffers[slot]);
    if (!have_buffer) {
      const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_READBACK);
      const D3D12_RESOURCE_DESC buffer_desc = BufferDesc(total);
      have_buffer = SUCCEEDED(device_->CreateCommittedResource(
          &heap, D3D12_HEAP_FLAG_NONE, &buffer_desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
          __uuidof(ID3D12Resource), late.buffers[slot].PutVoid()));
    }
    if (have_buffer) {
      D3D12_TEXTURE_COPY_LOCATION from_at{};
      from_at.pResource = source;
      from_at.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
      D3D12_TEXTURE_COPY_LOCATION to{};
      to.pResource = late.buffers[slot].Get();
      to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
      to.PlacedFootprint = footprint;
      recorder_.CopyTextureRegion(to, 0, 0, from_at, nullptr);
      late.row_pitch = footprint.Footprint.RowPitch;
      // The copy belongs to work not yet submitted, so it is done when the fence reaches the next
      // value.
      late.fence[slot] = fence_value_ + 1;
      // LateReadBackReady measures the age of the copy against this same counter.
      late.presented[slot] = published_frame_count_.load();
      // The slots go 0, 1, 2, 0 and move on only when a copy was recorded.
      late.next_slot = (slot + 1) % 3;
    }
  }
  read_back_ms_ +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace qv::gpu
