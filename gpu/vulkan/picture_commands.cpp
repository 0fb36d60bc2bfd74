/*
 * Fills Vulkan structures and records commands into the caller's command buffer through the shared
 * function table. Nothing here tracks layouts or moves an image between them, so the caller does
 * that first. A pass opens the scope, sets viewport and scissor, draws, and ends the scope itself;
 * the copy to a buffer belongs outside any scope.
 */
#include "gpu/vulkan/picture_commands.h"

#include "gpu/vulkan/function_table.h"

namespace qv::gpu {

VkImageCreateInfo PictureInfo(VkFormat format, uint32_t width, uint32_t height,
                              VkImageUsageFlags usage, const PictureShape& shape) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  // A cube view needs both this flag and the six layers set below.
  if (shape.kind == PictureKind::kCube) info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  info.imageType = shape.kind == PictureKind::kVolume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format = format;
  // The shape's depth counts only for a volume; Vulkan wants 1 for a 2D image.
  info.extent = {width, height, shape.kind == PictureKind::kVolume ? shape.depth : 1};
  info.mipLevels = shape.levels;
  info.arrayLayers = shape.kind == PictureKind::kCube ? 6 : 1;
  info.samples = shape.samples;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return info;
}

void BeginPictureScope(VkCommandBuffer commands, VkImageView view, uint32_t width, uint32_t height,
                       VkAttachmentLoadOp load, float clear_alpha) {
  VkRenderingAttachmentInfo attachment{};
  attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  attachment.imageView = view;
  attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  attachment.loadOp = load;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  // Read only when the load operation is a clear.
  attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, clear_alpha}};
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, {width, height}};
  rendering.layerCount = 1;
  rendering.colorAttachmentCount = 1;
  rendering.pColorAttachments = &attachment;
  Vk().vkCmdBeginRenderingKHR(commands, &rendering);
}

void SetViewport(VkCommandBuffer commands, float x, float y, float width, float height) {
  // To flip a 720-high picture, pass y 720 and height -720.
  const VkViewport viewport{x, y, width, height, 0.0f, 1.0f};
  Vk().vkCmdSetViewport(commands, 0, 1, &viewport);
}

void SetFullScissor(VkCommandBuffer commands, uint32_t width, uint32_t height) {
  const VkRect2D scissor{{0, 0}, {width, height}};
  Vk().vkCmdSetScissor(commands, 0, 1, &scissor);
}

void ClearBands(VkCommandBuffer commands, uint32_t left, uint32_t right, uint32_t width,
                uint32_t height) {
  const VkClearAttachment black{VK_IMAGE_ASPECT_COLOR_BIT, 0, {{{0.0f, 0.0f, 0.0f, 1.0f}}}};
  VkClearRect bands[2];
  uint32_t count = 0;
  // With width 1280, left 160 and right 1120, the bands are [0, 160) and [1120, 1280), each 160
  // wide.
  if (left >= 1) bands[count++] = {{{0, 0}, {left, height}}, 0, 1};
  if (right < width)
    bands[count++] = {{{static_cast<int32_t>(right), 0}, {width - right, height}}, 0, 1};
  // Vulkan does not allow a clear with no rectangles, so a picture that fills the width records
  // nothing.
  if (count > 0) Vk().vkCmdClearAttachments(commands, 1, &black, count, bands);
}

void CopyPictureToBuffer(VkCommandBuffer commands, VkImage image, uint32_t width, uint32_t height,
                         VkBuffer buffer) {
  VkFunctionTable& vk = Vk();
  // The zeroed offset and row length mean the start of the buffer and tight rows. The buffer must
  // hold width x height texels: 64 bytes for 4x4 at 4 bytes each.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {width, height, 1};
  vk.vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                            &region);
  // Makes the copy's writes visible to the host. The host must still wait for the submission to
  // finish before it reads.
  VkBufferMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.buffer = buffer;
  barrier.offset = 0;
  barrier.size = VK_WHOLE_SIZE;
  vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0,
                          0, nullptr, 1, &barrier, 0, nullptr);
}

}  // namespace qv::gpu
