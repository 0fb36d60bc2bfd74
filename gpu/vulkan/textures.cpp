// What each stage of a draw samples: a target the game drew into, a texture made from the
// game's texels and kept while unchanged, a texture-pack picture, or nothing. Texels are
// hashed only as far as they can have changed, and uploaded through the frame's ring.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/texture_dump.h"
#include "gpu/shadergen/hash.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/texture_cache.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// These budgets cap how many lines each message may write, since the conditions behind them can
// come back at every draw.
log::LineBudget cpu_target_lines{8};
log::LineBudget unmade_lines{8};
log::LineBudget every_draw_lines{16};
log::LineBudget ring_lines{4};
log::LineBudget uncommitted_lines{4};

constexpr uint32_t kP8 = 0x0B;
constexpr uint32_t kA8 = 0x19;
constexpr uint32_t kLinA8 = 0x1F;
constexpr uint32_t kD16 = 0x2C;
constexpr uint32_t kLinD16 = 0x30;
// Full hashes for this many frames after a change.
constexpr uint64_t kFullHashFrames = 240;
// The size limits for change detection: up to 256 KiB a texture may be checked on every draw, up
// to 1 MiB it counts as small, and up to 4 MiB it can be hashed in full for a while after a
// change.
constexpr uint32_t kEveryDrawBytes = 0x40000;
constexpr uint32_t kSmallBytes = 0x100000;
constexpr uint32_t kFullHashBytes = 0x400000;
constexpr uint32_t kUploadCountCap = 65535;

bool NoAlpha(uint32_t format) {
  return format == 0x03 || format == 0x07 || format == 0x1C || format == 0x1E;
}

// The format class: 0 B8G8R8A8, 1-3 BC1-BC3, 4 R32 float (depth), 6 none.
uint32_t FormatClass(uint32_t format) {
  // The switches below and the ranges in UploadTexture rely on these numbers: 1 to 3 are block
  // formats, and 5 has two bytes to a texel. Reordering the enumeration would break them.
  return static_cast<uint32_t>(XboxFormatInfo(format).kind);
}

VkFormat ClassFormat(uint32_t format_class) {
  switch (format_class) {
    case 0:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case 1:
      return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case 2:
      return VK_FORMAT_BC2_UNORM_BLOCK;
    case 3:
      return VK_FORMAT_BC3_UNORM_BLOCK;
    case 4:
      return VK_FORMAT_R32_SFLOAT;
    case 5:
      return VK_FORMAT_R16_UNORM;
    default:
      // StageTexture takes this as a format it cannot sample and returns without a view.
      return VK_FORMAT_UNDEFINED;
  }
}

// The pack picture format of a class, 0 when it has none.
uint32_t ClassPackFormat(uint32_t format_class) {
  switch (format_class) {
    case 0:
      return kPackBgra8;
    case 1:
      return kPackBc1;
    case 2:
      return kPackBc2;
    case 3:
      return kPackBc3;
    default:
      // Zero also rules the texture out as a pack candidate in UploadTexture.
      return 0;
  }
}

uint32_t FullChainLevels(uint32_t w, uint32_t h, uint32_t d) {
  // Counts the halvings down to 1: a 64 x 16 texture has 7 levels, for 64, 32, 16, 8, 4, 2 and 1.
  // The 1u keeps a size of zero at one level.
  uint32_t largest = std::max({w, h, d, 1u});
  uint32_t levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

bool SameImage(const SurfaceDesc& a, const SurfaceDesc& b) {
  // Compares what fixes the shape of the image and the reading of its texels. The address is left
  // out because it is part of the cache key.
  return a.format == b.format && a.width == b.width && a.height == b.height && a.depth == b.depth &&
         a.levels == b.levels && a.cube == b.cube && a.pitch == b.pitch;
}

void MoveAll(VkCommandBuffer commands, VkPicture& picture, uint32_t layout) {
  // Without a command buffer the recorded layout stays as it was, so it does not claim a barrier
  // that was never recorded, and a later call can still do the move.
  if (picture.layout == layout || commands == VK_NULL_HANDLE) return;
  const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, picture.levels, 0,
                                    picture.layers};
  RecordImageBarrier(commands, picture.image, all, picture.layout, layout);
  picture.layout = layout;
}

}  // namespace

