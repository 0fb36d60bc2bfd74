// One second of mixing (100 blocks of 480 stereo frames) from 64 playing 3D voices against a
// plain loop turning their source samples into floats, and a second of a silent reverb tail
// against a second of the reverb fed with noise: the tail must not cost more (denormals).

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "bench/baseline_reporter.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace {

using namespace qv;

constexpr uint32_t kDataBase = 0x10000000;
constexpr uint32_t kVoiceBytes = 48000 * 4;  // one second of 16-bit stereo
constexpr uint32_t kVoices = 64;
constexpr uint32_t kBlock = 480;
constexpr uint32_t kBlocksPerSecond = 100;
constexpr uint32_t kNoiseHandle = 0x1000;

// The static initializer does the work once, however many benchmarks call this. The fixed seed
// gives the same samples on every run.
void Prepare() {
  static const bool ready = [] {
    // The slot after the 64 voices' data holds the samples of the noise voice.
    if (!memory::Reserve() || !memory::Commit(kDataBase, kVoiceBytes * (kVoices + 1))) {
      std::abort();
    }
    std::mt19937 random(1);
    uint8_t* mem = memory::Base();
    for (uint32_t i = 0; i < kVoiceBytes * (kVoices + 1); i += 2) {
      // Gives -8192 to 8191, a quarter of full scale. The ADPCM voices read the same random bytes
      // as their encoded data.
      Store<int16_t>(mem, kDataBase + i, static_cast<int16_t>(random() & 0x3FFF) - 0x2000);
    }
    return true;
  }();
  (void)ready;
}

// The voice map outlives a benchmark, so each one that mixes has to start by dropping the voices
// of the one before.
void ClearVoices() {
  dsound::VoiceMap().clear();
}

void SetRoom(int32_t room) {
  audio::I3dl2Parameters p;
  p.room = room;
  dsound::Reverb().SetParameters(p);
  dsound::RoomSet() = true;
}

void SendOnly(dsound::Voice& v) {
  v.bin_count = 3;
  v.bins[0] = 0;
  v.bins[1] = 1;
  v.bins[2] = 10;
  // Indexed by the bin's number, not by its place in bins: this is the volume of the third entry
  // above.
  v.bin_volume[10] = -600;
}

void Add64Voices() {
  ClearVoices();
  for (uint32_t i = 0; i < kVoices; ++i) {
    // Voice 60 gets handle 0x100 + 0x40 * 60 = 0x1000, which is also kNoiseHandle, so the noise
    // voice must not be added beside these.
    dsound::Voice& v = dsound::AddVoice(0x100 + 0x40 * i);
    // Of each eight: three 16-bit mono, three 16-bit stereo, one ADPCM mono, one ADPCM stereo.
    const uint32_t kind = i % 8;
    v.channels = (kind >= 3 && kind <= 5) || kind == 7 ? 2 : 1;
    if (kind >= 6) {
      v.format_tag = dsound::kFormatXboxAdpcm;
      v.bits_per_sample = 4;
      v.block_align = static_cast<uint16_t>(36 * v.channels);
    } else {
      v.block_align = static_cast<uint16_t>(2 * v.channels);
    }
    v.data = kDataBase + i * kVoiceBytes;
    v.buffer_bytes = kVoiceBytes;
    v.loop_length = kVoiceBytes;
    // Without looping, a fast voice would end inside the measured second: voice 61, stereo at
    // 52,550 Hz, uses up its 48,000 frames in about 0.91 s.
    v.looping = 1;
    v.playing = 1;
    v.frequency = 22050 + 500 * i;  // 22,050 to 53,550 Hz: steps 0.46 to 1.12
    v.is_3d = 1;
    // An 8 by 8 grid around the origin: x from -4 to 3, z from -3.5 to 3.5.
    v.position_3d = {static_cast<float>(i % 8) - 4.0f, 0.0f, static_cast<float>(i / 8) - 3.5f};
    SendOnly(v);
  }
  SetRoom(-1000);
}

void MixSeconds(uint32_t seconds) {
  static std::vector<float> stereo(2 * kBlock);
  for (uint32_t b = 0; b < seconds * kBlocksPerSecond; ++b) {
    dsound::Mix(stereo.data(), nullptr, kBlock);
  }
  benchmark::DoNotOptimize(stereo.data());
}

void MixSecond64Voices(benchmark::State& state) {
  Prepare();
  Add64Voices();
  for (auto _ : state) MixSeconds(1);
}
BENCHMARK(MixSecond64Voices);

void CopySecond64Voices(benchmark::State& state) {
  Prepare();
  const uint8_t* mem = memory::Base();
  std::vector<float> out(48000 * 2);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kVoices; ++i) {
      const uint32_t data = kDataBase + i * kVoiceBytes;
      const uint32_t kind = i % 8;
      // Stereo voices read their whole slot, 96,000 samples, and mono ones the first half. ADPCM
      // slots are read as 16-bit samples as well.
      const uint32_t samples = (kind >= 3 && kind <= 5) || kind == 7 ? 96000 : 48000;
      for (uint32_t k = 0; k < samples; ++k) {
        out[k] = static_cast<float>(Load<int16_t>(mem, data + 2 * k)) / 32768.0f;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(CopySecond64Voices);

dsound::Voice& AddNoiseVoice() {
  dsound::Voice& v = dsound::AddVoice(kNoiseHandle);
  v.data = kDataBase + kVoices * kVoiceBytes;
  v.buffer_bytes = kVoiceBytes;
  v.loop_length = kVoiceBytes;
  v.looping = 1;
  v.playing = 1;
  SendOnly(v);
  return v;
}

void MixSilentTail(benchmark::State& state) {
  Prepare();
  ClearVoices();
  SetRoom(-1000);
  dsound::Voice& noise = AddNoiseVoice();
  MixSeconds(1);
  // The reference stays good because no voice is added or removed after it was taken.
  noise.playing = 0;
  // Thirty unmeasured seconds let the reverb's tail fade to very small values before timing
  // starts.
  MixSeconds(30);
  for (auto _ : state) MixSeconds(1);
}
BENCHMARK(MixSilentTail);

void MixReverbNoise(benchmark::State& state) {
  Prepare();
  ClearVoices();
  SetRoom(-1000);
  AddNoiseVoice();
  // The same warm-up as for the silent tail, but the voice plays on, so the reverb still has input
  // while timed.
  MixSeconds(1);
  for (auto _ : state) MixSeconds(1);
}
BENCHMARK(MixReverbNoise);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(
      argc, argv,
      {{"MixSecond64Voices", "CopySecond64Voices"}, {"MixSilentTail", "MixReverbNoise"}});
}
