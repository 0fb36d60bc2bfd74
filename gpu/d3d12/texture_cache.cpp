// The host texture of each stage: targets sampled directly, guest textures hashed at a cost
// that grows only when they prove to change, converted and uploaded through the frame's
// upload ring, replaced by texture-pack pictures, dumped for pack authors and trimmed.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/render_stats.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/surface.h"
#include "gpu/core/texture_dump.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/shadergen/hash.h"
#include "gpu/up/picture.h"
#include "gpu/up/picture_files.h"
#include "gpu/up/texture_pack.h"
#include "platform/wide_text.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Each message has its own budget, so a flood of one kind leaves the others their lines.
log::LineBudget cpu_write_lines(8);
log::LineBudget rewritten_lines(16);
log::LineBudget uncommitted_lines(4);
log::LineBudget perf_lines(8);
log::LineBudget pack_made_lines(16);
log::LineBudget not_in_packs_lines(64);

constexpr uint32_t kKiB = 1024, kMiB = 1024 * 1024;
constexpr uint32_t kFormatP8 = 0x0B;
constexpr uint32_t kR32Float = 41, kR24X8 = 46, kRgba8 = 28;
// How long a texture is hashed whole after it was seen to change: a change in frame 100 gives
// whole hashes up to and including frame 339.
constexpr uint32_t kFullHashFrames = 240;

}  // namespace

// The plain numbers are DXGI_FORMAT values: 71, 74 and 77 are BC1, BC2 and BC3, the same block
// encodings as DXT1, DXT3 and DXT5. Depth texels from guest memory become a float colour, unlike a
// live depth target, which SampleTarget views as R24X8.
uint32_t HostFormat(const XboxFormat& info) {
  switch (info.kind) {
    case FormatKind::kDxt1:
      return 71;
    case FormatKind::kDxt3:
      return 74;
    case FormatKind::kDxt5:
      return 77;
    case FormatKind::kDepth:
      return kR32Float;
    default:
      return kFormatBgra8;
  }
}

namespace {

// Has meaning only for depth formats, as a colour format would give 1 too; both callers test for
// depth first.
uint8_t DepthKind(uint32_t format) {
  return format == 0x2C || format == 0x30 ? 2 : 1;
}

// X1R5G5B5, X8R8G8B8 and their linear forms.
bool AlphaIsOne(uint32_t format) {
  return format == 0x03 || format == 0x07 || format == 0x1C || format == 0x1E;
}

bool IsPngName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png";
}

// The guest surface the header at the address describes, as a surface reference.
SurfaceRef SurfaceAt(uint32_t header) {
  SurfaceRef surface;
  surface.surface = header;
  // The header's five words. When they are not committed the reference carries the address alone
  // and its other fields keep their defaults.
  if (GuestRangeCommitted(header, 20)) {
    std::memcpy(&surface.data, memory::Base() + header + 4, 4);
    std::memcpy(&surface.format, memory::Base() + header + 12, 4);
    std::memcpy(&surface.size, memory::Base() + header + 16, 4);
  }
  return surface;
}

// Copies rows of one level into the placed footprint: the smaller of the two row sizes,
// zeros past the source.
void CopyRows(uint8_t* to, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint, uint32_t rows,
              uint64_t row_size, const uint8_t* from, size_t from_size, uint32_t from_pitch) {
  // Source rows are packed at from_pitch, while the footprint's RowPitch is a multiple of 256. A 4
  // x 4 picture of 4-byte texels has 16-byte rows: row 1 is read at 16 and written at 256.
  const size_t copied = static_cast<size_t>(std::min<uint64_t>(row_size, from_pitch));
  for (uint32_t z = 0; z < footprint.Footprint.Depth; ++z) {
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = to + (size_t{z} * rows + y) * footprint.Footprint.RowPitch;
      const size_t at = (size_t{z} * rows + y) * from_pitch;
      // A row that does not lie wholly inside the source is zeroed, not copied in part, so a short
      // or empty source never leads to a read past its end.
      if (from != nullptr && at + copied <= from_size) {
        std::memcpy(row, from + at, copied);
        if (copied < row_size) std::memset(row + copied, 0, row_size - copied);
      } else {
        std::memset(row, 0, row_size);
      }
    }
  }
}

}  // namespace

