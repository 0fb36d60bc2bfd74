/*
 * Checks the border crop on synthetic pictures and the save path through to a PNG read back from
 * disk. The request is shared by the whole process, so the fixture empties it and removes its
 * folder before and after each test. Saved files appear asynchronously, so tests wait for them,
 * while the log line and the cleared request can be checked as soon as the save returns.
 */
#include "gpu/core/art_picture.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/up/picture_files.h"
#include "platform/process.h"

namespace qv::gpu::art_picture_test {
namespace {

// B, G, R, A pixels of one grey level, with a rectangle of another colour inside.
struct Picture {
  uint32_t width, height;
  std::vector<uint8_t> pixels;

  // Fill uses width and pixels, so it runs in the body, after the members are set.
  Picture(uint32_t w, uint32_t h, uint8_t grey) : width(w), height(h), pixels(size_t{w} * h * 4) {
    Fill(0, 0, w, h, grey, grey, grey);
  }
  void Fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r) {
    for (uint32_t y = y0; y < y0 + h; ++y) {
      for (uint32_t x = x0; x < x0 + w; ++x) {
        uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        // Alpha stays 0 so that an opaque alpha in the written file can only come from the save.
        p[3] = 0;
      }
    }
  }
};

TEST(ArtCrop, CutsDarkRowsAndColumnsAtTheEdgesOnly) {
  struct Case {
    const char* name;
    uint8_t border;
    uint32_t x, y, w, h;  // the bright part
    ArtCrop expected;
  };
  const Case cases[] = {
      {"letterbox", 0, 0, 60, 640, 360, {0, 60, 640, 360}},
      {"pillarbox and letterbox", 5, 80, 20, 480, 440, {80, 20, 480, 440}},
      // 11 still counts as black; 12 is picture.
      {"border at 11", 11, 100, 100, 200, 100, {100, 100, 200, 100}},
      {"border at 12", 12, 100, 100, 200, 100, {0, 0, 640, 480}},
      {"no border", 200, 0, 0, 640, 480, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture(640, 480, c.border);
    // The bright part averages (40 + 200 + 120) / 3 = 120, and its unequal channels show that the
    // mean counts, not a single byte.
    picture.Fill(c.x, c.y, c.w, c.h, 40, 200, 120);
    const ArtCrop crop = CropBlackBorder(picture.pixels.data(), 640, 480);
    EXPECT_EQ(crop.x, c.expected.x);
    EXPECT_EQ(crop.y, c.expected.y);
    EXPECT_EQ(crop.width, c.expected.width);
    EXPECT_EQ(crop.height, c.expected.height);
  }
  // A dark line inside the picture is kept.
  Picture striped(64, 64, 0);
  striped.Fill(8, 8, 48, 48, 150, 150, 150);
  // Rows 30 and 31 are black, but the scans from the edges stop at rows 8 and 55 and never reach
  // them.
  striped.Fill(8, 30, 48, 2, 0, 0, 0);
  const ArtCrop kept = CropBlackBorder(striped.pixels.data(), 64, 64);
  EXPECT_EQ(kept.y, 8u);
  EXPECT_EQ(kept.height, 48u);
  // All dark: nothing left.
  const Picture black(32, 16, 3);
  EXPECT_EQ(CropBlackBorder(black.pixels.data(), 32, 16).width, 0u);
}

class ArtPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(folder_);
    ArtRequest().Set({});
  }
  void TearDown() override {
    ArtRequest().Set({});
    std::filesystem::remove_all(folder_);
  }

  // The image writer works on its own thread.
  static bool WaitForFile(const std::filesystem::path& path) {
    // The steady clock keeps the ten-second limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(path);
  }

  app::testing::LogCapture log_;
  // The process id keeps test processes that run at the same time out of each other's folders.
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("qv_art_" + std::to_string(platform::CurrentProcessId()));
};

TEST_F(ArtPictureTest, WritesTheCroppedPictureOpaqueInRgbOrderAndClearsTheRequest) {
  const std::filesystem::path path = folder_ / "art" / "scene.png";
  ArtRequest().Set(path);
  Picture picture(320, 240, 0);
  // Thirty black rows above and below are cut, so 320x240 becomes 320x180; the rest averages 120,
  // above the limit of 39.
  picture.Fill(0, 30, 320, 180, 10, 100, 250);
  ASSERT_TRUE(SaveArtPicture(path, picture.pixels.data(), 320, 240));
  EXPECT_TRUE(ArtRequest().Get().empty());
  // The line is written before the image is queued, so it needs no wait.
  EXPECT_EQ(log_.Count("art: " + path.string() + " (320x180)"), 1u);
  ASSERT_TRUE(WaitForFile(path));
  PackPicture png;
  ASSERT_TRUE(LoadPngFile(path, png));
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 180u);
  const std::vector<uint8_t>& rgba = png.levels.at(0);
  // The first pixel went in as B 10, G 100, R 250, A 0.
  EXPECT_EQ(rgba[0], 250);
  EXPECT_EQ(rgba[1], 100);
  EXPECT_EQ(rgba[2], 10);
  EXPECT_EQ(rgba[3], 255);
}

TEST_F(ArtPictureTest, ADarkPictureOrAnotherPathLeavesTheRequest) {
  const std::filesystem::path path = folder_ / "dark.png";
  ArtRequest().Set(path);
  // Sampled brightness 39 is not enough; the request waits for a brighter frame.
  const Picture dark(64, 64, 39);
  // A grey of 39 is above the border limit of 11, so nothing is cropped and the refusal comes from
  // the brightness test.
  EXPECT_FALSE(SaveArtPicture(path, dark.pixels.data(), 64, 64));
  const Picture bright(64, 64, 40);
  // This frame passes the crop and the brightness test; only the path comparison in ClearIf turns
  // it away.
  EXPECT_FALSE(SaveArtPicture(folder_ / "other.png", bright.pixels.data(), 64, 64));
  EXPECT_EQ(ArtRequest().Get(), path);
  EXPECT_FALSE(log_.Has("art: "));

  EXPECT_TRUE(SaveArtPicture(path, bright.pixels.data(), 64, 64));
  EXPECT_TRUE(ArtRequest().Get().empty());
  // Asked once, written once.
  EXPECT_FALSE(SaveArtPicture(path, bright.pixels.data(), 64, 64));
  EXPECT_EQ(log_.Count("art: "), 1u);
  // Without this wait the writer could still create the file after TearDown has removed the
  // folder.
  EXPECT_TRUE(WaitForFile(path));
}

}  // namespace
}  // namespace qv::gpu::art_picture_test
