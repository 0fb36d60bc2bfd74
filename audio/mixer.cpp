#include "audio/mixer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include "audio/dsound_state.h"
#include "audio/mixer_report.h"
#include "audio/mixer_wide.h"
#include "audio/packets.h"
#include "audio/sample_reader.h"
#include "audio/voice_gains.h"
#include "base/vector_paths.h"
#include "runtime/cpu.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

constexpr u32 kFlushToZero = 0x8000;
constexpr u32 kDenormalsAreZero = 0x0040;
constexpr f32 kClipKnee = 0.8f;
constexpr f32 kClipRange = 0.2f;

struct VoiceMix {
  std::array<f32, 4> g{};
  std::array<f32, 8> sg{};
  f32 send = 0;
  f64 step = 1;
};

struct PlannedVoice {
  Voice* voice = nullptr;
  u32 handle = 0;
  VoiceMix mix;
};

struct MixState {
  audio::I3dl2Reverb reverb{kMixRate};
  bool room_set = false;
  std::vector<float> send;
  std::vector<PlannedVoice> planned;
  OutputMeters meters;
};

MixState& State() {
  static auto* state = new MixState();
  return *state;
}

// Made at start, as the voice map is: the first block never pays for the reverb's rings.
[[maybe_unused]] const bool kMadeAtStart = (State(), true);

// A reverb tail decays into denormals that cost many times a normal sample; the lockstep
// scheduler resets MXCSR at every turn, so each block sets and restores it.
class FlushDenormals final {
 public:
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~FlushDenormals() { _mm_setcsr(saved_); }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  u32 saved_;
};

// A PCM frame starts at its block alignment, but the samples read of it (the first two
// channels) may reach further when the game's alignment is narrower than they are: then
// the last frames count only while those samples lie inside the bytes.
u64 Frames(const Voice& v, u64 bytes) {
  if (v.format_tag == kFormatXboxAdpcm) {
    return bytes / (u64{kAdpcmBlockBytesPerChannel} * std::max<u16>(v.channels, 1)) *
           kAdpcmFramesPerBlock;
  }
  const u64 align = std::max<u16>(v.block_align, 1);
  const u64 read = u64{v.channels != 1 ? 2u : 1u} * (v.bits_per_sample == 8 ? 1u : 2u);
  if (read <= align) return bytes / align;
  return bytes < read ? 0 : (bytes - read) / align + 1;
}

s64 Whole(f64 position) {
  return cpu::TruncateToInt<s64>(position);
}

f32 FiniteOr0(f32 v) {
  return std::isfinite(v) ? v : 0.0f;
}

f32 SendGain(const Voice& v, bool reverb_active) {
  if (!reverb_active) return 0.0f;
  const u32 count = std::min<u32>(v.bin_count, kMaxBins);
  const bool sends =
      std::find(v.bins.begin(), v.bins.begin() + count, kReverbSendBin) != v.bins.begin() + count;
  if (!sends) return 0.0f;
  return FiniteOr0(BinGain(v.bin_volume[kReverbSendBin]) * FiniteOr0(v.volume) *
                   FiniteOr0(v.headroom));
}

void RaisePeak(std::atomic<f32>& peak, f32 value) {
  f32 seen = peak.load();
  while (value > seen && !peak.compare_exchange_weak(seen, value)) {
  }
}

// Where the current and next samples of a frame are read.
struct Taps {
  u32 data = 0;
  u32 frame = 0;
  u32 next_data = 0;
  u32 next_frame = 0;
  friend bool operator==(const Taps&, const Taps&) = default;
};

// The samples of the last taps read: a step below 1 reads the same pair again and a step
// of 1 moves the next sample to the current one, so most frames read one sample or none,
// and an ADPCM block boundary does not decode the two blocks by turns.
struct HeldSamples {
  Taps at;
  bool valid = false;
  f32 s0 = 0;
  f32 s1 = 0;
  f32 t0 = 0;
  f32 t1 = 0;
};

// The run loops' vector forms.
enum class Wide { kNone, kAvx2, kAvx512 };

struct MixTarget {
  float* stereo;
  float* surround;
  float* send;
  bool stats;
  Wide wide;
  DumpRecord* stream_dump = nullptr;  // a two-channel stream's source sound
  float* group = nullptr;             // a buffer's contribution to its group's dump
};

// The readers the loops are made for, each giving what ReadSample gives for its format.
// PCM reads in place are cheaper than remembering them; ADPCM keeps its held samples.
struct Pcm16Source {
  static constexpr bool kHolds = false;
  static f32 Read(const u8* mem, Voice& v, u32 data, u32 frame, u32 c) {
    return static_cast<f32>(Load<s16>(mem, data + frame * v.block_align + 2 * c)) / 32768.0f;
  }
};

struct Pcm8Source {
  static constexpr bool kHolds = false;
  static f32 Read(const u8* mem, Voice& v, u32 data, u32 frame, u32 c) {
    const u32 address = data + frame * v.block_align + c;
    return static_cast<f32>(static_cast<s32>(Load<u8>(mem, address)) - 128) / 128.0f;
  }
};

