/*
 * Checks single levels against worked values of the power curve, then whole tables for channel
 * order, alpha and the identity result. Both table checks start from a ramp whose levels equal
 * their index.
 */
#include "gpu/core/gamma_table.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace qv::gpu::gamma_table_test {
namespace {

std::array<uint8_t, 768> Identity() {
  std::array<uint8_t, 768> ramp{};
  // Three runs of 0 to 255, one a channel.
  for (uint32_t i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(i % 256);
  return ramp;
}

TEST(GammaTable, TheBrightnessBendsEachLevelWithinItsLimits) {
  struct Case {
    float brightness;
    uint8_t level, expected;
  };
  const Case cases[] = {
      {1.0f, 64, 64},
      {1.0005f, 64, 64},
      // 255 x (64/255)^0.5 = 127.75.
      {2.0f, 64, 128},
      // Below 0.5 counts as 0.5 (exponent 2), above 2 as 2 (exponent 0.5).
      {0.3f, 128, 64},
      {0.5f, 128, 64},
      {4.0f, 64, 128},
      {0.0f, 255, 255},
      {2.0f, 0, 0},
  };
  for (const Case& c : cases) {
    // The level is widened to int so that a failure prints a number, not a character.
    EXPECT_EQ(BrightenedLevel(c.level, c.brightness), c.expected)
        << c.brightness << " " << int{c.level};
  }
}

TEST(GammaTable, TexelsAreBlueGreenRedOpaqueAndTheIdentityIsTold) {
  std::array<uint8_t, 768> ramp = Identity();
  uint8_t texels[1024];
  // False although the texels are written: the result tells only whether the lookup changes
  // anything.
  EXPECT_FALSE(FillGammaTexels(ramp.data(), 1.0f, texels));
  EXPECT_EQ(texels[4 * 200 + 3], 255);
  EXPECT_TRUE(FillGammaTexels(ramp.data(), 2.0f, texels));
  EXPECT_EQ(texels[4 * 64], 128);

  // One channel off the identity is enough; its bytes go to their places.
  ramp = Identity();
  // Three different values at index 10, whose texel starts at byte 40, expose swapped channels.
  ramp[10] = 20;        // red
  ramp[256 + 10] = 30;  // green
  ramp[512 + 10] = 40;  // blue
  EXPECT_TRUE(FillGammaTexels(ramp.data(), 1.0f, texels));
  EXPECT_EQ(texels[40 + 0], 40);
  EXPECT_EQ(texels[40 + 1], 30);
  EXPECT_EQ(texels[40 + 2], 20);
  EXPECT_EQ(texels[40 + 3], 255);
}

}  // namespace
}  // namespace qv::gpu::gamma_table_test
