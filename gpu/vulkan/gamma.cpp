// The game's gamma ramp with the brightness setting on top, as a 256 x 1 lookup the final
// picture samples; an identity lookup is left off, so the picture costs nothing extra.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget lookup_failures{2};

constexpr uint32_t kLookupBytes = 256 * 4;

uint8_t Brightened(uint8_t value, float brightness) {
  if (brightness > 0.999f && brightness < 1.001f) return value;
  const float exponent = brightness > 2.0f ? 0.5f : 1.0f / std::max(brightness, 0.5f);
  return static_cast<uint8_t>(
      std::lroundf(255.0f * std::pow(static_cast<float>(value) / 255.0f, exponent)));
}

}  // namespace

void VkBackend::SetGammaRamp(const uint8_t* ramp) {
  if (ramp == nullptr) return;
  std::memcpy(gamma_ramp, ramp, sizeof(gamma_ramp));
  game_ramp_set = true;
  ramp_changed = true;
}

void VkBackend::UpdateGammaLookup() {
  const float brightness = settings::Get().graphics_brightness;
  if (brightness != brightness_applied) {
    if (brightness_applied == 1.0f && !game_ramp_set) {
      for (uint32_t i = 0; i < 256; ++i)
        gamma_ramp[i] = gamma_ramp[256 + i] = gamma_ramp[512 + i] = static_cast<uint8_t>(i);
    }
    brightness_applied = brightness;
  } else if (!ramp_changed) {
    return;
  }
  ramp_changed = false;

  uint8_t texels[kLookupBytes];
  bool identity = true;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* texel = texels + i * 4;
    texel[0] = Brightened(gamma_ramp[512 + i], brightness);
    texel[1] = Brightened(gamma_ramp[256 + i], brightness);
    texel[2] = Brightened(gamma_ramp[i], brightness);
    texel[3] = 255;
    identity = identity && texel[0] == i && texel[1] == i && texel[2] == i;
  }
  if (identity) {
    gamma_active = false;
    return;
  }

  if (gamma_table.image == VK_NULL_HANDLE) {
    const VkImageCreateInfo info =
        PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, 256, 1,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!MakeImage(gamma_table, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      ReleasePicture(gamma_table);
      if (lookup_failures.Take())
        log::Write(log::Severity::kInfo,
                   "vulkan: the gamma lookup could not be made (the game's brightness ramp not "
                   "shown)");
      gamma_active = false;
      return;
    }
  }

  // Without room or a command buffer the upload waits for the next present.
  VkDeviceSize offset = 0;
  uint8_t* room = nullptr;
  if (FrameCommands() == VK_NULL_HANDLE || !UploadAlloc(kLookupBytes, 16, true, &offset, &room)) {
    ramp_changed = true;
    return;
  }
  std::memcpy(room, texels, kLookupBytes);
  SetImageLayout(gamma_table.image, false, &gamma_table.layout,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ramp_changed = true;
    return;
  }
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {256, 1, 1};
  Vk().vkCmdCopyBufferToImage(commands, slots[current_slot].upload_buffer, gamma_table.image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  SetImageLayout(gamma_table.image, false, &gamma_table.layout,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  gamma_active = true;
}

}  // namespace qv::gpu
