#pragma once
// BMP files built on the host for the reader's and the font loaders' tests: little-endian
// words, and 24-bit pictures from a colour function.

#include <cstdint>
#include <vector>

namespace qv::testing {

inline void PutLittle16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLittle32(std::vector<uint8_t>& b, uint32_t v) {
  PutLittle16(b, v & 0xFFFF);
  PutLittle16(b, v >> 16);
}

// A 24-bit file with the information header whose pixel (x, y) is colour(x, y) as
// 0xRRGGBB, rows bottom-up.
template <class Colour>
std::vector<uint8_t> Bmp24(int32_t width, int32_t height, Colour colour) {
  const uint32_t stride = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
  std::vector<uint8_t> b = {'B', 'M'};
  PutLittle32(b, 54 + stride * static_cast<uint32_t>(height));
  PutLittle32(b, 0);
  PutLittle32(b, 54);
  PutLittle32(b, 40);
  PutLittle32(b, static_cast<uint32_t>(width));
  PutLittle32(b, static_cast<uint32_t>(height));
  PutLittle16(b, 1);
  PutLittle16(b, 24);
  for (int i = 0; i < 6; ++i) PutLittle32(b, 0);
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                         static_cast<uint8_t>(c >> 16)});
    }
    b.resize(b.size() + stride - 3 * static_cast<uint32_t>(width), 0);
  }
  return b;
}

}  // namespace qv::testing