// Tries the game's own targets first, then the texture cache. A cached texture is checked for
// changes and uploaded if needed, and then either its pack picture or its own image is handed out.
// When nothing can be sampled the result has no view, though the fields filled in up to that point
// may be set.
VkStageTexture VkTextureCache::StageTexture(const DeviceState& state, uint32_t stage,
                                            VkTarget* colour, VkTarget* depth) {
  VkStageTexture out;
  // Keeps the index within the four stages: 5 becomes 1.
  stage &= 3;
  const VkGuestServices& guest = ShellServices().guest;
  const uint32_t header = state.textures[stage];
  SurfaceDesc desc;
  if (header == 0 || guest.decode_texture == nullptr || !guest.decode_texture(header, &desc))
    return out;
  const uint64_t frame = core_.presented_serial;
  out.bytes.dimension = static_cast<uint8_t>(desc.Dimension());
  out.bytes.linear = desc.linear ? 1 : 0;
  out.guest_width = desc.width;
  out.guest_height = desc.height;
  const XboxFormat& info = XboxFormatInfo(desc.format);
  // 0 is no depth format, 2 a 16-bit one and 1 any other depth format.
  const uint8_t depth_kind =
      info.isDepth ? (desc.format == kD16 || desc.format == kLinD16 ? 2 : 1) : 0;

  const auto target = core_.targets.find(
      TargetKey(desc.address, info.isDepth, desc.width, desc.height, core_.width, core_.height));
  // Only a flat, uncompressed description of exactly the target's size may stand for the target.
  // Anything else at that address is read as texels from guest memory.
  if (target != core_.targets.end() && target->second.width == desc.width &&
      target->second.height == desc.height && !desc.cube && desc.depth <= 1 && !info.compressed) {
    VkTarget& sampled = target->second;
    // The depth target bound for this draw is not sampled. The caller gets an empty result,
    // without even the dimension filled in above.
    if (&sampled == depth) return VkStageTexture{};
    core_.readbacks.NoteSampled(desc.address, frame);
    if (sampled.depth) out.bytes.depthKind = depth_kind;
    if (!TargetAsTexture(desc, header, sampled, colour, out)) return VkStageTexture{};
    return out;
  }

  out.bytes.depthKind = depth_kind;
  const uint32_t format_class = FormatClass(desc.format);
  const VkFormat format = ClassFormat(format_class);
  if (format == VK_FORMAT_UNDEFINED) return out;

  // Texels and palette must lie in committed guest memory before anything reads them.
  const uint32_t size = desc.ByteSize();
  // A null pointer here means the range cannot be read. A size of zero is treated the same way, so
  // the hashing and converting below have at least one byte to work on.
  const uint8_t* texels =
      guest.bytes != nullptr && size != 0 ? guest.bytes(desc.address, size) : nullptr;
  // Zeroed only for a palette: most draws have none.
  uint8_t palette[1024];
  bool palettised = false;
  uint32_t palette_address = 0;
  uint64_t palette_hash = 0;
  bool committed = texels != nullptr;
  // A palettised texture with no palette bound goes on without one. The palette address and hash
  // then stay 0, and UploadTexture is given a null palette.
  if (committed && desc.format == kP8 && state.palettes[stage] != 0) {
    // The palette is described by two words: the first holds the size code in its top two bits,
    // and the second holds the address of the colours.
    const uint8_t* words = guest.bytes != nullptr ? guest.bytes(state.palettes[stage], 8) : nullptr;
    committed = words != nullptr;
    if (committed) {
      uint32_t common = 0, data = 0;
      std::memcpy(&common, words, 4);
      std::memcpy(&data, words + 4, 4);
      palette_address =
          guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(data) : data;
      // Codes 0, 1, 2 and 3 stand for 256, 128, 64 and 32 entries, so at four bytes each at most
      // 1024 bytes are read, which is the size of the buffer.
      const uint32_t entries = 256u >> (common >> 30);
      const uint8_t* colours = guest.bytes(palette_address, entries * 4);
      committed = colours != nullptr;
      if (committed) {
        // The hash covers all 1024 bytes. Without the clearing, a 32-entry palette would be hashed
        // together with stray stack bytes and could look changed at every check.
        std::memset(palette, 0, sizeof(palette));
        std::memcpy(palette, colours, size_t{entries} * 4);
        palette_hash = Hash64(palette, sizeof(palette), kHashSeed);
        palettised = true;
      }
    }
  }
  if (!committed) {
    if (uncommitted_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: texture %08X lies outside committed guest memory; not sampled",
                 desc.address);
    }
    return out;
  }

  // The palette address fills the upper half, so the same texels drawn with two palettes keep two
  // entries instead of overwriting each other.
  const uint64_t key = uint64_t{palette_address} << 32 | desc.address;
  auto [entry, added] = textures_.try_emplace(key);
  VkTexture& texture = entry->second;
  bool existed = !added;
  // The address now holds a texture of another shape. The old images go through ReleaseLater, as
  // commands already recorded may still use them, and the fresh VkTexture drops the old hash and
  // check flags along with them.
  if (existed && texture.image.image != VK_NULL_HANDLE && !SameImage(texture.description, desc)) {
    core_.ReleaseLater(texture.image);
    core_.ReleaseLater(texture.extra);
    texture = VkTexture{};
    existed = false;
  }
  texture.last_use = frame;

  if (texture.image.image == VK_NULL_HANDLE) {
    uint32_t levels = std::max(desc.levels, 1u);
    uint32_t w = desc.width, h = desc.height;
    // A block-compressed size that is not a multiple of 4 is rounded up and gets a single level: 6
    // x 5 becomes 8 x 8.
    if (info.compressed && (w % 4 != 0 || h % 4 != 0)) {
      levels = 1;
      w = (w + 3) / 4 * 4;
      h = (h + 3) / 4 * 4;
    }
    const bool volume = desc.depth >= 2;
    const uint32_t d = volume ? desc.depth : 1;
    // A header may claim more levels than its size has.
    levels = std::min(levels, FullChainLevels(w, h, d));
    // Transfer source too: frame captures and tests read textures back.
    const VkImageCreateInfo create =
        PictureInfo(format, w, h,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_SAMPLED_BIT,
                    {.levels = levels,
                     .kind = desc.cube ? PictureKind::kCube
                             : volume  ? PictureKind::kVolume
                                       : PictureKind::kFlat,
                     .depth = d});
    const VkImageViewType view = desc.cube ? VK_IMAGE_VIEW_TYPE_CUBE
                                 : volume  ? VK_IMAGE_VIEW_TYPE_3D
                                           : VK_IMAGE_VIEW_TYPE_2D;
    // The entry is erased on failure, so the next draw tries again and no entry without an image
    // stays in the cache.
    if (!ImageSupported(create) ||
        !core_.MakeImage(texture.image, create, view, VK_IMAGE_ASPECT_COLOR_BIT)) {
      core_.ReleasePicture(texture.image);
      if (unmade_lines.Take()) {
        log::Write(log::Severity::kInfo, "vulkan: a %ux%u texture (format %X) could not be made", w,
                   h, desc.format);
      }
      textures_.erase(entry);
      return out;
    }
    texture.description = desc;
    // The level count and size actually made are kept apart from the description, since rounding
    // and the level limit can make them differ from what the header says.
    texture.upload_levels = levels;
    texture.upload_width = w;
    texture.upload_height = h;
  }

  // Change detection: at most once a frame, unless the texture changes within frames.
  const uint64_t count =
      guest.write_count != nullptr ? guest.write_count(desc.address) : uint64_t{0};
  bool offscreen = false;
  if (state.color_target.surface != 0) {
    VkGuestSurface surface_size;
    // When the surface cannot be decoded, 640 x 480 is assumed, and that is what gets compared
    // with the screen size.
    if (guest.decode_surface == nullptr ||
        !guest.decode_surface(state.color_target.surface, &surface_size)) {
      surface_size.width = 640;
      surface_size.height = 480;
    }
    offscreen = surface_size.width != core_.width || surface_size.height != core_.height;
  }
  const bool small = offscreen && size <= kSmallBytes;
  // A texture made just now is left out because it is uploaded below in any case. The check starts
  // with its second draw.
  const bool every_draw = existed && size <= kEveryDrawBytes && (small || texture.check_every_draw);
  // Tells the caller that this draw depended on a fresh look at guest memory, so the next draw
  // must not simply repeat it.
  if (every_draw) checked_this_draw_ = true;
  // The check is stored as frame + 1, so a field that is still zero does not match frame 0. A
  // changed palette counts as not yet seen.
  const bool seen_this_frame =
      existed && texture.last_check_frame == frame + 1 && texture.palette_hash == palette_hash;
  bool upload = false;
  uint64_t new_hash = texture.content_hash;
  // Within a frame a texture already checked is skipped, unless it is on every-draw checking or
  // the write count has moved since.
  if (every_draw || !seen_this_frame || texture.write_count_at_check != count) {
    texture.write_count_at_check = count;
    texture.last_check_frame = frame + 1;
    texture.palette_hash = palette_hash;
    const bool alpha_only = (desc.format == kA8 || desc.format == kLinA8) && size <= kSmallBytes;
    const uint64_t recount =
        guest.write_count != nullptr ? guest.write_count(desc.address) : uint64_t{0};
    // A counted write since the last check starts a spell of full hashes, in case more writes
    // follow.
    if (existed && texture.content_hash != 0 && recount != texture.write_count)
      texture.full_hash_until = frame + kFullHashFrames;
    texture.write_count = recount;
    // Small off-screen textures, small alpha-only ones and those on every-draw checking are read
    // in full. Others up to 4 MiB are too, but only while the spell after a change lasts, and the
    // rest use the guest's own hash function.
    const bool full = small || alpha_only || texture.check_every_draw ||
                      (size <= kFullHashBytes && frame < texture.full_hash_until);
    const uint64_t hash = full                    ? Hash64(texels, size, size) ^ 0x5A17
                          : guest.hash != nullptr ? guest.hash(desc.address, size)
                                                  : uint64_t{0};
    // The write count is part of the value, so a counted write brings an upload even when the
    // bytes turn out the same.
    new_hash = palette_hash ^ recount ^ hash;
    // Hashes made in different ways cannot be compared. Without the last condition, the switch
    // back from full hashing would look like a change and start the next 240 frames of it, over
    // and over.
    if (existed && texture.content_hash != 0 && new_hash != texture.content_hash && !alpha_only &&
        texture.last_hash_full == full)
      texture.full_hash_until = frame + kFullHashFrames;
    texture.last_hash_full = full;
    // A different hash later in the same frame means the game reuses this memory between draws.
    // The flag then stays set until the entry is replaced.
    if (seen_this_frame && new_hash != texture.content_hash && size <= kEveryDrawBytes &&
        !texture.check_every_draw) {
      texture.check_every_draw = true;
      if (every_draw_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "vulkan: texture %08X rewritten within a frame: checked on every draw from now "
                   "on",
                   desc.address);
      }
    }
    // A new entry is uploaded whatever its hash, since its image holds nothing yet.
    upload = !existed || new_hash != texture.content_hash;
  }
  // The result is not needed here: a failed upload leaves content_hash at 0, which makes a later
  // check see a difference and try again.
  if (upload) UploadTexture(texture, desc, palettised ? palette : nullptr, texels, new_hash);

  const std::atomic<bool>* packs_off = ShellServices().texture_packs_off;
  // Read at each draw, so the switch takes effect without touching any image. Relaxed order is
  // enough because no other data is published through the flag.
  const bool packs = packs_off == nullptr || !packs_off->load(std::memory_order_relaxed);
  if (texture.replacement_view != VK_NULL_HANDLE && packs) {
    out.view = texture.replacement_view;
    out.width = texture.replacement_width;
    out.height = texture.replacement_height;
    out.levels = texture.replacement_levels;
    // The pack picture need not have the format of the guest texture, so the class format is not
    // reported for it.
    out.format = VK_FORMAT_UNDEFINED;
  } else {
    out.view = texture.image.view;
    out.width = texture.upload_width;
    out.height = texture.upload_height;
    out.levels = texture.upload_levels;
    out.format = format;
  }
  out.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  return out;
}

