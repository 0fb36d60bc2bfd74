// The command and sync objects of the two frames in flight, the one depth-and-stencil
// format, and the anti-aliasing sample count.

#include <atomic>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/choices.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Process-wide: a remade backend logs the count again only when it changes.
std::atomic<uint32_t> last_logged_samples{0};
// Lets the line about missing anti-aliasing through once per process, however often the backend is
// remade.
log::LineBudget no_samples_lines{1};

}  // namespace

// Stops at the first failure and returns false, leaving the objects made so far in their slots. A
// handle whose creation failed is set to null, so a non-null handle always names a real object.
bool VkBackend::MakeFrameSlots() {
  VkFunctionTable& vk = Vk();
  // The timeline is optional: without the feature, the entry or a successful creation it stays
  // null, and the slots are made all the same.
  if (timeline_semaphores_on && vk.vkGetSemaphoreCounterValue != nullptr) {
    VkSemaphoreTypeCreateInfo type{};
    type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = 0;
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // The chained struct makes this a timeline semaphore; the slots' image_acquired semaphores
    // below have none and are binary.
    info.pNext = &type;
    if (vk.vkCreateSemaphore(device, &info, nullptr, &timeline) != VK_SUCCESS)
      timeline = VK_NULL_HANDLE;
  }
  for (VkFrameSlot& slot : slots) {
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Without the flag for resetting single buffers, a command buffer can only be reset through
    // its pool. Each slot has its own pool, so resetting one leaves the other slot's commands
    // untouched.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = queue_family;
    VkResult result = vk.vkCreateCommandPool(device, &pool, nullptr, &slot.command_pool);
    if (result != VK_SUCCESS) {
      slot.command_pool = VK_NULL_HANDLE;
      Fail("vkCreateCommandPool", result);
      return false;
    }
    VkCommandBufferAllocateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    buffer.commandPool = slot.command_pool;
    buffer.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    buffer.commandBufferCount = 1;
    result = vk.vkAllocateCommandBuffers(device, &buffer, &slot.command_buffer);
    if (result != VK_SUCCESS) {
      slot.command_buffer = VK_NULL_HANDLE;
      Fail("vkAllocateCommandBuffers", result);
      return false;
    }
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // A slot's start waits for its fence. Before the first submit nothing would ever signal it, so
    // an unsignalled fence would block that first wait.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    result = vk.vkCreateFence(device, &fence, nullptr, &slot.fence);
    if (result != VK_SUCCESS) {
      slot.fence = VK_NULL_HANDLE;
      Fail("vkCreateFence", result);
      return false;
    }
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    result = vk.vkCreateSemaphore(device, &semaphore, nullptr, &slot.image_acquired);
    if (result != VK_SUCCESS) {
      slot.image_acquired = VK_NULL_HANDLE;
      Fail("vkCreateSemaphore", result);
      return false;
    }
  }
  return true;
}

bool VkBackend::ChooseDepthFormat() {
  VkFunctionTable& vk = Vk();
  // Besides choosing the format, this fills memory_properties, even when no format is found.
  vk.vkGetPhysicalDeviceMemoryProperties(physical_device, &memory_properties);
  const auto drawable = [&](VkFormat format) {
    VkFormatProperties properties{};
    vk.vkGetPhysicalDeviceFormatProperties(physical_device, format, &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
  };
  // D24S8 is preferred; D32S8 is tried only when the card can't draw into the first with optimal
  // tiling.
  if (drawable(VK_FORMAT_D24_UNORM_S8_UINT)) {
    depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
    log::Write(log::Severity::kInfo, "vulkan: depth buffers %s", "D24S8");
    return true;
  }
  if (drawable(VK_FORMAT_D32_SFLOAT_S8_UINT)) {
    depth_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
    log::Write(log::Severity::kInfo, "vulkan: depth buffers %s", "D32S8");
    return true;
  }
  error = "no depth and stencil format the card can draw into";
  log::Write(log::Severity::kAlways, "vulkan: %s", error.c_str());
  return false;
}

uint32_t VkBackend::ChooseSampleCount() {
  const int32_t wanted = settings::Get().graphics_anti_aliasing;
  // 1 means no anti-aliasing. Returning here leaves the last logged count as it was, so switching
  // from 4x to off and back to 4x logs nothing new.
  if (wanted < 2 || physical_device == VK_NULL_HANDLE) return 1;
  VkPhysicalDeviceProperties properties{};
  Vk().vkGetPhysicalDeviceProperties(physical_device, &properties);
  // Colour, depth and stencil are drawn with one sample count, so it must be in all three masks:
  // colour 1, 2, 4, 8 (0xF) and depth and stencil 1, 2, 4 (0x7) leave 0x7, without 8.
  const VkSampleCountFlags supported = properties.limits.framebufferColorSampleCounts &
                                       properties.limits.framebufferDepthSampleCounts &
                                       properties.limits.framebufferStencilSampleCounts;
  const uint32_t count = SupportedSampleCount(wanted, supported);
  if (count == 1) {
    if (no_samples_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: anti-aliasing is not supported by this graphics card");
    }
    return 1;
  }
  // exchange stores the new count and returns the previous one in a single step. A first 4 meets
  // the initial 0 and is logged, a second 4 is silent, and a later 2 is logged again.
  if (last_logged_samples.exchange(count) == count) return count;
  if (count == static_cast<uint32_t>(wanted)) {
    log::Write(log::Severity::kAlways, "vulkan: anti-aliasing %ux", count);
  } else {
    log::Write(log::Severity::kAlways,
               "vulkan: anti-aliasing %ux (%ux is not supported by this graphics card)", count,
               static_cast<uint32_t>(wanted));
  }
  return count;
}

}  // namespace qv::gpu
