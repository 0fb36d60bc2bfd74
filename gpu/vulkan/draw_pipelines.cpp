// A draw's graphics pipeline from its key, with the hand-over from the warm-up and the
// pipeline list, and the point pieces of the vertex text and the per-draw constants.

#include "gpu/vulkan/draw_pipelines.h"

#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

VkFormat VkVertexFormat(uint32_t) {
  return VK_FORMAT_UNDEFINED;
}
VkBlendFactor VkBlendFactorFor(uint32_t, bool) {
  return VK_BLEND_FACTOR_ONE;
}
VkBlendOp VkBlendOpFor(uint32_t) {
  return VK_BLEND_OP_ADD;
}
VkCompareOp VkCompareOpFor(uint32_t) {
  return VK_COMPARE_OP_ALWAYS;
}
VkStencilOp VkStencilOpFor(uint32_t) {
  return VK_STENCIL_OP_KEEP;
}

std::string PointSizeVertexHlsl(std::string text) {
  return text;
}

void PointParameters(const DeviceState&, uint8_t*) {}

void ResetPipelineLinesForTest() {}

VkPipeline VkBackend::DrawPipeline(const VkPipelineKey&, VkShaderModule, VkShaderModule) {
  return VK_NULL_HANDLE;
}

VkPipeline VkBackend::MakeDrawPipeline(const VkPipelineKey&, VkShaderModule, VkShaderModule) const {
  return VK_NULL_HANDLE;
}

void VkBackend::ClosePipelineList() {}

void VkBackend::ReleaseDrawPipelines() {}

}  // namespace qv::gpu
