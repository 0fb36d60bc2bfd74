/*
 * Drives the backend through whole presents and checks what follows from the window, the HDR
 * setting, the brightness and the game's ramp. Each test changes the window or the settings, calls
 * Present, and reads the result back through the backend's accessors, its log lines or the table's
 * texels. Changes take effect at the next Present, so that call has to stand between a change and
 * its check. Failing resizes and an HDR screen are simulated through the backend's test hooks.
 */
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/present_fixture.h"
#include "gpu/d3d12/testing/test_window.h"

namespace qv::gpu::output_state_test {
namespace {

using D3D12Window = testing::D3D12PresentFixture;

// Reads the width from the buffer itself, so a test can tell a real resize from a changed record
// of the size; 0 when there is no buffer.
uint64_t BufferWidth(D3D12Backend& backend) {
  ID3D12Resource* buffer = backend.BackBuffer(0);
  return buffer != nullptr ? buffer->GetDesc().Width : 0;
}

TEST_F(D3D12Window, ANewClientSizeResizesTheBuffersAndMinimisingDoesNot) {
  ASSERT_TRUE(Start());
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().Resizes(), 0u);
  testing::ResizeMainWindow(400, 300);
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().Resizes(), 1u);
  EXPECT_EQ(Backend().SwapChainWidth(), 400u);
  EXPECT_EQ(Backend().SwapChainHeight(), 300u);
  EXPECT_EQ(BufferWidth(Backend()), 400u);

  // The client size is the same before and after, so neither the minimised present nor the
  // restored one may add to the count of 1.
  testing::MinimizeMainWindow(true);
  Backend().Present(&colour_);
  testing::MinimizeMainWindow(false);
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().Resizes(), 1u);
  EXPECT_EQ(Backend().SwapChainWidth(), 400u);
}

TEST_F(D3D12Window, AFailedSizeIsNotTriedAgainWhileItStays) {
  ASSERT_TRUE(Start());
  // With false the failure applies to any format, so there is no fallback to succeed and the old
  // size stays.
  Backend().FailResizesForTest(E_INVALIDARG, false);
  testing::ResizeMainWindow(400, 300);
  Backend().Present(&colour_);
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("d3d12: the window's new size 400x300 could not be used (80070057); "
                        "keeping 320x240"),
            1u);
  EXPECT_EQ(Backend().FailedWidth(), 400u);
  EXPECT_EQ(Backend().SwapChainWidth(), 320u);
  // The old buffers were made again and the frame still goes out.
  EXPECT_EQ(BufferWidth(Backend()), 320u);
  // Resizing would work from here on, yet 400x300 is still refused, because it is remembered as
  // failed. Changing just the width to 420 is enough for a new attempt, whose success clears the
  // memory.
  Backend().FailResizesForTest(S_OK, false);
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().SwapChainWidth(), 320u);
  testing::ResizeMainWindow(420, 300);
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().SwapChainWidth(), 420u);
  EXPECT_EQ(Backend().FailedWidth(), 0u);
}

// Stands in for the query to the real screen, so the result does not depend on the machine; its
// peak is the 1000 nits expected in the log.
bool ScreenWithHdr(HWND, float* peak) {
  *peak = 1000.0f;
  return true;
}

TEST_F(D3D12Window, HdrFollowsTheSettingOnAScreenThatHasIt) {
  ASSERT_TRUE(Start());
  Backend().SetScreenHdrForTest(&ScreenWithHdr);
  settings::Get().graphics_hdr = true;
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().BackBufferFormat(), kFormatRgba16f);
  EXPECT_TRUE(Backend().HdrOutput());
  // The format changes while the window does not, so the size must come through unchanged.
  EXPECT_EQ(Backend().SwapChainWidth(), 320u);
  EXPECT_EQ(Backend().BackBuffer(0)->GetDesc().Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_TRUE(log_->Has("d3d12: HDR on (the screen reports a peak of 1000 nits)"));
  settings::Get().graphics_hdr = false;
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().BackBufferFormat(), kFormatBgra8);
  EXPECT_FALSE(Backend().HdrOutput());
  EXPECT_TRUE(log_->Has("d3d12: HDR off (the screen reports a peak of 0 nits)"));
}

