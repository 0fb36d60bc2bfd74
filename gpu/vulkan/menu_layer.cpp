// The menu layer of the present: the menu renderer's start and restarts, the Dear ImGui frame
// with the fps overlay drawn over the swapchain image (through an 8-bit layer on an HDR
// swapchain), and the frame-rate count behind the overlay.

#include "gpu/vulkan/menu_layer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <imgui.h>

#include "base/game/game_info.h"
#include "base/hooks/frame_info.h"
#include "base/hooks/imgui_mutex.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/host_time.h"

namespace qv::gpu {
namespace {

// The layer is tried again on each frame that has a menu to draw, so without a limit a failure
// would be logged every frame.
log::LineBudget layer_failures{1};

constexpr float kOverlayAlpha = 0.45f;
// Long enough to keep the number readable, short enough to follow a change.
constexpr uint64_t kRateIntervalMs = 500;

uint64_t HostMilliseconds() {
  return static_cast<uint64_t>(platform::MonotonicNanoseconds() / 1000000);
}

// The overlay in the main viewport's top-right corner, max(h / 120, 8) pixels in.
void DrawFpsOverlay(double rate, float scale) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // A 1080-line picture gives 9 pixels; a 720-line one would give 6 and gets 8.
  const float inset = std::max(viewport->Size.y / 120.0f, 8.0f);
  // The pivot (1, 0) places the window by its top-right corner, so it grows to the left as the
  // text gets wider.
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x - inset, viewport->Pos.y + inset), ImGuiCond_Always,
      ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowBgAlpha(kOverlayAlpha);
  // It takes no mouse, focus or navigation, so it can't steal input from the game or the menu, and
  // its place isn't saved.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##fps", nullptr, flags)) {
    ImGui::SetWindowFontScale(scale);
    ImGui::Text("%.0f fps", rate);
  }
  // Dear ImGui wants End after every Begin, also when Begin returns false.
  ImGui::End();
}

// The screen pass's HDR block for a premultiplied 8-bit layer.
void SetMenuLayerHdr(ScreenPassParams& params) {
  const settings::Settings& s = settings::Get();
  // Paper white 200 and peak 1000 give hdr[1] = 2.5 and hdr[2] = 5. A peak of 400 under a paper
  // white of 500 is raised to 500, so hdr[2] doesn't fall below 1.
  const float paper = static_cast<float>(std::clamp(s.graphics_hdr_paper_white, 80, 500));
  const float peak = static_cast<float>(std::clamp(s.graphics_hdr_peak, 400, 10000));
  params.hdr[0] = 1.0f;
  params.hdr[1] = paper / 80.0f;
  params.hdr[2] = std::max(peak, paper) / paper;
  params.hdr[3] = 1.0f;
}

}  // namespace

// On an HDR swapchain the menu is drawn into an 8-bit layer first, so the renderer is built for
// that format and not for the surface's.
VkFormat VkMenuLayer::ColourFormatWanted() const {
  return core_.hdr_on ? VK_FORMAT_B8G8R8A8_UNORM : core_.surface_format;
}

// False stops with core_.error set. Missing dynamic rendering is no failure: it returns true with
// started_ still false, and Draw and AfterSwapchain then do nothing.
bool VkMenuLayer::SetUp() {
  if (!core_.dynamic_rendering_on) {
    log::Write(
        log::Severity::kAlways,
        "vulkan: the in-game menu needs dynamic rendering; it is not shown on this card yet");
    return true;
  }
  VkFunctionTable& vk = Vk();
  // Each set also holds the renderer's fixed sampler.
  const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16},
                                         {VK_DESCRIPTOR_TYPE_SAMPLER, 16}};
  VkDescriptorPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Lets single sets be given back, not just the whole pool.
  pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  pool.maxSets = 16;
  pool.poolSizeCount = 2;
  pool.pPoolSizes = sizes;
  const VkResult result =
      vk.vkCreateDescriptorPool(core_.device, &pool, nullptr, &descriptor_pool_);
  if (result != VK_SUCCESS) {
    descriptor_pool_ = VK_NULL_HANDLE;
    core_.Fail("vkCreateDescriptorPool (menu)", result);
    return false;
  }
  if (!MenuFunctionsPresent(core_.instance)) {
    core_.error = "the menu's Vulkan functions could not be loaded";
    log::Write(log::Severity::kError, "vulkan: %s", core_.error.c_str());
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  return StartRenderer();
}

