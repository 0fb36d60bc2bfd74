#pragma once
// An image the Vulkan backend owns with its memory, view and tracked layout.

#include <cstdint>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/allocator.h"

namespace qv::gpu {

// Empty: no objects, layout 0, 1 x 1, one level and one layer.
struct VkPicture {
  VkImage image = VK_NULL_HANDLE;
  VkAllocation* allocation = nullptr;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t layout = 0;
  uint32_t width = 1, height = 1;
  uint32_t levels = 1, layers = 1;
};

}  // namespace qv::gpu
