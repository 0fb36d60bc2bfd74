// Teardown: everything the backend made, children before what they belong to; every
// handle set to null, so a second run does nothing.

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

void VkBackend::ReleaseAll() {
  VkFunctionTable& vk = Vk();
  if (device != VK_NULL_HANDLE) {
    if (vk.vkDeviceWaitIdle != nullptr) vk.vkDeviceWaitIdle(device);
    // The pipeline cache, the pipelines, the menu renderer, shader modules and the draw
    // path's objects join here as they are built.
    for (VkFrameSlot& slot : slots) {
      if (slot.image_acquired != VK_NULL_HANDLE && vk.vkDestroySemaphore != nullptr)
        vk.vkDestroySemaphore(device, slot.image_acquired, nullptr);
      if (slot.fence != VK_NULL_HANDLE && vk.vkDestroyFence != nullptr)
        vk.vkDestroyFence(device, slot.fence, nullptr);
      if (slot.command_pool != VK_NULL_HANDLE && vk.vkDestroyCommandPool != nullptr)
        vk.vkDestroyCommandPool(device, slot.command_pool, nullptr);
      slot = VkFrameSlot{};
    }
    if (timeline != VK_NULL_HANDLE && vk.vkDestroySemaphore != nullptr)
      vk.vkDestroySemaphore(device, timeline, nullptr);
    timeline = VK_NULL_HANDLE;
    ReleaseSwapchain(swapchain);
    swapchain = VK_NULL_HANDLE;
    allocator.reset();
    if (vk.vkDestroyDevice != nullptr) vk.vkDestroyDevice(device, nullptr);
    device = VK_NULL_HANDLE;
    queue = VK_NULL_HANDLE;
  }
  if (instance != VK_NULL_HANDLE) {
    if (surface != VK_NULL_HANDLE && vk.vkDestroySurfaceKHR != nullptr)
      vk.vkDestroySurfaceKHR(instance, surface, nullptr);
    if (messenger != VK_NULL_HANDLE && vk.vkDestroyDebugUtilsMessengerEXT != nullptr)
      vk.vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
    if (vk.vkDestroyInstance != nullptr) vk.vkDestroyInstance(instance, nullptr);
  }
  surface = VK_NULL_HANDLE;
  messenger = VK_NULL_HANDLE;
  instance = VK_NULL_HANDLE;
  physical_device = VK_NULL_HANDLE;
}

}  // namespace qv::gpu
