// The menu layer of the present: the menu renderer's start and restarts, the Dear ImGui frame
// with the fps overlay drawn over the swapchain image (through an 8-bit layer on an HDR
// swapchain), and the frame-rate count behind the overlay.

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

log::LineBudget layer_failures{1};

constexpr float kOverlayAlpha = 0.45f;
constexpr uint64_t kRateIntervalMs = 500;

uint64_t HostMilliseconds() {
  return static_cast<uint64_t>(platform::MonotonicNanoseconds() / 1000000);
}

// The overlay in the main viewport's top-right corner, max(h / 120, 8) pixels in.
void DrawFpsOverlay(double rate, float scale) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float inset = std::max(viewport->Size.y / 120.0f, 8.0f);
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x - inset, viewport->Pos.y + inset), ImGuiCond_Always,
      ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowBgAlpha(kOverlayAlpha);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##fps", nullptr, flags)) {
    ImGui::SetWindowFontScale(scale);
    ImGui::Text("%.0f fps", rate);
  }
  ImGui::End();
}

// The screen pass's HDR block for a premultiplied 8-bit layer.
void SetMenuLayerHdr(ScreenPassParams& params) {
  const settings::Settings& s = settings::Get();
  const float paper = static_cast<float>(std::clamp(s.graphics_hdr_paper_white, 80, 500));
  const float peak = static_cast<float>(std::clamp(s.graphics_hdr_peak, 400, 10000));
  params.hdr[0] = 1.0f;
  params.hdr[1] = paper / 80.0f;
  params.hdr[2] = std::max(peak, paper) / paper;
  params.hdr[3] = 1.0f;
}

}  // namespace

VkFormat VkBackend::MenuColourFormatWanted() const {
  return hdr_on ? VK_FORMAT_B8G8R8A8_UNORM : surface_format;
}

