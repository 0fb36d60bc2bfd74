/*
 * Tests the Vulkan present from its arithmetic to pixels read back from an X window. The first
 * tests call the placement and parameter functions directly; the rest run a backend on lavapipe
 * through one fixture, whose Start puts fakes for acquire and present into the function table. A
 * test queues results in acquire_script or present_script, calls Present and then checks log
 * lines, counters and the recorded present ids. Scripts, recordings, fake clock and guest memory
 * are globals, so the fixture's SetUp resets them. Settings that the backend reads at its start
 * must be changed between SetUp and Start.
 */
#include "gpu/vulkan/present.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "base/hooks/display.h"
#include "base/hooks/frame_info.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/picture_width.h"
#include "gpu/shadergen/pass_texts.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

namespace qv::gpu::present_test {
namespace {

using testing::Guest;
using testing::GuestPixels;

// The plain decisions.

TEST(PicturePlacement, ShrinksOnlyAboveOnePercentAndCountsTaps) {
  struct Case {
    uint32_t screen_width, screen_height;
    float aspect;
    uint32_t drawn_width, drawn_height;
    bool downscale;
    uint32_t width, height, taps;
  };
  // Rows two and three sit on either side of the limit: 10100 / 10000 is 1.01 and not above it,
  // 10101 is, and its 1.0101 - 0.01 rounds up to 2 taps. The last row enlarges, 640 to 960, where
  // the taps stop at 1.
  const Case cases[] = {
      // A 4:3 picture drawn at 1920 x 1440 on a 1080-line screen: 2 x 2 taps.
      {1920, 1080, 4.0f / 3.0f, 1920, 1440, true, 1440, 1080, 2},
      {10000, 7500, 4.0f / 3.0f, 10100, 7500, false, 10000, 7500, 1},
      {10000, 7500, 4.0f / 3.0f, 10101, 7500, true, 10000, 7500, 2},
      // 2.005 times still takes 2 x 2.
      {1000, 750, 4.0f / 3.0f, 2005, 1500, true, 1000, 750, 2},
      {1280, 720, 4.0f / 3.0f, 640, 480, false, 960, 720, 1},
  };
  for (const Case& c : cases) {
    const PicturePlacement place = PlacePicture(c.screen_width, c.screen_height, c.aspect,
                                                c.drawn_width, c.drawn_height, 1.0f);
    SCOPED_TRACE(c.drawn_width);
    EXPECT_EQ(place.downscale, c.downscale);
    EXPECT_EQ(place.downscale_width, c.width);
    EXPECT_EQ(place.downscale_height, c.height);
    EXPECT_EQ(place.taps, c.taps);
    EXPECT_FALSE(place.bands);
  }
  EXPECT_NEAR(PlacePicture(1920, 1080, 4.0f / 3.0f, 1920, 1440, 1.0f).ratio, 1.3333f, 1e-3f);
}

TEST(PicturePlacement, CentresAFlippedViewportAndCutsBandsForANarrowFrame) {
  const PicturePlacement four_three = PlacePicture(1280, 720, 4.0f / 3.0f, 640, 480, 1.0f);
  EXPECT_FLOAT_EQ(four_three.viewport[0], 160.0f);
  EXPECT_FLOAT_EQ(four_three.viewport[1], 720.0f);
  EXPECT_NEAR(four_three.viewport[2], 960.0f, 1e-3f);
  EXPECT_NEAR(four_three.viewport[3], -720.0f, 1e-3f);

  const PicturePlacement half = PlacePicture(1920, 1080, 16.0f / 9.0f, 1920, 1080, 0.5f);
  EXPECT_TRUE(half.bands);
  EXPECT_EQ(half.left, 480u);
  EXPECT_EQ(half.right, 1440u);
  // 0.9995 lies above the 0.999 that counts as full width. Without that limit the right edge would
  // be trunc(1919.52) = 1919 and one column would go black.
  EXPECT_FALSE(PlacePicture(1920, 1080, 16.0f / 9.0f, 1920, 1080, 0.9995f).bands);
}

TEST(PresentParams, ClampTheHdrLevelsAndKeepTheLookOffAtLookZero) {
  settings::ResetForTest();
  settings::Settings& s = settings::Get();
  // Both levels lie outside their ranges: paper white 40 becomes 80, so hdr[1] is 80 / 80, and
  // peak 20000 becomes 10000, so hdr[2] is 10000 / 80 = 125. Sharpening 150 likewise ends at 1.
  s.graphics_hdr_paper_white = 40;
  s.graphics_hdr_peak = 20000;
  s.graphics_look_strength = 100;
  s.graphics_sharpening = 150;
  std::atomic<int32_t> look{0};
  VkShellServices services;
  services.colour_look = &look;
  InstallVulkanBackend(services);

  ScreenPassParams params;
  MakeFinalPictureParams(params, 640, 480, true, true);
  EXPECT_EQ(params.hdr[0], 1.0f);
  EXPECT_EQ(params.hdr[1], 1.0f);
  EXPECT_EQ(params.hdr[2], 125.0f);
  EXPECT_EQ(params.hdr[3], 0.0f);
  EXPECT_EQ(params.opts[0], 1.0f);
  EXPECT_EQ(params.opts[1], 0.0f);
  EXPECT_EQ(params.opts[2], 1.0f);
  EXPECT_EQ(params.sharp[0], 1.0f);
  EXPECT_FLOAT_EQ(params.sharp[1], 1.0f / 640.0f);
  EXPECT_EQ(params.look2[1], 0.0f);
  // The look is read through the installed pointer at each call, so the new value counts without
  // another install.
  look = 2;
  MakeFinalPictureParams(params, 640, 480, false, false);
  EXPECT_EQ(params.look2[1], 1.0f);
  EXPECT_EQ(params.hdr[0], 0.0f);
  EXPECT_EQ(params.opts[0], 0.0f);

  // The same params are passed in again with values left from the final picture; hdr[1] was 1 and
  // must come back as 0.
  MakeDownscaleParams(params, 1920, 1440, 2);
  EXPECT_EQ(params.opts[0], 0.0f);
  EXPECT_EQ(params.opts[1], 1.0f);
  EXPECT_EQ(params.opts[2], 2.0f);
  EXPECT_EQ(params.sharp[0], 0.0f);
  EXPECT_FLOAT_EQ(params.sharp[2], 1.0f / 1440.0f);
  EXPECT_EQ(params.hdr[1], 0.0f);
  EXPECT_EQ(params.look2[1], 0.0f);
  // Drops the pointer to the local look before it goes out of scope.
  InstallVulkanBackend({});
}

// The present on lavapipe.

constexpr uint32_t kFrontPixels = testing::kFakeGuestBase + 0x10000;
// Red, green and blue differ within each colour and between the two, so swapped channels or a
// picture upside down fail the comparison.
constexpr uint32_t kTop = 0xFF2040C0u;
constexpr uint32_t kBottom = 0xFFC08020u;

std::atomic<bool> fast_forward{false};
std::atomic<float> scale{1.0f};
uint64_t fake_now_ms = 1000;

bool Fast() {
  return fast_forward.load();
}
float Scale(uint32_t) {
  return scale.load();
}
uint64_t FakeNow() {
  return fake_now_ms;
}

// Scripted results: a fake answers the front one (and passes the call on where it must).
std::deque<VkResult> acquire_script, present_script;
std::vector<uint64_t> present_ids, waited_ids;
uint32_t present_calls = 0;
VkFunctionTable real_table;

// A scripted error returns without a real acquire, as no image belongs to it. VK_SUBOPTIMAL_KHR is
// a success code: the caller goes on with the image and the semaphore, so the real call has to be
// made and only its VK_SUCCESS is replaced.
VkResult FakeAcquire(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                     VkSemaphore semaphore, VkFence fence, uint32_t* index) {
  if (acquire_script.empty())
    return real_table.vkAcquireNextImageKHR(device, swapchain, timeout, semaphore, fence, index);
  const VkResult result = acquire_script.front();
  acquire_script.pop_front();
  if (result != VK_SUBOPTIMAL_KHR) return result;
  const VkResult real =
      real_table.vkAcquireNextImageKHR(device, swapchain, timeout, semaphore, fence, index);
  return real == VK_SUCCESS ? VK_SUBOPTIMAL_KHR : real;
}

// Takes the present id out of the chain: lavapipe has no present ids.
VkResult FakePresent(VkQueue queue, const VkPresentInfoKHR* info) {
  ++present_calls;
  VkPresentInfoKHR plain = *info;
  for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr;
       next = next->pNext) {
    if (next->sType == VK_STRUCTURE_TYPE_PRESENT_ID_KHR)
      present_ids.push_back(reinterpret_cast<const VkPresentIdKHR*>(next)->pPresentIds[0]);
  }
  plain.pNext = nullptr;
  // The lost device is answered before the driver sees the call, and the entry stays in the
  // script, so each later present is lost too.
  if (!present_script.empty() && present_script.front() == VK_ERROR_DEVICE_LOST)
    return VK_ERROR_DEVICE_LOST;
  // Other scripted results still present for real, which gives the acquired image back to the
  // swapchain and uses up the semaphore; otherwise repeated failures would run out of images.
  const VkResult real = real_table.vkQueuePresentKHR(queue, &plain);
  if (present_script.empty()) return real;
  const VkResult result = present_script.front();
  present_script.pop_front();
  return result;
}

// Expects the backend's limit of 100 ms, given in nanoseconds, and reports the frame as shown at
// once.
VkResult FakeWaitForPresent(VkDevice, VkSwapchainKHR, uint64_t id, uint64_t timeout) {
  EXPECT_EQ(timeout, 100000000u);
  waited_ids.push_back(id);
  return VK_SUCCESS;
}

class VkPresent : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    settings::ResetForTest();
    VkShellServices services;
    services.guest = testing::FakeGuestServices();
    services.guest_clock_fast = &Fast;
    services.render_scale = &Scale;
    InstallVulkanBackend(services);
    Guest().surfaces.clear();
    Guest().writes.clear();
    std::fill(Guest().memory.begin(), Guest().memory.end(), 0);
    ResetPresentStatsForTest();
    fast_forward = false;
    scale = 1.0f;
    fake_now_ms = 1000;
    acquire_script.clear();
    present_script.clear();
    present_ids.clear();
    waited_ids.clear();
    present_calls = 0;
  }
  void TearDown() override {
    // Only a completed Start has filled real_table for this test; without the flag a failed start
    // would write back a table left from an earlier test, or an empty one. The driver's functions
    // return before the backend is destroyed.
    if (faked_) Vk() = real_table;
    SetPresentTickForTest(nullptr);
    // The backend goes first, while the services it was given are still installed.
    backend_.reset();
    InstallVulkanBackend({});
    VkFixture::TearDown();
  }

  void Start() {
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // The copy is taken before the fakes go in; they call through it and would otherwise call
    // themselves.
    real_table = Vk();
    faked_ = true;
    Vk().vkAcquireNextImageKHR = &FakeAcquire;
    Vk().vkQueuePresentKHR = &FakePresent;
  }

  // A 640 x 480 front buffer whose target exists; then the CPU writes its top half one
  // colour and its bottom half another.
  SurfaceRef FrontBuffer() {
    Guest().surfaces[kFrontPixels - 0x10] = {640, 480, 0, false};
    const SurfaceRef front{kFrontPixels - 0x10, kFrontPixels, 0, 0};
    EXPECT_NE(backend_->FindTarget(front, false), nullptr);
    uint32_t* pixels = GuestPixels(kFrontPixels);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = y < 240 ? kTop : kBottom;
    Guest().writes[kFrontPixels] = 1;
    return front;
  }

  // Counts log lines, the one from Start included: 1 means that no swapchain was made again.
  size_t Swapchains() const { return log_.Count("vulkan: swapchain "); }

  bool faked_ = false;
};

