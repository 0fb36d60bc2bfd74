#pragma once
// Test support for the draw pipelines: a fixed shader pair (position and colour in, the
// colour out) and a pipeline key that fits it, so pipelines are made without the game's
// generated shaders.

#include <vulkan/vulkan.h>

#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::testing {

extern const char kPairVertexHlsl[];
extern const char kPairPixelHlsl[];

struct PipelinePair {
  VkShaderModule vertex = VK_NULL_HANDLE;
  // The vertex text with its point size, for point lists.
  VkShaderModule point_vertex = VK_NULL_HANDLE;
  VkShaderModule pixel = VK_NULL_HANDLE;
};

// Compiled through the backend's module map (and so into the SPIR-V cache).
PipelinePair MakePipelinePair(VkBackend& backend);

// Position from slot 0 (binding 0, 20-byte vertices), colour from slot 2 (binding 1), a
// triangle list into colour and depth, all channels written, solid, one sample.
VkPipelineKey PairKey(const VkBackend& backend, const PipelinePair& pair);

}  // namespace qv::gpu::testing
