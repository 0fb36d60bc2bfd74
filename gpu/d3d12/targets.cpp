// The host targets that mirror guest surfaces: their keys, lookup and creation, the
// anti-aliased twin, and the test for guest-memory changes under a target.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

log::LineBudget twin_failure_lines(2);
log::LineBudget no_samples_lines(1);
// The sample count last logged in this run; 0: none.
std::atomic<uint32_t> last_logged_samples{0};

// These two only feed the guest_hashed_bytes_ count: a target of 65536 bytes counts in full, any
// larger one as 4096.
constexpr uint32_t kHashedBytesWhole = 65536;
constexpr uint32_t kHashedBytesSampled = 4096;

// Rounds to the nearest pixel, halves upwards, and never gives 0, which D3D12 refuses as a texture
// side: 5 at scale 0.5 gives 3, and 1 at scale 0.25 gives 1.
uint32_t ScaledSide(uint32_t guest, float scale) {
  const long side = lroundf(static_cast<float>(guest) * scale);
  return side <= 0 ? 1u : static_cast<uint32_t>(side);
}

}  // namespace

D3D12_CPU_DESCRIPTOR_HANDLE D3D12Backend::DsvHandle(uint32_t slot) const {
  D3D12_CPU_DESCRIPTOR_HANDLE handle = dsv_heap_->GetCPUDescriptorHandleForHeapStart();
  handle.ptr += static_cast<SIZE_T>(slot) * dsv_increment_;
  return handle;
}

// Bit 0 tells depth from colour and the address follows from bit 1, so a colour and a depth target
// can share an address. A colour key leaves the size out: a new size finds the old target, which
// GetTarget then replaces. Depth at other than the main size adds the width from bit 34 and the
// height from bit 48, so a 512x512 depth surface lives beside the 640x480 one at the same address.
uint64_t D3D12Backend::TargetKey(bool depth, uint32_t address, uint32_t width,
                                 uint32_t height) const {
  uint64_t key = (depth ? 1ull : 0ull) | static_cast<uint64_t>(address) << 1;
  if (depth && (width != guest_width_ || height != guest_height_)) {
    key |= static_cast<uint64_t>(width) << 34 | static_cast<uint64_t>(height) << 48;
  }
  return key;
}

// Only looks up: nothing is created and last_use_ stays as it is. same_size can be false with a
// target found, since the key does not always hold the size. The target pointer refers into
// targets_ and must not be used after DropTarget has erased the entry.
D3D12Backend::TargetLookup D3D12Backend::FindTarget(const SurfaceRef& surface, bool depth) {
  TargetLookup lookup;
  lookup.address = memory::PhysicalToVirtual(surface.data);
  SurfaceSize(memory::Base(), &surface.surface, lookup.guest_width, lookup.guest_height);
  lookup.key = TargetKey(depth, lookup.address, lookup.guest_width, lookup.guest_height);
  const auto found = targets_.find(lookup.key);
  if (found != targets_.end()) {
    lookup.target = &found->second;
    lookup.same_size = found->second.guest_width == lookup.guest_width &&
                       found->second.guest_height == lookup.guest_height;
  }
  return lookup;
}

// Takes the target out of the map at once but holds back what recorded commands may still name.
// The view indices go to the current frame slot's released lists, which RecycleSlot moves to the
// free lists after the fence, and the resources are handed to KeepAlive. An unknown key does
// nothing.
void D3D12Backend::DropTarget(uint64_t key) {
  const auto found = targets_.find(key);
  if (found == targets_.end()) return;
  Target& target = found->second;
  // Compared by address, so this has to come before the erase. Both pointers are cleared even if
  // just one matches, since the pair is bound together.
  if (current_colour_target_ == &target || current_depth_target_ == &target) {
    current_colour_target_ = nullptr;
    current_depth_target_ = nullptr;
  }
  FrameSlot& slot = slots_[CurrentSlot()];
  std::vector<uint32_t>& released =
      target.is_depth ? slot.released_dsv_slots : slot.released_rtv_slots;
  released.push_back(target.view_index);
  KeepAlive(std::move(target.resource));
  if (target.multisampled) {
    released.push_back(target.multisampled_view_index);
    KeepAlive(std::move(target.multisampled));
  }
  if (target.sampling_copy) KeepAlive(std::move(target.sampling_copy));
  targets_.erase(found);
}

