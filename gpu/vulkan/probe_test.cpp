/*
 * Runs the probe against a real software driver, against fake cards and against a loader or
 * instance that fails, and checks the answer together with the exact log text. A test starts its
 * log capture, sets up the Vulkan it wants, and only then calls the probe, since the probe writes
 * its lines during the call. The expected strings mostly end in a newline, which pins the end of
 * the line and so proves that no further suffix follows.
 */
#include "gpu/vulkan/probe.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/fake_vulkan.h"
#include "platform/dynamic_library.h"

namespace qv::gpu::probe_test {
namespace {

using testing::FakeCard;

// Uses the installed lavapipe driver, so the test fails at the first assertion where that library
// can't be loaded.
TEST(VulkanProbe, ListsLavapipe) {
  // The loader unloads the driver with the probe's instance, and the leak checker cannot
  // name a library that is gone, so the driver's own kept allocations escape its
  // suppressions. Held loaded, they match them.
  static platform::DynamicLibrary* const driver = platform::LoadDynamicLibrary("libvulkan_lvp.so");
  ASSERT_NE(driver, nullptr);
  app::testing::LogCapture log;
  EXPECT_TRUE(ProbeVulkanCards());
  EXPECT_TRUE(log.Has("vulkan: loader 1.3, 1 GPU\n")) << log.Text();
  EXPECT_TRUE(log.Has("vulkan:   llvmpipe")) << log.Text();
  EXPECT_TRUE(log.Has(", Vulkan 1.3, dynamic rendering")) << log.Text();
  EXPECT_FALSE(log.Has("too old")) << log.Text();
  // Only the loader and the instance entries outlive it.
  EXPECT_NE(Vk().vkEnumeratePhysicalDevices, nullptr);
  // A swapchain entry belongs to a device, and the probe makes an instance but no device.
  EXPECT_EQ(Vk().vkCreateSwapchainKHR, nullptr);
}

// An empty card list is no error: the loader line is still written, and the answer is false
// because no card made it true.
TEST(VulkanProbe, NoCardsIsPluralAndFalse) {
  app::testing::LogCapture log;
  testing::FakeVulkan fake;
  testing::UseFakeCards(fake, {});
  EXPECT_FALSE(ProbeVulkanCards());
  EXPECT_TRUE(log.Has("vulkan: loader 1.3, 0 GPUs\n")) << log.Text();
  // Three spaces after the colon mark a card's line; the loader line has one.
  EXPECT_FALSE(log.Has("vulkan:   ")) << log.Text();
}

// One suitable card among three is enough for true, and it comes last here, so the unsuitable ones
// before it must not settle the answer.
TEST(VulkanProbe, FakeCardsAndTheirSuffixes) {
  app::testing::LogCapture log;
  testing::FakeVulkan fake;
  FakeCard empty{"Empty"};
  empty.extensions = {};
  FakeCard old{"Old"};
  old.api = VK_API_VERSION_1_1;
  old.extensions = {"VK_KHR_swapchain"};
  FakeCard plain{"Plain"};
  // The last name differs from the real extension by its final letter, so a prefix match would
  // wrongly add the dynamic rendering suffix.
  plain.extensions = {"VK_KHR_swapchain", "VK_KHR_push_descriptor", "VK_KHR_dynamic_renderingX"};
  testing::UseFakeCards(fake, {empty, old, plain});
  EXPECT_TRUE(ProbeVulkanCards());
  EXPECT_TRUE(log.Has("vulkan: loader 1.3, 3 GPUs\n")) << log.Text();
  EXPECT_TRUE(log.Has("vulkan:   Empty, Vulkan 1.3 (too old for the backend)\n")) << log.Text();
  EXPECT_TRUE(log.Has("vulkan:   Old, Vulkan 1.1 (too old for the backend)\n")) << log.Text();
  EXPECT_TRUE(log.Has("vulkan:   Plain, Vulkan 1.3, push descriptors\n")) << log.Text();
}

// The card keeps the fake's default extensions, which is why dynamic rendering is listed along
// with the too old suffix.
TEST(VulkanProbe, OneUnsuitableCardIsSingularAndFalse) {
  app::testing::LogCapture log;
  testing::FakeVulkan fake;
  FakeCard old{"Old"};
  old.api = VK_API_VERSION_1_1;
  testing::UseFakeCards(fake, {old});
  EXPECT_FALSE(ProbeVulkanCards());
  EXPECT_TRUE(log.Has("vulkan: loader 1.3, 1 GPU\n")) << log.Text();
  EXPECT_TRUE(log.Has("vulkan:   Old, Vulkan 1.1, dynamic rendering (too old for the backend)\n"))
      << log.Text();
}

// With no version entry the probe reports 1.0, and VK_ERROR_INCOMPATIBLE_DRIVER is printed as its
// number, -9.
TEST(VulkanProbe, NoInstance) {
  app::testing::LogCapture log;
  testing::FakeVulkan fake;
  fake.Answer(
      "vkCreateInstance", +[](const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                              VkInstance*) { return VK_ERROR_INCOMPATIBLE_DRIVER; });
  fake.AnswerRaw("vkEnumerateInstanceVersion", nullptr);
  EXPECT_FALSE(ProbeVulkanCards());
  EXPECT_TRUE(log.Has("vulkan: loader 1.0, but no instance (error -9)\n")) << log.Text();
}

// Goes through ProbeVulkan, which drops the answer, so the log is all there is to check. A count
// of one shows that the probe stopped after the first message.
TEST(VulkanProbe, NoLoader) {
  app::testing::LogCapture log;
  SetVulkanLoaderNameForTest("libvulkan-that-is-not-there.so.1");
  ProbeVulkan();
  EXPECT_EQ(log.Count("vulkan: "), 1u) << log.Text();
  EXPECT_TRUE(
      log.Has("vulkan: not available: libvulkan.so.1 isn't installed (the graphics driver has no "
              "Vulkan)\n"));
}

}  // namespace
}  // namespace qv::gpu::probe_test
