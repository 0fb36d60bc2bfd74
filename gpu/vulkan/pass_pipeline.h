#pragma once
// The graphics pipeline of an internal full-screen pass: no vertex input, a dynamic viewport
// and scissor, one colour attachment or a depth one, on the shared pass layout.

#include <vulkan/vulkan.h>

namespace qv::gpu {

class VkBackend;

struct PassPipelineDesc {
  VkShaderModule vertex = VK_NULL_HANDLE;
  VkShaderModule pixel = VK_NULL_HANDLE;
  uint32_t samples = 1;
  // VK_FORMAT_UNDEFINED for a depth-only pass.
  VkFormat colour_format = VK_FORMAT_UNDEFINED;
  // A depth pass writes depth with compare ALWAYS.
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  bool blend = false;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  const char* pixel_entry = "psmain";
  // The colour channels written (red 1, green 2, blue 4, alpha 8).
  VkColorComponentFlags write_mask = 0xF;
};

// Null on failure.
VkPipeline MakePassPipeline(const VkBackend& backend, const PassPipelineDesc& desc);

}  // namespace qv::gpu