// Compares the three low bytes and allows a difference of 2 in each, which leaves room for
// rounding: 0x20 matches 0x22 but not 0x23. The top byte is ignored.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  }
  return true;
}

// The picture the window should show: the 4:3 frame 960 x 720 in the middle, black bands.
bool WindowShowsTheFrame(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h,
                         std::string* why) {
  // The check runs again and again while the window settles, so a wrong size is an ordinary no
  // with a reason and not a test failure by itself.
  if (w != 1280 || h != 720) {
    *why = "the window is " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t{y} * w + x] | 0xFF000000u;
      uint32_t expected = 0xFF000000u;
      // 960 columns centred in 1280 start at (1280 - 960) / 2 = 160. The height grows from 480 to
      // 720, so the colour edge at row 240 lands on row 360.
      if (x >= 160 && x < 1120) {
        // Rows next to the colour edge are filtered.
        if (y >= 356 && y <= 364) continue;
        expected = y < 360 ? kTop : kBottom;
      }
      if (!Near(p, expected)) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel %u,%u is %08X, not %08X", x, y, p, expected);
        *why = text;
        return false;
      }
    }
  }
  return true;
}

class VkPresentWindow : public VkPresent, public ::testing::WithParamInterface<float> {};

TEST_P(VkPresentWindow, ShowsTheFrontBufferCentredWithBlackBands) {
  UseWindow(1280, 720);
  scale = GetParam();
  Start();
  VkBackend& b = *backend_;
  ASSERT_EQ(b.extent_width, 1280u);
  ASSERT_EQ(b.extent_height, 720u);
  const SurfaceRef front = FrontBuffer();
  const uint64_t timeline_before = b.timeline_value.load();
  const uint32_t frames_before = hooks::PresentedFrameNumber.load();
  b.Present(&front);
  EXPECT_EQ(b.presented_serial, 1u);
  EXPECT_EQ(b.readbacks.present_count(), 1u);
  EXPECT_EQ(hooks::PresentedFrameNumber.load(), frames_before + 1);
  EXPECT_EQ(b.timeline_value.load(), timeline_before + 1);
  EXPECT_EQ(present_calls, 1u);
  // A drawn picture larger than its place goes through the picture of the place's size.
  if (GetParam() > 1.0f) {
    EXPECT_EQ(b.presentation.DownscalePictureForTest().width, 960u);
    EXPECT_EQ(b.presentation.DownscalePictureForTest().height, 720u);
  } else {
    EXPECT_EQ(b.presentation.DownscalePictureForTest().image, VK_NULL_HANDLE);
  }

  // Windows appear and fill asynchronously on the X server, so both steps poll; why keeps the
  // reason of the last mismatch for the failure message.
  const unsigned long shown =
      platform::testing::WaitForShownWindow(server_.display(), "Vulkan test", 5000);
  ASSERT_NE(shown, 0u);
  std::string why;
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(platform::testing::WaitForWindowPixels(
      server_.display(), shown,
      [&](const std::vector<uint32_t>& p, uint32_t pw, uint32_t ph) {
        return WindowShowsTheFrame(p, pw, ph, &why);
      },
      &w, &h, &pixels))
      << why;
}