// Asks two things: whether the format offers sample_count_ samples, and whether the samples can be
// turned into something readable afterwards. Colour needs the resolve operation; depth needs
// shader loads from a multisampled texture, so its second query uses the readable R24 view format
// instead of the D24S8 one. For depth the format argument is ignored.
bool D3D12Backend::MultisampleSupported(bool depth, uint32_t format) {
  const uint32_t queried = depth ? DXGI_FORMAT_D24_UNORM_S8_UINT : format;
  const auto cached = multisample_support_.find(queried);
  if (cached != multisample_support_.end()) return cached->second;
  D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels{};
  levels.Format = static_cast<DXGI_FORMAT>(queried);
  levels.SampleCount = sample_count_;
  bool supported = SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS,
                                                          &levels, sizeof levels)) &&
                   levels.NumQualityLevels >= 1;
  D3D12_FEATURE_DATA_FORMAT_SUPPORT support{};
  support.Format = depth ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : static_cast<DXGI_FORMAT>(format);
  const D3D12_FORMAT_SUPPORT1 needed =
      depth ? D3D12_FORMAT_SUPPORT1_MULTISAMPLE_LOAD : D3D12_FORMAT_SUPPORT1_MULTISAMPLE_RESOLVE;
  supported = supported &&
              SUCCEEDED(device_->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support,
                                                     sizeof support)) &&
              (support.Support1 & needed) != 0;
  multisample_support_[queried] = supported;
  return supported;
}

// A successful call is not enough: D3D12 reports an unsupported sample count as success with zero
// quality levels.
bool D3D12Backend::HasQualityLevels(uint32_t format, uint32_t samples) {
  D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels{};
  levels.Format = static_cast<DXGI_FORMAT>(format);
  levels.SampleCount = samples;
  const HRESULT result =
      seam_.quality_levels ? seam_.quality_levels(device_.Get(), &levels)
                           : device_->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS,
                                                          &levels, sizeof levels);
  return SUCCEEDED(result) && levels.NumQualityLevels >= 1;
}

// Gives 1 when anti-aliasing is off, when a usable upscaler (1 to 3) is selected, or when no tried
// count works. Otherwise it starts from the wanted count, at most 8, and halves until both the
// colour and the depth format accept it.
uint32_t D3D12Backend::ChooseSampleCount() {
  const settings::Settings& config = settings::Get();
  if (config.graphics_upscaler >= 1 && config.graphics_upscaler <= 3 &&
      config.graphics_upscaler != unusable_upscaler_) {
    return 1;
  }
  const int32_t wanted = config.graphics_anti_aliasing;
  if (wanted < 2) return 1;
  uint32_t count = static_cast<uint32_t>(std::min(wanted, 8));
  for (;;) {
    if (HasQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, count) &&
        HasQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count)) {
      break;
    }
    // Halving 2 or 3 would give 1, which is no anti-aliasing, so the search ends here. Wanted 8
    // tries 8, 4, 2; wanted 6 tries 6, 3.
    if (count <= 3) {
      if (no_samples_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d12: anti-aliasing is not supported by this graphics card");
      }
      return 1;
    }
    count /= 2;
  }
  // The exchange stores the new count and returns the old one, so repeated calls with the same
  // outcome log one line. Only the count is compared: going from a wanted 8 to a wanted 4 stays
  // silent if both end at 4.
  if (last_logged_samples.exchange(count) == count) return count;
  if (count == static_cast<uint32_t>(wanted)) {
    log::Write(log::Severity::kAlways, "d3d12: anti-aliasing %ux", count);
  } else {
    log::Write(log::Severity::kAlways,
               "d3d12: anti-aliasing %ux (%ux is not supported by this graphics card)", count,
               static_cast<uint32_t>(wanted));
  }
  return count;
}

