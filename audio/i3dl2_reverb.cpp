#include "audio/i3dl2_reverb.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "audio/transpose8.h"
#include "base/vector_paths.h"
#include "runtime/cpu.h"

namespace qv::audio {
namespace {

constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kLineInput = 0.35355338f;
constexpr std::array<f32, I3dl2Reverb::kTaps> kTapFractions{0.0f, 0.13f, 0.29f, 0.47f, 0.71f, 1.0f};
constexpr std::array<std::array<f32, 2>, I3dl2Reverb::kTaps> kTapGains{{
    {0.20203051f, 0.6060915f},
    {0.404061f, 0.2020305f},
    {0.21821788f, 0.29738083f},
    {0.3113499f, 0.07142858f},
    {0.1277753f, 0.2555506f},
    {0.20203052f, 0.16495723f},
}};
constexpr std::array<f32, I3dl2Reverb::kAllPasses> kAllPassMs{4.76f, 3.59f, 12.73f, 9.3f};
constexpr std::array<f32, I3dl2Reverb::kLines> kLineMs{29.7f, 37.1f, 41.1f, 43.7f,
                                                       50.3f, 56.3f, 61.7f, 68.9f};

// The values are clamped and finite here; the helper keeps the conversion defined anyway.
u32 Trunc(f32 value) {
  return static_cast<u32>(cpu::TruncateToInt<s64>(static_cast<f64>(value)));
}

// A NaN takes the lower limit: it would otherwise become a ring length.
f32 Clamp(f32 value, f32 low, f32 high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

f32 Level(s32 millibels) {
  if (millibels < -9999) return 0.0f;
  const f32 gain = std::pow(10.0f, static_cast<f32>(millibels) / 2000.0f);
  return std::isfinite(gain) ? gain : 0.0f;
}

#if defined(__x86_64__)
#define QV_REVERB_AVX2 __attribute__((target("avx2")))

// The pre-delay's input filter, sample by sample into its ring from `at` on.
struct InputFilter {
  const float* send;
  float* ring;
  u32 size;
  u32 at;
  f32 state;
  u32 silent;
  f32 coefficient;
  f32 hf_gain;
  f32 room_gain;

  [[gnu::always_inline]] void Step(u32 i) {
    const f32 x = send[i];
    silent = x == 0.0f ? silent + 1 : 0;
    state += (x - state) * coefficient;
    ring[at] = (state + (x - state) * hf_gain) * room_gain;
    at = at + 1 == size ? 0 : at + 1;
  }
};

// The eight damping filters over n samples, each line read from samples[j] + reads[j] on
// (wrapping at its size), its outputs to to[j]: where no line wraps within eight samples,
// the lines in the lanes of a vector, eight samples of each turned into eight vectors of
// one sample of every line, and back. The input filter of the same samples runs beside
// them: two chains of sums, each waiting on itself only.
QV_REVERB_AVX2 void DampLines(const float* const* samples, const u32* sizes, u32* reads,
                              const f32* gains, const f32* keep, f32* states, f32* const* to, u32 n,
                              InputFilter& input) {
  const __m256 g = _mm256_loadu_ps(gains);
  const __m256 k = _mm256_loadu_ps(keep);
  for (u32 i = 0; i < n;) {
    u32 room = n - i;
    for (u32 j = 0; j < 8; ++j) room = std::min(room, sizes[j] - reads[j]);
    const u32 wide = room - room % 8;
    if (wide == 0) {
      input.Step(i);
      for (u32 j = 0; j < 8; ++j) {
        states[j] += (samples[j][reads[j]] * gains[j] - states[j]) * keep[j];
        to[j][i] = states[j];
        reads[j] = reads[j] + 1 == sizes[j] ? 0 : reads[j] + 1;
      }
      ++i;
      continue;
    }
    __m256 state = _mm256_loadu_ps(states);
    for (u32 e = 0; e < wide; e += 8) {
      for (u32 t = 0; t < 8; ++t) input.Step(i + e + t);
      __m256 r[8];
      for (u32 j = 0; j < 8; ++j) r[j] = _mm256_loadu_ps(samples[j] + reads[j] + e);
      dsound::Transpose8x8(r);
      for (u32 t = 0; t < 8; ++t) {
        state =
            _mm256_add_ps(state, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(r[t], g), state), k));
        r[t] = state;
      }
      dsound::Transpose8x8(r);
      for (u32 j = 0; j < 8; ++j) _mm256_storeu_ps(to[j] + i + e, r[j]);
    }
    _mm256_storeu_ps(states, state);
    for (u32 j = 0; j < 8; ++j) {
      reads[j] += wide;
      if (reads[j] == sizes[j]) reads[j] = 0;
    }
    i += wide;
  }
}
#endif

}  // namespace