double MillisecondsSince(uint64_t stamp_ns) {
  return PerfMsSince(stamp_ns);
}

// Writes one level of one array slice through the upload ring and records the copy. The texture
// must be in the copy-destination state, which both callers see to. A volume's depth slices are
// all part of one subresource, so it passes slice 0 and CopyRows walks the depth.
void D3D12Backend::UploadPictureLevel(ID3D12Resource* texture, uint32_t slice, uint32_t level,
                                      const std::vector<uint8_t>& bytes, uint32_t row_pitch) {
  const D3D12_RESOURCE_DESC desc = texture->GetDesc();
  // D3D12 numbers subresources slice by slice: in a cube of three levels, face 2 level 1 is 2 * 3
  // + 1 = 7.
  const uint32_t subresource = slice * desc.MipLevels + level;
  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT rows = 0;
  UINT64 row_size = 0, total = 0;
  device_->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &row_size, &total);
  // 512 is the alignment D3D12 asks of a placed texture footprint's offset.
  const UploadAllocation upload = AllocUpload(total, 512);
  if (upload.resource == nullptr) return;
  CopyRows(upload.cpu, footprint, rows, row_size, bytes.data(), bytes.size(), row_pitch);
  // The footprint was computed from offset 0; this moves it to the place the ring gave.
  footprint.Offset = upload.offset;
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = upload.resource;
  from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  from.PlacedFootprint = footprint;
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = texture;
  to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  to.SubresourceIndex = subresource;
  recorder_.CopyTextureRegion(to, 0, 0, from, nullptr);
}

// Makes a texture of the picture's own format and levels and leaves it ready for pixel shaders.
// The entry is written only after the texture exists, so on false it still has a null texture,
// which UploadTexture tests.
bool D3D12Backend::MakeReplacementTexture(const PackPicture& picture, const std::string& name,
                                          ReplacementTexture* entry) {
  if (picture.levels.empty()) return false;
  // Formats other than the two 32-bit ones are taken as block-compressed, whose top level must
  // measure whole 4 x 4 blocks: 256 x 128 passes, 250 x 128 is refused.
  if (picture.format != kRgba8 && picture.format != kFormatBgra8 &&
      (picture.width % 4 != 0 || picture.height % 4 != 0)) {
    return false;
  }
  D3D12_HEAP_PROPERTIES heap{};
  heap.Type = D3D12_HEAP_TYPE_DEFAULT;
  D3D12_RESOURCE_DESC desc{};
  desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  desc.Width = picture.width;
  desc.Height = picture.height;
  desc.DepthOrArraySize = 1;
  desc.MipLevels = static_cast<UINT16>(picture.levels.size());
  desc.Format = static_cast<DXGI_FORMAT>(picture.format);
  desc.SampleDesc.Count = 1;
  Com<ID3D12Resource> texture;
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), texture.PutVoid()))) {
    return false;
  }
  const auto levels = static_cast<uint32_t>(picture.levels.size());
  for (uint32_t level = 0; level < levels; ++level) {
    // The maximum keeps small levels one texel wide: at width 8, level 4 would shift down to 0.
    UploadPictureLevel(texture.Get(), 0, level, picture.levels[level],
                       PackRowPitch(picture.format, std::max(picture.width >> level, 1u)));
  }
  // Each Transition in this file follows a FlushMergedDraw, so that a draw still held for merging
  // is recorded ahead of the barrier. Keep the two together and in this order.
  FlushMergedDraw();
  uint32_t state = D3D12_RESOURCE_STATE_COPY_DEST;
  Transition(texture.Get(), &state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  entry->texture = std::move(texture);
  entry->format = picture.format;
  entry->levels = levels;
  if (pack_made_lines.Take()) {
    log::Write(log::Severity::kInfo, "texture pack: %s, %ux%u, %u levels", name.c_str(),
               picture.width, picture.height, levels);
  }
  return true;
}

