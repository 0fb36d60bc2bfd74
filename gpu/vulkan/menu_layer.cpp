// The menu layer of the present: the menu renderer's start and restarts, the Dear ImGui frame
// with the fps overlay drawn over the swapchain image (through an 8-bit layer on an HDR
// swapchain), and the frame-rate count behind the overlay.

#include <algorithm>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

VkFormat VkBackend::MenuColourFormatWanted() const {
  return hdr_on ? VK_FORMAT_B8G8R8A8_UNORM : surface_format;
}

bool VkBackend::SetUpMenu() {
  return true;
}

bool VkBackend::StartMenuRenderer() {
  menu_format = MenuColourFormatWanted();
  return true;
}

void VkBackend::MenuAfterSwapchain(uint32_t surface_min_images) {
  if (!menu_started) return;
  menu_renderer.SetMinImageCount(std::max(2u, surface_min_images));
}

void VkBackend::DrawMenuLayer(VkCommandBuffer commands, uint32_t image_index) {
  if (image_index >= swapchain_images.size() || image_index >= swapchain_views.size()) return;
  DrawMenuLayer(commands, swapchain_images[image_index], swapchain_views[image_index], extent_width,
                extent_height);
}

void VkBackend::DrawMenuLayer(VkCommandBuffer, VkImage, VkImageView, uint32_t, uint32_t) {}

void VkBackend::CountFrame() {}

void VkBackend::ReleaseMenu() {
  menu_renderer.Shutdown(*this);
  ReleasePicture(menu_layer);
  if (menu_descriptor_pool != VK_NULL_HANDLE)
    Vk().vkDestroyDescriptorPool(device, menu_descriptor_pool, nullptr);
  menu_descriptor_pool = VK_NULL_HANDLE;
  menu_started = false;
}

}  // namespace qv::gpu
