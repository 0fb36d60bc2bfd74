#include "gpu/up/picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/vector_paths.h"

namespace qv::gpu {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are assembled little-endian");

bool IsBlockFormat(uint32_t format) {
  return format == kPackBc1 || format == kPackBc2 || format == kPackBc3 || format == kPackBc7;
}

uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// An RGBA8 pixel as the little-endian word of its four bytes.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

template <uint32_t kMax>
constexpr std::array<uint8_t, kMax + 1> WidenTable() {
  std::array<uint8_t, kMax + 1> t{};
  for (uint32_t v = 0; v <= kMax; ++v) t[v] = static_cast<uint8_t>(v * 255 / kMax);
  return t;
}
constexpr auto kWiden5 = WidenTable<31>();
constexpr auto kWiden6 = WidenTable<63>();

// The four colours of a colour block; three-colour mode only where BC1 allows it. Both
// modes are computed and one is picked without a branch: the mode of real blocks varies.
// Inlined into the wide loops, whose vector registers a call would leave half dirty.
[[gnu::always_inline]] inline void ColourPalette(const uint8_t* block, bool three_colour_allowed,
                                                 uint32_t (&colours)[4]) {
  const uint32_t c0 = Load16(block), c1 = Load16(block + 2);
  const uint32_t r0 = kWiden5[c0 >> 11], g0 = kWiden6[(c0 >> 5) & 63], b0 = kWiden5[c0 & 31];
  const uint32_t r1 = kWiden5[c1 >> 11], g1 = kWiden6[(c1 >> 5) & 63], b1 = kWiden5[c1 & 31];
  colours[0] = Rgba(r0, g0, b0, 255);
  colours[1] = Rgba(r1, g1, b1, 255);
  const uint32_t four2 =
      Rgba((2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3, 255);
  const uint32_t four3 =
      Rgba((r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3, 255);
  const uint32_t three2 = Rgba((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 255);
  const uint32_t three = 0u - static_cast<uint32_t>(three_colour_allowed && c0 <= c1);
  colours[2] = (three2 & three) | (four2 & ~three);
  colours[3] = four3 & ~three;  // transparent black in three-colour mode
}

[[gnu::always_inline]] inline void AlphaPalette(const uint8_t* block, uint32_t (&alphas)[8]) {
  const uint32_t a0 = block[0], a1 = block[1];
  alphas[0] = a0;
  alphas[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
}

// Decodes block (bx, by) into the picture, dropping pixels past the right and bottom edges.
template <uint32_t kFormat>
void DecodeBlocksIn(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out, uint32_t bx,
                    uint32_t by) {
  const size_t row_bytes = size_t{width} * 4;
  const uint32_t rows = std::min(4u, height - by * 4);
  const uint32_t columns = std::min(4u, width - bx * 4);
  uint8_t* block_out = out + size_t{by} * 4 * row_bytes + size_t{bx} * 16;
  const uint8_t* colour = kFormat == kPackBc1 ? src : src + 8;
  uint32_t colours[4];
  ColourPalette(colour, kFormat == kPackBc1, colours);
  const uint32_t indices = Load32(colour + 4);
  uint32_t alphas[8];
  uint64_t alpha_bits = 0;
  if constexpr (kFormat == kPackBc2) alpha_bits = Load64(src);
  if constexpr (kFormat == kPackBc3) {
    AlphaPalette(src, alphas);
    alpha_bits = Load64(src) >> 16;
  }
  for (uint32_t y = 0; y < rows; ++y) {
    uint32_t row[4];
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t i = y * 4 + x;
      uint32_t pixel = colours[(indices >> (2 * i)) & 3];
      if constexpr (kFormat == kPackBc2) {
        pixel = (pixel & 0x00FFFFFFu) | uint32_t((alpha_bits >> (4 * i)) & 15) * 17 << 24;
      } else if constexpr (kFormat == kPackBc3) {
        pixel = (pixel & 0x00FFFFFFu) | alphas[(alpha_bits >> (3 * i)) & 7] << 24;
      }
      row[x] = pixel;
    }
    if (columns == 4) {
      std::memcpy(block_out + y * row_bytes, row, sizeof row);
    } else {
      std::memcpy(block_out + y * row_bytes, row, size_t{columns} * 4);
    }
  }
}

// Decodes every block into the picture (the plain loop the wide paths are compared with).
template <uint32_t kFormat>
void DecodeBlocks(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out) {
  constexpr uint32_t kBlockBytes = kFormat == kPackBc1 ? 8 : 16;
  const uint32_t blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
  for (uint32_t by = 0; by < blocks_y; ++by) {
    for (uint32_t bx = 0; bx < blocks_x; ++bx, src += kBlockBytes) {
      DecodeBlocksIn<kFormat>(src, width, height, out, bx, by);
    }
  }
}

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some vectors undefined on purpose, and warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// BC1 with AVX-512: the palette as before, then the sixteen indices spread over a vector
// pick all sixteen pixels at once, one row of four to each 16-byte lane. Blocks cut by the
// picture's edge go through DecodeBlocks' loop.
__attribute__((target("avx512f"))) void DecodeBc1Avx512(const uint8_t* src, uint32_t width,
                                                        uint32_t height, uint8_t* out) {
  const uint32_t blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
  const size_t row_bytes = size_t{width} * 4;
  const __m512i shifts =
      _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i three = _mm512_set1_epi32(3);
  for (uint32_t by = 0; by < blocks_y; ++by) {
    uint8_t* block_out = out + size_t{by} * 4 * row_bytes;
    const bool full_rows = height - by * 4 >= 4;
    for (uint32_t bx = 0; bx < blocks_x; ++bx, src += 8, block_out += 16) {
      if (!full_rows || width - bx * 4 < 4) {
        DecodeBlocksIn<kPackBc1>(src, width, height, out, bx, by);
        continue;
      }
      uint32_t colours[4];
      ColourPalette(src, true, colours);
      const __m512i indices = _mm512_and_si512(
          _mm512_srlv_epi32(_mm512_set1_epi32(static_cast<int>(Load32(src + 4))), shifts), three);
      const __m512i pixels = _mm512_permutexvar_epi32(
          indices,
          _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block_out), _mm512_castsi512_si128(pixels));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block_out + row_bytes),
                       _mm512_extracti32x4_epi32(pixels, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block_out + 2 * row_bytes),
                       _mm512_extracti32x4_epi32(pixels, 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block_out + 3 * row_bytes),
                       _mm512_extracti32x4_epi32(pixels, 3));
    }
  }
}
#pragma GCC diagnostic pop

// (2 a + b + 1) / 3 in each lane, for lanes below 256: a multiply by the reciprocal, exact
// below 767.
__attribute__((target("avx2"), always_inline)) inline __m256i Thirds8(__m256i a, __m256i b) {
  return _mm256_mulhi_epu16(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(a, a), b), _mm256_set1_epi32(1)),
      _mm256_set1_epi32(21846));
}
__attribute__((target("avx2"), always_inline)) inline __m256i Halves8(__m256i a, __m256i b) {
  return _mm256_srli_epi32(_mm256_add_epi32(a, b), 1);
}
// Rgba(r, g, b, 255) in each lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Opaque8(__m256i r, __m256i g,
                                                                      __m256i b) {
  return _mm256_or_si256(
      _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// The first words of eight 8-byte blocks, in lanes 0 to 7.
__attribute__((target("avx2"), always_inline)) inline __m256i FirstWords8(const uint8_t* src) {
  return _mm256_setr_epi32(static_cast<int>(Load32(src)), static_cast<int>(Load32(src + 8)),
                           static_cast<int>(Load32(src + 16)), static_cast<int>(Load32(src + 24)),
                           static_cast<int>(Load32(src + 32)), static_cast<int>(Load32(src + 40)),
                           static_cast<int>(Load32(src + 48)), static_cast<int>(Load32(src + 56)));
}

// The colour palettes of eight blocks side by side, from their endpoint words in lanes 0 to
// 7, each channel of all eight in the lanes of one vector: the widenings and thirds as
// exact multiplies by reciprocals. Entry i of the palette of lane k's block ends up at lane
// (k / 4) * 4 + i of q[k % 4].
template <uint32_t kFormat>
__attribute__((target("avx2"), always_inline)) inline void ColourPalettes8(__m256i words,
                                                                           __m256i (&q)[4]) {
  const __m256i c0 = _mm256_and_si256(words, _mm256_set1_epi32(0xFFFF));
  const __m256i c1 = _mm256_srli_epi32(words, 16);
  // v * 255 / 31 and v * 255 / 63, as WidenTable gives them.
  const __m256i widen5 = _mm256_set1_epi32(255 * 8457), widen6 = _mm256_set1_epi32(255 * 16645);
  const __m256i five = _mm256_set1_epi32(31), six = _mm256_set1_epi32(63);
  const __m256i r0 = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(c0, 11), widen5), 18);
  const __m256i g0 = _mm256_srli_epi32(
      _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(c0, 5), six), widen6), 20);
  const __m256i b0 = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(c0, five), widen5), 18);
  const __m256i r1 = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(c1, 11), widen5), 18);
  const __m256i g1 = _mm256_srli_epi32(
      _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(c1, 5), six), widen6), 20);
  const __m256i b1 = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(c1, five), widen5), 18);
  const __m256i p0 = Opaque8(r0, g0, b0), p1 = Opaque8(r1, g1, b1);
  __m256i p2 = Opaque8(Thirds8(r0, r1), Thirds8(g0, g1), Thirds8(b0, b1));
  __m256i p3 = Opaque8(Thirds8(r1, r0), Thirds8(g1, g0), Thirds8(b1, b0));
  if constexpr (kFormat == kPackBc1) {
    const __m256i three = _mm256_xor_si256(_mm256_cmpgt_epi32(c0, c1), _mm256_set1_epi32(-1));
    p2 = _mm256_blendv_epi8(p2, Opaque8(Halves8(r0, r1), Halves8(g0, g1), Halves8(b0, b1)), three);
    p3 = _mm256_andnot_si256(three, p3);  // transparent black in three-colour mode
  }
  const __m256i t0 = _mm256_unpacklo_epi32(p0, p1), t1 = _mm256_unpacklo_epi32(p2, p3);
  const __m256i t2 = _mm256_unpackhi_epi32(p0, p1), t3 = _mm256_unpackhi_epi32(p2, p3);
  q[0] = _mm256_unpacklo_epi64(t0, t1);
  q[1] = _mm256_unpackhi_epi64(t0, t1);
  q[2] = _mm256_unpacklo_epi64(t2, t3);
  q[3] = _mm256_unpackhi_epi64(t2, t3);
}

