#pragma once
// The plain decisions of the Vulkan start, apart from any device: swapchain size, image
// count, colour format and HDR, present mode, sampler limits, sample count and the memory
// types of the buffers the backend allocates itself.

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

namespace qv::gpu {

// The surface's current extent, or the client size (each side at least 1) clamped to the
// surface's limits when the surface leaves it open.
VkExtent2D SwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, int32_t client_width,
                           int32_t client_height);
// One more than the minimum, at least 3, at most the maximum when there is one.
uint32_t SwapchainImageCount(const VkSurfaceCapabilitiesKHR& caps);

struct SurfaceChoice {
  VkSurfaceFormatKHR format{};
  bool hdr = false;
};
// The scRGB pair when HDR is attempted and offered; else the first 8-bit BGRA or RGBA
// sRGB entry; else the first listed. The list is not empty.
SurfaceChoice ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                  bool hdr_attempted);
// HDR is attempted only when wanted with the colour-space extension on, and then on an
// HDR screen or with the force switch.
bool HdrAttempted(bool wanted, bool colour_space_on, bool screen_hdr, bool forced);

// FIFO for v-sync outside fast forward (`vsync_in_force` set); else immediate, mailbox or
// FIFO, the first offered.
VkPresentModeKHR ChoosePresentMode(bool vsync, bool fast_forward,
                                   const std::vector<VkPresentModeKHR>& modes,
                                   bool* vsync_in_force);

struct SamplerLimits {
  uint32_t budget = 0;
  uint32_t kept = 0;
};
SamplerLimits SamplerLimitsFor(uint32_t max_sampler_allocations);

// The wanted count (at most 8) halved until supported; 1 below 2 or when 2 is not supported.
uint32_t SupportedSampleCount(int32_t wanted, VkSampleCountFlags supported);

// The first type, in index order, that the bits allow and whose flags hold all of `needed`;
// -1 when none does.
int32_t FirstMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                        VkMemoryPropertyFlags needed);
// Host-visible and coherent, host-cached where there is such a type.
int32_t ReadbackMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits);

}  // namespace qv::gpu
