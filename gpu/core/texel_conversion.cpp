// Texel conversion into the host upload layout. Each colour format has one small texel
// function; the loops are instantiated once per function so that the format is chosen
// once per level, never per texel.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/log.h"
#include "base/log_limit.h"
#include "base/vector_paths.h"
#include "gpu/core/surface.h"
#include "gpu/core/swizzle.h"
#include "gpu/core/texel_blocks.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// The widening and the 16-bit formats' Word are also instantiated on eight-word vectors for
// the AVX2 loop, into which they are always inlined: the ABI of an out-of-line call, which
// GCC warns of (at the end of the file, where templates are instantiated), never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

static_assert(std::endian::native == std::endian::little, "texels are assembled little-endian");

inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Four texel words, with the element-wise operators of the compiler's vector extension.
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}

// A texel word holds B in bits 0-7, G in 8-15, R in 16-23 and A in 24-31.
constexpr uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}
// A 5- or 6-bit channel widened to 8 bits, of one texel word or a vector of them.
template <class V>
[[gnu::always_inline]] constexpr V E5(V v) {
  return (v << 3) | (v >> 2);
}
template <class V>
[[gnu::always_inline]] constexpr V E6(V v) {
  return (v << 2) | (v >> 4);
}

struct Grey {  // L8, LIN_L8, P8 without palette and every code without a row of its own
  static uint32_t Texel(const uint8_t* s) { return 0xFF000000u | s[0] * 0x010101u; }
};
struct AL8 {
  static uint32_t Texel(const uint8_t* s) { return s[0] * 0x01010101u; }
};
// The 16-bit formats: Word takes one texel widened to a word or a vector of four, so the
// tiled loop converts four texels at a time.
template <class K>
struct Word16 {
  static uint32_t Texel(const uint8_t* s) { return K::Word(Load16(s)); }
};
struct A1R5G5B5 : Word16<A1R5G5B5> {
  template <class V>
  [[gnu::always_inline]] static V Word(V v) {
    return E5(v & 31) | E5((v >> 5) & 31) << 8 | E5((v >> 10) & 31) << 16 | (v >> 15) * 255u << 24;
  }
};
struct X1R5G5B5 : Word16<X1R5G5B5> {
  template <class V>
  [[gnu::always_inline]] static V Word(V v) {
    return E5(v & 31) | E5((v >> 5) & 31) << 8 | E5((v >> 10) & 31) << 16 | 0xFF000000u;
  }
};
struct A4R4G4B4 : Word16<A4R4G4B4> {
  template <class V>
  [[gnu::always_inline]] static V Word(V v) {
    return (v & 15) * 17u | ((v >> 4) & 15) * 17u << 8 | ((v >> 8) & 15) * 17u << 16 |
           (v >> 12) * 17u << 24;
  }
};
struct R5G6B5 : Word16<R5G6B5> {
  template <class V>
  [[gnu::always_inline]] static V Word(V v) {
    return E5(v & 31) | E6((v >> 5) & 63) << 8 | E5(v >> 11) << 16 | 0xFF000000u;
  }
};
// The 32-bit formats move whole bytes of one word; their Word takes one texel word or a
// vector of four, so the tiled loop converts four texels at a time. kBytes names the
// source byte of each output byte B, G, R, A (0x80: none) and kSet the bits then set, the
// same move for the wide path's byte shuffle.
template <class K>
struct Word32 {
  static uint32_t Texel(const uint8_t* s) { return K::Word(Load32(s)); }
};
struct A8R8G8B8 : Word32<A8R8G8B8> {
  static constexpr uint32_t kBytes = 0x03020100u, kSet = 0;
  template <class V>
  static V Word(V v) {
    return v;
  }
};
struct X8R8G8B8 : Word32<X8R8G8B8> {
  static constexpr uint32_t kBytes = 0x80020100u, kSet = 0xFF000000u;
  template <class V>
  static V Word(V v) {
    return v | 0xFF000000u;
  }
};
struct R8B8 {
  static uint32_t Texel(const uint8_t* s) { return Bgra(s[0], s[0], s[1], s[1]); }
};
struct G8B8 {
  static uint32_t Texel(const uint8_t* s) { return Bgra(s[0], s[1], s[1], s[1]); }
};
struct A8 {
  static uint32_t Texel(const uint8_t* s) { return 0x00FFFFFFu | uint32_t{s[0]} << 24; }
};
struct A8L8 {
  static uint32_t Texel(const uint8_t* s) { return s[0] * 0x010101u | uint32_t{s[1]} << 24; }
};
struct L6V5U5 {
  static uint32_t Texel(const uint8_t* s) {
    uint32_t v = Load16(s);
    return Bgra(E6(v >> 10), E5((v >> 5) & 31), E5(v & 31), 255);
  }
};
struct L16 {
  static uint32_t Texel(const uint8_t* s) { return 0xFF000000u | s[1] * 0x010101u; }
};
struct V16U16 : Word32<V16U16> {
  static constexpr uint32_t kBytes = 0x80010380u, kSet = 0xFF000000u;
  template <class V>
  static V Word(V v) {
    return ((v >> 16) & 0xFF00u) | ((v << 8) & 0xFF0000u) | 0xFF000000u;
  }
};
struct R5G5B5A1 {
  static uint32_t Texel(const uint8_t* s) {
    uint32_t v = Load16(s);
    return Bgra(E5((v >> 1) & 31), E5((v >> 6) & 31), E5(v >> 11), (v & 1) ? 255 : 0);
  }
};
struct R4G4B4A4 {
  static uint32_t Texel(const uint8_t* s) {
    uint32_t v = Load16(s);
    return Bgra(17 * ((v >> 4) & 15), 17 * ((v >> 8) & 15), 17 * (v >> 12), 17 * (v & 15));
  }
};
struct A8B8G8R8 : Word32<A8B8G8R8> {
  static constexpr uint32_t kBytes = 0x03000102u, kSet = 0;
  template <class V>
  static V Word(V v) {
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
  }
};
struct B8G8R8A8 : Word32<B8G8R8A8> {
  static constexpr uint32_t kBytes = 0x00010203u, kSet = 0;
  template <class V>
  static V Word(V v) {
    return (v << 24) | ((v << 8) & 0xFF0000u) | ((v >> 8) & 0xFF00u) | (v >> 24);
  }
};
struct R8G8B8A8 : Word32<R8G8B8A8> {
  static constexpr uint32_t kBytes = 0x00030201u, kSet = 0;
  template <class V>
  static V Word(V v) {
    return (v >> 8) | (v << 24);
  }
};
// P8 with a palette: the entry is copied as it is stored.
struct Paletted {
  const uint8_t* palette;
  uint32_t Texel(const uint8_t* s) const { return Load32(palette + 4 * s[0]); }
};