INSTANTIATE_TEST_SUITE_P(RenderScales, VkPresentWindow, ::testing::Values(1.0f, 2.0f));

// A small window over the left band, its background opaque so that its pixels do not
// depend on what lies below.
void MenuTestWindow(double) {
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
  ImGui::SetNextWindowPos(ImVec2(8, 8));
  ImGui::SetNextWindowSize(ImVec2(144, 64));
  ImGui::Begin("Menu test", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::Text("Hello, menu");
  ImGui::Button("OK");
  ImGui::End();
}

TEST_F(VkPresent, TheWindowShowsTheMenuOverTheFrame) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  io.Fonts->AddFontDefault();
  // Starts from the services SetUp installed, so that guest memory, clock and scale stay in place
  // and only the menu is added.
  VkShellServices services = ShellServices();
  services.menu.draw = &MenuTestWindow;
  InstallVulkanBackend(services);
  UseWindow(1280, 720);
  Start();
  const SurfaceRef front = FrontBuffer();
  backend_->Present(&front);

  const unsigned long shown =
      platform::testing::WaitForShownWindow(server_.display(), "Vulkan test", 5000);
  ASSERT_NE(shown, 0u);
  // The menu's corner: the window's 144 x 64 pixels in the band; the frame beside it as
  // the present drew it.
  std::vector<uint32_t> menu, pixels;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(platform::testing::WaitForWindowPixels(
      server_.display(), shown,
      [&](const std::vector<uint32_t>& p, uint32_t pw, uint32_t ph) {
        // Row 100 at the middle column shows the frame's top colour only after the present
        // arrived, and the menu comes with the same present.
        return pw == 1280 && ph == 720 && Near(p[size_t{100} * pw + 640] | 0xFF000000u, kTop);
      },
      &w, &h, &pixels));
  for (uint32_t y = 8; y < 72; ++y)
    for (uint32_t x = 8; x < 152; ++x) menu.push_back(pixels[size_t{y} * w + x] | 0xFF000000u);
  testing::ExpectGolden("present_menu_window", menu, 144, 64, 2);
  // Column 100, row 90 lies in the left band below the menu, which ends at row 71, so it must
  // still be plain black.
  EXPECT_EQ(pixels[size_t{90} * w + 100] | 0xFF000000u, 0xFF000000u);
  EXPECT_TRUE(Near(pixels[size_t{600} * w + 640] | 0xFF000000u, kBottom));
  // The backend is destroyed while the ImGui context still exists; TearDown would come too late
  // for that.
  backend_.reset();
  ImGui::DestroyContext();
}

