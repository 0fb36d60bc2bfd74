// Direct3D 12 as the backend will find it: the libraries loaded at run time, an adapter, a
// device and queue, a render-target clear read back through a copy, and shader compilation.

#include <cstdint>
#include <cstring>
#include <string>

#include <d3d12.h>
#include <d3dcompiler.h>
#include <dxgi1_4.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace qv::d3d12_smoke_test {
namespace {

// Runs one frame's worth of GPU work from start to finish, then a separate shader compile check.
// The DLL entry points are fetched with Load instead of being linked, and each COM object lands in
// a Com holder that releases it at scope end. The first test records a clear and a copy into one
// command list, submits it, waits on a fence and only then maps the buffer to compare texels. The
// second test needs no device: it passes HLSL text through ExpectCompiles, which loads the
// compiler itself.
template <typename T>
class Com {
 public:
  Com() = default;
  // Copying is deleted because two holders of one pointer would each release the same single
  // reference.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // Locals are destroyed in reverse order of declaration, so in the clear test the device is
  // released after the objects created from it.
  ~Com() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // For creation calls that take an interface id and a void**. The pointer is overwritten without
  // a Release, so pass it only while the holder is empty; the same holds for address(), which
  // serves calls with a typed out parameter.
  void** out() { return reinterpret_cast<void**>(&p_); }
  T** address() { return &p_; }

 private:
  T* p_ = nullptr;
};

// Gives null both when the library cannot be loaded and when it lacks the name, so callers test
// one value. The module is never freed here, which keeps the returned function pointer valid after
// the call.
template <typename F>
F Load(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (!module) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using CreateFactoryFn = HRESULT(WINAPI*)(REFIID, void**);
using CreateDeviceFn = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using CompileFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*,
                                   ID3DInclude*, const char*, const char*, UINT, UINT, ID3DBlob**,
                                   ID3DBlob**);

TEST(D3d12Smoke, AClearReadsBackExactlyItsColour) {
  auto create_factory = Load<CreateFactoryFn>(L"dxgi.dll", "CreateDXGIFactory1");
  auto create_device = Load<CreateDeviceFn>(L"d3d12.dll", "D3D12CreateDevice");
  ASSERT_NE(create_factory, nullptr);
  ASSERT_NE(create_device, nullptr);

  Com<IDXGIFactory4> factory;
  ASSERT_EQ(create_factory(__uuidof(IDXGIFactory4), factory.out()), S_OK);
  Com<IDXGIAdapter1> adapter;
  // Index 0 is the first adapter that DXGI enumerates; the device below is made on this one
  // explicitly.
  ASSERT_EQ(factory->EnumAdapters1(0, adapter.address()), S_OK);
  DXGI_ADAPTER_DESC1 adapter_desc{};
  ASSERT_EQ(adapter->GetDesc1(&adapter_desc), S_OK);
  EXPECT_NE(adapter_desc.Description[0], L'\0');

  Com<ID3D12Device> device;
  // The feature level is the minimum the adapter must support, not a cap on what the device can
  // do.
  ASSERT_EQ(
      create_device(adapter.get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), device.out()),
      S_OK);

