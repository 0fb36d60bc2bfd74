/*
 * Checks the start-up choices with made-up surface, sampler and memory values, so no graphics card
 * is needed. Most tests call the plain functions straight, several of them over a table of cases.
 * The sample-count tests go through VkBackend instead: their fixture puts a fake properties entry
 * into the shared function table, and that entry reports whatever two file-wide variables hold.
 * Those variables and the anti-aliasing setting must be set before ChooseSampleCount is called.
 */
#include "gpu/vulkan/choices.h"

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/perf.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::choices_test {
namespace {

// The extent is fixed at 800x600, so a test of the open case has to overwrite it.
VkSurfaceCapabilitiesKHR Caps(uint32_t min_images, uint32_t max_images) {
  VkSurfaceCapabilitiesKHR caps{};
  caps.minImageCount = min_images;
  caps.maxImageCount = max_images;
  caps.currentExtent = {800, 600};
  return caps;
}

// For a minimum and maximum of 2, three images are wanted and the maximum cuts them to 2. A
// minimum of 1 asks for 2 and is raised to 3.
TEST(SwapchainChoice, ImageCounts) {
  EXPECT_EQ(SwapchainImageCount(Caps(2, 2)), 2u);
  EXPECT_EQ(SwapchainImageCount(Caps(3, 0)), 4u);
  EXPECT_EQ(SwapchainImageCount(Caps(1, 0)), 3u);
  EXPECT_EQ(SwapchainImageCount(Caps(1, 8)), 3u);
}

TEST(SwapchainChoice, AnOpenExtentIsTheClientSizeClamped) {
  VkSurfaceCapabilitiesKHR caps = Caps(2, 0);
  // A fixed extent wins over the client size, here 10x10.
  EXPECT_EQ(SwapchainExtent(caps, 10, 10).width, 800u);
  caps.currentExtent = {UINT32_MAX, UINT32_MAX};
  caps.minImageExtent = {64, 64};
  caps.maxImageExtent = {1024, 768};
  // A client side of 0 or -5 first becomes 1 and is then raised to the minimum of 64; 4000x3000 is
  // cut to 1024x768.
  const struct {
    int32_t w, h;
    uint32_t width, height;
  } cases[] = {{640, 480, 640, 480}, {4000, 3000, 1024, 768}, {10, 0, 64, 64}, {-5, 500, 64, 500}};
  for (const auto& c : cases) {
    const VkExtent2D e = SwapchainExtent(caps, c.w, c.h);
    EXPECT_EQ(e.width, c.width) << c.w;
    EXPECT_EQ(e.height, c.height) << c.h;
  }
}

// The 10-bit entry stands first, so picking BGRA shows that the 8-bit formats are searched for;
// alone, it is taken as the fallback. The last two checks need both halves of HDR: offered but not
// attempted, then attempted but not offered.
TEST(SwapchainChoice, SurfaceFormats) {
  const VkSurfaceFormatKHR a2b10{VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                                 VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR scrgb{VK_FORMAT_R16G16B16A16_SFLOAT,
                                 VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
  SurfaceChoice c = ChooseSurfaceFormat({a2b10, bgra}, false);
  EXPECT_EQ(c.format.format, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_FALSE(c.hdr);
  EXPECT_EQ(ChooseSurfaceFormat({a2b10}, false).format.format, VK_FORMAT_A2B10G10R10_UNORM_PACK32);
  c = ChooseSurfaceFormat({a2b10, bgra, scrgb}, true);
  EXPECT_EQ(c.format.format, VK_FORMAT_R16G16B16A16_SFLOAT);
  EXPECT_TRUE(c.hdr);
  EXPECT_FALSE(ChooseSurfaceFormat({a2b10, bgra, scrgb}, false).hdr);
  EXPECT_FALSE(ChooseSurfaceFormat({a2b10, bgra}, true).hdr);
}

TEST(SwapchainChoice, HdrIsAttemptedOnlyWhenWantedWithTheExtension) {
  // The first three rows vary the screen and the force switch. The last two show that neither
  // helps without the extension or the wish for HDR.
  const struct {
    bool wanted, extension, screen, forced, attempted;
  } cases[] = {
      {true, true, false, true, true},   {true, true, true, false, true},
      {true, true, false, false, false}, {true, false, true, true, false},
      {false, true, true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HdrAttempted(c.wanted, c.extension, c.screen, c.forced), c.attempted);
}

// The list has FIFO first and immediate last, so the results follow the function's preference and
// not the list's order. `vsync` starts false, so finding it true proves that it was written.
TEST(SwapchainChoice, PresentModes) {
  bool vsync = false;
  const std::vector<VkPresentModeKHR> all{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                                          VK_PRESENT_MODE_IMMEDIATE_KHR};
  EXPECT_EQ(ChoosePresentMode(true, false, all, &vsync), VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_TRUE(vsync);
  EXPECT_EQ(ChoosePresentMode(true, true, all, &vsync), VK_PRESENT_MODE_IMMEDIATE_KHR);
  EXPECT_FALSE(vsync);
  EXPECT_EQ(ChoosePresentMode(false, false, {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
                              &vsync),
            VK_PRESENT_MODE_MAILBOX_KHR);
  EXPECT_EQ(ChoosePresentMode(false, false, {VK_PRESENT_MODE_FIFO_KHR}, &vsync),
            VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_FALSE(vsync);
}

TEST(SamplerLimits, BudgetAndKeptNumber) {
  // 128 and 129 lie on either side of the threshold. Two thirds round down, 64 to 42 and 65 to 43,
  // and the large rows reach the cap of 3000.
  const struct {
    uint32_t max, budget, kept;
  } cases[] = {{4000, 3936, 2624},       {128, 64, 42}, {129, 65, 43},
               {1048576, 1048512, 3000}, {0, 64, 42},   {UINT32_MAX, UINT32_MAX - 64, 3000}};
  for (const auto& c : cases) {
    const SamplerLimits limits = SamplerLimitsFor(c.max);
    EXPECT_EQ(limits.budget, c.budget) << c.max;
    EXPECT_EQ(limits.kept, c.kept) << c.max;
  }
}

TEST(SampleCount, HalvedUntilSupported) {
  EXPECT_EQ(SupportedSampleCount(8, 1 | 2 | 4), 4u);
  EXPECT_EQ(SupportedSampleCount(16, 1 | 2 | 4 | 8), 8u);
  EXPECT_EQ(SupportedSampleCount(6, 1 | 2 | 4 | 8), 4u);
  // The count only ever goes down: 4 is supported, but a wanted 2 that is not falls to 1.
  EXPECT_EQ(SupportedSampleCount(2, 1 | 4), 1u);
  EXPECT_EQ(SupportedSampleCount(1, 1 | 2 | 4 | 8), 1u);
  EXPECT_EQ(SupportedSampleCount(4, 1), 1u);
}

// The card's limits through a fake properties entry: no device is needed.
VkSampleCountFlags stencil_counts = 0;
// File-wide because the fake is a plain function pointer and has no other way to receive values.
VkSampleCountFlags colour_counts = 0;

// Colour and depth share one set of counts, so a test can make stencil alone the limit.
void FakeProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* p) {
  *p = {};
  p->limits.framebufferColorSampleCounts = colour_counts;
  p->limits.framebufferDepthSampleCounts = colour_counts;
  p->limits.framebufferStencilSampleCounts = stencil_counts;
}

TEST(MemoryTypes, TheReadbackBufferPrefersCachedMemoryAndRingsTakeTheFirstCoherent) {
  constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  VkPhysicalDeviceMemoryProperties properties{};
  // The index in this list is the bit in the masks below: 0x17 leaves out type 3, and 0x13 allows
  // only types 0, 1 and 4.
  const VkMemoryPropertyFlags types[] = {kLocal, kVisible | kCached, kVisible | kCoherent,
                                         kVisible | kCoherent | kCached,
                                         kLocal | kVisible | kCoherent};
  properties.memoryTypeCount = 5;
  for (uint32_t i = 0; i < 5; ++i) properties.memoryTypes[i].propertyFlags = types[i];
  // Type 2 comes earlier and is coherent, but type 3 is cached as well and wins.
  EXPECT_EQ(ReadbackMemoryType(properties, 0x1F), 3);
  // Without the cached type allowed: the first coherent one.
  EXPECT_EQ(ReadbackMemoryType(properties, 0x17), 2);
  EXPECT_EQ(ReadbackMemoryType(properties, 0x13), 4);
  // Cached alone is not enough.
  EXPECT_EQ(ReadbackMemoryType(properties, 0x03), -1);
  EXPECT_EQ(FirstMemoryType(properties, 0x1F, kVisible | kCoherent), 2);
  EXPECT_EQ(FirstMemoryType(properties, 0x13, kVisible | kCoherent), 4);
  EXPECT_EQ(FirstMemoryType(properties, 0x01, kVisible), -1);
}

// "01" is off and "yes" is on: the leading zero decides, not the number's value.
TEST(PerfSwitch, OnWhenSetAndNotStartingWithZero) {
  EXPECT_FALSE(PerfSwitchValueOn(nullptr));
  EXPECT_FALSE(PerfSwitchValueOn(""));
  EXPECT_FALSE(PerfSwitchValueOn("0"));
  EXPECT_FALSE(PerfSwitchValueOn("01"));
  EXPECT_TRUE(PerfSwitchValueOn("1"));
  EXPECT_TRUE(PerfSwitchValueOn("yes"));
}

class ChooseSampleCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Vk().vkGetPhysicalDeviceProperties = &FakeProperties;
    // Only a non-null number; the fake never looks at it.
    backend_.physical_device = reinterpret_cast<VkPhysicalDevice>(uintptr_t{0x1000});
  }
  // Runs before the members are destroyed, so the backend's destructor finds a null device handle
  // and the shared table no longer holds the fake.
  void TearDown() override {
    backend_.physical_device = VK_NULL_HANDLE;
    Vk().vkGetPhysicalDeviceProperties = nullptr;
  }
  // Declared before the backend, so it is built first and outlives it.
  app::testing::LogCapture log_{1};
  VkBackend backend_;
};

// The counts common to colour and stencil are 1, 2 and 4, so the wanted 8 is halved once. The
// second call gives the same answer without a second line.
TEST_F(ChooseSampleCountTest, EightWithStencilUpToFourGivesFourOnceLogged) {
  colour_counts = 1 | 2 | 4 | 8;
  stencil_counts = 1 | 2 | 4;
  settings::Get().graphics_anti_aliasing = 8;
  EXPECT_EQ(backend_.ChooseSampleCount(), 4u);
  EXPECT_EQ(backend_.ChooseSampleCount(), 4u);
  EXPECT_EQ(log_.Count("vulkan: anti-aliasing 4x (8x is not supported by this graphics card)\n"),
            1u);
  settings::Get().graphics_anti_aliasing = 0;
  EXPECT_EQ(backend_.ChooseSampleCount(), 1u);
}

// Three calls leave one line in the log, and the fallback to one sample is not reported as "1x".
TEST_F(ChooseSampleCountTest, OneSampleOnlySaysSoOnce) {
  colour_counts = stencil_counts = 1;
  settings::Get().graphics_anti_aliasing = 4;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend_.ChooseSampleCount(), 1u);
  EXPECT_EQ(log_.Count("vulkan: anti-aliasing is not supported by this graphics card\n"), 1u);
  EXPECT_FALSE(log_.Has("vulkan: anti-aliasing 1x"));
}

}  // namespace
}  // namespace qv::gpu::choices_test
