/*
 * Turns a draw's state into a flat record and a record into a Direct3D 12 pipeline description.
 * MakePipelineRecord gathers the shader keys, packed vertex attributes, fixed state and target
 * facts, and PipelineKey hashes the result. PipelineInputLayout and BuildPipelineDesc go the other
 * way and read nothing but the record, the root signature and the shader blobs, so equal records
 * describe equal pipelines on whichever thread they are built. Register codes stay in the record
 * as they are and meet their Direct3D values only in the code tables, at build time.
 */
#include "gpu/d3d12/pipeline_record.h"

#include <cstdint>

#include "gpu/core/fixed_pipeline_state.h"
#include "gpu/shadergen/hash.h"

namespace qv::gpu {
namespace {

// The record's code for line fill; BuildPipelineDesc fills solid for every other value.
constexpr uint32_t kWireframe = 0x1B01;
// With the next constant, the factor pair that BuildPipelineDesc takes as a draw blending over
// what is there.
constexpr uint32_t kSourceAlpha = 0x302;
constexpr uint32_t kInverseSourceAlpha = 0x303;

// Gives colour and alpha the same factors and operation. Direct3D 12 refuses the _COLOR factors in
// the alpha slots, so callers must pass factors that are valid in both.
D3D12_RENDER_TARGET_BLEND_DESC TargetBlend(bool on, D3D12_BLEND source, D3D12_BLEND destination,
                                           D3D12_BLEND_OP op, uint8_t mask) {
  D3D12_RENDER_TARGET_BLEND_DESC blend{};
  blend.BlendEnable = on ? TRUE : FALSE;
  blend.SrcBlend = blend.SrcBlendAlpha = source;
  blend.DestBlend = blend.DestBlendAlpha = destination;
  blend.BlendOp = blend.BlendOpAlpha = op;
  blend.LogicOp = D3D12_LOGIC_OP_NOOP;
  blend.RenderTargetWriteMask = mask;
  return blend;
}

}  // namespace

// Hashes the raw bytes. The fields fill the 192 bytes with no padding (16 + 16 + 64 + 96), so no
// undefined byte reaches the hash; a new field must keep it so. Bytes are compared, not values: a
// bias of -0.0f and one of 0.0f give two keys.
uint64_t PipelineKey(const PipelineRecord& record) {
  return Hash64(&record, sizeof record, kHashSeed);
}

// Fields that don't matter to the draw are left or set to 0, so that draws differing only in
// leftovers share one key. alpha_to_coverage and reserved are not assigned here and keep their 0.
PipelineRecord MakePipelineRecord(const DeviceState& state, const AssembledVertices& draw,
                                  const PipelineTargets& targets, uint64_t vertex_shader,
                                  uint64_t pixel_shader) {
  PipelineRecord r;
  r.vertex_shader = vertex_shader;
  r.pixel_shader = pixel_shader;
  r.attribute_mask = draw.attribute_mask;
  r.primitive_class = draw.topology;
  // A motion target counts only beside a colour target: without colour the result is 0 even when
  // motion is set.
  r.colour_outputs = !targets.colour ? 0 : targets.motion ? 2 : 1;
  r.depth_target = targets.depth ? 1 : 0;
  for (uint32_t j = 0; j < 16; ++j) {
    // The slot of an unused attribute stays 0, so stale inputs can't change the key.
    if ((draw.attribute_mask >> j & 1) == 0) continue;
    const AssembledInput& input = draw.inputs[j];
    // Format 2 in buffer 1 at offset 16 packs to 0x00100102. A format above 0xFF would run into
    // the buffer bits.
    r.attributes[j] =
        uint32_t{input.format} | uint32_t{input.buffer} << 8 | uint32_t{input.offset} << 16;
  }
  // Every field of the fixed state is copied below: a new one fails here until it is.
  static_assert(sizeof(FixedPipelineState) == 80);
  // The topology and depth facts go in because they decide which state counts: a line draw comes
  // back without culling, and a draw without depth has its depth, stencil and bias fields at 0.
  const FixedPipelineState f = MakeFixedPipelineState(
      state, {draw.topology, targets.depth, targets.depth_scaled_width, targets.depth_guest_width});
  r.blend_enable = f.blend_enable;
  r.source_factor = f.source_factor;
  r.destination_factor = f.destination_factor;
  r.blend_equation = f.blend_equation;
  r.write_mask = f.write_mask;
  r.depth_test = f.depth_test;
  r.depth_write = f.depth_write;
  r.depth_function = f.depth_function;
  r.stencil_enable = f.stencil_enable;
  r.stencil_function = f.stencil_function;
  r.stencil_read_mask = f.stencil_read_mask;
  r.stencil_write_mask = f.stencil_write_mask;
  r.stencil_fail = f.stencil_fail;
  r.stencil_depth_fail = f.stencil_depth_fail;
  r.stencil_pass = f.stencil_pass;
  r.cull = f.cull;
  r.front_counter_clockwise = f.front_counter_clockwise;
  r.fill_mode = f.fill_mode;
  r.depth_bias = f.depth_bias;
  r.slope_scaled_depth_bias = f.slope_scaled_depth_bias;
  // A format left over from an unbound colour target would split one pipeline into several keys.
  r.colour_format = targets.colour ? targets.colour_format : 0;
  r.sample_count = targets.sample_count;
  return r;
}

// Maps a blend factor code for the colour channels. Code 1 has no case of its own and reaches ONE
// through the default, as unknown codes do.
D3D12_BLEND BlendFactor(uint32_t code) {
  switch (code) {
    case 0:
      return D3D12_BLEND_ZERO;
    case 0x300:
      return D3D12_BLEND_SRC_COLOR;
    case 0x301:
      return D3D12_BLEND_INV_SRC_COLOR;
    case 0x302:
      return D3D12_BLEND_SRC_ALPHA;
    case 0x303:
      return D3D12_BLEND_INV_SRC_ALPHA;
    case 0x304:
      return D3D12_BLEND_DEST_ALPHA;
    case 0x305:
      return D3D12_BLEND_INV_DEST_ALPHA;
    case 0x306:
      return D3D12_BLEND_DEST_COLOR;
    case 0x307:
      return D3D12_BLEND_INV_DEST_COLOR;
    case 0x308:
      return D3D12_BLEND_SRC_ALPHA_SAT;
    // Both constant codes of each pair give the same factor, which the command list's blend factor
    // supplies at draw time.
    case 0x8001:
    case 0x8003:
      return D3D12_BLEND_BLEND_FACTOR;
    case 0x8002:
    case 0x8004:
      return D3D12_BLEND_INV_BLEND_FACTOR;
    default:
      return D3D12_BLEND_ONE;
  }
}

// Direct3D 12 doesn't accept _COLOR factors for alpha, so the four colour codes become their alpha
// twins: 0x307 gives INV_DEST_ALPHA here and INV_DEST_COLOR in BlendFactor. Other codes mean the
// same in both tables.
D3D12_BLEND AlphaBlendFactor(uint32_t code) {
  switch (code) {
    case 0x300:
      return D3D12_BLEND_SRC_ALPHA;
    case 0x301:
      return D3D12_BLEND_INV_SRC_ALPHA;
    case 0x306:
      return D3D12_BLEND_DEST_ALPHA;
    case 0x307:
      return D3D12_BLEND_INV_DEST_ALPHA;
    default:
      return BlendFactor(code);
  }
}

// The default covers plain addition, 0x8006, and the 0 that a record holds while blending is off.
D3D12_BLEND_OP BlendOperation(uint32_t code) {
  switch (code) {
    case 0x8007:
      return D3D12_BLEND_OP_MIN;
    case 0x8008:
      return D3D12_BLEND_OP_MAX;
    case 0x800A:
      return D3D12_BLEND_OP_SUBTRACT;
    case 0x800B:
      return D3D12_BLEND_OP_REV_SUBTRACT;
    default:
      return D3D12_BLEND_OP_ADD;
  }
}

// Codes 0x200 to 0x207 map by offset: 0x203 gives 1 + 3 = 4, LESS_EQUAL. Codes outside that range,
// such as the 0 of a record without depth, become ALWAYS, because 0 is no comparison that Direct3D
// 12 accepts while the test is on.
D3D12_COMPARISON_FUNC ComparisonFunction(uint32_t code) {
  if (code < 0x200 || code > 0x207) return D3D12_COMPARISON_FUNC_ALWAYS;
  // NEVER is 1 and the order matches.
  return static_cast<D3D12_COMPARISON_FUNC>(D3D12_COMPARISON_FUNC_NEVER + (code - 0x200));
}

// Code 0 is a real operation, ZERO, and not a sign of an unset field; unknown codes keep the
// stencil value.
D3D12_STENCIL_OP StencilOperation(uint32_t code) {
  switch (code) {
    case 0:
      return D3D12_STENCIL_OP_ZERO;
    case 0x150A:
      return D3D12_STENCIL_OP_INVERT;
    case 0x1E01:
      return D3D12_STENCIL_OP_REPLACE;
    case 0x1E02:
      return D3D12_STENCIL_OP_INCR_SAT;
    case 0x1E03:
      return D3D12_STENCIL_OP_DECR_SAT;
    case 0x8507:
      return D3D12_STENCIL_OP_INCR;
    case 0x8508:
      return D3D12_STENCIL_OP_DECR;
    default:
      return D3D12_STENCIL_OP_KEEP;
  }
}

// Unpacks what MakePipelineRecord packed. The caller must keep the returned vector alive until the
// pipeline is created, since the description only points at its elements. The semantic name is a
// literal and outlives them.
std::vector<D3D12_INPUT_ELEMENT_DESC> PipelineInputLayout(const PipelineRecord& record) {
  std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
  // A square is one point drawn as several vertices, which must all read the same element;
  // stepping once per instance gives them that.
  const bool per_instance = record.primitive_class == kTopologySquares;
  for (uint32_t j = 0; j < 16; ++j) {
    if ((record.attribute_mask >> j & 1) == 0) continue;
    const uint32_t word = record.attributes[j];
    D3D12_INPUT_ELEMENT_DESC element{};
    element.SemanticName = "ATTR";
    // The index is the attribute's bit, not its place in the vector: mask 0b1001 gives ATTR0 and
    // ATTR3.
    element.SemanticIndex = j;
    element.Format = static_cast<DXGI_FORMAT>(word & 0xFF);
    element.InputSlot = word >> 8 & 0xFF;
    element.AlignedByteOffset = word >> 16;
    element.InputSlotClass = per_instance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                                          : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
    element.InstanceDataStepRate = per_instance ? 1 : 0;
    elements.push_back(element);
  }
  return elements;
}

// Relies on a zeroed description: the fields of paths not taken, such as the target count without
// colour, are left as they came. The shader fields point into the blobs, so both blobs must live
// until the pipeline is created.
void BuildPipelineDesc(ID3D12RootSignature* root, const PipelineRecord& r, ID3DBlob* vertex,
                       ID3DBlob* pixel, D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc) {
  desc->pRootSignature = root;
  if (vertex != nullptr) desc->VS = {vertex->GetBufferPointer(), vertex->GetBufferSize()};
  if (pixel != nullptr) desc->PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};

