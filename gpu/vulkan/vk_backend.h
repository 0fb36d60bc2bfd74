#pragma once
// The Linux program's renderer: gpu::Backend on Vulkan. The start brings it up on the game
// window (loader, instance, surface, card, device, swapchain, frame slots, depth format,
// samples); a failed start leaves its reason and no Vulkan object. The drawing slots are
// not built yet and do nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/state/backend.h"
#include "gpu/up/texture_pack.h"
#include "gpu/vulkan/allocator.h"

namespace qv::gpu {

// One of the two frames in flight.
struct VkFrameSlot {
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  // Made signalled.
  VkFence fence = VK_NULL_HANDLE;
  VkSemaphore image_acquired = VK_NULL_HANDLE;
};

class VkBackend final : public Backend {
 public:
  VkBackend() = default;
  ~VkBackend() override;

  bool Start(uint32_t width, uint32_t height) override;
  const char* StartError() override;

  void Clear(const DeviceState*, uint32_t, const Rect*, uint32_t, uint32_t, float,
             uint32_t) override {}
  void Draw(const DeviceState*, uint32_t, uint32_t, uint32_t, const uint16_t*) override {}
  void CopyRects(const SurfaceRef*, const SurfaceRef*, uint32_t, uint32_t, uint32_t) override {}
  void Present(const PresentInfo*) override {}
  void ReadBack(uint32_t, uint32_t) override {}
  void LateReadBack(uint32_t) override {}
  void Flush() override {}
  void SetGammaRamp(const uint8_t*) override {}

  // Makes the swapchain of the window again; true also when the window has no area.
  bool MakeSwapchain();
  bool MakeFrameSlots();
  bool ChooseDepthFormat();
  // 1, 2, 4 or 8; never fails.
  uint32_t ChooseSampleCount();
  // Releases everything made, children first; again it does nothing.
  void ReleaseAll();
  // The error text from the call's name and its result, logged.
  void Fail(const char* call, VkResult result);

  // Anti-aliasing sample count of the game's targets.
  uint32_t samples = 1;
  bool precise_occlusion_on = false;
  bool menu_started = false;
  VkDescriptorPool menu_descriptor_pool = VK_NULL_HANDLE;
  std::string error;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  std::unique_ptr<VkAllocator> allocator;
  VkSemaphore timeline = VK_NULL_HANDLE;
  uint32_t samplers_kept = 3000;
  uint32_t sampler_budget = 3936;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  bool dynamic_rendering_on = false;
  bool validation_on = false;
  bool debug_utils_on = false;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool timeline_semaphores_on = false;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat surface_format = VK_FORMAT_UNDEFINED;
  uint32_t extent_width = 0, extent_height = 0;
  bool vsync_in_force = true;
  bool colour_space_on = false;
  bool hdr_on = false;
  bool hdr_wanted = false;
  VkFormat menu_format = VK_FORMAT_UNDEFINED;
  VkColorSpaceKHR colour_space = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  bool exact_depth_bias_on = false;
  bool present_wait_on = false;
  bool device_fault_on = false;
  uint64_t last_present_id = 0;
  uint64_t first_present_id = 0;
  std::vector<VkImage> swapchain_images;
  std::vector<VkImageView> swapchain_views;
  std::vector<VkSemaphore> swapchain_semaphores;
  VkFrameSlot slots[2];
  uint32_t current_slot = 0;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkFormat depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
  float render_scale = 1.0f;
  float horizontal_correction = 1.0f;
  uint32_t width = 640, height = 480;
  VkDeviceSize upload_alignment = 256;
  bool sampler_anisotropy_on = false;
  bool fill_mode_non_solid_on = false;
  PackIndex pack_index;

 private:
  // Sets the error text to the reason, logs it and releases everything: false.
  bool FailWith(const std::string& reason);
  bool FailCall(const char* call, VkResult result);
  bool ChooseDevice();
  bool MakeDevice();
  // The steps later parts of the renderer fill in; each succeeds until then.
  bool MakeSharedObjects() { return true; }
  bool SetUpMenu() { return true; }
  void ReleaseSwapchain(VkSwapchainKHR old);
};

// A new backend in its zero state; what gpu::MakeVkBackend gives once installed.
std::unique_ptr<Backend> CreateVkBackend();

}  // namespace qv::gpu