TEST_F(VkPresent, WithoutAFrontBufferTargetThePictureIsBlackWithTwoMessages) {
  Start();
  for (int i = 0; i < 3; ++i) backend_->Present(nullptr);
  EXPECT_EQ(backend_->presented_serial, 3u);
  EXPECT_EQ(present_calls, 3u);
  EXPECT_EQ(log_.Count("vulkan: Present found no target for the front buffer 00000000 (black)"),
            2u);
}

TEST_F(VkPresent, AnAntiAliasingChangeDropsOneFrameAndMakesTheTargetsAgain) {
  Start();
  VkBackend& b = *backend_;
  const SurfaceRef front = FrontBuffer();
  b.Present(&front);
  ASSERT_EQ(b.presented_serial, 1u);
  // The present that finds the change spends itself on dropping the targets: its frame is not
  // counted, and the next one makes them again with 4 samples.
  settings::Get().graphics_anti_aliasing = 4;
  b.Present(&front);
  EXPECT_EQ(b.presented_serial, 1u);
  EXPECT_EQ(b.samples, 4u);
  EXPECT_TRUE(b.targets.empty());
  b.Present(&front);
  b.Present(&front);
  EXPECT_EQ(b.presented_serial, 3u);
  EXPECT_EQ(log_.Count("targets made again"), 1u);
  EXPECT_TRUE(
      log_.Has("vulkan: render scale 1.000 (1.00 across), anti-aliasing 4x: targets made "
               "again"));
  VkTarget* target = b.FindTarget(front, false);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->msaa_image, VK_NULL_HANDLE);

  // Pipelines made for 4x: a channel clear of the multisample image and one of the draw map.
  b.clears.ClearChannels(nullptr, target, 0, nullptr, 0xFF00FF00u, 2, true);
  ASSERT_NE(b.clears.PipelineForTest(16 + 2), VK_NULL_HANDLE);
  PassPipelineDesc desc;
  desc.vertex = b.ShaderModule(kScreenPassVertexKey, ScreenPassHlsl(), 0, "vs");
  desc.pixel = b.ShaderModule(kScreenPassPixelKey, ScreenPassHlsl(), 1, "psmain");
  desc.colour_format = VK_FORMAT_B8G8R8A8_UNORM;
  desc.samples = 4;
  desc.layout = b.pipeline_layout;
  const VkPipeline drawn = MakePassPipeline(b, desc);
  ASSERT_NE(drawn, VK_NULL_HANDLE);
  // Puts the pipeline into the backend's own map, which makes the backend responsible for
  // destroying it when the sample count changes.
  b.pipelines.DrawnForTest()[1] = drawn;
  settings::Get().graphics_anti_aliasing = 0;
  b.Present(&front);
  EXPECT_EQ(log_.Count("targets made again"), 2u);
  EXPECT_EQ(b.samples, 1u);
  // Gone at once; the validation layer would report any left at the end.
  EXPECT_TRUE(b.pipelines.DrawnForTest().empty());
  EXPECT_EQ(b.clears.PipelineForTest(16 + 2), VK_NULL_HANDLE);
}

