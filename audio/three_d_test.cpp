/*
 * Drives the 3D entries by guest address through the fixture's Call, with floats passed as bit
 * patterns and records planted in guest memory, then checks the voice, listener and reverb state
 * they leave. The last test sets voice fields directly and runs the mixer block by block, judging
 * left, right and tail by their loudness. It also leaves the sound as a WAV file in the working
 * directory.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "audio/voice_gains.h"
#include "base/testing/log_capture.h"
#include "runtime/status.h"

namespace qv::dsound::three_d_test {
namespace {

// These repeat addresses from the table in audio/three_d_entries.cpp and must change with it.
constexpr uint32_t kSetI3dl2Listener = 0x22699F;
constexpr uint32_t kListenerSetAllParameters = 0x22685F;
constexpr uint32_t kListenerSetPosition = 0x226911;
constexpr uint32_t kSetOrientation = 0x2268C7;
constexpr uint32_t kBufferSetAllParameters = 0x225BDA;
constexpr uint32_t kBufferSetPosition = 0x225CDB;
constexpr uint32_t kSetMinDistance = 0x225C97;
constexpr uint32_t kSetMaxDistance = 0x225C73;
constexpr uint32_t kSetMode = 0x225CBB;
constexpr uint32_t kSetRolloffCurve = 0x225DB1;
constexpr uint32_t kStreamSetPosition = 0x2258BE;

// Call takes 32-bit words, so a float goes in as its bits: W(1) is 0x3F800000.
uint32_t W(float x) {
  return std::bit_cast<uint32_t>(x);
}

class ThreeDTest : public testing::DsoundFixture {
 protected:
  // Returns the address it was given, so that planting can be nested in an expression. The caller
  // must have allocated four bytes per value.
  uint32_t PlantFloats(uint32_t at, const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      Store<float>(mem, at + static_cast<uint32_t>(4 * i), values[i]);
    }
    return at;
  }

  // Only room and decay vary, so two calls with equal arguments plant identical records. The words
  // follow the order ReadI3dl2 lists: the room, reflections and reverb levels are integers, the
  // rest floats.
  uint32_t I3dl2Record(int32_t room, float decay) {
    const uint32_t at = Allocate(48);
    const uint32_t words[] = {static_cast<uint32_t>(room),
                              0,
                              W(0),
                              W(decay),
                              W(0.83f),
                              static_cast<uint32_t>(-2602),
                              W(0.007f),
                              200,
                              W(0.011f),
                              W(100),
                              W(100),
                              W(5000)};
    for (uint32_t i = 0; i < 12; ++i) Store<uint32_t>(mem, at + 4 * i, words[i]);
    return at;
  }
};

TEST_F(ThreeDTest, BufferParametersAreStoredAsGiven) {
  const uint32_t buffer = MakeBuffer(0, 0x10);
  EXPECT_EQ(Call(kBufferSetPosition, {buffer, W(1), W(2), W(3), 0}), 0u);
  EXPECT_EQ(V(buffer).position_3d, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(V(buffer).all_parameters_given, 0);
  Call(kSetMinDistance, {buffer, W(20), 0});
  Call(kSetMaxDistance, {buffer, W(5), 0});  // no order check
  Call(kSetMode, {buffer, 1, 0});
  EXPECT_EQ(V(buffer).min_distance, 20.0f);
  EXPECT_EQ(V(buffer).max_distance, 5.0f);
  EXPECT_EQ(V(buffer).mode_3d, 1u);

  // The position starts at byte 4 of the record, the distances at 52 and 56 and the mode at 60.
  // The values differ from those set above, so a field left unread would show.
  const uint32_t record = Allocate(64);
  PlantFloats(record + 4, {4, 5, 6});
  PlantFloats(record + 52, {0.5f, 50});
  Store<uint32_t>(mem, record + 60, 2);
  EXPECT_EQ(Call(kBufferSetAllParameters, {buffer, record, 0}), 0u);
  EXPECT_EQ(V(buffer).position_3d, (std::array<float, 3>{4, 5, 6}));
  EXPECT_EQ(V(buffer).min_distance, 0.5f);
  EXPECT_EQ(V(buffer).max_distance, 50.0f);
  EXPECT_EQ(V(buffer).mode_3d, 2u);
  EXPECT_EQ(V(buffer).all_parameters_given, 1);
  EXPECT_EQ(Call(kBufferSetPosition, {0x1234, W(1), W(2), W(3), 0}), status::kFail);

  const uint32_t stream = MakeStream(1);
  EXPECT_EQ(Call(kStreamSetPosition, {stream, W(7), W(8), W(9), 0}), 0u);
  EXPECT_EQ(V(stream).position_3d, (std::array<float, 3>{7, 8, 9}));
}

TEST_F(ThreeDTest, RolloffCurveKeepsSixtyFourPoints) {
  const uint32_t buffer = MakeBuffer(0, 0x10);
  std::vector<float> points(100);
  for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<float>(i);
  const uint32_t at = PlantFloats(Allocate(400), points);
  Call(kSetRolloffCurve, {buffer, at, 100, 0});
  ASSERT_EQ(V(buffer).rolloff_curve.size(), 64u);
  // Each point holds its own index, so 63 here shows that the first 64 were kept, in order.
  EXPECT_EQ(V(buffer).rolloff_curve[63], 63.0f);
  Call(kSetRolloffCurve, {buffer, 0, 100, 0});
  EXPECT_TRUE(V(buffer).rolloff_curve.empty());
}

TEST_F(ThreeDTest, TheListener) {
  Call(kListenerSetPosition, {0, W(1), W(2), W(3), 0});
  EXPECT_EQ(TheListener().position, (std::array<float, 3>{1, 2, 3}));
  Call(kSetOrientation, {0, W(0), W(0), W(0), W(0), W(2), W(0), 0});
  EXPECT_EQ(TheListener().front, (std::array<float, 3>{0, 0, 0}));  // not normalised
  EXPECT_EQ(TheListener().top, (std::array<float, 3>{0, 2, 0}));
  const uint32_t record = Allocate(64);
  PlantFloats(record + 4, {7, 8, 9});
  // Front starts at byte 28 and top at 40, so six floats in a row fill both.
  PlantFloats(record + 28, {1, 0, 0, 0, 0, 1});
  EXPECT_EQ(Call(kListenerSetAllParameters, {0, 0, 0}), 0u);  // a null record: nothing
  EXPECT_EQ(TheListener().position, (std::array<float, 3>{1, 2, 3}));
  Call(kListenerSetAllParameters, {0, record, 0});
  EXPECT_EQ(TheListener().position, (std::array<float, 3>{7, 8, 9}));
  EXPECT_EQ(TheListener().front, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(TheListener().top, (std::array<float, 3>{0, 0, 1}));
}

TEST_F(ThreeDTest, TheSameRoomTwiceLogsOnce) {
  app::testing::LogCapture log(1);
  // A null record must leave the room unset, so that the next record counts as the first and is
  // logged.
  EXPECT_EQ(Call(kSetI3dl2Listener, {0, 0, 0}), 0u);
  EXPECT_FALSE(RoomSet());
  const std::string line =
      "dsound: room -1000 hf 0, decay 1.49 s hf 0.83, reflections -2602 at 0.007 s, reverb 200 "
      "at 0.011 s, diffusion 100 density 100, 5000 Hz";
  Call(kSetI3dl2Listener, {0, I3dl2Record(-1000, 1.49f), 0});
  // A second record with the same contents: the entry compares values, not addresses.
  Call(kSetI3dl2Listener, {0, I3dl2Record(-1000, 1.49f), 0});
  EXPECT_EQ(log.Count(line), 1u);
  EXPECT_TRUE(RoomSet());
  EXPECT_EQ(Reverb().parameters().room, -1000);
  Call(kSetI3dl2Listener, {0, I3dl2Record(-900, 1.49f), 0});
  EXPECT_EQ(log.Count("dsound: room -900 hf 0"), 1u);
  // A decay outside the limits differs from the clamped copy every time.
  Call(kSetI3dl2Listener, {0, I3dl2Record(-900, 50), 0});
  Call(kSetI3dl2Listener, {0, I3dl2Record(-900, 50), 0});
  EXPECT_EQ(log.Count("decay 50.00 s"), 2u);
}

// 16-bit stereo at 48 kHz.
void WriteWav(const std::filesystem::path& path, const std::vector<float>& stereo) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  const auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(stereo.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the format chunk
  // and 8 for the data header make the 36.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(kMixRate);
  u32(kMixRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float x : stereo) {
    // Going through int16_t keeps the sign: -1.0 becomes -32767 and is written as 0x8001. Samples
    // are expected within -1 to 1, as nothing is clamped here.
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0f))));
  }
  std::fclose(f);
}

// Positions and lengths are in frames, not floats, and side is 0 for left and 1 for right. The
// frame count must not be 0, since the sum is divided by it.
double Rms(const std::vector<float>& stereo, size_t from, size_t frames, size_t side) {
  double sum = 0;
  for (size_t i = from; i < from + frames; ++i)
    sum += double{stereo[2 * i + side]} * stereo[2 * i + side];
  return std::sqrt(sum / static_cast<double>(frames));
}

// A mono 440 Hz tone moving from the listener's left to the right in a room, then stopped.
TEST_F(ThreeDTest, AToneMovesFromLeftToRightInARoomThenStops) {
  const uint32_t second = kMixRate;
  const uint32_t data = Allocate(second * 2);
  // 440 whole cycles fit the one second of data, so the looping voice joins end to start without a
  // click.
  for (uint32_t i = 0; i < second; ++i) {
    const double phase = 2 * 3.141592653589793 * 440.0 * i / second;
    Store<int16_t>(mem, data + 2 * i, static_cast<int16_t>(std::lround(std::sin(phase) * 12000)));
  }
  Call(kSetI3dl2Listener, {0, I3dl2Record(-1000, 1.49f), 0});
  const uint32_t buffer = MakeBuffer(0, 0x10, 0, PlantBins({{0, 0}, {1, 0}, {10, -2400}}));
  Voice& v = V(buffer);
  v.data = data;
  v.buffer_bytes = second * 2;
  v.loop_length = second * 2;
  v.looping = 1;
  v.playing = 1;
  v.min_distance = 1;
  v.max_distance = 100;
  constexpr uint32_t kBlock = 480;
  constexpr uint32_t kMovingBlocks = 400;  // 4 s
  constexpr uint32_t kAfterBlocks = 250;   // 2.5 s of tail
  std::vector<float> out;
  std::vector<float> block(2 * kBlock);
  for (uint32_t b = 0; b < kMovingBlocks + kAfterBlocks; ++b) {
    if (b < kMovingBlocks) {
      // x runs from -4 to almost 4 and passes 0 at block 200. With z held at 1, the distance from
      // the origin never drops below the minimum of 1, where the gain is full.
      v.position_3d = {-4.0f + 8.0f * static_cast<float>(b) / kMovingBlocks, 0.0f, 1.0f};
    } else {
      // Mixing goes on after the voice stops, so what still comes out is the room's tail.
      v.playing = 0;
    }
    Mix(block.data(), nullptr, kBlock);
    out.insert(out.end(), block.begin(), block.end());
  }
  WriteWav(std::filesystem::current_path() / "scene_moving_tone_room.wav", out);

  // In this half second, 50 blocks, x moves only from -4 to -3, so the tone stays well to one
  // side.
  EXPECT_GT(Rms(out, 0, second / 2, 0), 3 * Rms(out, 0, second / 2, 1));  // starts left
  const size_t last = size_t{kMovingBlocks} * kBlock - second / 2;
  EXPECT_GT(Rms(out, last, second / 2, 1), 3 * Rms(out, last, second / 2, 0));  // ends right
  const size_t stop = size_t{kMovingBlocks} * kBlock;
  // The window begins 50 ms after the stop and lasts 100 ms.
  const double tail = Rms(out, stop + second / 20, second / 10, 0);
  EXPECT_GT(tail, 0.0005);                         // the room rings on
  EXPECT_LT(tail, Rms(out, last, second / 2, 1));  // quieter than the tone
  // The last 100 ms of the output must be more than 20 dB below the first tail window.
  EXPECT_LT(Rms(out, out.size() / 2 - second / 10, second / 10, 0), tail / 10);  // and dies away
  // A NaN fails this too, since it compares false, and ASSERT ends the test at the first bad
  // sample.
  for (float x : out) ASSERT_LE(std::fabs(x), 1.0f);
}

}  // namespace
}  // namespace qv::dsound::three_d_test
