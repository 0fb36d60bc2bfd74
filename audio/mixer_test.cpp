/*
 * Checks Mix, which turns the voices in VoiceMap into blocks of float frames, against samples
 * worked out by hand and against MixedAlone, a slow model that goes frame by frame. The fixture
 * plants samples in guest memory and adds voices, whose fields a test then changes before it
 * mixes. Exact comparison works because the levels mostly stay at or below 0.8, where SoftClip
 * returns its input; louder tests apply SoftClip or check bounds. The long comparisons repeat on
 * the wide vector paths the machine can run, and one test calls the AVX2 pass directly, without a
 * mixer.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "audio/mixer_wide.h"
#include "audio/sample_reader.h"
#include "audio/testing/dsound_fixture.h"
#include "audio/voice_gains.h"
#include "base/testing/vector_levels.h"
#include "base/vector_paths.h"

namespace qv::dsound::mixer_test {
namespace {

class MixerTest : public testing::DsoundFixture {
 protected:
  // 16-bit samples planted in guest memory.
  uint32_t Samples(const std::vector<float>& values) {
    const uint32_t at = Allocate(static_cast<uint32_t>(values.size() * 2) + 16);
    for (size_t i = 0; i < values.size(); ++i) {
      // A value must stay below 1.0: 1.0 would give 32768, one more than 16 bits hold.
      Store<int16_t>(mem, at + static_cast<uint32_t>(2 * i),
                     static_cast<int16_t>(std::lround(values[i] * 32768.0f)));
    }
    return at;
  }

  // The whole of the data is the play region, given in bytes and not frames. The reference is to
  // the voice in the map, so changes made through it reach the next Mix.
  Voice& Buffer(uint32_t data, uint32_t bytes, uint16_t channels = 1) {
    Voice& v = AddVoice(next_handle_++);
    v.channels = channels;
    v.block_align = static_cast<uint16_t>(2 * channels);
    v.data = data;
    v.buffer_bytes = bytes;
    v.play_length = bytes;
    v.playing = 1;
    return v;
  }

  // Starts without packets; a test pushes its own.
  Voice& Stream() {
    Voice& v = AddVoice(next_handle_++);
    v.is_stream = 1;
    return v;
  }

  std::vector<float> MixBlock(uint32_t frames) {
    // 7.0 cannot come out of the mixer, so a sample that was left unwritten, or added to instead
    // of replaced, shows up.
    std::vector<float> stereo(2 * frames, 7.0f);
    Mix(stereo.data(), nullptr, frames);
    return stereo;
  }

  uint32_t next_handle_ = 0x100;
};

// A block without frames replaces the levels with 0 but leaves the held peak and the output buffer
// alone.
TEST_F(MixerTest, ZeroFramesSetsBothLevelsToZero) {
  Meters().level_left = 0.5f;
  Meters().level_right = 0.5f;
  Meters().peak_left = 0.25f;
  float none = 3.0f;
  Mix(&none, nullptr, 0);
  EXPECT_EQ(Meters().level_left.load(), 0.0f);
  EXPECT_EQ(Meters().level_right.load(), 0.0f);
  EXPECT_EQ(Meters().peak_left.load(), 0.25f);
  EXPECT_EQ(none, 3.0f);
}

TEST_F(MixerTest, RegionsThatEndAtOnce) {
  const uint32_t data = Samples({0.5f, 0.5f, 0.5f, 0.5f});
  Voice& empty = Buffer(data, 8);
  empty.play_length = 0;
  empty.position = 1;
  Voice& loop = Buffer(data, 8);
  loop.looping = 1;
  loop.loop_start = 4;
  // The loop ends at byte 4, which is frame 2, so position 3 is already past it.
  loop.loop_length = 0;
  loop.position = 3;  // past the loop's end: no loop to wrap into
  const std::vector<float> out = MixBlock(4);
  EXPECT_EQ(empty.playing, 0);
  EXPECT_EQ(empty.position, 0.0);
  EXPECT_EQ(loop.playing, 0);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

TEST_F(MixerTest, NoDataKeepsPlayingFrozen) {
  Voice& v = Buffer(0, 100);
  v.position = 3.25;
  EXPECT_EQ(MixBlock(8), std::vector<float>(16, 0.0f));
  EXPECT_EQ(v.playing, 1);
  EXPECT_EQ(v.position, 3.25);
}

TEST_F(MixerTest, AMonoVoiceReadsOnlyChannelZero) {
  Buffer(Samples({0.5f, -0.25f, 0.5f, -0.25f}), 8);
  // One frame is enough: the first sample must reach both sides, where a mistaken stereo read
  // would put -0.25 on the right.
  const std::vector<float> out = MixBlock(1);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
}

TEST_F(MixerTest, AStereoVoiceKeepsItsSides) {
  Buffer(Samples({0.5f, -0.25f, 0.5f, -0.25f}), 8, 2);
  const std::vector<float> out = MixBlock(2);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f, 0.5f, -0.25f}));
}

TEST_F(MixerTest, FramesNarrowerThanTheirSamplesPlayOnlyWhileTheSamplesFitTheBuffer) {
  // Stereo 16-bit at an alignment of 1: frame f reads bytes f to f + 3, so the ten bytes
  // that end committed memory hold seven frames, not ten.
  const uint32_t data = qv::testing::kHeapEnd - 10;
  // With equal bytes every 16-bit read gives 0x4040, whatever byte it starts at.
  std::fill(mem + data, mem + data + 10, uint8_t{0x40});
  Voice& v = Buffer(data, 10, 2);
  v.block_align = 1;
  const std::vector<float> out = MixBlock(10);
  const float x = 0x4040 / 32768.0f;
  std::vector<float> expected(20, 0.0f);
  // Seven stereo frames are 14 values; the frames after them are silent.
  std::fill(expected.begin(), expected.begin() + 14, x);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(v.playing, 0);
}

TEST_F(MixerTest, ALoopWithoutAWholeFrameIsNotReadAtTheBuffersEnd) {
  // The loop starts at the end of the four frames that end committed memory: the last
  // frame's next sample is its own, and the voice ends.
  const uint32_t data = qv::testing::kHeapEnd - 8;
  for (uint32_t i = 0; i < 4; ++i) Store<int16_t>(mem, data + 2 * i, 0x2000);
  Voice& v = Buffer(data, 8);
  v.looping = 1;
  v.loop_start = 8;
  v.loop_length = 0;
  // Positions 2.5 and 3.5 sound, which makes two stereo frames of 0.25; 4.5 is past the last
  // frame.
  v.position = 2.5;
  const std::vector<float> out = MixBlock(4);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0}));
  EXPECT_EQ(v.playing, 0);
}

// The loop's end is its start plus its length: 8 bytes, frame 4. The positions run 0, 1.5, 3 and
// 4.5, and the last wraps.
TEST_F(MixerTest, ALoopWrapsWithItsFraction) {
  Voice& v = Buffer(Samples({0.0f, 0.25f, 0.5f, 0.75f}), 8);
  v.looping = 1;
  v.loop_start = 2;
  v.loop_length = 6;    // frames 1 to 3
  v.frequency = 72000;  // step 1.5
  const std::vector<float> out = MixBlock(4);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 0.375f);
  EXPECT_EQ(out[4], 0.75f);
  EXPECT_EQ(out[6], 0.375f);  // 4.5 -> 1.5: between 0.25 and 0.5
  EXPECT_EQ(v.playing, 1);
}

TEST_F(MixerTest, StepTwoAndAFractionCarriedAcrossOddBlocks) {
  std::vector<float> ramp(64);
  // A step of 1/1024 is 32 units of a 16-bit sample, so the ramp is stored exactly and each output
  // reads back as the position it came from.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1024.0f;
  Voice& v = Buffer(Samples(ramp), 128);
  v.frequency = 96000;
  std::vector<float> out = MixBlock(3);
  EXPECT_EQ(out[2], 2.0f / 1024);
  EXPECT_EQ(out[4], 4.0f / 1024);
  EXPECT_EQ(v.position, 6.0);
  // Three steps of 0.75 go from 6 to 8.25 and five more to 12. Both steps are exact in binary, so
  // the positions can be compared with ==.
  v.frequency = 36000;  // step 0.75
  out = MixBlock(3);
  EXPECT_EQ(v.position, 8.25);
  out = MixBlock(5);
  EXPECT_EQ(out[0], 8.25f / 1024);
  EXPECT_EQ(out[2], 9.0f / 1024);
  EXPECT_EQ(v.position, 12.0);
}

TEST_F(MixerTest, APacketBoundaryFallsBetweenTwoSamples) {
  Voice& v = Stream();
  v.frequency = 24000;  // step 0.5
  const uint32_t status = PlantWords({kPacketPending});
  v.packets.push_back({Samples({0.25f, 0.5f}), 4, 0, status, 0, 0});
  v.packets.push_back({Samples({0.75f, 0.96875f}), 4, 0, 0, 0, 0});
  // The positions are 0, 0.5, 1 and 1.5 in the first packet, then 0 and 0.5 in the second. At 1.5
  // the next sample is the second packet's first: halfway from 0.5 to 0.75 is 0.625.
  const std::vector<float> out = MixBlock(6);
  const float left[] = {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.859375f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], SoftClip(left[i])) << i;
  // The finished packet's status word in guest memory is set and the packet leaves the queue; the
  // second one stays, two half steps in.
  EXPECT_EQ(Load<uint32_t>(mem, status), kPacketDone);
  ASSERT_EQ(v.packets.size(), 1u);
  EXPECT_EQ(v.position, 1.0);
  // With no next packet the last sample is held.
  const std::vector<float> held = MixBlock(1);
  EXPECT_EQ(held[0], SoftClip(0.96875f));
}

TEST_F(MixerTest, AStreamWithoutPacketsStarvesEveryBlock) {
  Voice& v = Stream();
  // The fields are set again before the second block, to show that starving acts each time and not
  // only on the first empty block.
  for (int block = 0; block < 2; ++block) {
    v.position = 2.5;
    v.stream_active = 1;
    v.stream_ending = 1;
    v.paused = 0;
    MixBlock(4);
    EXPECT_EQ(v.position, 0.0);
    EXPECT_EQ(v.stream_active, 0);
    EXPECT_EQ(v.stream_ending, 0);
  }
  v.position = 1.5;  // not ending: only the position
  v.stream_active = 1;
  MixBlock(4);
  EXPECT_EQ(v.position, 0.0);
  EXPECT_EQ(v.stream_active, 1);
}

// The frame-by-frame rule the mixer's faster runs must match bit for bit: interpolated
// samples read one at a time, the loop wrapped with its fraction.
struct Expected {
  std::vector<float> stereo;
  std::vector<float> surround;
};

// Takes the voice by value, so the real one does not move; call it before Mix, which advances the
// position. It does not clip, so the sums must stay below the knee, and it has no rule for a voice
// that ends: past the end it wraps.
Expected MixedAlone(Voice v, uint32_t frames) {
  std::array<f32, 4> g{};
  std::array<f32, 8> sg{};
  VoiceGains(v, g, &sg);
  const double step = static_cast<double>(v.frequency != 0 ? v.frequency : v.sample_rate) / 48000.0;
  // An ADPCM block is 36 bytes per channel and holds 64 frames; a part block counts for nothing.
  // 720 mono bytes are 20 blocks, 1280 frames.
  auto frames_of = [&](uint64_t bytes) -> uint64_t {
    if (v.format_tag == kFormatXboxAdpcm) return bytes / (36u * v.channels) * 64;
    return bytes / v.block_align;
  };
  const uint64_t loop_start = v.looping != 0 ? frames_of(v.loop_start) : 0;
  const uint64_t end =
      v.looping != 0 ? frames_of(uint64_t{v.loop_start} + v.loop_length) : frames_of(v.play_length);
  const uint32_t base = v.data + v.play_start;
  Expected e{std::vector<float>(2 * frames), std::vector<float>(4 * frames)};
  double position = v.position;
  for (uint32_t i = 0; i < frames; ++i) {
    auto p = static_cast<int64_t>(position);
    if (static_cast<uint64_t>(p) >= end) {
      // fmod keeps the fraction and copes with a step longer than the loop: with a loop from 1 to
      // 4, position 10.5 becomes 1 + fmod(9.5, 3) = 1.5.
      position =
          static_cast<double>(loop_start) + std::fmod(position - static_cast<double>(loop_start),
                                                      static_cast<double>(end - loop_start));
      p = static_cast<int64_t>(position);
    }
    // The last frame of the loop blends into the loop's first frame, not into the data behind it.
    const uint64_t next =
        static_cast<uint64_t>(p) + 1 < end ? static_cast<uint64_t>(p) + 1 : loop_start;
    const auto frame = static_cast<uint32_t>(p);
    const auto after = static_cast<uint32_t>(next);
    const f32 f = static_cast<f32>(position - static_cast<double>(p));
    const f32 s0 = ReadSample(v, base, frame, 0);
    const f32 t0 = ReadSample(v, base, after, 0);
    const f32 s1 = ReadSample(v, base, frame, 1);
    const f32 t1 = ReadSample(v, base, after, 1);
    const f32 x0 = s0 + (t0 - s0) * f;
    // A mono voice feeds its one sample through both pairs of gains.
    const f32 x1 = v.channels != 1 ? s1 + (t1 - s1) * f : x0;
    // Results are compared exactly, so the order of these float operations is part of the rule.
    e.stereo[2 * i] = x0 * g[0] + x1 * g[2];
    e.stereo[2 * i + 1] = x0 * g[1] + x1 * g[3];
    for (uint32_t k = 0; k < 4; ++k) e.surround[4 * i + k] = x0 * sg[k] + x1 * sg[4 + k];
    // Added up frame by frame and not computed as i * step, since the two round differently and
    // the mixer must match the sum.
    position += step;
  }
  return e;
}

TEST_F(MixerTest, LoopingVoicesMatchTheFrameByFrameRule) {
  struct Case {
    uint16_t format;
    uint16_t channels;
    uint16_t bits;
    uint32_t frequency;
  };
  const Case cases[] = {
      {kFormatPcm, 1, 16, 22050},  {kFormatPcm, 2, 16, 48000},      {kFormatPcm, 1, 8, 65777},
      {kFormatPcm, 6, 16, 31000},  {kFormatXboxAdpcm, 1, 4, 20000}, {kFormatXboxAdpcm, 2, 4, 53550},
      {kFormatPcm, 2, 16, 300000},
  };
  // Uneven blocks, with 1 and 7 among them, cut the runs at odd places and carry the fraction over
  // each cut.
  const uint32_t blocks[] = {480, 7, 333, 480, 1, 256, 480};
  uint32_t total = 0;
  for (uint32_t b : blocks) total += b;
  for (const vector_paths::Level level : vector_paths::testing::RunnableWidePaths()) {
    vector_paths::SetForTest(level);
    // Restarted for each path, so that all paths mix the same bytes.
    uint32_t seed = 12345;
    for (const Case& c : cases) {
      // Leaves a single voice in the mix, as MixedAlone models only one.
      VoiceMap().clear();
      const bool adpcm = c.format == kFormatXboxAdpcm;
      // 20 ADPCM blocks are 1280 frames, PCM gets 1500; both are fewer than the 2037 frames mixed,
      // though slow voices need not reach the end.
      const uint32_t bytes = adpcm ? 36u * c.channels * 20 : 1500u * c.channels * c.bits / 8;
      const uint32_t data = Allocate(bytes + 64);
      for (uint32_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        uint8_t byte = static_cast<uint8_t>(seed >> 16);
        // Quiet PCM keeps every sum below the clipping knee.
        if (!adpcm && c.bits == 16 && i % 2 == 1) byte = static_cast<uint8_t>(byte % 0x20 - 0x10);
        // Unsigned 8-bit samples are silent at 0x80; these stay between 0x70 and 0x8F.
        if (!adpcm && c.bits == 8) byte = static_cast<uint8_t>(0x70 + byte % 0x20);
        mem[data + i] = byte;
      }
      Voice& v = AddVoice(0x100);
      v.format_tag = c.format;
      v.channels = c.channels;
      v.bits_per_sample = c.bits;
      v.block_align = static_cast<uint16_t>(adpcm ? 36 * c.channels : c.channels * c.bits / 8);
      v.data = data;
      v.buffer_bytes = bytes;
      v.looping = 1;
      // The loop starts inside the data, at frame 192 for ADPCM and 100 for PCM, so a wrap to
      // frame 0 would be noticed.
      v.loop_start = adpcm ? 36u * c.channels * 3 : 100u * v.block_align;
      v.loop_length = bytes - v.loop_start;
      v.playing = 1;
      v.frequency = c.frequency;
      v.volume = 0.2f;
      // The 3D place and the six bins bring the surround gains into play beside the front ones.
      v.is_3d = 1;
      v.position_3d = {1.5f, 0.0f, -2.0f};
      v.bin_count = 6;
      for (uint32_t b = 0; b < 6; ++b) v.bins[b] = static_cast<uint8_t>(b);
      // Worked out before the first Mix, while the voice is still at its start.
      const Expected e = MixedAlone(v, total);
      std::vector<float> stereo;
      std::vector<float> surround;
      for (uint32_t b : blocks) {
        std::vector<float> s(2 * b), r(4 * b);
        Mix(s.data(), r.data(), b);
        stereo.insert(stereo.end(), s.begin(), s.end());
        surround.insert(surround.end(), r.begin(), r.end());
      }
      SCOPED_TRACE(::testing::Message()
                   << "format " << c.format << ", " << c.channels << " channels, " << c.frequency
                   << " Hz, path " << static_cast<int>(level));
      ASSERT_EQ(stereo, e.stereo);
      ASSERT_EQ(surround, e.surround);
    }
  }
  // The forced path is global and would otherwise stay in force for later tests.
  vector_paths::ResetForTest();
}

// Positions across many binades, from starts just below their tops and at 0, with steps
// whose sums round on ties (12001 Hz among them): the runs' positions are the sums.
TEST_F(MixerTest, PositionsMatchTheSumsOfTheStepAcrossBinades) {
  const uint32_t frequencies[] = {1,     48,    1295,  1862,  12001, 13331,
                                  17777, 22050, 23999, 44100, 96000, 300000};
  const double starts[] = {0.0, 0.5, 1.0, 1023.75, 4095.999, 65535.5};
  const uint32_t blocks[] = {480, 333, 480, 7};
  uint32_t total = 0;
  for (uint32_t b : blocks) total += b;
  // Long enough that no case wraps: the furthest goes from 65,535.5 by 1300 steps of 6.25 to
  // 73,660.5. The final position is therefore the plain sum of the steps.
  const uint32_t frames = 80000;
  const uint32_t data = Allocate(4 * frames + 64);
  uint32_t seed = 99;
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    seed = seed * 1103515245 + 12345;
    // Values from -2048 to 2047, at most a sixteenth of full scale, keep the mix clear of the
    // clipping.
    Store<int16_t>(mem, data + 2 * i, static_cast<int16_t>(static_cast<int>(seed >> 20) - 2048));
  }
  for (const vector_paths::Level level : vector_paths::testing::RunnableWidePaths()) {
    vector_paths::SetForTest(level);
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
      for (uint32_t frequency : frequencies) {
        for (double start : starts) {
          VoiceMap().clear();
          // The mono voice uses the first half of the same data.
          Voice& v = Buffer(data, 2u * channels * frames, channels);
          v.looping = 1;
          v.loop_length = v.buffer_bytes;
          v.frequency = frequency;
          v.position = start;
          v.volume = 0.2f;
          const Expected e = MixedAlone(v, total);
          std::vector<float> stereo;
          for (uint32_t b : blocks) {
            std::vector<float> s(2 * b);
            Mix(s.data(), nullptr, b);
            stereo.insert(stereo.end(), s.begin(), s.end());
          }
          SCOPED_TRACE(::testing::Message() << channels << " channels, " << frequency << " Hz from "
                                            << start << ", path " << static_cast<int>(level));
          ASSERT_EQ(stereo, e.stereo);
          // A unit too many in the last place hides in the float fractions for a while.
          double sum = start;
          // Repeats the additions one by one; start + total * step would round differently.
          for (uint32_t i = 0; i < total; ++i) sum += static_cast<double>(frequency) / 48000.0;
          ASSERT_EQ(v.position, sum);
        }
      }
    }
  }
  vector_paths::ResetForTest();
}

// The one AVX2 pass against the sums it stands for, with gains that hear a channel on one
// side only (zeros of either sign beside each other) and on both. A mono run over a mix and a
// send of negative zeros, so that the sign of every zero it adds shows; a stereo run over a
// mix that holds no -0, as the mixer's never do, where a zero's sign cannot show.
TEST(MixerWideTest, TheOnePassGivesTheSumsBitForBit) {
  // The pass is called directly, without the mixer's choice of path, so a machine without AVX2 has
  // to skip it.
  if (vector_paths::Allowed() < vector_paths::Level::kAvx2) GTEST_SKIP() << "no AVX2 here";
  // Both extremes, small values and neighbouring zeros; 13 values do not line up with vectors of
  // eight.
  const int16_t values[] = {-3000, 0, 2500, -1, 0, 0, 32767, -32768, 7, -7, 0, -20000, 0};
  constexpr uint32_t kFrames = 61;  // a last vector of five
  std::vector<uint32_t> frame(kFrames + 16);
  std::vector<float> fraction(kFrames + 16);
  for (uint32_t k = 0; k < frame.size(); ++k) {
    // Each frame index is used twice. The entries past kFrames repeat the last index, 30, so a
    // vector loaded beyond the end would still hold valid ones.
    frame[k] = std::min(k, kFrames - 1) / 2;
    fraction[k] = k % 4 == 1 ? 0.5f : k % 4 == 3 ? 0.25f : 0.0f;
  }
  // The last index is 30 and interpolation reads one further, so samples 0 to 31 must exist: 61 /
  // 2 + 2 = 32.
  const uint32_t span_frames = kFrames / 2 + 2;
  const std::array<float, 4> gains[] = {
      {0.0f, 0.7f, 0.0f, 0.0f},   {-0.0f, 0.7f, 0.0f, -0.0f}, {0.3f, -0.0f, -0.0f, -0.0f},
      {-0.5f, 0.0f, -0.0f, 0.0f}, {0.3f, 0.6f, 0.2f, 0.1f},   {0.3f, 0.0f, 0.0f, 0.6f},
      {0.0f, -0.0f, 0.0f, 0.0f},  {0.3f, 0.0f, -0.0f, 0.6f},
  };
  for (const bool two : {false, true}) {
    const uint32_t width = two ? 2 : 1;
    std::vector<int16_t> samples(width * span_frames);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = values[i % std::size(values)];
    for (const auto& g : gains) {
      for (const float send_gain : {0.0f, 0.4f}) {
        // Adding +0 to -0 gives +0 and adding -0 leaves -0, so this start reveals the sign of an
        // added zero.
        std::vector<float> stereo(2 * kFrames, -0.0f), send(kFrames, -0.0f);
        if (two) {
          // No -0: zeros and sums of the samples' size.
          for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = i % 3 == 0 ? 0.0f : 0.125f;
          for (size_t i = 0; i < send.size(); ++i) send[i] = i % 3 == 1 ? 0.0f : -0.25f;
        }
        std::vector<float> want_stereo = stereo, want_send = send;
        wide::avx2::InterpolateAndMix(frame.data(), fraction.data(), kFrames,
                                      reinterpret_cast<const uint8_t*>(samples.data()), span_frames,
                                      two, g.data(), stereo.data(), send_gain,
                                      send_gain > 0 ? send.data() : nullptr);
        auto sample = [&](uint32_t at, uint32_t c) {
          return static_cast<float>(samples[width * at + c]) / 32768.0f;
        };
        for (uint32_t k = 0; k < kFrames; ++k) {
          float x[2];
          for (uint32_t c = 0; c < width; ++c) {
            const float s = sample(frame[k], c);
            x[c] = s + (sample(frame[k] + 1, c) - s) * fraction[k];
          }
          if (!two) x[1] = x[0];
          want_stereo[2 * k] += x[0] * g[0] + x[1] * g[2];
          want_stereo[2 * k + 1] += x[0] * g[1] + x[1] * g[3];
          // The send is taken before the voice's side gains; a stereo voice sends the mean of its
          // channels.
          if (send_gain > 0) want_send[k] += (two ? (x[0] + x[1]) * 0.5f : x[0]) * send_gain;
        }
        for (uint32_t i = 0; i < 2 * kFrames; ++i) {
          // Compared as bits, because == takes 0 and -0 for equal.
          ASSERT_EQ(std::bit_cast<uint32_t>(stereo[i]), std::bit_cast<uint32_t>(want_stereo[i]))
              << (two ? "stereo" : "mono") << " sample " << i << ", gains " << g[0] << " " << g[1]
              << " " << g[2] << " " << g[3];
        }
        for (uint32_t k = 0; k < kFrames; ++k) {
          ASSERT_EQ(std::bit_cast<uint32_t>(send[k]), std::bit_cast<uint32_t>(want_send[k]));
        }
      }
    }
  }
}

TEST_F(MixerTest, SoftClip) {
  const float passes[] = {0.0f, 0.5f, 0.8f, -0.8f, -0.3f};
  for (float x : passes) EXPECT_EQ(SoftClip(x), x);
  EXPECT_LE(SoftClip(100.0f), 1.0f);
  EXPECT_GT(SoftClip(100.0f), 0.99f);
  EXPECT_GE(SoftClip(-100.0f), -1.0f);
  EXPECT_LT(SoftClip(-100.0f), -0.99f);
  // The knee lies between 0.8, which passes unchanged, and 0.9, which comes out lower but still
  // above 0.8.
  EXPECT_GT(SoftClip(0.9f), 0.8f);
  EXPECT_LT(SoftClip(0.9f), 0.9f);

  Voice& v = Buffer(Samples({0.5f, -0.5f}), 4, 2);
  // Shows that Mix applies the clipping itself, on both signs, however large the sum.
  v.volume = 1000.0f;
  const std::vector<float> out = MixBlock(1);
  EXPECT_GT(out[0], 0.99f);
  EXPECT_LE(out[0], 1.0f);
  EXPECT_LT(out[1], -0.99f);
  EXPECT_GE(out[1], -1.0f);
}

TEST_F(MixerTest, PeaksAreOnlyRaisedAndLevelsReplaced) {
  Meters().peak_left = 0;
  Meters().peak_right = 0;
  Voice& v = Buffer(Samples(std::vector<float>(8, 0.5f)), 16);
  v.looping = 1;
  v.loop_length = 16;
  MixBlock(4);
  EXPECT_EQ(Meters().peak_left.load(), 0.5f);
  EXPECT_EQ(Meters().level_right.load(), 0.5f);
  // At half volume the block reaches 0.25: the level follows it, the peak stays at the earlier
  // 0.5.
  v.volume = 0.5f;
  MixBlock(4);
  EXPECT_EQ(Meters().peak_left.load(), 0.5f);
  EXPECT_EQ(Meters().level_left.load(), 0.25f);
}

TEST_F(MixerTest, TheSurroundBlockTakesTheSpeakerBins) {
  Voice& v = Buffer(Samples({0.5f, 0.5f}), 4);
  v.bin_count = 2;
  // Bin 2 goes to the first surround value and bin 4 to the third. Neither front bin is listed, so
  // the stereo pair is silent.
  v.bins[0] = 2;
  v.bins[1] = 4;
  std::vector<float> stereo(2, 7.0f);
  std::vector<float> surround(4, 7.0f);
  Mix(stereo.data(), surround.data(), 1);
  EXPECT_EQ(stereo, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(surround, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f}));
}

// Mix needs both: the parameters give the reverb its gain, and the flag says that a room was set.
void SetRoom(int32_t room) {
  audio::I3dl2Parameters p;
  p.room = room;
  Reverb().SetParameters(p);
  RoomSet() = true;
}

TEST_F(MixerTest, TheReverbTakesTheSendOfBinTenOnly) {
  SetRoom(0);
  // 512 samples cover the 500 frames of the two blocks, so the voice does not end inside the test.
  Voice& v = Buffer(Samples(std::vector<float>(512, 0.5f)), 1024);
  v.bin_count = 3;
  v.bins = {0, 1, 10};
  std::vector<float> out = MixBlock(400);
  EXPECT_EQ(out[2 * 300], 0.5f);  // before the reflections arrive (336 samples)
  out = MixBlock(100);
  EXPECT_NE(out[0], 0.5f);
  EXPECT_EQ(Reverb().silent_input_count(), 0u);
}

// The count grows by the frames of each silent block the reverb processes and stands still when it
// is skipped. Skipping needs a muted room and a count above the tail length, so that an echo can
// die away first.
TEST_F(MixerTest, TheSilentReverbIsSkippedOnlyWhenMuted) {
  SetRoom(-10000);
  const u32 tail = Reverb().tail_length();
  MixBlock(tail);
  EXPECT_EQ(Reverb().silent_input_count(), tail);
  MixBlock(10);
  EXPECT_EQ(Reverb().silent_input_count(), tail + 10);  // not yet above the tail
  MixBlock(10);
  EXPECT_EQ(Reverb().silent_input_count(), tail + 10);  // skipped
  SetRoom(-9000);
  MixBlock(10);
  EXPECT_EQ(Reverb().silent_input_count(), tail + 20);  // a room gain above 0 runs it
}

// The register holds the rounding and denormal modes as well as the sticky exception flags, so
// equality means that mixing leaves no trace in the caller's floating-point state.
TEST_F(MixerTest, RestoresTheCallersMxcsr) {
  const unsigned saved = _mm_getcsr();
  Buffer(Samples({0.5f}), 2);
  MixBlock(4);
  EXPECT_EQ(_mm_getcsr(), saved);
}

}  // namespace
}  // namespace qv::dsound::mixer_test
