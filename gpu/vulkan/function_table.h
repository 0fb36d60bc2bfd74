#pragma once
// The one process-wide table of Vulkan entry points. Nothing links against Vulkan: the
// loader is loaded at run time and the table filled in three steps (global entries, then
// those of an instance, then those of a device). An entry the loader or driver lacks is
// null. Filled on the thread that starts the backend or runs the probe, before any other
// thread uses it; read without a lock after.

#include <cstdint>

#include <vulkan/vulkan.h>

namespace qv::gpu {

#define QV_VK_GLOBAL_ENTRIES(X)             \
  X(vkCreateInstance)                       \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties)     \
  X(vkEnumerateInstanceVersion)

// vkCreateWin32SurfaceKHR has no place here: the window system makes the surface.
#define QV_VK_INSTANCE_ENTRIES(X)              \
  X(vkDestroyInstance)                         \
  X(vkEnumeratePhysicalDevices)                \
  X(vkGetPhysicalDeviceProperties)             \
  X(vkGetPhysicalDeviceProperties2)            \
  X(vkGetPhysicalDeviceFeatures)               \
  X(vkGetPhysicalDeviceFeatures2)              \
  X(vkGetPhysicalDeviceQueueFamilyProperties)  \
  X(vkGetPhysicalDeviceMemoryProperties)       \
  X(vkGetPhysicalDeviceFormatProperties)       \
  X(vkGetPhysicalDeviceFormatProperties2)      \
  X(vkGetPhysicalDeviceImageFormatProperties)  \
  X(vkEnumerateDeviceExtensionProperties)      \
  X(vkCreateDevice)                            \
  X(vkGetDeviceProcAddr)                       \
  X(vkDestroySurfaceKHR)                       \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
  X(vkCreateDebugUtilsMessengerEXT)            \
  X(vkDestroyDebugUtilsMessengerEXT)           \
  X(vkSetDebugUtilsObjectNameEXT)

#define QV_VK_DEVICE_ENTRIES(X)     \
  X(vkDestroyDevice)                \
  X(vkGetDeviceQueue)               \
  X(vkDeviceWaitIdle)               \
  X(vkQueueSubmit)                  \
  X(vkQueueWaitIdle)                \
  X(vkCreateSwapchainKHR)           \
  X(vkDestroySwapchainKHR)          \
  X(vkGetSwapchainImagesKHR)        \
  X(vkAcquireNextImageKHR)          \
  X(vkQueuePresentKHR)              \
  X(vkWaitForPresentKHR)            \
  X(vkAllocateMemory)               \
  X(vkFreeMemory)                   \
  X(vkMapMemory)                    \
  X(vkUnmapMemory)                  \
  X(vkFlushMappedMemoryRanges)      \
  X(vkInvalidateMappedMemoryRanges) \
  X(vkCreateBuffer)                 \
  X(vkDestroyBuffer)                \
  X(vkGetBufferMemoryRequirements)  \
  X(vkBindBufferMemory)             \
  X(vkCreateImage)                  \
  X(vkDestroyImage)                 \
  X(vkGetImageMemoryRequirements)   \
  X(vkBindImageMemory)              \
  X(vkCreateImageView)              \
  X(vkDestroyImageView)             \
  X(vkCreateSampler)                \
  X(vkDestroySampler)               \
  X(vkCreateShaderModule)           \
  X(vkDestroyShaderModule)          \
  X(vkCreatePipelineCache)          \
  X(vkDestroyPipelineCache)         \
  X(vkGetPipelineCacheData)         \
  X(vkCreateGraphicsPipelines)      \
  X(vkDestroyPipeline)              \
  X(vkCreatePipelineLayout)         \
  X(vkDestroyPipelineLayout)        \
  X(vkCreateDescriptorSetLayout)    \
  X(vkDestroyDescriptorSetLayout)   \
  X(vkCreateDescriptorPool)         \
  X(vkDestroyDescriptorPool)        \
  X(vkResetDescriptorPool)          \
  X(vkAllocateDescriptorSets)       \
  X(vkUpdateDescriptorSets)         \
  X(vkCreateCommandPool)            \
  X(vkDestroyCommandPool)           \
  X(vkResetCommandPool)             \
  X(vkAllocateCommandBuffers)       \
  X(vkBeginCommandBuffer)           \
  X(vkEndCommandBuffer)             \
  X(vkCreateSemaphore)              \
  X(vkDestroySemaphore)             \
  X(vkWaitSemaphores)               \
  X(vkGetSemaphoreCounterValue)     \
  X(vkCreateFence)                  \
  X(vkDestroyFence)                 \
  X(vkWaitForFences)                \
  X(vkResetFences)                  \
  X(vkCreateQueryPool)              \
  X(vkDestroyQueryPool)             \
  X(vkGetQueryPoolResults)          \
  X(vkCmdBeginQuery)                \
  X(vkCmdEndQuery)                  \
  X(vkCmdResetQueryPool)            \
  X(vkCmdCopyQueryPoolResults)      \
  X(vkCmdBindPipeline)              \
  X(vkCmdSetViewport)               \
  X(vkCmdSetScissor)                \
  X(vkCmdSetBlendConstants)         \
  X(vkCmdSetStencilReference)       \
  X(vkCmdBindDescriptorSets)        \
  X(vkCmdBindIndexBuffer)           \
  X(vkCmdBindVertexBuffers)         \
  X(vkCmdDraw)                      \
  X(vkCmdDrawIndexed)               \
  X(vkCmdCopyBuffer)                \
  X(vkCmdCopyImage)                 \
  X(vkCmdBlitImage)                 \
  X(vkCmdCopyBufferToImage)         \
  X(vkCmdCopyImageToBuffer)         \
  X(vkCmdClearColorImage)           \
  X(vkCmdClearDepthStencilImage)    \
  X(vkCmdClearAttachments)          \
  X(vkCmdResolveImage)              \
  X(vkCmdPipelineBarrier)           \
  X(vkCmdPushConstants)             \
  X(vkCmdBeginRenderPass)           \
  X(vkCmdEndRenderPass)             \
  X(vkCreateRenderPass)             \
  X(vkDestroyRenderPass)            \
  X(vkCreateFramebuffer)            \
  X(vkDestroyFramebuffer)           \
  X(vkCmdBeginRenderingKHR)         \
  X(vkCmdEndRenderingKHR)           \
  X(vkGetDeviceFaultInfoEXT)

