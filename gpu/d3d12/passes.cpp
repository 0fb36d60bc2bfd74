// The full-screen passes every other part of the backend draws with: shader compilation,
// their pipelines, the fixed sampler table, the picture pass and the copy of a resource into
// a plain picture.

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/shadergen/pass_texts.h"

namespace qv::gpu {
namespace {

// Draws passes made of one triangle that covers the bound target, with no vertex buffer.
// PicturePass asks UtilityPipeline for a pipeline, which MakePassPipeline builds when the map has
// none under that key, then fills a constant block, writes two texture views and hands them to
// RunPass. A pass draws into whatever target, viewport and scissor are bound, so BindPassTarget
// comes first, as in CopyToPicture. The helpers record state behind the back of the draw state
// cache, so they also spoil the cached values.
log::LineBudget no_compile_lines(1);
log::LineBudget not_made_lines(1);
log::LineBudget anti_alias_lines(2);

constexpr uint32_t kComponentMapping = 0x1688;

// Vertex ids 0, 1 and 2 give t = (0,0), (2,0) and (0,2), so the corners land at (-1,1), (3,1) and
// (-1,-3). That one triangle contains the whole clip square, and the viewport cuts off the rest.
#define QV_FULL_SCREEN_TRIANGLE                                    \
  "struct VOut {\n"                                                \
  "    float4 pos : SV_Position;\n"                                \
  "};\n"                                                           \
  "VOut vs(uint id : SV_VertexID) {\n"                             \
  "    VOut o;\n"                                                  \
  "    float2 t = float2((id << 1) & 2, id & 2);\n"                \
  "    o.pos = float4(t * float2(2, -2) + float2(-1, 1), 0, 1);\n" \
  "    return o;\n"                                                \
  "}\n"

// Takes sample 0 of each pixel and does not average, since a mean of two depths lies on neither
// surface. The pixel position is used directly as the texel position, so source and target have to
// line up one to one.
constexpr char kDepthResolve[] = "Texture2DMS<float> img : register(t0);\n" QV_FULL_SCREEN_TRIANGLE
                                 "float psmain(VOut i) : SV_Depth {\n"
                                 "    return img.Load(int2(i.pos.xy), 0);\n"
                                 "}\n";

// The shader gives the same colour for all channels; which of them change is decided by the write
// mask baked into the pipeline, see MaskedClearPipeline.
constexpr char kMaskedClear[] =
    "cbuffer C : register(b1) {\n"
    "    float4 colour;\n"
    "};\n" QV_FULL_SCREEN_TRIANGLE
    "float4 psmain(VOut i) : SV_Target {\n"
    "    return colour;\n"
    "}\n";

#undef QV_FULL_SCREEN_TRIANGLE

}  // namespace

// Flattens the options and the current settings into 32 floats, eight groups of four. A value is
// known to the shader by its position alone, so one inserted in the middle would shift all that
// follow; the literal zeros hold places open.
PictureBlock MakePictureBlock(const PictureOptions& options, const float uv[4]) {
  const settings::Settings& config = settings::Get();
  // Both settings are clamped before use, which also keeps paper from being 0 where it divides
  // below.
  const float paper = static_cast<float>(std::clamp(config.graphics_hdr_paper_white, 80, 500));
  const float peak = static_cast<float>(std::clamp(config.graphics_hdr_peak, 400, 2000));
  std::atomic<int32_t>* live = D3D12Services().colour_look;
  // Without a live look the result is look 0. The clamp below keeps the row index inside the
  // table, and the strength stays 0 unless the options ask for a look and the live one is not 0.
  const int32_t look = live != nullptr ? live->load() : 0;
  const ColourLookRow& row = ColourLookTable[static_cast<size_t>(std::clamp(look, 0, 3))];
  const float strength =
      options.colour_look && look != 0
          ? static_cast<float>(std::clamp(config.graphics_look_strength, 0, 100)) / 100.0f
          : 0.0f;
  auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
  // With paper white 160 and peak 1000 the two hdr values are 160 / 80 = 2 and 1000 / 160 = 6.25.
  // With paper 500 and peak 400 the max makes the second one 1, so the headroom never falls below
  // paper white.
  return PictureBlock{uv[0],
                      uv[1],
                      uv[2],
                      uv[3],
                      flag(options.gamma_lut),
                      flag(options.keep_alpha),
                      static_cast<float>(options.taps),
                      options.brightness,
                      options.sharpening,
                      options.texel_step_x,
                      options.texel_step_y,
                      0.0f,
                      flag(options.hdr),
                      paper / 80.0f,
                      std::max(peak, paper) / paper,
                      flag(options.menu_layer),
                      row[0],
                      row[1],
                      row[2],
                      row[3],
                      row[4],
                      strength,
                      0.0f,
                      0.0f,
                      row[5],
                      row[6],
                      row[7],
                      0.0f,
                      row[8],
                      row[9],
                      row[10],
                      0.0f};
}

// Returns an empty pointer both when the text does not compile and when the device refuses the
// pipeline; *compiled tells the two apart and is written on each path, so it must not be null. The
// text has to name its entry points vs and psmain.
Com<ID3D12PipelineState> D3D12Backend::MakePassPipeline(const char* text, uint32_t format,
                                                        bool depth, uint32_t samples,
                                                        uint8_t write_mask, bool blend,
                                                        bool* compiled) {
  Com<ID3D12PipelineState> pipeline;
  ID3DBlob* vs = CompileShader(text, "vs", "vs_5_0");
  ID3DBlob* ps = vs != nullptr ? CompileShader(text, "psmain", "ps_5_0") : nullptr;
  *compiled = ps != nullptr;
  if (ps == nullptr) return pipeline;
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  desc.pRootSignature = root_signature_.Get();
  desc.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
  desc.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
  D3D12_RENDER_TARGET_BLEND_DESC& target = desc.BlendState.RenderTarget[0];
  target.RenderTargetWriteMask = write_mask;
  // Colour is premultiplied: source + target * (1 - source alpha). A source of 0.25 with alpha 0.5
  // over 0.8 gives 0.25 + 0.4 = 0.65. The alpha factors are zero and one, so the target keeps its
  // own alpha.
  if (blend) {
    target.BlendEnable = TRUE;
    target.SrcBlend = D3D12_BLEND_ONE;
    target.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    target.BlendOp = D3D12_BLEND_OP_ADD;
    target.SrcBlendAlpha = D3D12_BLEND_ZERO;
    target.DestBlendAlpha = D3D12_BLEND_ONE;
    target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
  }
  target.LogicOp = D3D12_LOGIC_OP_NOOP;
  // The description starts as zeros, and a zero mask would drop all samples and leave the target
  // untouched.
  desc.SampleMask = 0xFFFFFFFF;
  desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
  desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
  desc.RasterizerState.DepthClipEnable = TRUE;
  // Depth is written only while the depth test is enabled, so the test is on and set to pass for
  // all pixels: the shader's depth replaces what was there. Stencil stays disabled and keeps its
  // contents.
  if (depth) {
    desc.DepthStencilState.DepthEnable = TRUE;
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    desc.DSVFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
  }
  desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
  // Format 0 means no colour target, as the passes that write only depth need.
  if (format != 0) {
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = static_cast<DXGI_FORMAT>(format);
  }
  desc.SampleDesc.Count = samples;
  if (FAILED(device_->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                  pipeline.PutVoid()))) {
    pipeline.Reset();
  }
  return pipeline;
}