// At most 8 channels (more read silence through the generic source).
struct AdpcmSource {
  static constexpr bool kHolds = true;
  static f32 Read(const u8* /*mem*/, Voice& v, u32 data, u32 frame, u32 c) {
    const u32 n = v.channels;
    const u32 block = data + (frame / kAdpcmFramesPerBlock) * kAdpcmBlockBytesPerChannel * n;
    if (block != v.adpcm_block) DecodeAdpcmBlock(v, block);
    return static_cast<f32>(v.adpcm_cache[(frame % kAdpcmFramesPerBlock) * n + c]) / 32768.0f;
  }
};

struct AnySource {
  static constexpr bool kHolds = true;
  static f32 Read(const u8* /*mem*/, Voice& v, u32 data, u32 frame, u32 c) {
    return ReadSample(v, data, frame, static_cast<int>(c));
  }
};

// Truncation as the console converts: the common in-range case without the call.
[[gnu::always_inline]] inline s64 WholeFrames(f64 position) {
  if (position >= 0.0 && position < 9.2e18) return static_cast<s64>(position);
  return Whole(position);
}

template <class Source, bool kTwo>
[[gnu::always_inline]] inline void ReadTaps(const u8* mem, Voice& v, const Taps& at,
                                            HeldSamples& held) {
  if constexpr (!Source::kHolds) {
    held.s0 = Source::Read(mem, v, at.data, at.frame, 0);
    held.t0 = Source::Read(mem, v, at.next_data, at.next_frame, 0);
    if constexpr (kTwo) {
      held.s1 = Source::Read(mem, v, at.data, at.frame, 1);
      held.t1 = Source::Read(mem, v, at.next_data, at.next_frame, 1);
    }
  } else {
    if (held.valid && held.at == at) return;
    if (held.valid && held.at.next_data == at.data && held.at.next_frame == at.frame) {
      held.s0 = held.t0;
      held.s1 = held.t1;
    } else {
      held.s0 = Source::Read(mem, v, at.data, at.frame, 0);
      if constexpr (kTwo) held.s1 = Source::Read(mem, v, at.data, at.frame, 1);
    }
    held.t0 = Source::Read(mem, v, at.next_data, at.next_frame, 0);
    if constexpr (kTwo) held.t1 = Source::Read(mem, v, at.next_data, at.next_frame, 1);
    held.at = at;
    held.valid = true;
  }
}

template <class Source, bool kTwo, bool kSend>
[[gnu::always_inline]] inline void MixFrame(const u8* mem, Voice& v, const Taps& at, f32 fraction,
                                            const VoiceMix& m, const MixTarget& out, u32 i,
                                            HeldSamples& held) {
  ReadTaps<Source, kTwo>(mem, v, at, held);
  const f32 x0 = held.s0 + (held.t0 - held.s0) * fraction;
  const f32 x1 = kTwo ? held.s1 + (held.t1 - held.s1) * fraction : x0;
  const f32 left = x0 * m.g[0] + x1 * m.g[2];
  const f32 right = x0 * m.g[1] + x1 * m.g[3];
  out.stereo[2 * i] += left;
  out.stereo[2 * i + 1] += right;
  if (out.stream_dump != nullptr) WriteDumpFrame(*out.stream_dump, x0, x1);
  if (out.group != nullptr) {
    out.group[2 * i] += left;
    out.group[2 * i + 1] += right;
  }
  if (out.stats) {
    v.source_peak = std::max({v.source_peak, std::fabs(x0), std::fabs(x1)});
    v.output_peak = std::max({v.output_peak, std::fabs(left), std::fabs(right)});
  }
  if (out.surround != nullptr) {
    for (u32 k = 0; k < 4; ++k) out.surround[4 * i + k] += x0 * m.sg[k] + x1 * m.sg[4 + k];
  }
  if constexpr (kSend) {
    const f32 mono = v.channels >= 2 ? (x0 + x1) * 0.5f : x0;
    out.send[i] += mono * m.send;
  }
}

// A run: frames of one block whose current and next samples both lie before the region's
// end, read and mixed in passes the compiler can keep in registers and vectors.
constexpr u32 kRunFrames = 512;
// A run reads at most this many frames of its span (a faster voice takes shorter runs).
constexpr u32 kRunSpan = wide::kMaxSpan;

// The most ADPCM blocks a run's span touches.
constexpr u32 kSpanBlocks = kRunSpan / kAdpcmFramesPerBlock + 2;

// Room for the wide loops' last vector past the count.
constexpr u32 kRunRoom = kRunFrames + 16;

struct Run {
  std::array<u32, kRunRoom> frame;
  std::array<f32, kRunRoom> fraction;
  std::array<f32, kRunRoom> x0;
  std::array<f32, kRunRoom> x1;
  u32 count = 0;
};

