/*
 * Turns a pass description into a pipeline by overriding the samples, formats, write mask and
 * blending of a PipelineDesc, then creating it through the backend's pipeline cache.
 */
#include "gpu/vulkan/pass_pipeline.h"

#include "gpu/vulkan/pipeline_desc.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

VkPipeline MakePassPipeline(const VkBackend& backend, const PassPipelineDesc& desc) {
  PipelineDesc pipeline(desc.vertex, "vs", desc.pixel, desc.pixel_entry, desc.layout);
  pipeline.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.samples);
  pipeline.colour_format = desc.colour_format;
  if (desc.depth_format != VK_FORMAT_UNDEFINED) {
    pipeline.SetNoColour();
    pipeline.SetDepth(desc.depth_format, true);
    // Vulkan writes no depth while the test is off, so it is enabled and ALWAYS lets each fragment
    // pass.
    pipeline.depth.depthTestEnable = VK_TRUE;
    pipeline.depth.depthWriteEnable = VK_TRUE;
    pipeline.depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
  }
  pipeline.attachment.colorWriteMask = desc.write_mask;
  if (desc.blend) {
    VkPipelineColorBlendAttachmentState& attachment = pipeline.attachment;
    attachment.blendEnable = VK_TRUE;
    // The source colour must already be multiplied by its alpha: 0.25 at alpha 0.5 over 0.8 gives
    // 0.25 + 0.8 x 0.5 = 0.65.
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    // The destination's alpha is kept.
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  return pipeline.Make(backend.device, backend.pipeline_cache);
}

}  // namespace qv::gpu
