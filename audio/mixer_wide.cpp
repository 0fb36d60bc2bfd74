#include "audio/mixer_wide.h"

#include <cmath>
#include <cstring>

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

namespace {

// The span's samples as floats, channel by channel, with room for a window's second vector.
struct SpanFloats {
  alignas(64) f32 c0[kMaxSpan + 48];
  alignas(64) f32 c1[kMaxSpan + 48];
};

SpanFloats& Floats() {
  static thread_local SpanFloats floats;
  return floats;
}

QV_AVX512 void ConvertOne(const u8* span, u32 n, f32* c0) {
  const __m512 scale = _mm512_set1_ps(1.0f / 32768.0f);
  u32 j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span + 2 * j));
    _mm512_storeu_ps(c0 + j, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(s)), scale));
  }
  for (; j < n; ++j) {
    s16 v;
    std::memcpy(&v, span + 2 * j, sizeof v);
    c0[j] = static_cast<f32>(v) / 32768.0f;
  }
}

QV_AVX512 void ConvertTwo(const u8* span, u32 n, f32* c0, f32* c1) {
  for (u32 j = 0; j < n; j += 16) {
    const __m512i w = j + 16 <= n ? _mm512_loadu_si512(span + 4 * j)
                                  : _mm512_maskz_loadu_epi32(FirstLanes(n - j), span + 4 * j);
    _mm512_storeu_ps(c0 + j, LowHalves(w));
    _mm512_storeu_ps(c1 + j, HighHalves(w));
  }
}

// Masked loads and stores cost many times plain ones on some processors: only the last
// vector of a loop is masked.

// A sample and the next of 16 frames: within a window of 32 floats two permutes, else a
// gather from the floats.
QV_AVX512 inline void Pick(const f32* c, u32 j0, bool window, __m512i j, __m512i one, __m512& s,
                           __m512& t) {
  if (window) {
    const __m512 lo = _mm512_loadu_ps(c + j0);
    const __m512 hi = _mm512_loadu_ps(c + j0 + 16);
    const __m512i at = _mm512_sub_epi32(j, _mm512_set1_epi32(static_cast<int>(j0)));
    s = _mm512_permutex2var_ps(lo, at, hi);
    t = _mm512_permutex2var_ps(lo, _mm512_add_epi32(at, one), hi);
  } else {
    s = _mm512_i32gather_ps(j, c, 4);
    t = _mm512_i32gather_ps(_mm512_add_epi32(j, one), c, 4);
  }
}

template <bool kTwo>
QV_AVX512 void InterpolateChannels(const u32* frame, const f32* fraction, u32 count, const u8* span,
                                   u32 span_frames, f32* x0, f32* x1) {
  SpanFloats& floats = Floats();
  if constexpr (kTwo) {
    ConvertTwo(span, span_frames, floats.c0, floats.c1);
  } else {
    ConvertOne(span, span_frames, floats.c0);
  }
  const u32 first = frame[0];
  const __m512i base = _mm512_set1_epi32(static_cast<int>(first));
  const __m512i one = _mm512_set1_epi32(1);
  for (u32 q = 0; q < count; q += 16) {
    const __m512i j = _mm512_sub_epi32(_mm512_loadu_si512(frame + q), base);
    const u32 j0 = frame[q] - first;
    const bool window = frame[q + 15] - frame[q] < 31;
    const __m512 f = _mm512_loadu_ps(fraction + q);
    __m512 s, t;
    Pick(floats.c0, j0, window, j, one, s, t);
    _mm512_storeu_ps(x0 + q, Lerp(s, t, f));
    if constexpr (kTwo) {
      Pick(floats.c1, j0, window, j, one, s, t);
      _mm512_storeu_ps(x1 + q, Lerp(s, t, f));
    }
  }
}

}  // namespace

