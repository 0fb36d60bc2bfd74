// With DSOUND_STATS set: which entries count their calls, and the lines the switch adds.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"

namespace qv::dsound::dsound_stats_env_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses
using StatsTest = DsoundFixture;

// No test here creates a voice under this handle, so a call on it has to count as unknown.
constexpr uint32_t kUnknownHandle = 0x00E7F000;
constexpr const char* kBufferPrefix = "dsound::hle_IDirectSoundBuffer_";

// Swaps the shared map for an empty one under the lock, so each take holds just the calls made
// since the one before.
std::map<std::string, CallCounts> TakeStats() {
  const std::lock_guard lock(StateMutex());
  std::map<std::string, CallCounts> stats;
  stats.swap(CallStats());
  return stats;
}

TEST_F(StatsTest, BufferMethodsCountUnderTheirNamesAndNothingElseCounts) {
  // StatsOn keeps its first answer for the whole process, so the variable has to be in the
  // environment before anything asks.
  ASSERT_TRUE(StatsOn());
  const uint32_t object_out = PlantWords({0});
  Call(kDirectSoundCreate, {0, object_out, 0});
  const uint32_t object = Load<uint32_t>(mem, object_out);
  TakeStats();
  // Each entry is called once with valid arguments and, if it works on a handle, once more with an
  // unknown one. A buffer method must then leave a single row with 1 known and 1 unknown call; the
  // other entries must leave no row.
  for (const auto& c : kEntries) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = ArgumentsFor(c, object);
    TakeStats();  // the creations above
    Call(c.address, words);
    if (c.on != On::kNone) {
      // The handle is the first argument; the others stay valid, so the lookup is the one thing
      // that changes.
      words[0] = kUnknownHandle;
      Call(c.address, words);
    }
    const auto stats = TakeStats();
    if (c.on != On::kBuffer) {
      EXPECT_TRUE(stats.empty());
      continue;
    }
    // The rows are keyed by the bare method name: the prefix is cut off, which leaves "Play" for
    // the Play entry.
    const std::string method = std::string(c.name).substr(std::string(kBufferPrefix).size());
    // These two stop the test on failure, because the lines after them read the first row.
    ASSERT_EQ(stats.size(), 1u);
    ASSERT_EQ(stats.begin()->first, method);
    EXPECT_EQ(stats.begin()->second.known, 1u);
    EXPECT_EQ(stats.begin()->second.unknown, 1u);
  }
}

TEST_F(StatsTest, AReleasedBufferCountsAsUnknown) {
  const uint32_t buffer = MakeBuffer(0);
  // The buffer still exists when Release looks it up, so this call counts as known. It drops the
  // one reference, and both Play calls then miss.
  Call(kBufferRelease, {buffer});
  Call(kPlay, {buffer, 0, 0, 0});
  Call(kPlay, {buffer, 0, 0, 0});
  const auto stats = TakeStats();
  EXPECT_EQ(stats.at("Release").known, 1u);
  EXPECT_EQ(stats.at("Play").known, 0u);
  EXPECT_EQ(stats.at("Play").unknown, 2u);
}

TEST_F(StatsTest, AnOutputBufferReportsItsVolumeWhileAVoicePlaysIntoIt) {
  app::testing::LogCapture log(1);
  const uint32_t target = MakeBuffer(0);
  const uint32_t source = MakeBuffer(0);
  const std::string line = "dsound: output buffer " + Hex(target) + " volume -600 mB";
  Call(kBufferSetVolume, {target, static_cast<uint32_t>(-600)});
  EXPECT_FALSE(log.Has(line));  // no voice plays into it yet
  // Back to 0, so that the next -600 is a change again and can give a line.
  Call(kBufferSetVolume, {target, 0});
  Call(kSetOutputBuffer, {source, target});
  Call(kBufferSetVolume, {target, static_cast<uint32_t>(-600)});
  Call(kBufferSetVolume, {target, static_cast<uint32_t>(-600)});  // no change: no line
  EXPECT_EQ(log.Count(line), 1u);
  Call(kBufferSetVolume, {source, 0});  // nothing plays into the source
  EXPECT_EQ(log.Count("dsound: output buffer " + Hex(source)), 0u);
}

