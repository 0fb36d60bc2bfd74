/*
 * Exercises the menu inside a started backend, from its first frame to its teardown, and swaps
 * single Vulkan entry points for fakes where a start or an allocation has to fail. The fixture
 * installs shell services whose menu hook ends in menu_content, creates a Dear ImGui context and
 * makes canvases that stand for swapchain images. A typical test starts the backend, sets
 * menu_content, draws into a canvas and reads its pixels back. Format and HDR changes are
 * simulated by writing the backend's fields and calling AfterSwapchain by hand, and the tests then
 * put those fields back.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/hooks/frame_info.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/fake_vulkan.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::menu_layer_test {
namespace {

using testing::FakeVulkan;

// As a little-endian word the bytes are 40 30 20 FF: blue 64, green 48, red 32, opaque. Clear
// takes the channels apart by shifts, so a change here needs no change there.
constexpr uint32_t kBackground = 0xFF203040;  // B, G, R, A in memory

// What the shell's menu draws this frame; null: nothing.
void (*menu_content)() = nullptr;

// Installed once in SetUp; the detour through the pointer lets a test choose its content after the
// services are in place.
void DrawContent(double) {
  if (menu_content != nullptr) menu_content();
}

// Position and size are fixed, so the window covers x 8 to 152 and y 8 to 72 of a 160 x 80 canvas.
// The HDR test relies on this: pixel (0, 0) lies outside the window and (40, 20) inside.
void TestWindow() {
  ImGui::SetNextWindowPos(ImVec2(8, 8));
  ImGui::SetNextWindowSize(ImVec2(144, 64));
  ImGui::Begin("Menu test", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::Text("Hello, menu");
  ImGui::Button("OK");
  ImGui::End();
}

// Two layers of one-pixel squares over a 128 x 128 picture, red under green: 131072 vertices,
// so the second layer is only reached through the commands' vertex offsets.
void TwoLayersOfSquares() {
  // A plain filled rectangle takes 4 vertices, so one colour needs 128 * 128 * 4 = 65536 of them,
  // all that a 16-bit index can address. The green layer therefore needs a command with its own
  // vertex offset.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  for (ImU32 colour : {IM_COL32(255, 0, 0, 255), IM_COL32(0, 255, 0, 255)}) {
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        // Each square has whole-number corners and covers exactly one pixel when display units
        // equal pixels, so no red can show at an edge of the green layer.
        list->AddRectFilled(ImVec2(static_cast<float>(x), static_cast<float>(y)),
                            ImVec2(static_cast<float>(x + 1), static_cast<float>(y + 1)), colour);
      }
    }
  }
}

// The clock hook is a bare function pointer and can carry no state, so the time it reports lives
// in a global.
uint64_t fake_now = 0;
uint64_t FakeTick() {
  return fake_now;
}

// Inside this namespace the name means the fixture and hides the class of the same name in
// qv::gpu, which the tests reach as backend_->menu.
class VkMenuLayer : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    menu_content = nullptr;
    // The services and the context are set up before a test calls StartBackend: the renderer's
    // Start makes the font picture only when a context is current.
    InstallVulkanBackend({.menu = {nullptr, &DrawContent, nullptr}});
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No ini file, so window positions from an earlier run can't change the golden picture.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(160, 80);
    io.Fonts->AddFontDefault();
    settings::Get().display_show_fps = false;
  }

  // Canvases go first, because releasing them needs backend_. The context is destroyed only after
  // the base teardown, so a renderer shut down there can still take its name, flag and texture id
  // out of the io.
  void TearDown() override {
    ReleaseCanvases();
    VkFixture::TearDown();
    ImGui::DestroyContext();
    settings::Get().display_show_fps = false;
    InstallVulkanBackend({});
  }

  // A picture of the size cleared to the background, left as a colour attachment.
  VkPicture& Canvas(uint32_t width, uint32_t height, VkFormat format = VK_FORMAT_B8G8R8A8_UNORM) {
    // The usage bits follow a canvas's life: transfer destination for Clear, colour attachment for
    // the menu, transfer source for reading back. FailLayerImages also relies on these bits to
    // tell a canvas from the HDR layer.
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    canvases_.emplace_back();
    // The reference points into the vector, so it holds only until the next Canvas or
    // ReleaseCanvases call.
    VkPicture& canvas = canvases_.back();
    EXPECT_TRUE(
        backend_->MakeImage(canvas, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT));
    Clear(canvas);
    return canvas;
  }

  // Goes through the transfer layout, which the clear command needs, and ends in
  // COLOR_ATTACHMENT_OPTIMAL, the layout the menu's Draw expects to find.
  void Clear(VkPicture& canvas) {
    backend_->SetImageLayout(canvas.image, false, &canvas.layout,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue colour{};
    // Clear values are given in R, G, B, A order whatever the image's format. Red is 0x20, so 32 /
    // 255 is passed and an 8-bit UNORM image stores 32 again.
    colour.float32[0] = static_cast<float>((kBackground >> 16) & 0xFF) / 255.0f;
    colour.float32[1] = static_cast<float>((kBackground >> 8) & 0xFF) / 255.0f;
    colour.float32[2] = static_cast<float>(kBackground & 0xFF) / 255.0f;
    colour.float32[3] = 1.0f;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    Vk().vkCmdClearColorImage(backend_->FrameCommands(), canvas.image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
    backend_->SetImageLayout(canvas.image, false, &canvas.layout,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }

  // Uses the overload that takes an image and view, so any canvas can be the target and no
  // swapchain image has to be acquired.
  void Draw(VkPicture& canvas) {
    backend_->menu.Draw(backend_->FrameCommands(), canvas.image, canvas.view, canvas.width,
                        canvas.height);
  }

  // Gives one word per pixel, row by row, so (x, y) is at y * width + x. A failed read that yields
  // no bytes gives an empty vector, which is why tests check the size before they index.
  std::vector<uint32_t> Read(VkPicture& canvas) {
    const std::vector<uint8_t> bytes = ReadImage(
        canvas.image, &canvas.layout, VK_IMAGE_ASPECT_COLOR_BIT, canvas.width, canvas.height, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // May run twice: the list is emptied, so the call in TearDown does nothing after a test has
  // released its canvases itself. backend_ is null if a test never made one.
  void ReleaseCanvases() {
    if (backend_ != nullptr) {
      for (VkPicture& canvas : canvases_) backend_->ReleasePicture(canvas);
    }
    canvases_.clear();
  }

  std::vector<VkPicture> canvases_;
};

TEST_F(VkMenuLayer, DrawsATestWindowAsItsGoldenWithoutAnHdrLayer) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  ASSERT_TRUE(backend_->menu.started());
  EXPECT_EQ(backend_->menu.format(), backend_->surface_format);
  const ImGuiIO& io = ImGui::GetIO();
  EXPECT_STREQ(io.BackendRendererName, "qv_vulkan");
  EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset, 0);
  // The texture id is the font's descriptor set handle itself, which the renderer casts back when
  // it records.
  EXPECT_EQ(io.Fonts->TexID,
            reinterpret_cast<ImTextureID>(backend_->menu.RendererForTest().font_set()));

  menu_content = &TestWindow;
  VkPicture& canvas = Canvas(160, 80);
  // The first frame places the window; the second is the picture.
  Draw(canvas);
  Clear(canvas);
  Draw(canvas);
  const std::vector<uint32_t> pixels = Read(canvas);
  ASSERT_EQ(pixels.size(), 160u * 80u);
  testing::ExpectGolden("menu_test_window", pixels, 160, 80, 2);
  EXPECT_EQ(backend_->menu.LayerForTest().image, VK_NULL_HANDLE);

  // The canvases belong to the test and are given back before the backend drops everything. The
  // context is still alive here, so the io can be checked for leftovers of the renderer.
  ReleaseCanvases();
  backend_->ReleaseAll();
  EXPECT_FALSE(backend_->menu.RendererForTest().started());
  EXPECT_EQ(backend_->menu.RendererForTest().font_view(), VK_NULL_HANDLE);
  EXPECT_EQ(backend_->menu.DescriptorPool(), VK_NULL_HANDLE);
  EXPECT_FALSE(backend_->menu.started());
  EXPECT_EQ(io.BackendRendererName, nullptr);
  EXPECT_EQ(io.Fonts->TexID, ImTextureID{});
}

// menu_content is null and the overlay is off, so a frame runs through the menu and must leave
// each pixel as Clear made it.
TEST_F(VkMenuLayer, NothingIsDrawnWithoutDrawData) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkPicture& canvas = Canvas(16, 16);
  Draw(canvas);
  for (uint32_t pixel : Read(canvas)) ASSERT_EQ(pixel, kBackground);
}

TEST_F(VkMenuLayer, VertexOffsetsReachPast65536Vertices) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // Matches the canvas, so one display unit is one pixel.
  ImGui::GetIO().DisplaySize = ImVec2(128, 128);
  menu_content = &TwoLayersOfSquares;
  VkPicture& canvas = Canvas(128, 128);
  Draw(canvas);
  ASSERT_NE(ImGui::GetDrawData(), nullptr);
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 131072 - 1);
  const std::vector<uint32_t> pixels = Read(canvas);
  ASSERT_EQ(pixels.size(), 128u * 128u);
  size_t green = 0;
  // Green has the same word in B, G, R, A and R, G, B, A order. If the vertex offsets were
  // ignored, the second layer's indices would fetch the red vertices again and the count would
  // fall short.
  for (uint32_t pixel : pixels) green += pixel == 0xFF00FF00u ? 1 : 0;
  EXPECT_EQ(green, pixels.size());
}

// A display size and the distance expected between the overlay and the top and right edges, in
// display units.
struct CornerCase {
  float width, height;
  float inset;
};

class VkMenuOverlay : public VkMenuLayer, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(VkMenuOverlay, SitsInTheTopRightCornerByTheViewportHeight) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  settings::Get().display_show_fps = true;
  // Without a rate the overlay has nothing to show and makes no window, so one is planted instead
  // of counting frames.
  backend_->menu.SetRateForTest(60.0);
  // The layout follows the display size and not the canvas, which can stay at 64 x 36. For 1920 x
  // 1080 the right edge is expected at 1920 - 9 = 1911 and the top at 9.
  ImGui::GetIO().DisplaySize = ImVec2(GetParam().width, GetParam().height);
  VkPicture& canvas = Canvas(64, 36);
  Draw(canvas);
  Draw(canvas);
  const ImGuiWindow* window = ImGui::FindWindowByName("##fps");
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x, GetParam().width - GetParam().inset);
  EXPECT_FLOAT_EQ(window->Pos.y, GetParam().inset);
  EXPECT_NE(window->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
  EXPECT_NE(window->Flags & ImGuiWindowFlags_NoNav, ImGuiWindowFlags_None);
}

INSTANTIATE_TEST_SUITE_P(Heights, VkMenuOverlay,
                         ::testing::Values(CornerCase{1920, 1080, 9}, CornerCase{1280, 720, 8}));

// The first counted frame only opens the period at 1000 ms. The loop's last count comes at 1000 +
// 29 * 1000 / 60 = 1483 ms, still too early; the count at 1500 ms closes the period with 30 frames
// in 500 ms, which is 60 a second.
TEST_F(VkMenuLayer, TheOverlayWaitsForHalfASecondOfFramesThenReads60) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  settings::Get().display_show_fps = true;
  backend_->menu.SetTickForTest(&FakeTick);
  VkPicture& canvas = Canvas(64, 36);
  fake_now = 1000;
  // 30 frames at 60 a second after the first: 500 ms.
  for (int frame = 0; frame < 30; ++frame) {
    Draw(canvas);
    backend_->menu.CountFrame();
    EXPECT_EQ(backend_->menu.rate(), 0.0) << frame;
    // Computed from the frame number rather than by adding 16 ms a frame, which would reach only
    // 1480 after 30 frames.
    fake_now = 1000 + static_cast<uint64_t>(frame + 1) * 1000 / 60;
  }
  EXPECT_EQ(ImGui::FindWindowByName("##fps"), nullptr);
  EXPECT_EQ(fake_now, 1500u);
  backend_->menu.CountFrame();
  EXPECT_DOUBLE_EQ(backend_->menu.rate(), 60.0);
  EXPECT_FLOAT_EQ(hooks::MeasuredFps.load(), 60.0f);
  Draw(canvas);
  EXPECT_NE(ImGui::FindWindowByName("##fps"), nullptr);
  // The next half second starts from the frame that ended the last.
  for (int frame = 1; frame <= 30; ++frame) {
    // The count at 1500 ms already opened this period, so 30 more frames, the last at 2000 ms, are
    // enough and no extra opening frame is needed.
    fake_now = 1500 + static_cast<uint64_t>(frame) * 1000 / 60;
    backend_->menu.CountFrame();
  }
  EXPECT_DOUBLE_EQ(backend_->menu.rate(), 60.0);
}

TEST_F(VkMenuLayer, AnHdrSwapchainDrawsTheMenuThroughItsLayer) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  backend_->hdr_on = true;
  // The changed flag takes effect here: the menu now wants B8G8R8A8_UNORM and its renderer is
  // built for that, while the canvas below keeps the surface format.
  backend_->menu.AfterSwapchain(2);
  ASSERT_TRUE(backend_->menu.started());
  EXPECT_EQ(backend_->menu.RendererForTest().colour_format(), VK_FORMAT_B8G8R8A8_UNORM);
  menu_content = &TestWindow;
  VkPicture& canvas = Canvas(160, 80, backend_->surface_format);
  Draw(canvas);
  Draw(canvas);
  ASSERT_NE(backend_->menu.LayerForTest().image, VK_NULL_HANDLE);
  EXPECT_EQ(backend_->menu.LayerForTest().width, 160u);
  EXPECT_EQ(backend_->menu.LayerForTest().height, 80u);
  const std::vector<uint32_t> pixels = Read(canvas);
  ASSERT_EQ(pixels.size(), 160u * 80u);
  EXPECT_EQ(pixels[0], kBackground);
  // Inside the window: the menu was composited over the picture.
  EXPECT_NE(pixels[20 * 160 + 40], kBackground);
  backend_->hdr_on = false;
  ReleaseCanvases();
  backend_->ReleaseAll();
  EXPECT_EQ(backend_->menu.LayerForTest().image, VK_NULL_HANDLE);
}

// Refuses only images whose usage is exactly sampled plus colour attachment, which is how the
// menu's layer asks for its image. Canvases and the font picture carry transfer bits as well, so
// they still reach the real function.
VkResult FailLayerImages(VkDevice device, const VkImageCreateInfo* info,
                         const VkAllocationCallbacks* callbacks, VkImage* image) {
  if (info->usage == (VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  return FakeVulkan::RealAs<PFN_vkCreateImage>("vkCreateImage")(device, info, callbacks, image);
}

TEST_F(VkMenuLayer, AnHdrLayerThatCannotBeMadeLeavesTheMenuOutWithOneMessage) {
  FakeVulkan fake;
  fake.Answer("vkCreateImage", &FailLayerImages);
  ASSERT_TRUE(StartBackend()) << backend_->error;
  backend_->hdr_on = true;
  backend_->menu.AfterSwapchain(2);
  menu_content = &TestWindow;
  VkPicture& canvas = Canvas(32, 32, backend_->surface_format);
  // Three frames meet the same failure, yet the message may appear only once.
  for (int frame = 0; frame < 3; ++frame) Draw(canvas);
  EXPECT_EQ(backend_->menu.LayerForTest().image, VK_NULL_HANDLE);
  for (uint32_t pixel : Read(canvas)) ASSERT_EQ(pixel, kBackground);
  EXPECT_EQ(
      log_.Count("vulkan: the menu's layer for HDR could not be made; the menu is not drawn\n"), 1u)
      << log_.Text();
  backend_->hdr_on = false;
}

TEST_F(VkMenuLayer, HdrOnAndOffRestartTheRendererWithItsFormat) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const VkFormat real = backend_->surface_format;
  // A screen whose format is not the layer's.
  backend_->surface_format = VK_FORMAT_R8G8B8A8_UNORM;
  backend_->menu.AfterSwapchain(3);
  EXPECT_EQ(backend_->menu.RendererForTest().colour_format(), VK_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(backend_->menu.RendererForTest().min_image_count(), 3u);
  backend_->hdr_on = true;
  // A surface minimum of 1 must come out as 2 in the renderer.
  backend_->menu.AfterSwapchain(1);
  EXPECT_EQ(backend_->menu.RendererForTest().colour_format(), VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(backend_->menu.format(), VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(backend_->menu.RendererForTest().min_image_count(), 2u);
  backend_->hdr_on = false;
  backend_->menu.AfterSwapchain(2);
  EXPECT_EQ(backend_->menu.format(), VK_FORMAT_R8G8B8A8_UNORM);
  EXPECT_TRUE(backend_->menu.started());
  // A restart allocates a new font set, so the io's texture id has to follow it or text would be
  // drawn with a set that is gone.
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID,
            reinterpret_cast<ImTextureID>(backend_->menu.RendererForTest().font_set()));
  backend_->surface_format = real;
}

TEST_F(VkMenuLayer, ATwoImageSwapchainRecordsTwo) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // The images are the swapchain's: a shorter list only hides some of them.
  const std::vector<VkImage> images = backend_->swapchain_images;
  const VkFormat real = backend_->surface_format;
  backend_->swapchain_images.resize(2);
  // The format is changed only to force a restart, as the renderer takes up the number of images
  // when it starts.
  backend_->surface_format = VK_FORMAT_R8G8B8A8_UNORM;
  backend_->menu.AfterSwapchain(1);
  EXPECT_EQ(backend_->menu.RendererForTest().image_count(), 2u);
  EXPECT_EQ(backend_->menu.RendererForTest().min_image_count(), 2u);
  backend_->swapchain_images = images;
  backend_->surface_format = real;
}

// Makes the backend by hand instead of through StartBackend, because the start must fail and leave
// its error to be read. One entry that can't be found is enough.
TEST_F(VkMenuLayer, AMissingFunctionFailsTheStart) {
  FakeVulkan fake;
  fake.AnswerRaw("vkCmdPushConstants", nullptr);
  backend_ = std::make_unique<VkBackend>();
  EXPECT_FALSE(backend_->Start(640, 480));
  EXPECT_EQ(backend_->error, "the menu's Vulkan functions could not be loaded");
  EXPECT_TRUE(log_.Has("vulkan: the menu's Vulkan functions could not be loaded\n"));
  testing::ExpectNoVulkanObject(*backend_);
  EXPECT_EQ(backend_->menu.DescriptorPool(), VK_NULL_HANDLE);
}

// The menu's pool is recognised by its 16 sets; other pools are made as usual.
VkResult FailMenuPool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                      const VkAllocationCallbacks* callbacks, VkDescriptorPool* pool) {
  if (info->maxSets == 16) return VK_ERROR_OUT_OF_HOST_MEMORY;
  return FakeVulkan::RealAs<PFN_vkCreateDescriptorPool>("vkCreateDescriptorPool")(device, info,
                                                                                  callbacks, pool);
}

TEST_F(VkMenuLayer, AFailedMenuPoolFailsTheStartAndLeavesNothing) {
  FakeVulkan fake;
  fake.Answer("vkCreateDescriptorPool", &FailMenuPool);
  backend_ = std::make_unique<VkBackend>();
  EXPECT_FALSE(backend_->Start(640, 480));
  EXPECT_EQ(backend_->error, "vkCreateDescriptorPool (menu) failed (VK_ERROR_OUT_OF_HOST_MEMORY)");
  testing::ExpectNoVulkanObject(*backend_);
}

// The menu renderer's set layout, the one with an immutable sampler, refused while asked.
bool refuse_menu_layout = false;
// Matches the layout that the renderer's Start describes: two bindings, the second with an
// immutable sampler. The count is tested first, so the second binding is read only where it
// exists.
VkResult RefuseMenuLayout(VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                          const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout) {
  if (refuse_menu_layout && info->bindingCount == 2 &&
      info->pBindings[1].pImmutableSamplers != nullptr) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  }
  return FakeVulkan::RealAs<PFN_vkCreateDescriptorSetLayout>("vkCreateDescriptorSetLayout")(
      device, info, callbacks, layout);
}

// The same refusal has two outcomes: during the backend's start it fails the whole start, while
// after a swapchain change it costs only the menu and the backend keeps running.
TEST_F(VkMenuLayer, ARendererThatDoesNotStartFailsTheStartAndOnlyLeavesARestartOff) {
  FakeVulkan fake;
  fake.Answer("vkCreateDescriptorSetLayout", &RefuseMenuLayout);
  refuse_menu_layout = true;
  backend_ = std::make_unique<VkBackend>();
  EXPECT_FALSE(backend_->Start(640, 480));
  EXPECT_EQ(backend_->error, "the menu's Vulkan backend did not start");
  EXPECT_TRUE(log_.Has("vulkan: the menu's Vulkan backend did not start\n"));
  testing::ExpectNoVulkanObject(*backend_);

  // After a change of the screen's format the failure is logged and the menu stays off.
  refuse_menu_layout = false;
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const VkFormat real = backend_->surface_format;
  backend_->surface_format = VK_FORMAT_R8G8B8A8_UNORM;
  refuse_menu_layout = true;
  backend_->menu.AfterSwapchain(2);
  refuse_menu_layout = false;
  EXPECT_FALSE(backend_->menu.started());
  EXPECT_EQ(log_.Count("vulkan: the menu could not be set up for the new screen format: the "
                       "menu's Vulkan backend did not start\n"),
            1u)
      << log_.Text();
  menu_content = &TestWindow;
  VkPicture& canvas = Canvas(16, 16);
  Draw(canvas);
  for (uint32_t pixel : Read(canvas)) ASSERT_EQ(pixel, kBackground);
  backend_->surface_format = real;
}

TEST_F(VkMenuLayer, WithoutDynamicRenderingTheMenuIsLeftOut) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // The menu from the normal start is released first, so that SetUp runs again from nothing with
  // the flag off. Its true result lets a backend start without a menu.
  backend_->menu.Release();
  backend_->dynamic_rendering_on = false;
  EXPECT_TRUE(backend_->menu.SetUp());
  EXPECT_EQ(log_.Count("vulkan: the in-game menu needs dynamic rendering; it is not shown on this "
                       "card yet\n"),
            1u);
  EXPECT_FALSE(backend_->menu.started());
  EXPECT_EQ(backend_->menu.DescriptorPool(), VK_NULL_HANDLE);
  menu_content = &TestWindow;
  VkPicture& canvas = Canvas(16, 16);
  Draw(canvas);
  for (uint32_t pixel : Read(canvas)) ASSERT_EQ(pixel, kBackground);
  backend_->dynamic_rendering_on = true;
}

}  // namespace
}  // namespace qv::gpu::menu_layer_test