bool VkBackend::SetUpMenu() {
  if (!dynamic_rendering_on) {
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
  pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  pool.maxSets = 16;
  pool.poolSizeCount = 2;
  pool.pPoolSizes = sizes;
  const VkResult result = vk.vkCreateDescriptorPool(device, &pool, nullptr, &menu_descriptor_pool);
  if (result != VK_SUCCESS) {
    menu_descriptor_pool = VK_NULL_HANDLE;
    Fail("vkCreateDescriptorPool (menu)", result);
    return false;
  }
  if (!MenuFunctionsPresent(instance)) {
    error = "the menu's Vulkan functions could not be loaded";
    log::Write(log::Severity::kError, "vulkan: %s", error.c_str());
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  return StartMenuRenderer();
}

bool VkBackend::StartMenuRenderer() {
  menu_format = MenuColourFormatWanted();
  const uint32_t images = std::max<uint32_t>(2, static_cast<uint32_t>(swapchain_images.size()));
  if (!menu_renderer.Start(*this, menu_format, images)) {
    menu_started = false;
    error = "the menu's Vulkan backend did not start";
    log::Write(log::Severity::kError, "vulkan: %s", error.c_str());
    return false;
  }
  menu_renderer.SetMinImageCount(2);
  menu_started = true;
  return true;
}

void VkBackend::MenuAfterSwapchain(uint32_t surface_min_images) {
  if (!menu_started) return;
  menu_renderer.SetMinImageCount(std::max(2u, surface_min_images));
  if (menu_renderer.colour_format() == MenuColourFormatWanted()) return;
  // The window thread feeds the same Dear ImGui context.
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  menu_renderer.Shutdown(*this);
  menu_started = false;
  if (!StartMenuRenderer()) {
    log::Write(log::Severity::kError,
               "vulkan: the menu could not be set up for the new screen format: %s", error.c_str());
    return;
  }
  menu_renderer.SetMinImageCount(std::max(2u, surface_min_images));
}

void VkBackend::DrawMenuLayer(VkCommandBuffer commands, uint32_t image_index) {
  if (image_index >= swapchain_images.size() || image_index >= swapchain_views.size()) return;
  DrawMenuLayer(commands, swapchain_images[image_index], swapchain_views[image_index], extent_width,
                extent_height);
}

void VkBackend::DrawMenuLayer(VkCommandBuffer commands, VkImage, VkImageView view,
                              uint32_t target_width, uint32_t target_height) {
  if (!menu_started || !menu_renderer.started() || device_lost || commands == VK_NULL_HANDLE ||
      target_width == 0 || target_height == 0)
    return;
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  if (ImGui::GetCurrentContext() == nullptr) return;
  EndRendering();
  if (!menu_renderer.NewFrame(*this)) return;
  const VkShellServices& shell = ShellServices();
  if (shell.menu.begin_frame != nullptr) {
    shell.menu.begin_frame();
  } else {
    ImGui::NewFrame();
  }
  const double rate = fps_rate;
  if (const GameInfo& game = GetGameInfo(); game.menu_layer != nullptr) game.menu_layer(rate);
  if (shell.menu.draw != nullptr) shell.menu.draw(rate);
  if (settings::Get().display_show_fps && rate > 0.0)
    DrawFpsOverlay(rate, shell.menu.overlay_scale != nullptr ? shell.menu.overlay_scale() : 1.0f);
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || !data->Valid || data->CmdListsCount == 0 || data->TotalVtxCount == 0)
    return;

  VkFunctionTable& vk = Vk();
  const bool through_layer = hdr_on && menu_renderer.colour_format() == VK_FORMAT_B8G8R8A8_UNORM;
  if (through_layer) {
    if (menu_layer.view == VK_NULL_HANDLE || menu_layer.width != target_width ||
        menu_layer.height != target_height) {
      ReleaseLater(menu_layer);
      const VkImageCreateInfo info =
          PictureInfo(VK_FORMAT_B8G8R8A8_UNORM, target_width, target_height,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
      if (!MakeImage(menu_layer, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
        ReleasePicture(menu_layer);
        if (layer_failures.Take())
          log::Write(log::Severity::kInfo,
                     "vulkan: the menu's layer for HDR could not be made; the menu is not drawn");
        return;
      }
    }
    SetImageLayout(menu_layer.image, false, &menu_layer.layout,
                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }

  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  barrier.dstAccessMask =
      VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 1, &barrier, 0, nullptr,
                          0, nullptr);
  VkMenuTarget target;
  target.view = through_layer ? menu_layer.view : view;
  target.width = target_width;
  target.height = target_height;
  target.clear = through_layer;
  if (!menu_renderer.Record(*this, commands, *data, target) || !through_layer) return;

  SetImageLayout(menu_layer.image, false, &menu_layer.layout,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  BeginPictureScope(commands, view, target_width, target_height, VK_ATTACHMENT_LOAD_OP_LOAD);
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
  params.uvrect[2] = 1.0f;
  params.uvrect[3] = 1.0f;
  params.opts[1] = 1.0f;
  params.opts[2] = 1.0f;
  params.opts[3] = 1.0f;
  SetMenuLayerHdr(params);
  ScreenPass(menu_layer.view, menu_layer.layout, params, surface_format, true, 0);
  vk.vkCmdEndRenderingKHR(commands);
}

void VkBackend::CountFrame() {
  const uint64_t now = fps_tick != nullptr ? fps_tick() : HostMilliseconds();
  // The first frame only starts the clock: n frames after it span n intervals.
  if (!fps_counting) {
    fps_counting = true;
    fps_start = now;
    fps_frames = 0;
    return;
  }
  ++fps_frames;
  if (now - fps_start < kRateIntervalMs) return;
  fps_rate = static_cast<double>(fps_frames) * 1000.0 / static_cast<double>(now - fps_start);
  hooks::MeasuredFps.exchange(static_cast<float>(fps_rate));
  fps_frames = 0;
  fps_start = now;
}

void VkBackend::ReleaseMenu() {
  {
    std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
    menu_renderer.Shutdown(*this);
  }
  ReleasePicture(menu_layer);
  if (menu_descriptor_pool != VK_NULL_HANDLE)
    Vk().vkDestroyDescriptorPool(device, menu_descriptor_pool, nullptr);
  menu_descriptor_pool = VK_NULL_HANDLE;
  menu_started = false;
}

}  // namespace qv::gpu