// Four frames at a time, each sum formed as the frame-by-frame loop forms it.
void MixDryPlain(const f32* __restrict x0, const f32* __restrict x1, u32 n,
                 const std::array<f32, 4>& g, float* __restrict stereo) {
  const f32 g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];
  const __m128 vg0 = _mm_set1_ps(g0), vg1 = _mm_set1_ps(g1);
  const __m128 vg2 = _mm_set1_ps(g2), vg3 = _mm_set1_ps(g3);
  u32 q = 0;
  for (; q + 4 <= n; q += 4) {
    const __m128 a = _mm_loadu_ps(x0 + q);
    const __m128 b = _mm_loadu_ps(x1 + q);
    const __m128 left = _mm_add_ps(_mm_mul_ps(a, vg0), _mm_mul_ps(b, vg2));
    const __m128 right = _mm_add_ps(_mm_mul_ps(a, vg1), _mm_mul_ps(b, vg3));
    float* o = stereo + 2 * q;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(left, right)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(left, right)));
  }
  for (; q < n; ++q) {
    stereo[2 * q] += x0[q] * g0 + x1[q] * g2;
    stereo[2 * q + 1] += x0[q] * g1 + x1[q] * g3;
  }
}

template <bool kTwo, bool kSend>
void MixRun(Voice& v, Run& run, const VoiceMix& m, const MixTarget& out, u32 first) {
  const u32 n = run.count;
  float* __restrict stereo = out.stereo + 2 * u64{first};
  const f32* __restrict x0 = run.x0.data();
  const f32* __restrict x1 = kTwo ? run.x1.data() : run.x0.data();
  const f32 g0 = m.g[0], g1 = m.g[1], g2 = m.g[2], g3 = m.g[3];
  if (out.wide == Wide::kAvx512) {
    wide::MixDry(x0, x1, n, m.g.data(), stereo);
    if constexpr (kSend) wide::MixSend(x0, x1, v.channels >= 2, n, m.send, out.send + first);
  } else if (out.wide == Wide::kAvx2) {
    wide::avx2::MixDry(x0, x1, n, m.g.data(), stereo);
    if constexpr (kSend) {
      wide::avx2::MixSend(x0, x1, v.channels >= 2, n, m.send, out.send + first);
    }
  } else {
    MixDryPlain(x0, x1, n, m.g, stereo);
    if constexpr (kSend) {
      float* __restrict send = out.send + first;
      const f32 gain = m.send;
      if (v.channels >= 2) {
        for (u32 k = 0; k < n; ++k) send[k] += (x0[k] + x1[k]) * 0.5f * gain;
      } else {
        for (u32 k = 0; k < n; ++k) send[k] += x0[k] * gain;
      }
    }
  }
  if (out.group != nullptr) {
    float* group = out.group + 2 * u64{first};
    for (u32 k = 0; k < n; ++k) {
      group[2 * k] += x0[k] * g0 + x1[k] * g2;
      group[2 * k + 1] += x0[k] * g1 + x1[k] * g3;
    }
  }
  if (out.stats) {
    for (u32 k = 0; k < n; ++k) {
      v.source_peak = std::max({v.source_peak, std::fabs(x0[k]), std::fabs(x1[k])});
      v.output_peak = std::max(
          {v.output_peak, std::fabs(x0[k] * g0 + x1[k] * g2), std::fabs(x0[k] * g1 + x1[k] * g3)});
    }
  }
  if (out.surround != nullptr) {
    float* __restrict surround = out.surround + 4 * u64{first};
    const __m128 sa = _mm_loadu_ps(m.sg.data());
    const __m128 sb = _mm_loadu_ps(m.sg.data() + 4);
    for (u32 j = 0; j < n; ++j) {
      const __m128 add =
          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x0[j]), sa), _mm_mul_ps(_mm_set1_ps(x1[j]), sb));
      _mm_storeu_ps(surround + 4 * j, _mm_add_ps(_mm_loadu_ps(surround + 4 * j), add));
    }
  }
}

// Positions 2^31 and above take the frame-by-frame step (a frame number is then no s32).
constexpr f64 kFastPositions = 2147483648.0;

u64 Bits(f64 x) {
  return std::bit_cast<u64>(x);
}

// Within one binade [2^e, 2^(e+1)) every double is a whole number of one unit, and a sum of
// one of them and the step is that number plus a count of units that does not change once
// a first sum inside the binade has settled any tie to even. So there the sums are the
// first plus n times that difference, exactly, with no chain of additions to wait on.
bool SameBinade(f64 a, f64 b) {
  return a >= 1.0 && b >= 1.0 && (Bits(a) >> 52) == (Bits(b) >> 52);
}

f64 BinadeTop(f64 x) {
  return std::bit_cast<f64>((Bits(x) & 0xFFF0000000000000ull) + (u64{1} << 52));
}

// How many of at, at + d, at + 2d, ... lie below `bound`, at most `most`; all of them exact.
u32 FramesBelow(f64 at, f64 d, f64 bound, u32 most) {
  if (!(at < bound)) return 0;
  if (d == 0.0) return most;
  f64 estimate = std::ceil((bound - at) / d);
  u32 n = estimate >= static_cast<f64>(most) ? most : static_cast<u32>(std::max(estimate, 0.0));
  while (n > 0 && at + static_cast<f64>(n - 1) * d >= bound) --n;
  while (n < most && at + static_cast<f64>(n) * d < bound) ++n;
  return n;
}

