#include "gpu/core/texel_blocks.h"

#include <array>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv::gpu {
namespace {

// Byte offset in a block of the 4x4 tile at tile row `band` (0-7) and tile column `column`
// (0-7): the tile's index bits x2 y2 x3 y3 x4 y4 sit at bits 4 to 9 of the texel index.
constexpr auto kTileAt = [] {
  std::array<std::array<uint32_t, 8>, 8> t{};
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t index = 0;
      for (uint32_t bit = 0; bit < 3; ++bit) {
        index |= ((x >> bit) & 1) << (4 + 2 * bit) | ((y >> bit) & 1) << (5 + 2 * bit);
      }
      t[y][x] = index * 4;
    }
  }
  return t;
}();

constexpr uint32_t kSide = 32;
constexpr size_t kBlockBytes = kSide * kSide * 4;

// Where the block with top-left texel (bx, by) starts, and the one taken after it.
inline const uint8_t* BlockAt(const BlockRows& l, uint32_t bx, uint32_t by) {
  return l.src + size_t{l.x_index[bx] | l.y_index[by]} * 4;
}
inline const uint8_t* NextBlock(const BlockRows& l, uint32_t bx, uint32_t by, uint32_t y_end) {
  if (bx + kSide < l.width) return BlockAt(l, bx + kSide, by);
  return by + kSide < y_end ? BlockAt(l, 0, by + kSide) : nullptr;
}

// Whether the move keeps every byte in place and sets the bytes without a source to all
// ones (A8R8G8B8, X8R8G8B8): then an OR does it.
bool OrOnly(const ByteMove& m) {
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t set_byte = (m.set >> (8 * (i % 4))) & 0xFF;
    if (m.control[i] == i % 16 && set_byte == 0) continue;
    if (m.control[i] == 0x80 && set_byte == 0xFF) continue;
    return false;
  }
  return true;
}

// The next block's lines are asked for a tile row at a time, a block ahead: blocks sit a
// page apart or more, where the hardware's prefetcher does not follow.
inline void PrefetchBand(const uint8_t* next, uint32_t band) {
  if (next == nullptr) return;
  for (uint32_t k = 0; k < kBlockBytes / 8; k += 64) __builtin_prefetch(next + band * 512 + k);
}

}  // namespace

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some vectors undefined on purpose, and warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace {

#define QV_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

struct Move512 {
  __m512i control;
  __m512i set;
  __mmask64 moved;  // the bytes that take a source byte; the others take `set`'s
};

// The four output rows (16 texels each) of tile row `band`, tile columns 4 * half to
// 4 * half + 3 of a block.
template <bool kOrOnly>
QV_AVX512 void Rows512(const uint8_t* block, uint32_t band, uint32_t half, const Move512& m,
                       __m512i (&rows)[4]) {
  // A tile's texel pairs q0..q7 hold rows 0 to 3 as q0 q2, q1 q3, q4 q6, q5 q7.
  const __m512i rows_in_lanes = _mm512_set_epi64(7, 5, 6, 4, 3, 1, 2, 0);
  __m512i t[4];
  for (uint32_t j = 0; j < 4; ++j) {
    const __m512i tile = _mm512_permutexvar_epi64(
        rows_in_lanes, _mm512_loadu_si512(block + kTileAt[band][4 * half + j]));
    if constexpr (kOrOnly) {
      t[j] = _mm512_or_si512(tile, m.set);
    } else {
      t[j] = _mm512_mask_shuffle_epi8(m.set, m.moved, tile, m.control);
    }
  }
  const __m512i ab_low = _mm512_shuffle_i64x2(t[0], t[1], 0x44);
  const __m512i ab_high = _mm512_shuffle_i64x2(t[0], t[1], 0xEE);
  const __m512i cd_low = _mm512_shuffle_i64x2(t[2], t[3], 0x44);
  const __m512i cd_high = _mm512_shuffle_i64x2(t[2], t[3], 0xEE);
  rows[0] = _mm512_shuffle_i64x2(ab_low, cd_low, 0x88);
  rows[1] = _mm512_shuffle_i64x2(ab_low, cd_low, 0xDD);
  rows[2] = _mm512_shuffle_i64x2(ab_high, cd_high, 0x88);
  rows[3] = _mm512_shuffle_i64x2(ab_high, cd_high, 0xDD);
}

template <bool kStream>
QV_AVX512 void Line512(uint8_t* at, __m512i v) {
  if constexpr (kStream) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(at), v);
  } else {
    _mm512_store_si512(at, v);
  }
}

