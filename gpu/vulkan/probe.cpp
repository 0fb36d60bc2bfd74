/*
 * Loads the Vulkan loader, makes a short-lived instance and logs one line about the loader, then
 * one for each card found. If the loader or the instance can't be had, that is logged and the
 * answer is false. The order matters: the loader supplies the entries that create the instance,
 * and the instance entries loaded after that are what the card loop calls through the shared table
 * from Vk(). The instance is destroyed before the answer is returned, while the table keeps its
 * entries.
 */
#include "gpu/vulkan/probe.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "gpu/vulkan/function_table.h"

namespace qv::gpu {
namespace {

// Compares whole names, so a longer name that merely begins with the wanted one is no match.
bool Listed(const std::vector<VkExtensionProperties>& list, const char* name) {
  for (const VkExtensionProperties& e : list)
    if (std::strcmp(e.extensionName, name) == 0) return true;
  return false;
}

}  // namespace

void ProbeVulkan() {
  ProbeVulkanCards();
}

bool ProbeVulkanCards() {
  const char* failure = nullptr;
  if (!LoadVulkanLoader(&failure)) {
    log::Write(log::Severity::kAlways, "vulkan: not available: %s",
               failure != nullptr ? failure : "?");
    return false;
  }
  VkFunctionTable& vk = Vk();
  uint32_t version = VK_API_VERSION_1_0;
  // A Vulkan 1.0 loader lacks this entry, and version then keeps its starting value of 1.0.
  if (vk.vkEnumerateInstanceVersion != nullptr) vk.vkEnumerateInstanceVersion(&version);
  // The major number sits in bits 22 to 28 and the minor in bits 12 to 21, so 0x403000 gives 1 and
  // 3.
  const uint32_t major = (version >> 22) & 0x7F;
  const uint32_t minor = (version >> 12) & 0x3FF;

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Veskara";
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  create.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  const VkResult made = vk.vkCreateInstance(&create, nullptr, &instance);
  if (made != VK_SUCCESS) {
    log::Write(log::Severity::kAlways, "vulkan: loader %u.%u, but no instance (error %d)", major,
               minor, static_cast<int>(made));
    return false;
  }
  LoadVulkanInstanceFunctions(instance);

  uint32_t count = 0;
  std::vector<VkPhysicalDevice> devices;
  if (vk.vkEnumeratePhysicalDevices != nullptr) {
    vk.vkEnumeratePhysicalDevices(instance, &count, nullptr);
    devices.resize(count);
    vk.vkEnumeratePhysicalDevices(instance, &count, devices.data());
    // The second call writes back how many handles it filled; entries beyond that are dropped.
    devices.resize(count);
  }
  log::Write(log::Severity::kAlways, "vulkan: loader %u.%u, %u GPU%s", major, minor, count,
             count == 1 ? "" : "s");

  bool suitable = false;
  for (VkPhysicalDevice device : devices) {
    VkPhysicalDeviceProperties properties{};
    vk.vkGetPhysicalDeviceProperties(device, &properties);
    uint32_t extension_count = 0;
    vk.vkEnumerateDeviceExtensionProperties(device, nullptr, &extension_count, nullptr);
    std::vector<VkExtensionProperties> extensions(extension_count);
    vk.vkEnumerateDeviceExtensionProperties(device, nullptr, &extension_count, extensions.data());
    extensions.resize(extension_count);
    // Also true for a card that is new enough but lacks the swapchain, which gets the same suffix
    // in the log.
    const bool too_old = properties.apiVersion < VK_API_VERSION_1_2 ||
                         !Listed(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    log::Write(log::Severity::kAlways, "vulkan:   %s, Vulkan %u.%u%s%s%s", properties.deviceName,
               (properties.apiVersion >> 22) & 0x7F, (properties.apiVersion >> 12) & 0x3FF,
               Listed(extensions, "VK_KHR_dynamic_rendering") ? ", dynamic rendering" : "",
               Listed(extensions, "VK_KHR_push_descriptor") ? ", push descriptors" : "",
               too_old ? " (too old for the backend)" : "");
    // The loop goes on after a suitable card, so that the later ones get their log lines too.
    suitable = suitable || !too_old;
  }
  if (vk.vkDestroyInstance != nullptr) vk.vkDestroyInstance(instance, nullptr);
  return suitable;
}

}  // namespace qv::gpu
