// Texture-pack pictures made into sampled images, every level through the upload ring in
// one pass, and the present's sweep of textures the game has stopped using.

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/texture_cache.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Each message has a budget of its own, so a long run of pictures made cannot use up the lines
// kept for failures.
log::LineBudget made_lines{16};
log::LineBudget unmade_lines{4};
log::LineBudget level_lines{4};
log::LineBudget sweep_lines{2};

// The sweep looks only at a large working set, once a second at 60 frames a second.
constexpr size_t kSweepAbove = 2048;
constexpr uint64_t kSweepEvery = 60;
// Counted in presents, not time: 600 is 10 s at 60 frames a second. The sweep's log line has "10
// s" as fixed text, so the two change together.
constexpr uint64_t kUnusedFrames = 600;

struct PackFormat {
  VkFormat format;
  // True for the BC formats, which store 4x4 texel blocks; MakePackImage then refuses a top level
  // whose sides are not multiples of 4.
  bool block;
};

// Leaves the output alone when it returns false. Every format here is UNORM, so shaders sample the
// stored values with no sRGB decoding.
bool MapPackFormat(uint32_t dxgi, PackFormat* out) {
  switch (dxgi) {
    case kPackRgba8:
      *out = {VK_FORMAT_R8G8B8A8_UNORM, false};
      return true;
    case kPackBgra8:
      *out = {VK_FORMAT_B8G8R8A8_UNORM, false};
      return true;
    case kPackBc1:
      *out = {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, true};
      return true;
    case kPackBc2:
      *out = {VK_FORMAT_BC2_UNORM_BLOCK, true};
      return true;
    case kPackBc3:
      *out = {VK_FORMAT_BC3_UNORM_BLOCK, true};
      return true;
    case kPackBc7:
      *out = {VK_FORMAT_BC7_UNORM_BLOCK, true};
      return true;
    default:
      return false;
  }
}

}  // namespace

// Asks the driver once for each kind of image and remembers the answer, refusals included. With no
// query function or no physical device it answers true and leaves the verdict to the image's
// creation.
bool VkTextureCache::ImageSupported(const VkImageCreateInfo& info) {
  VkFunctionTable& vk = Vk();
  if (vk.vkGetPhysicalDeviceImageFormatProperties == nullptr ||
      core_.physical_device == VK_NULL_HANDLE)
    return true;
  // Format in bits 0 to 31, type in 32 and 33, usage in 34 to 49, flags in 50 to 57. A pack
  // image's usage is 1 | 2 | 4 = 7, stored as 7 << 34. Tiling is not in the key, so callers must
  // agree on one, as PictureInfo does.
  const uint64_t key = uint64_t{static_cast<uint32_t>(info.format)} |
                       uint64_t{static_cast<uint32_t>(info.imageType) & 3} << 32 |
                       uint64_t{info.usage & 0xFFFF} << 34 | uint64_t{info.flags & 0xFF} << 50;
  const auto found = image_support_.find(key);
  if (found != image_support_.end()) return found->second;
  VkImageFormatProperties properties{};
  const bool supported = vk.vkGetPhysicalDeviceImageFormatProperties(
                             core_.physical_device, info.format, info.imageType, info.tiling,
                             info.usage, info.flags, &properties) == VK_SUCCESS;
  image_support_.emplace(key, supported);
  return supported;
}

