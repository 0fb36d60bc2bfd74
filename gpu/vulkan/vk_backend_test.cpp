/*
 * Drives the renderer's start and release from outside and checks the error text, the log and the
 * backend's fields after each run. Successful starts run on the real software driver, while
 * failures and card choices come from FakeVulkan, which replaces single Vulkan entries or the
 * whole card list. Fakes, settings and shell services have to be in place before the start reads
 * them, except where a test changes the shared function table afterwards to steer a later
 * MakeSwapchain. Callbacks handed to the fakes are plain function pointers without captures, so
 * their state lives in statics. The failure tests share one rule: the reason is kept and logged,
 * and no Vulkan object stays behind.
 */
#include "gpu/vulkan/vk_backend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/main_window.h"
#include "base/settings/settings.h"
#include "gpu/state/backend_factory.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/probe.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/fake_vulkan.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "platform/testing/fake_window_system.h"

namespace qv::gpu::vk_backend_test {
namespace {

using testing::FakeCard;
using testing::FakeVulkan;

// Adds two checks to the shared fixture, which supplies the captured log (log_), the backend under
// test (backend_) and StartBackend. The parameterised suites below derive from it to reuse both
// checks.
class VkStart : public testing::VkFixture {
 protected:
  // Each needle found after the one before it.
  void ExpectInOrder(const std::vector<std::string>& lines) {
    const std::string text = log_.Text();
    size_t at = 0;
    for (const std::string& line : lines) {
      // The search resumes behind the previous hit, so two lines in swapped order fail even though
      // both are in the log. A fatal failure here leaves this helper but not the test that called
      // it.
      const size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n"
                                          << text;
      at = found + line.size();
    }
  }

