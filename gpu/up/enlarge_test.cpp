#include "gpu/up/enlarge.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qv::gpu::enlarge_test {
namespace {

TEST(Enlarge4x, OpaqueSinglePixelStaysItsColour) {
  const std::vector<uint8_t> pixel = {10, 200, 30, 255};
  std::vector<uint8_t> out;
  Enlarge4x(pixel, 1, 1, 4, out);
  ASSERT_EQ(out.size(), 4u * 4 * 4);
  for (size_t p = 0; p < out.size(); p += 4) {
    EXPECT_EQ(out[p], 10);
    EXPECT_EQ(out[p + 1], 200);
    EXPECT_EQ(out[p + 2], 30);
    EXPECT_EQ(out[p + 3], 255);
  }
}

TEST(Enlarge4x, TransparentPixelsAddNoColourFringe) {
  // Left half fully transparent with red stored in it, right half opaque blue. Only the
  // sharpening ring of the blue edge (10 output pixels either side) may differ from them.
  const uint32_t w = 16, h = 4;
  std::vector<uint8_t> in(w * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &in[(y * w + x) * 4];
      if (x < 8) {
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;
      } else {
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
      }
    }
  }
  std::vector<uint8_t> out;
  Enlarge4x(in, w, h, 4, out);
  ASSERT_EQ(out.size(), size_t{w} * 4 * h * 4 * 4);
  for (uint32_t y = 0; y < h * 4; ++y) {
    for (uint32_t x = 0; x < w * 4; ++x) {
      const uint8_t* p = &out[(y * w * 4 + x) * 4];
      EXPECT_EQ(p[0], 0) << x << "," << y;  // no red anywhere
      if (x < 20) {
        EXPECT_EQ(p[1] | p[2] | p[3], 0) << x << "," << y;
      }
      if (x >= 44) {
        EXPECT_EQ(p[2], 255) << x << "," << y;
        EXPECT_EQ(p[3], 255) << x << "," << y;
      }
    }
  }
}

TEST(Enlarge4x, AHardEdgeSaturatesAndSizesScale) {
  // Eight black then eight white pixels: beside the edge the cubic and the unsharp mask
  // overshoot both ways, and the clamp holds those pixels at 0 and 255.
  std::vector<uint8_t> edge(16 * 4, 255);
  for (size_t x = 0; x < 8; ++x) edge[x * 4] = edge[x * 4 + 1] = edge[x * 4 + 2] = 0;
  std::vector<uint8_t> out;
  Enlarge4x(edge, 16, 1, 4, out);
  ASSERT_EQ(out.size(), 64u * 4 * 4);
  for (size_t x = 26; x <= 30; ++x) EXPECT_EQ(out[x * 4], 0) << x;
  for (size_t x = 33; x <= 37; ++x) EXPECT_EQ(out[x * 4], 255) << x;
  EXPECT_GT(out[31 * 4], 0);
  EXPECT_LT(out[31 * 4], out[32 * 4]);
  EXPECT_LT(out[32 * 4], 255);
  for (size_t x = 0; x < 64; ++x) EXPECT_EQ(out[x * 4 + 3], 255) << x;

  std::vector<uint8_t> small(16 * 8 * 4, 128);
  Enlarge4x(small, 16, 8, 4, out);
  EXPECT_EQ(out.size(), 8192u);  // 64 x 32 pixels
}

TEST(ResampleAxis, CatmullRomWeightsOfClampedTaps) {
  // The same length keeps every value: only taps at distance 0 weigh anything.
  std::mt19937 random(7);
  std::vector<float> picture(5 * 3 * 4);
  for (float& v : picture) v = static_cast<float>(random() % 1000) / 999.0f;
  for (Axis axis : {Axis::kHorizontal, Axis::kVertical}) {
    std::vector<float> same = ResampleAxis(picture, 5, 3, axis, axis == Axis::kHorizontal ? 5 : 3);
    ASSERT_EQ(same.size(), picture.size());
    for (size_t i = 0; i < same.size(); ++i) EXPECT_NEAR(same[i], picture[i], 1e-6f) << i;
  }

  // Doubling a 0, 1 ramp: destination 0 samples at -0.25 and its taps clamp to 0, 0, 0, 1,
  // weighted W(0.25) three times and W(1.25) once, over their sum; the cubic undershoots.
  std::vector<float> ramp = {0, 0, 0, 0, 1, 1, 1, 1};
  std::vector<float> wide = ResampleAxis(ramp, 2, 1, Axis::kHorizontal, 4);
  ASSERT_EQ(wide.size(), 16u);
  const float w025 = 0.8671875f, w125 = -0.0703125f;
  EXPECT_FLOAT_EQ(wide[0], w125 / (3 * w025 + w125));
  EXPECT_LT(wide[0], 0.0f);
  EXPECT_GT(wide[12], 1.0f);
  std::vector<float> tall = ResampleAxis(ramp, 1, 2, Axis::kVertical, 4);
  EXPECT_EQ(tall, wide);
}

}  // namespace
}  // namespace qv::gpu::enlarge_test