// Fills the run's frames and fractions from `at` as the frame-by-frame sums would, up to
// the first frame whose next sample is not the following one or that leaves the span;
// gives the position after the run's last frame.
f64 BuildRun(Run& run, f64 at, f64 step, u64 end, u32 limit, Wide wide) {
  u32 count = 0;
  u32 first = 0;
  u32 settled = 0;  // the latest sums whose operand and result shared a binade
  f64 previous = 0;
  while (count < limit) {
    if (settled >= 2 && at < kFastPositions) {
      const f64 d = at - previous;
      const u32 from = count == 0 ? static_cast<u32>(at) : first;
      const f64 bound = std::min(
          {BinadeTop(at), static_cast<f64>(end) - 1.0, static_cast<f64>(from) + (kRunSpan - 1)});
      const u32 n = FramesBelow(at, d, bound, limit - count);
      if (n > 0) {
        if (count == 0) first = from;
        u32* __restrict frame = run.frame.data() + count;
        f32* __restrict fraction = run.fraction.data() + count;
        if (wide == Wide::kAvx512) {
          wide::FillPositions(frame, fraction, at, d, n);
        } else if (wide == Wide::kAvx2) {
          wide::avx2::FillPositions(frame, fraction, at, d, n);
        } else {
          for (s32 k = 0; k < static_cast<s32>(n); ++k) {
            const f64 x = at + static_cast<f64>(k) * d;
            const s32 p = static_cast<s32>(x);
            frame[k] = static_cast<u32>(p);
            fraction[k] = static_cast<f32>(x - static_cast<f64>(p));
          }
        }
        count += n;
        previous = at + static_cast<f64>(n - 1) * d;
        at = previous + step;
        settled = SameBinade(previous, at) ? settled + 1 : 0;
        continue;
      }
    }
    const s64 p = WholeFrames(at);
    if (p < 0 || static_cast<u64>(p) + 1 >= end) break;
    if (count == 0) {
      first = static_cast<u32>(p);
    } else if (static_cast<u64>(p) + 2 - first > kRunSpan) {
      break;
    }
    run.frame[count] = static_cast<u32>(p);
    run.fraction[count] = static_cast<f32>(at - static_cast<f64>(p));
    ++count;
    previous = at;
    at += step;
    settled = SameBinade(previous, at) ? settled + 1 : 0;
  }
  run.count = count;
  return at;
}

// The samples of channels 0 and 1 of the run's span as 16-bit values, the two channels
// side by side when kTwo: 8-bit PCM scaled by 256, which keeps every float it gives.
template <class Source, bool kTwo>
const u8* SpanSamples(const u8* mem, Voice& v, u32 base, u32 first, u32 span) {
  static thread_local std::array<s16, 2 * kRunSpan + 2> samples;
  constexpr u32 kWidth = kTwo ? 2 : 1;
  if constexpr (std::is_same_v<Source, AdpcmSource>) {
    // Each block of the span decoded once, frames in order, so the voice's cache is read
    // where it holds a block and left holding the span's last.
    const u32 n = v.channels;
    const u32 block_bytes = kAdpcmBlockBytesPerChannel * n;
    const u32 first_block = first / kAdpcmFramesPerBlock;
    const u32 blocks = (first + span - 1) / kAdpcmFramesPerBlock - first_block + 1;
    std::array<const s16*, kSpanBlocks> from;
    std::fill_n(from.begin(), blocks, nullptr);
    if (n <= 2 && blocks > 1) {
      // The blocks the cache does not hold decoded side by side.
      static thread_local std::array<s16, kSpanBlocks * kAdpcmBlockSamples * 2> decoded;
      std::array<u32, kSpanBlocks> wanted;
      u32 count = 0;
      for (u32 b = 0; b < blocks; ++b) {
        const u32 block = base + (first_block + b) * block_bytes;  // wraps at 4 GB
        if (block == v.adpcm_block) {
          from[b] = v.adpcm_cache.data();
        } else {
          from[b] = decoded.data() + count * kAdpcmBlockSamples * n;
          wanted[count++] = block;
        }
      }
      DecodeAdpcmBlocks(n, wanted.data(), count, decoded.data());
    }
    for (u32 j = 0; j < span;) {
      const u32 frame = first + j;
      const u32 b = frame / kAdpcmFramesPerBlock - first_block;
      const s16* block_samples = from[b];
      if (block_samples == nullptr) {
        const u32 block = base + (frame / kAdpcmFramesPerBlock) * block_bytes;
        if (block != v.adpcm_block) DecodeAdpcmBlock(v, block);
        block_samples = v.adpcm_cache.data();
      }
      const u32 in_block = frame % kAdpcmFramesPerBlock;
      const u32 take = std::min(kAdpcmFramesPerBlock - in_block, span - j);
      const s16* cache = block_samples + in_block * n;
      if (n == kWidth && take == kAdpcmFramesPerBlock) {
        // A whole block, the usual case: a copy of a size known here, not one of any size.
        std::memcpy(samples.data() + kWidth * j, cache,
                    sizeof(s16) * kWidth * kAdpcmFramesPerBlock);
      } else if (n == kWidth) {
        std::memcpy(samples.data() + kWidth * j, cache, sizeof(s16) * kWidth * take);
      } else {
        for (u32 t = 0; t < take; ++t) {
          samples[kWidth * (j + t)] = cache[t * n];
          if constexpr (kTwo) samples[2 * (j + t) + 1] = cache[t * n + 1];
        }
      }
      j += take;
    }
    const s16* last = from[blocks - 1];
    if (last != nullptr && last != v.adpcm_cache.data()) {
      std::memcpy(v.adpcm_cache.data(), last, sizeof(s16) * kAdpcmBlockSamples * n);
      v.adpcm_block = base + (first_block + blocks - 1) * block_bytes;
    }
  } else if constexpr (std::is_same_v<Source, Pcm16Source>) {
    const u32 from = base + first * v.block_align;
    // The usual mono and stereo layouts are read where they lie.
    if (v.block_align == 2 * kWidth && InSpace(from, u64{span} * v.block_align)) return mem + from;
    for (u32 j = 0; j < span; ++j) {
      const u32 frame = base + (first + j) * v.block_align;  // wraps at 4 GB
      samples[kWidth * j] = Load<s16>(mem, frame);
      if constexpr (kTwo) samples[2 * j + 1] = Load<s16>(mem, frame + 2);
    }
  } else {
    for (u32 j = 0; j < span; ++j) {
      const u32 frame = base + (first + j) * v.block_align;
      samples[kWidth * j] = static_cast<s16>((static_cast<s32>(Load<u8>(mem, frame)) - 128) * 256);
      if constexpr (kTwo) {
        samples[2 * j + 1] =
            static_cast<s16>((static_cast<s32>(Load<u8>(mem, frame + 1)) - 128) * 256);
      }
    }
  }
  return reinterpret_cast<const u8*>(samples.data());
}

