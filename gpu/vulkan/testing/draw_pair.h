#pragma once
// A fixed shader pair in the generator's shape that stands in for the generated shaders of
// the draw tests and the draw benchmark: pre-transformed positions in guest pixels, a colour
// and one texture coordinate, in one stream; planted under the live keys the draw asks for.

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::testing {

inline constexpr char kDrawPairVertexHlsl[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "};\n"
    "cbuffer DC : register(b1) { float4 surf; };\n"
    "struct VIn {\n"
    "    [[vk::location(0)]] float4 p : POSITION;\n"
    "    [[vk::location(1)]] float4 c : COLOR0;\n"
    "    [[vk::location(2)]] float2 t : TEXCOORD0;\n"
    "};\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = float4(i.p.x * 2 / surf.x - 1, 1 - i.p.y * 2 / surf.y, i.p.z, 1);\n"
    "    o.d0 = i.c;\n"
    "    o.tc0 = float4(i.t, 0, 1);\n"
    "    return o;\n"
    "}\n";
inline constexpr char kDrawPairPixelHlsl[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "};\n"
    "float4 main(VOut i) : SV_Target { return i.d0; }\n";

struct PairVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PairVertex) == 28);

inline constexpr uint32_t kPairTriangleList = 5;

// The record of one stream of the vertices, as the assembly would give it.
inline void PlantPairRecord(const std::vector<PairVertex>& vertices, AssembledVertices& record) {
  record = AssembledVertices{};
  record.attribute_mask = (1u << 0) | (1u << 3) | (1u << 9);
  record.inputs[0] = {2, 0, 0};
  record.inputs[3] = {87, 0, 16};
  record.inputs[9] = {16, 0, 20};
  record.pretransformed = true;
  record.topology = kTopologyTriangles;
  record.vertex_count = static_cast<uint32_t>(vertices.size());
  record.draw_count = record.vertex_count;
  record.buffer_count = 1;
  record.buffers[0] = {reinterpret_cast<const uint8_t*>(vertices.data()),
                       static_cast<uint32_t>(vertices.size() * sizeof(PairVertex)),
                       sizeof(PairVertex)};
}

// False when either module does not compile.
inline bool PlantPairShaders(VkBackend& backend, const DeviceState& state,
                             const AssembledVertices& record) {
  const VertexShaderKey key = MakeVertexShaderKey(state, record, kPairTriangleList);
  const uint64_t vertex = VertexLiveKey(VertexShaderCacheKey(state, record, key), record.topology);
  std::array<StageTextureInfo, kTextureStageCount> stages{};
  PixelShaderKey pixel_key;
  MakePixelShaderKey(pixel_key, state, stages);
  pixel_key.edge_unstretch = key.edge_unstretch;
  return backend.ShaderModule(vertex, kDrawPairVertexHlsl, 0, "main") != VK_NULL_HANDLE &&
         backend.ShaderModule(PixelLiveKey(pixel_key), kDrawPairPixelHlsl, 1, "main") !=
             VK_NULL_HANDLE;
}

}  // namespace qv::gpu::testing
