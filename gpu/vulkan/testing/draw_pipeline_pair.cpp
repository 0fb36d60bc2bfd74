/*
 * Compiles a small fixed shader pair through a backend and describes a pipeline that uses it. The
 * key takes its shader hashes from that backend's module map, so the pair has to be made on the
 * same backend before the key is asked for.
 */
#include "gpu/vulkan/testing/draw_pipeline_pair.h"

#include <string>

namespace qv::gpu::testing {

const char kPairVertexHlsl[] =
    "struct VIn {\n    float4 pos : POSITION;\n    float4 col : COLOR0;\n};\n"
    "struct VOut {\n    float4 pos : SV_Position;\n    float4 col : COLOR0;\n};\n"
    "VOut main(VIn i) {\n    VOut o;\n    o.pos = i.pos;\n    o.col = i.col;\n"
    "    return o;\n}\n";
const char kPairPixelHlsl[] =
    "float4 main(float4 pos : SV_Position, float4 col : COLOR0) : SV_Target {\n"
    "    return col;\n}\n";

PipelinePair MakePipelinePair(VkBackend& backend) {
  PipelinePair pair;
  pair.vertex = backend.ShaderModule(0xD0001, kPairVertexHlsl, 0, "main");
  const std::string points = PointSizeVertexHlsl(kPairVertexHlsl);
  pair.point_vertex = backend.ShaderModule(0xD0002, points.c_str(), 0, "main");
  pair.pixel = backend.ShaderModule(0xD0003, kPairPixelHlsl, 1, "main");
  return pair;
}

VkPipelineKey PairKey(const VkBackend& backend, const PipelinePair& pair) {
  VkPipelineKey key;
  // The checked lookup throws for a handle the map does not hold, so a module from another backend
  // does not slip into a key.
  key.vertex_shader = backend.module_hashes.at(pair.vertex);
  key.pixel_shader = backend.module_hashes.at(pair.pixel);
  // Bits 0 and 2, matching the two attribute entries filled below.
  key.attribute_mask = 0b101;
  key.binding_count = 2;
  key.strides[0] = 20;
  key.strides[1] = 4;
  key.attributes[0] = 2;
  key.attributes[2] = 87 | 1 << 8 | 16 << 16;
  key.primitive_class = 2;
  key.colour_target = 1;
  key.depth_target = 1;
  key.colour_write_mask = 15;
  key.fill_mode = 0x1B02;
  key.samples = 1;
  return key;
}

}  // namespace qv::gpu::testing
