#include "gpu/d3d12/command_recorder.h"

namespace qv::gpu {

bool CommandRecorder::Start(ID3D12Device* device, ID3D12CommandAllocator* allocator) {
  open_ =
      SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                          __uuidof(ID3D12GraphicsCommandList), list_.PutVoid()));
  frame_slot_ = 0;
  return open_;
}

HRESULT CommandRecorder::Close(std::vector<ID3D12CommandList*>* lists) {
  lists->clear();
  if (!Open()) return S_OK;
  open_ = false;
  const HRESULT result = list_->Close();
  lists->push_back(list_.Get());
  return result;
}

void CommandRecorder::BeginFrame(uint32_t slot, ID3D12CommandAllocator* allocator) {
  frame_slot_ = slot;
  if (!list_) return;
  // A list still open has nothing the GPU needs: it was never submitted.
  if (open_) list_->Close();
  open_ = SUCCEEDED(list_->Reset(allocator, nullptr));
}

void CommandRecorder::SetDescriptorHeaps(uint32_t count, ID3D12DescriptorHeap* const* heaps) {
  if (Open()) list_->SetDescriptorHeaps(count, heaps);
}

void CommandRecorder::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
  if (Open()) list_->SetGraphicsRootSignature(signature);
}

void CommandRecorder::ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier) {
  if (Open()) list_->ResourceBarrier(1, &barrier);
}

void CommandRecorder::BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index) {
  if (Open()) list_->BeginQuery(heap, type, index);
}

void CommandRecorder::EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index) {
  if (Open()) list_->EndQuery(heap, type, index);
}

void CommandRecorder::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE view, const float colour[4],
                                            uint32_t rect_count, const D3D12_RECT* rects) {
  if (Open()) list_->ClearRenderTargetView(view, colour, rect_count, rects);
}

void CommandRecorder::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE view,
                                            D3D12_CLEAR_FLAGS flags, float depth, uint8_t stencil,
                                            uint32_t rect_count, const D3D12_RECT* rects) {
  if (Open()) list_->ClearDepthStencilView(view, flags, depth, stencil, rect_count, rects);
}

void CommandRecorder::IASetVertexBuffers(uint32_t count, const D3D12_VERTEX_BUFFER_VIEW* views) {
  if (Open()) list_->IASetVertexBuffers(0, count, views);
}

void CommandRecorder::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) {
  if (Open()) list_->IASetPrimitiveTopology(topology);
}

void CommandRecorder::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW& view) {
  if (Open()) list_->IASetIndexBuffer(&view);
}

void CommandRecorder::DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count,
                                           uint32_t first_index, int32_t base_vertex,
                                           uint32_t first_instance) {
  if (Open()) {
    list_->DrawIndexedInstanced(index_count, instance_count, first_index, base_vertex,
                                first_instance);
  }
}

void CommandRecorder::DrawInstanced(uint32_t vertex_count, uint32_t instance_count,
                                    uint32_t first_vertex, uint32_t first_instance) {
  if (Open()) list_->DrawInstanced(vertex_count, instance_count, first_vertex, first_instance);
}

void CommandRecorder::SetPipelineState(ID3D12PipelineState* pipeline) {
  if (Open()) list_->SetPipelineState(pipeline);
}

void CommandRecorder::SetGraphicsRootConstantBufferView(uint32_t parameter, uint64_t address) {
  if (Open()) list_->SetGraphicsRootConstantBufferView(parameter, address);
}

void CommandRecorder::SetGraphicsRootDescriptorTable(uint32_t parameter,
                                                     D3D12_GPU_DESCRIPTOR_HANDLE table) {
  if (Open()) list_->SetGraphicsRootDescriptorTable(parameter, table);
}

void CommandRecorder::OMSetRenderTargets(const D3D12_CPU_DESCRIPTOR_HANDLE* colour,
                                         const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
  if (Open()) list_->OMSetRenderTargets(colour != nullptr ? 1 : 0, colour, FALSE, depth);
}

void CommandRecorder::OMSetRenderTargets(uint32_t count, const D3D12_CPU_DESCRIPTOR_HANDLE* colours,
                                         const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
  if (Open()) list_->OMSetRenderTargets(count, count != 0 ? colours : nullptr, FALSE, depth);
}

void CommandRecorder::OMSetBlendFactor(const float factor[4]) {
  if (Open()) list_->OMSetBlendFactor(factor);
}

void CommandRecorder::OMSetStencilRef(uint32_t reference) {
  if (Open()) list_->OMSetStencilRef(reference);
}

void CommandRecorder::RSSetViewport(const D3D12_VIEWPORT& viewport) {
  if (Open()) list_->RSSetViewports(1, &viewport);
}

void CommandRecorder::RSSetScissorRect(const D3D12_RECT& rect) {
  if (Open()) list_->RSSetScissorRects(1, &rect);
}

void CommandRecorder::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& to, uint32_t x,
                                        uint32_t y, const D3D12_TEXTURE_COPY_LOCATION& from,
                                        const D3D12_BOX* box) {
  if (Open()) list_->CopyTextureRegion(&to, x, y, 0, &from, box);
}

void CommandRecorder::ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint32_t index,
                                       ID3D12Resource* buffer, uint64_t offset) {
  if (Open()) list_->ResolveQueryData(heap, type, index, 1, buffer, offset);
}

}  // namespace qv::gpu