// The alpha palette of one BC3 block, each entry in the top byte of its lane: both of
// AlphaPalette's modes for all eight entries, one picked without a branch.
// (w0 a0 + w1 a1 + bias) / 7 and / 5 as a multiply by the rounded-up reciprocal, exact for
// sums below 1800.
__attribute__((target("avx2"), always_inline)) inline __m256i AlphaPaletteAvx2(const uint8_t* src) {
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i seven_w0 = _mm256_setr_epi32(7, 0, 6, 5, 4, 3, 2, 1);
  const __m256i seven_w1 = _mm256_setr_epi32(0, 7, 1, 2, 3, 4, 5, 6);
  const __m256i five_w0 = _mm256_setr_epi32(5, 0, 4, 3, 2, 1, 0, 0);
  const __m256i five_w1 = _mm256_setr_epi32(0, 5, 1, 2, 3, 4, 0, 0);
  const __m256i five_top = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 255);
  const __m256i two = _mm256_set1_epi32(2);
  const __m256i a0 = _mm256_set1_epi32(src[0]), a1 = _mm256_set1_epi32(src[1]);
  const __m256i seven_mode = _mm256_mulhi_epu16(
      _mm256_add_epi32(
          _mm256_add_epi32(_mm256_mullo_epi16(a0, seven_w0), _mm256_mullo_epi16(a1, seven_w1)),
          three),
      _mm256_set1_epi32(9363));
  const __m256i five_mode = _mm256_add_epi32(
      _mm256_mulhi_epu16(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(a0, five_w0),
                                                           _mm256_mullo_epi16(a1, five_w1)),
                                          two),
                         _mm256_set1_epi32(13108)),
      five_top);
  return _mm256_slli_epi32(_mm256_blendv_epi8(five_mode, seven_mode, _mm256_cmpgt_epi32(a0, a1)),
                           24);
}