  // Expects backend_ to be set and not yet started. The reason is compared as a whole string, so a
  // text that merely contains it does not pass, and the log must hold the same text after the
  // "vulkan: " prefix.
  void ExpectFailedWith(const std::string& reason) {
    EXPECT_FALSE(backend_->Start(640, 480));
    // A null error text would make the std::string below undefined, so the helper stops here in
    // that case.
    ASSERT_NE(backend_->StartError(), nullptr);
    EXPECT_EQ(std::string(backend_->StartError()), reason);
    EXPECT_TRUE(log_.Has("vulkan: " + reason + "\n")) << log_.Text();
    // The look for leftovers happens while the backend object is still alive, so it is the failed
    // start that must have released everything, not the destructor.
    testing::ExpectNoVulkanObject(*backend_);
  }
};

TEST_F(VkStart, ComesUpOnLavapipeAndLeavesTheLayerSilentWhenDestroyed) {
  InstallVulkanBackend({});
  // Goes through the installed factory instead of constructing VkBackend directly, so the
  // installation is tested too. The cast then gives access to the concrete fields.
  std::unique_ptr<Backend> made = MakeVkBackend();
  auto* vk = dynamic_cast<VkBackend*>(made.get());
  ASSERT_NE(vk, nullptr);
  ASSERT_TRUE(vk->Start(640, 480)) << vk->error;
  EXPECT_EQ(vk->StartError(), nullptr);
  EXPECT_TRUE(vk->validation_on);
  EXPECT_TRUE(vk->dynamic_rendering_on);
  EXPECT_EQ(vk->depth_format, VK_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(vk->extent_width, 640u);
  EXPECT_EQ(vk->extent_height, 480u);
  EXPECT_FALSE(vk->swapchain_views.empty());
  // One semaphore belongs to each swapchain image, not to each of the two frame slots.
  EXPECT_EQ(vk->swapchain_semaphores.size(), vk->swapchain_images.size());
  EXPECT_GE(vk->upload_alignment, 16u);
  // The start refilled the instance entries from its own instance.
  EXPECT_EQ(Vk().instance, vk->instance);
  // Destroyed before the log is read, so that whatever the validation layer says about the
  // teardown is covered by the last check of this test.
  made.reset();
  // The card's line is looked for in two pieces, its name and its API version, because the text
  // between them depends on the installed driver.
  ExpectInOrder({"vulkan: validation layer on (1)\n", "vulkan: llvmpipe", ", Vulkan 1.3.",
                 "vulkan: limits: ", "vulkan: dynamic rendering on, timeline semaphores on\n",
                 "vulkan: swapchain 640x480, ", "vulkan: depth buffers D24S8\n",
                 "vulkan: ready\n"});
  EXPECT_FALSE(log_.Has("vulkan validation:")) << log_.Text();
}

// The function table behind Vk() is shared by the probe and the backend. After a probe, the start
// must leave the table with its own instance, since entries belonging to another instance must not
// be used with it.
TEST_F(VkStart, RefillsTheInstanceEntriesAfterTheProbe) {
  EXPECT_TRUE(ProbeVulkanCards());
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_EQ(Vk().instance, backend_->instance);
  EXPECT_NE(Vk().vkCreateDevice, nullptr);
}

TEST_F(VkStart, ReleasingTwiceDoesNothingMore) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  backend_->ReleaseAll();
  testing::ExpectNoVulkanObject(*backend_);
  // The first release has to reset every handle it destroys, otherwise this call would destroy
  // them a second time. A release is not a failure either, so the error text stays null.
  backend_->ReleaseAll();
  testing::ExpectNoVulkanObject(*backend_);
  EXPECT_EQ(backend_->StartError(), nullptr);
}

// Uses no fixture and never starts the backend, so these are the values before any card is known:
// 3000 samplers kept, a budget of 3936 and an alignment of 256. The destructor must cope with an
// object that holds no Vulkan handle.
TEST(VkBackendObject, MadeAndDestroyedWithoutAStart) {
  auto backend = std::make_unique<VkBackend>();
  EXPECT_EQ(backend->StartError(), nullptr);
  EXPECT_EQ(backend->samples, 1u);
  EXPECT_EQ(backend->texture_cache.samplers_kept(), 3000u);
  EXPECT_EQ(backend->texture_cache.sampler_budget(), 3936u);
  EXPECT_EQ(backend->depth_format, VK_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(backend->width, 640u);
  EXPECT_EQ(backend->height, 480u);
  EXPECT_EQ(backend->upload_alignment, 256u);
  EXPECT_TRUE(backend->vsync_in_force);
  testing::ExpectNoVulkanObject(*backend);
  backend.reset();
}

// Each start step failing through a fake: its text, its log line, and nothing left.
struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. It runs before the
  // backend is made and sets up the one fault of its row.
  void (*arrange)(FakeVulkan& fake);
  // The complete text expected from StartError, not a part of it.
  const char* reason;
};

class VkStartFailure : public VkStart, public ::testing::WithParamInterface<FailureCase> {};

// The fake is a local and ends before backend_, which is a fixture member. Everything about the
// failed start is therefore checked while the fake is still in place.
TEST_P(VkStartFailure, LeavesItsReasonAndNoVulkanObject) {
  FakeVulkan fake;
  GetParam().arrange(fake);
  backend_ = std::make_unique<VkBackend>();
  ExpectFailedWith(GetParam().reason);
}

// A row changes just the entries it names. A null answer stands for an entry that does not exist:
// a loader without vkEnumerateInstanceVersion counts as Vulkan 1.0, and a null vkGetDeviceProcAddr
// or vkCmdPipelineBarrier makes the loading of its group of functions fail.
INSTANTIATE_TEST_SUITE_P(
    Steps, VkStartFailure,
    ::testing::Values(
        FailureCase{"Instance",
                    [](FakeVulkan& fake) {
                      // The unary plus turns the lambda into a function pointer with the signature
                      // of the Vulkan entry, here and in the rows below.
                      fake.Answer(
                          "vkCreateInstance",
                          +[](const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                              VkInstance*) { return VK_ERROR_INCOMPATIBLE_DRIVER; });
                    },
                    "vkCreateInstance failed (VK_ERROR_INCOMPATIBLE_DRIVER)"},
        FailureCase{"LoaderVersion",
                    [](FakeVulkan& fake) { fake.AnswerRaw("vkEnumerateInstanceVersion", nullptr); },
                    "the Vulkan loader is 1.0, 1.2 is needed"},
        FailureCase{"InstanceFunctions",
                    [](FakeVulkan& fake) { fake.AnswerRaw("vkGetDeviceProcAddr", nullptr); },
                    "the instance functions could not be loaded"},
        FailureCase{"Device",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreateDevice", +[](VkPhysicalDevice, const VkDeviceCreateInfo*,
                                                const VkAllocationCallbacks*, VkDevice*) {
                            return VK_ERROR_INITIALIZATION_FAILED;
                          });
                    },
                    "vkCreateDevice failed (VK_ERROR_INITIALIZATION_FAILED)"},
        FailureCase{"DeviceFunctions",
                    [](FakeVulkan& fake) { fake.AnswerRaw("vkCmdPipelineBarrier", nullptr); },
                    "the device functions could not be loaded"},
        FailureCase{"Swapchain",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreateSwapchainKHR",
                          +[](VkDevice, const VkSwapchainCreateInfoKHR*,
                              const VkAllocationCallbacks*,
                              VkSwapchainKHR*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
                    },
                    "vkCreateSwapchainKHR failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)"},
        FailureCase{"Fence",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreateFence",
                          +[](VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*,
                              VkFence*) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
                    },
                    "vkCreateFence failed (VK_ERROR_OUT_OF_HOST_MEMORY)"},
        FailureCase{"DepthFormat",
                    [](FakeVulkan& fake) {
                      // Every format is reported without any feature, so no depth format can be
                      // accepted, neither D24S8 nor the D32S8 fallback.
                      fake.Answer(
                          "vkGetPhysicalDeviceFormatProperties",
                          +[](VkPhysicalDevice, VkFormat, VkFormatProperties* p) { *p = {}; });
                    },
                    "no depth and stencil format the card can draw into"},
        FailureCase{"UploadRingWithoutCoherentMemory",
                    [](FakeVulkan& fake) {
                      // The real memory types are kept and lose nothing but the coherent flag.
                      // Host-visible memory may thus still be there, yet the start has to refuse
                      // it for the upload ring.
                      fake.Answer(
                          "vkGetPhysicalDeviceMemoryProperties",
                          +[](VkPhysicalDevice device, VkPhysicalDeviceMemoryProperties* p) {
                            FakeVulkan::RealAs<PFN_vkGetPhysicalDeviceMemoryProperties>(
                                "vkGetPhysicalDeviceMemoryProperties")(device, p);
                            for (uint32_t i = 0; i < p->memoryTypeCount; ++i)
                              p->memoryTypes[i].propertyFlags &=
                                  ~VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_HOST_COHERENT_BIT};
                          });
                    },
                    "the upload ring could not be made"},
        FailureCase{"DescriptorPool",
                    [](FakeVulkan& fake) {
                      // The text expected for this step is the bare name of the call, without the
                      // result in brackets that most other rows have.
                      fake.Answer(
                          "vkCreateDescriptorPool",
                          +[](VkDevice, const VkDescriptorPoolCreateInfo*,
                              const VkAllocationCallbacks*,
                              VkDescriptorPool*) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
                    },
                    "vkCreateDescriptorPool"},
        FailureCase{"SetLayout",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreateDescriptorSetLayout",
                          +[](VkDevice, const VkDescriptorSetLayoutCreateInfo*,
                              const VkAllocationCallbacks*,
                              VkDescriptorSetLayout*) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
                    },
                    "vkCreateDescriptorSetLayout failed (VK_ERROR_OUT_OF_HOST_MEMORY)"},
        FailureCase{"PipelineLayout",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreatePipelineLayout",
                          +[](VkDevice, const VkPipelineLayoutCreateInfo*,
                              const VkAllocationCallbacks*,
                              VkPipelineLayout*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
                    },
                    "vkCreatePipelineLayout failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)"},
        FailureCase{"ThirdEmptyTexture",
                    [](FakeVulkan& fake) {
                      fake.Answer(
                          "vkCreateImage",
                          +[](VkDevice on, const VkImageCreateInfo* create,
                              const VkAllocationCallbacks* callbacks, VkImage* made_image) {
                            static int made = 0;
                            if (++made == 3) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
                            return FakeVulkan::RealAs<PFN_vkCreateImage>("vkCreateImage")(
                                on, create, callbacks, made_image);
                          });
                    },
                    "the empty stage textures could not be made"},
        FailureCase{"Sampler",
                    [](FakeVulkan& fake) {
                      // This result code appears in the text as the word VkResult instead of its
                      // own name, so the row also pins down how an unnamed code is printed.
                      fake.Answer(
                          "vkCreateSampler",
                          +[](VkDevice, const VkSamplerCreateInfo*, const VkAllocationCallbacks*,
                              VkSampler*) { return VK_ERROR_TOO_MANY_OBJECTS; });
                    },
                    "vkCreateSampler failed (VkResult)"},
        FailureCase{"NoCards", [](FakeVulkan& fake) { testing::UseFakeCards(fake, {}); },
                    "no Vulkan graphics card"},
        FailureCase{"AllCardsSkipped",
                    [](FakeVulkan& fake) {
                      // Both cards are refused for different reasons: the first for its API
                      // version, 1.1 where 1.2 is needed, the second for its extension list. The
                      // error text carries the reason of the card listed first.
                      FakeCard old{"Old Card"};
                      old.api = VK_API_VERSION_1_1;
                      FakeCard no_dynamic{"Plain Card"};
                      no_dynamic.extensions = {"VK_KHR_swapchain"};
                      testing::UseFakeCards(fake, {old, no_dynamic});
                    },
                    "Old Card: Vulkan 1.2 is needed"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(VkStart, FailsWithoutAGameWindow) {
  app::SetMainWindow(nullptr);
  backend_ = std::make_unique<VkBackend>();
  ExpectFailedWith("there is no game window");
}

TEST_F(VkStart, AFailedSurfaceReleasesTheInstanceWithoutADeviceCall) {
  FakeVulkan fake;
  // Counts the requests for the card list. The surface is made before any card is looked at, so a
  // failed surface must leave the count at 0.
  static int enumerations = 0;
  fake.Answer(
      "vkEnumeratePhysicalDevices", +[](VkInstance, uint32_t* count, VkPhysicalDevice*) {
        ++enumerations;
        *count = 0;
        return VK_SUCCESS;
      });
  // Has to be alive during the start, because this window system is what refuses the surface.
  app::testing::FakeWindowSystem windows;
  backend_ = std::make_unique<VkBackend>();
  ExpectFailedWith("SDL_Vulkan_CreateSurface failed (the fake window system makes no surfaces)");
  EXPECT_EQ(enumerations, 0);
}

// The cards by the fixed rule: the first failure after the choice names the chosen card.
struct ChoiceCase {
  const char* name;
  // In the order in which the driver lists them, which decides between cards of equal score.
  std::vector<FakeCard> cards;
  // The name of the expected card as it stands in the log line.
  const char* chosen;
};

class VkDeviceChoice : public VkStart, public ::testing::WithParamInterface<ChoiceCase> {};

// The chosen card cannot be read from the backend after a failed start, so it is read from the
// log. Making the device fails on purpose: by then the choice has been made and logged, and no
// fake card is used as a real device.
TEST_P(VkDeviceChoice, TakesTheBestScoreFirstListed) {
  FakeVulkan fake;
  testing::UseFakeCards(fake, GetParam().cards);
  fake.Answer(
      "vkCreateDevice",
      +[](VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice*) {
        return VK_ERROR_INITIALIZATION_FAILED;
      });
  backend_ = std::make_unique<VkBackend>();
  ExpectFailedWith("vkCreateDevice failed (VK_ERROR_INITIALIZATION_FAILED)");
  EXPECT_TRUE(
      log_.Has(std::string("vulkan: ") + GetParam().chosen + ", Vulkan 1.3.0, driver 00001234\n"))
      << log_.Text();
  EXPECT_TRUE(
      log_.Has("vulkan: limits: 4096 memory allocations, 4000 samplers (2624 kept for draws)"));
  // The fake cards ask for 4-byte constant offsets.
  EXPECT_EQ(backend_->upload_alignment, 16u);
}

// Equal cards: the second must not replace the first on an equal score.
ChoiceCase TwoDiscrete() {
  return {"TwoDiscrete", {FakeCard{"First"}, FakeCard{"Second"}}, "First"};
}
// The better card is listed second, so a rule that simply took the first usable card would fail
// here.
ChoiceCase IntegratedFirst() {
  FakeCard integrated{"Integrated"};
  integrated.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
  return {"IntegratedBeforeDiscrete", {integrated, FakeCard{"Discrete"}}, "Discrete"};
}
// The first card lacks dynamic rendering, so it is left out before any scores matter, and even a
// software card wins against it.
ChoiceCase NewWithoutExtension() {
  FakeCard no_dynamic{"No Dynamic"};
  no_dynamic.extensions = {"VK_KHR_swapchain"};
  FakeCard cpu{"Software"};
  cpu.type = VK_PHYSICAL_DEVICE_TYPE_CPU;
  return {"NewCardWithoutDynamicRenderingSkipped", {no_dynamic, cpu}, "Software"};
}

INSTANTIATE_TEST_SUITE_P(Cards, VkDeviceChoice,
                         ::testing::Values(TwoDiscrete(), IntegratedFirst(), NewWithoutExtension()),
                         [](const ::testing::TestParamInfo<ChoiceCase>& param) {
                           return param.param.name;
                         });

TEST_F(VkStart, ASkippedCardIsLoggedWithItsReason) {
  FakeVulkan fake;
  FakeCard no_dynamic{"No Dynamic"};
  no_dynamic.extensions = {"VK_KHR_swapchain"};
  FakeCard no_queue{"No Queue"};
  // This card has no queue that can present to the window. Being second, its reason goes to the
  // log while the error text names the first card.
  no_queue.presents = false;
  testing::UseFakeCards(fake, {no_dynamic, no_queue});
  backend_ = std::make_unique<VkBackend>();
  ExpectFailedWith("No Dynamic: no dynamic rendering (VK_KHR_dynamic_rendering)");
  EXPECT_TRUE(
      log_.Has("vulkan: No Queue skipped: no queue that draws and presents to the game window\n"));
}

// A minimised window has no swapchain; the next call with an area makes one.
TEST_F(VkStart, AMinimisedWindowHasNoSwapchainUntilRestored) {
  FakeVulkan fake;
  // Read by the fake at each query, so the test can minimise and restore the window while the
  // backend runs.
  static bool minimised = false;
  fake.Answer(
      "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
      +[](VkPhysicalDevice device, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* caps) {
        const VkResult result = FakeVulkan::RealAs<PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR>(
            "vkGetPhysicalDeviceSurfaceCapabilitiesKHR")(device, surface, caps);
        // Just the width becomes 0. A size of 0 x 480 has no area, so one zero side is enough to
        // count as minimised.
        if (minimised) caps->currentExtent = {0, 480};
        return result;
      });
  ASSERT_TRUE(StartBackend()) << backend_->error;
  minimised = true;
  // A window without area is no failure: the call succeeds, drops the old swapchain and its views,
  // and still stores the extent it was given.
  EXPECT_TRUE(backend_->MakeSwapchain());
  EXPECT_EQ(backend_->swapchain, VK_NULL_HANDLE);
  EXPECT_TRUE(backend_->swapchain_views.empty());
  EXPECT_EQ(backend_->extent_width, 0u);
  EXPECT_EQ(backend_->extent_height, 480u);
  minimised = false;
  EXPECT_TRUE(backend_->MakeSwapchain());
  EXPECT_NE(backend_->swapchain, VK_NULL_HANDLE);
  EXPECT_EQ(backend_->extent_width, 640u);
}

TEST_F(VkStart, FastForwardPresentsWithoutVsync) {
  // The guest clock reports fast forward. That must win over the v-sync setting switched on in the
  // next line.
  InstallVulkanBackend({.guest_clock_fast = +[] { return true; }});
  settings::Get().display_vsync = true;
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_FALSE(backend_->vsync_in_force);
  EXPECT_FALSE(log_.Has(" images, v-sync\n")) << log_.Text();
  // Which of the two modes is taken depends on what the surface offers, so either one passes.
  EXPECT_TRUE(log_.Has(" images, immediate\n") || log_.Has(" images, mailbox\n")) << log_.Text();
  // The installed services outlive this test, so the defaults are put back for the tests that
  // follow.
  InstallVulkanBackend({});
}

TEST_F(VkStart, TheColourLookAndRenderScaleComeFromTheShell) {
  static std::atomic<int32_t> look{0};
  InstallVulkanBackend(
      {.render_scale = +[](uint32_t h) { return h == 480 ? 2.0f : 1.0f; }, .colour_look = &look});
  // A setting of 7 must reach the shell's value as 3, so the start does not pass the number on as
  // it stands.
  settings::Get().graphics_colour_look = 7;
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_EQ(look.load(), 3);
  // The shell's function gives 2.0 for 480 and 1.0 for anything else, so this also proves that it
  // was asked with the height and not with the width of 640.
  EXPECT_EQ(backend_->render_scale, 2.0f);
  InstallVulkanBackend({});
}

TEST_F(VkStart, ChoosesD32S8WhenD24S8CannotBeDrawnInto) {
  FakeVulkan fake;
  fake.Answer(
      "vkGetPhysicalDeviceFormatProperties",
      +[](VkPhysicalDevice device, VkFormat format, VkFormatProperties* properties) {
        FakeVulkan::RealAs<PFN_vkGetPhysicalDeviceFormatProperties>(
            "vkGetPhysicalDeviceFormatProperties")(device, format, properties);
        // Other formats keep the driver's real answer, so the start can fall back to the second
        // choice instead of failing.
        if (format == VK_FORMAT_D24_UNORM_S8_UINT) *properties = {};
      });
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_EQ(backend_->depth_format, VK_FORMAT_D32_SFLOAT_S8_UINT);
  EXPECT_TRUE(log_.Has("vulkan: depth buffers D32S8\n"));
}

// The surface's formats and the swapchain's creation through fakes, after a real start.
VkFormat asked_format = VK_FORMAT_UNDEFINED;

// Writes straight into the shared function table, so it must be called after the start, which
// fills that table. From then on each swapchain creation fails, after noting the format that was
// asked for.
void FakeHdrSurface() {
  Vk().vkGetPhysicalDeviceSurfaceFormatsKHR =
      +[](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* formats) {
        const VkSurfaceFormatKHR offered[] = {
            {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
            {VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT}};
        // Vulkan callers ask twice, first with a null array for the count and then for the
        // entries, so the copy is skipped on the first call.
        if (formats != nullptr) std::copy(offered, offered + 2, formats);
        *count = 2;
        return VK_SUCCESS;
      };
  Vk().vkCreateSwapchainKHR = +[](VkDevice, const VkSwapchainCreateInfoKHR* info,
                                  const VkAllocationCallbacks*, VkSwapchainKHR*) {
    // The requested format is all the tests need. Failing right after it avoids a real swapchain
    // in a format the window may not support.
    asked_format = info->imageFormat;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  };
}

TEST_F(VkStart, HdrWithTheForceSwitchOnAScreenThatReportsNone) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  setenv("XBE_HDR_FORCE", "1", 1);
  settings::Get().graphics_hdr = true;
  // Set by hand, so that the HDR path is open whatever the start found on this machine.
  backend_->colour_space_on = true;
  FakeHdrSurface();
  EXPECT_FALSE(backend_->MakeSwapchain());
  EXPECT_EQ(asked_format, VK_FORMAT_R16G16B16A16_SFLOAT);
  // The HDR decision is made before the swapchain is created and stays in the field even though
  // the creation fails.
  EXPECT_TRUE(backend_->hdr_on);
  EXPECT_EQ(backend_->error, "vkCreateSwapchainKHR failed (VK_ERROR_OUT_OF_HOST_MEMORY)");
  // A reported peak of 0 is not used as the limit for highlights, which stays at 1000.
  EXPECT_TRUE(
      log_.Has("vulkan: HDR on (the screen reports a peak of 0 nits; highlights up to "
               "1000, paper white 200)\n"))
      << log_.Text();
  EXPECT_EQ(backend_->swapchain, VK_NULL_HANDLE);
}

TEST_F(VkStart, HdrWantedWithoutTheSwitchGivesTheNormalPictureSaidOnce) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  settings::Get().graphics_hdr = true;
  backend_->colour_space_on = true;
  FakeHdrSurface();
  EXPECT_FALSE(backend_->MakeSwapchain());
  // The second call repeats the same decision. The count of 1 below shows that the message is not
  // written again.
  EXPECT_FALSE(backend_->MakeSwapchain());
  EXPECT_EQ(asked_format, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_FALSE(backend_->hdr_on);
  EXPECT_EQ(log_.Count("vulkan: HDR is on in the settings, but this screen has HDR off (or none): "
                       "the normal picture\n"),
            1u);
}

// The fixture's watch is real: an object left at the device's end is an error of the layer.
TEST_F(VkStart, TheLayerReportsAnObjectLeftBehind) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore left = VK_NULL_HANDLE;
  // Made directly through the table, so the backend does not know this semaphore and cannot
  // release it. It is still there when ReleaseAll destroys the device, which the layer must
  // report.
  ASSERT_EQ(Vk().vkCreateSemaphore(backend_->device, &info, nullptr, &left), VK_SUCCESS);
  backend_->ReleaseAll();
  EXPECT_FALSE(ValidationErrors().empty());
  // The expected error is taken off the list so that it does not count as a real one afterwards.
  ValidationErrors().clear();
}

