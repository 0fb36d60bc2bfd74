/*
 * Draws a row of 256 greys through the real screen pass and reads it back, so the lookup is judged
 * by the pixels it gives and not by its bytes. Each step sets the brightness or a ramp, calls
 * Update and only then draws, since Update is what decides whether the lookup is active. The steps
 * of the one test build on each other: the ramp and brightness left by one are the starting point
 * of the next.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::gamma_test {
namespace {

class VkGamma : public testing::VkGuestFixture {
 protected:
  void TearDown() override {
    // The settings outlive the backend, so a brightness left here would reach the next test.
    settings::Get().graphics_brightness = 1.0f;
    VkGuestFixture::TearDown();
  }

  // What the final picture makes of the grey ramp 0..255 through the lookup: one pixel a
  // level, B, G, R, A.
  std::vector<uint32_t> LookedUp() {
    VkBackend& b = *backend_;
    VkTarget* target = b.FindTarget(Surface(0x200010, 256, 1), false);
    if (target == nullptr) return {};
    std::vector<uint32_t> greys(256);
    // Level 128 becomes 0xFF808080: opaque, with the same value in blue, green and red.
    for (uint32_t i = 0; i < 256; ++i) greys[i] = 0xFF000000u | i * 0x010101u;
    VkPicture source = Source(greys, 256, 1);
    ScreenPassParams params;
    // The lookup is switched on by the same flag that Update sets, so an inactive one would give
    // the greys back unchanged.
    MakeScreenPassParams(params, 256, 1, b.gamma.active(), false);
    params.sharp[0] = 0;
    EXPECT_TRUE(DrawScreenPass(*target, source, params, false, 1));
    b.EndRendering();
    std::vector<uint32_t> read = ReadColour(*target);
    b.ReleasePicture(source);
    return read;
  }

  void SetRamp(const std::function<void(uint32_t, uint8_t*)>& levels) {
    uint8_t ramp[768];
    for (uint32_t i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      levels(i, rgb);
      // The callback gives one red, green, blue triple a level, while the backend takes three
      // tables one after the other.
      ramp[i] = rgb[0];
      ramp[256 + i] = rgb[1];
      ramp[512 + i] = rgb[2];
    }
    backend_->SetGammaRamp(ramp);
  }
};

TEST_F(VkGamma, TheLookupFollowsTheBrightnessAndTheGameRamp) {
  VkBackend& b = *backend_;
  // The game's own picture: nothing to look up, nothing made.
  b.gamma.Update();
  EXPECT_FALSE(b.gamma.active());
  EXPECT_EQ(b.gamma.table().image, VK_NULL_HANDLE);

  struct Case {
    float brightness;
    float exponent;
  };
  // Without a game ramp the identity stands in for it.
  for (const Case& c : {Case{0.3f, 2.0f}, Case{2.5f, 0.5f}, Case{0.8f, 1.25f}}) {
    // The expected exponent is 1 / brightness held within 0.5 and 2: 0.8 gives 1.25, while 0.3
    // would give 3.33 and ends at 2, and 2.5 would give 0.4 and ends at 0.5.
    settings::Get().graphics_brightness = c.brightness;
    b.gamma.Update();
    ASSERT_TRUE(b.gamma.active()) << c.brightness;
    const std::vector<uint32_t> read = LookedUp();
    ASSERT_EQ(read.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) {
      // For exponent 2, level 128 gives 255 * (128 / 255)^2 = 64.25, rounded to 64, so the pixel
      // is 0xFF404040.
      const uint32_t level = static_cast<uint32_t>(
          std::lround(255.0 * std::pow(static_cast<double>(i) / 255.0, c.exponent)));
      ASSERT_EQ(read[i], 0xFF000000u | level * 0x010101u) << c.brightness << " level " << i;
    }
  }

  settings::Get().graphics_brightness = 1.0f;
  SetRamp([](uint32_t i, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(i); });
  b.gamma.Update();
  // A ramp set by the game counts as an identity too when it changes nothing.
  EXPECT_FALSE(b.gamma.active());

  // A ramp of zeros makes the picture black.
  SetRamp([](uint32_t, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 0; });
  b.gamma.Update();
  ASSERT_TRUE(b.gamma.active());
  for (uint32_t pixel : LookedUp()) ASSERT_EQ(pixel, 0xFF000000u);

  // Each colour from its own table.
  SetRamp([](uint32_t i, uint8_t* rgb) {
    rgb[0] = static_cast<uint8_t>(255 - i);
    rgb[1] = static_cast<uint8_t>(i / 2);
    rgb[2] = static_cast<uint8_t>(i | 0x80);
  });
  b.gamma.Update();
  ASSERT_TRUE(b.gamma.active());
  const std::vector<uint32_t> read = LookedUp();
  ASSERT_EQ(read.size(), 256u);
  // Level 100 gives red 155, green 50 and blue 228, so the pixel is 0xFF9B32E4; swapped tables
  // would show at once.
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(read[i], 0xFF000000u | (255 - i) << 16 | (i / 2) << 8 | (i | 0x80)) << i;

  // Nothing changed: nothing is uploaded again.
  b.Submit(true);
  b.gamma.Update();
  // Submit closed the recording, and an upload would have opened a new one.
  EXPECT_FALSE(b.recording);
  EXPECT_TRUE(b.gamma.active());
}

}  // namespace
}  // namespace qv::gpu::gamma_test
