// A target drawn at the render scale brought down to the game's size for a read-back: the
// screen pass draws it into one readable picture kept for the last size asked, and the
// sampler alone does the scaling, so alpha and colours stay as drawn.

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/readbacks.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

bool VkReadbacks::GuestSizeCopy(VkTarget& target) {
  if (!core_.dynamic_rendering_on || Vk().vkCmdBeginRenderingKHR == nullptr) return false;
  VkPicture& picture = guest_size_picture_;
  if (picture.image == VK_NULL_HANDLE || picture.width != target.width ||
      picture.height != target.height) {
    // Commands already recorded may still read the old one.
    core_.ReleaseLater(picture);
    const VkImageCreateInfo info =
        PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, target.width, target.height,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    if (target.width == 0 || target.height == 0 ||
        !core_.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT))
      return false;
  }
  if (core_.FrameCommands() == VK_NULL_HANDLE) return false;
  core_.EndRendering();
  core_.FlushWrites();
  core_.ResolveTarget(target);
  core_.SetImageLayout(target.image, false, &target.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;

  VkFunctionTable& vk = Vk();
  BeginPictureScope(commands, picture.view, picture.width, picture.height,
                    VK_ATTACHMENT_LOAD_OP_DONT_CARE);
  const VkViewport viewport{0,
                            static_cast<float>(picture.height),
                            static_cast<float>(picture.width),
                            -static_cast<float>(picture.height),
                            0,
                            1};
  const VkRect2D scissor{{0, 0}, {picture.width, picture.height}};
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  ScreenPassParams params;
  MakeScreenPassParams(params, target.drawn_width, target.drawn_height, false, false);
  params.opts[1] = 1.0f;
  params.sharp[0] = 0.0f;
  const bool drawn = core_.ScreenPass(target.attachment_view, target.layout, params,
                                      VK_FORMAT_B8G8R8A8_UNORM, false, 0);
  vk.vkCmdEndRenderingKHR(commands);
  core_.writes_pending = true;
  core_.repeat_valid = false;
  core_.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  return drawn;
}

}  // namespace qv::gpu