template <uint32_t N>
using Stride = std::integral_constant<uint32_t, N>;

// Calls fn(texel function, stride) for the colour format. Grey stands for every code
// without a row of its own; its stride is the table's (1 byte, or 4 for unknown codes).
template <class Fn>
void WithTexelFunction(uint32_t format, Fn&& fn) {
  switch (format) {
    case 0x01:
    case 0x1B:
      return fn(AL8{}, Stride<1>{});
    case 0x02:
    case 0x10:
      return fn(A1R5G5B5{}, Stride<2>{});
    case 0x03:
    case 0x1C:
      return fn(X1R5G5B5{}, Stride<2>{});
    case 0x04:
    case 0x1D:
      return fn(A4R4G4B4{}, Stride<2>{});
    case 0x05:
    case 0x11:
      return fn(R5G6B5{}, Stride<2>{});
    case 0x06:
    case 0x12:
      return fn(A8R8G8B8{}, Stride<4>{});
    case 0x07:
    case 0x1E:
      return fn(X8R8G8B8{}, Stride<4>{});
    case 0x16:
    case 0x29:
      return fn(R8B8{}, Stride<2>{});
    case 0x17:
    case 0x28:
      return fn(G8B8{}, Stride<2>{});
    case 0x19:
    case 0x1F:
      return fn(A8{}, Stride<1>{});
    case 0x1A:
    case 0x20:
      return fn(A8L8{}, Stride<2>{});
    case 0x27:
    case 0x37:
      return fn(L6V5U5{}, Stride<2>{});
    case 0x32:
    case 0x35:
      return fn(L16{}, Stride<2>{});
    case 0x33:
    case 0x36:
      return fn(V16U16{}, Stride<4>{});
    case 0x38:
    case 0x3D:
      return fn(R5G5B5A1{}, Stride<2>{});
    case 0x39:
    case 0x3E:
      return fn(R4G4B4A4{}, Stride<2>{});
    case 0x3A:
    case 0x3F:
      return fn(A8B8G8R8{}, Stride<4>{});
    case 0x3B:
    case 0x40:
      return fn(B8G8R8A8{}, Stride<4>{});
    case 0x3C:
    case 0x41:
      return fn(R8G8B8A8{}, Stride<4>{});
    default:
      if (XboxFormatInfo(format).bits_per_texel == 32) return fn(Grey{}, Stride<4>{});
      return fn(Grey{}, Stride<1>{});
  }
}

