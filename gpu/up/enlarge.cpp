/*
 * Enlarge4x turns bytes into premultiplied floats, runs ResampleAxis across and then down,
 * sharpens the result against its own blur, and converts back to bytes with the alpha divided out.
 * Both per-axis routines walk flat arrays with one step along the axis and another between lines,
 * so the same loops serve rows and columns.
 */
#include "gpu/up/enlarge.h"

#include <algorithm>
#include <cmath>

namespace qv::gpu {
namespace {

// The Keys cubic with a = -0.5.
float CatmullRom(float x) {
  // Expects x >= 0. W(0) is 1 and the pieces meet at W(1) = 0 and W(2) = 0, so a sample that falls
  // on a pixel returns that pixel.
  if (x < 1.0f) return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
  if (x < 2.0f) return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
  return 0.0f;
}

// Box blur of radius r along one axis, positions clamped to the edges.
std::vector<float> BoxBlur(const std::vector<float>& in, uint32_t width, uint32_t height, Axis axis,
                           int32_t radius) {
  std::vector<float> out(in.size());
  const int32_t length = static_cast<int32_t>(axis == Axis::kHorizontal ? width : height);
  const uint32_t lines = axis == Axis::kHorizontal ? height : width;
  const size_t step = axis == Axis::kHorizontal ? 4 : size_t{width} * 4;
  const size_t line_step = axis == Axis::kHorizontal ? size_t{width} * 4 : 4;
  const float taps = static_cast<float>(2 * radius + 1);
  for (uint32_t line = 0; line < lines; ++line) {
    const float* src = in.data() + line * line_step;
    float* dst = out.data() + line * line_step;
    for (int32_t i = 0; i < length; ++i) {
      float sum[4] = {0, 0, 0, 0};
      for (int32_t k = i - radius; k <= i + radius; ++k) {
        // An edge pixel is counted again for each position past the end, so the divisor stays 2 *
        // radius + 1, which is 9 for radius 4.
        const float* p = src + std::clamp(k, 0, length - 1) * step;
        for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      for (int c = 0; c < 4; ++c) dst[i * step + c] = sum[c] / taps;
    }
  }
  return out;
}

}  // namespace

std::vector<float> ResampleAxis(const std::vector<float>& picture, uint32_t width, uint32_t height,
                                Axis axis, uint32_t new_length) {
  const bool horizontal = axis == Axis::kHorizontal;
  const uint32_t out_width = horizontal ? new_length : width;
  const uint32_t out_height = horizontal ? height : new_length;
  std::vector<float> out(size_t{out_width} * out_height * 4);
  const uint32_t source_length = horizontal ? width : height;
  const uint32_t lines = horizontal ? height : width;
  const size_t in_step = horizontal ? 4 : size_t{width} * 4;
  const size_t in_line = horizontal ? size_t{width} * 4 : 4;
  const size_t out_step = horizontal ? 4 : size_t{out_width} * 4;
  const size_t out_line = horizontal ? size_t{out_width} * 4 : 4;
  const float s = static_cast<float>(source_length), d = static_cast<float>(new_length);
  const int32_t last = static_cast<int32_t>(source_length) - 1;
  for (uint32_t i = 0; i < new_length; ++i) {
    // Lines up pixel centres: from 2 to 4 pixels, i = 0 gives 0.5 * 2 / 4 - 0.5 = -0.25, whose
    // floor is -1 where a bare cast would give 0.
    const float g = (static_cast<float>(i) + 0.5f) * s / d - 0.5f;
    const int32_t h = static_cast<int32_t>(std::floor(g));
    int32_t taps[4];
    float weights[4];
    float total = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
      taps[k] = std::clamp(h - 1 + k, 0, last);
      // The distance is to the clamped tap. At g = -0.25 the taps 0, 0, 0, 1 weigh 0.8671875 three
      // times and -0.0703125 once, 2.53125 in all, so the weights must be divided by their total.
      weights[k] = CatmullRom(std::fabs(g - static_cast<float>(taps[k])));
      total += weights[k];
    }
    for (float& w : weights) w /= total;
    for (uint32_t line = 0; line < lines; ++line) {
      const float* src = picture.data() + line * in_line;
      float* dst = out.data() + line * out_line + i * out_step;
      for (int c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (int32_t k = 0; k < 4; ++k) sum += weights[k] * src[taps[k] * in_step + c];
        dst[c] = sum;
      }
    }
  }
  return out;
}

void Enlarge4x(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t factor,
               std::vector<uint8_t>& out) {
  const uint32_t out_width = width * factor, out_height = height * factor;
  std::vector<float> picture(size_t{width} * height * 4);
  for (size_t p = 0; p < picture.size(); p += 4) {
    const float a = rgba[p + 3] / 255.0f;
    // A fully transparent pixel becomes all zeros here, so its stored colour cannot leak into its
    // neighbours during resampling.
    for (int c = 0; c < 3; ++c) picture[p + c] = rgba[p + c] / 255.0f * a;
    picture[p + 3] = a;
  }
  std::vector<float> wide = ResampleAxis(picture, width, height, Axis::kHorizontal, out_width);
  std::vector<float> enlarged = ResampleAxis(wide, out_width, height, Axis::kVertical, out_height);
  const int32_t radius = static_cast<int32_t>(factor);
  std::vector<float> blurred =
      BoxBlur(BoxBlur(enlarged, out_width, out_height, Axis::kHorizontal, radius), out_width,
              out_height, Axis::kVertical, radius);

  out.resize(enlarged.size());
  // Adding 0.5 rounds to nearest; x must lie within 0 to 1, where 1.0 gives 255.5, cut to 255.
  auto to_byte = [](float x) { return static_cast<uint8_t>(x * 255.0f + 0.5f); };
  for (size_t p = 0; p < enlarged.size(); p += 4) {
    float s[4];
    for (int c = 0; c < 4; ++c) {
      const float e = enlarged[p + c];
      // For e = 0.6 over a blur of 0.5 this gives 0.68. The cubic and the sharpening can both
      // leave 0 to 1, hence the clamp.
      s[c] = std::clamp(e + 0.8f * (e - blurred[p + c]), 0.0f, 1.0f);
    }
    if (s[3] > 0.0f) {
      // Colour and alpha were sharpened separately, so colour can exceed alpha and the quotient
      // can pass 1.
      for (int c = 0; c < 3; ++c) out[p + c] = to_byte(std::clamp(s[c] / s[3], 0.0f, 1.0f));
      out[p + 3] = to_byte(s[3]);
    } else {
      for (int c = 0; c < 4; ++c) out[p + c] = 0;
    }
  }
}

}  // namespace qv::gpu
