#pragma once
// The one description of a graphics pipeline for dynamic rendering, with the defaults every
// pipeline here shares: a triangle list, one dynamic viewport and scissor, filled and not
// culled, one sample, one colour attachment written whole and not blended, no vertex input
// and no depth. A pipeline changes only what it needs and is made from it.

#include <array>
#include <cstdint>

#include <vulkan/vulkan.h>

namespace qv::gpu {

struct PipelineDesc {
  PipelineDesc(VkShaderModule vertex, const char* vertex_entry, VkShaderModule pixel,
               const char* pixel_entry, VkPipelineLayout pipeline_layout);

  // Vertex buffers and attributes, kept by pointer until Make.
  void SetVertexInput(const VkVertexInputBindingDescription* bindings, uint32_t binding_count,
                      const VkVertexInputAttributeDescription* attributes,
                      uint32_t attribute_count);
  // No colour attachment (a depth-only pipeline).
  void SetNoColour();
  // A depth and stencil attachment of the format; with its state, or without (ignored).
  void SetDepth(VkFormat format, bool with_state);
  void AddDynamicState(VkDynamicState state);

  // Null on failure, with the driver's result.
  VkPipeline Make(VkDevice device, VkPipelineCache cache, VkResult* result = nullptr);

  std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
  VkPipelineVertexInputStateCreateInfo vertex_input{};
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  VkPipelineViewportStateCreateInfo viewport{};
  VkPipelineRasterizationStateCreateInfo raster{};
  VkPipelineMultisampleStateCreateInfo multisample{};
  VkPipelineDepthStencilStateCreateInfo depth{};
  VkPipelineColorBlendAttachmentState attachment{};
  VkPipelineColorBlendStateCreateInfo blend{};
  VkFormat colour_format = VK_FORMAT_B8G8R8A8_UNORM;
  VkPipelineRenderingCreateInfo rendering{};
  VkPipelineLayout layout = VK_NULL_HANDLE;

 private:
  bool colour_ = true;
  bool depth_state_ = false;
  std::array<VkDynamicState, 4> dynamic_states_{VK_DYNAMIC_STATE_VIEWPORT,
                                                VK_DYNAMIC_STATE_SCISSOR};
  uint32_t dynamic_count_ = 2;
};

}  // namespace qv::gpu
