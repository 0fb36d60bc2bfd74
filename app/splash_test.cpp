/*
 * Checks the splash from decoding to closing, with picture files made on the spot, a clock that
 * moves only in the test and a window system that records its calls as text. Bmp and Png build the
 * files, WriteBytes puts them in the fixture's folder, and ShowSplash finds them there as the
 * executable folder. The order and the numbers in the recorded calls show where the splash stood
 * and when the main window replaced it.
 */
#include "app/splash.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "app/testing/fake_time.h"
#include "app/window.h"
#include "base/paths.h"
#include "base/testing/log_capture.h"
#include "platform/process.h"
#include "platform/testing/fake_window_system.h"

namespace qv::app::splash_test {
namespace {

namespace fs = std::filesystem;
using testing::FakeTime;
using testing::FakeWindowSystem;
using testing::LogCapture;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit bottom-up BMP of one colour.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  // Rows are padded to a multiple of four bytes, as the format wants: a width of 2 needs 6 bytes
  // and takes 8.
  const uint32_t row = (width * 3 + 3) & ~3u;
  const uint32_t size = 54 + row * height;
  std::vector<uint8_t> bytes(size, 0);
  // Copied with memcpy because the header's 32-bit fields start at offsets such as 2 and 10, which
  // aren't aligned.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = 24;
  // With a single colour the bottom-up row order makes no difference. The bytes of a pixel go in
  // as blue, green, red.
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &bytes[54 + y * row + x * 3];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return bytes;
}

// The colour is given with straight alpha. The encoder hands its output over through the callback,
// which appends, so it may come in several pieces.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba, rgba + 4);
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                      static_cast<uint8_t*>(data) + size);
      },
      &out, static_cast<int>(width), static_cast<int>(height), 4, pixels.data(),
      static_cast<int>(width * 4));
  return out;
}