#define QV_VK_DECLARE_ENTRY(name) PFN_##name name = nullptr;

struct VkFunctionTable {
  // Never unloaded once loaded (a platform::DynamicLibrary).
  void* loader_module = nullptr;
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
  // The instance of the last instance step, for users that name none.
  VkInstance instance = VK_NULL_HANDLE;
  QV_VK_GLOBAL_ENTRIES(QV_VK_DECLARE_ENTRY)
  QV_VK_INSTANCE_ENTRIES(QV_VK_DECLARE_ENTRY)
  QV_VK_DEVICE_ENTRIES(QV_VK_DECLARE_ENTRY)
};

#undef QV_VK_DECLARE_ENTRY

// The process's table.
VkFunctionTable& Vk();

// Loads the loader and the global entries, once per process; later calls give the first
// call's outcome. False leaves a static reason in `failure` when one is given.
bool LoadVulkanLoader(const char** failure);
// Keeps the instance and fetches every instance entry from it; never fails.
void LoadVulkanInstanceFunctions(VkInstance instance);
// Fetches every device entry through vkGetDeviceProcAddr, which must be loaded.
void LoadVulkanDeviceFunctions(VkDevice device);

// The menu renderer's loader callback: an entry of the instance, or of the table's own
// instance when none is given; null without a loader.
PFN_vkVoidFunction VkImGuiFunctionLookup(const char* name, void* instance);

// Test hooks. The module name tried by the first load ("libvulkan.so.1" unless set).
void SetVulkanLoaderNameForTest(const char* name);
// How often a load of the module was tried in this process.
int VulkanLoaderLoadsForTest();
// Puts a vkGetInstanceProcAddr of the test's own in the table (null: the loader's again)
// and fetches the global entries through it.
void OverrideInstanceProcAddrForTest(PFN_vkGetInstanceProcAddr get);
// The loader's own vkGetInstanceProcAddr, for such a wrapper to pass on to.
PFN_vkGetInstanceProcAddr LoaderInstanceProcAddr();

}  // namespace qv::gpu