// Builds the picture in a local and writes the output only on success; the caller then owns the
// image and must release it. The copies are only recorded here and run when the frame is
// submitted, but the pixels are already in the ring, so the source picture may go away on return.
bool VkTextureCache::MakePackImage(const PackPicture& picture, const char* name, VkPicture& out) {
  PackFormat format{};
  if (!MapPackFormat(picture.format, &format)) return false;
  if (picture.levels.empty() || picture.width == 0 || picture.height == 0) return false;
  // Only the top level must be whole blocks: 8x8 may go on to 2x2 and 1x1, while 6x8 is refused.
  if (format.block && (picture.width % 4 != 0 || picture.height % 4 != 0)) return false;
  const uint32_t level_count = static_cast<uint32_t>(picture.levels.size());

  // Transfer source too: frame captures and tests read textures back.
  const VkImageCreateInfo info =
      PictureInfo(format.format, picture.width, picture.height,
                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_SAMPLED_BIT,
                  {.levels = level_count});
  VkPicture image;
  if (!ImageSupported(info) ||
      !core_.MakeImage(image, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
    // Released at once, since no command has named the image yet.
    core_.ReleasePicture(image);
    if (unmade_lines.Take()) {
      log::Write(log::Severity::kInfo, "texture pack: %s (%ux%u) could not be made", name,
                 picture.width, picture.height);
    }
    return false;
  }

  VkFunctionTable& vk = Vk();
  const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, level_count, 0, 1};
  for (uint32_t i = 0; i < level_count; ++i) {
    // Sides halve and stop at 1, so 8x2 gives 8x2, 4x1, 2x1, 1x1.
    const uint32_t w = std::max(picture.width >> i, 1u);
    const uint32_t h = std::max(picture.height >> i, 1u);
    const size_t bytes = size_t{PackRowPitch(picture.format, w)} * PackRowCount(picture.format, h);
    VkDeviceSize offset = 0;
    uint8_t* pointer = nullptr;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    // The order matters: the stored size is checked before ring space is taken, and the command
    // buffer is fetched last because UploadAlloc may submit the frame, after which an earlier one
    // must not be recorded into.
    const bool fits = picture.levels[i].size() >= bytes &&
                      core_.UploadAlloc(bytes, 16, true, &offset, &pointer) &&
                      (commands = core_.FrameCommands()) != VK_NULL_HANDLE;
    if (!fits) {
      if (level_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "texture pack: %s level %u (%zu bytes) did not fit the upload ring", name, i,
                   bytes);
      }
      // Earlier levels may already have copies recorded into this image, so it has to outlive the
      // frame.
      core_.ReleaseLater(image);
      return false;
    }
    std::memcpy(pointer, picture.levels[i].data(), bytes);
    // Vulkan forbids buffer-to-image copies inside a rendering scope.
    core_.EndRendering();
    // The barrier covers every level, so only the first pass through the loop records it.
    if (image.layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
      RecordImageBarrier(commands, image.image, all, image.layout,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      image.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    core_.writes_pending = true;
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
    // The level's true size, not rounded up to blocks: a 2x2 BC level is copied as 2x2, which
    // Vulkan accepts because it reaches the level's edge.
    copy.imageExtent = {w, h, 1};
    vk.vkCmdCopyBufferToImage(commands, core_.slots[core_.current_slot].upload_buffer, image.image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  }

  core_.EndRendering();
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    core_.ReleaseLater(image);
    return false;
  }
  RecordImageBarrier(commands, image.image, all, image.layout,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  image.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  out = image;
  if (made_lines.Take()) {
    log::Write(log::Severity::kInfo, "texture pack: %s, %ux%u, %u levels", name, picture.width,
               picture.height, level_count);
  }
  return true;
}

void VkTextureCache::ReleaseUnusedTextures() {
  if (core_.presented_serial % kSweepEvery != 0 || textures_.size() <= kSweepAbove) return;
  size_t released = 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    // Adding to the left side avoids the unsigned wrap that subtracting 600 from a small serial
    // would give. At serial 660 a last use of 59 goes (659 < 660) and one of 60 stays.
    if (it->second.last_use + kUnusedFrames < core_.presented_serial) {
      core_.ReleaseLater(it->second.image);
      core_.ReleaseLater(it->second.extra);
      it = textures_.erase(it);
      ++released;
    } else {
      ++it;
    }
  }
  if (sweep_lines.Take()) {
    log::Write(log::Severity::kInfo, "vulkan: %zu textures unused for 10 s released (%zu kept)",
               released, textures_.size());
  }
}

// Destroys the pictures at once rather than through ReleaseLater, so the GPU must have finished
// with them before this is called.
void VkTextureCache::ReleaseTextures() {
  for (auto& [key, texture] : textures_) {
    core_.ReleasePicture(texture.image);
    core_.ReleasePicture(texture.extra);
  }
  textures_.clear();
  for (auto& [hash, replacement] : replacements_) core_.ReleasePicture(replacement.picture);
  replacements_.clear();
  // The answers hold for one physical device, and the next may differ.
  image_support_.clear();
  core_.readbacks.ForgetSampled();
}

}  // namespace qv::gpu
