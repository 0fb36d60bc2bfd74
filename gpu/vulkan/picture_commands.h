#pragma once
// Commands the picture passes share: a plain colour picture's description, a rendering scope
// on one colour view, and a picture's copy into a host-read buffer.

#include <cstdint>

#include <vulkan/vulkan.h>

namespace qv::gpu {

// The kinds of picture: a cube has six layers, a volume a depth.
enum class PictureKind : uint8_t { kFlat, kCube, kVolume };

// What a picture may have beyond a plain one.
struct PictureShape {
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  uint32_t levels = 1;
  PictureKind kind = PictureKind::kFlat;
  uint32_t depth = 1;  // a volume's
};

// Optimal tiling, exclusive, made undefined; by default 2D, one level, one layer, one
// sample.
VkImageCreateInfo PictureInfo(VkFormat format, uint32_t width, uint32_t height,
                              VkImageUsageFlags usage, const PictureShape& shape = {});

// A scope over the whole view in COLOR_ATTACHMENT_OPTIMAL, stored; a clear load clears to
// black with the given alpha.
void BeginPictureScope(VkCommandBuffer commands, VkImageView view, uint32_t width, uint32_t height,
                       VkAttachmentLoadOp load, float clear_alpha = 1.0f);

// Depth 0 to 1; a negative height flips the picture (y is then its bottom edge).
void SetViewport(VkCommandBuffer commands, float x, float y, float width, float height);
void SetFullScissor(VkCommandBuffer commands, uint32_t width, uint32_t height);

// Black (opaque) over the full-height bands [0, left) when left is 1 or more and
// [right, width) when right is below the width, in the open scope's colour attachment 0.
void ClearBands(VkCommandBuffer commands, uint32_t left, uint32_t right, uint32_t width,
                uint32_t height);

// Level 0 of the image (in TRANSFER_SRC_OPTIMAL) into the buffer at 0 with tight rows, then
// the barrier that lets the host read the buffer.
void CopyPictureToBuffer(VkCommandBuffer commands, VkImage image, uint32_t width, uint32_t height,
                         VkBuffer buffer);

}  // namespace qv::gpu