void Interpolate(const u32* frame, const f32* fraction, u32 count, const u8* span, u32 span_frames,
                 f32* x0, f32* x1) {
  if (x1 == nullptr)
    return InterpolateChannels<false>(frame, fraction, count, span, span_frames, x0, x1);
  InterpolateChannels<true>(frame, fraction, count, span, span_frames, x0, x1);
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
    const __m512 lo = _mm512_permutex2var_ps(left, low, right);
    const __m512 hi = _mm512_permutex2var_ps(left, high, right);
    if (left_over >= 16) {
      _mm512_storeu_ps(o, _mm512_add_ps(_mm512_loadu_ps(o), lo));
      _mm512_storeu_ps(o + 16, _mm512_add_ps(_mm512_loadu_ps(o + 16), hi));
      continue;
    }
    const __mmask16 m0 = FirstLanes(2 * left_over);
    const __mmask16 m1 = FirstLanes(left_over > 8 ? 2 * (left_over - 8) : 0);
    const __m512 o0 = _mm512_maskz_loadu_ps(m0, o);
    const __m512 o1 = _mm512_maskz_loadu_ps(m1, o + 16);
    _mm512_mask_storeu_ps(o, m0, _mm512_add_ps(o0, lo));
    _mm512_mask_storeu_ps(o + 16, m1, _mm512_add_ps(o1, hi));
  }
}

QV_AVX512 void MixSend(const f32* x0, const f32* x1, bool two, u32 n, f32 gain, float* send) {
  const __m512 vg = _mm512_set1_ps(gain);
  const __m512 half = _mm512_set1_ps(0.5f);
  for (u32 q = 0; q < n; q += 16) {
    const __mmask16 m = FirstLanes(n - q);
    const __m512 a = _mm512_loadu_ps(x0 + q);
    const __m512 mono = two ? _mm512_mul_ps(_mm512_add_ps(a, _mm512_loadu_ps(x1 + q)), half) : a;
    const __m512 add = _mm512_mul_ps(mono, vg);
    if (n - q >= 16) {
      _mm512_storeu_ps(send + q, _mm512_add_ps(_mm512_loadu_ps(send + q), add));
    } else {
      _mm512_mask_storeu_ps(send + q, m, _mm512_add_ps(_mm512_maskz_loadu_ps(m, send + q), add));
    }
  }
}

}  // namespace qv::dsound::wide

#pragma GCC diagnostic pop

namespace qv::dsound::wide::avx2 {
namespace {

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256 Lerp8(__m256 s, __m256 t, __m256 f) {
  return _mm256_add_ps(s, _mm256_mul_ps(_mm256_sub_ps(t, s), f));
}

f32 SampleAt(const u8* at) {
  s16 v;
  std::memcpy(&v, at, sizeof v);
  return static_cast<f32>(v) / 32768.0f;
}

QV_AVX2 void ConvertOne(const u8* span, u32 n, f32* c0) {
  const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
  u32 j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span + 2 * j));
    _mm256_storeu_ps(c0 + j, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(s)), scale));
  }
  for (; j < n; ++j) c0[j] = SampleAt(span + 2 * j);
}

QV_AVX2 void ConvertTwo(const u8* span, u32 n, f32* c0, f32* c1) {
  const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
  u32 j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span + 4 * j));
    const __m256i low = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
    _mm256_storeu_ps(c0 + j, _mm256_mul_ps(_mm256_cvtepi32_ps(low), scale));
    _mm256_storeu_ps(c1 + j, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(w, 16)), scale));
  }
  for (; j < n; ++j) {
    c0[j] = SampleAt(span + 4 * j);
    c1[j] = SampleAt(span + 4 * j + 2);
  }
}

