#pragma once
// Debug-printer quads on host arrays, by the printer's rules (8 x 14 glyphs from cells of
// 9 x 15 in 14 columns, clipped to the target raster with their texels, half-texel
// offsets): the tests' oracle and the benchmark's baseline.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qv::testing {

struct HostDebugVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(HostDebugVertex) == 28);

struct HostDebugTarget {
  int32_t width, height;                        // the camera's raster
  int32_t font_width = 128, font_height = 128;  // the font raster
  float z = 0.25f, rhw = 1.0f, one = 1.0f, half = 0.5f;
  uint8_t skip = 0;
};

// The quads of the characters into vertices (4 each) and indices (6 each); the count.
inline uint32_t HostDebugQuads(const HostDebugTarget& t, std::string_view text, int32_t x,
                               int32_t y, HostDebugVertex* vertices, uint16_t* indices,
                               uint32_t base = 0) {
  const float tu = t.one / static_cast<float>(t.font_width);
  const float tv = t.one / static_cast<float>(t.font_height);
  const float hu = t.half * tu;
  const float hv = t.half * tv;
  uint32_t quads = 0;
  int32_t pen = x;
  for (const char ch : text) {
    const int32_t at = pen;
    pen += 8;
    if (static_cast<uint8_t>(ch) == t.skip) continue;
    int32_t left = at, right = at + 8, top = y, bottom = y + 14;
    if (top >= t.height || bottom <= 0 || left >= t.width || right <= 0) continue;
    const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch))) - 32;
    int32_t tl = static_cast<int32_t>(9 * (g % 14)), tt = static_cast<int32_t>(15 * (g / 14));
    int32_t tr = tl + 8, tb = tt + 14;
    if (top < 0) tt -= top, top = 0;
    if (bottom >= t.height) tb = tt + (t.height - 1 - top), bottom = t.height - 1;
    if (left < 0) tl -= left, left = 0;
    if (right >= t.width) tr = tl + (t.width - 1 - left), right = t.width - 1;
    const auto vertex = [&](int32_t px, int32_t py, int32_t ux, int32_t vy) {
      return HostDebugVertex{
          static_cast<float>(px),           static_cast<float>(py),          t.z, t.rhw, 0xFFFFFFFF,
          tu * static_cast<float>(ux) + hu, tv * static_cast<float>(vy) + hv};
    };
    HostDebugVertex* v = vertices + 4 * quads;
    v[0] = vertex(left, top, tl, tt);
    v[1] = vertex(left, bottom, tl, tb);
    v[2] = vertex(right, bottom, tr, tb);
    v[3] = vertex(right, top, tr, tt);
    const uint16_t b = static_cast<uint16_t>(base + 4 * quads);
    const uint16_t order[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                               b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(indices + 6 * quads, order, sizeof(order));
    ++quads;
  }
  return quads;
}

}  // namespace qv::testing