  D3D12_RENDER_TARGET_BLEND_DESC& target = desc->BlendState.RenderTarget[0];
  target.BlendEnable = r.blend_enable != 0 ? TRUE : FALSE;
  target.SrcBlend = BlendFactor(r.source_factor);
  target.DestBlend = BlendFactor(r.destination_factor);
  target.BlendOp = BlendOperation(r.blend_equation);
  target.SrcBlendAlpha = AlphaBlendFactor(r.source_factor);
  target.DestBlendAlpha = AlphaBlendFactor(r.destination_factor);
  target.BlendOpAlpha = BlendOperation(r.blend_equation);
  target.LogicOp = D3D12_LOGIC_OP_NOOP;
  // The record's bits match Direct3D's write bits (red 1, green 2, blue 4, alpha 8), so no table
  // is needed.
  target.RenderTargetWriteMask = static_cast<UINT8>(r.write_mask & 0xF);
  desc->BlendState.AlphaToCoverageEnable = r.alpha_to_coverage != 0 ? TRUE : FALSE;
  // Left at the zero of the description, the mask would discard every sample.
  desc->SampleMask = 0xFFFFFFFF;

  D3D12_RASTERIZER_DESC& raster = desc->RasterizerState;
  raster.FillMode = r.fill_mode == kWireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
  // Culling is always of back faces; which side is removed is decided by front_counter_clockwise
  // alone.
  raster.CullMode = r.cull != 0 ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
  raster.FrontCounterClockwise = r.front_counter_clockwise != 0 ? TRUE : FALSE;
  raster.DepthBias = r.depth_bias;
  raster.DepthBiasClamp = 0.0f;
  raster.SlopeScaledDepthBias = r.slope_scaled_depth_bias;
  raster.DepthClipEnable = TRUE;