// A sample and the next of 8 frames: within a window of 16 floats two permutes of each
// half and a blend, else a gather from the floats.
QV_AVX2 inline void Pick(const f32* c, u32 j0, bool window, __m256i j, __m256& s, __m256& t) {
  const __m256i one = _mm256_set1_epi32(1);
  if (window) {
    const __m256 lo = _mm256_loadu_ps(c + j0);
    const __m256 hi = _mm256_loadu_ps(c + j0 + 8);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i at = _mm256_sub_epi32(j, _mm256_set1_epi32(static_cast<int>(j0)));
    const __m256i next = _mm256_add_epi32(at, one);
    s = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo, at), _mm256_permutevar8x32_ps(hi, at),
                         _mm256_castsi256_ps(_mm256_cmpgt_epi32(at, seven)));
    t = _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo, next), _mm256_permutevar8x32_ps(hi, next),
                         _mm256_castsi256_ps(_mm256_cmpgt_epi32(next, seven)));
  } else {
    s = _mm256_i32gather_ps(c, j, 4);
    t = _mm256_i32gather_ps(c, _mm256_add_epi32(j, one), 4);
  }
}

template <bool kTwo>
QV_AVX2 void InterpolateChannels(const u32* frame, const f32* fraction, u32 count, const u8* span,
                                 u32 span_frames, f32* x0, f32* x1) {
  SpanFloats& floats = Floats();
  if constexpr (kTwo) {
    ConvertTwo(span, span_frames, floats.c0, floats.c1);
  } else {
    ConvertOne(span, span_frames, floats.c0);
  }
  const u32 first = frame[0];
  const __m256i base = _mm256_set1_epi32(static_cast<int>(first));
  for (u32 q = 0; q < count; q += 8) {
    const __m256i j =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + q)), base);
    const u32 j0 = frame[q] - first;
    const bool window = frame[q + 7] - frame[q] < 15;
    const __m256 f = _mm256_loadu_ps(fraction + q);
    __m256 s, t;
    Pick(floats.c0, j0, window, j, s, t);
    _mm256_storeu_ps(x0 + q, Lerp8(s, t, f));
    if constexpr (kTwo) {
      Pick(floats.c1, j0, window, j, s, t);
      _mm256_storeu_ps(x1 + q, Lerp8(s, t, f));
    }
  }
}

}  // namespace

namespace {

QV_AVX2 inline void StorePositions(u32* frame, f32* fraction, __m256d x) {
  const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(frame), _mm256_cvttpd_epi32(x));
  _mm_storeu_ps(fraction, _mm256_cvtpd_ps(_mm256_sub_pd(x, whole)));
}

}  // namespace

// The positions lie in one binade, where at + k d and each step of a multiple of d from
// another are the same exact number: four chains of sums, each waiting on itself only, two
// stored for each eight frames. They are positive, so truncation is floor.
QV_AVX2 void FillPositions(u32* frame, f32* fraction, f64 at, f64 d, u32 n) {
  const __m256d step = _mm256_set1_pd(16.0 * d);
  const __m256d start = _mm256_set1_pd(at);
  const __m256d vd = _mm256_set1_pd(d);
  __m256d p0 = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), vd));
  __m256d p1 = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(4.0, 5.0, 6.0, 7.0), vd));
  __m256d p2 = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(8.0, 9.0, 10.0, 11.0), vd));
  __m256d p3 = _mm256_add_pd(start, _mm256_mul_pd(_mm256_setr_pd(12.0, 13.0, 14.0, 15.0), vd));
  for (u32 q = 0; q < n; q += 16) {
    StorePositions(frame + q, fraction + q, p0);
    StorePositions(frame + q + 4, fraction + q + 4, p1);
    if (q + 8 < n) {
      StorePositions(frame + q + 8, fraction + q + 8, p2);
      StorePositions(frame + q + 12, fraction + q + 12, p3);
    }
    p0 = _mm256_add_pd(p0, step);
    p1 = _mm256_add_pd(p1, step);
    p2 = _mm256_add_pd(p2, step);
    p3 = _mm256_add_pd(p3, step);
  }
}

void Interpolate(const u32* frame, const f32* fraction, u32 count, const u8* span, u32 span_frames,
                 f32* x0, f32* x1) {
  if (x1 == nullptr)
    return InterpolateChannels<false>(frame, fraction, count, span, span_frames, x0, x1);
  InterpolateChannels<true>(frame, fraction, count, span, span_frames, x0, x1);
}