// The setting stays on while hdr_on stays false. Comparing just these two at each present would
// make a new swapchain every frame; the count of 1 shows that a refused request is not repeated.
TEST_F(VkPresent, HdrOnForAScreenWithoutHdrMakesNoFurtherSwapchain) {
  settings::Get().graphics_hdr = true;
  Start();
  ASSERT_FALSE(backend_->hdr_on);
  for (int i = 0; i < 3; ++i) backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 1u);
  EXPECT_EQ(backend_->presented_serial, 3u);
  // Switched off, it is asked for once more.
  settings::Get().graphics_hdr = false;
  backend_->Present(nullptr);
  backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 2u);
}

// During fast forward the new swapchain is put off while frames go on being presented; the first
// present after its end makes it.
TEST_F(VkPresent, VsyncTurnedOnDuringFastForwardWaitsForItsEnd) {
  settings::Get().display_vsync = false;
  Start();
  ASSERT_FALSE(backend_->vsync_in_force);
  fast_forward = true;
  settings::Get().display_vsync = true;
  backend_->Present(nullptr);
  backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 1u);
  EXPECT_FALSE(backend_->vsync_in_force);
  fast_forward = false;
  backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 2u);
  EXPECT_TRUE(backend_->vsync_in_force);
  EXPECT_EQ(backend_->presented_serial, 3u);
}