// Returns the existing target when key and size match, otherwise makes a new one with cleared
// contents. Null means no surface, a failed texture creation or no free view slot, so callers must
// check. The pointer belongs to targets_ and ends with the entry, for instance when the same
// memory is next asked for at another size.
D3D12Backend::Target* D3D12Backend::GetTarget(const SurfaceRef& surface, bool depth) {
  if (surface.surface == 0) return nullptr;
  const TargetLookup lookup = FindTarget(surface, depth);
  // Noted before anything can fail, so the address counts as used in this frame even when null is
  // returned.
  last_use_[lookup.address] = frame_ring_;
  if (lookup.target && lookup.same_size) return lookup.target;
  // The old target goes first, which means a failure further down leaves no target under this key.
  if (lookup.target) DropTarget(lookup.key);

  const auto began = std::chrono::steady_clock::now();
  Target target;
  target.is_depth = depth;
  target.guest_width = lookup.guest_width;
  target.guest_height = lookup.guest_height;
  target.scaled_width = ScaledSide(lookup.guest_width, render_scale_);
  target.scaled_height = ScaledSide(lookup.guest_height, render_scale_);

  D3D12_HEAP_PROPERTIES heap{};
  heap.Type = D3D12_HEAP_TYPE_DEFAULT;
  D3D12_RESOURCE_DESC desc{};
  desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  desc.Width = target.scaled_width;
  desc.Height = target.scaled_height;
  desc.DepthOrArraySize = 1;
  desc.MipLevels = 1;
  desc.SampleDesc.Count = 1;
  desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
  // The optimised clear value. The clears recorded below use the same values, which lets the
  // driver take its fast path.
  D3D12_CLEAR_VALUE clear{};
  if (depth) {
    desc.Format = DXGI_FORMAT_R24G8_TYPELESS;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    clear.DepthStencil.Depth = 1.0f;
    target.state = D3D12_RESOURCE_STATE_DEPTH_WRITE;
  } else {
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    clear.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    target.state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  }
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              static_cast<D3D12_RESOURCE_STATES>(target.state),
                                              &clear, IID_PPV_ARGS(target.resource.Put())))) {
    return nullptr;
  }
  // The twin is made only for surfaces of the main guest size; shadow maps and other small targets
  // stay at one sample. A failed twin is not fatal: the target works without it.
  const bool main_size = lookup.guest_width == guest_width_ && lookup.guest_height == guest_height_;
  if (sample_count_ > 1 && main_size && MultisampleSupported(depth, target.format)) {
    D3D12_RESOURCE_DESC twin = desc;
    twin.SampleDesc.Count = sample_count_;
    twin.SampleDesc.Quality = 0;
    if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &twin,
                                                static_cast<D3D12_RESOURCE_STATES>(target.state),
                                                &clear, IID_PPV_ARGS(target.multisampled.Put())))) {
      if (twin_failure_lines.Take()) {
        log::Write(log::Severity::kInfo, "d3d12: anti-aliasing target %ux%u could not be made",
                   target.scaled_width, target.scaled_height);
      }
    } else {
      target.multisampled_state = target.state;
    }
  }
  target_creation_ms_ +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();

  // The slot is taken after the textures exist. Returning null here is harmless to the GPU,
  // because no command names the new textures yet and they are freed with the local target.
  std::vector<uint32_t>& free_list = depth ? free_dsv_slots_ : free_rtv_slots_;
  if (free_list.empty()) return nullptr;
  target.view_index = free_list.back();
  free_list.pop_back();
  ++targets_made_;
  const float transparent[4] = {0, 0, 0, 0};
  // Creates the view in the given slot and records a clear, so no draw sees undefined contents:
  // depth 1.0 and stencil 0, or transparent black. A plain colour view passes a null description
  // and takes everything from the resource.
  auto make_view = [&](ID3D12Resource* resource, uint32_t slot, bool multisampled) {
    if (depth) {
      D3D12_DEPTH_STENCIL_VIEW_DESC view{};
      view.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
      view.ViewDimension =
          multisampled ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
      device_->CreateDepthStencilView(resource, &view, DsvHandle(slot));
      recorder_.ClearDepthStencilView(DsvHandle(slot),
                                      D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL, 1.0f, 0);
    } else {
      D3D12_RENDER_TARGET_VIEW_DESC view{};
      view.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
      view.ViewDimension =
          multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
      device_->CreateRenderTargetView(resource, multisampled ? &view : nullptr, RtvHandle(slot));
      recorder_.ClearRenderTargetView(RtvHandle(slot), transparent);
    }
  };
  make_view(target.resource.Get(), target.view_index, false);
  if (target.multisampled) {
    // With one slot left, the main view has taken it and the twin is given up. Resetting the
    // pointer matters: DropTarget goes by it when deciding whether a second slot must be released.
    if (free_list.empty()) {
      target.multisampled.Reset();
    } else {
      target.multisampled_view_index = free_list.back();
      free_list.pop_back();
      make_view(target.multisampled.Get(), target.multisampled_view_index, true);
    }
  }

  target.guest_address = lookup.address;
  // Bytes of guest memory the target covers, used for the committed check and the hash. A 640x480
  // depth surface gives 640 * 480 * 4 = 1228800; colour rows use the aligned pitch.
  target.guest_byte_size = depth ? lookup.guest_width * lookup.guest_height * 4
                                 : AlignedPitch32(lookup.guest_width) * lookup.guest_height;
  // Read before the hash: a write noted in between then leaves a higher count than the stored one,
  // and TargetMemoryChanged looks again.
  target.write_count = ResourceWriteCount(lookup.address);
  // The result can be ignored: on uncommitted memory the hash field just keeps its initial value.
  HashTargetMemory(target, &target.memory_hash);
  // The local target is moved into the map, so the address returned is that of the stored entry.
  return &targets_.insert_or_assign(lookup.key, std::move(target)).first->second;
}