TEST_F(StatsTest, ANewTargetIsReportedWithItsKindAndGains) {
  app::testing::LogCapture log(1);
  const uint32_t source = MakeBuffer(0);
  // The two planted bins are what the report below counts as "2 bins".
  const uint32_t buffer = MakeBuffer(0, 0x10, 0, PlantBins({{1, 0}, {2, 0}}));
  const uint32_t stream = MakeStream(1);
  // -600 mB is -6 dB, a gain of 10^(-6/20) = 0.501, the figure expected after "vol".
  Call(kBufferSetVolume, {buffer, static_cast<uint32_t>(-600)});
  Call(kSetOutputBuffer, {source, buffer});
  Call(kSetOutputBuffer, {source, buffer});  // the same target: no line
  Call(kSetOutputBuffer, {source, stream});
  // No voice has this handle: the target is still reported, as unknown and with zero gains.
  Call(kSetOutputBuffer, {source, 0x1000});
  const std::string from = "dsound: " + Hex(source) + " plays into ";
  EXPECT_EQ(log.Count(from + Hex(buffer) + " (buffer, vol 0.501 headroom 1.000, 2 bins)"), 1u);
  EXPECT_EQ(log.Count(from + Hex(stream) + " (stream, vol 1.000 headroom 0.501, 0 bins)"), 1u);
  EXPECT_EQ(log.Count(from + "00001000 (unknown, vol 0.000 headroom 0.000, 0 bins)"), 1u);
}

TEST_F(StatsTest, ATwoChannelStreamReportsAVolumeChange) {
  app::testing::LogCapture log(1);
  // Two channels of 16 bits make the 4-byte block. The mono stream gets the same calls and must
  // stay silent in the log.
  const uint32_t stereo = MakeStream(1, 0, 0, 0, PlantFormat(kFormatPcm, 2, 48000, 4, 16));
  const uint32_t mono = MakeStream(1);
  for (const uint32_t s : {stereo, mono}) {
    Call(kStreamSetVolume, {s, static_cast<uint32_t>(-300)});
    // The same volume again is no change, so the count below stays at 1.
    Call(kStreamSetVolume, {s, static_cast<uint32_t>(-300)});
  }
  EXPECT_EQ(log.Count("dsound: stream " + Hex(stereo) + " volume -300 mB"), 1u);
  EXPECT_EQ(log.Count("dsound: stream " + Hex(mono)), 0u);
}

TEST_F(StatsTest, PlayAndPlayExRaiseThePlayCount) {
  const uint32_t buffer = MakeBuffer(0);
  // The counter belongs to the process and other tests may have raised it, so the check is on the
  // difference.
  const uint32_t before = PlayCount().load();
  Call(kPlay, {buffer, 0, 0, 0});
  Call(kPlayEx, {buffer, 0, 0, 0});
  Call(kPlay, {kUnknownHandle, 0, 0, 0});
  EXPECT_EQ(PlayCount().load(), before + 2);
}

TEST_F(StatsTest, NoBootedExecutableGivesNoStartUpReport) {
  app::testing::LogCapture log(1);
  Call(kDirectSoundCreate, {0, PlantWords({0}), 0});
  EXPECT_FALSE(log.Has("dsound: exports running their original code"));
}

TEST_F(StatsTest, TheMixerRaisesEachVoicesSourceAndOutputPeaks) {
  const uint32_t data = Allocate(8);
  Store<int16_t>(mem, data, 16384);      // 0.5
  Store<int16_t>(mem, data + 2, -8192);  // -0.25
  // The voice is made directly, without an entry call. Its defaults are mono 16-bit PCM at 48000
  // Hz, so the 4 bytes of play_length are two frames, as many as Mix is asked for.
  Voice& v = AddVoice(0x100);
  v.data = data;
  v.play_length = 4;
  v.playing = 1;
  v.volume = 0.5f;
  std::vector<float> stereo(4);
  Mix(stereo.data(), nullptr, 2);
  // The source peak is the larger magnitude before the volume, 0.5; the output peak is 0.5 * 0.5 =
  // 0.25.
  EXPECT_EQ(v.source_peak, 0.5f);
  EXPECT_EQ(v.output_peak, 0.25f);
  v.source_peak = 0.75f;  // only raised
  // The first Mix used up both frames, so the voice is rewound and set playing again to give the
  // same 0.5, which must not lower the 0.75.
  v.position = 0;
  v.playing = 1;
  Mix(stereo.data(), nullptr, 2);
  EXPECT_EQ(v.source_peak, 0.75f);
}