// The alpha palettes of eight BC3 blocks side by side, from their endpoints in lanes 0 to 7,
// as AlphaPaletteAvx2 gives each: the entries computed across the blocks, then turned so
// that out[k] is lane k's block's.
__attribute__((target("avx2"), always_inline)) inline void AlphaPalettes8(__m256i a0, __m256i a1,
                                                                          __m256i (&out)[8]) {
  const __m256i seven_mode = _mm256_cmpgt_epi32(a0, a1);
  __m256i e[8];
  e[0] = a0;
  e[1] = a1;
  for (int j = 2; j < 8; ++j) {
    const __m256i seven = _mm256_mulhi_epu16(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(a0, _mm256_set1_epi32(8 - j)),
                                          _mm256_mullo_epi16(a1, _mm256_set1_epi32(j - 1))),
                         _mm256_set1_epi32(3)),
        _mm256_set1_epi32(9363));
    __m256i five;
    if (j <= 5) {
      five = _mm256_mulhi_epu16(
          _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(a0, _mm256_set1_epi32(6 - j)),
                                            _mm256_mullo_epi16(a1, _mm256_set1_epi32(j - 1))),
                           _mm256_set1_epi32(2)),
          _mm256_set1_epi32(13108));
    } else {
      five = _mm256_set1_epi32(j == 6 ? 0 : 255);
    }
    e[j] = _mm256_blendv_epi8(five, seven, seven_mode);
  }
  for (__m256i& v : e) v = _mm256_slli_epi32(v, 24);
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi32(e[2 * i], e[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi32(e[2 * i], e[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = _mm256_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
    u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
    u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
    u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    out[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    out[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
}

// One whole block with AVX2, its colour palette in lanes `lane` to `lane` + 3 of `palette`
// and, for BC3, its alpha palette: the indices spread over two vectors pick eight pixels
// each (two rows of four), colour and alpha alike; the alpha palette holds eight entries, so
// one permute serves it as four serve BC1's colours.
template <uint32_t kFormat>
__attribute__((target("avx2"), always_inline)) inline void BlockPixels(
    const uint8_t* src, __m256i palette, uint32_t lane, __m256i alpha_palette, __m256i (&half)[2]) {
  const __m256i colour_shifts = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i colour_only = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i lanes = _mm256_set1_epi32(static_cast<int>(lane));
  const uint8_t* colour = kFormat == kPackBc1 ? src : src + 8;
  const uint32_t indices = Load32(colour + 4);
  for (uint32_t h = 0; h < 2; ++h) {
    const __m256i picks = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(indices >> (16 * h))), colour_shifts),
        three);
    half[h] = _mm256_permutevar8x32_epi32(palette, _mm256_add_epi32(picks, lanes));
  }
  if constexpr (kFormat == kPackBc2) {
    const __m256i nibble_shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i fifteen = _mm256_set1_epi32(15);
    for (uint32_t h = 0; h < 2; ++h) {
      const __m256i a = _mm256_and_si256(
          _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(Load32(src + 4 * h))),
                            nibble_shifts),
          fifteen);
      // a * 17 in the top byte.
      const __m256i alpha = _mm256_slli_epi32(_mm256_or_si256(a, _mm256_slli_epi32(a, 4)), 24);
      half[h] = _mm256_or_si256(_mm256_and_si256(half[h], colour_only), alpha);
    }
  } else if constexpr (kFormat == kPackBc3) {
    const __m256i alpha_shifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const __m256i seven = _mm256_set1_epi32(7);
    const uint64_t alpha_bits = Load64(src) >> 16;
    for (uint32_t h = 0; h < 2; ++h) {
      const __m256i picks = _mm256_and_si256(
          _mm256_srlv_epi32(
              _mm256_set1_epi32(static_cast<int>((alpha_bits >> (24 * h)) & 0xFFFFFF)),
              alpha_shifts),
          seven);
      half[h] = _mm256_or_si256(_mm256_and_si256(half[h], colour_only),
                                _mm256_permutevar8x32_epi32(alpha_palette, picks));
    }
  }
}