QV_AVX2 void MixDry(const f32* x0, const f32* x1, u32 n, const f32* g, float* stereo) {
  const __m256 g0 = _mm256_set1_ps(g[0]), g1 = _mm256_set1_ps(g[1]);
  const __m256 g2 = _mm256_set1_ps(g[2]), g3 = _mm256_set1_ps(g[3]);
  u32 q = 0;
  for (; q + 8 <= n; q += 8) {
    const __m256 a = _mm256_loadu_ps(x0 + q);
    const __m256 b = _mm256_loadu_ps(x1 + q);
    const __m256 left = _mm256_add_ps(_mm256_mul_ps(a, g0), _mm256_mul_ps(b, g2));
    const __m256 right = _mm256_add_ps(_mm256_mul_ps(a, g1), _mm256_mul_ps(b, g3));
    // Pairs within each 128-bit half, then the halves put in order.
    const __m256 lo = _mm256_unpacklo_ps(left, right);
    const __m256 hi = _mm256_unpackhi_ps(left, right);
    float* o = stereo + 2 * q;
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permute2f128_ps(lo, hi, 0x20)));
    _mm256_storeu_ps(o + 8,
                     _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
  }
  for (; q < n; ++q) {
    stereo[2 * q] += x0[q] * g[0] + x1[q] * g[2];
    stereo[2 * q + 1] += x0[q] * g[1] + x1[q] * g[3];
  }
}

QV_AVX2 void MixSend(const f32* x0, const f32* x1, bool two, u32 n, f32 gain, float* send) {
  const __m256 vg = _mm256_set1_ps(gain);
  const __m256 half = _mm256_set1_ps(0.5f);
  u32 q = 0;
  for (; q + 8 <= n; q += 8) {
    const __m256 a = _mm256_loadu_ps(x0 + q);
    const __m256 mono = two ? _mm256_mul_ps(_mm256_add_ps(a, _mm256_loadu_ps(x1 + q)), half) : a;
    _mm256_storeu_ps(send + q, _mm256_add_ps(_mm256_loadu_ps(send + q), _mm256_mul_ps(mono, vg)));
  }
  for (; q < n; ++q) send[q] += (two ? (x0[q] + x1[q]) * 0.5f : x0[q]) * gain;
}

namespace {

// A 16-bit sample v in the low 16 bits of a lane (the rest zero) as the float v / 32768: with
// its top bit flipped, v + 32768 is the fraction of 256 + (v + 32768) 2^-15, and 257 off that
// leaves v 2^-15 exactly (the same number the conversion and the product give, by a shorter
// chain).
QV_AVX2 inline __m256 SampleFloats(__m256i low16) {
  const __m256i shifted = _mm256_xor_si256(low16, _mm256_set1_epi32(0x43808000));
  return _mm256_sub_ps(_mm256_castsi256_ps(shifted), _mm256_set1_ps(257.0f));
}

QV_AVX2 inline __m256 LowFloats(__m256i w) {
  return SampleFloats(_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF)));
}

QV_AVX2 inline __m256 HighFloats(__m256i w) {
  return SampleFloats(_mm256_srli_epi32(w, 16));
}

// Eight 16-bit samples.
QV_AVX2 inline __m256 EightFloats(__m128i samples) {
  return SampleFloats(_mm256_cvtepu16_epi32(samples));
}

// The samples of channel 0 (and 1) of the 16 frames from j0, as floats in two vectors each:
// read where they lie, no store between.
template <bool kTwo>
QV_AVX2 inline void WindowFloats(const u8* span, u32 j0, __m256& lo0, __m256& hi0, __m256& lo1,
                                 __m256& hi1) {
  if constexpr (kTwo) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span + 4 * j0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span + 4 * j0 + 32));
    lo0 = LowFloats(a);
    hi0 = LowFloats(b);
    lo1 = HighFloats(a);
    hi1 = HighFloats(b);
  } else {
    lo0 = EightFloats(_mm_loadu_si128(reinterpret_cast<const __m128i*>(span + 2 * j0)));
    hi0 = EightFloats(_mm_loadu_si128(reinterpret_cast<const __m128i*>(span + 2 * j0 + 16)));
    lo1 = lo0;
    hi1 = hi0;
  }
}

