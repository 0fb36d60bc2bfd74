/*
 * Walks the shared Vulkan function table through its states: empty after a failed load, global
 * entries after a good one, instance entries once LoadVulkanInstanceFunctions has run. Vk() hands
 * out a reference to one table, so what a step fills is read straight from it afterwards. The null
 * vkCreateDevice in the second test therefore holds only while no instance step has run on that
 * table.
 */
#include "gpu/vulkan/function_table.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::function_table_test {
namespace {

TEST(VulkanLoader, AMissingLoaderLeavesEveryEntryNull) {
  // The name has to be set before the first load, because the outcome of that load is kept for
  // later calls.
  SetVulkanLoaderNameForTest("libvulkan-that-is-not-there.so.1");
  const char* failure = nullptr;
  EXPECT_FALSE(LoadVulkanLoader(&failure));
  ASSERT_NE(failure, nullptr);
  // The text names the usual library, not the name that was tried.
  EXPECT_STREQ(failure, "libvulkan.so.1 isn't installed (the graphics driver has no Vulkan)");
  // The same outcome again, without another try.
  const char* again = nullptr;
  EXPECT_FALSE(LoadVulkanLoader(&again));
  EXPECT_STREQ(again, failure);
  EXPECT_FALSE(LoadVulkanLoader(nullptr));
  // Three calls, one try: a failure is remembered just as a success is.
  EXPECT_EQ(VulkanLoaderLoadsForTest(), 1);
  const VkFunctionTable& t = Vk();
  EXPECT_EQ(t.loader_module, nullptr);
  EXPECT_EQ(t.vkGetInstanceProcAddr, nullptr);
  EXPECT_EQ(t.vkCreateInstance, nullptr);
  EXPECT_EQ(t.vkEnumerateInstanceVersion, nullptr);
  EXPECT_EQ(VkImGuiFunctionLookup("vkCreateDevice", nullptr), nullptr);
}

TEST(VulkanLoader, LoadsOnceAndFillsTheGlobalEntries) {
  EXPECT_TRUE(LoadVulkanLoader(nullptr));
  EXPECT_TRUE(LoadVulkanLoader(nullptr));
  EXPECT_EQ(VulkanLoaderLoadsForTest(), 1);
  const VkFunctionTable& t = Vk();
  EXPECT_NE(t.loader_module, nullptr);
  EXPECT_NE(t.vkCreateInstance, nullptr);
  EXPECT_NE(t.vkEnumerateInstanceExtensionProperties, nullptr);
  EXPECT_NE(t.vkEnumerateInstanceLayerProperties, nullptr);
  EXPECT_NE(t.vkEnumerateInstanceVersion, nullptr);
  // No instance yet: its entries are still null.
  EXPECT_EQ(t.vkCreateDevice, nullptr);
}

TEST(VulkanLoader, TheInstanceStepFillsAndKeepsTheInstance) {
  ASSERT_TRUE(LoadVulkanLoader(nullptr));
  VkFunctionTable& t = Vk();
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  create.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(t.vkCreateInstance(&create, nullptr, &instance), VK_SUCCESS);
  // vkDestroyInstance is filled by this step, so the instance can't be destroyed through the table
  // before it.
  LoadVulkanInstanceFunctions(instance);
  EXPECT_EQ(t.instance, instance);
  EXPECT_NE(t.vkEnumeratePhysicalDevices, nullptr);
  EXPECT_NE(t.vkGetDeviceProcAddr, nullptr);
  EXPECT_NE(t.vkDestroyInstance, nullptr);
  // Not enabled on this instance.
  EXPECT_EQ(t.vkCreateDebugUtilsMessengerEXT, nullptr);
  EXPECT_EQ(reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
                VkImGuiFunctionLookup("vkEnumeratePhysicalDevices", nullptr)),
            t.vkEnumeratePhysicalDevices);
  t.vkDestroyInstance(instance, nullptr);
}

}  // namespace
}  // namespace qv::gpu::function_table_test