void D3D12Backend::WriteTextureView(ID3D12Resource* texture, uint32_t format, bool multisampled,
                                    D3D12_CPU_DESCRIPTOR_HANDLE at) {
  D3D12_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = static_cast<DXGI_FORMAT>(format);
  view.ViewDimension =
      multisampled ? D3D12_SRV_DIMENSION_TEXTURE2DMS : D3D12_SRV_DIMENSION_TEXTURE2D;
  view.Shader4ComponentMapping = kComponentMapping;
  // The multisampled view has no mip field. A plain one needs a count, and 1 limits the shader to
  // the top level.
  if (!multisampled) view.Texture2D.MipLevels = 1;
  device_->CreateShaderResourceView(texture, &view, at);
}

// Only records the copy, so the texture holds the picture once the recorded commands have run and
// must outlive them. It is left in the pixel shader state. The result is empty if the texture or
// the upload space could not be had.
Com<ID3D12Resource> D3D12Backend::UploadPicture(const uint8_t* rows, uint32_t row_pitch,
                                                uint32_t width, uint32_t height) {
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC desc = Texture2dDesc(width, height, DXGI_FORMAT_B8G8R8A8_UNORM);
  Com<ID3D12Resource> texture;
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), texture.PutVoid()))) {
    return texture;
  }
  // D3D12 wants rows of a buffer copy at multiples of 256 bytes and the start at a multiple of
  // 512. A width of 100 takes 400 bytes, rounded up to 512; a width of 64 takes 256 and stays.
  const uint32_t pitch = (width * 4 + 255) & ~255u;
  const UploadAllocation upload = AllocUpload(uint64_t{pitch} * height, 512);
  if (upload.resource == nullptr) return Com<ID3D12Resource>{};
  // Copied row by row because the caller's pitch and the upload pitch can differ. Only width * 4
  // bytes of each row are read, so the last source row needs no padding after it.
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(upload.cpu + size_t{y} * pitch, rows + size_t{y} * row_pitch, size_t{width} * 4);
  }
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = upload.resource;
  from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  from.PlacedFootprint.Offset = upload.offset;
  from.PlacedFootprint.Footprint = {DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, pitch};
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = texture.Get();
  to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  recorder_.CopyTextureRegion(to, 0, 0, from, nullptr);
  FlushMergedDraw();
  uint32_t state = D3D12_RESOURCE_STATE_COPY_DEST;
  Transition(texture.Get(), &state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  return texture;
}

