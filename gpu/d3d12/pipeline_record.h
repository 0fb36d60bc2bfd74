#pragma once
// The 192-byte description of a draw's pipeline that the pipeline list stores: taken from
// the device state, the assembly and the bound targets, keyed by its hash, and turned into
// a Direct3D 12 pipeline description the same way by the draw path and the warm-up.

#include <array>
#include <cstdint>
#include <vector>

#include <d3d12.h>
#include <d3dcommon.h>

#include "gpu/core/vertex_assembly.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

// Little-endian u32 fields unless said; the console's register codes (OpenGL numbering).
struct PipelineRecord {
  uint64_t vertex_shader = 0;
  uint64_t pixel_shader = 0;
  uint32_t attribute_mask = 0;
  uint32_t primitive_class = 0;
  // 0 none, 1 one colour target, 2 with the motion-vector and reactive targets.
  uint32_t colour_outputs = 0;
  uint32_t depth_target = 0;
  // Bits 0-7 DXGI format, 8-15 input slot, 16-31 byte offset.
  std::array<uint32_t, 16> attributes{};
  uint32_t blend_enable = 0;
  uint32_t source_factor = 0;
  uint32_t destination_factor = 0;
  uint32_t blend_equation = 0;
  uint32_t write_mask = 0;  // bit 0 red, 1 green, 2 blue, 3 alpha
  uint32_t depth_test = 0;
  uint32_t depth_write = 0;
  uint32_t depth_function = 0;
  uint32_t stencil_enable = 0;
  uint32_t stencil_function = 0;
  uint32_t stencil_read_mask = 0;
  uint32_t stencil_write_mask = 0;
  uint32_t stencil_fail = 0;
  uint32_t stencil_depth_fail = 0;
  uint32_t stencil_pass = 0;
  uint32_t cull = 0;
  uint32_t front_counter_clockwise = 0;
  uint32_t fill_mode = 0;
  int32_t depth_bias = 0;
  float slope_scaled_depth_bias = 0.0f;
  uint32_t colour_format = 0;
  uint32_t sample_count = 0;
  uint32_t alpha_to_coverage = 0;
  uint32_t reserved = 0;
};
static_assert(sizeof(PipelineRecord) == 192);

constexpr uint32_t kPipelineRecordSize = 192;

uint64_t PipelineKey(const PipelineRecord& record);

// What the draw has bound beside its state.
struct PipelineTargets {
  bool colour = false;
  bool motion = false;  // a motion record is bound with the colour target
  bool depth = false;
  uint32_t colour_format = 0;
  // The anti-aliasing sample count when the draw goes into the multisampled twins, else 1.
  uint32_t sample_count = 1;
  // The depth target's drawn and guest widths, for the slope-scaled bias.
  uint32_t depth_scaled_width = 0, depth_guest_width = 0;
};

// Every field the draw sets; the rest stay 0.
PipelineRecord MakePipelineRecord(const DeviceState& state, const AssembledVertices& draw,
                                  const PipelineTargets& targets, uint64_t vertex_shader,
                                  uint64_t pixel_shader);

// The code tables.
D3D12_BLEND BlendFactor(uint32_t code);
D3D12_BLEND AlphaBlendFactor(uint32_t code);
D3D12_BLEND_OP BlendOperation(uint32_t code);
D3D12_COMPARISON_FUNC ComparisonFunction(uint32_t code);
D3D12_STENCIL_OP StencilOperation(uint32_t code);

// "ATTR" j per set bit of the mask; per instance for points drawn as quads.
std::vector<D3D12_INPUT_ELEMENT_DESC> PipelineInputLayout(const PipelineRecord& record);

// Fills a zeroed description from the record, all but the input layout.
void BuildPipelineDesc(ID3D12RootSignature* root, const PipelineRecord& record, ID3DBlob* vertex,
                       ID3DBlob* pixel, D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc);

}  // namespace qv::gpu