// Binds a surface the renderer has drawn as the stage's texture, without a texture record or an
// upload. For a colour target it first brings in what the CPU stored in the surface's guest
// memory, then works out the down-sample ratio, then picks the resource to read.
ID3D12Resource* D3D12Backend::SampleTarget(const DeviceState& state, uint32_t stage,
                                           TextureBindingSet& set, const SurfaceDesc& desc,
                                           uint32_t header, Target& target) {
  // A depth buffer in use by this draw cannot be sampled by it; the stage stays without a texture
  // and target_sampled stays 0.
  if (&target == current_depth_target_) return nullptr;
  set.target_sampled[stage] = 1;
  if (!target.is_depth && AlphaIsOne(desc.format)) set.flags[stage][3] |= kStageAlphaIsOne;

  if (!target.is_depth) {
    // At most one check a frame, and only once the GPU has left the target alone: after a GPU
    // write in frame 10 the first check is in frame 12. The stamp is the frame plus one, so a
    // stored 0 does not match frame 0.
    if (target.memory_check_frame != frame_number_ + 1 &&
        target.last_gpu_write_frame + 2 <= frame_number_) {
      target.memory_check_frame = frame_number_ + 1;
      const uint32_t size = desc.ByteSize();
      if (size >= 1 && size <= 4 * kMiB && GuestRangeCommitted(desc.address, size)) {
        const uint64_t hash = Hash64(memory::Base() + desc.address, size, kHashSeed);
        // A stored 0 means no hash was taken yet, so the first check only records one. The new
        // hash is kept below in either case, so one CPU write is drawn in once.
        if (target.memory_check_hash != 0 && target.memory_check_hash != hash) {
          if (cpu_write_lines.Take()) {
            log::Write(log::Severity::kInfo,
                       "d3d12: target %08X written by the CPU without a lock: its memory goes in",
                       target.guest_address);
          }
          DrawCpuPixels(target, SurfaceAt(header));
        }
        target.memory_check_hash = hash;
      }
    }
    if (TargetMemoryChanged(target)) DrawCpuPixels(target, SurfaceAt(header));
  }

  set.flags[stage][0] = kStage2d;
  if (state.color_target.surface != 0) {
    const TargetLookup found = FindTarget(state.color_target, false);
    if (found.target != nullptr) {
      last_use_[found.address] = frame_ring_;
      if (!target.is_depth && found.target != &target) {
        // Host texels per guest texel of the sampled target. A 640-wide surface held at 1280 gives
        // 2.0; drawn into a 320 x 240 surface it is larger than its destination, so the ratio is
        // stored and the flag set. At equal or smaller guest sizes nothing is set.
        const float ratio = static_cast<float>(target.scaled_width) /
                            (static_cast<float>(target.guest_width) * set.scale[stage]);
        if (ratio > 1.01f && (target.guest_width > found.target->guest_width ||
                              target.guest_height > found.target->guest_height)) {
          set.ratio[stage] = ratio;
          set.flags[stage][3] |= kStageDownSample;
        }
      }
    }
  }
  set.views[stage].Format = static_cast<DXGI_FORMAT>(target.is_depth ? kR24X8 : target.format);
  // A resource cannot be render target and shader input in one draw, so the target being drawn
  // into is read through a copy. Other targets are resolved and read themselves.
  if (&target == current_colour_target_) return SampleableCopy(target);
  ResolveTarget(target);
  FlushMergedDraw();
  Transition(target.resource.Get(), &target.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  if (target.is_depth) set.flags[stage][2] = DepthKind(desc.format);
  set.flags[stage][0] = kStage2d;
  return target.resource.Get();
}

// Turns the header bound to a stage into the resource its draw samples, and fills that stage's
// slot in the set. A live target wins over guest memory; otherwise the texture's record is found
// or made, its texels are hashed if they may have changed, and UploadTexture runs when the hash
// differs. Null means the stage has nothing to sample.
ID3D12Resource* D3D12Backend::StageTexture(const DeviceState& state, uint32_t stage,
                                           TextureBindingSet& set) {
  stage &= 3;
  // The slot is reset before anything can return, so an early null leaves no flags or view of the
  // previous draw.
  set.flags[stage] = {};
  set.views[stage] = DefaultStageView();
  set.resources[stage] = nullptr;
  set.target_sampled[stage] = 0;
  set.scale[stage] = 1.0f;
  set.ratio[stage] = 0.0f;

  // 1. The header.
  const uint32_t header = state.textures[stage];
  SurfaceDesc desc;
  desc.depth = 1;
  desc.levels = 1;
  if (header == 0 || !DecodeResourceHeader(memory::Base(), header, desc)) return nullptr;
  set.flags[stage][0] = static_cast<uint8_t>(desc.Dimension());
  set.flags[stage][1] = desc.linear ? 1 : 0;
  const XboxFormat& info = XboxFormatInfo(desc.format);

  // 2-3. A surface the renderer draws into is sampled as its target.
  const auto target = targets_.find(TargetKey(info.isDepth, desc.address, desc.width, desc.height));
  if (target != targets_.end() && !desc.cube && desc.depth < 2 && !info.compressed) {
    return SampleTarget(state, stage, set, desc, header, target->second);
  }

  // 4. The palette. Nothing the game's headers name is read before it is known to be there.
  const uint32_t size = desc.ByteSize();
  std::array<uint8_t, 1028> palette{};
  bool has_palette = false;
  uint32_t palette_address = 0;
  uint64_t palette_hash = 0;
  bool readable = GuestRangeCommitted(desc.address, size);
  if (readable && desc.format == kFormatP8 && state.palettes[stage] != 0) {
    const uint32_t palette_header = state.palettes[stage];
    uint32_t words[2] = {};
    readable = GuestRangeCommitted(palette_header, 8);
    if (readable) {
      std::memcpy(words, memory::Base() + palette_header, 8);
      palette_address = memory::PhysicalToVirtual(words[1]);
      // The top two bits of the first word halve the entry count: 0 gives 256 entries, 2 gives 64,
      // or 256 bytes. Only those bytes are checked and copied; the rest of the buffer stays zero,
      // so the hash over 1024 bytes is still well defined.
      const uint32_t entries = 256u >> (words[0] >> 30);
      readable = GuestRangeCommitted(palette_address, uint64_t{entries} * 4);
      if (readable) {
        std::memcpy(palette.data(), memory::Base() + palette_address, size_t{entries} * 4);
        palette_hash = Hash64(palette.data(), 1024, kHashSeed);
        has_palette = true;
      }
    }
  }
  if (!readable) {
    if (uncommitted_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d12: texture %08X lies outside committed guest memory; not sampled",
                 desc.address);
    }
    // The dimension and linear flags were already set from the header, so they are cleared again.
    // This return comes before the map is touched, so unreadable textures leave no record.
    set.flags[stage] = {};
    return nullptr;
  }
  const uint8_t* texels = memory::Base() + desc.address;
  const uint8_t* palette_bytes = has_palette ? palette.data() : nullptr;

  // 5. The record.
  const uint64_t key = static_cast<uint64_t>(palette_address) << 32 | desc.address;
  auto [slot, inserted] = textures_.try_emplace(key);
  TextureRecord* record = &slot->second;
  const SurfaceDesc& had = record->desc;
  // A new record has no texture and so never matches. The same address reused with another shape
  // or pitch does not match either, and is made afresh.
  const bool matches = record->texture && had.format == desc.format && had.width == desc.width &&
                       had.height == desc.height && had.depth == desc.depth &&
                       had.levels == desc.levels && had.cube == desc.cube &&
                       had.pitch == desc.pitch;

  // 6. A new host texture.
  if (!matches) {
    ++perfCounters.new_textures;
    ScopedTimer timer(&perfCounters.resources_made_ms);
    // Command lists hold no reference to the resources they use, so the old textures are handed to
    // KeepAlive before the record is reset. The reset also zeroes the upload count and hash, which
    // marks the new texture as never filled.
    if (record->texture) KeepAlive(Com<IUnknown>(std::move(record->texture)));
    if (record->replacement) KeepAlive(Com<IUnknown>(std::move(record->replacement)));
    *record = TextureRecord{};
    record->desc = desc;
    record->host_format = HostFormat(info);
    record->upload_levels = desc.levels;
    uint32_t width = desc.width, height = desc.height;
    // Sides are rounded up to whole blocks, 6 x 6 to 8 x 8, and then only one level is made
    // whatever the header says. upload_levels carries that to the upload and the view.
    if (info.compressed && (width % 4 != 0 || height % 4 != 0)) {
      width = (width + 3) & ~3u;
      height = (height + 3) & ~3u;
      record->upload_levels = 1;
    }
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC resource{};
    resource.Dimension =
        desc.depth >= 2 ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    resource.Width = width;
    resource.Height = height;
    resource.DepthOrArraySize = static_cast<UINT16>(desc.cube ? 6 : desc.depth);
    resource.MipLevels = static_cast<UINT16>(record->upload_levels);
    resource.Format = static_cast<DXGI_FORMAT>(record->host_format);
    resource.SampleDesc.Count = 1;
    if (FAILED(device_->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &resource, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
            __uuidof(ID3D12Resource), record->texture.PutVoid()))) {
      // Erased so that the next draw tries again; the record pointer is dead from here on.
      textures_.erase(slot);
      return nullptr;
    }
  }
  const bool existing = !inserted && matches;

  // 7. Whether to hash.
  const uint64_t frame = frame_number_;
  // The count of announced writes goes into the hash below, so an announced write brings an upload
  // even where the sampled hash would miss the changed bytes.
  const uint64_t writes = ResourceWriteCount(desc.address);
  bool off_screen = false;
  if (state.color_target.surface != 0 && size <= kMiB) {
    uint32_t width = 0, height = 0;
    SurfaceSize(memory::Base(), &state.color_target.surface, width, height);
    // The draw goes to a surface of another size than the guest's screen. Textures up to 1 MiB are
    // then hashed whole, and those up to 256 KiB again on every draw.
    off_screen = width != guest_width_ || height != guest_height_;
  }
  bool checked_this_frame = false;
  bool palette_unchanged = false;
  bool skip_hash = false;
  if (existing) {
    const bool forced = size <= 256 * kKiB && (record->every_draw || off_screen);
    if (forced) every_draw_mark_ = true;
    if (record->check_stamp == frame + 1) {
      checked_this_frame = true;
      // A second draw in one frame normally stops here, at the cost of a look-up. A changed
      // palette or write count, or a forced texture, goes on to the hash.
      if (!forced && palette_hash == record->palette_hash_checked &&
          writes == record->writes_checked) {
        skip_hash = true;
      } else {
        // Remembered so that a palette change between two draws is not taken for rewritten texels
        // in step 9.
        palette_unchanged = palette_hash == record->palette_hash_checked;
      }
    }
  }
  // Stored after the comparisons above and also when the hash is skipped: TrimTextures goes by
  // check_stamp, so each draw keeps its texture from being dropped.
  record->writes_checked = writes;
  record->check_stamp = frame + 1;
  record->palette_hash_checked = palette_hash;

  if (!skip_hash) {
    // 8. The hash.
    const uint64_t check_start = PerfNow();
    const bool a8 = (desc.format == 0x19 || desc.format == 0x1F) && size <= kMiB;
    if (existing && record->content_hash != 0 && writes != record->writes_hashed) {
      record->full_hash_until = frame + kFullHashFrames;
    }
    record->writes_hashed = writes;
    // Each of the four reasons has a size limit, the largest 4 MiB, so a texture above that is
    // only ever sampled. every_draw is set only up to 256 KiB.
    const bool full = off_screen || a8 || record->every_draw ||
                      (size <= 4 * kMiB && frame < record->full_hash_until);
    uint64_t hash = 0;
    if (full) {
      hash = Hash64(texels, size, size) ^ 0x5A17 ^ palette_hash ^ writes;
    } else {
      // The sampled hash is what keeps unchanged textures cheap: above 64 KiB it is counted as
      // 4096 bytes however large the texture is.
      hash = HashGuestMemory(desc.address, size) ^ palette_hash ^ writes;
      ++perfCounters.memory_checks;
      perfCounters.hashed_bytes += size > 65536 ? 4096 : size;
    }
    const bool changed = record->content_hash != hash;
    // Whole and sampled hashes of the same texels differ, so a switch between them uploads once
    // more. Comparing only hashes of one kind keeps that switch from counting as a change;
    // otherwise the end of the 240 frames would start the next 240.
    if (existing && record->content_hash != 0 && changed && record->last_hash_full == full && !a8) {
      record->full_hash_until = frame + kFullHashFrames;
    }
    record->last_hash_full = full;
    perfCounters.check_ms += PerfMsSince(check_start);

    // 9. Rewritten within a frame.
    if (checked_this_frame && palette_unchanged && changed && size <= 256 * kKiB &&
        !record->every_draw) {
      record->every_draw = true;
      if (rewritten_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d12: texture %08X rewritten within a frame: checked on every draw from now "
                   "on",
                   desc.address);
      }
    }

    // 10. The upload.
    if (!existing || changed) {
      UploadTexture(*record, hash, texels, palette_bytes);
    }
  }

  // 11. The view.
  D3D12_SHADER_RESOURCE_VIEW_DESC& view = set.views[stage];
  view.Format = static_cast<DXGI_FORMAT>(record->host_format);
  view.ViewDimension = desc.cube         ? D3D12_SRV_DIMENSION_TEXTURECUBE
                       : desc.depth >= 2 ? D3D12_SRV_DIMENSION_TEXTURE3D
                                         : D3D12_SRV_DIMENSION_TEXTURE2D;
  // MipLevels sits at the same place in the 2D, volume and cube members of the view's union, so
  // one store serves all three.
  view.Texture2D.MipLevels = record->upload_levels;
  if (info.isDepth) set.flags[stage][2] = DepthKind(desc.format);

  // 12. What pack authors are told about 2D draws.
  if (settings::Get().textures_dump && DrawnIn2d(state)) {
    if (record->pack_hash == 0) {
      // The set is asked before the budget, so a texture drawn again uses up no line. Without a
      // pack hash the address tells textures apart; with one, the hash does.
      if (reported_2d_.insert(desc.address).second && not_in_packs_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "texture pack: drawn in 2D but not in packs: %08X format 0x%X %ux%u%s",
                   desc.address, desc.format, desc.width, desc.height,
                   desc.linear ? " linear" : "");
      }
    } else if (reported_2d_packs_.insert(record->pack_hash).second) {
      log::Write(log::Severity::kAlways, "texture pack: drawn in 2D (HUD, menu, text): %s",
                 PackFileName(desc.width, desc.height, record->pack_hash).c_str());
    }
  }

  // 13. The pack's picture unless F8 hides the packs.
  std::atomic<bool>* packs_off = D3D12Services().texture_packs_off;
  // Read on every draw, so the switch takes effect at the next draw without an upload. Only single
  // 2D textures get a replacement, so the view's dimension set above still fits.
  if (record->replacement && !(packs_off != nullptr && packs_off->load())) {
    view.Format = static_cast<DXGI_FORMAT>(record->replacement_format);
    view.Texture2D.MipLevels = record->replacement_levels;
    return record->replacement.Get();
  }
  return record->texture.Get();
}

