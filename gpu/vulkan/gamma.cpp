// The game's gamma ramp with the brightness setting on top, as a 256 x 1 lookup the final
// picture samples; an identity lookup is left off, so the picture costs nothing extra.

#include "gpu/vulkan/gamma.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/gamma_table.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// A lookup that can't be made may fail again at later changes; two lines are enough for the log.
log::LineBudget lookup_failures{2};

// 256 texels of four bytes each, 1024 in all, matching the B8G8R8A8 image below.
constexpr uint32_t kLookupBytes = 256 * 4;

}  // namespace

// The caller must pass 768 readable bytes. A null ramp is ignored and the ramp already held stays
// in force.
void VkGamma::SetRamp(const uint8_t* ramp) {
  if (ramp == nullptr) return;
  std::memcpy(ramp_, ramp, sizeof(ramp_));
  game_ramp_set_ = true;
  ramp_changed_ = true;
}

void VkGamma::Update() {
  const float brightness = settings::Get().graphics_brightness;
  if (brightness != brightness_applied_) {
    // Without a game ramp ramp_ still holds zeros, which would turn the picture black. Leaving 1.0
    // for the first time, say for 0.8, writes the identity; a later step from 0.8 to 0.5 finds it
    // in place.
    if (brightness_applied_ == 1.0f && !game_ramp_set_) {
      for (uint32_t i = 0; i < 256; ++i)
        ramp_[i] = ramp_[256 + i] = ramp_[512 + i] = static_cast<uint8_t>(i);
    }
    brightness_applied_ = brightness;
  } else if (!ramp_changed_) {
    // Same brightness and same ramp: the uploaded texels and active_ still hold.
    return;
  }
  ramp_changed_ = false;

  uint8_t texels[kLookupBytes];
  const bool identity = !FillGammaTexels(ramp_, brightness, texels);
  // The image is kept for the next ramp that isn't an identity; clearing active_ is enough to
  // leave it out.
  if (identity) {
    active_ = false;
    return;
  }

  if (table_.image == VK_NULL_HANDLE) {
    const VkImageCreateInfo info =
        PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, 256, 1,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!core_.MakeImage(table_, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      core_.ReleasePicture(table_);
      if (lookup_failures.Take())
        log::Write(log::Severity::kInfo,
                   "vulkan: the gamma lookup could not be made (the game's brightness ramp not "
                   "shown)");
      // ramp_changed_ is already false here, so the next try waits for another change of ramp or
      // brightness.
      active_ = false;
      return;
    }
  }

  // Without room or a command buffer the upload waits for the next present.
  VkDeviceSize offset = 0;
  uint8_t* room = nullptr;
  if (core_.FrameCommands() == VK_NULL_HANDLE ||
      !core_.UploadAlloc(kLookupBytes, 16, true, &offset, &room)) {
    // Setting the flag again gets the next Update past the early return. active_ isn't touched, so
    // a lookup already in use stays in use.
    ramp_changed_ = true;
    return;
  }
  std::memcpy(room, texels, kLookupBytes);
  core_.SetImageLayout(table_.image, false, &table_.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // Fetched after the allocation and the layout change, not kept from the check above.
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ramp_changed_ = true;
    return;
  }
  // A row length and image height of zero mean tightly packed texels, as FillGammaTexels wrote
  // them.
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {256, 1, 1};
  Vk().vkCmdCopyBufferToImage(commands, core_.slots[core_.current_slot].upload_buffer, table_.image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  core_.SetImageLayout(table_.image, false, &table_.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  active_ = true;
}

void VkGamma::Release() {
  core_.ReleasePicture(table_);
  active_ = false;
}

void VkBackend::SetGammaRamp(const uint8_t* ramp) {
  gamma.SetRamp(ramp);
}

}  // namespace qv::gpu
