// DSOUND_DUMP is read once, at the first mixed block: the dump tests in programs of their own,
// this one with the folder DSOUND_DUMP names (made here if needed), the next with a missing
// one.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "audio/mixer_report.h"
#include "audio/testing/report_fixture.h"

namespace qv::dsound::mixer_dump_env_test {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes; one that cannot be opened gives an empty vector, so the size checks
// in the tests catch a missing file too.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies through memcpy, since a header field need not be aligned for T. The value is read in the
// machine's byte order, and offset + sizeof(T) must lie inside bytes: nothing checks it here.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The tests of one program run side by side in the one folder: each writes files of its own
// names and removes them afterwards.
class DumpTest : public testing::ReportFixture {
 protected:
  // The folder must exist before a dump is opened: fopen makes no folders, and a failed open is
  // remembered for the rest of the program. create_directories accepts a folder that is already
  // there.
  void SetUp() override {
    ReportFixture::SetUp();
    const char* folder = std::getenv("DSOUND_DUMP");
    ASSERT_NE(folder, nullptr);
    folder_ = folder;
    fs::create_directories(folder_);
  }
  void TearDown() override {
    for (const char* name : written_) fs::remove(folder_ / name);
  }

  fs::path folder_;
  // Set at the start of a test, so that the files go even when an ASSERT leaves the test early.
  std::vector<const char*> written_;
};

TEST_F(DumpTest, TheHeaderIsExactOnceASecondAndSamplesAreClampedTo32767) {
  written_ = {"stream-000000AB.wav"};
  ASSERT_TRUE(DumpOn());
  DumpRecord& record = DumpWav(0xAB);
  ASSERT_NE(record.file, nullptr);
  // The NaN comes out as -32767: it is not above 1, and fmax then picks -1 over it. 0.5 becomes
  // 16383.5, cut to 16383.
  const float cases[][2] = {{1.0f, -1.0f}, {-2.0f, 2.0f}, {0.5f, -0.5f}, {NAN, 0.0f}};
  for (const auto& c : cases) WriteDumpFrame(record, c[0], c[1]);
  // The four cases were frames 0 to 3; this brings the file to 48,001 frames, one past the header
  // update.
  for (int i = 4; i < 48'001; ++i) WriteDumpFrame(record, 0, 0);
  // The last frame came after the update's own flush and may still sit in the stdio buffer.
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
  written_ = {"stream-000000CD.wav"};
  DumpRecord& record = DumpWav(0xCD);
  // Moves the counter, not the file: ten more frames reach the limit and the other twenty are
  // dropped. The limit is a multiple of 48,000, so the tenth frame also rewrites the header, with
  // sizes counted from the moved counter.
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
  written_ = {"mix.wav", "stream-00000102.wav", "group-00000300.wav", "group-00000000.wav"};
  const uint32_t loud = Samples(std::vector<float>(48'000, 0.45f));
  // Two mono buffers of 0.45 add up to 0.9 in the mix, past the clipping knee, while each fills a
  // group of its own: 0x300, and 0 for the one without a target.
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

}  // namespace
}  // namespace qv::dsound::mixer_dump_env_test
