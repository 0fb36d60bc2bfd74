#pragma once
// Where the backend's commands are recorded. For now every command is issued at once on
// the one main command list (direct mode) and there are no worker threads, so closing
// gives just that list.

#include <cstdint>
#include <vector>

#include <d3d12.h>

#include "gpu/d3d12/com.h"

namespace qv::gpu {

class CommandRecorder {
 public:
  // Makes the main list, open for recording on the allocator; false when it cannot be made.
  bool Start(ID3D12Device* device, ID3D12CommandAllocator* allocator);
  uint32_t WorkerCount() const { return 0; }

  // The main list, for a caller that records straight into it; null before Start.
  ID3D12GraphicsCommandList* DirectList() const { return list_.Get(); }
  // Ends the recording: the lists to execute, in order, and the result of closing them.
  // A list already closed gives none.
  HRESULT Close(std::vector<ID3D12CommandList*>* lists);
  // The frame slot's recording begins again: the main list reset on its allocator.
  void BeginFrame(uint32_t slot, ID3D12CommandAllocator* allocator);
  uint32_t FrameSlot() const { return frame_slot_; }
  // False between Close and the next BeginFrame: nothing can be recorded.
  bool Open() const { return list_ && open_; }

  void SetDescriptorHeaps(uint32_t count, ID3D12DescriptorHeap* const* heaps);
  void SetGraphicsRootSignature(ID3D12RootSignature* signature);
  void ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier);
  void BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index);
  void EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index);
  // No rectangles: the whole view.
  void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view, const float colour[4],
                             uint32_t rect_count = 0, const D3D12_RECT* rects = nullptr);
  void ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view, D3D12_CLEAR_FLAGS flags, float depth,
                             uint8_t stencil, uint32_t rect_count = 0,
                             const D3D12_RECT* rects = nullptr);
  void IASetVertexBuffers(uint32_t count, const D3D12_VERTEX_BUFFER_VIEW* views);
  void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology);
  void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view);
  void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                            int32_t base_vertex, uint32_t first_instance);
  void DrawInstanced(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                     uint32_t first_instance);
  void SetPipelineState(ID3D12PipelineState* pipeline);
  void SetGraphicsRootConstantBufferView(uint32_t parameter, uint64_t address);
  void SetGraphicsRootDescriptorTable(uint32_t parameter, D3D12_GPU_DESCRIPTOR_HANDLE table);
  // One colour target or none, and the depth view or none.
  void OMSetRenderTargets(const D3D12_CPU_DESCRIPTOR_HANDLE* colour,
                          const D3D12_CPU_DESCRIPTOR_HANDLE* depth);
  // `count` colour targets (the draw's colour with its motion and reactive targets).
  void OMSetRenderTargets(uint32_t count, const D3D12_CPU_DESCRIPTOR_HANDLE* colours,
                          const D3D12_CPU_DESCRIPTOR_HANDLE* depth);
  void OMSetBlendFactor(const float factor[4]);
  void OMSetStencilRef(uint32_t reference);
  void RSSetViewport(const D3D12_VIEWPORT& viewport);
  void RSSetScissorRect(const D3D12_RECT& rect);
  void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& to, uint32_t x, uint32_t y,
                         const D3D12_TEXTURE_COPY_LOCATION& from, const D3D12_BOX* box);
  void ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index,
                        ID3D12Resource* buffer, uint64_t offset);

 private:
  Com<ID3D12GraphicsCommandList> list_;
  // Marked open from the start, as the list is made open.
  bool open_ = true;
  uint32_t frame_slot_ = 0;
};

}  // namespace qv::gpu