TEST_F(D3D12Window, AResizeFailingForTheFormatKeepsItAndAppliesTheSize) {
  ASSERT_TRUE(Start());
  Backend().SetScreenHdrForTest(&ScreenWithHdr);
  // With true just a format other than the current one fails, so the first attempt with HDR is
  // refused and the second, in the old format at 400x300, goes through.
  Backend().FailResizesForTest(E_FAIL, true);
  settings::Get().graphics_hdr = true;
  testing::ResizeMainWindow(400, 300);
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("d3d12: the picture could not be changed to HDR (80004005)"), 1u);
  EXPECT_EQ(Backend().BackBufferFormat(), kFormatBgra8);
  EXPECT_EQ(Backend().SwapChainWidth(), 400u);
  // Not tried again until the setting changes.
  Backend().Present(&colour_);
  EXPECT_EQ(log_->Count("could not be changed"), 1u);
}

class D3D12Gamma : public testing::D3D12PresentFixture {
 protected:
  // The table's texels as B, G, R, A after a present.
  std::vector<uint8_t> Table() {
    // A local copy of the state: the readback changes this copy and not the backend's own record.
    // The texture must therefore be put back into the shader-readable state before returning, or
    // the backend's next transition would start from a wrong state.
    uint32_t state = Backend().GammaTableState();
    EXPECT_EQ(state, static_cast<uint32_t>(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE));
    std::vector<uint8_t> texels = testing::ReadPixels(Backend(), Backend().GammaTable(), &state);
    Backend().Transition(Backend().GammaTable(), &state,
                         D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    return texels;
  }
};

TEST_F(D3D12Gamma, TheBrightnessShapesTheTableAndOneIsLeftOff) {
  ASSERT_TRUE(Start());
  Backend().Present(&colour_);
  EXPECT_FALSE(Backend().GammaTableApplied());
  struct Case {
    float brightness;
    uint8_t level, expected;
  };
  // The cases run in order on one backend. 2.0 and 4.0 both expect 64 to become 128, so more
  // brightness beyond 2.0 adds nothing at that level, and the closing 1.0 checks the way back to
  // an unchanged table.
  for (const Case& c :
       {Case{2.0f, 64, 128}, Case{0.3f, 128, 64}, Case{4.0f, 64, 128}, Case{1.0f, 64, 64}}) {
    settings::Get().graphics_brightness = c.brightness;
    Backend().Present(&colour_);
    EXPECT_EQ(Backend().GammaTableApplied(), c.brightness != 1.0f) << c.brightness;
    const std::vector<uint8_t> table = Table();
    ASSERT_EQ(table.size(), 1024u);
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(table[c.level * 4 + channel], c.expected) << c.brightness;
    }
    // Alpha stays at 255 whatever the brightness.
    EXPECT_EQ(table[c.level * 4 + 3], 255);
  }
}

TEST_F(D3D12Gamma, TheGamesRampIsAdjustedByTheBrightness) {
  ASSERT_TRUE(Start());
  std::array<uint8_t, 768> ramp{};
  for (uint32_t i = 0; i < 256; ++i) {
    // Three different curves, so that swapped channels would show: at level 200 red gives 100,
    // green 200 and blue 64.
    ramp[i] = static_cast<uint8_t>(i / 2);    // red
    ramp[256 + i] = static_cast<uint8_t>(i);  // green
    ramp[512 + i] = 64;                       // blue
  }
  Backend().SetGammaRamp(ramp.data());
  Backend().Present(&colour_);
  EXPECT_TRUE(Backend().GammaTableApplied());
  std::vector<uint8_t> table = Table();
  // The ramp is stored as red, green, blue, but the texels as B, G, R, A, so red is at offset 2
  // and blue at 0.
  EXPECT_EQ(table[200 * 4 + 2], 100);
  EXPECT_EQ(table[200 * 4 + 1], 200);
  EXPECT_EQ(table[200 * 4 + 0], 64);
  settings::Get().graphics_brightness = 2.0f;
  Backend().Present(&colour_);
  table = Table();
  // The game's levels brightened, not the identity's.
  EXPECT_EQ(table[200 * 4 + 0], 128);
  EXPECT_EQ(table[128 * 4 + 2], 128);  // 64 brightened
}

}  // namespace
}  // namespace qv::gpu::output_state_test
