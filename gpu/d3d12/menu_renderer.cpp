// The menu renderer: the menu's draw data recorded on the backend's main list with the menu
// heap as the only shader-visible heap, and the menu heap's slot allocator.

#include "gpu/d3d12/menu_renderer.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"

namespace qv::gpu {
namespace {

// Record can run out of upload space at frame after frame, so its message has a budget of its own,
// apart from the one for device objects.
log::LineBudget upload_lines(2);
log::LineBudget object_lines(1);

// Placement: x and y scaled and offset into clip space. No calls of its own and no ternary:
// Wine's compiler takes it.
constexpr char kMenuHlsl[] =
    "cbuffer Placement : register(b0) { float4 place; };\n"
    "Texture2D tex : register(t0);\n"
    "SamplerState smp : register(s0);\n"
    "struct VIn {\n"
    "    float2 pos : POSITION;\n"
    "    float2 uv : TEXCOORD0;\n"
    "    float4 col : COLOR0;\n"
    "};\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 col : COLOR0;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "VOut vs(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = float4(i.pos * place.xy + place.zw, 0, 1);\n"
    "    o.col = i.col;\n"
    "    o.uv = i.uv;\n"
    "    return o;\n"
    "}\n"
    "float4 ps(VOut i) : SV_Target {\n"
    "    return i.col * tex.Sample(smp, i.uv);\n"
    "}\n";

// Rounds up to a multiple of alignment, which must not be zero: 6 to 4 gives (6 + 3) / 4 * 4 = 8,
// and 8 stays 8.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The record's user_data must point to a D3D12Backend; the cast checks nothing, and both slot
// calls depend on it.
D3D12Backend& BackendOf(const D3D12MenuInit* info) {
  return *static_cast<D3D12Backend*>(info->user_data);
}

}  // namespace

// Both handles come from the same slot index, so a view written through the CPU handle is the one
// shaders read through the GPU handle. With an increment of 32, slot 3 lies 96 bytes past each
// heap start.
void AllocMenuDescriptor(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE* cpu,
                         D3D12_GPU_DESCRIPTOR_HANDLE* gpu) {
  const UINT increment =
      info->device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
  // A reference, so that marking a slot below changes the backend's own array and not a copy.
  std::array<bool, kMenuHeapDescriptors>& used = BackendOf(info).MenuSlotsUsed();
  // All in use: slot 0 again; the heap does not grow.
  uint32_t slot = 0;
  for (uint32_t i = 0; i < kMenuHeapDescriptors; ++i) {
    if (!used[i]) {
      slot = i;
      break;
    }
  }
  used[slot] = true;
  cpu->ptr = info->heap->GetCPUDescriptorHandleForHeapStart().ptr + SIZE_T{slot} * increment;
  gpu->ptr = info->heap->GetGPUDescriptorHandleForHeapStart().ptr + UINT64{slot} * increment;
}

// The CPU handle alone gives the slot, so the GPU handle is ignored.
void FreeMenuDescriptor(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                        D3D12_GPU_DESCRIPTOR_HANDLE) {
  const UINT increment =
      info->device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
  // A handle below the heap's start wraps to a slot far outside it.
  const SIZE_T slot = (cpu.ptr - info->heap->GetCPUDescriptorHandleForHeapStart().ptr) / increment;
  // The slot is unsigned, so this one comparison covers handles on both sides of the heap. Just
  // the flag is cleared; the descriptor stays in the heap until another view is written over it.
  if (slot < kMenuHeapDescriptors) BackendOf(info).MenuSlotsUsed()[slot] = false;
}

// The built-in text. Pipeline compiles it unless the backend's pass texts supply one for the menu.
const char* MenuRendererHlsl() {
  return kMenuHlsl;
}

// Moves the clip rectangle to the display's origin, scales it, clamps it and cuts it to whole
// pixels. With a 640x480 display at the origin and a 1280x960 target, a clip of (10, 10, 20, 20)
// becomes (20, 20, 40, 40).
bool MenuScissor(const D3D12MenuDrawData& data, const D3D12MenuCommand& command, uint32_t width,
                 uint32_t height, D3D12_RECT* scissor) {
  // At least 1, so that a display size of zero does not divide by zero.
  const float display_w = std::max(data.display_width, 1.0f);
  const float display_h = std::max(data.display_height, 1.0f);
  // Clip rectangles are in display units; the target may have another size.
  const float scale_x = static_cast<float>(width) / display_w;
  const float scale_y = static_cast<float>(height) / display_h;
  const float x0 = std::max((command.clip[0] - data.display_x) * scale_x, 0.0f);
  const float y0 = std::max((command.clip[1] - data.display_y) * scale_y, 0.0f);
  const float x1 =
      std::min((command.clip[2] - data.display_x) * scale_x, static_cast<float>(width));
  const float y1 =
      std::min((command.clip[3] - data.display_y) * scale_y, static_cast<float>(height));
  // The casts drop the fraction, so a clip from 10.2 to 10.8 becomes 10 to 10 and counts as empty.
  scissor->left = static_cast<LONG>(x0);
  scissor->top = static_cast<LONG>(y0);
  scissor->right = static_cast<LONG>(x1);
  scissor->bottom = static_cast<LONG>(y1);
  // A clip wholly left of the target has left clamped to 0 and right at or below 0, so it fails
  // here and Record skips the command.
  return scissor->right > scissor->left && scissor->bottom > scissor->top;
}

// Keeps the pointer and not a copy, so the record must outlive its use here. Clearing tried_ lets
// the next NewFrame build the device objects again, and the pipelines go together with the root
// signature they were made with.
bool D3D12MenuRenderer::Start(D3D12Backend&, D3D12MenuInit* init) {
  init_ = init;
  tried_ = false;
  root_signature_.Reset();
  pipelines_.clear();
  return true;
}

// Lays out the root signature to match the shader text: parameter 0 is b0, parameter 1 a table
// with t0, and the static sampler is s0. The register numbers are the zeros left by the
// initialisers, and Record uses the same parameter indices.
bool D3D12MenuRenderer::MakeDeviceObjects(D3D12Backend& backend) {
  D3D12_ROOT_PARAMETER parameters[2]{};
  parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
  // Four 32-bit values are the one float4, place, that the vertex shader reads.
  parameters[0].Constants.Num32BitValues = 4;
  parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
  D3D12_DESCRIPTOR_RANGE view{};
  view.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
  view.NumDescriptors = 1;
  parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
  parameters[1].DescriptorTable.NumDescriptorRanges = 1;
  parameters[1].DescriptorTable.pDescriptorRanges = &view;
  parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
  D3D12_STATIC_SAMPLER_DESC sampler{};
  sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
  sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_ALWAYS;
  sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
  sampler.MaxLOD = 0.0f;
  sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
  D3D12_ROOT_SIGNATURE_DESC desc{};
  desc.NumParameters = 2;
  desc.pParameters = parameters;
  desc.NumStaticSamplers = 1;
  desc.pStaticSamplers = &sampler;
  // Without this flag a pipeline with an input layout cannot be created against the root
  // signature.
  desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
  // The pipeline for the record's format is made here as well, so a shader that does not compile
  // shows at the first frame. On failure the root signature is dropped, because its presence is
  // what NewFrame and Record test before doing any work.
  if (!backend.MakeRootSignature(desc, &root_signature_) ||
      Pipeline(backend, init_->render_target_format) == nullptr) {
    root_signature_.Reset();
    return false;
  }
  return true;
}

void D3D12MenuRenderer::NewFrame(D3D12Backend& backend) {
  if (!started()) return;
  // As the back end does: the device objects at the first frame, tried once.
  if (!tried_) {
    // Set before the attempt, so a failure is not repeated at each frame; Start clears it.
    tried_ = true;
    if (!MakeDeviceObjects(backend) && object_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: the menu's renderer could not be made; no menu");
    }
  }
  // Unlike the device objects, the font is asked for again at each frame until it exists, since
  // the shell may not have its pixels yet.
  if (root_signature_ && !font_) MakeFont(backend);
}

// A false return leaves font_ empty, so the next NewFrame comes back here.
bool D3D12MenuRenderer::MakeFont(D3D12Backend& backend) {
  const D3D12MenuServices& menu = D3D12Services().menu;
  const uint8_t* rgba = nullptr;
  uint32_t width = 0, height = 0;
  if (menu.font_pixels == nullptr || !menu.font_pixels(&rgba, &width, &height) || rgba == nullptr ||
      width == 0 || height == 0) {
    return false;
  }
  if (!backend.MakeTableTexture(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, width * 4, rgba,
                                font_)) {
    return false;
  }
  // The slot is taken once and kept: a later call writes its view into the same slot, and the
  // handle given to the shell stays the same.
  if (font_gpu_.ptr == 0) init_->alloc(init_, &font_cpu_, &font_gpu_);
  // The null description makes the view take its format and mip levels from the texture itself.
  backend.Device()->CreateShaderResourceView(font_.Get(), nullptr, font_cpu_);
  // The shell gets the GPU handle as a plain number; Record turns a command's texture number back
  // into such a handle.
  if (menu.set_font_texture != nullptr) menu.set_font_texture(font_gpu_.ptr);
  return true;
}

// Makes one pipeline for each render-target format and returns the stored one afterwards. The map
// owns it; the caller gets a bare pointer.
ID3D12PipelineState* D3D12MenuRenderer::Pipeline(D3D12Backend& backend, uint32_t format) {
  const auto found = pipelines_.find(format);
  if (found != pipelines_.end()) return found->second.Get();
  // The entry goes into the map before anything is compiled, so each failure below leaves a null
  // there. The next call finds that null and returns it without compiling again.
  Com<ID3D12PipelineState>& pipeline = pipelines_[format];
  const char* text = backend.PassTexts().menu != nullptr ? backend.PassTexts().menu : kMenuHlsl;
  ID3DBlob* vertex = backend.CompileShader(text, "vs", "vs_5_0");
  ID3DBlob* pixel = backend.CompileShader(text, "ps", "ps_5_0");
  if (vertex == nullptr || pixel == nullptr) return nullptr;
  // The offsets must match D3D12MenuVertex: position in bytes 0 to 7, texture coordinates in 8 to
  // 15, colour in 16 to 19. The UNORM format turns the colour's bytes into the 0 to 1 floats the
  // shader takes.
  const D3D12_INPUT_ELEMENT_DESC inputs[3] = {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0,
                                               D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
                                              {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8,
                                               D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
                                              {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16,
                                               D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
  D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
  desc.pRootSignature = root_signature_.Get();
  desc.VS = {vertex->GetBufferPointer(), vertex->GetBufferSize()};
  desc.PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};
  desc.InputLayout = {inputs, 3};
  // Straight alpha over the colour, the coverage added to the alpha: over the layer's
  // transparent black that leaves the colour premultiplied.
  D3D12_RENDER_TARGET_BLEND_DESC& target = desc.BlendState.RenderTarget[0];
  target.BlendEnable = TRUE;
  target.SrcBlend = D3D12_BLEND_SRC_ALPHA;
  target.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
  target.BlendOp = D3D12_BLEND_OP_ADD;
  // ONE and not SRC_ALPHA, which would square the coverage: white at alpha 0.5 over transparent
  // black gives colour 0.5 and alpha 0.5, where SRC_ALPHA would store 0.25.
  target.SrcBlendAlpha = D3D12_BLEND_ONE;
  target.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
  target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
  target.LogicOp = D3D12_LOGIC_OP_NOOP;
  target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
  OneTargetTriangles(desc, format);
  if (FAILED(backend.Device()->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                           pipeline.PutVoid()))) {
    pipeline.Reset();
  }
  return pipeline.Get();
}

// Copies the lists into one vertex and one index allocation, then sets its state and draws command
// by command. The tests that return false come before the first call on the list, so nothing of
// the menu is then on it.
bool D3D12MenuRenderer::Record(D3D12Backend& backend, ID3D12GraphicsCommandList* list,
                               const D3D12MenuDrawData& data, uint32_t format, uint32_t width,
                               uint32_t height) {
  if (!root_signature_ || list == nullptr || width == 0 || height == 0) return false;
  ID3D12PipelineState* pipeline = Pipeline(backend, format);
  if (pipeline == nullptr) return false;
  // Summed in 64 bits, so that adding the lists' 32-bit counts does not wrap.
  uint64_t vertex_count = 0, index_count = 0;
  for (uint32_t n = 0; n < data.list_count; ++n) {
    vertex_count += data.lists[n].vertex_count;
    index_count += data.lists[n].index_count;
  }
  if (vertex_count == 0 || index_count == 0) return false;
  const uint64_t vertex_bytes = vertex_count * sizeof(D3D12MenuVertex);
  const uint64_t index_bytes = index_count * sizeof(uint16_t);
  const UploadAllocation vertices = backend.AllocUpload(vertex_bytes, 16);
  // Not attempted when the vertices found no room, so the one test below covers both allocations.
  // Three indices take 6 bytes and are rounded up to 8.
  const UploadAllocation indices = vertices.resource != nullptr
                                       ? backend.AllocUpload(AlignUp(index_bytes, 4), 4)
                                       : UploadAllocation{};
  if (indices.resource == nullptr) {
    if (upload_lines.Take()) {
      log::Write(log::Severity::kInfo, "d3d12: the menu's vertices did not fit the upload ring");
    }
    return false;
  }
  uint8_t* vertex_at = vertices.cpu;
  uint8_t* index_at = indices.cpu;
  for (uint32_t n = 0; n < data.list_count; ++n) {
    const D3D12MenuDrawList& draw_list = data.lists[n];
    const size_t vertex_size = sizeof(D3D12MenuVertex) * draw_list.vertex_count;
    const size_t index_size = sizeof(uint16_t) * draw_list.index_count;
    // An empty list may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (vertex_size > 0) std::memcpy(vertex_at, draw_list.vertices, vertex_size);
    if (index_size > 0) std::memcpy(index_at, draw_list.indices, index_size);
    vertex_at += vertex_size;
    index_at += index_size;
  }

  // Comes before the constants and the table, since a change of root signature drops the root
  // arguments set earlier.
  list->SetGraphicsRootSignature(root_signature_.Get());
  list->SetPipelineState(pipeline);
  const D3D12_VERTEX_BUFFER_VIEW vertex_view{vertices.gpu, static_cast<UINT>(vertex_bytes),
                                             sizeof(D3D12MenuVertex)};
  list->IASetVertexBuffers(0, 1, &vertex_view);
  const D3D12_INDEX_BUFFER_VIEW index_view{indices.gpu, static_cast<UINT>(index_bytes),
                                           DXGI_FORMAT_R16_UINT};
  list->IASetIndexBuffer(&index_view);
  list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  const D3D12_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                0.0f, 1.0f};
  list->RSSetViewports(1, &viewport);
  const float display_w = std::max(data.display_width, 1.0f);
  const float display_h = std::max(data.display_height, 1.0f);
  // Display units to clip space, y downwards.
  const float place[4] = {2.0f / display_w, -2.0f / display_h,
                          -1.0f - data.display_x * 2.0f / display_w,
                          1.0f + data.display_y * 2.0f / display_h};
  // For a 640x480 display at the origin the offsets are -1 and 1, so (0, 0) lands at (-1, 1), the
  // top left, and (640, 480) at (1, -1). With display_x at 100 the x offset is -1.3125, and x =
  // 100 again gives -1.
  list->SetGraphicsRoot32BitConstants(0, 4, place, 0);
  // Zero means no table is set yet. It cannot match a real texture, because commands whose texture
  // comes out as zero are skipped.
  uint64_t bound = 0;
  uint32_t list_vertex = 0, list_index = 0;
  for (uint32_t n = 0; n < data.list_count; ++n) {
    const D3D12MenuDrawList& draw_list = data.lists[n];
    for (uint32_t c = 0; c < draw_list.command_count; ++c) {
      const D3D12MenuCommand& command = draw_list.commands[c];
      D3D12_RECT scissor{};
      if (command.index_count == 0 || !MenuScissor(data, command, width, height, &scissor)) {
        continue;
      }
      // A command without a texture uses the font's; if the font is not there yet either, there is
      // nothing to bind and the command is left out.
      const uint64_t texture = command.texture != 0 ? command.texture : font_gpu_.ptr;
      if (texture == 0) continue;
      if (texture != bound) {
        list->SetGraphicsRootDescriptorTable(1, D3D12_GPU_DESCRIPTOR_HANDLE{texture});
        bound = texture;
      }
      list->RSSetScissorRects(1, &scissor);
      // Indices count from their own list's first vertex, so the list's base is added here. After
      // a first list of 100 vertices and 150 indices, a command at index offset 6 starts at index
      // 156 with base vertex 100. The total may therefore pass what 16 bits can address.
      list->DrawIndexedInstanced(command.index_count, 1, list_index + command.index_offset,
                                 static_cast<INT>(list_vertex + command.vertex_offset), 0);
    }
    // Advanced by the whole list even if its commands were skipped, because its vertices and
    // indices were copied all the same.
    list_vertex += draw_list.vertex_count;
    list_index += draw_list.index_count;
  }
  return true;
}

}  // namespace qv::gpu
