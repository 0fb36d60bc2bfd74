#pragma once
// Bitmap-font text on host arrays, by the rules the 2-D library keeps (one quad a byte in
// glyph space, batches broken at a raster change or 64 quads, colours along the string in
// single precision): the tests' oracle and the benchmark's baseline.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::testing {

struct HostGlyph {
  float advance = 0;
  uint32_t raster = 0;
  float left_u = 0, top_v = 0, right_u = 0, bottom_v = 0;
};

struct HostTextVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
  friend bool operator==(const HostTextVertex&, const HostTextVertex&) = default;
};

struct HostTextBatch {
  uint32_t raster;  // set before the batch when it changed, else the one before
  std::vector<HostTextVertex> vertices;
  uint32_t indices = 0;
};

// The paint's corners as colour A, AB, C and CD when its colours vary, else the template's
// colours of the even (lower) and odd (upper) slots, which text leaves as they are.
struct HostTextPaint {
  bool colours_vary = false;
  std::array<float, 4> a{}, ab{}, c{}, cd{};
  uint32_t even = 0xFFFFFFFF, odd = 0xFFFFFFFF;
};

inline uint32_t HostPack(const float (&rgba)[4]) {
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint32_t>(static_cast<int32_t>(rgba[i])) & 0xFF;
  return bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

class HostText {
 public:
  std::array<HostGlyph, 256> glyphs{};
  float spacing = 0;
  float depth = 1;
  HostTextPaint paint;

  float Width(std::string_view text) const {
    float w = 0;
    for (unsigned char c : text) w = w + (glyphs[c].advance + spacing);
    return w;
  }

  // The batches, reusing `out`'s storage; gives the final pen x.
  float Quads(std::string_view text, std::vector<HostTextBatch>& out) const {
    size_t used = 0;
    const float total = Width(text);
    const float inverse = total == 0.0f ? 0.0f : 1.0f / total;
    float pen = 0;
    uint32_t raster = 0;
    HostTextBatch* batch = nullptr;
    for (unsigned char c : text) {
      const HostGlyph& g = glyphs[c];
      if (batch == nullptr || g.raster != raster || batch->indices >= 379) {
        raster = g.raster;
        if (used == out.size()) out.emplace_back();
        batch = &out[used++];
        batch->raster = raster;
        batch->vertices.clear();
        batch->indices = 0;
      }
      const float right = pen + g.advance;
      uint32_t lower_left = paint.even, upper_left = paint.odd;
      uint32_t lower_right = paint.even, upper_right = paint.odd;
      if (paint.colours_vary) {
        lower_left = Colour(paint.c, paint.cd, pen * inverse);
        upper_left = Colour(paint.a, paint.ab, pen * inverse);
        lower_right = Colour(paint.c, paint.cd, right * inverse);
        upper_right = Colour(paint.a, paint.ab, right * inverse);
      }
      batch->vertices.push_back({pen, 0, depth, lower_left, g.left_u, g.bottom_v});
      batch->vertices.push_back({pen, 1, depth, upper_left, g.left_u, g.top_v});
      batch->vertices.push_back({right, 0, depth, lower_right, g.right_u, g.bottom_v});
      batch->vertices.push_back({right, 1, depth, upper_right, g.right_u, g.top_v});
      batch->indices += 6;
      pen = pen + g.advance + spacing;
    }
    out.resize(used);
    return pen;
  }

 private:
  static uint32_t Colour(const std::array<float, 4>& base, const std::array<float, 4>& delta,
                         float s) {
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = base[i] + delta[i] * s;
    return HostPack(c);
  }
};

}  // namespace qv::testing
