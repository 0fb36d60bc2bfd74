/*
 * Resamples a picture by averaging, for each output pixel, the source area it covers. Positions
 * are 16.16 fixed point, weights and sums are floats. HostResample steps the window over the
 * source, Row averages one source row across the window's width, and the rows are then weighted by
 * the height they cover.
 */
#include "engine/testing/host_pictures.h"

#include <array>
#include <cmath>

namespace qv::testing {
namespace {

using Sample = std::array<float, 4>;

// Values outside int32_t, infinities and NaN give INT32_MIN, since the plain cast is undefined for
// them.
int32_t Trunc(float v) {
  return std::isfinite(v) && std::fabs(v) < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MIN;
}

float Length(int32_t from, int32_t to, const ResampleScales& s) {
  return static_cast<float>(
             static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from))) *
         s.fixed_to_float;
}

Sample Row(const uint8_t* row, int32_t x0, int32_t x1, const ResampleScales& s) {
  const int32_t p0 = x0 >> 16, p1 = x1 >> 16;
  const float length = Length(x0, x1, s);
  Sample out{};
  if (p0 == p1) {
    // With the window inside one pixel the length cancels against norm: an enlargement repeats the
    // pixel's value, up to rounding.
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(row[4 * p0 + k]) * s.channel * length;
  } else {
    int32_t x = Trunc(static_cast<float>(p0 + 1) * s.float_to_fixed);
    const float first = Length(x0, x, s);
    for (int k = 0; k < 4; ++k)
      out[k] = out[k] + static_cast<float>(row[4 * p0 + k]) * s.channel * first;
    for (; (x >> 16) != p1; x += 0x10000) {
      for (int k = 0; k < 4; ++k)
        out[k] = out[k] + static_cast<float>(row[4 * (x >> 16) + k]) * s.channel;
    }
    const float last = Length(x, x1, s);
    for (int k = 0; k < 4; ++k)
      out[k] = out[k] + static_cast<float>(row[4 * p1 + k]) * s.channel * last;
  }
  const float norm = s.numerator / length;
  for (float& v : out) v = v * norm;
  return out;
}

}  // namespace

std::vector<uint8_t> HostResample(const std::vector<uint8_t>& source, int width, int height,
                                  int out_width, int out_height, const ResampleScales& s) {
  std::vector<uint8_t> out(static_cast<size_t>(out_width) * out_height * 4);
  const int32_t step_x =
      Trunc(static_cast<float>(width) / static_cast<float>(out_width) * s.float_to_fixed);
  const int32_t step_y =
      Trunc(static_cast<float>(height) / static_cast<float>(out_height) * s.float_to_fixed);
  const auto row_at = [&](int32_t y) {
    return source.data() + static_cast<size_t>(y >> 16) * width * 4;
  };
  int32_t y0 = 0;
  for (int j = 0; j < out_height; ++j, y0 += step_y) {
    int32_t x0 = 0;
    for (int i = 0; i < out_width; ++i, x0 += step_x) {
      // The ends are inclusive. Without the -1, the last window of a row 4 pixels wide would end
      // at 0x40000 and Row would read pixel 4, past the row.
      const int32_t x1 = x0 + step_x - 1, y1 = y0 + step_y - 1;
      const float h = Length(y0, y1, s);
      Sample acc{};
      const auto add = [&](const Sample& r, float w) {
        for (int k = 0; k < 4; ++k) acc[k] = acc[k] + r[k] * w;
      };
      if ((y0 >> 16) == (y1 >> 16)) {
        add(Row(row_at(y0), x0, x1, s), h);
      } else {
        int32_t y = Trunc(static_cast<float>((y0 >> 16) + 1) * s.float_to_fixed);
        add(Row(row_at(y0), x0, x1, s), Length(y0, y, s));
        for (; (y >> 16) != (y1 >> 16); y += 0x10000) {
          // Rows covered in full have weight 1, so they are added without a factor.
          const Sample r = Row(row_at(y), x0, x1, s);
          for (int k = 0; k < 4; ++k) acc[k] = acc[k] + r[k];
        }
        add(Row(row_at(y), x0, x1, s), Length(y, y1, s));
      }
      const float norm = s.numerator / h;
      for (int k = 0; k < 4; ++k) {
        // The bias rounds to nearest before the truncation: 127.6 becomes 128.1 and then 128.
        const float v = acc[k] * norm * s.out_scale + s.out_bias;
        out[(static_cast<size_t>(j) * out_width + i) * 4 + k] = static_cast<uint8_t>(Trunc(v));
      }
    }
  }
  return out;
}

}  // namespace qv::testing
