// A game copies one depth buffer into another by drawing the source as a colour texture into
// a colour surface over the destination's memory. Host depth targets are depth resources of
// their own, so such a draw is made as a depth-to-depth copy by a full-screen pass instead.

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// DepthCopyCheck looks up the draw's first texture and its colour surface as depth entries in
// targets_. When both exist and differ, it gets a pipeline from DepthCopyPipeline and has
// DepthCopy record the pass; true then tells the caller that the draw is done. A miss is
// remembered in three members, so further draws with the same texture, colour address and target
// count are turned away by comparison alone. DepthCopy leaves no target bound, so the next draw
// binds its own.
log::LineBudget depth_copy_lines(2);

constexpr uint64_t kDepthCopyKey = 0xFFFFFFFFFFFFFFFF;

// The vertices come from the index alone and form one triangle larger than the target. Index 0
// gives uv (0,0) at (-1,1), index 1 gives (2,0) at (3,1), index 2 gives (0,2) at (-1,-3), so the
// visible part has uv 0 to 1. The pixel shader's SV_Depth replaces the triangle's own depth of 0.
constexpr char kDepthCopyHlsl[] =
    "\nTexture2D<float> img : register(t0);\nSamplerState ps : register(s1);\nstruct O { float4 "
    "p : SV_Position; float2 uv : TEXCOORD0; };\nO vs(uint id : SV_VertexID) {\n    O o;\n    "
    "o.uv = float2((id << 1) & 2, id & 2);\n    o.p = float4(o.uv * float2(2, -2) + float2(-1, "
    "1), 0, 1);\n    return o;\n}\nfloat psmain(O i) : SV_Depth { return img.SampleLevel(ps, "
    "i.uv, 0); }\n";

}  // namespace

bool D3D12Backend::DepthCopyCheck(const DeviceState& state) {
  const uint32_t texture = state.textures[0];
  const uint32_t colour = state.color_target.data;
  // Signed, so that -1 can be stored as a count which no real size equals.
  const auto target_count = static_cast<int64_t>(targets_.size());
  // The count is part of the test because a new target can turn an old miss into a hit: a miss
  // seen with 5 targets is looked up again once there are 6.
  if (texture == depth_copy_texture_ && colour == depth_copy_colour_ &&
      target_count == depth_copy_targets_) {
    return false;
  }
  SurfaceDesc desc;
  desc.depth = 1;
  desc.levels = 1;
  // The order matters: a zero header is never decoded, and the format, cube and depth tests read
  // what decoding has put into desc.
  if (texture != 0 && state.color_target.surface != 0 &&
      DecodeResourceHeader(memory::Base(), texture, desc) && !XboxFormatInfo(desc.format).isDepth &&
      !desc.cube && desc.depth == 1) {
    uint32_t width = 0, height = 0;
    SurfaceSize(memory::Base(), &state.color_target.surface, width, height);
    // The key asks for a depth target although the game bound this surface as colour. Address,
    // width and height must match as well.
    const auto destination =
        targets_.find(TargetKey(true, memory::PhysicalToVirtual(colour), width, height));
    const auto source = targets_.find(TargetKey(true, desc.address, desc.width, desc.height));
    // One entry cannot be both sides, since its resource would be sampled and written as depth in
    // the same pass.
    if (destination != targets_.end() && source != targets_.end() && destination != source) {
      if (ID3D12PipelineState* pipeline = DepthCopyPipeline()) {
        FlushMergedDraw();
        DepthCopy(source->second, destination->second, pipeline);
        // The next draw checks again, so a second copy in a row is made too.
        depth_copy_targets_ = -1;
        if (depth_copy_lines.Take()) {
          log::Write(log::Severity::kAlways, "d3d12: draw taken as a depth copy");
        }
        return true;
      }
    }
  }
  // A pipeline that could not be made ends here too, so it is not asked for again until the
  // texture, colour address or target count changes.
  depth_copy_texture_ = texture;
  depth_copy_colour_ = colour;
  depth_copy_targets_ = target_count;
  return false;
}