template <uint32_t kFormat, bool kStream>
__attribute__((target("avx2"), always_inline)) inline void DecodeBlockAvx2(
    const uint8_t* src, uint8_t* block_out, size_t row_bytes, __m256i palette, uint32_t lane,
    __m256i alpha_palette) {
  __m256i half[2];
  BlockPixels<kFormat>(src, palette, lane, alpha_palette, half);
  for (uint32_t h = 0; h < 2; ++h) {
    auto* rows = reinterpret_cast<__m128i*>(block_out + 2 * h * row_bytes);
    auto* next = reinterpret_cast<__m128i*>(block_out + (2 * h + 1) * row_bytes);
    if constexpr (kStream) {
      _mm_stream_si128(rows, _mm256_castsi256_si128(half[h]));
      _mm_stream_si128(next, _mm256_extracti128_si256(half[h], 1));
    } else {
      _mm_storeu_si128(rows, _mm256_castsi256_si128(half[h]));
      _mm_storeu_si128(next, _mm256_extracti128_si256(half[h], 1));
    }
  }
}

// Blocks k and k + 1 of a group, side by side: each row of the two leaves in one 32-byte
// store, half as many as a block at a time takes.
template <uint32_t kFormat>
__attribute__((target("avx2"), always_inline)) inline void DecodeBlockPairAvx2(
    const uint8_t* src, uint8_t* block_out, size_t row_bytes, __m256i left_palette,
    __m256i right_palette, uint32_t left_lane, uint32_t right_lane, __m256i left_alphas,
    __m256i right_alphas) {
  constexpr uint32_t kBlockBytes = kFormat == kPackBc1 ? 8 : 16;
  __m256i left[2], right[2];
  BlockPixels<kFormat>(src, left_palette, left_lane, left_alphas, left);
  BlockPixels<kFormat>(src + kBlockBytes, right_palette, right_lane, right_alphas, right);
  for (uint32_t h = 0; h < 2; ++h) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block_out + 2 * h * row_bytes),
                        _mm256_permute2x128_si256(left[h], right[h], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(block_out + (2 * h + 1) * row_bytes),
                        _mm256_permute2x128_si256(left[h], right[h], 0x31));
  }
}