struct SamplesCase {
  const char* name;
  // The value of the anti-aliasing setting, as opposed to the count the backend ends up with in
  // the next field.
  int32_t wanted;
  uint32_t samples;
  const char* line;
};

class VkSamplesOnLavapipe : public VkStart, public ::testing::WithParamInterface<SamplesCase> {};

TEST_P(VkSamplesOnLavapipe, AreWhatTheCardSupports) {
  // Has to be set before the start, which picks the sample count.
  settings::Get().graphics_anti_aliasing = GetParam().wanted;
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_EQ(backend_->samples, GetParam().samples);
  EXPECT_TRUE(log_.Has(GetParam().line)) << log_.Text();
}

// The software driver takes 4 samples but not 2. A wish for 2 falls to 1 and is not raised to 4,
// and the log then says that anti-aliasing is not supported.
INSTANTIATE_TEST_SUITE_P(
    Settings, VkSamplesOnLavapipe,
    ::testing::Values(SamplesCase{"FourGivesFour", 4, 4, "vulkan: anti-aliasing 4x\n"},
                      SamplesCase{
                          "TwoGivesOne", 2, 1,
                          "vulkan: anti-aliasing is not supported by this graphics card\n"}),
    [](const ::testing::TestParamInfo<SamplesCase>& param) { return param.param.name; });

}  // namespace
}  // namespace qv::gpu::vk_backend_test