void D3D12Backend::SetViewport(float x, float y, float width, float height) {
  recorder_.RSSetViewport({x, y, width, height, 0.0f, 1.0f});
  // No real viewport has these values, so the cache cannot pass for what an ordinary draw wants
  // and hide that the pass changed it. SetScissor does the same for its rectangle.
  draw_state_.viewport = {-1, -1, -1, -1, -1, -1};
}

void D3D12Backend::SetScissor(const D3D12_RECT& rect) {
  recorder_.RSSetScissorRect(rect);
  draw_state_.scissor = {-1, -1, -1, -1};
}

// The caller must have checked that free_rtv_slots_ is not empty, as CopyToPicture does; taking
// the back of an empty list is undefined. The slot goes on the current frame's release list here,
// so callers have nothing to hand back.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12Backend::TakeScratchRtv() {
  const uint32_t slot = free_rtv_slots_.back();
  free_rtv_slots_.pop_back();
  slots_[CurrentSlot()].released_rtv_slots.push_back(slot);
  return RtvHandle(slot);
}

void D3D12Backend::BindPassTarget(D3D12_CPU_DESCRIPTOR_HANDLE rtv, uint32_t width,
                                  uint32_t height) {
  recorder_.OMSetRenderTargets(&rtv, nullptr);
  // The backend's own targets are no longer bound once the pass target is, so the record of them
  // is dropped. If it stayed, a later draw could take them for bound and land in the pass target.
  current_colour_target_ = nullptr;
  current_depth_target_ = nullptr;
  targets_bound_ = false;
  SetViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  SetScissor({0, 0, static_cast<LONG>(width), static_cast<LONG>(height)});
}

// A negative sampler_index selects the fixed table of PassSamplers. The target, viewport and
// scissor are left as the caller bound them.
void D3D12Backend::RunPass(ID3D12PipelineState* pipeline, uint64_t constants, uint32_t view_index,
                           int64_t sampler_index) {
  const uint32_t samplers =
      sampler_index >= 0 ? static_cast<uint32_t>(sampler_index) : PassSamplers();
  recorder_.SetPipelineState(pipeline);
  // The pipeline and root bindings below replace those of the last ordinary draw. With the cache
  // left as it was, the next draw could skip a binding it believes is still in place.
  ResetDrawStateCache();
  draw_state_.last_ring_table = -1;
  // One block is bound to both constant slots, so a pass text can read it from either.
  recorder_.SetGraphicsRootConstantBufferView(0, constants);
  recorder_.SetGraphicsRootConstantBufferView(1, constants);
  D3D12_GPU_DESCRIPTOR_HANDLE views = main_heap_->GetGPUDescriptorHandleForHeapStart();
  views.ptr += static_cast<UINT64>(view_index) * view_increment_;
  recorder_.SetGraphicsRootDescriptorTable(2, views);
  D3D12_GPU_DESCRIPTOR_HANDLE table = sampler_heap_->GetGPUDescriptorHandleForHeapStart();
  table.ptr += static_cast<UINT64>(samplers) * sampler_increment_;
  recorder_.SetGraphicsRootDescriptorTable(3, table);
  recorder_.IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // Three vertices with no buffer bound: the vertex shader works out the corners from the vertex
  // id.
  recorder_.DrawInstanced(3, 1, 0, 0);
}

