#include "audio/mixer_wide.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers fill unused lanes from self-initialised values it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace qv::dsound::wide {
namespace {

#define QV_AVX512 __attribute__((target("avx512f")))

QV_AVX512 inline __m512 LowHalves(__m512i w) {
  return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srai_epi32(_mm512_slli_epi32(w, 16), 16)),
                       _mm512_set1_ps(1.0f / 32768.0f));
}

QV_AVX512 inline __m512 HighHalves(__m512i w) {
  return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srai_epi32(w, 16)),
                       _mm512_set1_ps(1.0f / 32768.0f));
}

QV_AVX512 inline __m512 Lerp(__m512 s, __m512 t, __m512 f) {
  return _mm512_add_ps(s, _mm512_mul_ps(_mm512_sub_ps(t, s), f));
}

QV_AVX512 inline __mmask16 FirstLanes(u32 n) {
  return n >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << n) - 1);
}

}  // namespace

QV_AVX512 void FillPositions(u32* frame, f32* fraction, f64 at, f64 d, u32 n) {
  const __m512d va = _mm512_set1_pd(at);
  const __m512d vd = _mm512_set1_pd(d);
  __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8);
  for (u32 q = 0; q < n; q += 8) {
    const __m512d x = _mm512_add_pd(va, _mm512_mul_pd(_mm512_cvtepi32_pd(k), vd));
    const __m256i p = _mm512_cvttpd_epi32(x);
    const __m256 f = _mm512_cvtpd_ps(_mm512_sub_pd(x, _mm512_cvtepi32_pd(p)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + q), p);
    _mm256_storeu_ps(fraction + q, f);
    k = _mm256_add_epi32(k, eight);
  }
}

QV_AVX512 void InterpolateOne(const u32* frame, const f32* fraction, u32 count, const u8* span,
                              f32* x0) {
  const __m512i first = _mm512_set1_epi32(static_cast<int>(frame[0]));
  for (u32 q = 0; q < count; q += 16) {
    const __m512i j = _mm512_sub_epi32(_mm512_loadu_si512(frame + q), first);
    // Each lane's 4 bytes: its sample, then the next.
    const __m512i w = _mm512_i32gather_epi32(j, span, 2);
    _mm512_storeu_ps(x0 + q, Lerp(LowHalves(w), HighHalves(w), _mm512_loadu_ps(fraction + q)));
  }
}

QV_AVX512 void InterpolateTwo(const u32* frame, const f32* fraction, u32 count, const u8* span,
                              f32* x0, f32* x1) {
  const __m512i first = _mm512_set1_epi32(static_cast<int>(frame[0]));
  for (u32 q = 0; q < count; q += 16) {
    const __m512i j = _mm512_sub_epi32(_mm512_loadu_si512(frame + q), first);
    // Left and right of each lane's sample, then of the next.
    const __m512i now = _mm512_i32gather_epi32(j, span, 4);
    const __m512i next = _mm512_i32gather_epi32(j, span + 4, 4);
    const __m512 f = _mm512_loadu_ps(fraction + q);
    _mm512_storeu_ps(x0 + q, Lerp(LowHalves(now), LowHalves(next), f));
    _mm512_storeu_ps(x1 + q, Lerp(HighHalves(now), HighHalves(next), f));
  }
}

QV_AVX512 void MixDry(const f32* x0, const f32* x1, u32 n, const f32* g, float* stereo) {
  const __m512 g0 = _mm512_set1_ps(g[0]), g1 = _mm512_set1_ps(g[1]);
  const __m512 g2 = _mm512_set1_ps(g[2]), g3 = _mm512_set1_ps(g[3]);
  const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high =
      _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  for (u32 q = 0; q < n; q += 16) {
    const u32 left_over = n - q;
    const __m512 a = _mm512_loadu_ps(x0 + q);
    const __m512 b = _mm512_loadu_ps(x1 + q);
    const __m512 left = _mm512_add_ps(_mm512_mul_ps(a, g0), _mm512_mul_ps(b, g2));
    const __m512 right = _mm512_add_ps(_mm512_mul_ps(a, g1), _mm512_mul_ps(b, g3));
    float* o = stereo + 2 * q;
    const __mmask16 m0 = FirstLanes(2 * left_over);
    const __mmask16 m1 = FirstLanes(left_over > 8 ? 2 * (left_over - 8) : 0);
    const __m512 o0 = _mm512_maskz_loadu_ps(m0, o);
    const __m512 o1 = _mm512_maskz_loadu_ps(m1, o + 16);
    _mm512_mask_storeu_ps(o, m0, _mm512_add_ps(o0, _mm512_permutex2var_ps(left, low, right)));
    _mm512_mask_storeu_ps(o + 16, m1, _mm512_add_ps(o1, _mm512_permutex2var_ps(left, high, right)));
  }
}

QV_AVX512 void MixSend(const f32* x0, const f32* x1, bool two, u32 n, f32 gain, float* send) {
  const __m512 vg = _mm512_set1_ps(gain);
  const __m512 half = _mm512_set1_ps(0.5f);
  for (u32 q = 0; q < n; q += 16) {
    const __mmask16 m = FirstLanes(n - q);
    const __m512 a = _mm512_loadu_ps(x0 + q);
    const __m512 mono = two ? _mm512_mul_ps(_mm512_add_ps(a, _mm512_loadu_ps(x1 + q)), half) : a;
    const __m512 s = _mm512_maskz_loadu_ps(m, send + q);
    _mm512_mask_storeu_ps(send + q, m, _mm512_add_ps(s, _mm512_mul_ps(mono, vg)));
  }
}

}  // namespace qv::dsound::wide

#pragma GCC diagnostic pop