// The caller holds the Dear ImGui mutex. On failure started_ is false and core_.error says why, so
// the present goes on without a menu.
bool VkMenuLayer::StartRenderer() {
  format_ = ColourFormatWanted();
  // Two is the least asked for, also when the swapchain has fewer images or none yet.
  const uint32_t images =
      std::max<uint32_t>(2, static_cast<uint32_t>(core_.swapchain_images.size()));
  if (!renderer_.Start(core_, format_, images)) {
    started_ = false;
    core_.error = "the menu's Vulkan backend did not start";
    log::Write(log::Severity::kError, "vulkan: %s", core_.error.c_str());
    return false;
  }
  renderer_.SetMinImageCount(2);
  started_ = true;
  return true;
}

// To be called after a swapchain is made. The renderer is restarted only if its colour format no
// longer fits, as when HDR is switched on or off; a mere change of size keeps it.
void VkMenuLayer::AfterSwapchain(uint32_t surface_min_images) {
  if (!started_) return;
  renderer_.SetMinImageCount(std::max(2u, surface_min_images));
  if (renderer_.colour_format() == ColourFormatWanted()) return;
  // The window thread feeds the same Dear ImGui context.
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  renderer_.Shutdown(core_);
  started_ = false;
  // The error is logged but not returned, so a failed restart costs the menu and not the picture.
  if (!StartRenderer()) {
    log::Write(log::Severity::kError,
               "vulkan: the menu could not be set up for the new screen format: %s",
               core_.error.c_str());
    return;
  }
  // StartRenderer has put the count back to 2, so the surface's own minimum is set again.
  renderer_.SetMinImageCount(std::max(2u, surface_min_images));
}

// Image and view lists are both checked, since a swapchain may be only partly made.
void VkMenuLayer::Draw(VkCommandBuffer commands, uint32_t image_index) {
  if (image_index >= core_.swapchain_images.size() || image_index >= core_.swapchain_views.size())
    return;
  Draw(commands, core_.swapchain_images[image_index], core_.swapchain_views[image_index],
       core_.extent_width, core_.extent_height);
}