// BC1, BC2 and BC3 with AVX2: the colour palettes of eight whole blocks at a time, then each
// block's pixels. Blocks cut by the picture's edge go through DecodeBlocks' loop. Pictures
// larger than the caches are streamed past them, as the texel conversion's are.
template <uint32_t kFormat, bool kStream>
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const uint8_t* src, uint32_t width,
                                                      uint32_t height, uint8_t* out) {
  constexpr uint32_t kBlockBytes = kFormat == kPackBc1 ? 8 : 16;
  const uint32_t blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
  const uint32_t whole_x = width / 4;
  const size_t row_bytes = size_t{width} * 4;
  for (uint32_t by = 0; by < blocks_y; ++by) {
    uint8_t* block_out = out + size_t{by} * 4 * row_bytes;
    uint32_t bx = 0;
    if (height - by * 4 >= 4) {
      for (; bx + 8 <= whole_x; bx += 8) {
        __m256i q[4];
        __m256i alphas[8] = {};
        if constexpr (kFormat == kPackBc1) {
          ColourPalettes8<kFormat>(FirstWords8(src), q);
          for (uint32_t k = 0; k < 8; k += 2, src += 2 * kBlockBytes, block_out += 32) {
            if constexpr (kStream) {
              DecodeBlockAvx2<kFormat, kStream>(src, block_out, row_bytes, q[k % 4], k / 4 * 4,
                                                alphas[k]);
              DecodeBlockAvx2<kFormat, kStream>(src + kBlockBytes, block_out + 16, row_bytes,
                                                q[(k + 1) % 4], k / 4 * 4, alphas[k + 1]);
            } else {
              DecodeBlockPairAvx2<kFormat>(src, block_out, row_bytes, q[k % 4], q[(k + 1) % 4],
                                           k / 4 * 4, k / 4 * 4, alphas[k], alphas[k + 1]);
            }
          }
        } else {
          // Words 0 and 2 of the eight 16-byte blocks from four loads: the blocks' lanes
          // come in the order 0, 2, 4, 6, 1, 3, 5, 7.
          __m256i v[4];
          for (uint32_t i = 0; i < 4; ++i) {
            v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * i));
          }
          const __m256i low01 = _mm256_unpacklo_epi32(v[0], v[1]);
          const __m256i low23 = _mm256_unpacklo_epi32(v[2], v[3]);
          const __m256i high01 = _mm256_unpackhi_epi32(v[0], v[1]);
          const __m256i high23 = _mm256_unpackhi_epi32(v[2], v[3]);
          ColourPalettes8<kFormat>(_mm256_unpacklo_epi64(high01, high23), q);
          if constexpr (kFormat == kPackBc3) {
            const __m256i ends = _mm256_unpacklo_epi64(low01, low23);
            const __m256i byte = _mm256_set1_epi32(0xFF);
            AlphaPalettes8(_mm256_and_si256(ends, byte),
                           _mm256_and_si256(_mm256_srli_epi32(ends, 8), byte), alphas);
          }
          // Block k's lane is k / 2 + k % 2 * 4: blocks k and k + 1 (k even) take lanes
          // k / 2 and k / 2 + 4.
          for (uint32_t k = 0; k < 8; k += 2, src += 2 * kBlockBytes, block_out += 32) {
            const uint32_t lane = k / 2;
            if constexpr (kStream) {
              DecodeBlockAvx2<kFormat, kStream>(src, block_out, row_bytes, q[lane], 0,
                                                alphas[lane]);
              DecodeBlockAvx2<kFormat, kStream>(src + kBlockBytes, block_out + 16, row_bytes,
                                                q[lane], 4, alphas[lane + 4]);
            } else {
              DecodeBlockPairAvx2<kFormat>(src, block_out, row_bytes, q[lane], q[lane], 0, 4,
                                           alphas[lane], alphas[lane + 4]);
            }
          }
        }
      }
      for (; bx < whole_x; ++bx, src += kBlockBytes, block_out += 16) {
        uint32_t colours[4];
        ColourPalette(kFormat == kPackBc1 ? src : src + 8, kFormat == kPackBc1, colours);
        // Built from registers: a load of the four stores just made would wait on them.
        const __m256i palette = _mm256_castsi128_si256(
            _mm_setr_epi32(static_cast<int>(colours[0]), static_cast<int>(colours[1]),
                           static_cast<int>(colours[2]), static_cast<int>(colours[3])));
        const __m256i alpha = kFormat == kPackBc3 ? AlphaPaletteAvx2(src) : _mm256_setzero_si256();
        DecodeBlockAvx2<kFormat, kStream>(src, block_out, row_bytes, palette, 0, alpha);
      }
    }
    for (; bx < blocks_x; ++bx, src += kBlockBytes) {
      DecodeBlocksIn<kFormat>(src, width, height, out, bx, by);
    }
  }
  if constexpr (kStream) _mm_sfence();
}