  D3D12_DEPTH_STENCIL_DESC& depth = desc->DepthStencilState;
  depth.DepthEnable = r.depth_test != 0 ? TRUE : FALSE;
  depth.DepthWriteMask =
      r.depth_write != 0 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
  depth.DepthFunc = ComparisonFunction(r.depth_function);
  depth.StencilEnable = r.stencil_enable != 0 ? TRUE : FALSE;
  depth.StencilReadMask = static_cast<UINT8>(r.stencil_read_mask & 0xFF);
  depth.StencilWriteMask = static_cast<UINT8>(r.stencil_write_mask & 0xFF);
  // The record holds one set of stencil state, so both faces get the same.
  D3D12_DEPTH_STENCILOP_DESC face{};
  face.StencilFailOp = StencilOperation(r.stencil_fail);
  face.StencilDepthFailOp = StencilOperation(r.stencil_depth_fail);
  face.StencilPassOp = StencilOperation(r.stencil_pass);
  face.StencilFunc = ComparisonFunction(r.stencil_function);
  depth.FrontFace = depth.BackFace = face;

  // Squares fall through to triangles, as they are drawn as quads.
  desc->PrimitiveTopologyType =
      r.primitive_class == kTopologyPoints  ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT
      : r.primitive_class == kTopologyLines ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE
                                            : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;