struct Level {
  uint32_t w, h, d;
};

// The deposit tables of one level: columns, rows, then slices, in one buffer.
struct DepositTables {
  std::vector<uint32_t> storage;
  const uint32_t* x;
  const uint32_t* y;
  const uint32_t* z;

  explicit DepositTables(const Level& l) : storage(size_t{l.w} + l.h + l.d) {
    SwizzleMasks m = SwizzleMasks::For(l.w, l.h, l.d);
    uint32_t* p = storage.data();
    FillDepositTable(m.x, l.w, p);
    FillDepositTable(m.y, l.h, p + l.w);
    FillDepositTable(m.z, l.d, p + l.w + l.h);
    x = p;
    y = p + l.w;
    z = p + l.w + l.h;
  }
  // The texel index one past the last texel that a slice range reads.
  uint64_t End(const Level& l, uint32_t slices) const {
    return uint64_t{x[l.w - 1] | y[l.h - 1] | z[slices - 1]} + 1;
  }
};

// The low ten bits of a texel index when both sides exceed 16: x0 y0 x1 y1 ... x4 y4.
constexpr uint32_t kBlockShift = 10;
constexpr uint32_t kBlockBits = (1u << kBlockShift) - 1;
constexpr uint32_t kBlockX = 0x155;
constexpr uint32_t kBlockY = 0x2AA;

// Gathers the bits of `index` at the set bits of `mask` into the low bits (the inverse of
// Deposit).
constexpr uint32_t Compact(uint32_t index, uint32_t mask) {
  uint32_t result = 0;
  for (uint32_t bit = 1; mask != 0; bit <<= 1, mask &= mask - 1) {
    if (index & mask & (0u - mask)) result |= bit;
  }
  return result;
}

constexpr uint32_t Spread(uint32_t value, uint32_t mask) {
  uint32_t result = 0;
  for (uint32_t bit = 1; mask != 0; bit <<= 1, mask &= mask - 1) {
    if (value & bit) result |= mask & (0u - mask);
  }
  return result;
}

// Texel index in a 32x32 block of the tile at row ty and column tx (both multiples of 4).
constexpr auto kBlockTiles = [] {
  std::array<std::array<uint32_t, 32>, 32> t{};
  for (uint32_t y = 0; y < 32; y += 4)
    for (uint32_t x = 0; x < 32; x += 4) t[y][x] = Spread(x, kBlockX) | Spread(y, kBlockY);
  return t;
}();

// One 4x4 tile: 16 consecutive texels (index bits x0 y0 x1 y1), four 2x2 quads.
template <class K, uint32_t kStride>
inline void ConvertTile(K k, const uint8_t* tile, uint8_t* out, size_t out_pitch) {
  if constexpr (kStride == 4 && requires(U32x4 v) { K::Word(v); }) {
    U32x4 q[4];
    std::memcpy(q, tile, sizeof q);
    const U32x4 rows[4] = {
        __builtin_shufflevector(q[0], q[1], 0, 1, 4, 5),
        __builtin_shufflevector(q[0], q[1], 2, 3, 6, 7),
        __builtin_shufflevector(q[2], q[3], 0, 1, 4, 5),
        __builtin_shufflevector(q[2], q[3], 2, 3, 6, 7),
    };
    for (uint32_t r = 0; r < 4; ++r, out += out_pitch) {
      const U32x4 texels = K::Word(rows[r]);
      std::memcpy(out, &texels, sizeof texels);
    }
  } else if constexpr (kStride == 2 && requires(U32x4 v) { K::Word(v); }) {
    typedef uint16_t U16x8 __attribute__((vector_size(16)));
    typedef uint16_t U16x4 __attribute__((vector_size(8)));
    U16x8 h[2];
    std::memcpy(h, tile, sizeof h);
    const U16x4 rows[4] = {
        __builtin_shufflevector(h[0], h[0], 0, 1, 4, 5),
        __builtin_shufflevector(h[0], h[0], 2, 3, 6, 7),
        __builtin_shufflevector(h[1], h[1], 0, 1, 4, 5),
        __builtin_shufflevector(h[1], h[1], 2, 3, 6, 7),
    };
    for (uint32_t r = 0; r < 4; ++r, out += out_pitch) {
      const U32x4 texels = K::Word(__builtin_convertvector(rows[r], U32x4));
      std::memcpy(out, &texels, sizeof texels);
    }
  } else {
    for (uint32_t r = 0; r < 4; ++r, out += out_pitch) {
      const uint32_t first = (r & 1) << 1 | (r & 2) << 2;
      Store32(out, k.Texel(tile + first * kStride));
      Store32(out + 4, k.Texel(tile + (first + 1) * kStride));
      Store32(out + 8, k.Texel(tile + (first + 4) * kStride));
      Store32(out + 12, k.Texel(tile + (first + 5) * kStride));
    }
  }
}