// Pictures larger than the caches, on 16-byte lines, are streamed.
template <uint32_t kFormat>
void DecodeBlocksAvx2(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out) {
  const size_t row_bytes = size_t{width} * 4;
  if (row_bytes * height >= vector_paths::kStreamBytes &&
      (reinterpret_cast<uintptr_t>(out) | row_bytes) % 16 == 0) {
    DecodeBlocksAvx2<kFormat, true>(src, width, height, out);
  } else {
    DecodeBlocksAvx2<kFormat, false>(src, width, height, out);
  }
}
#endif

}  // namespace

bool IsPackPixelFormat(uint32_t format) {
  return format == kPackRgba8 || format == kPackBgra8 || IsBlockFormat(format);
}

uint32_t PackRowPitch(uint32_t format, uint32_t width) {
  const uint32_t w = width == 0 ? 1 : width;
  if (format == kPackBc1) return (w + 3) / 4 * 8;
  if (IsBlockFormat(format)) return (w + 3) / 4 * 16;
  return w * 4;
}

uint32_t PackRowCount(uint32_t format, uint32_t height) {
  const uint32_t h = height == 0 ? 1 : height;
  return IsBlockFormat(format) ? (h + 3) / 4 : h;
}

bool DecodeToRgba8(uint32_t format, uint32_t width, uint32_t height,
                   std::span<const uint8_t> source, std::vector<uint8_t>& out) {
  const uint64_t pixel_bytes = uint64_t{width} * height * 4;
  uint64_t needed;
  switch (format) {
    case kPackRgba8:
    case kPackBgra8:
      needed = pixel_bytes;
      break;
    case kPackBc1:
    case kPackBc2:
    case kPackBc3:
      needed =
          (uint64_t{width} + 3) / 4 * ((uint64_t{height} + 3) / 4) * (format == kPackBc1 ? 8 : 16);
      break;
    default:
      needed = ~uint64_t{0};
  }
  if (source.size() < needed) {
    out.assign(pixel_bytes, 0);
    return false;
  }
  // Every byte is written below, so only a failure needs the zeros.
  out.resize(pixel_bytes);
  uint8_t* dst = out.data();
  switch (format) {
    case kPackRgba8:
      std::memcpy(dst, source.data(), pixel_bytes);
      break;
    case kPackBgra8:
      for (uint64_t i = 0; i < pixel_bytes; i += 4) {
        dst[i] = source[i + 2];
        dst[i + 1] = source[i + 1];
        dst[i + 2] = source[i];
        dst[i + 3] = source[i + 3];
      }
      break;
    case kPackBc1:
#if defined(__x86_64__)
      if (vector_paths::Allowed() == vector_paths::Level::kAvx512) {
        DecodeBc1Avx512(source.data(), width, height, dst);
        break;
      }
      if (vector_paths::Allowed() == vector_paths::Level::kAvx2) {
        DecodeBlocksAvx2<kPackBc1>(source.data(), width, height, dst);
        break;
      }
#endif
      DecodeBlocks<kPackBc1>(source.data(), width, height, dst);
      break;
    case kPackBc2:
#if defined(__x86_64__)
      if (vector_paths::Allowed() >= vector_paths::Level::kAvx2) {
        DecodeBlocksAvx2<kPackBc2>(source.data(), width, height, dst);
        break;
      }
#endif
      DecodeBlocks<kPackBc2>(source.data(), width, height, dst);
      break;
    default:
#if defined(__x86_64__)
      if (vector_paths::Allowed() >= vector_paths::Level::kAvx2) {
        DecodeBlocksAvx2<kPackBc3>(source.data(), width, height, dst);
        break;
      }
#endif
      DecodeBlocks<kPackBc3>(source.data(), width, height, dst);
      break;
  }
  return true;
}

