#pragma once
// The descriptions of the resources the backend makes again and again.

#include <cstdint>

#include <d3d12.h>

namespace qv::gpu {

inline D3D12_HEAP_PROPERTIES HeapOfType(D3D12_HEAP_TYPE type) {
  D3D12_HEAP_PROPERTIES heap{};
  heap.Type = type;
  return heap;
}

// A buffer of `size` bytes, row-major, one sample.
inline D3D12_RESOURCE_DESC BufferDesc(uint64_t size) {
  D3D12_RESOURCE_DESC desc{};
  desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
  desc.Width = size;
  desc.Height = 1;
  desc.DepthOrArraySize = 1;
  desc.MipLevels = 1;
  desc.SampleDesc.Count = 1;
  desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
  return desc;
}

// A 2D texture of one level and one sample.
inline D3D12_RESOURCE_DESC Texture2dDesc(uint32_t width, uint32_t height, DXGI_FORMAT format,
                                         D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE) {
  D3D12_RESOURCE_DESC desc{};
  desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  desc.Width = width;
  desc.Height = height;
  desc.DepthOrArraySize = 1;
  desc.MipLevels = 1;
  desc.Format = format;
  desc.SampleDesc.Count = 1;
  desc.Flags = flags;
  return desc;
}

// One render target of the format, solid triangles without culling, one sample.
inline void OneTargetTriangles(D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, uint32_t format) {
  desc.SampleMask = 0xFFFFFFFF;
  desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
  desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
  desc.RasterizerState.DepthClipEnable = TRUE;
  desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
  desc.NumRenderTargets = 1;
  desc.RTVFormats[0] = static_cast<DXGI_FORMAT>(format);
  desc.SampleDesc.Count = 1;
}

}  // namespace qv::gpu