// The first call writes the table and records it in sampler_tables_; later calls return the
// recorded slot without touching the heap.
uint32_t D3D12Backend::PassSamplers() {
  const auto found = sampler_tables_.find(kPassSamplerKey);
  if (found != sampler_tables_.end()) return found->second;
  // The table keeps the heap's first four slots for the backend's life: the bump counter
  // starts after it, so tables handed out later, and a wrap of the counter, leave it be.
  D3D12_CPU_DESCRIPTOR_HANDLE handle = sampler_heap_->GetCPUDescriptorHandleForHeapStart();
  handle.ptr += static_cast<SIZE_T>(kPassSamplerSlot) * sampler_increment_;
  // Sampler 0 filters linearly and samplers 1 to 3 take the nearest texel; all four clamp at the
  // edges.
  for (uint32_t i = 0; i < 4; ++i) {
    D3D12_SAMPLER_DESC sampler{};
    sampler.Filter =
        i == 0 ? D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT : D3D12_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.MaxLOD = FLT_MAX;
    device_->CreateSampler(&sampler, handle);
    handle.ptr += sampler_increment_;
  }
  // The max can only move the counter forward: with the table at slot 0, a counter of 0 becomes 4
  // and one of 40 stays 40.
  sampler_counter_ = std::max(sampler_counter_, kPassSamplerSlot + 4);
  sampler_tables_[kPassSamplerKey] = kPassSamplerSlot;
  return kPassSamplerSlot;
}

// Expects the source in the pixel shader state and a bound target of options.output_format.
// Failures return without drawing and are not reported to the caller.
void D3D12Backend::PicturePass(ID3D12Resource* source, uint32_t format, const float uv[4],
                               const PictureOptions& options) {
  // Blend sits in bit 32 above the format, so format 87 with blend gives 0x100000057. The shader
  // text is not part of the key: once a pipeline is stored, another text under the same key has no
  // effect.
  const uint64_t key = static_cast<uint64_t>(options.blend ? 1 : 0) << 32 | options.output_format;
  bool compiled = false;
  ID3D12PipelineState* pipeline = UtilityPipeline(
      key, pass_texts_.screen_pass ? pass_texts_.screen_pass : ScreenPassHlsl(),
      options.output_format, false, 1, D3D12_COLOR_WRITE_ENABLE_ALL, options.blend, &compiled);
  // A failed pipeline is not kept, so each later pass tries again and ends up here; the line
  // budget keeps that from filling the log.
  if (!compiled) {
    if (no_compile_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: the picture pass did not compile");
    }
    return;
  }
  if (pipeline == nullptr) {
    if (not_made_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: the picture pass could not be made");
    }
    return;
  }
  // Constant buffer addresses must be multiples of 256.
  const UploadAllocation constants = AllocUpload(256, 256);
  if (constants.resource == nullptr) return;
  const PictureBlock block = MakePictureBlock(options, uv);
  std::memcpy(constants.cpu, block.data(), sizeof block);

  EnsureRingRoom();
  // Both views go through one descriptor table, so they have to be neighbours: the source first,
  // the ramp right after it.
  const DescriptorTable views = TakeDescriptors(2);
  WriteTextureView(source, format, false, views.cpu);
  D3D12_CPU_DESCRIPTOR_HANDLE ramp = views.cpu;
  ramp.ptr += view_increment_;
  WriteTextureView(ramp_texture_.Get(), DXGI_FORMAT_B8G8R8A8_UNORM, false, ramp);

  RunPass(pipeline, constants.gpu, views.index, PassSamplers());
}