// Fills out with a view of the target, after bringing in any pixels the CPU has written to its
// memory. Returns false if there is no view to sample, and the caller then drops the half-filled
// result.
bool VkTextureCache::TargetAsTexture(const SurfaceDesc& desc, uint32_t header, VkTarget& sampled,
                                     VkTarget* colour, VkStageTexture& out) {
  const VkGuestServices& guest = ShellServices().guest;
  const uint64_t frame = core_.presented_serial;
  if (!sampled.depth) {
    // What the CPU wrote without the game's lock shows only in the memory's hash.
    const bool drawn_lately = sampled.last_drawn == frame || sampled.last_drawn + 1 == frame;
    auto [hashed, first] = target_hashes_.try_emplace(desc.address, 0, 0);
    // Memory is looked at once a frame at most, and not while the target was drawn in this frame
    // or the one before. A target last drawn in frame 9 is skipped in frame 10 and hashed in frame
    // 11.
    if (!drawn_lately && (first || hashed->second.second != frame)) {
      const uint32_t size = desc.ByteSize();
      // Accepts sizes from 1 byte to 4 MiB inclusive.
      const uint8_t* bytes = guest.bytes != nullptr && size != 0 && size - 1 < kFullHashBytes
                                 ? guest.bytes(desc.address, size)
                                 : nullptr;
      if (bytes != nullptr) {
        const uint64_t hash = Hash64(bytes, size, kHashSeed);
        // The first hash only sets the mark to compare with. There is nothing yet to show that the
        // CPU changed the memory.
        if (!first && hashed->second.first != hash) {
          if (cpu_target_lines.Take()) {
            log::Write(log::Severity::kInfo,
                       "vulkan: target %08X written by the CPU without a lock: its memory goes in",
                       desc.address);
          }
          core_.DrawCpuPixels(sampled, header);
        }
        hashed->second = {hash, frame};
      }
    }
    if (sampled.CpuWroteMemory()) core_.DrawCpuPixels(sampled, header);
  }

  out.bytes.dimension = 1;
  out.render_target = true;
  out.width = sampled.drawn_width;
  out.height = sampled.drawn_height;
  out.levels = 1;
  if (!sampled.depth && NoAlpha(desc.format)) out.bytes.flags |= 0x80;
  if (&sampled != colour && colour != nullptr && !sampled.depth) {
    // A 640-wide target drawn at 1280 gives a ratio of 2. The lower bound of 1 avoids a division
    // by zero.
    const float ratio =
        static_cast<float>(sampled.drawn_width) / static_cast<float>(std::max(sampled.width, 1u));
    // The ratio is passed on only when the picture was drawn enlarged and goes into a target
    // smaller than itself in at least one direction. The margin of 0.01 keeps rounding from
    // counting as enlargement.
    if (ratio > 1.01f && (colour->width < sampled.width || colour->height < sampled.height)) {
      out.ratio = ratio;
      out.bytes.flags |= 0x04;
    }
  }

  if (sampled.depth) {
    // The layout reported in out must be the one the image is really in when the draw samples it,
    // so the move and the assignment below belong together. The same holds for the colour path.
    core_.PrepareTarget(sampled, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    out.view = sampled.depth_view;
    out.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    out.format = core_.depth_format;
    return out.view != VK_NULL_HANDLE;
  }
  out.format = VK_FORMAT_B8G8R8A8_UNORM;
  out.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  if (&sampled != colour) {
    core_.PrepareTarget(sampled, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    out.view = sampled.attachment_view;
    return out.view != VK_NULL_HANDLE;
  }

  // The game samples what it draws into: a copy of it, made again at every such draw.
  VkPicture& copy = sampled.sampling_picture;
  // The copy's image is kept from draw to draw and made anew only when the drawn size changes. Its
  // contents are refreshed each time regardless.
  if (copy.image == VK_NULL_HANDLE || copy.width != sampled.drawn_width ||
      copy.height != sampled.drawn_height) {
    const VkImageCreateInfo create =
        PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, sampled.drawn_width, sampled.drawn_height,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!core_.MakeImage(copy, create, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT))
      return false;
  }
  // Vulkan needs both images in their transfer layouts before the copy, and the copy in the
  // shader-read layout before the draw samples it.
  core_.PrepareTarget(sampled, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  core_.SetImageLayout(copy.image, false, &copy.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkImageCopy region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.extent = {sampled.drawn_width, sampled.drawn_height, 1};
  Vk().vkCmdCopyImage(commands, sampled.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, copy.image,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  core_.SetImageLayout(copy.image, false, &copy.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  out.view = copy.view;
  return true;
}

// Converts every level of every layer into the upload ring and records the copies into the image,
// then looks for a pack picture. Returns false if a level found no room. The image is then still
// left in the layout StageTexture reports, but content_hash stays 0.
bool VkTextureCache::UploadTexture(VkTexture& texture, const SurfaceDesc& desc,
                                   const uint8_t* palette, const uint8_t* texels,
                                   uint64_t new_hash) {
  const VkGuestServices& guest = ShellServices().guest;
  const settings::Settings& s = settings::Get();
  const uint32_t format_class = FormatClass(desc.format);
  // What the old contents led to is forgotten first, so an upload that stops halfway leaves
  // neither an outdated replacement nor a hash that would pass for current.
  texture.replacement_view = VK_NULL_HANDLE;
  texture.replacement_width = texture.replacement_height = texture.replacement_levels = 0;
  texture.pack_hash = 0;
  texture.content_hash = 0;
  // Vulkan does not allow buffer-to-image copies inside rendering, so it is ended before any are
  // recorded.
  core_.EndRendering();
  MoveAll(core_.FrameCommands(), texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);

  const uint32_t pack_format = ClassPackFormat(format_class);
  // Only flat swizzled textures in a packable format qualify, and only while a pack is loaded or
  // dumping is on. Otherwise the extra hash further down is saved.
  const bool pack_candidate = desc.Dimension() == 1 && !desc.cube && desc.depth <= 1 &&
                              !desc.linear && pack_format != 0 && IsPackPixelFormat(pack_format) &&
                              (!core_.pack_index.entries.empty() || s.textures_dump);
  // Only the first three uploads keep their rows for the dump, so a texture rewritten all the time
  // does not pay for the extra copy at each upload.
  const bool keep_rows = pack_candidate && s.textures_dump && texture.upload_count < 3;
  std::vector<uint8_t> kept;

  const uint32_t layers = desc.cube ? 6 : 1;
  const bool block = format_class >= 1 && format_class <= 3;
  // A BC1 block of 4 x 4 texels takes 8 bytes, a BC2 or BC3 block 16.
  const uint32_t block_bytes = format_class == 1 ? 8 : 16;
  const uint32_t texel_bytes = format_class == 5 ? 2 : 4;
  std::vector<uint8_t> converted;
  bool complete = true;
  VkFunctionTable& vk = Vk();
  for (uint32_t layer = 0; layer < layers && complete; ++layer) {
    for (uint32_t level = 0; level < texture.upload_levels; ++level) {
      const uint32_t lw = std::max(texture.upload_width >> level, 1u);
      const uint32_t lh = std::max(texture.upload_height >> level, 1u);
      const uint32_t ld = desc.depth >= 2 ? std::max(desc.depth >> level, 1u) : 1;
      // Block formats count rows of blocks, rounded up. A 16 x 8 BC1 level has 2 rows of 4 * 8 =
      // 32 bytes, and its 2 x 1 level still needs one whole block of 8 bytes.
      const uint64_t rows = block ? (uint64_t{lh} + 3) / 4 : lh;
      const uint64_t row_bytes =
          block ? (uint64_t{lw} + 3) / 4 * block_bytes : uint64_t{lw} * texel_bytes;
      const uint64_t bytes = rows * row_bytes * ld;
      // A level the ring can never hold is not converted at all.
      uint32_t pitch = 0;
      // Emptied for each level. If nothing is converted, pitch stays 0 and the level is filled
      // with zeros below, not with the texels of the level before.
      converted.clear();
      if (bytes <= kUploadRingSize && guest.convert_texels != nullptr)
        guest.convert_texels(desc, level, layer, palette, &converted, &pitch);
      if (keep_rows && layer == 0 && level == 0 && pitch != 0) {
        const uint32_t tight = PackRowPitch(pack_format, desc.width);
        const uint32_t tight_rows = PackRowCount(pack_format, desc.height);
        kept.assign(size_t{tight} * tight_rows, 0);
        // Squeezes the converted rows down to the pitch the pack format uses. The loop stops at
        // the first row the converted data does not hold in full, and the remaining rows stay
        // zero.
        for (uint32_t r = 0; r < tight_rows && (uint64_t{r} + 1) * pitch <= converted.size(); ++r)
          std::memcpy(kept.data() + size_t{r} * tight, converted.data() + size_t{r} * pitch,
                      std::min(tight, pitch));
      }

      VkDeviceSize offset = 0;
      uint8_t* room = nullptr;
      VkCommandBuffer commands = VK_NULL_HANDLE;
      // Vulkan wants the buffer offset to be a multiple of the block or texel size, and 16 suits
      // all the sizes used here: 2, 4, 8 and 16.
      if (bytes > kUploadRingSize || !core_.UploadAlloc(bytes, 16, true, &offset, &room) ||
          (commands = core_.FrameCommands()) == VK_NULL_HANDLE) {
        if (ring_lines.Take()) {
          log::Write(log::Severity::kInfo,
                     "vulkan: a texture level of %llu bytes did not fit the upload ring",
                     static_cast<unsigned long long>(bytes));
        }
        core_.EndRendering();
        // StageTexture hands out this image even after a failed upload and names the shader-read
        // layout for it, so the image has to be brought there on this path too.
        MoveAll(core_.FrameCommands(), texture.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        complete = false;
        break;
      }
      // The converted pitch can be wider or narrower than the tight row. With a tight row of 16
      // bytes and a pitch of 12, 12 bytes are copied and the last 4 are cleared.
      const uint64_t copied = std::min<uint64_t>(row_bytes, pitch);
      // The slices of a volume lie one after another, so they are walked as one long run of rows.
      for (uint64_t row = 0; row < rows * ld; ++row) {
        uint8_t* to = room + row * row_bytes;
        const uint64_t from = row * pitch;
        if (pitch != 0 && from + copied <= converted.size()) {
          std::memcpy(to, converted.data() + from, copied);
          if (copied < row_bytes) std::memset(to + copied, 0, row_bytes - copied);
        } else {
          // Rows the conversion did not deliver are cleared, or the image would show whatever the
          // ring held there before.
          std::memset(to, 0, row_bytes);
        }
      }
      core_.EndRendering();
      // Done again for each level. It costs nothing when the layout is already right, as MoveAll
      // then returns at once.
      MoveAll(commands, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      // The row length and image height stay zero, which in Vulkan means tightly packed. That is
      // why the rows were written at row_bytes and not at the converted pitch.
      VkBufferImageCopy copy{};
      copy.bufferOffset = offset;
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, layer, 1};
      copy.imageExtent = {lw, lh, ld};
      // The offset belongs to the ring of the current frame slot, so the buffer has to come from
      // the same slot.
      vk.vkCmdCopyBufferToImage(commands, core_.slots[core_.current_slot].upload_buffer,
                                texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                &copy);
      core_.writes_pending = true;
    }
  }
  if (!complete) return false;
  core_.EndRendering();
  MoveAll(core_.FrameCommands(), texture.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // Stops at the cap instead of wrapping to zero, which would make the texture pass for a new one
  // in the dump test above.
  if (texture.upload_count < kUploadCountCap) ++texture.upload_count;

  if (pack_candidate) {
    // Unlike content_hash, this one covers only the texels and palette and no write count, so the
    // same picture gives the same value in every run and can name a file.
    texture.pack_hash = desc.Hash(texels, palette);
    if (s.textures_dump && !kept.empty())
      DumpTexture(pack_format, desc, texture.pack_hash, kept, dumped_textures_);
    if (const std::filesystem::path* path = core_.pack_index.Find(texture.pack_hash)) {
      // Pictures are shared by hash: two textures with the same contents load the file once.
      auto [replacement, first] = replacements_.try_emplace(texture.pack_hash);
      if (first) {
        std::string extension = path->extension().string();
        // File names may carry .PNG as well as .png. The cast to unsigned char is needed because
        // tolower is undefined for negative values.
        for (char& c : extension)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        PackPicture picture;
        // Whatever does not end in .png is tried as DDS.
        const bool loaded =
            extension == ".png" ? LoadPngFile(*path, picture) : LoadDds(*path, picture);
        const std::string name = path->string();
        if (!loaded || !MakePackImage(picture, name.c_str(), replacement->second.picture)) {
          // Once per file: the cache keeps the failure.
          log::Write(log::Severity::kWarn,
                     "texture pack: %s is not a PNG or DDS file the renderer takes", name.c_str());
        } else {
          replacement->second.width = picture.width;
          replacement->second.height = picture.height;
        }
      }
      const VkReplacement& made = replacement->second;
      // A file that failed to load left its entry without a view, so the texture goes on showing
      // its own texels.
      if (made.picture.view != VK_NULL_HANDLE) {
        texture.replacement_view = made.picture.view;
        texture.replacement_width = made.width;
        texture.replacement_height = made.height;
        texture.replacement_levels = made.picture.levels;
      }
    }
  }
  // Set last, once all levels are in, so that a matching hash means a complete image.
  texture.content_hash = new_hash;
  return true;
}

}  // namespace qv::gpu