// Converts and uploads each face and level, then looks for the pack picture of the new texels. It
// leaves the texture in the pixel shader state, which the next upload counts on.
void D3D12Backend::UploadTexture(TextureRecord& record, uint64_t hash, const uint8_t* texels,
                                 const uint8_t* palette) {
  const SurfaceDesc& desc = record.desc;
  const uint32_t size = desc.ByteSize();
  ++perfCounters.texture_uploads;
  perfCounters.texture_upload_bytes += size;
  const uint64_t upload_start = PerfNow();
  ScopedTimer timer(&perfCounters.texture_upload_ms);
  record.content_hash = hash;
  const settings::Settings& config = settings::Get();
  // The pack hash is a further pass over the texels, so it is taken only for swizzled single 2D
  // textures, and only when a pack is there or dumping is on.
  const bool pack = !desc.cube && desc.depth == 1 && !desc.linear &&
                    IsPackPixelFormat(record.host_format) &&
                    (!pack_index_.entries.empty() || config.textures_dump);

  FlushMergedDraw();
  uint32_t state = D3D12_RESOURCE_STATE_COPY_DEST;
  // A texture never filled is still in the state it was created in; a filled one rests in the
  // pixel shader state.
  if (record.upload_count != 0) {
    state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    Transition(record.texture.Get(), &state, D3D12_RESOURCE_STATE_COPY_DEST);
  }
  std::vector<uint8_t> picture;
  std::vector<uint8_t> converted;
  const uint32_t faces = desc.cube ? 6 : 1;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < record.upload_levels; ++level) {
      uint32_t pitch = 0;
      desc.ConvertTexels(memory::Base(), level, face, texels, palette, converted, pitch);
      // Only the first three uploads of a record keep a picture for the dump, which bounds what a
      // constantly changing texture can cost.
      if (face == 0 && level == 0 && pack && config.textures_dump && record.upload_count <= 2) {
        picture = PackPictureRows(record.host_format, desc.width, desc.height, converted, pitch);
      }
      UploadPictureLevel(record.texture.Get(), face, level, converted, pitch);
    }
  }
  FlushMergedDraw();
  Transition(record.texture.Get(), &state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  // The old replacement belonged to the old texels, but draws already recorded may still read it.
  if (record.replacement) KeepAlive(Com<IUnknown>(std::move(record.replacement)));
  record.pack_hash = 0;
  // Held at 65535 because a wrap to 0 would make the next upload assume the creation state.
  record.upload_count = std::min<uint32_t>(record.upload_count + 1, 65535);

  if (pack) {
    // Taken from texels and palette alone. content_hash also mixes in the write count, so it could
    // not name a file that stays the same between runs.
    record.pack_hash = desc.Hash(texels, palette);
    DumpTexture(record.host_format, desc, record.pack_hash, picture, dumped_);
    if (const std::filesystem::path* file = pack_index_.Find(record.pack_hash)) {
      // Keyed by hash, so records with equal texels share one picture. A file that fails leaves an
      // entry without a texture: it is neither read nor warned about again while the entry stands.
      auto [entry, made] = replacements_.try_emplace(record.pack_hash);
      if (made) {
        PackPicture loaded;
        const bool read = IsPngName(*file) ? LoadPngFile(*file, loaded) : LoadDds(*file, loaded);
        const std::string name = platform::Utf8FromWide(file->filename().wstring());
        if (!read || !MakeReplacementTexture(loaded, name, &entry->second)) {
          log::Write(log::Severity::kWarn,
                     "texture pack: %s is not a PNG or DDS file the renderer takes",
                     platform::Utf8FromWide(file->wstring()).c_str());
        }
      }
      if (entry->second.texture) {
        record.replacement = entry->second.texture;
        record.replacement_format = entry->second.format;
        record.replacement_levels = entry->second.levels;
      }
    }
  }

  if (perfTiming) {
    // The stamp is the upload's frame plus one: after an upload in frame 5, one in frame 6 extends
    // the streak and one in frame 8 starts again at 1. Testing for exactly 120 logs once per
    // streak.
    record.upload_streak = record.last_upload_stamp == frame_number_ ? record.upload_streak + 1 : 1;
    record.last_upload_stamp = frame_number_ + 1;
    if (record.upload_streak == 120 && perf_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "perf: texture uploaded every frame: %08X format 0x%X %ux%u levels %u%s%s, %u "
                 "bytes, %.2f ms this time%s",
                 desc.address, desc.format, desc.width, desc.height, desc.levels,
                 desc.linear ? " linear" : " swizzled", desc.cube ? " cube" : "", size,
                 MillisecondsSince(upload_start),
                 record.pack_hash != 0 ? " (hashed for packs)" : "");
    }
  }
}

