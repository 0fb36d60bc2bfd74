/*
 * Tests the frame-time ring, the BMP writer and the screenshot-list parser in a process without
 * the capture variables. The ring tests run on a fake clock that Present moves forward before it
 * records, so every gap is an exact number of milliseconds. The BMP tests write to the temporary
 * folder and read the bytes back.
 */
#include "gpu/core/frame_stats.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::gpu::frame_stats_test {
namespace {

// Present k (from 1) happens at k (k + 1) / 2 ms: the gap before present k is k ms.
int64_t fake_ns = 0;
int64_t FakeClock() {
  return fake_ns;
}

class FrameTimesTest : public ::testing::Test {
 protected:
  // The ring is shared by the whole process while fake_ns runs on between tests. Clearing the ring
  // also drops the previous present, so no gap spans two tests.
  void SetUp() override {
    SetFrameClockForTest(&FakeClock);
    ResetFrameTimesForTest();
  }
  void TearDown() override { SetFrameClockForTest(nullptr); }

  static void Present(int64_t k) {
    fake_ns += k * 1'000'000;
    RecordFrameTime();
  }
};

TEST_F(FrameTimesTest, FirstPresentRecordsNone) {
  Present(1);
  EXPECT_TRUE(FrameTimes().empty());
  Present(2);
  EXPECT_EQ(FrameTimes(), std::vector<float>{2.0f});
}

TEST_F(FrameTimesTest, RingKeepsTheNewestOldestFirst) {
  // 5000 presents make 4999 gaps, 903 more than the ring holds, so the writing has wrapped round.
  for (int64_t k = 1; k <= 5000; ++k) Present(k);
  const std::vector<float> times = FrameTimes();
  ASSERT_EQ(times.size(), kFrameTimeSlots);
  // Frame time j is the gap before present j + 1; the oldest kept is the 904th.
  EXPECT_EQ(times.front(), 905.0f);
  EXPECT_EQ(times.back(), 5000.0f);
  // Exact comparison works because whole numbers of this size have exact floats; a step other than
  // 1 would show a misplaced slot.
  for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i], times[i - 1] + 1.0f);
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Copied because the fields at 2, 10 and others are not aligned in the file; the value is read
  // in the host's byte order, taken to be little-endian.
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

TEST(WriteBmpTest, HeaderThenPixelsTopRowFirst) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("qv_bmp_" + std::to_string(platform::CurrentProcessId()) + ".bmp");
  const std::array<uint8_t, 16> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  WriteBmp(path, 2, 2, pixels.data());
  const std::string bytes = ReadAll(path);
  std::filesystem::remove(path);
  // 54 bytes of header and 2 x 2 x 4 of pixels.
  ASSERT_EQ(bytes.size(), 70u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(U32At(bytes, 2), 70u);
  EXPECT_EQ(U32At(bytes, 6), 0u);
  EXPECT_EQ(U32At(bytes, 10), 54u);
  EXPECT_EQ(U32At(bytes, 14), 40u);
  EXPECT_EQ(U32At(bytes, 18), 2u);
  EXPECT_EQ(static_cast<int32_t>(U32At(bytes, 22)), -2);
  EXPECT_EQ(bytes[26], 1);
  EXPECT_EQ(bytes[28], 32);
  EXPECT_EQ(U32At(bytes, 30), 0u);
  EXPECT_EQ(U32At(bytes, 34), 16u);
  EXPECT_EQ(bytes.substr(38, 16), std::string(16, '\0'));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 54, pixels.data(), pixels.size()));
}

TEST(WriteBmpTest, UnopenableFileWritesNothing) {
  // The folder does not exist, and opening a stream does not create it.
  const auto path = std::filesystem::temp_directory_path() / "qv_no_such_folder_for_bmp" / "a.bmp";
  const std::array<uint8_t, 4> pixel{};
  WriteBmp(path, 1, 1, pixel.data());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ParseShotFramesTest, Table) {
  struct Case {
    const char* text;
    std::vector<uint64_t> frames;
  };
  const Case cases[] = {
      {"100,200,300", {100, 200, 300}},
      {" 5; 7", {5, 7}},
      {"1,,2", {1}},
      {"x12", {}},
      {"", {}},
      {"42", {42}},
      {"99999999999999999999999", {UINT64_MAX}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseShotFrames(c.text), c.frames) << c.text;
  EXPECT_TRUE(ParseShotFrames(nullptr).empty());
}

TEST(CaptureTest, OffWithoutTheSwitch) {
  EXPECT_TRUE(CapturesAllowed());
  // Holds only when XBE_CAPTURE_EVERY is unset in the test's environment.
  EXPECT_FALSE(CaptureDue());
}

}  // namespace
}  // namespace qv::gpu::frame_stats_test