// Lanes `at` of the 16 floats lo, hi (each index below 16).
QV_AVX2 inline __m256 PickWindow(__m256 lo, __m256 hi, __m256i at) {
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo, at), _mm256_permutevar8x32_ps(hi, at),
                          _mm256_castsi256_ps(_mm256_cmpgt_epi32(at, _mm256_set1_epi32(7))));
}

template <bool kTwo, bool kSend, bool kOneGain = false>
QV_AVX2 void InterpolateAndMixAs(const u32* frame, const f32* fraction, u32 count, const u8* span,
                                 u32 span_frames, const f32* g, float* stereo, f32 send_gain,
                                 float* send) {
  const __m256 g0 = _mm256_set1_ps(g[0]), g1 = _mm256_set1_ps(g[1]);
  const __m256 g2 = _mm256_set1_ps(g[2]), g3 = _mm256_set1_ps(g[3]);
  const __m256 vsend = _mm256_set1_ps(send_gain);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i one = _mm256_set1_epi32(1);
  const u32 first = frame[0];
  const __m256i base = _mm256_set1_epi32(static_cast<int>(first));
  for (u32 q = 0; q < count; q += 8) {
    const __m256i j =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + q)), base);
    const u32 j0 = frame[q] - first;
    const __m256 f = _mm256_loadu_ps(fraction + q);
    __m256 s0, t0, s1, t1;
    const u32 reach = frame[q + 7] - frame[q];
    // Each frame's place among the eight from the first, without a trip through a scalar.
    const __m256i within = _mm256_sub_epi32(j, _mm256_broadcastd_epi32(_mm256_castsi256_si128(j)));
    if (reach < 7 && j0 + 8 <= span_frames) {
      // A step below about 0.86: the eight frames and their next samples within 8.
      const __m256i at = within;
      const __m256i next = _mm256_add_epi32(at, one);
      __m256 c0, c1;
      if constexpr (kTwo) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span + 4 * j0));
        c0 = LowFloats(w);
        c1 = HighFloats(w);
      } else {
        c0 = EightFloats(_mm_loadu_si128(reinterpret_cast<const __m128i*>(span + 2 * j0)));
        c1 = c0;
      }
      s0 = _mm256_permutevar8x32_ps(c0, at);
      t0 = _mm256_permutevar8x32_ps(c0, next);
      if constexpr (kTwo) {
        s1 = _mm256_permutevar8x32_ps(c1, at);
        t1 = _mm256_permutevar8x32_ps(c1, next);
      }
    } else if (reach < 15 && j0 + 16 <= span_frames) {
      __m256 lo0, hi0, lo1, hi1;
      WindowFloats<kTwo>(span, j0, lo0, hi0, lo1, hi1);
      const __m256i at = within;
      const __m256i next = _mm256_add_epi32(at, one);
      s0 = PickWindow(lo0, hi0, at);
      t0 = PickWindow(lo0, hi0, next);
      if constexpr (kTwo) {
        s1 = PickWindow(lo1, hi1, at);
        t1 = PickWindow(lo1, hi1, next);
      }
    } else if constexpr (kTwo) {
      // A frame's 4 bytes hold both its samples; the next frame's lie after them.
      const int* words = reinterpret_cast<const int*>(span);
      const __m256i a = _mm256_i32gather_epi32(words, j, 4);
      const __m256i b = _mm256_i32gather_epi32(words, _mm256_add_epi32(j, one), 4);
      s0 = LowFloats(a);
      t0 = LowFloats(b);
      s1 = HighFloats(a);
      t1 = HighFloats(b);
    } else {
      // The 4 bytes at a frame hold its sample and the next.
      const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(span), j, 2);
      s0 = LowFloats(w);
      t0 = HighFloats(w);
    }
    const __m256 x0 = Lerp8(s0, t0, f);
    const __m256 x1 = kTwo ? Lerp8(s1, t1, f) : x0;
    __m256 left, right;
    if constexpr (kOneGain) {
      left = _mm256_mul_ps(x0, g0);
      right = _mm256_mul_ps(x1, kTwo ? g3 : g1);
    } else {
      left = _mm256_add_ps(_mm256_mul_ps(x0, g0), _mm256_mul_ps(x1, g2));
      right = _mm256_add_ps(_mm256_mul_ps(x0, g1), _mm256_mul_ps(x1, g3));
    }
    __m256 add_send = x0;
    if constexpr (kSend) {
      const __m256 mono = kTwo ? _mm256_mul_ps(_mm256_add_ps(x0, x1), half) : x0;
      add_send = _mm256_mul_ps(mono, vsend);
    }
    float* o = stereo + 2 * q;
    if (count - q >= 8) {
      // Pairs within each 128-bit half, then the halves put in order.
      const __m256 lo = _mm256_unpacklo_ps(left, right);
      const __m256 hi = _mm256_unpackhi_ps(left, right);
      _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permute2f128_ps(lo, hi, 0x20)));
      _mm256_storeu_ps(o + 8,
                       _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
      if constexpr (kSend) {
        _mm256_storeu_ps(send + q, _mm256_add_ps(_mm256_loadu_ps(send + q), add_send));
      }
    } else {
      alignas(32) f32 l[8], r[8], a[8];
      _mm256_store_ps(l, left);
      _mm256_store_ps(r, right);
      _mm256_store_ps(a, add_send);
      for (u32 k = 0; k < count - q; ++k) {
        o[2 * k] += l[k];
        o[2 * k + 1] += r[k];
        if constexpr (kSend) send[q + k] += a[k];
      }
    }
  }
}

}  // namespace