I3dl2Reverb::I3dl2Reverb(u32 sample_rate) : sample_rate_(sample_rate) {
  pre_delay_.samples.assign(Trunc(0.45f * static_cast<f32>(sample_rate)) + 2, 0.0f);
  SetParameters(I3dl2Parameters{});
}

void I3dl2Reverb::SetParameters(const I3dl2Parameters& given) {
  I3dl2Parameters p = given;
  p.decay_time = Clamp(p.decay_time, 0.1f, 20.0f);
  p.decay_hf_ratio = Clamp(p.decay_hf_ratio, 0.1f, 2.0f);
  p.reflections_delay = Clamp(p.reflections_delay, 0.0f, 0.3f);
  p.reverb_delay = Clamp(p.reverb_delay, 0.0f, 0.1f);
  p.diffusion = Clamp(p.diffusion, 0.0f, 100.0f);
  p.density = Clamp(p.density, 0.0f, 100.0f);
  p.hf_reference = Clamp(p.hf_reference, 20.0f, 20000.0f);
  const bool density_changed = !(p.density == parameters_.density);
  parameters_ = p;

  const f32 rate = static_cast<f32>(sample_rate_);
  room_gain_ = Level(p.room);
  room_hf_gain_ = Level(std::min(p.room_hf, 0));
  reflections_gain_ = Level(p.reflections);
  reverb_gain_ = Level(p.reverb);

  const f32 w = kTwoPi * std::min(0.45f * rate, p.hf_reference) / rate;
  const f32 cos_w = std::cos(w);
  {
    const f32 b = 2.0f - 0.5f * cos_w;
    const f32 s = std::sqrt(std::max(0.0f, b * b - 2.25f));
    f32 pole = (b - s) / 1.5f;
    if (!(std::fabs(pole) < 1.0f)) pole = (b + s) / 1.5f;
    input_coefficient_ = pole > 0.999f ? 0.0009999871f : 1.0f - std::max(0.0f, pole);
  }
  diffusion_ = p.diffusion * 0.7f / 100.0f;

  const u32 r = Trunc(p.reflections_delay * rate);
  const u32 d = Trunc(p.reverb_delay * rate);
  const u32 t = Trunc(0.01f * rate);
  reflections_delay_samples_ = r;
  late_delay_samples_ = r + d;
  const u32 span = std::max(d, t);
  for (u32 k = 0; k < kTaps; ++k) {
    tap_delays_[k] = k == 0           ? r
                     : k == kTaps - 1 ? r + span
                                      : r + Trunc(static_cast<f32>(span) * kTapFractions[k]);
  }
  tap_gains_ = kTapGains;

  if (density_changed || line_lengths_[0] == 0) {
    const f32 scale = p.density * 0.6f / 100.0f + 0.4f;
    for (u32 i = 0; i < kAllPasses; ++i) {
      u32 n = Trunc(kAllPassMs[i] * scale * rate / 1000.0f);
      if (n < 2) n = 1;
      all_pass_lengths_[i] = n;
      all_passes_[i].samples.assign(n, 0.0f);
      all_passes_[i].position = 0;
    }
    for (u32 j = 0; j < kLines; ++j) {
      u32 n = Trunc(kLineMs[j] * scale * rate / 1000.0f);
      if (n < 3) n = 2;
      line_lengths_[j] = n;
      lines_[j].samples.assign(n + 1, 0.0f);
      lines_[j].position = 0;
      damping_states_[j] = 0.0f;
    }
    ++rebuilds_;
  }

  u32 total = 0;
  for (u32 j = 0; j < kLines; ++j) {
    const f32 length = static_cast<f32>(line_lengths_[j]);
    const f32 g = std::pow(10.0f, -3.0f * length / (p.decay_time * rate));
    const f32 h =
        std::pow(10.0f, -3.0f * length / (p.decay_time * std::min(1.0f, p.decay_hf_ratio) * rate));
    const f32 ratio = std::clamp(h / g, 0.0001f, 1.0f);
    f32 damping = 0.0f;
    if (!(ratio > 0.9999f)) {
      const f32 q = ratio * ratio - 1.0f;
      const f32 b = 2.0f - 2.0f * ratio * ratio * cos_w;
      const f32 s = std::sqrt(std::max(0.0f, b * b - 4.0f * q * q));
      f32 pole = (s - b) / (2.0f * q);
      if (!(std::fabs(pole) < 1.0f)) pole = (-b - s) / (2.0f * q);
      damping = pole > 0.999f ? 0.999f : std::max(0.0f, pole);
    }
    line_gains_[j] = g;
    damping_[j] = damping;
    total += line_lengths_[j];
  }
  const f32 mean = static_cast<f32>(total) * 0.125f;
  const f32 e = std::pow(10.0f, -6.0f / (p.decay_time * rate));
  reverb_gain_ *= std::sqrt(2.0f * mean * (1.0f - e));
  tail_length_ =
      Trunc(1.5f * p.decay_time * rate) + late_delay_samples_ + line_lengths_[kLines - 1];
}