  if (r.colour_outputs != 0) {
    desc->NumRenderTargets = 1;
    desc->RTVFormats[0] = static_cast<DXGI_FORMAT>(r.colour_format);
  }
  if (r.colour_outputs == 2) {
    desc->NumRenderTargets = 3;
    // Without this Direct3D 12 applies target 0's blend state to all the targets and ignores
    // entries 1 and 2.
    desc->BlendState.IndependentBlendEnable = TRUE;
    desc->RTVFormats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
    desc->RTVFormats[2] = DXGI_FORMAT_R8_UNORM;
    const bool draw_blends = r.blend_enable != 0;
    // Only the factors are compared; the blend equation plays no part.
    const bool over = draw_blends && r.source_factor == kSourceAlpha &&
                      r.destination_factor == kInverseSourceAlpha;
    const uint8_t red_green = D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_GREEN;
    // Three outcomes: a draw that blends over blends its motion by the same alpha; a draw with
    // other factors, such as source 1, gets mask 0 and leaves the motion beneath it; a draw
    // without blending replaces red and green.
    desc->BlendState.RenderTarget[1] =
        over ? TargetBlend(true, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA,
                           D3D12_BLEND_OP_ADD, red_green)
             : TargetBlend(false, D3D12_BLEND_ONE, D3D12_BLEND_ZERO, D3D12_BLEND_OP_ADD,
                           draw_blends ? 0 : red_green);
    // MAX ignores the factors, so the target keeps the highest value written to it whatever the
    // draw order.
    desc->BlendState.RenderTarget[2] = TargetBlend(
        true, D3D12_BLEND_ONE, D3D12_BLEND_ONE, D3D12_BLEND_OP_MAX, D3D12_COLOR_WRITE_ENABLE_RED);
  }
  desc->DSVFormat = r.depth_target != 0 ? DXGI_FORMAT_D24_UNORM_S8_UINT : DXGI_FORMAT_UNKNOWN;
  // A record that never had its count set holds 0, which Direct3D 12 refuses; it becomes 1.
  desc->SampleDesc.Count = r.sample_count > 1 ? r.sample_count : 1;
  desc->SampleDesc.Quality = 0;
}

}  // namespace qv::gpu