  D3D12_COMMAND_QUEUE_DESC queue_desc{};
  queue_desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
  Com<ID3D12CommandQueue> queue;
  ASSERT_EQ(device->CreateCommandQueue(&queue_desc, __uuidof(ID3D12CommandQueue), queue.out()),
            S_OK);
  Com<ID3D12CommandAllocator> allocator;
  ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                           __uuidof(ID3D12CommandAllocator), allocator.out()),
            S_OK);
  Com<ID3D12GraphicsCommandList> list;
  // A new command list is already open for recording, so no Reset comes before the first command.
  // The pipeline state is null because a clear and a copy need none.
  ASSERT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                      __uuidof(ID3D12GraphicsCommandList), list.out()),
            S_OK);

  constexpr UINT kWidth = 8, kHeight = 4;
  D3D12_HEAP_PROPERTIES default_heap{};
  default_heap.Type = D3D12_HEAP_TYPE_DEFAULT;
  D3D12_RESOURCE_DESC target_desc{};
  target_desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  target_desc.Width = kWidth;
  target_desc.Height = kHeight;
  target_desc.DepthOrArraySize = 1;
  target_desc.MipLevels = 1;
  target_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  target_desc.SampleDesc.Count = 1;
  target_desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
  target_desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
  Com<ID3D12Resource> target;
  // The texture starts in the render-target state, so the clear needs no barrier before it. The
  // null argument gives no optimised clear value.
  ASSERT_EQ(device->CreateCommittedResource(&default_heap, D3D12_HEAP_FLAG_NONE, &target_desc,
                                            D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                            __uuidof(ID3D12Resource), target.out()),
            S_OK);

  D3D12_DESCRIPTOR_HEAP_DESC heap_desc{};
  heap_desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
  heap_desc.NumDescriptors = 1;
  Com<ID3D12DescriptorHeap> rtv_heap;
  ASSERT_EQ(
      device->CreateDescriptorHeap(&heap_desc, __uuidof(ID3D12DescriptorHeap), rtv_heap.out()),
      S_OK);
  D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
  // With a null description the view takes its format and first mip level from the texture itself.
  device->CreateRenderTargetView(target.get(), nullptr, rtv);

  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT64 total = 0;
  // Asks the device how the texture must lie in a buffer. A row holds 8 * 4 = 32 bytes, but the
  // row pitch must be a multiple of 256, so four rows take 3 * 256 + 32 = 800 bytes, the last one
  // without padding.
  device->GetCopyableFootprints(&target_desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
  ASSERT_GE(footprint.Footprint.RowPitch, kWidth * 4);

  D3D12_HEAP_PROPERTIES readback_heap{};
  readback_heap.Type = D3D12_HEAP_TYPE_READBACK;
  D3D12_RESOURCE_DESC buffer_desc{};
  // Direct3D 12 accepts a buffer only in this shape: the byte size as width, every other extent 1,
  // row-major layout and the unknown format, which the zeroed struct already holds.
  buffer_desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
  buffer_desc.Width = total;
  buffer_desc.Height = 1;
  buffer_desc.DepthOrArraySize = 1;
  buffer_desc.MipLevels = 1;
  buffer_desc.SampleDesc.Count = 1;
  buffer_desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
  Com<ID3D12Resource> readback;
  // A resource on a readback heap has to be created in the copy-destination state and stay there,
  // so it gets no barrier later.
  ASSERT_EQ(device->CreateCommittedResource(&readback_heap, D3D12_HEAP_FLAG_NONE, &buffer_desc,
                                            D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                            __uuidof(ID3D12Resource), readback.out()),
            S_OK);

  // Each channel a multiple of 1/255, so the stored bytes are exact.
  const float colour[4] = {51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f, 1.0f};
  // Zero rectangles means that the whole view is cleared.
  list->ClearRenderTargetView(rtv, colour, 0, nullptr);
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Transition.pResource = target.get();
  barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
  barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
  barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
  // The transition has to stand between the clear and the copy: the texture cannot be a copy
  // source while it is in the render-target state.
  list->ResourceBarrier(1, &barrier);
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = target.get();
  from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  from.SubresourceIndex = 0;
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = readback.get();
  to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  // The buffer has no texture layout of its own; the footprint tells the copy where each row goes.
  to.PlacedFootprint = footprint;
  list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  // The recording calls above return nothing, so a mistake in any of them is reported here. A list
  // must also be closed before it is executed.
  ASSERT_EQ(list->Close(), S_OK);
  ID3D12CommandList* lists[] = {list.get()};
  // Returns before the GPU has finished, so the allocator, the list and both resources must stay
  // alive until the fence wait below succeeds.
  queue->ExecuteCommandLists(1, lists);

  Com<ID3D12Fence> fence;
  // The fence starts at 0, and the queue raises it to 1 once the work submitted before the signal
  // is complete.
  ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), fence.out()),
            S_OK);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(queue->Signal(fence.get(), 1), S_OK);
  // If the fence has already reached 1, the event is set at once, so a fast GPU cannot slip past
  // the wait.
  ASSERT_EQ(fence->SetEventOnCompletion(1, done), S_OK);
  // The limit of 30 seconds turns a hung queue into a test failure instead of an endless run.
  ASSERT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0);
  CloseHandle(done);

  void* mapped = nullptr;
  // Declares which bytes the CPU will read, as a begin and an end offset.
  D3D12_RANGE read{0, static_cast<SIZE_T>(total)};
  ASSERT_EQ(readback->Map(0, &read, &mapped), S_OK);
  const auto* bytes = static_cast<const uint8_t*>(mapped) + footprint.Offset;
  int wrong = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      // Rows are stepped by the pitch, not by the texture width: with a pitch of 256, texel (3, 2)
      // starts at 2 * 256 + 3 * 4 = 524.
      const uint8_t* texel = bytes + y * footprint.Footprint.RowPitch + x * 4;
      const uint8_t expected[4] = {51, 102, 204, 255};
      if (std::memcmp(texel, expected, 4) != 0) {
        // Only the first bad texel is printed; the rest are just counted, so a wholly wrong
        // picture does not give 32 messages.
        if (++wrong == 1) {
          ADD_FAILURE() << "texel " << x << "," << y << ": " << int{texel[0]} << " "
                        << int{texel[1]} << " " << int{texel[2]} << " " << int{texel[3]};
        }
      }
    }
  }
  // An empty range tells the driver that the CPU wrote nothing.
  D3D12_RANGE written{0, 0};
  readback->Unmap(0, &written);
  EXPECT_EQ(wrong, 0);
}