template <bool kWide>
[[gnu::always_inline]] inline void I3dl2Reverb::ProcessAs(const float* send, float* stereo,
                                                          u32 frames) {
  // The one read rule: `from` minus the delay, plus the ring size when negative; a delay
  // larger than the ring is taken modulo its size, once per block here. Rings,
  // positions and filter states are held in locals: the stores into the rings could
  // otherwise alias every member.
  struct Local {
    float* samples;
    u32 size;
    u32 position;
  };
  auto local = [](Ring& ring) {
    return Local{ring.samples.data(), static_cast<u32>(ring.samples.size()), ring.position};
  };
  auto back = [](const Local& ring, u32 from, u32 delay) {
    return from >= delay ? from - delay : from + ring.size - delay;
  };
  auto advance = [](Local& ring, u32 n) {
    ring.position =
        ring.position + n >= ring.size ? ring.position + n - ring.size : ring.position + n;
  };
  // The stages read and write the rings in place, over the stretches of a chunk in which no
  // ring of theirs wraps: f(starts, offset, length) for samples offset to offset + length.
  // (Copies of a chunk in and out of the rings cost more than the stage's sums.)
  auto stretches = [](auto rings, auto starts, u32 n, auto f) {
    for (u32 done = 0; done < n;) {
      u32 length = n - done;
      for (size_t k = 0; k < rings.size(); ++k) {
        length = std::min(length, rings[k]->size - starts[k]);
      }
      f(starts, done, length);
      for (size_t k = 0; k < rings.size(); ++k) {
        starts[k] += length;
        if (starts[k] == rings[k]->size) starts[k] = 0;
      }
      done += length;
    }
  };

  // Samples go through the network a chunk at a time, each stage over the whole chunk, as
  // long as no read of the chunk would see a sample the same chunk writes later (or, where
  // the sample is read before it is written, earlier) than the sample by sample order.
  constexpr u32 kChunk = 128;
  u32 chunk = kChunk;
  auto read_before_write = [&chunk](u32 size, u32 delay) {
    chunk = std::min(chunk, delay == 0 ? size : delay);
  };

  Local pre = local(pre_delay_);
  std::array<u32, kTaps> taps{};
  for (u32 k = 0; k < kTaps; ++k) {
    taps[k] = tap_delays_[k] % pre.size;
    chunk = std::min(chunk, pre.size - taps[k]);
  }
  const u32 late = late_delay_samples_ % pre.size;
  chunk = std::min(chunk, pre.size - late);
  std::array<Local, kAllPasses> passes{};
  std::array<u32, kAllPasses> pass_delays{};
  for (u32 a = 0; a < kAllPasses; ++a) {
    passes[a] = local(all_passes_[a]);
    pass_delays[a] = all_pass_lengths_[a] % passes[a].size;
    read_before_write(passes[a].size, pass_delays[a]);
  }
  std::array<Local, kLines> lines{};
  std::array<u32, kLines> line_delays{};
  std::array<f32, kLines> keep{};
  std::array<f32, kLines> gains = line_gains_;
  std::array<f32, kLines> states = damping_states_;
  for (u32 j = 0; j < kLines; ++j) {
    lines[j] = local(lines_[j]);
    line_delays[j] = line_lengths_[j] % lines[j].size;
    keep[j] = 1.0f - damping_[j];
    read_before_write(lines[j].size, line_delays[j]);
  }
  const std::array<std::array<f32, 2>, kTaps> tap_gains = tap_gains_;
  const f32 input_coefficient = input_coefficient_;
  const f32 room_hf_gain = room_hf_gain_;
  const f32 room_gain = room_gain_;
  const f32 diffusion = diffusion_;
  const f32 reflections_gain = reflections_gain_;
  const f32 reverb_gain = reverb_gain_;
  f32 input_state = input_state_;
  u32 silent = silent_input_count_;

  std::array<f32, kChunk> early_left, early_right, u, mean, in;
  std::array<std::array<f32, kChunk>, kLines> y;
  for (u32 c = 0; c < frames; c += chunk) {
    const u32 n = std::min(chunk, frames - c);
    // Taps count back from the sample just written: a delay of 0 reads it.
    const u32 written = pre.position;
    // The damping filters read only what earlier chunks wrote to the lines.
    std::array<u32, kLines> reads{};
    for (u32 j = 0; j < kLines; ++j) reads[j] = back(lines[j], lines[j].position, line_delays[j]);
#if defined(__x86_64__)
    if constexpr (kWide) {
      std::array<const float*, kLines> samples{};
      std::array<u32, kLines> sizes{};
      std::array<f32*, kLines> to{};
      for (u32 j = 0; j < kLines; ++j) {
        samples[j] = lines[j].samples;
        sizes[j] = lines[j].size;
        to[j] = y[j].data();
      }
      InputFilter input{send + c, pre.samples,       pre.size,     pre.position, input_state,
                        silent,   input_coefficient, room_hf_gain, room_gain};
      DampLines(samples.data(), sizes.data(), reads.data(), gains.data(), keep.data(),
                states.data(), to.data(), n, input);
      input_state = input.state;
      silent = input.silent;
    }
#endif
    if constexpr (!kWide) {
      stretches(std::array{&pre}, std::array{pre.position}, n, [&](auto at, u32 from, u32 length) {
        float* v = pre.samples + at[0];
        for (u32 i = 0; i < length; ++i) {
          const f32 x = send[c + from + i];
          silent = x == 0.0f ? silent + 1 : 0;
          input_state += (x - input_state) * input_coefficient;
          v[i] = (input_state + (x - input_state) * room_hf_gain) * room_gain;
        }
      });
    }
    advance(pre, n);
    std::fill(early_left.begin(), early_left.begin() + n, 0.0f);
    std::fill(early_right.begin(), early_right.begin() + n, 0.0f);
    for (u32 k = 0; k < kTaps; ++k) {
      const f32 gain_left = tap_gains[k][0];
      const f32 gain_right = tap_gains[k][1];
      stretches(std::array{&pre}, std::array{back(pre, written, taps[k])}, n,
                [&](auto at, u32 from, u32 length) {
                  const float* __restrict t = pre.samples + at[0];
                  float* __restrict left = early_left.data() + from;
                  float* __restrict right = early_right.data() + from;
                  for (u32 i = 0; i < length; ++i) {
                    left[i] += t[i] * gain_left;
                    right[i] += t[i] * gain_right;
                  }
                });
    }

    // The first all-pass takes the late signal where the pre-delay holds it.
    for (u32 a = 0; a < kAllPasses; ++a) {
      Local& ring = passes[a];
      const u32 read_at = back(ring, ring.position, pass_delays[a]);
      const u32 late_at = a == 0 ? back(pre, written, late) : 0;
      stretches(std::array{&ring, &ring, a == 0 ? &pre : &ring},
                std::array{read_at, ring.position, a == 0 ? late_at : read_at}, n,
                [&](auto at, u32 from, u32 length) {
                  const float* input = a == 0 ? pre.samples + at[2] : u.data() + from;
                  float* output = u.data() + from;  // the input itself after the first
                  float* w = ring.samples + at[1];
                  if (at[0] == at[1]) {
                    // A delay of the ring's size reads each sample just before it is replaced.
                    for (u32 i = 0; i < length; ++i) {
                      const f32 x = input[i];
                      const f32 out = w[i] - diffusion * x;
                      w[i] = x + diffusion * out;
                      output[i] = out;
                    }
                    return;
                  }
                  const float* t = ring.samples + at[0];
                  for (u32 i = 0; i < length; ++i) {
                    const f32 x = input[i];
                    const f32 out = t[i] - diffusion * x;
                    w[i] = x + diffusion * out;
                    output[i] = out;
                  }
                });
      advance(ring, n);
    }

    // The damping filters sample by sample, the eight lines side by side, reading the
    // lines where they lie (on AVX2 done above).
    for (u32 i = 0; !kWide && i < n; ++i) {
      for (u32 j = 0; j < kLines; ++j) {
        states[j] += (lines[j].samples[reads[j]] * gains[j] - states[j]) * keep[j];
        y[j][i] = states[j];
        reads[j] = reads[j] + 1 == lines[j].size ? 0 : reads[j] + 1;
      }
    }
    for (u32 i = 0; i < n; ++i) {
      f32 sum = 0.0f;
      for (u32 j = 0; j < kLines; ++j) sum += y[j][i];
      mean[i] = sum * 0.25f;
      in[i] = u[i] * kLineInput;
    }
    for (u32 j = 0; j < kLines; ++j) {
      const bool plus = j == 0 || j == 1 || j == 4 || j == 5;
      stretches(std::array{&lines[j]}, std::array{lines[j].position}, n,
                [&](auto at, u32 from, u32 length) {
                  float* __restrict w = lines[j].samples + at[0];
                  const f32* __restrict yj = y[j].data() + from;
                  const f32* __restrict m = mean.data() + from;
                  const f32* __restrict x = in.data() + from;
                  for (u32 i = 0; i < length; ++i) w[i] = yj[i] - m[i] + (plus ? x[i] : -x[i]);
                });
      advance(lines[j], n);
    }
    float* out = stereo + 2 * u64{c};
    for (u32 i = 0; i < n; ++i) {
      out[2 * i] +=
          early_left[i] * reflections_gain + (y[0][i] + y[2][i] - y[4][i] - y[6][i]) * reverb_gain;
      out[2 * i + 1] +=
          early_right[i] * reflections_gain + (y[1][i] + y[3][i] - y[5][i] - y[7][i]) * reverb_gain;
    }
  }

  pre_delay_.position = pre.position;
  for (u32 a = 0; a < kAllPasses; ++a) all_passes_[a].position = passes[a].position;
  for (u32 j = 0; j < kLines; ++j) lines_[j].position = lines[j].position;
  damping_states_ = states;
  input_state_ = input_state;
  silent_input_count_ = silent;
}

void I3dl2Reverb::Process(const float* send, float* stereo, u32 frames) {
#if defined(__x86_64__)
  if (vector_paths::Allowed() >= vector_paths::Level::kAvx2) {
    return ProcessAvx2(send, stereo, frames);
  }
#endif
  ProcessAs<false>(send, stereo, frames);
}

#if defined(__x86_64__)
// Everything the loops call inlined, so that all of it is built for AVX2.
__attribute__((target("avx2"), flatten)) void I3dl2Reverb::ProcessAvx2(const float* send,
                                                                       float* stereo, u32 frames) {
  ProcessAs<true>(send, stereo, frames);
}
#endif

}  // namespace qv::audio

#undef QV_REVERB_AVX2
