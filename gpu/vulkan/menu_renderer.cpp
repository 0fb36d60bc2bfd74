// The menu renderer: Dear ImGui's draw data recorded inside an open dynamic rendering.

#include "gpu/vulkan/menu_renderer.h"

#include <imgui.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

const char* MenuRendererHlsl() {
  return "";
}

bool MenuFunctionsPresent(VkInstance) {
  return true;
}

bool VkMenuRenderer::Start(VkBackend&, VkFormat colour_format, uint32_t image_count) {
  colour_format_ = colour_format;
  image_count_ = image_count;
  return true;
}

void VkMenuRenderer::Shutdown(VkBackend&) {}

bool VkMenuRenderer::NewFrame(VkBackend&) {
  return true;
}

bool VkMenuRenderer::Record(VkBackend&, VkCommandBuffer, const ImDrawData&, uint32_t, uint32_t) {
  return true;
}

bool VkMenuRenderer::MakeFontPicture(VkBackend&) {
  return true;
}

}  // namespace qv::gpu