// A store that passes the caches by (16-byte aligned), and the fence after a run of them.
inline void StreamStore(uint8_t* at, const U32x4& v) {
#if defined(__x86_64__)
  _mm_stream_si128(reinterpret_cast<__m128i*>(at), reinterpret_cast<const __m128i&>(v));
#else
  std::memcpy(at, &v, sizeof v);
#endif
}
inline void StreamFence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

template <class K>
constexpr bool kConvertsFourWords = requires(U32x4 v) {
  K::Word(v);
};

// The four rows of one tile of 32- or 16-bit texels, converted.
template <class K, uint32_t kStride>
inline void TileRows(const uint8_t* tile, U32x4 (&rows)[4]) {
  if constexpr (kStride == 4) {
    U32x4 q[4];
    std::memcpy(q, tile, sizeof q);
    rows[0] = K::Word(__builtin_shufflevector(q[0], q[1], 0, 1, 4, 5));
    rows[1] = K::Word(__builtin_shufflevector(q[0], q[1], 2, 3, 6, 7));
    rows[2] = K::Word(__builtin_shufflevector(q[2], q[3], 0, 1, 4, 5));
    rows[3] = K::Word(__builtin_shufflevector(q[2], q[3], 2, 3, 6, 7));
  } else {
    typedef uint16_t U16x8 __attribute__((vector_size(16)));
    U16x8 h[2];
    std::memcpy(h, tile, sizeof h);
    rows[0] =
        K::Word(__builtin_convertvector(__builtin_shufflevector(h[0], h[0], 0, 1, 4, 5), U32x4));
    rows[1] =
        K::Word(__builtin_convertvector(__builtin_shufflevector(h[0], h[0], 2, 3, 6, 7), U32x4));
    rows[2] =
        K::Word(__builtin_convertvector(__builtin_shufflevector(h[1], h[1], 0, 1, 4, 5), U32x4));
    rows[3] =
        K::Word(__builtin_convertvector(__builtin_shufflevector(h[1], h[1], 2, 3, 6, 7), U32x4));
  }
}

// A whole 32x32 block of 32- or 16-bit texels, four tiles side by side at a time, so that
// each output row gets 64 bytes in a row. Streamed past the caches where the level is
// larger than they hold: writes that no read needs soon cost no read of the lines they
// replace.
template <class K, uint32_t kStride, bool kStream>
void ConvertBlock(const uint8_t* block, uint8_t* out, size_t out_pitch) {
  for (uint32_t ty = 0; ty < 32; ty += 4) {
    for (uint32_t tx = 0; tx < 32; tx += 16) {
      U32x4 rows[4][4];
      for (uint32_t j = 0; j < 4; ++j) {
        const size_t at = size_t{kBlockTiles[ty][tx + 4 * j]} * kStride;
        // The next block in store order comes next; its lines are asked for a block ahead.
        __builtin_prefetch(block + 1024 * kStride + at);
        TileRows<K, kStride>(block + at, rows[j]);
      }
      uint8_t* at = out + ty * out_pitch + size_t{tx} * 4;
      for (uint32_t r = 0; r < 4; ++r, at += out_pitch) {
        for (uint32_t j = 0; j < 4; ++j) {
          if constexpr (kStream) {
            StreamStore(at + 16 * j, rows[j][r]);
          } else {
            std::memcpy(at + 16 * j, &rows[j][r], 16);
          }
        }
      }
    }
  }
}

