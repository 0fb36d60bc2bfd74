/*
 * Checks I3dl2Reverb by its derived numbers and by the sound it gives. Most tests build a reverb
 * at 48 kHz, hand it a parameter record through SetParameters, then either read back the clamped
 * values and sample counts or feed a mono send through Process and examine the interleaved stereo.
 * Process adds to its output and keeps its rings and filter states between calls, so tests clear
 * or prefill the stereo buffer themselves and use a new reverb where two outputs are compared. The
 * last test also switches the process-wide vector level, which Process consults at run time.
 */
#include "audio/i3dl2_reverb.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/vector_levels.h"
#include "base/vector_paths.h"

namespace qv::audio::i3dl2_reverb_test {
namespace {

constexpr u32 kRate = 48000;

// The default room level of -10000 mB mutes the output, so tests that listen to the reverb start
// from 0 mB, full level, with the other defaults kept.
I3dl2Parameters Room() {
  I3dl2Parameters p;
  p.room = 0;
  return p;
}

TEST(I3dl2ReverbTest, DefaultTapsAndLengths) {
  const I3dl2Reverb r(kRate);
  // The first tap lies at the reflections delay, 0.007 s * 48000 = 336, and the last at the late
  // delay, 336 + 0.011 s * 48000 = 864.
  EXPECT_EQ(r.tap_delays(), (std::array<u32, 6>{336, 404, 489, 584, 710, 864}));
  EXPECT_EQ(r.late_delay_samples(), 864u);
  EXPECT_EQ(r.all_pass_lengths(), (std::array<u32, 4>{228, 172, 611, 446}));
  EXPECT_EQ(r.line_lengths(), (std::array<u32, 8>{1425, 1780, 1972, 2097, 2414, 2702, 2961, 3307}));
  EXPECT_EQ(r.room_gain(), 0.0f);  // the default room is -10000 mB: silent but built
  // The tail is one and a half decay times, about 107280 samples, plus the late delay and the
  // longest line. Mix stops calling Process for a muted room only after more silence than this.
  EXPECT_EQ(r.tail_length(), static_cast<u32>(1.5f * 1.49f * 48000.0f) + 864u + 3307u);
}

TEST(I3dl2ReverbTest, DelaysAndDensity) {
  I3dl2Reverb r(kRate);
  I3dl2Parameters p = Room();
  p.reverb_delay = 0;
  p.density = 0;
  r.SetParameters(p);
  EXPECT_EQ(r.late_delay_samples(), 336u);
  EXPECT_EQ(r.tap_delays()[5], 336u + 480u);  // the taps still spread over 10 ms
  EXPECT_EQ(r.tap_delays()[1], 336u + 62u);
  // Density 0 shortens the rings to two fifths of their length at density 100, with the fraction
  // dropped: 172 becomes 68 and, below, 3307 becomes 1322.
  EXPECT_EQ(r.all_pass_lengths(), (std::array<u32, 4>{91, 68, 244, 178}));
  EXPECT_EQ(r.line_lengths()[0], 570u);
  EXPECT_EQ(r.line_lengths()[7], 1322u);

  const u32 before = r.rebuilds();
  p.density = 50;
  r.SetParameters(p);
  r.SetParameters(p);
  // Two calls but one rebuild: the second brings the same density, so the rings and the sound in
  // them are kept.
  EXPECT_EQ(r.rebuilds(), before + 1);
  p.density = std::numeric_limits<float>::quiet_NaN();  // takes the lower limit, 0
  r.SetParameters(p);
  EXPECT_EQ(r.parameters().density, 0.0f);
  EXPECT_EQ(r.line_lengths()[0], 570u);
}

// With the late reverb muted, only the taps can sound. The impulse must come out in frame 0
// itself, so the pre-delay has to be written before it is read. Frame 1 stays zero because the
// next tap is dozens of samples later, far beyond these four frames.
TEST(I3dl2ReverbTest, ReflectionsDelayZeroReadsTheSampleJustWritten) {
  I3dl2Reverb r(kRate);
  I3dl2Parameters p = Room();
  p.reflections = 0;
  p.reflections_delay = 0;
  p.reverb = -10000;
  p.hf_reference = 20000;
  r.SetParameters(p);
  std::vector<float> send(4, 0.0f);
  send[0] = 1.0f;
  std::vector<float> stereo(8, 0.0f);
  r.Process(send.data(), stereo.data(), 4);
  EXPECT_NE(stereo[0], 0.0f);  // tap 0 at delay 0
  EXPECT_EQ(stereo[2], 0.0f);
}

TEST(I3dl2ReverbTest, ClampsAndLevels) {
  I3dl2Reverb r(kRate);
  I3dl2Parameters p = Room();
  p.decay_hf_ratio = 1.5f;
  p.room_hf = 500;
  r.SetParameters(p);
  for (float d : r.damping()) EXPECT_EQ(d, 0.0f);  // a ratio above 1 counts as 1
  // The limit of 1 applies to the damping only; the stored parameter still reads back as it was
  // given.
  EXPECT_EQ(r.parameters().decay_hf_ratio, 1.5f);
  I3dl2Reverb flat(kRate);
  I3dl2Parameters q = Room();
  q.decay_hf_ratio = 1.0f;
  flat.SetParameters(q);
  // Room HF +500 mB acts as 0 mB: the same output as a room HF of 0.
  I3dl2Parameters zero = p;
  zero.room_hf = 0;
  I3dl2Reverb a(kRate);
  I3dl2Reverb b(kRate);
  a.SetParameters(p);
  b.SetParameters(zero);
  std::vector<float> send(2000, 0.0f);
  send[0] = 1.0f;
  std::vector<float> out_a(4000, 0.0f);
  std::vector<float> out_b(4000, 0.0f);
  a.Process(send.data(), out_a.data(), 2000);
  b.Process(send.data(), out_b.data(), 2000);
  EXPECT_EQ(out_a, out_b);

  I3dl2Parameters nan = Room();
  nan.decay_time = std::numeric_limits<float>::quiet_NaN();
  nan.hf_reference = std::numeric_limits<float>::quiet_NaN();
  nan.reflections_delay = std::numeric_limits<float>::infinity();
  r.SetParameters(nan);
  EXPECT_EQ(r.parameters().decay_time, 0.1f);
  EXPECT_EQ(r.parameters().hf_reference, 20.0f);
  // Infinity is clamped like a large number and takes the upper limit, 0.3 s * 48000 = 14400
  // samples, while the NaNs above take the lower ones.
  EXPECT_EQ(r.parameters().reflections_delay, 0.3f);
  EXPECT_EQ(r.reflections_delay_samples(), 14400u);
}

TEST(I3dl2ReverbTest, SilentCount) {
  I3dl2Reverb r(kRate);
  r.SetParameters(Room());
  std::vector<float> send(100, 0.0f);
  std::vector<float> stereo(200, 0.0f);
  r.Process(send.data(), stereo.data(), 100);
  EXPECT_EQ(r.silent_input_count(), 100u);
  send[50] = 0.25f;
  r.Process(send.data(), stereo.data(), 100);
  // The count restarts after the last sample that is not zero: with index 50 set, indices 51 to 99
  // leave 49.
  EXPECT_EQ(r.silent_input_count(), 49u);
  send[99] = std::numeric_limits<float>::quiet_NaN();  // not silent
  r.Process(send.data(), stereo.data(), 100);
  EXPECT_EQ(r.silent_input_count(), 0u);
}

// Mean energy per frame, both channels summed. `first` and `frames` count stereo frames, not
// floats; widening one factor first makes each product a double.
double Energy(const std::vector<float>& stereo, size_t first, size_t frames) {
  double sum = 0;
  for (size_t i = first; i < first + frames; ++i) {
    sum += double{stereo[2 * i]} * stereo[2 * i] + double{stereo[2 * i + 1]} * stereo[2 * i + 1];
  }
  return sum / static_cast<double>(frames);
}

// The two windows start exactly one decay time apart, at 0.1 s and 1.1 s, so the ideal drop is 60
// dB and the test allows 10 dB either way. A high-frequency ratio of 1 makes the whole spectrum
// decay alike, and muted reflections leave only the late tail to measure.
TEST(I3dl2ReverbTest, AnImpulseDecaysAboutSixtyDecibelsOverTheDecayTime) {
  I3dl2Reverb r(kRate);
  I3dl2Parameters p = Room();
  p.decay_time = 1.0f;
  p.decay_hf_ratio = 1.0f;
  p.reflections = -10000;
  r.SetParameters(p);
  const size_t frames = kRate * 2;
  std::vector<float> send(frames, 0.0f);
  send[0] = 1.0f;
  std::vector<float> stereo(2 * frames, 0.0f);
  r.Process(send.data(), stereo.data(), static_cast<u32>(frames));
  const size_t window = kRate / 10;
  const double early = Energy(stereo, kRate / 10, window);
  const double late = Energy(stereo, kRate / 10 + kRate, window);
  const double drop = 10 * std::log10(early / late);
  EXPECT_GT(drop, 50.0);
  EXPECT_LT(drop, 70.0);
}

// A long decay puts the feedback gains close to 1, where an unstable loop would grow. The loose
// bound of 1000 looks for growth, not for an exact level.
TEST(I3dl2ReverbTest, SixtySecondsOfNoiseStayBoundedAndFinite) {
  I3dl2Reverb r(kRate);
  I3dl2Parameters p = Room();
  p.reverb = 2000;
  p.decay_time = 20.0f;
  p.decay_hf_ratio = 2.0f;
  r.SetParameters(p);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> send(kRate);
  std::vector<float> stereo(2 * kRate);
  float largest = 0;
  for (int second = 0; second < 60; ++second) {
    for (float& x : send) x = noise(random);
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    r.Process(send.data(), stereo.data(), kRate);
    for (float x : stereo) {
      ASSERT_TRUE(std::isfinite(x));
      largest = std::max(largest, std::fabs(x));
    }
  }
  EXPECT_LT(largest, 1000.0f);
}

// Past the wrap of every ring (the pre-delay's is the longest), in blocks of many sizes,
// with stretches of silence: each wider path gives the plain loops' output bit for bit, and
// the same count of silent samples.
TEST(I3dl2ReverbTest, EveryPathGivesThePlainOutputPastEveryRingsWrap) {
  const u32 blocks[] = {480, 7, 333, 1, 1024, 2000, 129, 480};
  std::vector<std::vector<float>> sends;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  u32 total = 0;
  for (u32 round = 0; total < 60000; ++round) {
    for (const u32 n : blocks) {
      std::vector<float> send(n);
      // Every fifth round is silent. The blocks add up to 4454 samples, so 14 rounds pass 60000,
      // and the last, round 13, is a silent one: the counts compared at the end are then not
      // simply zero.
      for (float& x : send) x = round % 5 == 3 ? 0.0f : noise(random);
      sends.push_back(std::move(send));
      total += n;
    }
  }
  // Runs all the sends through a new reverb at one vector level. The stereo starts as noise, so
  // adding onto existing samples is compared too; that noise comes from the shared generator,
  // which the caller must rewind between runs.
  auto run = [&](vector_paths::Level level, std::vector<u32>& bits, u32& silent) {
    vector_paths::SetForTest(level);
    I3dl2Reverb r(kRate);
    I3dl2Parameters p = Room();
    p.reflections = 0;
    p.reflections_delay = 0.3f;
    p.reverb_delay = 0.1f;
    p.density = 37.0f;
    r.SetParameters(p);
    for (const std::vector<float>& send : sends) {
      std::vector<float> stereo(2 * send.size());
      for (float& x : stereo) x = noise(random);
      r.Process(send.data(), stereo.data(), static_cast<u32>(send.size()));
      // Bit patterns are compared because float equality would take 0.0 and -0.0 for the same.
      for (const float x : stereo) bits.push_back(std::bit_cast<u32>(x));
    }
    silent = r.silent_input_count();
  };
  const std::vector<vector_paths::Level> levels = vector_paths::testing::RunnableWidePaths();
  std::vector<u32> plain;
  u32 plain_silent = 0;
  // Saved after the sends are drawn and before the first run, so every level starts from the same
  // prefill noise.
  const std::mt19937 start = random;
  run(vector_paths::Level::kPlain, plain, plain_silent);
  for (const vector_paths::Level level : levels) {
    if (level == vector_paths::Level::kPlain) continue;
    random = start;
    std::vector<u32> bits;
    u32 silent = 0;
    run(level, bits, silent);
    ASSERT_EQ(bits.size(), plain.size());
    for (size_t i = 0; i < bits.size(); ++i) {
      ASSERT_EQ(bits[i], plain[i]) << "sample " << i << ", path " << static_cast<int>(level);
    }
    EXPECT_EQ(silent, plain_silent);
  }
  vector_paths::ResetForTest();
}

}  // namespace
}  // namespace qv::audio::i3dl2_reverb_test