// `shift` texels of each output row belong to the line before the row's first aligned
// line: each line is joined from the end of one vector and the start of the next.
template <bool kShifted, bool kStream, bool kOrOnly>
__attribute__((target("avx512f,avx512bw"))) void BlockRows512(const BlockRows& l, uint32_t y_begin,
                                                              uint32_t y_end, const Move512& m) {
  const size_t pitch = size_t{l.width} * 4;
  const uint32_t shift = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(l.dst) % 64 / 4);
  // Lane i of a joined line: lane 16 - shift + i of the earlier vector, then the later's.
  const __m512i join =
      _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(16 - shift)),
                       _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  const auto head = static_cast<__mmask16>(0xFFFFu << shift);
  const auto tail = static_cast<__mmask16>((1u << shift) - 1);
  __m512i carry[8][4];
  for (auto& band : carry) {
    for (auto& v : band) v = _mm512_setzero_si512();
  }
  for (uint32_t by = y_begin; by < y_end; by += kSide) {
    uint8_t* strip = l.dst + by * pitch - shift * 4;
    for (uint32_t bx = 0; bx < l.width; bx += kSide) {
      const uint8_t* block = BlockAt(l, bx, by);
      const uint8_t* next = NextBlock(l, bx, by, y_end);
      uint8_t* out = strip + size_t{bx} * 4;
      for (uint32_t band = 0; band < 8; ++band, out += 4 * pitch) {
        __m512i left[4], right[4];
        Rows512<kOrOnly>(block, band, 0, m, left);
        Rows512<kOrOnly>(block, band, 1, m, right);
        PrefetchBand(next, band);
        for (uint32_t r = 0; r < 4; ++r) {
          uint8_t* row = out + r * pitch;
          if constexpr (kShifted) {
            const __m512i first = _mm512_permutex2var_epi32(carry[band][r], join, left[r]);
            const __m512i second = _mm512_permutex2var_epi32(left[r], join, right[r]);
            carry[band][r] = right[r];
            if (bx == 0) {
              _mm512_mask_storeu_epi32(row, head, first);
            } else {
              Line512<kStream>(row, first);
            }
            Line512<kStream>(row + 64, second);
          } else {
            Line512<kStream>(row, left[r]);
            Line512<kStream>(row + 64, right[r]);
          }
        }
      }
    }
    if constexpr (kShifted) {
      uint8_t* end = strip + pitch;
      for (uint32_t y = 0; y < kSide; ++y, end += pitch) {
        const __m512i last =
            _mm512_permutex2var_epi32(carry[y / 4][y % 4], join, _mm512_setzero_si512());
        _mm512_mask_storeu_epi32(end, tail, last);
      }
    }
  }
}

#define QV_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The rows of tile row `band` of a block: rows[r][p] holds texels 8p to 8p + 7 of row r.
template <bool kOrOnly>
QV_AVX2 void Rows256(const uint8_t* block, uint32_t band, __m256i control, __m256i set,
                     __m256i (&rows)[4][4]) {
  for (uint32_t p = 0; p < 4; ++p) {
    __m256i half[2][2];  // [tile][rows 0 and 1 | rows 2 and 3]
    for (uint32_t j = 0; j < 2; ++j) {
      const uint8_t* tile = block + kTileAt[band][2 * p + j];
      for (uint32_t k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tile + 32 * k));
        // q0 q1 q2 q3 to q0 q2 | q1 q3: one row in each 128-bit lane.
        const __m256i rows_in_lanes = _mm256_permute4x64_epi64(v, 0xD8);
        if constexpr (kOrOnly) {
          half[j][k] = _mm256_or_si256(rows_in_lanes, set);
        } else {
          half[j][k] = _mm256_or_si256(_mm256_shuffle_epi8(rows_in_lanes, control), set);
        }
      }
    }
    rows[0][p] = _mm256_permute2x128_si256(half[0][0], half[1][0], 0x20);
    rows[1][p] = _mm256_permute2x128_si256(half[0][0], half[1][0], 0x31);
    rows[2][p] = _mm256_permute2x128_si256(half[0][1], half[1][1], 0x20);
    rows[3][p] = _mm256_permute2x128_si256(half[0][1], half[1][1], 0x31);
  }
}

