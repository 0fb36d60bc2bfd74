#include "audio/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <xmmintrin.h>

#include "audio/dsound_state.h"
#include "audio/packets.h"
#include "audio/sample_reader.h"
#include "audio/voice_gains.h"
#include "runtime/cpu.h"
#include "runtime/memory.h"

namespace qv::dsound {
namespace {

constexpr u32 kFlushToZero = 0x8000;
constexpr u32 kDenormalsAreZero = 0x0040;
constexpr f32 kClipKnee = 0.8f;
constexpr f32 kClipRange = 0.2f;

struct MixState {
  audio::I3dl2Reverb reverb{kMixRate};
  bool room_set = false;
  std::vector<float> send;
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

struct MixTarget {
  float* stereo;
  float* surround;
  float* send;
  bool stats;
};

[[gnu::always_inline]] inline void ReadTaps(Voice& v, const Taps& at, HeldSamples& held) {
  if (held.valid && held.at == at) return;
  const bool stereo = v.channels != 1;
  if (held.valid && held.at.next_data == at.data && held.at.next_frame == at.frame) {
    held.s0 = held.t0;
    held.s1 = held.t1;
  } else {
    held.s0 = ReadSample(v, at.data, at.frame, 0);
    held.s1 = stereo ? ReadSample(v, at.data, at.frame, 1) : held.s0;
  }
  held.t0 = ReadSample(v, at.next_data, at.next_frame, 0);
  held.t1 = stereo ? ReadSample(v, at.next_data, at.next_frame, 1) : held.t0;
  held.at = at;
  held.valid = true;
}

[[gnu::always_inline]] inline void MixFrame(Voice& v, const Taps& at, f32 fraction,
                                            const std::array<f32, 4>& g,
                                            const std::array<f32, 8>& sg, f32 send_gain,
                                            const MixTarget& out, u32 i, HeldSamples& held) {
  ReadTaps(v, at, held);
  const f32 x0 = held.s0 + (held.t0 - held.s0) * fraction;
  const f32 x1 = v.channels != 1 ? held.s1 + (held.t1 - held.s1) * fraction : x0;
  const f32 left = x0 * g[0] + x1 * g[2];
  const f32 right = x0 * g[1] + x1 * g[3];
  out.stereo[2 * i] += left;
  out.stereo[2 * i + 1] += right;
  if (out.stats) {
    v.source_peak = std::max({v.source_peak, std::fabs(x0), std::fabs(x1)});
    v.output_peak = std::max({v.output_peak, std::fabs(left), std::fabs(right)});
  }
  if (out.surround != nullptr) {
    for (u32 k = 0; k < 4; ++k) out.surround[4 * i + k] += x0 * sg[k] + x1 * sg[4 + k];
  }
  if (send_gain > 0.0f) {
    const f32 m = v.channels >= 2 ? (x0 + x1) * 0.5f : x0;
    out.send[i] += m * send_gain;
  }
}

void MixBuffer(Voice& v, const std::array<f32, 4>& g, const std::array<f32, 8>& sg, f32 send,
               f64 step, const MixTarget& out, u32 frames) {
  const u64 loop_start = v.looping != 0 ? Frames(v, v.loop_start) : 0;
  const u64 end =
      v.looping != 0 ? Frames(v, u64{v.loop_start} + v.loop_length) : Frames(v, v.play_length);
  const u32 base = v.data + v.play_start;  // guest arithmetic: wraps at 4 GB
  f64 position = v.position;
  HeldSamples held;
  for (u32 i = 0; i < frames; ++i) {
    s64 p = Whole(position);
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
    MixFrame(v, at, static_cast<f32>(position - static_cast<f64>(p)), g, sg, send, out, i, held);
    position += step;
  }
  v.position = position;
}

void MixStream(Voice& v, const std::array<f32, 4>& g, const std::array<f32, 8>& sg, f32 send,
               f64 step, const MixTarget& out, u32 frames) {
  u8* mem = memory::Base();
  f64 position = v.position;
  HeldSamples held;
  for (u32 i = 0; i < frames; ++i) {
    s64 p = Whole(position);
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
    MixFrame(v, at, static_cast<f32>(position - static_cast<f64>(p)), g, sg, send, out, i, held);
    position += step;
  }
  v.position = position;
}

void UpdateMeters(const float* stereo, u32 frames) {
  f64 peak[2] = {0, 0};
  f64 squares[2] = {0, 0};
  for (u32 i = 0; i < frames; ++i) {
    for (u32 c = 0; c < 2; ++c) {
      const f64 x = stereo[2 * i + c];
      peak[c] = std::max(peak[c], std::fabs(x));
      squares[c] += x * x;
    }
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
  std::fill(stereo, stereo + u64{2} * frames, 0.0f);
  if (surround != nullptr) std::fill(surround, surround + u64{4} * frames, 0.0f);

  const std::lock_guard lock(StateMutex());
  MixState& state = State();
  const bool reverb_active = state.room_set && allowed;
  if (reverb_active) state.send.assign(frames, 0.0f);
  const MixTarget out{stereo, surround, state.send.data(), stats};

  std::array<f32, 4> g{};
  std::array<f32, 8> sg{};
  for (auto& [handle, v] : VoiceMap()) {
    if (v.paused != 0 || v.held != 0) continue;
    if (v.is_stream == 0 && v.playing == 0) continue;
    VoiceGains(v, g, surround != nullptr ? &sg : nullptr);
    const f32 send = SendGain(v, reverb_active);
    const f64 step = static_cast<f64>(v.frequency != 0 ? v.frequency : v.sample_rate) / 48000.0;
    if (v.is_stream != 0) {
      MixStream(v, g, sg, send, step, out, frames);
    } else {
      MixBuffer(v, g, sg, send, step, out, frames);
    }
  }

  if (reverb_active) {
    audio::I3dl2Reverb& reverb = state.reverb;
    const bool skip = reverb.room_gain() <= 0.0f &&
                      reverb.silent_input_count() > reverb.tail_length() && AllZero(state.send);
    if (!skip) reverb.Process(state.send.data(), stereo, frames);
  }
  UpdateMeters(stereo, frames);
  for (u64 i = 0; i < u64{2} * frames; ++i) stereo[i] = SoftClip(stereo[i]);
  if (surround != nullptr) {
    for (u64 i = 0; i < u64{4} * frames; ++i) surround[i] = SoftClip(surround[i]);
  }
}

}  // namespace qv::dsound
