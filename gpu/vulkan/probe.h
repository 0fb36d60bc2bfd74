#pragma once
// A diagnostic for XBE_VULKAN_PROBE: lists in the log what the PC's Vulkan offers and
// whether each graphics card could run the Vulkan renderer. It leaves behind only the
// loaded loader and the instance entries of the function table, which a start fills again.

namespace qv::gpu {

void ProbeVulkan();

// The probe itself: true when a card is suitable (Vulkan 1.2 with the swapchain).
bool ProbeVulkanCards();

}  // namespace qv::gpu
