#pragma once
// The present's tests: a started backend on the test window with a 64 x 48 colour surface and
// its depth surface planted, the picture pass as the test gradient, the shell's requests and
// fast forward to raise, Present calls recorded, the screenshots read back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/state/surface_ref.h"

namespace qv::gpu::testing {

constexpr uint32_t kPresentHeaders = 0x00100000;
constexpr uint32_t kColourHeader = kPresentHeaders;
constexpr uint32_t kDepthHeader = kPresentHeaders + 0x40;
constexpr uint32_t kOtherHeader = kPresentHeaders + 0x100;
constexpr uint32_t kColourPixels = 0x00200000;
constexpr uint32_t kDepthPixels = 0x00400000;
constexpr uint32_t kOtherPixels = 0x00600000;

// What the swap chain's Present was asked, and its answer.
struct PresentRecord {
  std::vector<UINT> intervals;
  std::vector<UINT> flags;
  HRESULT result = S_OK;
};

// A PNG file of the size as B8G8R8A8 rows.
bool ReadPngAsBgra(const std::filesystem::path& path, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* bgra);

class D3D12PresentFixture : public D3D12Fixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The backend on the 64 x 48 guest size.
  bool Start();
  D3D12Target* Colour();
  D3D12Target* Depth();
  uint32_t ColourAddress() const;
  // The motion record a draw into the colour surface with depth test writes.
  void WriteMotion();
  // The screenshots written so far, by name.
  std::vector<std::filesystem::path> Screenshots();
  // The back buffer last presented, as B8G8R8A8 rows.
  std::vector<uint8_t> BackBufferPixels();
  // Present calls answer `result` from now on and are recorded in presents_.
  void RecordPresents(HRESULT result);

  std::atomic<bool> screenshot_{false};
  std::atomic<bool> snapshot_{false};
  static std::atomic<bool> fast_;
  D3D12ShellServices services_;
  SurfaceRef colour_{};
  SurfaceRef depth_{};
  PresentRecord presents_;
};

}  // namespace qv::gpu::testing
