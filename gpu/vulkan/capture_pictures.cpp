// The frame capture's pictures: a colour target with its depth target when the frame moves
// on to another one, half-size step pictures every 64 commands, and the end's final picture
// and textures. Each is drawn through the screen pass into a picture of its own size, read
// back with a waiting submit and written as a BMP file in the capture folder.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/core/frame_stats.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kStepEvery = 64;
constexpr uint32_t kMaxSteps = 24;

VkTarget* TargetOf(std::unordered_map<uint64_t, VkTarget>& targets, uint64_t key) {
  const auto found = targets.find(key);
  return found != targets.end() ? &found->second : nullptr;
}

// The depth target bound with a colour target lies at its own address (its key may carry
// its size too), not beside the colour target's key.
VkTarget* DepthTargetAt(std::unordered_map<uint64_t, VkTarget>& targets, uint32_t address) {
  if (address == 0) return nullptr;
  for (auto& [key, target] : targets)
    if (target.depth && target.address == address) return &target;
  return nullptr;
}

}  // namespace

void VkBackend::CaptureTargetPictures(bool colour_set, uint32_t address) {
  if (capture_file == nullptr) return;
  const VkGuestServices& guest = ShellServices().guest;
  uint32_t followed = 0;
  if (colour_set)
    followed = guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(address) : address;
  if (colour_set && followed == capture_followed) {
    if (followed == 0) return;
    if (capture_bound_depth != 0) capture_followed_depth = capture_bound_depth;
    const bool due = capture_commands != 0 && capture_commands % kStepEvery == 0 &&
                     int64_t{capture_commands} != capture_last_step && capture_steps < kMaxSteps;
    if (!due) return;
    VkTarget* target = TargetOf(targets, uint64_t{followed} * 2);
    if (target != nullptr && target->image != VK_NULL_HANDLE && !target->depth) {
      PrepareTarget(*target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
      char name[40];
      std::snprintf(name, sizeof(name), "step_%04u_%08X", capture_commands, followed);
      WriteViewBmp(target->attachment_view, target->layout, target->drawn_width,
                   target->drawn_height, std::max(target->width / 2, 1u),
                   std::max(target->height / 2, 1u), name, 0);
      ++capture_steps;
    }
    capture_last_step = capture_commands;
    return;
  }
  if (capture_followed != 0) {
    char name[40];
    if (VkTarget* colour = TargetOf(targets, uint64_t{capture_followed} * 2)) {
      std::snprintf(name, sizeof(name), "%04u_%08X", capture_commands, capture_followed);
      WriteTargetBmp(*colour, name);
    }
    if (VkTarget* depth = DepthTargetAt(targets, capture_followed_depth)) {
      std::snprintf(name, sizeof(name), "%04u_%08X_z", capture_commands, capture_followed);
      WriteTargetBmp(*depth, name);
    }
  }
  capture_followed = colour_set ? followed : 0;
  capture_followed_depth = colour_set ? capture_bound_depth : 0;
}

uint32_t VkBackend::DepthPictureSampler() {
  VkFunctionTable& vk = Vk();
  if (vk.vkGetPhysicalDeviceFormatProperties == nullptr || physical_device == VK_NULL_HANDLE)
    return 1;
  VkFormatProperties properties{};
  vk.vkGetPhysicalDeviceFormatProperties(physical_device, depth_format, &properties);
  return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0
             ? 0
             : 1;
}

bool VkBackend::WriteTargetBmp(VkTarget& target, const char* name) {
  if (target.image == VK_NULL_HANDLE) return false;
  if (target.depth) {
    if (target.depth_view == VK_NULL_HANDLE) return false;
    PrepareTarget(target, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    return WriteViewBmp(target.depth_view, target.layout, target.drawn_width, target.drawn_height,
                        target.width, target.height, name, DepthPictureSampler());
  }
  PrepareTarget(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return WriteViewBmp(target.attachment_view, target.layout, target.drawn_width,
                      target.drawn_height, target.width, target.height, name, 0);
}

bool VkBackend::WriteViewBmp(VkImageView view, uint32_t layout, uint32_t source_width,
                             uint32_t source_height, uint32_t picture_width,
                             uint32_t picture_height, const char* name, uint32_t sampler) {
  if (picture_width == 0 || picture_height == 0 || view == VK_NULL_HANDLE || device_lost ||
      device == VK_NULL_HANDLE || !dynamic_rendering_on)
    return false;
  const VkDeviceSize bytes = VkDeviceSize{picture_width} * picture_height * 4;
  if (!ReserveReadbackBuffer(bytes)) return false;
  const VkImageCreateInfo info =
      PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, picture_width, picture_height,
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  VkPicture picture;
  if (!MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) return false;
  if (FrameCommands() == VK_NULL_HANDLE) {
    ReleasePicture(picture);
    return false;
  }
  EndRendering();
  FlushWrites();
  SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    ReleasePicture(picture);
    return false;
  }

  VkFunctionTable& vk = Vk();
  BeginPictureScope(commands, picture.view, picture_width, picture_height,
                    VK_ATTACHMENT_LOAD_OP_CLEAR, 0.0f);
  SetViewport(commands, 0.0f, static_cast<float>(picture_height), static_cast<float>(picture_width),
              -static_cast<float>(picture_height));
  SetFullScissor(commands, picture_width, picture_height);
  ScreenPassParams params;
  MakeScreenPassParams(params, source_width, source_height, false, false);
  params.opts[1] = 1.0f;
  params.sharp[0] = 0.0f;
  const bool drawn = ScreenPass(view, layout, params, VK_FORMAT_B8G8R8A8_UNORM, false, sampler);
  vk.vkCmdEndRenderingKHR(commands);
  // The game's next draw binds its own state again.
  repeat_valid = false;

  SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  CopyPictureToBuffer(commands, picture.image, picture_width, picture_height, readback_buffer);
  Submit(true);
  // The waiting submit is behind us: nothing recorded uses the picture any more.
  ReleasePicture(picture);
  if (!drawn || device_lost || readback_mapped == nullptr) return false;
  const std::vector<uint8_t> pixels(readback_mapped, readback_mapped + bytes);
  WriteBmp(capture_folder / (std::string(name) + ".bmp"), picture_width, picture_height,
           pixels.data());
  return true;
}

}  // namespace qv::gpu