Com<ID3D12Resource> D3D12Backend::CopyToPicture(ID3D12Resource* source, uint32_t* state,
                                                uint32_t format, uint32_t width, uint32_t height,
                                                const PictureSource& from) {
  // Counts attempts: a call that returns empty below has been counted too.
  ++pictures_made_;
  Com<ID3D12Resource> picture;
  // TakeScratchRtv below needs a free slot and does not check for one itself.
  if (free_rtv_slots_.empty()) return picture;
  FlushMergedDraw();
  uint32_t picture_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  if (from.picture != nullptr) {
    // This reference is for the returned picture; the caller keeps its own.
    from.picture->AddRef();
    picture = Com<ID3D12Resource>(from.picture);
    // The state is tracked in a local copy, since from is const. After the call the picture is in
    // the copy source state, and a caller that passes it again has to say so in picture_state.
    picture_state = from.picture_state;
    Transition(picture.Get(), &picture_state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  } else {
    const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
    const D3D12_RESOURCE_DESC desc = Texture2dDesc(width, height, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                   D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    D3D12_CLEAR_VALUE clear{};
    clear.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                D3D12_RESOURCE_STATE_RENDER_TARGET, &clear,
                                                __uuidof(ID3D12Resource), picture.PutVoid()))) {
      return Com<ID3D12Resource>{};
    }
  }
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = TakeScratchRtv();
  device_->CreateRenderTargetView(picture.Get(), nullptr, rtv);
  Transition(source, state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  BindPassTarget(rtv, width, height);
  PictureOptions options;
  options.keep_alpha = true;
  options.taps = from.taps;
  options.brightness = from.brightness;
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The pass does not say whether it drew, so the picture is returned either way. If it drew
  // nothing, a picture given by the caller keeps its old contents.
  PicturePass(source, format, whole, options);
  Transition(picture.Get(), &picture_state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  return picture;
}

// The map owns the pipeline and the caller gets a plain pointer. *compiled turns false only when
// this call tried the text and it failed, so a null result with *compiled true means the device
// refused it.
ID3D12PipelineState* D3D12Backend::UtilityPipeline(uint64_t key, const char* text, uint32_t format,
                                                   bool depth, uint32_t samples, uint8_t write_mask,
                                                   bool blend, bool* compiled) {
  *compiled = true;
  // A reference to the entry, so the assignment below stores into the map. After a failure the
  // entry stays empty and the next call builds again.
  Com<ID3D12PipelineState>& pipeline = utility_pipelines_[key];
  if (!pipeline) {
    pipeline = MakePassPipeline(text, format, depth, samples, write_mask, blend, compiled);
  }
  return pipeline.Get();
}

// Kind 0 carries colour, 1 carries depth and 2 resolves depth; a higher kind returns before it can
// index the arrays. A text from pass_texts_ takes the place of the built-in one.
ID3D12PipelineState* D3D12Backend::GetAntiAliasPass(uint32_t kind, uint32_t format,
                                                    uint32_t samples) {
  if (kind > 2) return nullptr;
  const char* own[] = {ColourCarryHlsl(), DepthCarryHlsl(), kDepthResolve};
  const char* given[] = {pass_texts_.colour_carry, pass_texts_.depth_carry,
                         pass_texts_.depth_resolve};
  // Kind 1 with 4 samples and format 0 gives 0xA5A5010400000000. The format is in the key for the
  // depth kinds as well, though their pipelines ignore it, so callers share one only if they pass
  // the same value.
  const uint64_t key = 0xA5A5ull << 48 | static_cast<uint64_t>(kind) << 40 |
                       static_cast<uint64_t>(samples) << 32 | format;
  bool compiled = false;
  ID3D12PipelineState* pipeline =
      UtilityPipeline(key, given[kind] != nullptr ? given[kind] : own[kind], kind == 0 ? format : 0,
                      kind != 0, samples, D3D12_COLOR_WRITE_ENABLE_ALL, false, &compiled);
  if (compiled && pipeline == nullptr && anti_alias_lines.Take()) {
    log::Write(log::Severity::kInfo, "d3d12: anti-aliasing pass %u could not be made", kind);
  }
  return pipeline;
}

ID3D12PipelineState* D3D12Backend::MaskedClearPipeline(uint32_t format, uint32_t samples,
                                                       uint8_t mask) {
  // The mask is part of the pipeline, so each mask needs its own key. With 4 samples, format 87
  // and mask 7 the key is 0xC1EA040000005707; the top 16 bits keep it apart from the other passes
  // in the same map.
  const uint64_t key = 0xC1EAull << 48 | static_cast<uint64_t>(samples) << 40 |
                       static_cast<uint64_t>(format) << 8 | mask;
  bool compiled = false;
  return UtilityPipeline(
      key, pass_texts_.masked_clear != nullptr ? pass_texts_.masked_clear : kMaskedClear, format,
      false, samples, mask, false, &compiled);
}

}  // namespace qv::gpu
