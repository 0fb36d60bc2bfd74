/*
 * Turns what the surface and the card report into the backend's start-up choices. Each function
 * works from its arguments alone, keeps no state and makes no Vulkan call, so it can be tested
 * with made-up values. HdrAttempted gives the answer that ChooseSurfaceFormat takes as
 * `hdr_attempted`, and ReadbackMemoryType is two searches with FirstMemoryType.
 */
#include "gpu/vulkan/choices.h"

#include <algorithm>

namespace qv::gpu {

VkExtent2D SwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, int32_t client_width,
                           int32_t client_height) {
  // Vulkan reports UINT32_MAX in both sides when the swapchain may choose its own size, so testing
  // the width is enough.
  if (caps.currentExtent.width != UINT32_MAX) return caps.currentExtent;
  const auto side = [](int32_t client, uint32_t low, uint32_t high) {
    const uint32_t wanted = static_cast<uint32_t>(std::max(client, 1));
    // std::clamp is undefined when the upper limit lies below the lower one, hence the inner max.
    return std::clamp(wanted, low, std::max(low, high));
  };
  return {side(client_width, caps.minImageExtent.width, caps.maxImageExtent.width),
          side(client_height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

uint32_t SwapchainImageCount(const VkSurfaceCapabilitiesKHR& caps) {
  uint32_t count = std::max(caps.minImageCount + 1, 3u);
  // A maximum of 0 means no limit in Vulkan. With minimum and maximum both 2, the wanted 3 is cut
  // to 2.
  if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
  return count;
}

SurfaceChoice ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                  bool hdr_attempted) {
  SurfaceChoice choice;
  if (formats.empty()) return choice;
  if (hdr_attempted) {
    for (const VkSurfaceFormatKHR& f : formats) {
      if (f.format == VK_FORMAT_R16G16B16A16_SFLOAT &&
          f.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT) {
        choice.format = f;
        choice.hdr = true;
        return choice;
      }
    }
  }
  // The fallback is set first and replaced only if the loop finds an 8-bit sRGB entry.
  choice.format = formats.front();
  for (const VkSurfaceFormatKHR& f : formats) {
    if ((f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) &&
        f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
      choice.format = f;
      break;
    }
  }
  return choice;
}

bool HdrAttempted(bool wanted, bool colour_space_on, bool screen_hdr, bool forced) {
  return wanted && colour_space_on && (screen_hdr || forced);
}

VkPresentModeKHR ChoosePresentMode(bool vsync, bool fast_forward,
                                   const std::vector<VkPresentModeKHR>& modes,
                                   bool* vsync_in_force) {
  *vsync_in_force = vsync && !fast_forward;
  // Returned without a look at the list, since Vulkan requires every surface to offer FIFO.
  if (*vsync_in_force) return VK_PRESENT_MODE_FIFO_KHR;
  const auto offered = [&](VkPresentModeKHR mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
  };
  if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
  if (offered(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
  return VK_PRESENT_MODE_FIFO_KHR;
}

SamplerLimits SamplerLimitsFor(uint32_t max_sampler_allocations) {
  SamplerLimits limits;
  // 129 is the first value that leaves more than the floor of 64: it gives 65, while 128 gives 64.
  limits.budget = max_sampler_allocations >= 129 ? max_sampler_allocations - 64 : 64;
  // Two thirds of the budget, at most 3000: 3936 gives 2624. Doubling in 64 bits keeps large
  // budgets from wrapping.
  limits.kept = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{limits.budget} * 2 / 3, 3000));
  return limits;
}

uint32_t SupportedSampleCount(int32_t wanted, VkSampleCountFlags supported) {
  if (wanted < 2) return 1;
  // A sample count equals its own Vulkan flag bit, so it can be tested against `supported`
  // directly. 6 (110b) loses its lowest bit and becomes 4.
  uint32_t count = static_cast<uint32_t>(std::min(wanted, 8));
  // A count that is no power of two starts from the power below it.
  while ((count & (count - 1)) != 0) count &= count - 1;
  while (count >= 2 && (supported & count) == 0) count /= 2;
  return count >= 2 ? count : 1;
}

int32_t FirstMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                        VkMemoryPropertyFlags needed) {
  for (uint32_t i = 0; i < properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
    if ((type_bits & (1u << i)) == 0) continue;
    if ((properties.memoryTypes[i].propertyFlags & needed) == needed)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t ReadbackMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits) {
  constexpr VkMemoryPropertyFlags kMapped =
      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  const int32_t cached =
      FirstMemoryType(properties, type_bits, kMapped | VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
  // Cached memory makes CPU reads fast but is optional; visible and coherent are not. -1 when even
  // those are missing.
  return cached >= 0 ? cached : FirstMemoryType(properties, type_bits, kMapped);
}

}  // namespace qv::gpu