u32 Word(const u8* at) {
  u32 w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

u64 Pair(const u8* at) {
  u64 w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// A sample's float is its 16-bit value over 32768, exactly the product with 2^-15.
inline __m128 LowHalves(__m128i w) {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(w, 16), 16)),
                    _mm_set1_ps(1.0f / 32768.0f));
}
inline __m128 HighHalves(__m128i w) {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(w, 16)), _mm_set1_ps(1.0f / 32768.0f));
}
inline __m128 Lerp(__m128 s, __m128 t, __m128 f) {
  return _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(t, s), f));
}

// Interpolates the run's frames from its span's samples, four frames at a time; the
// frames past the count repeat the last one.
template <bool kTwo>
void InterpolateRun(Run& run, const u8* span, u32 span_frames, Wide wide) {
  const u32 n = run.count;
  for (u32 k = n; k % (wide == Wide::kAvx512 ? 16 : wide == Wide::kAvx2 ? 8 : 4) != 0; ++k) {
    run.frame[k] = run.frame[n - 1];
    run.fraction[k] = run.fraction[n - 1];
  }
  f32* x1 = kTwo ? run.x1.data() : nullptr;
  if (wide == Wide::kAvx2) {
    return wide::avx2::Interpolate(run.frame.data(), run.fraction.data(), n, span, span_frames,
                                   run.x0.data(), x1);
  }
  if (wide == Wide::kAvx512) {
    return wide::Interpolate(run.frame.data(), run.fraction.data(), n, span, span_frames,
                             run.x0.data(), x1);
  }
  const u32 first = run.frame[0];
  for (u32 q = 0; q < n; q += 4) {
    const u32* frame = run.frame.data() + q;
    const __m128 f = _mm_loadu_ps(run.fraction.data() + q);
    if constexpr (kTwo) {
      // Each frame's 8 bytes: left and right of its sample, then of the next.
      const __m128i a = _mm_set_epi64x(static_cast<s64>(Pair(span + 4 * (frame[1] - first))),
                                       static_cast<s64>(Pair(span + 4 * (frame[0] - first))));
      const __m128i b = _mm_set_epi64x(static_cast<s64>(Pair(span + 4 * (frame[3] - first))),
                                       static_cast<s64>(Pair(span + 4 * (frame[2] - first))));
      const __m128 al = LowHalves(a), bl = LowHalves(b), ar = HighHalves(a), br = HighHalves(b);
      const __m128 s0 = _mm_shuffle_ps(al, bl, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 t0 = _mm_shuffle_ps(al, bl, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 s1 = _mm_shuffle_ps(ar, br, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 t1 = _mm_shuffle_ps(ar, br, _MM_SHUFFLE(3, 1, 3, 1));
      _mm_storeu_ps(run.x0.data() + q, Lerp(s0, t0, f));
      _mm_storeu_ps(run.x1.data() + q, Lerp(s1, t1, f));
    } else {
      // Each frame's 4 bytes: its sample, then the next.
      const __m128i w = _mm_set_epi32(static_cast<s32>(Word(span + 2 * (frame[3] - first))),
                                      static_cast<s32>(Word(span + 2 * (frame[2] - first))),
                                      static_cast<s32>(Word(span + 2 * (frame[1] - first))),
                                      static_cast<s32>(Word(span + 2 * (frame[0] - first))));
      _mm_storeu_ps(run.x0.data() + q, Lerp(LowHalves(w), HighHalves(w), f));
    }
  }
}

// Reads the run's span (its first frame to one past its last) and interpolates its frames.
template <class Source, bool kTwo>
void ReadRun(const u8* mem, Voice& v, u32 base, Run& run, Wide wide) {
  const u32 first = run.frame[0];
  const u32 span = run.frame[run.count - 1] + 2 - first;
  InterpolateRun<kTwo>(run, SpanSamples<Source, kTwo>(mem, v, base, first, span), span, wide);
}

// The usual stereo mix on AVX2: the run's frames read, interpolated and mixed in one pass.
template <class Source, bool kTwo, bool kSend>
void InterpolateAndMixRun(const u8* mem, Voice& v, u32 base, Run& run, const VoiceMix& m,
                          const MixTarget& out, u32 at) {
  const u32 n = run.count;
  const u32 first = run.frame[0];
  const u32 span = run.frame[n - 1] + 2 - first;
  const u8* samples = SpanSamples<Source, kTwo>(mem, v, base, first, span);
  for (u32 k = n; k % 8 != 0; ++k) {
    run.frame[k] = run.frame[n - 1];
    run.fraction[k] = run.fraction[n - 1];
  }
  wide::avx2::InterpolateAndMix(run.frame.data(), run.fraction.data(), n, samples, span, kTwo,
                                m.g.data(), out.stereo + 2 * u64{at}, m.send,
                                kSend ? out.send + at : nullptr);
}

template <class Source, bool kTwo, bool kSend>
void MixBuffer(Voice& v, const VoiceMix& m, const MixTarget& out, u32 frames) {
  const u8* mem = memory::Base();
  const u64 loop_start = v.looping != 0 ? Frames(v, v.loop_start) : 0;
  const u64 end =
      v.looping != 0 ? Frames(v, u64{v.loop_start} + v.loop_length) : Frames(v, v.play_length);
  const u32 base = v.data + v.play_start;  // guest arithmetic: wraps at 4 GB
  f64 position = v.position;
  HeldSamples held;
  Run run;
  for (u32 i = 0; i < frames; ++i) {
    if (!std::is_same_v<Source, AnySource> && v.data != 0 && end > 0) {
      // The run stops before a frame whose next sample is not the following one; the
      // frame by frame step below takes that one.
      const f64 after =
          BuildRun(run, position, m.step, end, std::min(frames - i, kRunFrames), out.wide);
      if (run.count > 0) {
        // A voice of no channels mixes as two but sends as one: not in the one pass.
        if (out.wide == Wide::kAvx2 && out.group == nullptr && !out.stats &&
            out.surround == nullptr && kTwo == (v.channels >= 2)) {
          InterpolateAndMixRun<Source, kTwo, kSend>(mem, v, base, run, m, out, i);
        } else {
          ReadRun<Source, kTwo>(mem, v, base, run, out.wide);
          MixRun<kTwo, kSend>(v, run, m, out, i);
        }
        position = after;
        i += run.count;
        if (i == frames) break;
      }
    }
    s64 p = WholeFrames(position);
    if (p < 0 || static_cast<u64>(p) >= end) {
      if (v.looping != 0 && end > loop_start) {
        const f64 first = static_cast<f64>(loop_start);
        position = first + std::fmod(position - first, static_cast<f64>(end - loop_start));
        p = Whole(position);
      } else {
        v.playing = 0;
        v.position = 0;
        return;
      }
    }
    if (v.data == 0) return;  // still playing, position frozen
    // A loop that holds no whole frame is never wrapped into: its start lies at or past
    // the end, where no frame of the buffer is.
    const u64 next = static_cast<u64>(p) + 1 < end        ? static_cast<u64>(p) + 1
                     : v.looping != 0 && end > loop_start ? loop_start
                                                          : static_cast<u64>(p);
    const Taps at{base, static_cast<u32>(p), base, static_cast<u32>(next)};
    MixFrame<Source, kTwo, kSend>(mem, v, at, static_cast<f32>(position - static_cast<f64>(p)), m,
                                  out, i, held);
    position += m.step;
  }
  v.position = position;
}

template <class Source, bool kTwo, bool kSend>
void MixStream(Voice& v, const VoiceMix& m, const MixTarget& out, u32 frames) {
  u8* mem = memory::Base();
  f64 position = v.position;
  HeldSamples held;
  for (u32 i = 0; i < frames; ++i) {
    s64 p = WholeFrames(position);
    while (!v.packets.empty() &&
           static_cast<u64>(std::max<s64>(p, 0)) >= Frames(v, v.packets.front().size)) {
      const Packet finished = v.packets.front();
      v.packets.pop_front();
      CompletePacket(mem, v, finished, kPacketDone);
      position -= static_cast<f64>(Frames(v, finished.size));
      p = Whole(position);
    }
    if (v.packets.empty()) {
      v.position = 0;
      if (v.stream_ending != 0) {
        v.held = 0;
        if (v.stream_active != 0) {
          v.paused = 0;
          v.stream_active = 0;
          v.stream_ending = 0;
        }
      }
      return;
    }
    const Packet& current = v.packets.front();
    Taps at{current.data, static_cast<u32>(p), current.data, static_cast<u32>(p)};
    if (static_cast<u64>(p) + 1 < Frames(v, current.size)) {
      at.next_frame = static_cast<u32>(p) + 1;
    } else if (v.packets.size() > 1) {
      at.next_data = v.packets[1].data;
      at.next_frame = 0;
    }
    MixFrame<Source, kTwo, kSend>(mem, v, at, static_cast<f32>(position - static_cast<f64>(p)), m,
                                  out, i, held);
    position += m.step;
  }
  v.position = position;
}

template <class Source, bool kTwo, bool kSend>
void MixVoiceAs(Voice& v, const VoiceMix& m, const MixTarget& out, u32 frames) {
  if (v.is_stream != 0) {
    MixStream<Source, kTwo, kSend>(v, m, out, frames);
  } else {
    MixBuffer<Source, kTwo, kSend>(v, m, out, frames);
  }
}

template <class Source>
void MixVoiceFrom(Voice& v, const VoiceMix& m, const MixTarget& out, u32 frames) {
  const bool two = v.channels != 1;
  const bool send = m.send > 0.0f;
  if (two) {
    send ? MixVoiceAs<Source, true, true>(v, m, out, frames)
         : MixVoiceAs<Source, true, false>(v, m, out, frames);
  } else {
    send ? MixVoiceAs<Source, false, true>(v, m, out, frames)
         : MixVoiceAs<Source, false, false>(v, m, out, frames);
  }
}

void MixVoice(Voice& v, const VoiceMix& m, const MixTarget& out, u32 frames) {
  if (v.format_tag == kFormatXboxAdpcm) {
    if (v.channels <= kAdpcmMaxChannels) {
      MixVoiceFrom<AdpcmSource>(v, m, out, frames);
    } else {
      MixVoiceFrom<AnySource>(v, m, out, frames);
    }
  } else if (v.bits_per_sample == 8) {
    MixVoiceFrom<Pcm8Source>(v, m, out, frames);
  } else {
    MixVoiceFrom<Pcm16Source>(v, m, out, frames);
  }
}

// The sums of squares in order, each in a register of its own (out of line: inlined, the
// sums went through memory); the peaks four lanes at a time (a sample's double is exact, so
// the largest double is the largest float's).
[[gnu::noinline]] void UpdateMeters(const float* stereo, u32 frames) {
  f64 squares_left = 0;
  f64 squares_right = 0;
  for (u32 i = 0; i < frames; ++i) {
    const f64 left = stereo[2 * i];
    const f64 right = stereo[2 * i + 1];
    squares_left += left * left;
    squares_right += right * right;
  }
  const f64 squares[2] = {squares_left, squares_right};
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 peaks = _mm_setzero_ps();
  u32 i = 0;
  for (; i + 2 <= frames; i += 2) {
    // max_ps(a, b) is a > b ? a : b, as std::max(b, a): a NaN sample is passed over.
    peaks = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(stereo + 2 * i), magnitude), peaks);
  }
  alignas(16) f32 lanes[4];
  _mm_store_ps(lanes, peaks);
  f32 peak[2] = {std::max(lanes[0], lanes[2]), std::max(lanes[1], lanes[3])};
  for (; i < frames; ++i) {
    for (u32 c = 0; c < 2; ++c) peak[c] = std::max(peak[c], std::fabs(stereo[2 * i + c]));
  }
  OutputMeters& m = State().meters;
  const f64 n = frames;
  m.level_left.store(frames == 0 ? 0.0f : static_cast<f32>(std::sqrt(squares[0] / n)));
  m.level_right.store(frames == 0 ? 0.0f : static_cast<f32>(std::sqrt(squares[1] / n)));
  RaisePeak(m.peak_left, static_cast<f32>(peak[0]));
  RaisePeak(m.peak_right, static_cast<f32>(peak[1]));
}

bool AllZero(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float x) { return x == 0.0f; });
}