#if defined(__x86_64__)
// ConvertBlock for 16-bit texels with AVX2: two tiles side by side make eight texels of an
// output row, widened and converted as one vector.
template <class K, bool kStream>
__attribute__((target("avx2"))) void ConvertBlock16Avx2(const uint8_t* block, uint8_t* out,
                                                        size_t out_pitch) {
  typedef uint16_t U16x8 __attribute__((vector_size(16)));
  typedef uint32_t U32x8 __attribute__((vector_size(32)));
  for (uint32_t ty = 0; ty < 32; ty += 4) {
    for (uint32_t tx = 0; tx < 32; tx += 8) {
      const size_t left = size_t{kBlockTiles[ty][tx]} * 2,
                   right = size_t{kBlockTiles[ty][tx + 4]} * 2;
      __builtin_prefetch(block + 2048 + left);
      U16x8 a[2], b[2];
      std::memcpy(a, block + left, sizeof a);
      std::memcpy(b, block + right, sizeof b);
      const U16x8 rows[4] = {
          __builtin_shufflevector(a[0], b[0], 0, 1, 4, 5, 8, 9, 12, 13),
          __builtin_shufflevector(a[0], b[0], 2, 3, 6, 7, 10, 11, 14, 15),
          __builtin_shufflevector(a[1], b[1], 0, 1, 4, 5, 8, 9, 12, 13),
          __builtin_shufflevector(a[1], b[1], 2, 3, 6, 7, 10, 11, 14, 15),
      };
      uint8_t* at = out + ty * out_pitch + size_t{tx} * 4;
      for (uint32_t r = 0; r < 4; ++r, at += out_pitch) {
        const U32x8 texels = K::Word(__builtin_convertvector(rows[r], U32x8));
        if constexpr (kStream) {
          const __m256i v = reinterpret_cast<const __m256i&>(texels);
          _mm_stream_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(v));
          _mm_stream_si128(reinterpret_cast<__m128i*>(at + 16), _mm256_extracti128_si256(v, 1));
        } else {
          std::memcpy(at, &texels, sizeof texels);
        }
      }
    }
  }
}
#endif

template <class K>
constexpr bool kMovesBytes = requires {
  K::kBytes;
};

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some vectors undefined on purpose, and warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class K>
ByteMove ByteMoveOf() {
  ByteMove m{};
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t from = (K::kBytes >> (8 * (i % 4))) & 0xFF;
    m.control[i] = static_cast<uint8_t>(from & 0x80 ? 0x80 : from + (i % 16) / 4 * 4);
  }
  m.set = K::kSet;
  return m;
}

// The tiled loop of ConvertBlock with AVX-512: one tile a vector, rows regrouped so
// that each output row of the block leaves as 128 bytes in a row.
template <bool kStream>
__attribute__((target("avx512f,avx512bw"))) void ConvertBlock32Avx512(const uint8_t* block,
                                                                      uint8_t* out,
                                                                      size_t out_pitch,
                                                                      const ByteMove& move) {
  // A tile's texel pairs q0..q7 hold rows 0 to 3 as q0 q2, q1 q3, q4 q6, q5 q7.
  const __m512i rows_in_lanes = _mm512_set_epi64(7, 5, 6, 4, 3, 1, 2, 0);
  const __m512i control = _mm512_load_si512(move.control);
  const __m512i set = _mm512_set1_epi32(static_cast<int>(move.set));
  for (uint32_t ty = 0; ty < 32; ty += 4, out += 4 * out_pitch) {
    __m512i rows[2][4];
    for (uint32_t half = 0; half < 2; ++half) {
      __m512i t[4];
      for (uint32_t j = 0; j < 4; ++j) {
        const size_t at = size_t{kBlockTiles[ty][16 * half + 4 * j]} * 4;
        __builtin_prefetch(block + 4096 + at);
        const __m512i tile =
            _mm512_permutexvar_epi64(rows_in_lanes, _mm512_loadu_si512(block + at));
        t[j] = _mm512_or_si512(_mm512_shuffle_epi8(tile, control), set);
      }
      const __m512i ab_low = _mm512_shuffle_i64x2(t[0], t[1], 0x44);
      const __m512i ab_high = _mm512_shuffle_i64x2(t[0], t[1], 0xEE);
      const __m512i cd_low = _mm512_shuffle_i64x2(t[2], t[3], 0x44);
      const __m512i cd_high = _mm512_shuffle_i64x2(t[2], t[3], 0xEE);
      rows[half][0] = _mm512_shuffle_i64x2(ab_low, cd_low, 0x88);
      rows[half][1] = _mm512_shuffle_i64x2(ab_low, cd_low, 0xDD);
      rows[half][2] = _mm512_shuffle_i64x2(ab_high, cd_high, 0x88);
      rows[half][3] = _mm512_shuffle_i64x2(ab_high, cd_high, 0xDD);
    }
    for (uint32_t r = 0; r < 4; ++r) {
      uint8_t* row = out + r * out_pitch;
      for (uint32_t half = 0; half < 2; ++half, row += 64) {
        const __m512i v = rows[half][r];
        if constexpr (kStream) {
          // 16-byte stores: a vector's buffer is not aligned any further.
          auto* at = reinterpret_cast<__m128i*>(row);
          _mm_stream_si128(at, _mm512_castsi512_si128(v));
          _mm_stream_si128(at + 1, _mm512_extracti32x4_epi32(v, 1));
          _mm_stream_si128(at + 2, _mm512_extracti32x4_epi32(v, 2));
          _mm_stream_si128(at + 3, _mm512_extracti32x4_epi32(v, 3));
        } else {
          _mm512_storeu_si512(row, v);
        }
      }
    }
  }
}
#pragma GCC diagnostic pop
#endif

