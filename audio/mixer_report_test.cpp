#include "audio/mixer_report.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"

namespace qv::dsound {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class ReportTest : public testing::DsoundFixture {
 protected:
  // 16-bit samples planted in guest memory.
  uint32_t Samples(const std::vector<float>& values) {
    const uint32_t at = Allocate(static_cast<uint32_t>(values.size() * 2) + 16);
    for (size_t i = 0; i < values.size(); ++i) {
      Store<int16_t>(mem, at + static_cast<uint32_t>(2 * i),
                     static_cast<int16_t>(std::lround(values[i] * 32767.0f)));
    }
    return at;
  }

  Voice& Buffer(uint32_t handle, uint32_t data, uint32_t bytes) {
    Voice& v = AddVoice(handle);
    v.data = data;
    v.buffer_bytes = v.play_length = v.loop_length = bytes;
    v.playing = 1;
    return v;
  }

  Voice& Stream(uint32_t handle, uint16_t channels, uint32_t data, uint32_t bytes) {
    Voice& v = AddVoice(handle);
    v.is_stream = 1;
    v.channels = channels;
    v.block_align = static_cast<uint16_t>(2 * channels);
    v.packets.push_back({data, bytes, 0, 0, 0, 0});
    return v;
  }
};

TEST_F(ReportTest, TheStatusNamesWhatPlaysWithItsFlagsBinsAnd3dPlace) {
  const app::testing::LogCapture log(0);
  const uint32_t data = Samples(std::vector<float>(64, 0.25f));
  Voice& looping = Buffer(0x100, data, 128);
  looping.looping = 1;
  Voice& paused = Buffer(0x101, data, 128);
  paused.paused = 1;
  paused.output_target = 0x200;
  paused.bin_count = 2;
  paused.bins = {0, 1};
  paused.bin_volume[0] = -600;
  Voice& three_d = Stream(0x102, 2, data, 128);
  three_d.sample_rate = 44100;
  three_d.is_3d = 1;
  three_d.position_3d = {1, 2, 3};
  Buffer(0x103, data, 128).playing = 0;  // stopped: not reported
  PrintStatus();
  EXPECT_TRUE(log.Has("  sound playing now:\n")) << log.Text();
  EXPECT_TRUE(
      log.Has("    buffer 00000100: 48000 Hz 1 ch 16-bit (tag 1), looping; volume 1.000 "
              "(headroom 1.000), heard L 1.000/1.000 R 0.000/0.000; bins []\n"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("    buffer 00000101: 48000 Hz 1 ch 16-bit (tag 1), paused; volume 1.000 "
              "(headroom 1.000), heard L 0.501/1.000 R 0.000/0.000; bins [0:-600 1:0], "
              "into buffer 512\n"))
      << log.Text();
  EXPECT_TRUE(log.Has("    stream 00000102: 44100 Hz 2 ch 16-bit (tag 1); volume 1.000"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("      3D at (1.0, 2.0, 3.0), distance 1.0 to 1000000000.0 (never given a "
              "place)\n"))
      << log.Text();
  EXPECT_FALSE(log.Has("00000103"));
  EXPECT_TRUE(
      log.Has("  sound: 3 of 4 voices playing; listener at (0.0, 0.0, 0.0) facing (0.00, "
              "0.00, 1.00); mix peak L 0.000 R 0.000, level L 0.000 R 0.000\n"))
      << log.Text();
}

class DumpTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    folder_ = fs::temp_directory_path() / ("qv_dump_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("DSOUND_DUMP", folder_.c_str(), 1);  // read once, at the first block
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(DumpTest, TheHeaderIsExactOnceASecondAndSamplesAreClampedTo32767) {
  ASSERT_TRUE(DumpOn());
  DumpRecord& record = DumpWav(0xAB);
  ASSERT_NE(record.file, nullptr);
  const float cases[][2] = {{1.0f, -1.0f}, {-2.0f, 2.0f}, {0.5f, -0.5f}, {NAN, 0.0f}};
  for (const auto& c : cases) WriteDumpFrame(record, c[0], c[1]);
  for (int i = 4; i < 48'001; ++i) WriteDumpFrame(record, 0, 0);
  std::fflush(record.file);
  const auto bytes = ReadBytes(folder_ / "stream-000000AB.wav");
  ASSERT_EQ(bytes.size(), 44u + 48'001u * 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(At<uint32_t>(bytes, 4), 48'000u * 4 + 36);  // the tail after the second is not in it
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(At<uint32_t>(bytes, 16), 16u);
  EXPECT_EQ(At<uint16_t>(bytes, 20), 1u);
  EXPECT_EQ(At<uint16_t>(bytes, 22), 2u);
  EXPECT_EQ(At<uint32_t>(bytes, 24), 48'000u);
  EXPECT_EQ(At<uint32_t>(bytes, 28), 192'000u);
  EXPECT_EQ(At<uint16_t>(bytes, 32), 4u);
  EXPECT_EQ(At<uint16_t>(bytes, 34), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(At<uint32_t>(bytes, 40), 48'000u * 4);
  const std::vector<int16_t> expected = {32767, -32767, -32767, 32767, 16383, -16383, -32767, 0};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(At<int16_t>(bytes, 44 + 2 * i), expected[i]);
}

TEST_F(DumpTest, AFileStopsAt240Seconds) {
  DumpRecord& record = DumpWav(0xCD);
  record.frames = kMaxDumpFrames - 10;
  for (int i = 0; i < 30; ++i) WriteDumpFrame(record, 0.25f, 0.25f);
  std::fflush(record.file);
  EXPECT_EQ(record.frames, kMaxDumpFrames);
  const auto bytes = ReadBytes(folder_ / "stream-000000CD.wav");
  EXPECT_EQ(bytes.size(), 44u + 10 * 4);
  EXPECT_EQ(At<uint32_t>(bytes, 4), kMaxDumpFrames * 4 + 36);
  EXPECT_EQ(At<uint32_t>(bytes, 40), kMaxDumpFrames * 4);
}

TEST_F(DumpTest, TheMixIsTakenBeforeClippingStreamsBeforeTheirGainsAndGroupsByTarget) {
  const uint32_t loud = Samples(std::vector<float>(48'000, 0.45f));
  Buffer(0x100, loud, 96'000).output_target = 0x300;
  Buffer(0x101, loud, 96'000);
  Voice& stereo = Stream(0x102, 2, Samples(std::vector<float>(96'000, 0.5f)), 192'000);
  stereo.volume = 0.0f;  // heard nowhere, dumped all the same
  Stream(0x103, 1, loud, 96'000).volume = 0.0f;
  std::vector<float> out(2 * 48'000);
  Mix(out.data(), nullptr, 48'000);  // one second: every header is exact
  EXPECT_NEAR(out[0], SoftClip(0.9f), 1e-4);
  const auto mix = ReadBytes(folder_ / "mix.wav");
  ASSERT_EQ(mix.size(), 44u + 48'000 * 4);
  EXPECT_NEAR(At<int16_t>(mix, 44), 0.9 * 32767, 3);  // not the clipped 0.89
  const auto stream = ReadBytes(folder_ / "stream-00000102.wav");
  ASSERT_EQ(stream.size(), 44u + 48'000 * 4);
  EXPECT_NEAR(At<int16_t>(stream, 44), 0.5 * 32767, 2);
  EXPECT_FALSE(fs::exists(folder_ / "stream-00000103.wav"));  // mono
  const auto group = ReadBytes(folder_ / "group-00000300.wav");
  const auto ungrouped = ReadBytes(folder_ / "group-00000000.wav");
  ASSERT_EQ(group.size(), 44u + 48'000 * 4);
  ASSERT_EQ(ungrouped.size(), 44u + 48'000 * 4);
  EXPECT_NEAR(At<int16_t>(group, 44), 0.45 * 32767, 2);
  EXPECT_NEAR(At<int16_t>(ungrouped, 44), 0.45 * 32767, 2);
}

TEST_F(DumpTest, AMissingFolderCreatesNothingAndMixesAsBefore) {
  const fs::path missing = folder_ / "missing";
  ::setenv("DSOUND_DUMP", missing.c_str(), 1);
  Buffer(0x100, Samples(std::vector<float>(480, 0.25f)), 960);
  std::vector<float> out(2 * 480);
  Mix(out.data(), nullptr, 480);
  EXPECT_NEAR(out[0], 0.25f, 1e-4);
  EXPECT_EQ(DumpWav(0).file, nullptr);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace qv::dsound
