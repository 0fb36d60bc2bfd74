// The start switches read once from the environment, each in a process of its own.

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/dred.h"
#include "gpu/d3d12/testing/backend_fixture.h"

namespace qv::gpu::start_env_test {
namespace {

bool NoScreenHdr(HWND /*window*/, float* /*peak*/) {
  return false;
}
bool ColourSpaceSupported(IDXGISwapChain3* /*swap_chain*/, DXGI_COLOR_SPACE_TYPE /*space*/) {
  return true;
}

// XBE_HDR_FORCE: HDR output on a screen that reports none.
class D3D12HdrForce : public testing::D3D12Fixture {};

TEST_F(D3D12HdrForce, GivesHdrOutputWithAPeakOfZero) {
  settings::Get().graphics_hdr = true;
  D3D12StartSeam seam;
  seam.screen_hdr = &NoScreenHdr;
  seam.take_colour_space = &ColourSpaceSupported;
  ASSERT_TRUE(StartBackend(seam)) << log_->Text();
  EXPECT_EQ(Backend().BackBufferFormat(), kFormatRgba16f);
  EXPECT_TRUE(Backend().HdrOutput());
  EXPECT_FALSE(log_->Has("this screen has HDR off"));
  EXPECT_TRUE(
      log_->Has("d3d12: HDR on (the screen reports a peak of 0 nits; highlights up to "
                "1000, paper white 200)"))
      << log_->Text();
  settings::Get().graphics_hdr = false;
}

// XBE_D3D12_DEBUG: the debug layer, asked for without a line.
class D3D12DebugSwitch : public testing::D3D12Fixture {};

TEST_F(D3D12DebugSwitch, StartsWithTheDebugLayerAsked) {
  ASSERT_TRUE(StartBackend()) << log_->Text();
  EXPECT_FALSE(log_->Has("error: "));
}

// XBE_DRED: breadcrumbs and page faults asked for, when the runtime offers them.
class D3D12DredSwitch : public testing::D3D12Fixture {};

TEST_F(D3D12DredSwitch, StartsWithDeviceRemovedDataAsked) {
  ASSERT_TRUE(StartBackend()) << log_->Text();
  // Wine's runtime has no such settings: then nothing claims they are on.
  Com<IUnknown> settings_interface;
  using GetDebugFn = HRESULT(WINAPI*)(REFIID, void**);
  auto get = reinterpret_cast<GetDebugFn>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"d3d12.dll"), "D3D12GetDebugInterface")));
  const bool offered =
      get != nullptr && SUCCEEDED(get(kIidDredSettings, settings_interface.PutVoid()));
  EXPECT_EQ(log_->Has("d3d12: Device Removed Extended Data on (XBE_DRED)"), offered);
}

}  // namespace
}  // namespace qv::gpu::start_env_test