// The map owns the pipeline and the caller only borrows the pointer. A failure returns null and
// stores nothing, so a later call tries again.
ID3D12PipelineState* D3D12Backend::DepthCopyPipeline() {
  const auto found = utility_pipelines_.find(kDepthCopyKey);
  if (found != utility_pipelines_.end() && found->second) return found->second.Get();
  const char* text = pass_texts_.depth_copy != nullptr ? pass_texts_.depth_copy : kDepthCopyHlsl;
  ID3DBlob* vertex = CompileShader(text, "vs", "vs_5_0");
  ID3DBlob* pixel = CompileShader(text, "psmain", "ps_5_0");
  if (vertex == nullptr || pixel == nullptr) return nullptr;
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  desc.pRootSignature = root_signature_.Get();
  desc.VS = {vertex->GetBufferPointer(), vertex->GetBufferSize()};
  desc.PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};
  // The zeroed description would leave a mask of 0, which covers no sample and so writes no depth.
  desc.SampleMask = 0xFFFFFFFF;
  desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
  desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
  desc.RasterizerState.DepthClipEnable = TRUE;
  // Direct3D writes depth only with the depth test enabled, so the test is on but passes whatever
  // the destination holds. Stencil stays off and keeps its old contents.
  desc.DepthStencilState.DepthEnable = TRUE;
  desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
  desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
  desc.DepthStencilState.StencilEnable = FALSE;
  desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
  desc.NumRenderTargets = 0;
  desc.DSVFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
  desc.SampleDesc.Count = 1;
  Com<ID3D12PipelineState> pipeline;
  if (FAILED(device_->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                  pipeline.PutVoid()))) {
    return nullptr;
  }
  return (utility_pipelines_[kDepthCopyKey] = std::move(pipeline)).Get();
}

void D3D12Backend::DepthCopy(Target& source, Target& destination, ID3D12PipelineState* pipeline) {
  if (capture_.log != nullptr) {
    std::fprintf(capture_.log, "%04u depth copy %08X to %08X\n", capture_.step++,
                 source.guest_address, destination.guest_address);
    std::fflush(capture_.log);
  }
  ResolveTarget(source);
  ResolveTarget(destination);
  FlushMergedDraw();
  // Both states must be in place before the pass is recorded; the state members are handed over by
  // pointer so that they follow the change.
  Transition(source.resource.Get(), &source.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  Transition(destination.resource.Get(), &destination.state, D3D12_RESOURCE_STATE_DEPTH_WRITE);
  const D3D12_CPU_DESCRIPTOR_HANDLE dsv = DsvHandle(destination.view_index);
  recorder_.OMSetRenderTargets(nullptr, &dsv);
  // The destination's size sets the area while uv still runs from 0 to 1, so a source of another
  // size is stretched to fit.
  SetViewport(0.0f, 0.0f, static_cast<float>(destination.scaled_width),
              static_cast<float>(destination.scaled_height));
  SetScissor({0, 0, static_cast<LONG>(destination.scaled_width),
              static_cast<LONG>(destination.scaled_height)});
  // No factor between 0 and 1 equals this, so SetBlendFactorAndStencil sends its value again on
  // the next full draw.
  draw_state_.blend_factor = {-1, -1, -1, -1};
  const DescriptorTable view = TakeDescriptors(1);
  // A shader cannot read through the depth-stencil format; this one exposes the 24 depth bits as a
  // single normalised channel.
  WriteTextureView(source.resource.Get(), DXGI_FORMAT_R24_UNORM_X8_TYPELESS, false, view.cpu);
  const UploadAllocation constants = AllocUpload(256, 256);
  if (constants.resource != nullptr) RunPass(pipeline, constants.gpu, view.index);
  destination.gpu_written = true;
  destination.last_gpu_write_frame = published_frame_count_.load();
  // The pass wrote the single-sample resource, so the multisampled side is now the older one.
  if (destination.multisampled) destination.single_newer = true;
  current_colour_target_ = nullptr;
  current_depth_target_ = nullptr;
  targets_bound_ = false;
}

}  // namespace qv::gpu