class SplashTest : public ::testing::Test {
 protected:
  // The command line is set anew because one test leaves --relaunched in it, which would suppress
  // every later splash. The monitor is added before the main window is made, and the calls
  // recorded so far are dropped so that the tests see only their own.
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("qv_splash_" + std::to_string(platform::CurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetExeFolderForTest(folder_);
    SetCommandLine({"QuillbyVantage"});
    SetSplashTimeForTest(&time_);
    ResetWindowForTest();
    ws_.AddMonitor(1, {0, 0, 1280, 720}, true);
    window_ = CreateMainWindow();
    ws_.calls.clear();
  }
  // The clock is a member of the fixture, so the splash must let go of it before the fixture ends.
  void TearDown() override {
    SetSplashTimeForTest(nullptr);
    ResetWindowForTest();
    SetExeFolderForTest({});
    fs::remove_all(folder_);
  }

  LogCapture log_{1};  // Detailed: warnings are written
  FakeTime time_;
  FakeWindowSystem ws_;
  fs::path folder_;
  platform::Window* window_ = nullptr;
};

TEST_F(SplashTest, PicturesComeOutAsPremultipliedBgra) {
  // At alpha 128 the red 200 becomes 100, green 100 becomes 50 and blue 50 becomes 25, stored in
  // the order 25, 50, 100, 128.
  const uint8_t half[4] = {200, 100, 50, 128};
  WriteBytes(folder_ / "p.png", Png(3, 2, half));
  SplashPicture picture;
  // Starts at 1 so that the 0 checked below must have been written by the call.
  uint32_t status = 1;
  ASSERT_TRUE(ReadSplashPicture(folder_ / "p.png", picture, status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(picture.width, 3u);
  EXPECT_EQ(picture.height, 2u);
  ASSERT_EQ(picture.bgra.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(picture.bgra.begin(), picture.bgra.begin() + 4),
            (std::vector<uint8_t>{25, 50, 100, 128}));

  // Reuses the same picture object: its old size and pixels have to be replaced. The file has no
  // alpha, so the colours stay as they are with 255 behind them.
  WriteBytes(folder_ / "b.bmp", Bmp(2, 2, 10, 20, 30));
  ASSERT_TRUE(ReadSplashPicture(folder_ / "b.bmp", picture, status));
  EXPECT_EQ(std::vector<uint8_t>(picture.bgra.begin(), picture.bgra.begin() + 4),
            (std::vector<uint8_t>{30, 20, 10, 255}));

  WriteBytes(folder_ / "broken.bmp", {'B', 'M', 0, 1, 2});
  EXPECT_FALSE(ReadSplashPicture(folder_ / "broken.bmp", picture, status));
  EXPECT_EQ(status, 0x80004005u);
}

// On the 1280x720 monitor, (1280 - 400) / 2 = 440 and (720 - 300) / 2 = 210.
TEST_F(SplashTest, TheBmpComesBeforeThePngAndTheSplashIsCentred) {
  const uint8_t red[4] = {255, 0, 0, 255};
  WriteBytes(folder_ / "splash.png", Png(8, 8, red));
  WriteBytes(folder_ / "splash.bmp", Bmp(400, 300, 1, 2, 3));
  EXPECT_TRUE(ShowSplash());
  EXPECT_EQ(ws_.calls, std::vector<std::string>{"splash 440,210 400x300"});
  EXPECT_TRUE(log_.Has("splash: " + (folder_ / "splash.bmp").string() + ", 400x300\n"));
}

// The broken file costs one warning and doesn't end the search. The height of 1 gives (720 - 1) /
// 2 = 359, rounded down.
TEST_F(SplashTest, ABrokenBmpIsReportedAndThePngShown) {
  const uint8_t red[4] = {255, 0, 0, 255};
  WriteBytes(folder_ / "splash.bmp", {'B', 'M', 'x'});
  WriteBytes(folder_ / "splash.png", Png(2000, 1, red));
  EXPECT_TRUE(ShowSplash());
  EXPECT_TRUE(
      log_.Has("splash: " + (folder_ / "splash.bmp").string() + " could not be read (80004005)\n"));
  // Larger than the screen: a negative position.
  EXPECT_EQ(ws_.calls, std::vector<std::string>{"splash -360,359 2000x1"});
}

TEST_F(SplashTest, NoPictureOrARelaunchMeansNoSplash) {
  EXPECT_FALSE(ShowSplash());
  EXPECT_TRUE(ws_.calls.empty());
  EXPECT_FALSE(log_.Has("splash"));

  // This picture is good and would be shown, so only --relaunched can be the reason for no splash.
  WriteBytes(folder_ / "splash.bmp", Bmp(2, 2, 1, 2, 3));
  SetCommandLine({"QuillbyVantage", "--launcher", "--relaunched"});
  EXPECT_FALSE(ShowSplash());
  EXPECT_TRUE(ws_.calls.empty());
}

TEST_F(SplashTest, AnEarlyFirstFrameIsHeldUntilTheSplashHadItsSecond) {
  WriteBytes(folder_ / "splash.bmp", Bmp(2, 2, 1, 2, 3));
  const int64_t shown = time_.now;
  ASSERT_TRUE(ShowSplash());
  ws_.calls.clear();

  // 200 ms of the second have passed, so CloseSplash must sleep through the other 800. The upper
  // bound below leaves under one millisecond for rounding up.
  time_.now += 200'000'000;
  CloseSplash();
  EXPECT_GE(time_.now, shown + 1'000'000'000);
  EXPECT_LT(time_.now, shown + 1'001'000'000);
  // The show message closes the splash and shows the main window with its mode.
  EXPECT_EQ(ws_.calls,
            (std::vector<std::string>{"send 8002 1", "destroy splash", "place popup 0,0 1280x720",
                                      "show", "foreground"}));
  // Only the first presented frame closes it.
  ws_.calls.clear();
  CloseSplash();
  EXPECT_TRUE(ws_.calls.empty());
}

// Five seconds are past the minimum, so the wait loop must not run at all: the clock stands still
// and no sleep is counted.
TEST_F(SplashTest, ALateFirstFrameIsNotHeldBack) {
  WriteBytes(folder_ / "splash.bmp", Bmp(2, 2, 1, 2, 3));
  ASSERT_TRUE(ShowSplash());
  time_.now += 5'000'000'000;
  const int64_t before = time_.now;
  CloseSplash();
  EXPECT_EQ(time_.now, before);
  EXPECT_EQ(time_.sleeps, 0);
}

}  // namespace
}  // namespace qv::app::splash_test