void HalvePicture(std::span<const uint8_t> level, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& out, uint32_t& out_width, uint32_t& out_height) {
  out_width = width < 2 ? 1 : width >> 1;
  out_height = height < 2 ? 1 : height >> 1;
  out.resize(size_t{out_width} * out_height * 4);
  const size_t pitch = size_t{width} * 4;
  uint8_t* dst = out.data();
  for (uint32_t y = 0; y < out_height; ++y) {
    const uint8_t* row0 = level.data() + std::min(2 * y, height - 1) * pitch;
    const uint8_t* row1 = level.data() + std::min(2 * y + 1, height - 1) * pitch;
    for (uint32_t x = 0; x < out_width; ++x, dst += 4) {
      const size_t x0 = size_t{std::min(2 * x, width - 1)} * 4;
      const size_t x1 = size_t{std::min(2 * x + 1, width - 1)} * 4;
      for (size_t c = 0; c < 4; ++c) {
        dst[c] = static_cast<uint8_t>(
            (row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c] + 2) >> 2);
      }
    }
  }
}

void BuildMipChain(PackPicture& picture) {
  if (picture.levels.empty()) return;
  if (picture.format != kPackRgba8 && picture.format != kPackBgra8) return;
  picture.levels.resize(1);
  uint32_t w = picture.width, h = picture.height;
  while (w > 1 || h > 1) {
    std::vector<uint8_t> next;
    uint32_t nw, nh;
    HalvePicture(picture.levels.back(), w, h, next, nw, nh);
    picture.levels.push_back(std::move(next));
    w = nw;
    h = nh;
  }
}

}  // namespace qv::gpu
