/*
 * Gathers the Vulkan records of one graphics pipeline and creates the pipeline from them. The
 * constructor fills in the defaults, the setters and the public records change them, and Make
 * links the records and calls the driver. The pointers from one record to another exist only from
 * Make on, so changes have to come before it. Make uses up nothing, so one description can give
 * several pipelines.
 */
#include "gpu/vulkan/pipeline_desc.h"

#include "gpu/vulkan/function_table.h"

namespace qv::gpu {

PipelineDesc::PipelineDesc(VkShaderModule vertex, const char* vertex_entry, VkShaderModule pixel,
                           const char* pixel_entry, VkPipelineLayout pipeline_layout)
    : layout(pipeline_layout) {
  stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertex;
  stages[0].pName = vertex_entry;
  // The copy brings over the structure type and the zeroed rest, so it must follow the vertex
  // stage's lines; the three fields that differ are then replaced.
  stages[1] = stages[0];
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = pixel;
  stages[1].pName = pixel_entry;
  vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // Only the counts are given. The viewport and scissor themselves are dynamic states from the
  // start, so they are set while recording commands.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.lineWidth = 1.0f;
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  // The other fields stay zero from the header's initialisers, which leaves blending off.
  attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                              VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
}

// The arrays must outlive Make, and a copy of the description points at the same arrays. A second
// call replaces the first.
void PipelineDesc::SetVertexInput(const VkVertexInputBindingDescription* bindings,
                                  uint32_t binding_count,
                                  const VkVertexInputAttributeDescription* attributes,
                                  uint32_t attribute_count) {
  vertex_input.vertexBindingDescriptionCount = binding_count;
  vertex_input.pVertexBindingDescriptions = bindings;
  vertex_input.vertexAttributeDescriptionCount = attribute_count;
  vertex_input.pVertexAttributeDescriptions = attributes;
}

// Make then gives zero colour attachments to both the blend and the rendering record, whose counts
// have to agree.
void PipelineDesc::SetNoColour() {
  colour_ = false;
}

// One format serves both aspects, so it should be one that has depth and stencil. The depth record
// starts zeroed, with its tests off, and the caller fills in what it needs.
void PipelineDesc::SetDepth(VkFormat format, bool with_state) {
  rendering.depthAttachmentFormat = format;
  rendering.stencilAttachmentFormat = format;
  depth_state_ = with_state;
}

void PipelineDesc::AddDynamicState(VkDynamicState state) {
  // Viewport and scissor take two of the four slots, so two more states fit; one beyond that is
  // not added.
  if (dynamic_count_ < dynamic_states_.size()) dynamic_states_[dynamic_count_++] = state;
}

VkPipeline PipelineDesc::Make(VkDevice device, VkPipelineCache cache, VkResult* result) {
  // The pointers between the records are set here, so that the description may be copied.
  blend.attachmentCount = colour_ ? 1 : 0;
  blend.pAttachments = colour_ ? &attachment : nullptr;
  rendering.colorAttachmentCount = colour_ ? 1 : 0;
  rendering.pColorAttachmentFormats = colour_ ? &colour_format : nullptr;
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = dynamic_count_;
  dynamic.pDynamicStates = dynamic_states_.data();

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  // Chaining this record takes the place of a render pass, so info.renderPass stays null.
  info.pNext = &rendering;
  info.stageCount = 2;
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = depth_state_ ? &depth : nullptr;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  // The driver reads the records during the call only, so the local ones may end with this
  // function.
  const VkResult made = Vk().vkCreateGraphicsPipelines(device, cache, 1, &info, nullptr, &pipeline);
  if (result != nullptr) *result = made;
  // Any result but VK_SUCCESS gives a null handle, so a caller can test the handle alone and ask
  // for the result only to report it.
  return made == VK_SUCCESS ? pipeline : VK_NULL_HANDLE;
}

}  // namespace qv::gpu
