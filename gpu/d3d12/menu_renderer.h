#pragma once
// Our own renderer of the menu's draw data for the Direct3D 12 backend, in the shape of Dear
// ImGui's Direct3D 12 back end: it takes its views from the 16-slot menu heap through the
// slot allocator of its initialisation record, puts vertices and 16-bit indices in the
// frame's upload ring and draws each command with its clip rectangle as scissor.

#include <cstdint>
#include <unordered_map>

#include <d3d12.h>
#include <dxgi.h>

#include "gpu/d3d12/com.h"
#include "gpu/d3d12/menu_draw_data.h"

namespace qv::gpu {

class D3D12Backend;

// The renderer's start record, as the back end's initialisation information: the backend is
// its user data, the menu heap its heap, and both slot calls receive the record.
struct D3D12MenuInit {
  ID3D12Device* device = nullptr;
  ID3D12CommandQueue* queue = nullptr;
  uint32_t frames_in_flight = 0;
  DXGI_FORMAT render_target_format = DXGI_FORMAT_UNKNOWN;
  DXGI_FORMAT depth_format = DXGI_FORMAT_UNKNOWN;
  void* user_data = nullptr;
  ID3D12DescriptorHeap* heap = nullptr;
  void (*alloc)(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE* cpu,
                D3D12_GPU_DESCRIPTOR_HANDLE* gpu) = nullptr;
  void (*free)(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
               D3D12_GPU_DESCRIPTOR_HANDLE gpu) = nullptr;
};

// The slot allocator over the menu heap's 16 in-use bytes: the lowest free slot, or slot 0
// when all are in use; a handle outside the 16 slots is not freed.
void AllocMenuDescriptor(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE* cpu,
                         D3D12_GPU_DESCRIPTOR_HANDLE* gpu);
void FreeMenuDescriptor(D3D12MenuInit* info, D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                        D3D12_GPU_DESCRIPTOR_HANDLE gpu);

// The renderer's text ("vs", "ps"), plain enough for Wine's compiler.
const char* MenuRendererHlsl();

// Whole pixels of a command's clip rectangle within the target, display units scaled to the
// target's; false when nothing of it is left.
bool MenuScissor(const D3D12MenuDrawData& data, const D3D12MenuCommand& command, uint32_t width,
                 uint32_t height, D3D12_RECT* scissor);

class D3D12MenuRenderer {
 public:
  // Keeps the record; the device objects wait for the first frame, as the back end's do.
  bool Start(D3D12Backend& backend, D3D12MenuInit* init);
  bool started() const { return init_ != nullptr; }
  // The frame's start: at the first, the root signature (placement constants, one view, a
  // static linear sampler) and the pipeline for the record's format; the font texture
  // whenever it is missing and the shell has its pixels.
  void NewFrame(D3D12Backend& backend);
  // The draw data on the list, into the render target bound there, of the format and size;
  // the list's heaps are the menu heap alone. False when nothing could be recorded.
  bool Record(D3D12Backend& backend, ID3D12GraphicsCommandList* list, const D3D12MenuDrawData& data,
              uint32_t format, uint32_t width, uint32_t height);

  // What tests read.
  ID3D12Resource* Font() const { return font_.Get(); }
  uint64_t FontTexture() const { return font_gpu_.ptr; }

 private:
  bool MakeDeviceObjects(D3D12Backend& backend);
  ID3D12PipelineState* Pipeline(D3D12Backend& backend, uint32_t format);
  bool MakeFont(D3D12Backend& backend);

  D3D12MenuInit* init_ = nullptr;
  bool tried_ = false;
  Com<ID3D12RootSignature> root_signature_;
  // By render-target format; null: it could not be made.
  std::unordered_map<uint32_t, Com<ID3D12PipelineState>> pipelines_;
  Com<ID3D12Resource> font_;
  D3D12_CPU_DESCRIPTOR_HANDLE font_cpu_{};
  D3D12_GPU_DESCRIPTOR_HANDLE font_gpu_{};
};

}  // namespace qv::gpu
