#pragma once
// The guest memory and surface services the Vulkan renderer's targets use, from the memory
// layer and the Direct3D layer's surface decoder, content hash and write stamps.

#include "gpu/vulkan/shell_services.h"

namespace qv::app {

gpu::VkGuestServices VulkanGuestServices();

}  // namespace qv::app