TEST_F(StatsTest, TwoSecondsOfSilenceReportMinus999AndCallsOnUnknownHandles) {
  app::testing::LogCapture log(1);
  TakeStats();
  Call(kPlay, {kUnknownHandle, 0, 0, 0});
  Call(kPlay, {kUnknownHandle, 0, 0, 0});
  std::vector<float> block(2 * 480);
  // 199 blocks of 480 frames are 95,520 frames, one block short of the report.
  for (int i = 0; i < 199; ++i) Mix(block.data(), nullptr, 480);
  EXPECT_FALSE(log.Has("dsound: dry"));
  Mix(block.data(), nullptr, 480);  // the 96,000th frame
  EXPECT_EQ(log.Count("dsound: dry -999.0 dB, send -999.0 dB, wet -999.0 dB, 0 voice-blocks "
                      "sending (0 to -10000 mB)\n"),
            1u)
      << log.Text();
  EXPECT_TRUE(
      log.Has("dsound: 0 voices, 0 buffers playing (0 paused, 0 held), streams 0/0 fed, 0 "
              "3d, 0 near silent, peak 0.00, 0 plays\n"))
      << log.Text();
  // The figures are known/unknown: no call found its voice, two did not.
  EXPECT_TRUE(log.Has("dsound: calls Play=0/2?\n")) << log.Text();
  // The report takes the counts with it, so the next one starts from nothing.
  EXPECT_TRUE(TakeStats().empty());
}

TEST_F(StatsTest, TheReportListsEachPlayingVoiceAndItsReverbSend) {
  app::testing::LogCapture log(1);
  const uint32_t data = Allocate(192'000);
  // 96,000 samples of 8192 / 32768 = 0.25, two seconds of mono sound.
  for (uint32_t i = 0; i < 96'000; ++i) Store<int16_t>(mem, data + 2 * i, 8192);
  {
    const std::lock_guard lock(StateMutex());
    Voice& v = AddVoice(0x100);
    v.data = data;
    v.buffer_bytes = v.play_length = v.loop_length = 192'000;
    // The data ends exactly where the report falls due; looping keeps the voice playing at that
    // point.
    v.playing = v.looping = 1;
    v.bin_count = 2;
    // bin_count limits the list to its first two entries. Bin 0 stays at 0 mB and bin 10 gets
    // -300; the expected send range of -300 to -300 shows that bin 0 is not counted as a send.
    v.bins = {0, 10};
    v.bin_volume[10] = -300;
  }
  std::vector<float> block(2 * 48'000);
  Mix(block.data(), nullptr, 48'000);
  // The second block reaches 96,000 frames and sets off the report. One voice over two blocks
  // gives the "2 voice-blocks".
  Mix(block.data(), nullptr, 48'000);
  EXPECT_TRUE(
      log.Has("dsound:   buffer 00000100 1ch 48000 Hz tag 1 loop vol 1.000 gain 1.000, "
              "source peak 0.25, out peak 0.250, into 00000000\n"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("dsound:     bins 0:0 10:-300; 3d 0 mode 0 pos 0.0 0.0 0.0 dist "
              "1.0-1000000000.0\n"))
      << log.Text();
  // No room was set: the reverb is not active, the send counts all the same.
  EXPECT_TRUE(log.Has("send -999.0 dB, wet -999.0 dB, 2 voice-blocks sending (-300 to -300 mB)"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("dsound: 1 voices, 1 buffers playing (0 paused, 0 held), streams 0/0 fed, 0 "
              "3d, 0 near silent, peak 0.25"))
      << log.Text();
}

TEST_F(StatsTest, EffectDataLogsUpToEightWordsOfItsData) {
  app::testing::LogCapture log(1);
  const uint32_t data = PlantWords({0x11223344, 0x55667788});
  // 6 bytes hold one whole word, so the second planted word must not appear.
  Call(kSetEffectData, {0, 3, 16, data, 6, 1});
  // With a data address of 0 the line is still written, but without words, whatever the byte count
  // says.
  Call(kSetEffectData, {0, 4, 0, 0, 8, 0});
  EXPECT_TRUE(log.Has("dsound: effect data: effect 3 offset 16, 6 bytes, flags 1: 11223344\n"))
      << log.Text();
  EXPECT_TRUE(log.Has("dsound: effect data: effect 4 offset 0, 8 bytes, flags 0:\n")) << log.Text();
}

}  // namespace
}  // namespace qv::dsound::dsound_stats_env_test