TEST_F(VkPresent, ASuboptimalAcquirePresentsThenMakesTheSwapchainAgain) {
  Start();
  acquire_script = {VK_SUBOPTIMAL_KHR};
  backend_->Present(nullptr);
  EXPECT_EQ(backend_->presented_serial, 1u);
  EXPECT_EQ(present_calls, 1u);
  // The frame goes out first and the new swapchain follows within the same Present, so the next
  // one finds nothing left to do.
  EXPECT_EQ(Swapchains(), 2u);
  backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 2u);
  EXPECT_EQ(present_calls, 2u);
}

TEST_F(VkPresent, AnOutOfDatePresentMakesTheSwapchainAgain) {
  Start();
  present_script = {VK_ERROR_OUT_OF_DATE_KHR};
  backend_->Present(nullptr);
  EXPECT_EQ(Swapchains(), 2u);
  EXPECT_FALSE(log_.Has("vkQueuePresentKHR failed"));
  backend_->Present(nullptr);
  EXPECT_EQ(backend_->presented_serial, 2u);
}

TEST_F(VkPresent, AcquireFailuresEndThePresentWithoutAFrame) {
  struct Case {
    VkResult result;
    bool window;
    size_t swapchains;
    const char* line;
  };
  // The swapchains column counts one that exists plus those the case adds, hence the - 1 below.
  // Out of date makes a new one silently; a lost surface without a main window is silent as well,
  // and with a window it is written.
  const Case cases[] = {
      {VK_ERROR_OUT_OF_DATE_KHR, true, 2, nullptr},
      {VK_ERROR_SURFACE_LOST_KHR, false, 1, nullptr},
      {VK_ERROR_SURFACE_LOST_KHR, true, 1,
       "vulkan: vkAcquireNextImageKHR failed (VK_ERROR_SURFACE_LOST_KHR)"},
      {VK_ERROR_OUT_OF_HOST_MEMORY, true, 1,
       "vulkan: vkAcquireNextImageKHR failed (VK_ERROR_OUT_OF_HOST_MEMORY)"},
  };
  Start();
  size_t swapchains = Swapchains();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    acquire_script = {c.result};
    if (!c.window) app::SetMainWindow(nullptr);
    backend_->Present(nullptr);
    app::SetMainWindow(window_);
    EXPECT_EQ(backend_->presented_serial, 0u);
    EXPECT_EQ(present_calls, 0u);
    EXPECT_FALSE(backend_->recording);
    EXPECT_EQ(Swapchains() - swapchains, c.swapchains - 1);
    swapchains = Swapchains();
    if (c.line != nullptr) {
      EXPECT_EQ(log_.Count(c.line), 1u);
    }
  }
  EXPECT_EQ(log_.Count("vkAcquireNextImageKHR failed"), 2u);
  // Another failure is written the first four times.
  for (int i = 0; i < 5; ++i) {
    acquire_script = {VK_ERROR_OUT_OF_HOST_MEMORY};
    backend_->Present(nullptr);
  }
  // The table above has already written two lines, so only two of these five failures reach the
  // log.
  EXPECT_EQ(log_.Count("vkAcquireNextImageKHR failed"), 4u);
  backend_->Present(nullptr);
  EXPECT_EQ(backend_->presented_serial, 1u);
}

