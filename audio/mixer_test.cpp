#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "audio/testing/dsound_fixture.h"
#include "audio/voice_gains.h"

namespace qv::dsound {
namespace {

class MixerTest : public testing::DsoundFixture {
 protected:
  // 16-bit samples planted in guest memory.
  uint32_t Samples(const std::vector<float>& values) {
    const uint32_t at = Allocate(static_cast<uint32_t>(values.size() * 2) + 16);
    for (size_t i = 0; i < values.size(); ++i) {
      Store<int16_t>(mem, at + static_cast<uint32_t>(2 * i),
                     static_cast<int16_t>(std::lround(values[i] * 32768.0f)));
    }
    return at;
  }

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

  Voice& Stream() {
    Voice& v = AddVoice(next_handle_++);
    v.is_stream = 1;
    return v;
  }

  std::vector<float> MixBlock(uint32_t frames) {
    std::vector<float> stereo(2 * frames, 7.0f);
    Mix(stereo.data(), nullptr, frames);
    return stereo;
  }

  uint32_t next_handle_ = 0x100;
};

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
  std::fill(mem + data, mem + data + 10, uint8_t{0x40});
  Voice& v = Buffer(data, 10, 2);
  v.block_align = 1;
  const std::vector<float> out = MixBlock(10);
  const float x = 0x4040 / 32768.0f;
  std::vector<float> expected(20, 0.0f);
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
  v.position = 2.5;
  const std::vector<float> out = MixBlock(4);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0}));
  EXPECT_EQ(v.playing, 0);
}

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
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1024.0f;
  Voice& v = Buffer(Samples(ramp), 128);
  v.frequency = 96000;
  std::vector<float> out = MixBlock(3);
  EXPECT_EQ(out[2], 2.0f / 1024);
  EXPECT_EQ(out[4], 4.0f / 1024);
  EXPECT_EQ(v.position, 6.0);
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
  const std::vector<float> out = MixBlock(6);
  const float left[] = {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.859375f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], SoftClip(left[i])) << i;
  EXPECT_EQ(Load<uint32_t>(mem, status), kPacketDone);
  ASSERT_EQ(v.packets.size(), 1u);
  EXPECT_EQ(v.position, 1.0);
  // With no next packet the last sample is held.
  const std::vector<float> held = MixBlock(1);
  EXPECT_EQ(held[0], SoftClip(0.96875f));
}

TEST_F(MixerTest, AStreamWithoutPacketsStarvesEveryBlock) {
  Voice& v = Stream();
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

TEST_F(MixerTest, SoftClip) {
  const float passes[] = {0.0f, 0.5f, 0.8f, -0.8f, -0.3f};
  for (float x : passes) EXPECT_EQ(SoftClip(x), x);
  EXPECT_LE(SoftClip(100.0f), 1.0f);
  EXPECT_GT(SoftClip(100.0f), 0.99f);
  EXPECT_GE(SoftClip(-100.0f), -1.0f);
  EXPECT_LT(SoftClip(-100.0f), -0.99f);
  EXPECT_GT(SoftClip(0.9f), 0.8f);
  EXPECT_LT(SoftClip(0.9f), 0.9f);

  Voice& v = Buffer(Samples({0.5f, -0.5f}), 4, 2);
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
  v.volume = 0.5f;
  MixBlock(4);
  EXPECT_EQ(Meters().peak_left.load(), 0.5f);
  EXPECT_EQ(Meters().level_left.load(), 0.25f);
}

TEST_F(MixerTest, TheSurroundBlockTakesTheSpeakerBins) {
  Voice& v = Buffer(Samples({0.5f, 0.5f}), 4);
  v.bin_count = 2;
  v.bins[0] = 2;
  v.bins[1] = 4;
  std::vector<float> stereo(2, 7.0f);
  std::vector<float> surround(4, 7.0f);
  Mix(stereo.data(), surround.data(), 1);
  EXPECT_EQ(stereo, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(surround, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f}));
}

void SetRoom(int32_t room) {
  audio::I3dl2Parameters p;
  p.room = room;
  Reverb().SetParameters(p);
  RoomSet() = true;
}

TEST_F(MixerTest, TheReverbTakesTheSendOfBinTenOnly) {
  SetRoom(0);
  Voice& v = Buffer(Samples(std::vector<float>(512, 0.5f)), 1024);
  v.bin_count = 3;
  v.bins = {0, 1, 10};
  std::vector<float> out = MixBlock(400);
  EXPECT_EQ(out[2 * 300], 0.5f);  // before the reflections arrive (336 samples)
  out = MixBlock(100);
  EXPECT_NE(out[0], 0.5f);
  EXPECT_EQ(Reverb().silent_input_count(), 0u);
}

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

TEST_F(MixerTest, RestoresTheCallersMxcsr) {
  const unsigned saved = _mm_getcsr();
  Buffer(Samples({0.5f}), 2);
  MixBlock(4);
  EXPECT_EQ(_mm_getcsr(), saved);
}

}  // namespace
}  // namespace qv::dsound
