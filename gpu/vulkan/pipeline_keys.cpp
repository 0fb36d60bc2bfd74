// The draw's shader modules and its pipeline key, from the device state and the assembled
// vertices. Text is generated only for a live key not seen in this run.

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/fixed_pipeline_state.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Shared by all calls, so a format that turns up in draw after draw doesn't flood the log.
log::LineBudget vertex_format_lines{4};

// Vertex and pixel modules are looked up in the same map. Mixing this into the pixel keys sets
// them apart from the vertex keys.
constexpr uint64_t kPixelLiveKeyMix = 0x9E3779B97F4A7C15ull;

}  // namespace

// Hashes the raw bytes, unused strides and attributes included, so equal pipelines need equal
// bytes there too; MakeKey starts from a cleared key for that reason. The warm-up hashes the
// records of its lists with this function, so both sides agree on a key's identity.
uint64_t PipelineKeyHash(const VkPipelineKey& key) {
  return Hash64(&key, sizeof key, kHashSeed);
}

// Points get a different shader text from the same state, so they need a module of their own; the
// other topologies share one.
uint64_t VertexLiveKey(uint64_t cache_key, uint32_t primitive_class) {
  return primitive_class == kTopologyPoints ? cache_key ^ kPointSizeVariant : cache_key;
}

uint64_t PixelLiveKey(const PixelShaderKey& key) {
  return Hash64(&key, sizeof key, kHashSeed) ^ kPixelLiveKeyMix;
}

// The key is filled in for the caller even when the module is found. Its cacheKey stays without
// the change for points, which goes only into the key used for the lookup.
VkShaderModule VkDrawPipelines::VertexModule(const DeviceState& state,
                                             const AssembledVertices& draw, uint32_t primitive,
                                             VertexShaderKey* key) {
  *key = MakeVertexShaderKey(state, draw, primitive);
  if (key->programmable != 0) HashVertexProgram(state);
  key->cacheKey = VertexShaderCacheKey(state, draw, *key);
  const uint64_t live = VertexLiveKey(key->cacheKey, draw.topology);
  const auto found = core_.shader_modules.find(live);
  if (found != core_.shader_modules.end()) return found->second;
  std::string text = VertexShaderHlsl(state, draw, *key);
  // Both rewrites depend on things the lookup key covers, the edge flag through the shader key and
  // points through VertexLiveKey. A new rewrite needs the same, or two texts would share one
  // module.
  if (key->edge_unstretch != 0) text = AddEdgeUnstretch(std::move(text));
  if (draw.topology == kTopologyPoints) text = PointSizeVertexHlsl(std::move(text));
  return core_.ShaderModule(live, text.c_str(), 0, "main");
}

// stages must point to at least kTextureStageCount entries, since the span below has that fixed
// length.
VkShaderModule VkDrawPipelines::PixelModule(const DeviceState& state,
                                            const StageTextureInfo* stages, bool edge_unstretch) {
  PixelShaderKey key;
  MakePixelShaderKey(
      key, state,
      std::span<const StageTextureInfo, kTextureStageCount>(stages, kTextureStageCount));
  // The pixel side must read the vertex side's edge-unstretch output.
  key.edge_unstretch = edge_unstretch ? 1 : 0;
  // Hashed after the edge flag is set, so the two variants get separate modules.
  const uint64_t live = PixelLiveKey(key);
  const auto found = core_.shader_modules.find(live);
  if (found != core_.shader_modules.end()) return found->second;
  const std::string text = PixelShaderHlsl(key);
  return core_.ShaderModule(live, text.c_str(), 1, "main");
}

// False when a module has no recorded hash or a used vertex format has no Vulkan counterpart. The
// key is then cleared or half filled and must not be used.
bool VkDrawPipelines::MakeKey(const DeviceState& state, const AssembledVertices& draw,
                              VkShaderModule vertex, VkShaderModule pixel, bool colour, bool depth,
                              bool companion, uint32_t depth_drawn_width,
                              uint32_t depth_guest_width, VkPipelineKey* out) {
  VkPipelineKey& key = *out;
  key = VkPipelineKey{};
  const auto vertex_hash = core_.module_hashes.find(vertex);
  const auto pixel_hash = core_.module_hashes.find(pixel);
  if (vertex_hash == core_.module_hashes.end() || pixel_hash == core_.module_hashes.end())
    return false;
  // The key holds hashes and not module handles: a handle means nothing in a later run, while keys
  // are read back from a list on disk.
  key.vertex_shader = vertex_hash->second;
  key.pixel_shader = pixel_hash->second;

  key.attribute_mask = draw.attribute_mask;
  // Sixteen is also the most that PipelineRecordUsable accepts; 20 buffers would be recorded as
  // 16.
  key.binding_count = std::min<uint32_t>(draw.buffer_count, 16);
  for (uint32_t i = 0; i < key.binding_count; ++i) key.strides[i] = draw.buffers[i].stride;
  for (uint32_t j = 0; j < 16; ++j) {
    // The shift binds before the mask: with a mask of 5, inputs 0 and 2 are taken and the other
    // slots stay zero.
    if ((draw.attribute_mask >> j & 1) == 0) continue;
    const AssembledInput& input = draw.inputs[j];
    if (VkVertexFormat(input.format) == VK_FORMAT_UNDEFINED) {
      if (vertex_format_lines.Take())
        log::Write(log::Severity::kInfo, "vulkan: vertex format %u has no Vulkan format yet",
                   static_cast<unsigned>(input.format));
      return false;
    }
    // Format in the low 8 bits, buffer in the next 8, offset in the upper 16: format 2, buffer 1
    // and offset 12 give 0x000C0102. PipelineRecordUsable takes the word apart the same way, so
    // the two must change together.
    key.attributes[j] =
        uint32_t{input.format} | uint32_t{input.buffer} << 8 | uint32_t{input.offset} << 16;
  }
  key.primitive_class = draw.topology;
  key.strip = draw.strip ? 1 : 0;
  key.colour_target = colour ? 1 : 0;
  key.depth_target = depth ? 1 : 0;

  // Every field of the fixed state is copied below: a new one fails here until it is.
  static_assert(sizeof(FixedPipelineState) == 80);
  // The two widths enter the key only through the state made from them, so draws of different
  // widths share a pipeline when that state comes out equal.
  const FixedPipelineState f =
      MakeFixedPipelineState(state, {draw.topology, depth, depth_drawn_width, depth_guest_width});
  key.blend_enable = f.blend_enable;
  key.source_factor = f.source_factor;
  key.destination_factor = f.destination_factor;
  key.blend_equation = f.blend_equation;
  key.colour_write_mask = f.write_mask;
  key.depth_test = f.depth_test;
  key.depth_write = f.depth_write;
  key.depth_function = f.depth_function;
  key.stencil_test = f.stencil_enable;
  key.stencil_function = f.stencil_function;
  key.stencil_compare_mask = f.stencil_read_mask;
  key.stencil_write_mask = f.stencil_write_mask;
  key.stencil_fail = f.stencil_fail;
  key.stencil_depth_fail = f.stencil_depth_fail;
  key.stencil_pass = f.stencil_pass;
  key.cull_enable = f.cull;
  key.counter_clockwise = f.front_counter_clockwise;
  key.fill_mode = f.fill_mode;
  key.depth_bias = f.depth_bias;
  key.depth_bias_slope = f.slope_scaled_depth_bias;
  // The backend's sample count applies to companion draws alone; all others are recorded with one
  // sample.
  key.samples = companion ? core_.samples : 1;
  key.alpha_to_coverage = 0;
  return true;
}

}  // namespace qv::gpu