TEST_F(VkPresent, AnotherPresentFailureIsWrittenTheFirstFourTimes) {
  Start();
  for (int i = 0; i < 5; ++i) {
    present_script = {VK_ERROR_OUT_OF_HOST_MEMORY};
    backend_->Present(nullptr);
  }
  EXPECT_EQ(log_.Count("vulkan: vkQueuePresentKHR failed (VK_ERROR_OUT_OF_HOST_MEMORY)"), 4u);
  // Unlike a failed acquire, a failed present still counts its frame.
  EXPECT_EQ(backend_->presented_serial, 5u);
}

// First says where the device is lost, true for acquire and false for present; second is the word
// the log line must name.
class VkPresentLoss : public VkPresent,
                      public ::testing::WithParamInterface<std::pair<bool, const char*>> {};

TEST_P(VkPresentLoss, ALostDeviceEndsTheProgramWithCodeSix) {
  Start();
  // EXPECT_EXIT takes this as a regular expression, hence the escaped brackets.
  const std::string lost = std::string("vulkan: the graphics device was lost \\(") +
                           GetParam().second + ": VK_ERROR_DEVICE_LOST\\)";
  if (GetParam().first) {
    acquire_script = {VK_ERROR_DEVICE_LOST};
    EXPECT_EXIT(backend_->Present(nullptr), ::testing::ExitedWithCode(6), lost);
  } else {
    // A forked child has no driver threads to submit through: the present step alone.
    present_script = {VK_ERROR_DEVICE_LOST};
    EXPECT_EXIT(backend_->presentation.PresentImage(0, false), ::testing::ExitedWithCode(6), lost);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, VkPresentLoss,
                         ::testing::Values(std::make_pair(true, "acquire"),
                                           std::make_pair(false, "present")));

TEST_F(VkPresent, PresentIdsKeepAtMostTwoFramesQueued) {
  Start();
  VkBackend& b = *backend_;
  b.present_wait_on = true;
  Vk().vkWaitForPresentKHR = &FakeWaitForPresent;
  for (int i = 0; i < 4; ++i) b.Present(nullptr);
  EXPECT_EQ(present_ids, (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.first_present_id, 1u);
  // Present n waits for n - 2: presents 3 and 4 wait for 1 and 2, while the first two have nothing
  // to wait for.
  EXPECT_EQ(waited_ids, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(log_.Count("vulkan: at most 2 frames queued for the screen"), 1u);
  // A failed present moves the first waitable id past itself; a new swapchain starts again.
  present_script = {VK_ERROR_OUT_OF_HOST_MEMORY};
  b.Present(nullptr);
  EXPECT_EQ(b.first_present_id, 6u);
  b.Present(nullptr);
  b.Present(nullptr);
  EXPECT_EQ(waited_ids, (std::vector<uint64_t>{1, 2}));
  b.Present(nullptr);
  EXPECT_EQ(waited_ids, (std::vector<uint64_t>{1, 2, 6}));
}

TEST_F(VkPresent, ThePipelineCacheIsSavedPerSixtyFourPipelinesOrAMinute) {
  SetPresentTickForTest(&FakeNow);
  Start();
  VkBackend& b = *backend_;
  const std::filesystem::path file = app::ShaderCacheFolder() / "vk_pipeline_cache.bin";
  // A file from an earlier run would make the existence checks below meaningless.
  std::filesystem::remove(file);
  const char* line = "vulkan: pipelines so far: ";
  b.Present(nullptr);
  // One pipeline short of 64 and one second short of the minute: neither condition is met.
  b.pipelines.SetCountsForTest(63, 0, 63);
  fake_now_ms += 59000;
  b.Present(nullptr);
  EXPECT_EQ(log_.Count(line), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The clock stands still here, so the save comes from the count alone; it sets the count since
  // the last save back to 0 and starts the minute anew.
  b.pipelines.SetCountsForTest(64, 3, 64);
  b.Present(nullptr);
  EXPECT_TRUE(log_.Has("vulkan: pipelines so far: 64 made while drawing, 3 from the warm-up"));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(b.pipelines.since_progress(), 0u);
  // One pipeline waits for the minute to pass.
  b.pipelines.SetCountsForTest(64, 3, 1);
  // Exactly 60000 ms after the save is still too early; one more millisecond brings the line.
  fake_now_ms += 60000;
  b.Present(nullptr);
  EXPECT_EQ(log_.Count(line), 1u);
  fake_now_ms += 1;
  b.Present(nullptr);
  EXPECT_EQ(log_.Count(line), 2u);
  // Nothing new: no save however long.
  fake_now_ms += 600000;
  b.Present(nullptr);
  EXPECT_EQ(log_.Count(line), 2u);
}

TEST_F(VkPresent, TheFpsLineComesAfterFiveSeconds) {
  SetPresentTickForTest(&FakeNow);
  Start();
  // Presents from 0 to 4900 ms stay under the interval. The next, at 5000 ms, is the 51st: 51 / 5
  // is 10.2 fps and 5000 / 51 is 98.04 ms.
  for (int i = 0; i < 50; ++i) {
    backend_->Present(nullptr);
    fake_now_ms += 100;
  }
  EXPECT_FALSE(log_.Has("fps: "));
  backend_->Present(nullptr);
  EXPECT_EQ(log_.Count("fps: "), 1u);
  EXPECT_TRUE(log_.Has("fps: 10.2 (98.04 ms a frame, the last 5 s; vulkan)"));
  EXPECT_FALSE(log_.Has("perf: "));
  // A new interval began with the line, so 4999 ms are one too few.
  fake_now_ms += 4999;
  backend_->Present(nullptr);
  EXPECT_EQ(log_.Count("fps: "), 1u);
}

TEST_F(VkPresent, TheWidthFactorHoldsForOneFrame) {
  Start();
  const SurfaceRef front = FrontBuffer();
  PictureWidthFactor = 0.5f;
  // The present takes the factor for its own frame and puts the global back to 1, so a frame for
  // which nothing is set has full width.
  backend_->Present(&front);
  EXPECT_EQ(backend_->presentation.frame_width_factor(), 0.5f);
  EXPECT_EQ(PictureWidthFactor.load(), 1.0f);
  backend_->Present(&front);
  EXPECT_EQ(backend_->presentation.frame_width_factor(), 1.0f);
}

}  // namespace
}  // namespace qv::gpu::present_test