struct Join256 {
  __m256i lanes;  // (i - shift) mod 8 for lane i
  __m256i from_earlier;
  uint32_t delay;  // whole vectors of the shift
};

// Each vector is turned once by shift % 8 lanes; a piece then takes the last of those
// lanes from the turned earlier vector and the rest from the turned later one.
QV_AVX2 __m256i Turned(const Join256& j, __m256i v) {
  return _mm256_permutevar8x32_epi32(v, j.lanes);
}
QV_AVX2 __m256i Joined(const Join256& j, __m256i earlier, __m256i later) {
  return _mm256_blendv_epi8(later, earlier, j.from_earlier);
}

template <bool kStream>
QV_AVX2 void Chunk256(uint8_t* at, __m256i v) {
  if constexpr (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
  } else {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
  }
}

// The loop of BlockRows512 with 32-byte vectors: each row's 32-byte pieces start 4 * shift
// bytes (shift < 16) before its row, so a piece joins two vectors one or two back.
template <bool kStream, bool kOrOnly>
__attribute__((target("avx2"))) void BlockRows256(const BlockRows& l, uint32_t y_begin,
                                                  uint32_t y_end, const ByteMove& move) {
  const size_t pitch = size_t{l.width} * 4;
  const auto shift = static_cast<int>(reinterpret_cast<uintptr_t>(l.dst) % 64 / 4);
  const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i part = _mm256_set1_epi32(shift % 8);
  const Join256 join{_mm256_and_si256(_mm256_sub_epi32(lane, part), _mm256_set1_epi32(7)),
                     _mm256_cmpgt_epi32(part, lane), static_cast<uint32_t>(shift / 8)};
  // Lanes of the first two pieces of a row that lie in it, and of the two past its end.
  const __m256i at = _mm256_set1_epi32(shift);
  const __m256i eight = _mm256_set1_epi32(8);
  const __m256i head[2] = {_mm256_cmpgt_epi32(at, lane),
                           _mm256_cmpgt_epi32(at, _mm256_add_epi32(lane, eight))};
  const __m256i keep[2] = {_mm256_xor_si256(head[0], _mm256_set1_epi32(-1)),
                           _mm256_xor_si256(head[1], _mm256_set1_epi32(-1))};
  const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(move.control));
  const __m256i set = _mm256_set1_epi32(static_cast<int>(move.set));
  __m256i carry[32][2];
  for (auto& row : carry) row[0] = row[1] = _mm256_setzero_si256();
  for (uint32_t by = y_begin; by < y_end; by += kSide) {
    uint8_t* strip = l.dst + by * pitch - shift * 4;
    for (uint32_t bx = 0; bx < l.width; bx += kSide) {
      const uint8_t* block = BlockAt(l, bx, by);
      const uint8_t* next = NextBlock(l, bx, by, y_end);
      uint8_t* out = strip + size_t{bx} * 4;
      for (uint32_t band = 0; band < 8; ++band, out += 4 * pitch) {
        __m256i rows[4][4];
        Rows256<kOrOnly>(block, band, control, set, rows);
        PrefetchBand(next, band);
        for (uint32_t r = 0; r < 4; ++r) {
          __m256i(&c)[2] = carry[4 * band + r];
          // The row's turned vectors from two back: c0 c1 v0 v1 v2 v3.
          const __m256i h[6] = {c[0],
                                c[1],
                                Turned(join, rows[r][0]),
                                Turned(join, rows[r][1]),
                                Turned(join, rows[r][2]),
                                Turned(join, rows[r][3])};
          uint8_t* row = out + r * pitch;
          for (uint32_t k = 0; k < 4; ++k) {
            const __m256i v = Joined(join, h[k + 1 - join.delay], h[k + 2 - join.delay]);
            if (bx == 0 && k < 2) {
              _mm256_maskstore_epi32(reinterpret_cast<int*>(row + 32 * k), keep[k], v);
            } else {
              Chunk256<kStream>(row + 32 * k, v);
            }
          }
          c[0] = h[4];
          c[1] = h[5];
        }
      }
    }
    uint8_t* end = strip + pitch;
    for (uint32_t y = 0; y < kSide; ++y, end += pitch) {
      const __m256i zero = _mm256_setzero_si256();
      const __m256i h[4] = {carry[y][0], carry[y][1], zero, zero};
      for (uint32_t k = 0; k < 2; ++k) {
        const __m256i v = Joined(join, h[k + 1 - join.delay], h[k + 2 - join.delay]);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(end + 32 * k), head[k], v);
      }
    }
  }
}

