// The draw's shader modules and its pipeline key, from the device state and the assembled
// vertices.

#include "d3d/vertex_assembly.h"
#include "d3d/vertex_shader_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {

uint64_t PipelineKeyHash(const VkPipelineKey& key) {
  return Hash64(&key, sizeof key, kHashSeed);
}

uint64_t VertexLiveKey(uint64_t cache_key, uint32_t primitive_class) {
  return primitive_class == kTopologyPoints ? cache_key ^ kPointSizeVariant : cache_key;
}

uint64_t PixelLiveKey(const PixelShaderKey& key) {
  return Hash64(&key, sizeof key, kHashSeed) ^ 0x9E3779B97F4A7C15ull;
}

VkShaderModule VkBackend::DrawVertexModule(const DeviceState&, const AssembledVertices&, uint32_t,
                                           VertexShaderKey*) {
  return VK_NULL_HANDLE;
}

VkShaderModule VkBackend::DrawPixelModule(const DeviceState&, const StageTextureInfo*, bool) {
  return VK_NULL_HANDLE;
}

bool VkBackend::MakePipelineKey(const DeviceState&, const AssembledVertices&, VkShaderModule,
                                VkShaderModule, bool, bool, bool, uint32_t, uint32_t,
                                VkPipelineKey*) {
  return false;
}

}  // namespace qv::gpu