template <class K, uint32_t kStride>
void ConvertSwizzled(K k, const uint8_t* src, uint8_t* dst, const Level& l,
                     const DepositTables& t) {
  const SwizzleMasks m = SwizzleMasks::For(l.w, l.h, l.d);
  const vector_paths::Level paths = vector_paths::Allowed();
  if (paths != vector_paths::Level::kPlain && l.d == 1 && l.w % 4 == 0 && l.h % 4 == 0) {
    const size_t out_pitch = size_t{l.w} * 4;
    if ((m.x & kBlockBits) == kBlockX && (m.y & kBlockBits) == kBlockY) {
      // Both sides of more than 16 give the low ten index bits x0 y0 ... x4 y4: each 1024
      // texels of the source are one 32x32 block. The wide loops take a row of blocks at a
      // time, so that every output line is written whole (texel_blocks.h). Otherwise the
      // blocks are taken in the order they are stored, so that the source is read front to
      // back as the prefetcher likes it.
      const uint64_t blocks = (uint64_t{m.x | m.y} >> kBlockShift) + 1;
      const bool large = out_pitch * l.h >= vector_paths::kStreamBytes;
      const bool stream = large && (reinterpret_cast<uintptr_t>(dst) | out_pitch) % 16 == 0;
      // The rows of whole blocks that the wide loops converted.
      uint32_t rows_done = 0;
#if defined(__x86_64__)
      const bool wide = paths == vector_paths::Level::kAvx512;
      ByteMove move{};
      if constexpr (kStride == 4 && kMovesBytes<K>) {
        move = ByteMoveOf<K>();
        if (paths >= vector_paths::Level::kAvx2 && l.w % 32 == 0 &&
            reinterpret_cast<uintptr_t>(dst) % 4 == 0) {
          rows_done = l.h / 32 * 32;
          const BlockRows rows{src, t.x, t.y, l.w, dst};
          if (wide) {
            ConvertBlockRowsAvx512(rows, 0, rows_done, move, large);
          } else {
            ConvertBlockRowsAvx2(rows, 0, rows_done, move, large);
          }
        }
      }
#endif
      for (uint64_t b = 0; rows_done < l.h && b < blocks; ++b) {
        const uint32_t index = static_cast<uint32_t>(b << kBlockShift);
        const uint32_t bx = Compact(index, m.x), by = Compact(index, m.y);
        // Beyond a side that is no power of two, or converted above.
        if (bx >= l.w || by >= l.h || by < rows_done) continue;
        const uint8_t* block = src + size_t{index} * kStride;
        if constexpr ((kStride == 4 || kStride == 2) && kConvertsFourWords<K>) {
          if (bx + 32 <= l.w && by + 32 <= l.h) {
            uint8_t* out = dst + by * out_pitch + size_t{bx} * 4;
#if defined(__x86_64__)
            if constexpr (kStride == 2) {
              if (paths >= vector_paths::Level::kAvx2) {
                if (stream) {
                  ConvertBlock16Avx2<K, true>(block, out, out_pitch);
                } else {
                  ConvertBlock16Avx2<K, false>(block, out, out_pitch);
                }
                continue;
              }
            }
            if constexpr (kStride == 4 && kMovesBytes<K>) {
              if (wide && stream) {
                ConvertBlock32Avx512<true>(block, out, out_pitch, move);
                continue;
              }
              if (wide) {
                ConvertBlock32Avx512<false>(block, out, out_pitch, move);
                continue;
              }
            }
#endif
            if (stream) {
              ConvertBlock<K, kStride, true>(block, out, out_pitch);
            } else {
              ConvertBlock<K, kStride, false>(block, out, out_pitch);
            }
            continue;
          }
        }
        const uint32_t y_end = std::min(l.h, by + 32), x_end = std::min(l.w, bx + 32);
        for (uint32_t ty = by; ty < y_end; ty += 4) {
          for (uint32_t tx = bx; tx < x_end; tx += 4) {
            ConvertTile<K, kStride>(k, block + size_t{kBlockTiles[ty - by][tx - bx]} * kStride,
                                    dst + ty * out_pitch + size_t{tx} * 4, out_pitch);
          }
        }
      }
      if (large) StreamFence();
      return;
    }
    // Both sides of at least 4 give the low index bits x0 y0 x1 y1. Tiles are taken 32x32
    // texels at a time, so that the reads stay within a few pages instead of spreading
    // over the whole level row by row.
    for (uint32_t by = 0; by < l.h; by += 32) {
      for (uint32_t bx = 0; bx < l.w; bx += 32) {
        const uint32_t y_end = std::min(l.h, by + 32), x_end = std::min(l.w, bx + 32);
        for (uint32_t ty = by; ty < y_end; ty += 4) {
          for (uint32_t tx = bx; tx < x_end; tx += 4) {
            ConvertTile<K, kStride>(k, src + size_t{t.y[ty] | t.x[tx]} * kStride,
                                    dst + ty * out_pitch + size_t{tx} * 4, out_pitch);
          }
        }
      }
    }
    return;
  }
  for (uint32_t z = 0; z < l.d; ++z) {
    for (uint32_t y = 0; y < l.h; ++y) {
      const uint32_t row = t.y[y] | t.z[z];
      for (uint32_t x = 0; x < l.w; ++x, dst += 4) {
        Store32(dst, k.Texel(src + size_t{row | t.x[x]} * kStride));
      }
    }
  }
}