// True for fixed-function draws whose positions are already in screen space or whose projection
// has no perspective. A shader object with an empty program counts as fixed function.
bool D3D12Backend::DrawnIn2d(const DeviceState& state) const {
  const uint32_t word = state.vertex_shader_handle;
  bool fixed = (word & 1) == 0;
  if (!fixed && state.vertex_shader != nullptr && state.vertex_shader->program.empty()) {
    fixed = true;
  }
  if (!fixed) return false;
  if ((word & 0xE) == 4) return true;
  const Matrix& projection = state.transforms[kProjectionTransform];
  // _34 and _44 of the row-major matrix.
  return projection[11] == 0.0f && projection[15] == 1.0f;
}

void D3D12Backend::TrimTextures() {
  if (frame_number_ % 60 != 0 || textures_.size() <= 2048) return;
  for (auto it = textures_.begin(); it != textures_.end();) {
    TextureRecord& record = it->second;
    // check_stamp is one more than the last frame drawn. At frame 1200 a stamp of 600 stays, as
    // 1200 is not below 1200, and 599 goes. The texture goes to KeepAlive, since recorded draws
    // may still use it.
    if (record.check_stamp + 600 < frame_number_) {
      if (record.texture) KeepAlive(Com<IUnknown>(std::move(record.texture)));
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qv::gpu