// For each mask of four samples past the knee, their places in order and how many.
struct LoudPlaces {
  alignas(16) std::array<std::array<u32, 4>, 16> at{};
  std::array<u32, 16> count{};
};

constexpr LoudPlaces MakeLoudPlaces() {
  LoudPlaces t;
  for (u32 mask = 0; mask < 16; ++mask) {
    for (u32 lane = 0; lane < 4; ++lane) {
      if ((mask >> lane & 1) != 0) t.at[mask][t.count[mask]++] = lane;
    }
  }
  return t;
}

constexpr LoudPlaces kLoudPlaces = MakeLoudPlaces();

// The samples past the knee found first, four at a time without a branch, then bent: in a
// loud mix they come and go at random, and each guess the processor got wrong cost more
// than a look at the sample.
void SoftClipAll(float* samples, u64 count) {
  constexpr u64 kChunk = 256;
  std::array<u32, kChunk + 4> loud;
  const __m128 knee = _mm_set1_ps(kClipKnee);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (u64 c = 0; c < count; c += kChunk) {
    const u32 n = static_cast<u32>(std::min(kChunk, count - c));
    float* chunk = samples + c;
    u32 found = 0;
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_and_ps(_mm_loadu_ps(chunk + i), magnitude);
      const int mask = _mm_movemask_ps(_mm_cmpgt_ps(x, knee));
      const __m128i at =
          _mm_load_si128(reinterpret_cast<const __m128i*>(kLoudPlaces.at[mask].data()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(loud.data() + found),
                       _mm_add_epi32(at, _mm_set1_epi32(static_cast<int>(i))));
      found += kLoudPlaces.count[mask];
    }
    for (; i < n; ++i) {
      loud[found] = i;
      found += std::fabs(chunk[i]) > kClipKnee ? 1 : 0;
    }
    for (u32 k = 0; k < found; ++k) chunk[loud[k]] = SoftClip(chunk[loud[k]]);
  }
}

}  // namespace