template <class K, uint32_t kStride>
void ConvertLinear(K k, const uint8_t* src, uint8_t* dst, const Level& l, uint32_t pitch) {
  for (uint32_t y = 0; y < l.h; ++y) {
    const uint8_t* row = src + size_t{y} * pitch;
    for (uint32_t x = 0; x < l.w; ++x, dst += 4) Store32(dst, k.Texel(row + size_t{x} * kStride));
  }
}

// Depth words into floats; the 16-bit formats read only their two bytes.
struct D24S8 {
  static constexpr uint32_t kStride = 4;
  static float Depth(const uint8_t* s) { return static_cast<float>((Load32(s) >> 8) / 16777215.0); }
};
struct F24S8 {
  static constexpr uint32_t kStride = 4;
  static float Depth(const uint8_t* s) { return std::bit_cast<float>((Load32(s) >> 1) & ~0x7Fu); }
};
struct D16 {
  static constexpr uint32_t kStride = 2;
  static float Depth(const uint8_t* s) { return static_cast<float>(Load16(s) / 65535.0); }
};
struct F16 {
  static constexpr uint32_t kStride = 2;
  static float Depth(const uint8_t* s) {
    return std::bit_cast<float>((Load16(s) << 11) + 0x3C000000u) / 511.9375f;
  }
};

template <class Fn>
void WithDepthFunction(uint32_t format, Fn&& fn) {
  switch (format) {
    case 0x2A:
    case 0x2E:
      return fn(D24S8{});
    case 0x2B:
    case 0x2F:
      return fn(F24S8{});
    case 0x2C:
    case 0x30:
      return fn(D16{});
    default:
      return fn(F16{});
  }
}

template <class K>
void ConvertDepth(const uint8_t* src, uint8_t* dst, const Level& l, bool linear, uint32_t pitch,
                  const DepositTables* t) {
  for (uint32_t y = 0; y < l.h; ++y) {
    for (uint32_t x = 0; x < l.w; ++x, dst += 4) {
      size_t offset = linear ? size_t{y} * pitch + size_t{x} * K::kStride
                             : size_t{t->y[y] | t->x[x]} * K::kStride;
      float value = K::Depth(src + offset);
      std::memcpy(dst, &value, sizeof value);
    }
  }
}

constexpr uint8_t ClampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ConvertYuv(const uint8_t* src, uint8_t* dst, const Level& l, uint32_t pitch, bool uyvy) {
  const int y0_at = uyvy ? 1 : 0, u_at = uyvy ? 0 : 1, y1_at = uyvy ? 3 : 2, v_at = uyvy ? 2 : 3;
  for (uint32_t y = 0; y < l.h; ++y) {
    const uint8_t* group = src + size_t{y} * pitch;
    uint8_t* out = dst + size_t{y} * l.w * 4;
    for (uint32_t x = 0; x < l.w; x += 2, group += 4) {
      const int32_t d = group[u_at] - 128, e = group[v_at] - 128;
      const int32_t lumas[2] = {group[y0_at], group[y1_at]};
      for (uint32_t n = 0; n < 2 && x + n < l.w; ++n, out += 4) {
        const int32_t c = 298 * lumas[n] - 4640;
        out[0] = ClampByte((c + 516 * d) >> 8);
        out[1] = ClampByte((c - 100 * d - 208 * e) >> 8);
        out[2] = ClampByte((c + 409 * e) >> 8);
        out[3] = 255;
      }
    }
  }
}

