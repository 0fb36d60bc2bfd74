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

// Step pictures fall due at command counts 64, 128, 192 and so on. Each one costs a waiting
// submit, so their number is capped.
constexpr uint32_t kStepEvery = 64;
constexpr uint32_t kMaxSteps = 24;

// Null when nothing is held under the key. The pointer leads into the map and holds until that
// entry is erased.
VkTarget* TargetOf(std::unordered_map<uint64_t, VkTarget>& targets, uint64_t key) {
  const auto found = targets.find(key);
  return found != targets.end() ? &found->second : nullptr;
}

// The depth target bound with a colour target lies at its own address (its key may carry
// its size too), not beside the colour target's key.
VkTarget* DepthTargetAt(std::unordered_map<uint64_t, VkTarget>& targets, uint32_t address) {
  // Address 0 means that no depth target was bound.
  if (address == 0) return nullptr;
  // The map cannot be searched by address, so it is walked. Of several depth targets at one
  // address, the first met wins.
  for (auto& [key, target] : targets)
    if (target.depth && target.address == address) return &target;
  return nullptr;
}

}  // namespace

// Follows one colour target at a time. While it stays bound, a call may write a step picture; when
// another or none is bound, the one being left is written under its own address and the new one is
// followed. Leaving A for B at command 130 gives 0130_A and, if a depth target is known, 0130_A_z.
void VkFrameCapture::CaptureTargetPictures(bool colour_set, uint32_t address) {
  if (file_ == nullptr) return;
  const VkGuestServices& guest = ShellServices().guest;
  uint32_t followed = 0;
  if (colour_set)
    followed = guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(address) : address;
  if (colour_set && followed == followed_) {
    if (followed == 0) return;
    // Only a non-zero depth address replaces the remembered one, so unbinding depth before leaving
    // the colour target does not lose the depth picture.
    if (bound_depth_ != 0) followed_depth_ = bound_depth_;
    // Count 0 is excluded because 0 % 64 is 0 too. `last_step_` stops a second picture when
    // several calls come at the same command count.
    const bool due = commands_ != 0 && commands_ % kStepEvery == 0 &&
                     int64_t{commands_} != last_step_ && steps_ < kMaxSteps;
    if (!due) return;
    // Colour targets are keyed by twice their address, in 64 bits: 0xA0000000 gives 0x140000000,
    // which 32 bits would cut.
    VkTarget* target = TargetOf(core_.targets, uint64_t{followed} * 2);
    if (target != nullptr && target->image != VK_NULL_HANDLE && !target->depth) {
      core_.PrepareTarget(*target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
      char name[40];
      std::snprintf(name, sizeof(name), "step_%04u_%08X", commands_, followed);
      // 1280x720 gives a 640x360 picture whatever size was drawn. A side of 1 halves to 0 and is
      // raised to 1, since WriteViewBmp refuses an empty picture.
      WriteViewBmp(target->attachment_view, target->layout, target->drawn_width,
                   target->drawn_height, std::max(target->width / 2, 1u),
                   std::max(target->height / 2, 1u), name, 0);
      ++steps_;
    }
    // Set even when no target was found, so this command count is not tried again.
    last_step_ = commands_;
    return;
  }
  if (followed_ != 0) {
    char name[40];
    if (VkTarget* colour = TargetOf(core_.targets, uint64_t{followed_} * 2)) {
      std::snprintf(name, sizeof(name), "%04u_%08X", commands_, followed_);
      WriteTargetBmp(*colour, name);
    }
    if (VkTarget* depth = DepthTargetAt(core_.targets, followed_depth_)) {
      std::snprintf(name, sizeof(name), "%04u_%08X_z", commands_, followed_);
      WriteTargetBmp(*depth, name);
    }
  }
  followed_ = colour_set ? followed : 0;
  followed_depth_ = colour_set ? bound_depth_ : 0;
}

// Sampler 0, the one colour pictures use, only when the depth format is known to allow linear
// filtering; 1 when it does not or cannot be asked.
uint32_t VkFrameCapture::DepthPictureSampler() {
  VkFunctionTable& vk = Vk();
  if (vk.vkGetPhysicalDeviceFormatProperties == nullptr || core_.physical_device == VK_NULL_HANDLE)
    return 1;
  VkFormatProperties properties{};
  vk.vkGetPhysicalDeviceFormatProperties(core_.physical_device, core_.depth_format, &properties);
  return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0
             ? 0
             : 1;
}

bool VkFrameCapture::WriteTargetBmp(VkTarget& target, const char* name) {
  if (target.image == VK_NULL_HANDLE) return false;
  if (target.depth) {
    if (target.depth_view == VK_NULL_HANDLE) return false;
    // Prepared first, because `target.layout` is read below and must be the layout the pass
    // samples in.
    core_.PrepareTarget(target, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    return WriteViewBmp(target.depth_view, target.layout, target.drawn_width, target.drawn_height,
                        target.width, target.height, name, DepthPictureSampler());
  }
  core_.PrepareTarget(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return WriteViewBmp(target.attachment_view, target.layout, target.drawn_width,
                      target.drawn_height, target.width, target.height, name, 0);
}

// The view must already be in `layout`. True means that the pixels were read back and handed to
// WriteBmp.
bool VkFrameCapture::WriteViewBmp(VkImageView view, uint32_t layout, uint32_t source_width,
                                  uint32_t source_height, uint32_t picture_width,
                                  uint32_t picture_height, const char* name, uint32_t sampler) {
  if (picture_width == 0 || picture_height == 0 || view == VK_NULL_HANDLE || core_.device_lost ||
      core_.device == VK_NULL_HANDLE || !core_.dynamic_rendering_on)
    return false;
  // Four bytes a pixel, multiplied in 64 bits: 1280x720 needs 3,686,400 bytes.
  const VkDeviceSize bytes = VkDeviceSize{picture_width} * picture_height * 4;
  if (!core_.ReserveReadbackBuffer(bytes)) return false;
  const VkImageCreateInfo info =
      PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, picture_width, picture_height,
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  VkPicture picture;
  if (!core_.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT))
    return false;
  // From here on the picture exists, so every way out has to release it.
  if (core_.FrameCommands() == VK_NULL_HANDLE) {
    core_.ReleasePicture(picture);
    return false;
  }
  // Layout changes are not allowed inside an open rendering scope, so the game's scope ends first.
  core_.EndRendering();
  core_.FlushWrites();
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) {
    core_.ReleasePicture(picture);
    return false;
  }

  VkFunctionTable& vk = Vk();
  BeginPictureScope(commands, picture.view, picture_width, picture_height,
                    VK_ATTACHMENT_LOAD_OP_CLEAR, 0.0f);
  // A negative height turns the picture over: with 360 rows the viewport starts at row 360 and
  // runs up to row 0.
  SetViewport(commands, 0.0f, static_cast<float>(picture_height), static_cast<float>(picture_width),
              -static_cast<float>(picture_height));
  SetFullScissor(commands, picture_width, picture_height);
  ScreenPassParams params;
  MakeScreenPassParams(params, source_width, source_height, false, false);
  params.opts[1] = 1.0f;
  params.sharp[0] = 0.0f;
  // A failed pass does not return here: the scope must still be closed and the commands submitted
  // before the picture can go.
  const bool drawn =
      core_.ScreenPass(view, layout, params, VK_FORMAT_B8G8R8A8_UNORM, false, sampler);
  vk.vkCmdEndRenderingKHR(commands);
  // The game's next draw binds its own state again.
  core_.repeat_valid = false;

  core_.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  CopyPictureToBuffer(commands, picture.image, picture_width, picture_height,
                      core_.readback_buffer);
  core_.Submit(true);
  // The waiting submit is behind us: nothing recorded uses the picture any more.
  core_.ReleasePicture(picture);
  if (!drawn || core_.device_lost || core_.readback_mapped == nullptr) return false;
  // Copied out of the mapped buffer, which the next picture uses again.
  const std::vector<uint8_t> pixels(core_.readback_mapped, core_.readback_mapped + bytes);
  WriteBmp(folder_ / (std::string(name) + ".bmp"), picture_width, picture_height, pixels.data());
  return true;
}

}  // namespace qv::gpu
