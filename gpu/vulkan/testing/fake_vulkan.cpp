/*
 * Lets a test replace single Vulkan functions while the rest still come from the real loader. It
 * overrides the instance lookup, which first searches a shared table of answers by name and then
 * asks the loader; the device lookup is wrapped the same way. On top of this, a list of made-up
 * graphics cards can answer the calls that enumerate and describe physical devices. The table and
 * the card list are shared by the whole process, so two fakes at one time would disturb each
 * other.
 */
#include "gpu/vulkan/testing/fake_vulkan.h"

#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"

namespace qv::gpu::testing {
namespace {

// Allocated once and not freed, so that lookups during the shutdown of static objects still find a
// live map.
std::map<std::string, PFN_vkVoidFunction>& Answers() {
  static auto* answers = new std::map<std::string, PFN_vkVoidFunction>();
  return *answers;
}

std::vector<FakeCard>& Cards() {
  static auto* cards = new std::vector<FakeCard>();
  return *cards;
}

// Handles are 0x1000 plus the card's index, so 0x1001 is the second card. A null or smaller handle
// wraps to a huge index and fails the range check.
const FakeCard* CardOf(VkPhysicalDevice device) {
  const uintptr_t index = reinterpret_cast<uintptr_t>(device) - 0x1000;
  return index < Cards().size() ? &Cards()[index] : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL WrappedDeviceProcAddr(VkDevice device, const char* name) {
  auto found = Answers().find(name);
  // An entry that holds null is returned as null and not passed on, which makes a function look
  // absent.
  if (found != Answers().end()) return found->second;
  auto real = FakeVulkan::RealAs<PFN_vkGetDeviceProcAddr>("vkGetDeviceProcAddr");
  return real != nullptr ? real(device, name) : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL WrappedInstanceProcAddr(VkInstance instance,
                                                                 const char* name) {
  auto found = Answers().find(name);
  if (found != Answers().end()) return found->second;
  // Handing out the wrapper here keeps functions fetched through the device under the table's
  // control too.
  if (std::strcmp(name, "vkGetDeviceProcAddr") == 0)
    return reinterpret_cast<PFN_vkVoidFunction>(&WrappedDeviceProcAddr);
  return LoaderInstanceProcAddr()(instance, name);
}

VKAPI_ATTR VkResult VKAPI_CALL FakeEnumerate(VkInstance, uint32_t* count,
                                             VkPhysicalDevice* devices) {
  if (devices == nullptr) {
    *count = static_cast<uint32_t>(Cards().size());
    return VK_SUCCESS;
  }
  // Vulkan's two-call pattern: the caller passes the room it has, and no more than that is
  // written.
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(Cards().size()));
  for (uint32_t i = 0; i < n; ++i)
    devices[i] = reinterpret_cast<VkPhysicalDevice>(uintptr_t{0x1000} + i);
  *count = n;
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL FakeProperties(VkPhysicalDevice device,
                                          VkPhysicalDeviceProperties* properties) {
  *properties = {};
  const FakeCard* card = CardOf(device);
  // An unknown handle leaves the properties zeroed.
  if (card == nullptr) return;
  std::snprintf(properties->deviceName, sizeof(properties->deviceName), "%s", card->name.c_str());
  properties->apiVersion = card->api;
  properties->deviceType = card->type;
  properties->driverVersion = 0x1234;
  properties->limits.maxSamplerAllocationCount = 4000;
  properties->limits.maxMemoryAllocationCount = 4096;
  properties->limits.minUniformBufferOffsetAlignment = 4;
}

VKAPI_ATTR VkResult VKAPI_CALL FakeExtensions(VkPhysicalDevice device, const char*, uint32_t* count,
                                              VkExtensionProperties* list) {
  const FakeCard* card = CardOf(device);
  const uint32_t total = card != nullptr ? static_cast<uint32_t>(card->extensions.size()) : 0;
  if (list == nullptr) {
    *count = total;
    return VK_SUCCESS;
  }
  const uint32_t n = std::min(*count, total);
  for (uint32_t i = 0; i < n; ++i) {
    list[i] = {};
    std::snprintf(list[i].extensionName, sizeof(list[i].extensionName), "%s",
                  card->extensions[i].c_str());
  }
  *count = n;
  // Tells the caller that its list was too short for all the extensions.
  return n < total ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL FakeFamilies(VkPhysicalDevice, uint32_t* count,
                                        VkQueueFamilyProperties* families) {
  if (families == nullptr) {
    *count = 1;
    return;
  }
  families[0] = {};
  // One queue family that can draw and copy, the same for every card.
  families[0].queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
  families[0].queueCount = 1;
  *count = 1;
}

VKAPI_ATTR VkResult VKAPI_CALL FakeSupport(VkPhysicalDevice device, uint32_t, VkSurfaceKHR,
                                           VkBool32* supported) {
  const FakeCard* card = CardOf(device);
  *supported = card != nullptr && card->presents ? VK_TRUE : VK_FALSE;
  return VK_SUCCESS;
}

}  // namespace

FakeVulkan::FakeVulkan() {
  Answers().clear();
  const char* failure = nullptr;
  // The loader has to be loaded before the override, since names without an answer are passed on
  // to it.
  EXPECT_TRUE(LoadVulkanLoader(&failure)) << (failure != nullptr ? failure : "");
  OverrideInstanceProcAddrForTest(&WrappedInstanceProcAddr);
}

FakeVulkan::~FakeVulkan() {
  // The override is withdrawn before the table is emptied, so the lookup no longer runs through
  // answers that are going away.
  OverrideInstanceProcAddrForTest(nullptr);
  Answers().clear();
}

void FakeVulkan::AnswerRaw(const char* name, PFN_vkVoidFunction function) {
  Answers()[name] = function;
  // The global entries are taken again, so a fake of one is seen at once.
  OverrideInstanceProcAddrForTest(&WrappedInstanceProcAddr);
}

// Goes straight to the loader past the answers, so a fake can call the function it replaces
// without reaching itself again.
PFN_vkVoidFunction FakeVulkan::Real(const char* name) {
  PFN_vkGetInstanceProcAddr get = LoaderInstanceProcAddr();
  if (get == nullptr) return nullptr;
  return get(Vk().instance, name);
}

void UseFakeCards(FakeVulkan& fake, std::vector<FakeCard> cards) {
  // The cards are in place before the functions that read them are registered.
  Cards() = std::move(cards);
  fake.Answer("vkEnumeratePhysicalDevices", &FakeEnumerate);
  fake.Answer("vkGetPhysicalDeviceProperties", &FakeProperties);
  fake.Answer("vkEnumerateDeviceExtensionProperties", &FakeExtensions);
  fake.Answer("vkGetPhysicalDeviceQueueFamilyProperties", &FakeFamilies);
  fake.Answer("vkGetPhysicalDeviceSurfaceSupportKHR", &FakeSupport);
  // Registered as null on purpose. With no entry the lookup would reach the loader's function,
  // which would then be given made-up device handles.
  fake.AnswerRaw("vkGetPhysicalDeviceFeatures2", nullptr);
}

}  // namespace qv::gpu::testing