// Rows kept in the caches need no whole lines: each 32-byte piece goes where it belongs,
// at any alignment, with nothing carried from one block to the next.
template <bool kOrOnly>
__attribute__((target("avx2"))) void BlockRows256InPlace(const BlockRows& l, uint32_t y_begin,
                                                         uint32_t y_end, const ByteMove& move) {
  const size_t pitch = size_t{l.width} * 4;
  const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(move.control));
  const __m256i set = _mm256_set1_epi32(static_cast<int>(move.set));
  for (uint32_t by = y_begin; by < y_end; by += kSide) {
    for (uint32_t bx = 0; bx < l.width; bx += kSide) {
      const uint8_t* block = BlockAt(l, bx, by);
      const uint8_t* next = NextBlock(l, bx, by, y_end);
      uint8_t* out = l.dst + by * pitch + size_t{bx} * 4;
      for (uint32_t band = 0; band < 8; ++band, out += 4 * pitch) {
        __m256i rows[4][4];
        Rows256<kOrOnly>(block, band, control, set, rows);
        PrefetchBand(next, band);
        for (uint32_t r = 0; r < 4; ++r) {
          auto* row = reinterpret_cast<__m256i*>(out + r * pitch);
          for (uint32_t p = 0; p < 4; ++p) _mm256_storeu_si256(row + p, rows[r][p]);
        }
      }
    }
  }
}

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void ConvertBlockRowsAvx512(
    const BlockRows& level, uint32_t y_begin, uint32_t y_end, const ByteMove& move, bool stream) {
  __mmask64 moved = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    if (move.control[i] != 0x80) moved |= __mmask64{1} << i;
  }
  const Move512 m{_mm512_load_si512(move.control), _mm512_set1_epi32(static_cast<int>(move.set)),
                  moved};
  const bool shifted = reinterpret_cast<uintptr_t>(level.dst) % 64 != 0;
  auto run = [&](auto or_only) {
    constexpr bool kOrOnly = decltype(or_only)::value;
    if (shifted && stream) return BlockRows512<true, true, kOrOnly>(level, y_begin, y_end, m);
    if (shifted) return BlockRows512<true, false, kOrOnly>(level, y_begin, y_end, m);
    if (stream) return BlockRows512<false, true, kOrOnly>(level, y_begin, y_end, m);
    BlockRows512<false, false, kOrOnly>(level, y_begin, y_end, m);
  };
  if (OrOnly(move)) return run(std::true_type{});
  run(std::false_type{});
}

void ConvertBlockRowsAvx2(const BlockRows& level, uint32_t y_begin, uint32_t y_end,
                          const ByteMove& move, bool stream) {
  const bool or_only = OrOnly(move);
  if (stream && or_only) return BlockRows256<true, true>(level, y_begin, y_end, move);
  if (stream) return BlockRows256<true, false>(level, y_begin, y_end, move);
  if (or_only) return BlockRows256InPlace<true>(level, y_begin, y_end, move);
  BlockRows256InPlace<false>(level, y_begin, y_end, move);
}
#pragma GCC diagnostic pop

#else
void ConvertBlockRowsAvx512(const BlockRows&, uint32_t, uint32_t, const ByteMove&, bool) {}
void ConvertBlockRowsAvx2(const BlockRows&, uint32_t, uint32_t, const ByteMove&, bool) {}
#endif

}  // namespace qv::gpu

#undef QV_AVX512
#undef QV_AVX2
