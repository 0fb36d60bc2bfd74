/*
 * Brings up and tears down what a test of the backend needs, and offers helpers that draw into a
 * texture and read it back. SetUp prepares memory, window, log, services and a folder of the
 * test's own, but starts no backend: a test calls StartBackend once it has changed the members
 * that call hands on. The texture helpers record into the backend's command list. ReadPixels
 * flushes that list, so clears recorded before it show in what it returns. FakeComObject stands
 * apart and reports its own end through a counter.
 */
#include "gpu/d3d12/testing/backend_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/test_window.h"
#include "gpu/state/backend_factory.h"
#include "runtime/memory.h"

namespace qv::gpu::testing {

void D3D12Fixture::SetUp() {
  // A message box of a fatal exit would wait for a click.
  app::SetCommandLine({"gpu_d3d12_tests", "--no-dialogs"});
  // A failure here leaves SetUp at once. GoogleTest then skips the test body but still runs
  // TearDown.
  ASSERT_TRUE(memory::Reserve());
  ShowMainWindow();
  log_.emplace(1);
  InstallD3D12Backend(D3D12ShellServices{});
  // The folder beside the program stands in for the shader cache, seeds and packs, one per
  // test: tests run side by side.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Process id, suite and test name together keep two processes, or two tests of one process, out
  // of each other's files.
  files_ = std::filesystem::temp_directory_path() /
           ("qv_d3d12_" + std::to_string(GetCurrentProcessId()) + "_" + test->test_suite_name() +
            "_" + test->name());
  // The overloads with an error code do not throw. Clearing first matters because process ids come
  // round again, and an old folder could hold a filled cache.
  std::error_code error;
  std::filesystem::remove_all(files_, error);
  std::filesystem::create_directories(files_, error);
  app::SetExeFolderForTest(files_);
  pass_texts_.screen_pass = kTestScreenPass;
  pass_texts_.depth_resolve = kTestDepthResolve;
}

// Undoes SetUp with the backend first: it goes while the window it was started on and the log
// capture still exist. The folder is removed last, once nothing of the backend is left to use it.
void D3D12Fixture::TearDown() {
  backend_.reset();
  CloseMainWindow();
  log_.reset();
  app::SetExeFolderForTest({});
  std::error_code error;
  std::filesystem::remove_all(files_, error);
}

bool D3D12Fixture::StartBackend(const D3D12StartSeam& seam, uint32_t width, uint32_t height) {
  // Dropping the old backend first keeps two from existing at once; the assignment alone would
  // build the new one before destroying the old.
  backend_.reset();
  backend_ = MakeD3D12Backend();
  // The overrides go in between making and starting, so that they are in place when Start runs. A
  // backend whose Start returns false stays in backend_ until DropBackend or the next
  // StartBackend.
  Backend().SetStartSeamForTest(seam);
  Backend().SetPassTextsForTest(pass_texts_);
  // The two sizes are handed over together, so private_dsv_views_ has an effect only when
  // private_rtv_views_ is not 0.
  if (private_rtv_views_ != 0) {
    Backend().Recorder().SetPrivateViewsForTest(private_rtv_views_, private_dsv_views_);
  }
  if (own_views_) Backend().Recorder().RecordOwnViewsForTest();
  return backend_->Start(width, height);
}

// The result is empty if the creation fails. A caller that tracks the state must begin with
// D3D12_RESOURCE_STATE_RENDER_TARGET.
Com<ID3D12Resource> MakeTarget(ID3D12Device* device, uint32_t width, uint32_t height,
                               DXGI_FORMAT format) {
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC desc =
      Texture2dDesc(width, height, format, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
  Com<ID3D12Resource> texture;
  device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                  D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                  __uuidof(ID3D12Resource), texture.PutVoid());
  return texture;
}

// Makes a heap with a single view for this one clear. The null view description takes the
// texture's own format, and no rectangles means the whole surface.
void ClearTarget(D3D12Backend& backend, ID3D12Resource* texture, const float colour[4]) {
  Com<ID3D12DescriptorHeap> heap;
  D3D12_DESCRIPTOR_HEAP_DESC desc{};
  desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
  desc.NumDescriptors = 1;
  backend.Device()->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap), heap.PutVoid());
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = heap->GetCPUDescriptorHandleForHeapStart();
  backend.Device()->CreateRenderTargetView(texture, nullptr, rtv);
  backend.CommandList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
  // The local pointer would release the heap on return; moving it hands that reference to the
  // backend instead.
  backend.KeepAlive(Com<IUnknown>(std::move(heap)));
}

// Returns an empty vector if the buffer cannot be made or mapped. The texture is left in the
// copy-source state, so a caller that needs another state must move it on. texel_bytes must fit
// the texture's format, as the row length is worked out from it.
std::vector<uint8_t> ReadPixels(D3D12Backend& backend, ID3D12Resource* texture, uint32_t* state,
                                uint32_t texel_bytes) {
  const D3D12_RESOURCE_DESC desc = texture->GetDesc();
  D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
  UINT64 total = 0;
  // Gives the layout a copy into a buffer must have, with row starts at multiples of 256 bytes. A
  // 10 x 3 texture of 4-byte texels has a pitch of 256 and a total of 2 x 256 + 40 = 552.
  backend.Device()->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_READBACK);
  const D3D12_RESOURCE_DESC buffer_desc = BufferDesc(total);
  Com<ID3D12Resource> buffer;
  if (FAILED(backend.Device()->CreateCommittedResource(
          &heap, D3D12_HEAP_FLAG_NONE, &buffer_desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
          __uuidof(ID3D12Resource), buffer.PutVoid()))) {
    return {};
  }
  backend.Transition(texture, state, D3D12_RESOURCE_STATE_COPY_SOURCE);
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = texture;
  from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = buffer.Get();
  to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  to.PlacedFootprint = footprint;
  backend.CommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
  // The copy is merely recorded until here, and Map does not wait for the GPU.
  backend.Flush();

  const size_t row_bytes = size_t{texel_bytes} * desc.Width;
  std::vector<uint8_t> pixels(row_bytes * desc.Height);
  void* mapped = nullptr;
  const D3D12_RANGE read{0, static_cast<SIZE_T>(total)};
  if (FAILED(buffer->Map(0, &read, &mapped))) return {};
  const auto* rows = static_cast<const uint8_t*>(mapped) + footprint.Offset;
  for (uint32_t y = 0; y < desc.Height; ++y) {
    // Drops the padding between rows: with 10 texels of 4 bytes, row 3 is read at 3 x 256 = 768
    // and written at 3 x 40 = 120.
    std::memcpy(pixels.data() + y * row_bytes, rows + y * footprint.Footprint.RowPitch, row_bytes);
  }
  // An empty range says that the CPU wrote nothing.
  const D3D12_RANGE written{0, 0};
  buffer->Unmap(0, &written);
  return pixels;
}

// Knows IUnknown alone. Success adds a reference that the caller has to release; for another id
// the out pointer becomes null.
HRESULT FakeComObject::QueryInterface(REFIID id, void** out) {
  if (id == __uuidof(IUnknown)) {
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1 for the creator: after one AddRef, the first Release returns 1 and the
// second returns 0, adds one to the counter and deletes the object. It must therefore come from
// new, and the counter must outlive it. The result is kept in a local because the member is gone
// after the delete.
ULONG FakeComObject::Release() {
  const ULONG left = --references_;
  if (left == 0) {
    if (released_ != nullptr) ++*released_;
    delete this;
  }
  return left;
}

}  // namespace qv::gpu::testing