// The assertions return from this helper only, so a failure for one shader does not keep the
// caller from trying the next.
void ExpectCompiles(const char* text, const char* entry, const char* target) {
  auto compile = Load<CompileFn>(L"d3dcompiler_47.dll", "D3DCompile");
  ASSERT_NE(compile, nullptr);
  Com<ID3DBlob> code;
  Com<ID3DBlob> errors;
  HRESULT result = compile(text, std::strlen(text), "smoke.hlsl", nullptr, nullptr, entry, target,
                           0, 0, code.address(), errors.address());
  std::string messages;
  // The compiler may leave this blob null. Its text is copied out first so that the assertion on
  // the result can show it.
  if (errors.get()) {
    messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
  }
  ASSERT_EQ(result, S_OK) << messages;
  ASSERT_NE(code.get(), nullptr);
  // The size is checked first because the comparison below reads four bytes, the tag that opens a
  // compiled shader container.
  ASSERT_GE(code->GetBufferSize(), 4u);
  EXPECT_EQ(std::memcmp(code->GetBufferPointer(), "DXBC", 4), 0);
}

TEST(D3d12Smoke, CompilesAVertexAndAPixelShader) {
  ExpectCompiles(
      "cbuffer VC : register(b0) { float4x4 transform; };\n"
      "struct VOut { float4 pos : SV_Position; float4 colour : COLOR0; };\n"
      "VOut main(float3 pos : POSITION, float4 colour : COLOR0) {\n"
      "  VOut o;\n"
      "  o.pos = mul(float4(pos, 1.0), transform);\n"
      "  o.colour = colour;\n"
      "  return o;\n"
      "}\n",
      "main", "vs_5_0");
  ExpectCompiles(
      "Texture2D t0 : register(t0);\n"
      "SamplerState s0 : register(s0);\n"
      "float4 main(float4 pos : SV_Position, float4 colour : COLOR0) : SV_Target {\n"
      "  return colour * t0.Sample(s0, pos.xy / 256.0);\n"
      "}\n",
      "main", "ps_5_0");
}

}  // namespace
}  // namespace qv::d3d12_smoke_test
