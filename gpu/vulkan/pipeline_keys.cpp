// The draw's shader modules and its pipeline key, from the device state and the assembled
// vertices. Text is generated only for a live key not seen in this run.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/vk_backend.h"
#include "runtime/cpu.h"

namespace qv::gpu {
namespace {

log::LineBudget vertex_format_lines{4};

constexpr uint64_t kPixelLiveKeyMix = 0x9E3779B97F4A7C15ull;

// Render states by index.
constexpr int kRsFillMode = 139;
constexpr int kRsDepthTest = 143;
constexpr int kRsStencilTest = 144;
constexpr int kRsStencilFail = 145;
constexpr int kRsCullMode = 147;
constexpr uint32_t kCullClockwise = 0x900;

// GPU registers by method offset.
constexpr uint32_t kRegBlendEnable = 0x304;
constexpr uint32_t kRegPolygonOffsetFill = 0x338;
constexpr uint32_t kRegBlendSource = 0x344;
constexpr uint32_t kRegBlendDestination = 0x348;
constexpr uint32_t kRegBlendEquation = 0x350;
constexpr uint32_t kRegDepthFunction = 0x354;
constexpr uint32_t kRegColourMask = 0x358;
constexpr uint32_t kRegDepthMask = 0x35C;
constexpr uint32_t kRegStencilWriteMask = 0x360;
constexpr uint32_t kRegStencilFunction = 0x364;
constexpr uint32_t kRegStencilFunctionMask = 0x36C;
constexpr uint32_t kRegStencilDepthFail = 0x374;
constexpr uint32_t kRegStencilPass = 0x378;
constexpr uint32_t kRegPolygonOffsetSlope = 0x384;
constexpr uint32_t kRegPolygonOffsetUnits = 0x388;

uint32_t Reg(const DeviceState& state, uint32_t method) {
  return state.regs[(method & 0x1FFC) / 4];
}

float RegFloat(const DeviceState& state, uint32_t method) {
  const uint32_t bits = Reg(state, method);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

uint64_t PipelineKeyHash(const VkPipelineKey& key) {
  return Hash64(&key, sizeof key, kHashSeed);
}

uint64_t VertexLiveKey(uint64_t cache_key, uint32_t primitive_class) {
  return primitive_class == kTopologyPoints ? cache_key ^ kPointSizeVariant : cache_key;
}

uint64_t PixelLiveKey(const PixelShaderKey& key) {
  return Hash64(&key, sizeof key, kHashSeed) ^ kPixelLiveKeyMix;
}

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
  if (key->edge_unstretch != 0) text = AddEdgeUnstretch(std::move(text));
  if (draw.topology == kTopologyPoints) text = PointSizeVertexHlsl(std::move(text));
  return core_.ShaderModule(live, text.c_str(), 0, "main");
}

VkShaderModule VkDrawPipelines::PixelModule(const DeviceState& state,
                                            const StageTextureInfo* stages, bool edge_unstretch) {
  PixelShaderKey key;
  MakePixelShaderKey(
      key, state,
      std::span<const StageTextureInfo, kTextureStageCount>(stages, kTextureStageCount));
  // The pixel side must read the vertex side's edge-unstretch output.
  key.edge_unstretch = edge_unstretch ? 1 : 0;
  const uint64_t live = PixelLiveKey(key);
  const auto found = core_.shader_modules.find(live);
  if (found != core_.shader_modules.end()) return found->second;
  const std::string text = PixelShaderHlsl(key);
  return core_.ShaderModule(live, text.c_str(), 1, "main");
}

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
  key.vertex_shader = vertex_hash->second;
  key.pixel_shader = pixel_hash->second;

  key.attribute_mask = draw.attribute_mask;
  key.binding_count = std::min<uint32_t>(draw.buffer_count, 16);
  for (uint32_t i = 0; i < key.binding_count; ++i) key.strides[i] = draw.buffers[i].stride;
  for (uint32_t j = 0; j < 16; ++j) {
    if ((draw.attribute_mask >> j & 1) == 0) continue;
    const AssembledInput& input = draw.inputs[j];
    if (VkVertexFormat(input.format) == VK_FORMAT_UNDEFINED) {
      if (vertex_format_lines.Take())
        log::Write(log::Severity::kInfo, "vulkan: vertex format %u has no Vulkan format yet",
                   static_cast<unsigned>(input.format));
      return false;
    }
    key.attributes[j] =
        uint32_t{input.format} | uint32_t{input.buffer} << 8 | uint32_t{input.offset} << 16;
  }
  key.primitive_class = draw.topology;
  key.strip = draw.strip ? 1 : 0;
  key.colour_target = colour ? 1 : 0;
  key.depth_target = depth ? 1 : 0;

  key.blend_enable = Reg(state, kRegBlendEnable) != 0 ? 1 : 0;
  if (key.blend_enable != 0) {
    key.source_factor = Reg(state, kRegBlendSource);
    key.destination_factor = Reg(state, kRegBlendDestination);
    key.blend_equation = Reg(state, kRegBlendEquation);
  }
  // One byte a channel, blue lowest.
  const uint32_t mask = Reg(state, kRegColourMask);
  key.colour_write_mask =
      (mask >> 16 & 1) | (mask >> 8 & 1) << 1 | (mask & 1) << 2 | (mask >> 24 & 1) << 3;

  if (depth) {
    key.depth_test = state.render_states[kRsDepthTest] != 0 ? 1 : 0;
    if (key.depth_test != 0) {
      key.depth_write = Reg(state, kRegDepthMask) != 0 ? 1 : 0;
      key.depth_function = Reg(state, kRegDepthFunction);
    }
    key.stencil_test = state.render_states[kRsStencilTest] != 0 ? 1 : 0;
    if (key.stencil_test != 0) {
      key.stencil_function = Reg(state, kRegStencilFunction);
      key.stencil_compare_mask = Reg(state, kRegStencilFunctionMask) & 0xFF;
      key.stencil_write_mask = Reg(state, kRegStencilWriteMask) & 0xFF;
      key.stencil_fail = state.render_states[kRsStencilFail];
      key.stencil_depth_fail = Reg(state, kRegStencilDepthFail);
      key.stencil_pass = Reg(state, kRegStencilPass);
    }
  }

  const uint32_t cull = state.render_states[kRsCullMode];
  key.cull_enable = cull != 0 && draw.topology == kTopologyTriangles ? 1 : 0;
  key.counter_clockwise = cull == kCullClockwise ? 1 : 0;
  key.fill_mode = state.render_states[kRsFillMode];

  if (depth && draw.topology == kTopologyTriangles && Reg(state, kRegPolygonOffsetFill) != 0) {
    const double units = static_cast<double>(RegFloat(state, kRegPolygonOffsetUnits)) * 16777215.0 /
                         static_cast<double>(state.depth_scale);
    // Halves away from zero; NaN and values past the range give the indefinite integer.
    key.depth_bias = cpu::ToInt<int32_t>(std::round(units), cpu::Rounding::kTowardZero);
    const float slope = RegFloat(state, kRegPolygonOffsetSlope);
    key.depth_bias_slope = depth_guest_width != 0 ? slope * static_cast<float>(depth_drawn_width) /
                                                        static_cast<float>(depth_guest_width)
                                                  : slope;
  }
  key.samples = companion ? core_.samples : 1;
  key.alpha_to_coverage = 0;
  return true;
}

}  // namespace qv::gpu