audio::I3dl2Reverb& Reverb() {
  return State().reverb;
}

bool& RoomSet() {
  return State().room_set;
}

bool ReverbAllowed() {
  static const bool allowed = [] {
    const char* value = std::getenv("DSOUND_REVERB");
    return value == nullptr || value[0] != '0';
  }();
  return allowed;
}

OutputMeters& Meters() {
  return State().meters;
}

f32 SoftClip(f32 x) {
  const f32 magnitude = std::fabs(x);
  if (!(magnitude > kClipKnee)) return x;
  const f32 bent = kClipKnee + kClipRange * std::tanh((magnitude - kClipKnee) / kClipRange);
  return x < 0.0f ? -bent : bent;
}

void Mix(float* stereo, float* surround, u32 frames) {
  const FlushDenormals flush;
  const bool stats = StatsOn();
  const bool allowed = ReverbAllowed();
  const bool dumping = DumpOn();
  std::fill(stereo, stereo + u64{2} * frames, 0.0f);
  if (surround != nullptr) std::fill(surround, surround + u64{4} * frames, 0.0f);

  const std::lock_guard lock(StateMutex());
  MixState& state = State();
  const bool reverb_active = state.room_set && allowed;
  if (reverb_active) state.send.assign(frames, 0.0f);
  const vector_paths::Level paths = vector_paths::Allowed();
  const MixTarget out{stereo, surround, state.send.data(), stats,
                      paths == vector_paths::Level::kAvx512 ? Wide::kAvx512
                      : paths == vector_paths::Level::kAvx2 ? Wide::kAvx2
                                                            : Wide::kNone};

  // Every voice's gains first, then the mixing: each voice's gains are a chain of roots and
  // divisions that the processor overlaps with the next voice's only when nothing long lies
  // between. Mixing a voice changes nothing another voice's gains or turn depend on.
  std::vector<PlannedVoice>& planned = state.planned;
  planned.clear();
  for (auto& [handle, v] : VoiceMap()) {
    if (v.paused != 0 || v.held != 0) continue;
    if (v.is_stream == 0 && v.playing == 0) continue;
    PlannedVoice& p = planned.emplace_back();
    p.voice = &v;
    p.handle = handle;
    VoiceGains(v, p.mix.g, surround != nullptr ? &p.mix.sg : nullptr);
    p.mix.send = SendGain(v, reverb_active);
    p.mix.step = static_cast<f64>(v.frequency != 0 ? v.frequency : v.sample_rate) / 48000.0;
  }
  for (const PlannedVoice& p : planned) {
    Voice& v = *p.voice;
    MixTarget voice_out = out;
    if (dumping && v.is_stream != 0 && v.channels == 2) voice_out.stream_dump = &DumpWav(p.handle);
    if (dumping && v.is_stream == 0) voice_out.group = GroupAccumulation(v.output_target, frames);
    MixVoice(v, p.mix, voice_out, frames);
  }
  if (stats) {
    NoteDryAndSend(stereo, reverb_active ? state.send.data() : nullptr, frames);
    CountReverbSends();
    if (reverb_active) KeepDryCopy(stereo, frames);
  }

  if (reverb_active) {
    audio::I3dl2Reverb& reverb = state.reverb;
    const bool skip = reverb.room_gain() <= 0.0f &&
                      reverb.silent_input_count() > reverb.tail_length() && AllZero(state.send);
    if (!skip) reverb.Process(state.send.data(), stereo, frames);
    if (stats) NoteWet(stereo, frames);
  }
  UpdateMeters(stereo, frames);
  if (dumping) WriteGroupsAndMix(stereo, frames);
  AfterBlock(stereo, frames);
  SoftClipAll(stereo, u64{2} * frames);
  if (surround != nullptr) SoftClipAll(surround, u64{4} * frames);
}

}  // namespace qv::dsound