void VkMenuLayer::Draw(VkCommandBuffer commands, VkImage, VkImageView view, uint32_t target_width,
                       uint32_t target_height) {
  // Covers a menu that didn't start, a lost device and an empty target, before the lock is taken.
  if (!started_ || !renderer_.started() || core_.device_lost || commands == VK_NULL_HANDLE ||
      target_width == 0 || target_height == 0)
    return;
  // Held to the end of the function: the draw data belongs to the context and is read until Record
  // is done.
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  if (ImGui::GetCurrentContext() == nullptr) return;
  // Rendering scopes can't be nested, and the barrier below must stand outside one.
  core_.EndRendering();
  if (!renderer_.NewFrame(core_)) return;
  const VkShellServices& shell = ShellServices();
  // The shell's own begin_frame has to start the Dear ImGui frame itself, as NewFrame isn't called
  // then.
  if (shell.menu.begin_frame != nullptr) {
    shell.menu.begin_frame();
  } else {
    ImGui::NewFrame();
  }
  const double rate = fps_rate_;
  if (const GameInfo& game = GetGameInfo(); game.menu_layer != nullptr) game.menu_layer(rate);
  if (shell.menu.draw != nullptr) shell.menu.draw(rate);
  // The rate is zero until the first interval is complete, so no "0 fps" is shown at the start.
  if (settings::Get().display_show_fps && rate > 0.0)
    DrawFpsOverlay(rate, shell.menu.overlay_scale != nullptr ? shell.menu.overlay_scale() : 1.0f);
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  // With nothing to draw the target isn't touched, and on HDR no layer is made or laid over the
  // picture.
  if (data == nullptr || !data->Valid || data->CmdListsCount == 0 || data->TotalVtxCount == 0)
    return;

  VkFunctionTable& vk = Vk();
  // The renderer's format is checked too, as it may not have followed a switch to HDR.
  const bool through_layer = core_.hdr_on && renderer_.colour_format() == VK_FORMAT_B8G8R8A8_UNORM;
  if (through_layer) {
    if (layer_.view == VK_NULL_HANDLE || layer_.width != target_width ||
        layer_.height != target_height) {
      // Earlier frames may still be reading the old layer, so it isn't destroyed on the spot.
      core_.ReleaseLater(layer_);
      const VkImageCreateInfo info =
          PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, target_width, target_height,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
      if (!core_.MakeImage(layer_, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
        core_.ReleasePicture(layer_);
        if (layer_failures.Take())
          log::Write(log::Severity::kInfo,
                     "vulkan: the menu's layer for HDR could not be made; the menu is not drawn");
        return;
      }
    }
    core_.SetImageLayout(layer_.image, false, &layer_.layout,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }

  // The menu is blended over colour written earlier in this command buffer; the barrier makes
  // those writes visible to the blend's reads and keeps the writes in order.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  barrier.dstAccessMask =
      VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 1, &barrier, 0, nullptr,
                          0, nullptr);
  VkMenuTarget target;
  target.view = through_layer ? layer_.view : view;
  target.width = target_width;
  target.height = target_height;
  // The layer must start empty, or the last menu would show through. The swapchain image isn't
  // cleared, as it holds the game's picture.
  target.clear = through_layer;
  // Drawn straight to the target, the work is done here; after a failure the layer isn't fit to be
  // shown.
  if (!renderer_.Record(core_, commands, *data, target) || !through_layer) return;

  core_.SetImageLayout(layer_.image, false, &layer_.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // Loading keeps the game's picture under the menu.
  BeginPictureScope(commands, view, target_width, target_height, VK_ATTACHMENT_LOAD_OP_LOAD);
  // The negative height turns y upwards: for 1080 lines the viewport starts at 1080 and runs to 0.
  const VkViewport viewport{0,
                            static_cast<float>(target_height),
                            static_cast<float>(target_width),
                            -static_cast<float>(target_height),
                            0,
                            1};
  const VkRect2D scissor{{0, 0}, {target_width, target_height}};
  vk.vkCmdSetViewport(commands, 0, 1, &viewport);
  vk.vkCmdSetScissor(commands, 0, 1, &scissor);
  ScreenPassParams params{};
  // The whole layer, from 0 to 1 both ways.
  params.uvrect[2] = 1.0f;
  params.uvrect[3] = 1.0f;
  params.opts[1] = 1.0f;
  params.opts[2] = 1.0f;
  params.opts[3] = 1.0f;
  SetMenuLayerHdr(params);
  core_.ScreenPass(layer_.view, layer_.layout, params, core_.surface_format, true, 0);
  vk.vkCmdEndRenderingKHR(commands);
}

void VkMenuLayer::CountFrame() {
  // Tests can put their own clock in fps_tick_.
  const uint64_t now = fps_tick_ != nullptr ? fps_tick_() : HostMilliseconds();
  // The first frame only starts the clock: n frames after it span n intervals.
  if (!fps_counting_) {
    fps_counting_ = true;
    fps_start_ = now;
    fps_frames_ = 0;
    return;
  }
  ++fps_frames_;
  // Also keeps the division below from a zero interval.
  if (now - fps_start_ < kRateIntervalMs) return;
  // A start at 1000 ms and 30 frames up to 1500 ms give 30 * 1000 / 500 = 60.
  fps_rate_ = static_cast<double>(fps_frames_) * 1000.0 / static_cast<double>(now - fps_start_);
  hooks::MeasuredFps.exchange(static_cast<float>(fps_rate_));
  fps_frames_ = 0;
  // The frame that ends one interval starts the next, so no time is lost between them.
  fps_start_ = now;
}

// Destroys the layer at once, so the GPU must be done with it, and needs the device to be alive
// still. The cleared handle makes a second call skip the pool.
void VkMenuLayer::Release() {
  {
    // Only the renderer's shutdown touches the Dear ImGui context, so the lock ends with it.
    std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
    renderer_.Shutdown(core_);
  }
  core_.ReleasePicture(layer_);
  if (descriptor_pool_ != VK_NULL_HANDLE)
    Vk().vkDestroyDescriptorPool(core_.device, descriptor_pool_, nullptr);
  descriptor_pool_ = VK_NULL_HANDLE;
  started_ = false;
}

}  // namespace qv::gpu
