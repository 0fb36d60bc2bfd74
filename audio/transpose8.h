#pragma once
// The 8 x 8 transpose of 32-bit lanes the AVX2 loops turn between channels and time with.

#if defined(__x86_64__)
#include <cstdint>

#include <immintrin.h>

namespace qv::dsound {

// The 8 x 8 matrix of 32-bit values r transposed in place.
__attribute__((target("avx2"))) inline void Transpose8x8(__m256i (&r)[8]) {
  __m256i t[8];
  for (uint32_t i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  __m256i u[8];
  for (uint32_t i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// The same of floats: only their bits move.
__attribute__((target("avx2"))) inline void Transpose8x8(__m256 (&r)[8]) {
  __m256i bits[8];
  for (uint32_t i = 0; i < 8; ++i) bits[i] = _mm256_castps_si256(r[i]);
  Transpose8x8(bits);
  for (uint32_t i = 0; i < 8; ++i) r[i] = _mm256_castsi256_ps(bits[i]);
}

}  // namespace qv::dsound

#endif
