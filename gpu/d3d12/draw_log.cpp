// A captured frame's draws in frame.txt: one line a draw with its targets, shaders, state
// and textures (queued for the capture's texture pictures), the vertices and constants of
// small draws, and the shader texts beside the log.

#include "gpu/core/draw_log.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <utility>

#include "gpu/core/draw_analysis.h"
#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Larger draws keep their line short.
constexpr uint32_t kDetailedDrawCount = 6;
// A draw of six vertices is still detailed, but only its first four are printed.
constexpr uint32_t kVerticesListed = 4;

}  // namespace

// The step number is shared with the depth copy lines, so both kinds form one sequence in the log.
// Without an open log nothing is written and the number does not advance.
void D3D12Backend::LogDraw(const DeviceState& state, uint32_t primitive, uint32_t count,
                           const PipelineRecord& record, const gpu::DrawConstants& dc,
                           const TextureBindingSet& set) {
  std::FILE* out = capture_.log;
  if (out == nullptr) return;
  DrawLogPipeline pipeline;
  pipeline.blend_enable = record.blend_enable;
  pipeline.source_factor = record.source_factor;
  pipeline.destination_factor = record.destination_factor;
  pipeline.depth_test = record.depth_test;
  pipeline.depth_function = record.depth_function;
  pipeline.depth_write = record.depth_write;
  pipeline.depth_bias = record.depth_bias;
  pipeline.slope_scaled_depth_bias = record.slope_scaled_depth_bias;
  pipeline.cull = record.cull;
  pipeline.write_mask = record.write_mask;
  // Zero when no depth target is bound, even if the game's state still names a depth surface.
  const uint32_t depth = current_depth_target_ != nullptr ? state.depth_target.data : 0;
  WriteDrawLogHead(out, capture_.step++, state, depth, primitive, count, pipeline, dc);

  uint8_t* mem = memory::Base();
  for (uint32_t stage = 0; stage < 4; ++stage) {
    const uint32_t header = state.textures[stage];
    SurfaceDesc desc;
    if (header == 0 || mem == nullptr || !DecodeResourceHeader(mem, header, desc)) continue;
    const XboxFormat& info = XboxFormatInfo(desc.format);
    // The format decides whether the lookup is for a depth or a colour target, so the same address
    // and size can match one and not the other.
    const bool target =
        targets_.count(TargetKey(info.isDepth, desc.address, desc.width, desc.height)) != 0;
    ID3D12Resource* resource = set.resources[stage];
    WriteDrawLogStage(out, state, stage, desc, desc.address, target, resource == nullptr,
                      set.flags[stage][2] != 0);
    // Only plain 2D textures that exist on the host and are not targets are queued for a picture.
    if (resource == nullptr || target || set.flags[stage][0] != kStage2d) continue;
    // insert reports false for an address already present, so the first texture at an address is
    // queued and later ones there are passed over.
    if (!capture_.texture_addresses.insert(desc.address).second) continue;
    // The set only lends its pointer. The added reference belongs to the queue entry and keeps the
    // texture alive until the capture is finished with it.
    resource->AddRef();
    capture_.textures.push_back({Com<ID3D12Resource>(resource),
                                 static_cast<uint32_t>(set.views[stage].Format), desc.address,
                                 std::max(desc.width, 1u), std::max(desc.height, 1u)});
  }
}

// Continues the entry that LogDraw began, so it has to follow it for the same draw. The closing
// flush hands the entry over before the next draw is worked on.
void D3D12Backend::LogDrawDetails(const DeviceState& state, const AssembledVertices& draw,
                                  uint32_t count, const gpu::DrawConstants& dc) {
  std::FILE* out = capture_.log;
  if (out == nullptr) return;
  WriteDrawLogStageZero(out, state);
  if (const uint8_t* mem = memory::Base()) std::fputs(DescribeDraw(mem, draw).c_str(), out);
  if (count <= kDetailedDrawCount) {
    std::fputs("\n     verts", out);
    // Each attribute in the mask takes four floats. A mask with two bits set gives 8 per vertex,
    // so 24 floats are 3 vertices. An empty mask gives no vertices instead of a division by zero.
    const size_t per_vertex = size_t{4} * static_cast<size_t>(std::popcount(draw.attribute_mask));
    const size_t vertices = per_vertex != 0 ? draw.vertex_floats.size() / per_vertex : 0;
    for (size_t v = 0; v < std::min<size_t>(kVerticesListed, vertices); ++v) {
      std::fputs(" [", out);
      for (size_t i = 0; i < per_vertex; ++i) {
        std::fprintf(out, " %g", static_cast<double>(draw.vertex_floats[v * per_vertex + i]));
      }
      std::fputs(" ]", out);
    }
    WriteDrawLogVertexConstants(out, state);
    WriteDrawLogCombinerConstants(out, dc);
  }
  std::fputs("\n", out);
  std::fflush(out);
}

// VariantShader keeps compiled blobs but not their texts, so the text is generated again here.
// Vertex and pixel keys are looked up in the same set of written texts.
void D3D12Backend::DumpDrawShaders(const DeviceState& state, const AssembledVertices& draw,
                                   const VertexShaderKey& key, uint64_t vertex_variant,
                                   const PixelShaderKey& pixel_key, uint64_t pixel_hash) {
  if (capture_.log == nullptr) return;
  // A text is made only for a key the capture has not written yet.
  if (capture_.shader_texts.count(vertex_variant) == 0) {
    std::string text = VertexShaderHlsl(state, draw, key);
    if (key.edge_unstretch != 0) text = AddEdgeUnstretch(std::move(text));
    DumpShaderText("vs", vertex_variant, text);
  }
  if (capture_.shader_texts.count(pixel_hash) == 0) {
    DumpShaderText("ps", pixel_hash, PixelShaderHlsl(pixel_key));
  }
}

}  // namespace qv::gpu