// The one pass built for a voice's kind, with the send when there is one.
template <bool kTwo, bool kOneGain>
void InterpolateAndMixKind(const u32* frame, const f32* fraction, u32 count, const u8* span,
                           u32 span_frames, const f32* g, float* stereo, f32 send_gain,
                           float* send) {
  if (send != nullptr) {
    return InterpolateAndMixAs<kTwo, true, kOneGain>(frame, fraction, count, span, span_frames, g,
                                                     stereo, send_gain, send);
  }
  InterpolateAndMixAs<kTwo, false, kOneGain>(frame, fraction, count, span, span_frames, g, stereo,
                                             send_gain, send);
}

void InterpolateAndMix(const u32* frame, const f32* fraction, u32 count, const u8* span,
                       u32 span_frames, bool two, const f32* g, float* stereo, f32 send_gain,
                       float* send) {
  if (two) {
    // Each channel heard on its own side only: x0 g0 + x1 g2 with g2 a zero differs from x0 g0
    // at most in the sign of a zero, and a zero of either sign added to a mix that holds no
    // -0 leaves it as it was.
    if (g[1] == 0.0f && g[2] == 0.0f) {
      return InterpolateAndMixKind<true, true>(frame, fraction, count, span, span_frames, g, stereo,
                                               send_gain, send);
    }
    return InterpolateAndMixKind<true, false>(frame, fraction, count, span, span_frames, g, stereo,
                                              send_gain, send);
  }
  // One channel heard through its own gains only: x g0 + x g2, with g2 a zero of g0's sign
  // (so x g2 a zero of x g0's sign), is x g0 bit for bit; the same on the right.
  const auto zero_of_sign = [](f32 zero, f32 of) {
    return zero == 0.0f && std::signbit(zero) == std::signbit(of);
  };
  if (zero_of_sign(g[2], g[0]) && zero_of_sign(g[3], g[1])) {
    return InterpolateAndMixKind<false, true>(frame, fraction, count, span, span_frames, g, stereo,
                                              send_gain, send);
  }
  InterpolateAndMixKind<false, false>(frame, fraction, count, span, span_frames, g, stereo,
                                      send_gain, send);
}

}  // namespace qv::dsound::wide::avx2

#undef QV_AVX512
#undef QV_AVX2
