#pragma once
// The menu layer of the present, a component of the Vulkan backend: our Dear ImGui renderer,
// the 8-bit layer it draws into on an HDR swapchain, and the frame-rate counter behind the
// fps overlay.

#include <cstdint>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/menu_renderer.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;

class VkMenuLayer {
 public:
  explicit VkMenuLayer(VkBackend& core) : core_(core) {}
  VkMenuLayer(const VkMenuLayer&) = delete;
  VkMenuLayer& operator=(const VkMenuLayer&) = delete;

  // A start step: the menu's descriptor pool and renderer; true without dynamic rendering
  // (no menu then).
  bool SetUp();
  // After a swapchain is made: the renderer's image count, and a restart under
  // app::ImGuiMutex when the colour format it needs changed.
  void AfterSwapchain(uint32_t surface_min_images);
  // The menu, its notes and the fps overlay over the swapchain image (in
  // COLOR_ATTACHMENT_OPTIMAL, no scope open), left in that layout.
  void Draw(VkCommandBuffer commands, uint32_t image_index);
  void Draw(VkCommandBuffer commands, VkImage image, VkImageView view, uint32_t width,
            uint32_t height);
  // Counts a presented frame; the rate every 500 ms or more.
  void CountFrame();
  // The teardown step: renderer, HDR layer, descriptor pool.
  void Release();
  // The pool the renderer takes its sets from.
  VkDescriptorPool DescriptorPool() const { return descriptor_pool_; }

  // What tests look at and plant.
  bool started() const { return started_; }
  VkFormat format() const { return format_; }
  double rate() const { return fps_rate_; }
  const VkMenuRenderer& RendererForTest() const { return renderer_; }
  const VkPicture& LayerForTest() const { return layer_; }
  void SetRateForTest(double rate) { fps_rate_ = rate; }
  // Milliseconds of a monotonic clock; null: the host's.
  void SetTickForTest(uint64_t (*tick)()) { fps_tick_ = tick; }

 private:
  // Starts the renderer for the menu colour format, stored first.
  bool StartRenderer();
  // B8G8R8A8_UNORM on an HDR swapchain, else the swapchain's format.
  VkFormat ColourFormatWanted() const;

  VkBackend& core_;
  bool started_ = false;
  VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
  VkFormat format_ = VK_FORMAT_UNDEFINED;
  VkMenuRenderer renderer_;
  VkPicture layer_;
  uint64_t (*fps_tick_)() = nullptr;
  bool fps_counting_ = false;
  uint64_t fps_start_ = 0;
  uint32_t fps_frames_ = 0;
  double fps_rate_ = 0.0;
};

}  // namespace qv::gpu