// Returns false and leaves *hash and both counters untouched unless the whole range is committed;
// reading an uncommitted page would fault.
bool D3D12Backend::HashTargetMemory(const Target& target, uint64_t* hash) {
  if (!GuestRangeCommitted(target.guest_address, target.guest_byte_size)) return false;
  *hash = HashGuestMemory(target.guest_address, target.guest_byte_size);
  ++guest_hashes_;
  guest_hashed_bytes_ +=
      target.guest_byte_size <= kHashedBytesWhole ? target.guest_byte_size : kHashedBytesSampled;
  return true;
}

// Works from cheap to costly: first the write count, then the hash, then a comparison with the
// saved pixels. A true result also stores the new hash, so the same change is reported once.
bool D3D12Backend::TargetMemoryChanged(Target& target) {
  const uint64_t count = ResourceWriteCount(target.guest_address);
  if (count <= target.write_count) return false;
  // Taken even if the answer turns out to be no change, so that one noted write costs one hash and
  // not one for each call.
  target.write_count = count;
  uint64_t hash = 0;
  // Memory that is not all committed is never read: it counts as unchanged.
  if (!HashTargetMemory(target, &hash)) return false;
  // Equal hashes do not prove equal bytes. If the GPU has not written the target and saved pixels
  // exist, they are compared row by row and any difference counts as a change; otherwise the hash
  // decides.
  if (hash == target.memory_hash) {
    if (target.gpu_written || target.saved_pixels.empty()) return false;
    const uint32_t pitch = AlignedPitch32(target.guest_width);
    const uint8_t* row = memory::Base() + target.guest_address;
    const size_t row_bytes = static_cast<size_t>(target.guest_width) * 4;
    bool equal = true;
    // Guest rows lie a pitch apart, while saved_pixels holds its rows back to back with one
    // element per pixel. Only the visible width is compared, so padding between rows cannot count
    // as a change.
    for (uint32_t y = 0; y < target.guest_height && equal; ++y, row += pitch) {
      equal =
          std::memcmp(row, target.saved_pixels.data() + static_cast<size_t>(y) * target.guest_width,
                      row_bytes) == 0;
    }
    if (equal) return false;
  }
  target.memory_hash = hash;
  return true;
}

}  // namespace qv::gpu
