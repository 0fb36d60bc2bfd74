#pragma once
// What the Direct3D 12 backend's tests under Wine stand on: guest memory, a shown main
// window, the log at the Detailed level, the services installed and a started backend; a
// resource's pixels read back through a buffer; a COM object that counts its releases.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/d3d12/d3d12_backend.h"

namespace qv::gpu::testing {

class D3D12Fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new backend started with the seam on the guest size; its answer.
  bool StartBackend(const D3D12StartSeam& seam = {}, uint32_t width = 640, uint32_t height = 480);
  // Destroys the backend, as the Direct3D layer would after a failed start.
  void DropBackend() { backend_.reset(); }
  D3D12Backend& Backend() { return *static_cast<D3D12Backend*>(backend_.get()); }

  std::optional<app::testing::LogCapture> log_;
  // The program's folder for this test: the shader cache is its "shadercache".
  std::filesystem::path files_;
  // Handed to every backend started; the screen pass and pass 2 are the small test texts.
  D3D12PassTexts pass_texts_;
  // Room of the recorder's private view heaps for every backend started; 0: its own.
  uint32_t private_rtv_views_ = 0, private_dsv_views_ = 0;
  // Workers that record the backend's own views where copies do not keep their texture
  // (Wine), for the tests that reach the workers there (CommandRecorder::RecordOwnViewsForTest).
  bool own_views_ = false;
  std::unique_ptr<gpu::Backend> backend_;
};

// A 2D texture that can be drawn into, in the render-target state.
Com<ID3D12Resource> MakeTarget(ID3D12Device* device, uint32_t width, uint32_t height,
                               DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM);
// Level 0 of a 2D texture of texels of that many bytes, rows packed: copied into a read-back
// buffer through the backend's list, which is flushed. `state` follows the texture.
std::vector<uint8_t> ReadPixels(D3D12Backend& backend, ID3D12Resource* texture, uint32_t* state,
                                uint32_t texel_bytes = 4);
// Records a clear of the whole texture (in the render-target state) to the colour.
void ClearTarget(D3D12Backend& backend, ID3D12Resource* texture, const float colour[4]);

// Counts its final release; alive until then.
class FakeComObject final : public IUnknown {
 public:
  explicit FakeComObject(std::atomic<int>* released) : released_(released) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  std::atomic<ULONG> references_{1};
  std::atomic<int>* released_;
};

}  // namespace qv::gpu::testing