// The read stays inside the guest space and on committed pages.
bool GuestRangeReadable(const uint8_t* mem, const uint8_t* p, uint64_t length) {
  if (mem == nullptr || p < mem) return false;
  const uint64_t start = static_cast<uint64_t>(p - mem);
  if (start > memory::kSpaceSize || length > memory::kSpaceSize - start) return false;
  if (length == 0) return true;
  const uint64_t last = start + length - 1;
  for (uint64_t page = start >> 12; page <= last >> 12; ++page) {
    if (!memory::IsCommitted(static_cast<uint32_t>(page << 12))) return false;
  }
  return true;
}

void NoteUnreadable(const SurfaceDesc& desc, uint32_t level, std::vector<uint8_t>& out) {
  out.clear();
  static log::LineBudget lines{4};
  if (lines.Take()) {
    log::Write(log::Severity::kWarn,
               "gpu: texture %08X level %u lies outside committed guest memory; not converted",
               desc.address, level);
  }
}

}  // namespace

void ConvertTexel(uint32_t format, const uint8_t* src, uint8_t* dst) {
  WithTexelFunction(format, [&](auto k, auto) { Store32(dst, k.Texel(src)); });
}

void SurfaceDesc::ConvertTexels(const uint8_t* mem, uint32_t level, uint32_t face,
                                const uint8_t* data, const uint8_t* palette,
                                std::vector<uint8_t>& out, uint32_t& row_pitch) const {
  // Emptied only on failure: a reused buffer keeps its bytes, which are all overwritten.
  row_pitch = 0;
  if (!SizesFit32(*this)) return out.clear();
  const XboxFormat& f = XboxFormatInfo(format);
  auto shrunk = [&](uint32_t v) -> uint32_t {
    uint32_t s = level >= 32 ? 0 : v >> level;
    return s == 0 ? 1 : s;
  };
  const bool reduce = f.compressed || !linear;
  const Level l =
      reduce ? Level{shrunk(width), shrunk(height), shrunk(depth)} : Level{width, height, 1};
  const uint64_t start =
      (cube ? uint64_t{face} * FaceSize64(*this) : 0) + LevelOffset64(*this, level);
  if (start > memory::kSpaceSize) return NoteUnreadable(*this, level, out);
  const uint8_t* src = data + start;

  if (f.compressed) {
    const uint64_t block_pitch = (uint64_t{l.w} + 3) / 4 * f.bits_per_texel;
    const uint64_t rows = (uint64_t{l.h} + 3) / 4 * l.d;
    if (!GuestRangeReadable(mem, src, block_pitch * rows)) return NoteUnreadable(*this, level, out);
    out.resize(block_pitch * rows);
    std::memcpy(out.data(), src, block_pitch * rows);
    row_pitch = static_cast<uint32_t>(block_pitch);
    return;
  }

  const uint64_t out_size = uint64_t{l.w} * 4 * l.h * l.d;
  const uint32_t texel_bytes = f.bits_per_texel / 8;
  const bool yuv = format == 0x24 || format == 0x25;
  uint64_t extent;
  std::optional<DepositTables> swizzle;
  if (yuv) {
    extent = uint64_t{l.h - 1} * pitch + (uint64_t{l.w} + 1) / 2 * 4;
  } else if (linear) {
    extent = uint64_t{l.h - 1} * pitch + uint64_t{l.w} * texel_bytes;
  } else {
    swizzle.emplace(l);
    extent = swizzle->End(l, f.kind == FormatKind::kDepth ? 1 : l.d) * texel_bytes;
  }
  const DepositTables* tables = swizzle ? &*swizzle : nullptr;
  if (!GuestRangeReadable(mem, src, extent)) return NoteUnreadable(*this, level, out);

  out.resize(out_size);
  row_pitch = l.w * 4;
  uint8_t* dst = out.data();
  if (f.kind == FormatKind::kDepth) {
    WithDepthFunction(
        format, [&](auto k) { ConvertDepth<decltype(k)>(src, dst, l, linear, pitch, tables); });
    // Only slice 0 is converted; a reused buffer must not show old bytes in the others.
    const size_t slice = size_t{l.w} * l.h * 4;
    std::memset(dst + slice, 0, out.size() - slice);
  } else if (yuv) {
    ConvertYuv(src, dst, l, pitch, format == 0x25);
  } else if (linear) {
    WithTexelFunction(format, [&](auto k, auto stride) {
      ConvertLinear<decltype(k), decltype(stride)::value>(k, src, dst, l, pitch);
    });
  } else if (format == 0x0B && palette != nullptr) {
    ConvertSwizzled<Paletted, 1>(Paletted{palette}, src, dst, l, *tables);
  } else {
    WithTexelFunction(format, [&](auto k, auto stride) {
      ConvertSwizzled<decltype(k), decltype(stride)::value>(k, src, dst, l, *tables);
    });
  }
}

}  // namespace qv::gpu
