// Teardown: everything the backend made, children before what they belong to; every
// handle set to null, so a second run does nothing.

#include <mutex>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

// Works in two halves: what hangs on the device goes under the device check, then surface,
// messenger and instance under the instance check. A backend that got only as far as its instance
// therefore skips the first half and still gives back the second.
void VkBackend::ReleaseAll() {
  VkFunctionTable& vk = Vk();
  // Both calls stand outside the device check, so they run even when no device was made, and
  // before the pipelines and the cache below are touched.
  pipelines.StopWarmUp();
  pipelines.CloseList();
  if (device != VK_NULL_HANDLE) {
    // Vulkan forbids destroying objects that submitted work still uses. This one wait stands in
    // for a fence check at each destroy call below.
    if (vk.vkDeviceWaitIdle != nullptr) vk.vkDeviceWaitIdle(device);
    // The cache has to be saved while pipeline_cache still holds its handle; it is destroyed
    // further down.
    SavePipelineCache();
    pipelines.Release();
    menu.Release();
    // First of two passes over the slots. The release lists, descriptor pools and upload rings
    // stay until the second pass, after targets, textures and pictures are gone.
    for (VkFrameSlot& slot : slots) {
      if (slot.image_acquired != VK_NULL_HANDLE && vk.vkDestroySemaphore != nullptr)
        vk.vkDestroySemaphore(device, slot.image_acquired, nullptr);
      if (slot.fence != VK_NULL_HANDLE && vk.vkDestroyFence != nullptr)
        vk.vkDestroyFence(device, slot.fence, nullptr);
      if (slot.command_pool != VK_NULL_HANDLE && vk.vkDestroyCommandPool != nullptr)
        vk.vkDestroyCommandPool(device, slot.command_pool, nullptr);
      slot.image_acquired = VK_NULL_HANDLE;
      slot.fence = VK_NULL_HANDLE;
      slot.command_pool = VK_NULL_HANDLE;
      // Destroying the command pool freed this buffer with it, so the handle is only forgotten.
      slot.command_buffer = VK_NULL_HANDLE;
    }
    recording = false;
    // The scope holds plain pointers into the targets; left in place, they would dangle once
    // targets is cleared below.
    scope = VkRenderingScope{};
    texture_cache.ReleaseSamplers();
    texture_cache.ReleaseTextures();
    for (VkSampler sampler : retired_samplers) vk.vkDestroySampler(device, sampler, nullptr);
    retired_samplers.clear();
    for (auto& [key, target] : targets) ReleaseTarget(target);
    targets.clear();
    target_use.clear();
    // A fixed array indexed by kind, so its entries are nulled rather than removed; Carry builds a
    // pipeline again wherever it finds null.
    for (VkPipeline& pipeline : carry_pipelines) {
      if (pipeline != VK_NULL_HANDLE) vk.vkDestroyPipeline(device, pipeline, nullptr);
      pipeline = VK_NULL_HANDLE;
    }
    for (auto& [key, pipeline] : screen_pipelines)
      if (pipeline != VK_NULL_HANDLE) vk.vkDestroyPipeline(device, pipeline, nullptr);
    screen_pipelines.clear();
    draw_path.Release();
    for (auto& [key, module] : shader_modules)
      if (module != VK_NULL_HANDLE) vk.vkDestroyShaderModule(device, module, nullptr);
    shader_modules.clear();
    module_hashes.clear();
    if (pass_linear_sampler != VK_NULL_HANDLE)
      vk.vkDestroySampler(device, pass_linear_sampler, nullptr);
    if (pass_point_sampler != VK_NULL_HANDLE)
      vk.vkDestroySampler(device, pass_point_sampler, nullptr);
    pass_linear_sampler = VK_NULL_HANDLE;
    pass_point_sampler = VK_NULL_HANDLE;
    gamma.Release();
    presentation.Release();
    smaa.Release();
    screen_pictures.Release();
    movie_history.Release();
    for (VkPicture& picture : empty_textures) ReleasePicture(picture);
    if (readback_buffer != VK_NULL_HANDLE) vk.vkDestroyBuffer(device, readback_buffer, nullptr);
    // Freeing the memory also ends its mapping, which is why readback_mapped is just set to null
    // without an unmap call.
    if (readback_memory != VK_NULL_HANDLE) vk.vkFreeMemory(device, readback_memory, nullptr);
    readback_buffer = VK_NULL_HANDLE;
    readback_memory = VK_NULL_HANDLE;
    readback_mapped = nullptr;
    readback_capacity = 0;
    readbacks.Release();
    if (timeline != VK_NULL_HANDLE && vk.vkDestroySemaphore != nullptr)
      vk.vkDestroySemaphore(device, timeline, nullptr);
    timeline = VK_NULL_HANDLE;
    visibility.Release();
    frame_capture.Release();
    if (linear_sampler != VK_NULL_HANDLE) vk.vkDestroySampler(device, linear_sampler, nullptr);
    if (comparison_sampler != VK_NULL_HANDLE)
      vk.vkDestroySampler(device, comparison_sampler, nullptr);
    if (pipeline_cache != VK_NULL_HANDLE)
      vk.vkDestroyPipelineCache(device, pipeline_cache, nullptr);
    if (pipeline_layout != VK_NULL_HANDLE)
      vk.vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
    clears.Release();
    if (set_layout != VK_NULL_HANDLE) vk.vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    linear_sampler = VK_NULL_HANDLE;
    comparison_sampler = VK_NULL_HANDLE;
    pipeline_cache = VK_NULL_HANDLE;
    pipeline_layout = VK_NULL_HANDLE;
    set_layout = VK_NULL_HANDLE;
    // Second pass. With the device idle, pictures still waiting in a release list can go at once.
    // Assigning a fresh slot also resets offsets and mapped pointers that would otherwise point
    // into destroyed rings.
    for (VkFrameSlot& slot : slots) {
      for (VkPicture& picture : slot.release_list) ReleasePicture(picture);
      for (VkDescriptorPool pool : slot.pools)
        if (pool != VK_NULL_HANDLE) vk.vkDestroyDescriptorPool(device, pool, nullptr);
      for (VkUploadRing& ring : slot.rings) DestroyUploadRing(ring);
      slot = VkFrameSlot{};
    }
    ReleaseSwapchain(swapchain);
    swapchain = VK_NULL_HANDLE;
    // Reset while the device is still valid, since everything made from a device must be gone
    // before vkDestroyDevice.
    allocator.reset();
    if (vk.vkDestroyDevice != nullptr) vk.vkDestroyDevice(device, nullptr);
    device = VK_NULL_HANDLE;
    // Queues belong to their device and have no destroy call.
    queue = VK_NULL_HANDLE;
  }
  if (instance != VK_NULL_HANDLE) {
    // Surface and messenger are made from the instance and must go before it. Destroying the
    // messenger this late lets validation messages about the device's own teardown still be
    // reported.
    if (surface != VK_NULL_HANDLE && vk.vkDestroySurfaceKHR != nullptr)
      vk.vkDestroySurfaceKHR(instance, surface, nullptr);
    if (messenger != VK_NULL_HANDLE && vk.vkDestroyDebugUtilsMessengerEXT != nullptr)
      vk.vkDestroyDebugUtilsMessengerEXT(instance, messenger, nullptr);
    if (vk.vkDestroyInstance != nullptr) vk.vkDestroyInstance(instance, nullptr);
  }
  surface = VK_NULL_HANDLE;
  messenger = VK_NULL_HANDLE;
  instance = VK_NULL_HANDLE;
  // Belongs to the instance, so there is nothing to destroy, only a handle to forget.
  physical_device = VK_NULL_HANDLE;
}

}  // namespace qv::gpu
