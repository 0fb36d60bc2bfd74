/*
 * Drives the screen pictures through the guest fixture's backend: a front buffer painted by the
 * CPU is drawn, read back and checked as pixels, as PNG files and as log lines. The fixture points
 * the shell services at the flags and the folder slot below and swaps the clocks for fixed or
 * hand-moved ones, so file names, history times and movie delays come out exact. Some tests call
 * the component directly, others go through Present to check the order of its steps and the
 * handling of requests. PNG files are written in the background, so DrainWriter has to come before
 * a file is looked at.
 */
#include "gpu/vulkan/screen_pictures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/frame_stats.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/present.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::screen_pictures_test {
namespace {

namespace fs = std::filesystem;

using testing::Guest;
using testing::GuestPixels;

constexpr LocalClockTime kShotTime{2026, 12, 14, 13, 4, 5, 7};

// On lavapipe.

constexpr uint32_t kFrontPixels = testing::kFakeGuestBase + 0x10000;

LocalClockTime FixedTime() {
  return kShotTime;
}
// Milliseconds for the small-picture timer. The tests move it by hand, so no picture is kept
// merely because real time passed.
uint64_t fake_now_ms = 1000;
uint64_t FakeNow() {
  return fake_now_ms;
}

std::atomic<bool> screenshot_request{false};
std::atomic<bool> comparison_request{false};
std::atomic<bool> packs_off{false};
int64_t fake_ns = 0;
int64_t FakeNs() {
  return fake_ns;
}
// The first call takes the folder and leaves an empty path behind, so a test sets it once and the
// present after that finds no snapshot to write.
fs::path pending_folder;
fs::path TakeFolder() {
  return std::exchange(pending_folder, fs::path());
}

// Four flat quarters and a white square across their corner: edges in both directions.
uint32_t FrontColour(uint32_t x, uint32_t y) {
  // The square is 64 by 64 about (320, 240), where the quarters meet, so a picture that is
  // shifted, flipped or blurred differs from the golden.
  if (x >= 288 && x < 352 && y >= 208 && y < 272) return 0xFFFFFFFFu;
  if (y < 240) return x < 320 ? 0xFFC02030u : 0xFF30C040u;
  return x < 320 ? 0xFF2040D0u : 0xFF808080u;
}

struct Png {
  uint32_t width = 0, height = 0;
  // B, G, R, A as the goldens take them.
  std::vector<uint32_t> pixels;
};

// A file that cannot be loaded gives width 0 and no pixels, so the tests assert the size before
// they index.
Png ReadPng(const fs::path& path) {
  Png png;
  PackPicture picture;
  if (!LoadPngFile(path, picture) || picture.levels.empty()) return png;
  png.width = picture.width;
  png.height = picture.height;
  const std::vector<uint8_t>& rgba = picture.levels[0];
  // Packs R, G, B, A bytes into one word with alpha on top: C0 20 30 FF becomes 0xFFC02030, the
  // form FrontColour returns.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    png.pixels.push_back(uint32_t{rgba[i + 3]} << 24 | uint32_t{rgba[i]} << 16 |
                         uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
  return png;
}

size_t FilesIn(const fs::path& folder) {
  std::error_code ec;
  size_t count = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

VkResult FailCreateImage(VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*,
                         VkImage*) {
  return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// The fixture has the same name as the class it tests and hides it here, which is why the tests
// write qv::gpu::VkScreenPictures for the real one.
class VkScreenPictures : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    VkGuestFixture::SetUp();
    settings::ResetForTest();
    // Nothing filtered in a picture drawn one to one.
    settings::Get().graphics_sharpening = 0;
    // These globals outlive a test, so a flag that one test left set would be taken as a request
    // by the next.
    screenshot_request = false;
    comparison_request = false;
    packs_off = false;
    pending_folder.clear();
    VkShellServices services;
    services.guest = testing::FakeGuestServices();
    services.screenshot_request = &screenshot_request;
    services.comparison_request = &comparison_request;
    services.texture_packs_off = &packs_off;
    services.take_pictures_folder = &TakeFolder;
    InstallVulkanBackend(services);
    SetScreenPictureClockForTest(&FixedTime);
    fake_now_ms = 1000;
    SetPresentTickForTest(&FakeNow);
  }
  void TearDown() override {
    // The movie hook and the clocks outlive a test too. They are put back here and not at the end
    // of a test body, because a failed ASSERT leaves the body early.
    hooks::MoviePlaying = false;
    SetFrameClockForTest(nullptr);
    SetScreenPictureClockForTest(nullptr);
    SetPresentTickForTest(nullptr);
    VkGuestFixture::TearDown();
  }

  // A 640 x 480 front buffer whose target exists, then written by the CPU: the present draws
  // its pixels over the target.
  SurfaceRef FrontBuffer() {
    const SurfaceRef front = Surface(kFrontPixels, 640, 480);
    // Order matters: the target is made first and the pixels and the write count follow, so the
    // CPU's data is newer than the target and gets drawn over it.
    EXPECT_NE(backend_->FindTarget(front, false), nullptr);
    uint32_t* pixels = GuestPixels(kFrontPixels);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = FrontColour(x, y);
    Guest().writes[kFrontPixels] = 1;
    return front;
  }
  // The front buffer's target with the CPU's pixels drawn, for the calls made without a
  // present.
  VkTarget& FrontTarget() {
    const SurfaceRef front = FrontBuffer();
    VkTarget* target = backend_->FindTarget(front, false);
    EXPECT_NE(target, nullptr);
    // The present does this step by itself. A test that calls the component directly has to have
    // the CPU's pixels drawn first, or it would picture the target without them.
    if (target->CpuWroteMemory()) backend_->DrawCpuPixels(*target, front.surface);
    return *target;
  }

  // Waits for the writer to go idle; the limit only keeps a stuck writer from hanging the
  // run (a loaded machine writes twenty pictures slowly).
  void DrainWriter() { ASSERT_TRUE(FinishImageWrites(std::chrono::minutes(5))); }

  fs::path Screenshots() const { return app::ScreenshotsFolder(); }
  fs::path ShotPath() const { return Screenshots() / "QUILLBY_2026-12-14_13-04-05_007.png"; }
};

TEST_F(VkScreenPictures, AScreenshotIsNamedByTheTimeAndItsPixelsEqualTheGolden) {
  backend_->screen_pictures.TakeScreenshot(FrontTarget(), "");
  const std::string path = ShotPath().string();
  EXPECT_EQ(log_.Count("screenshot: " + path + " (640x480)"), 1u) << log_.Text();
  DrainWriter();
  const Png png = ReadPng(ShotPath());
  ASSERT_EQ(png.width, 640u);
  ASSERT_EQ(png.height, 480u);
  EXPECT_EQ(png.pixels[0], FrontColour(0, 0));
  // An exact match can be asked for because the picture is drawn one to one at 640 x 480 with
  // sharpening off.
  testing::ExpectGolden("screenshot_front", png.pixels, png.width, png.height, 0);
  EXPECT_FALSE(backend_->recording);
}

TEST_F(VkScreenPictures, AWidescreenPictureTakesTheGameAspectAndItsSmallPictureIs360High) {
  settings::Get().graphics_widescreen = true;
  backend_->render_scale = 4.0f;
  VkTarget& target = FrontTarget();
  ASSERT_EQ(target.drawn_width, 2560u);
  ASSERT_EQ(target.drawn_height, 1920u);
  VkPicture picture;
  uint32_t w = 0, h = 0;
  bool drew = false;
  ASSERT_TRUE(backend_->screen_pictures.MakeScreenPicture(target, 0, &picture, &w, &h, &drew));
  EXPECT_TRUE(drew);
  // 1920 lines at 16:9 are 3413.33 pixels wide, kept as 3413; the 360-line picture below comes out
  // at exactly 640.
  EXPECT_EQ(w, 3413u);
  EXPECT_EQ(h, 1920u);
  EXPECT_EQ(picture.width, 3413u);
  EXPECT_EQ(picture.layout, uint32_t{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL});
  backend_->ReleaseLater(picture);

  backend_->screen_pictures.KeepSmallPicture(target);
  ASSERT_EQ(backend_->screen_pictures.SmallPicturesForTest().size(), 1u);
  qv::gpu::VkScreenPictures::SmallPicture& small =
      backend_->screen_pictures.SmallPicturesForTest().front();
  EXPECT_EQ(small.width, 640u);
  EXPECT_EQ(small.height, 360u);
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(backend_->screen_pictures.ReadScreenPicture(small.picture, small.width, small.height,
                                                          &pixels));
  ASSERT_EQ(pixels.size(), size_t{640} * 360 * 4);
  // R, G, B, A: the top left quarter, stretched to the wide picture.
  const size_t at = (size_t{40} * 640 + 40) * 4;
  EXPECT_EQ(pixels[at], 0xC0);
  EXPECT_EQ(pixels[at + 1], 0x20);
  EXPECT_EQ(pixels[at + 2], 0x30);
  EXPECT_EQ(pixels[at + 3], 0xFF);
}

TEST_F(VkScreenPictures, ANarrowFrameLeavesBlackBandsAtTheSides) {
  VkTarget& target = FrontTarget();
  backend_->presentation.SetFrameWidthFactorForTest(0.5f);
  VkPicture picture;
  uint32_t w = 0, h = 0;
  bool drew = false;
  ASSERT_TRUE(backend_->screen_pictures.MakeScreenPicture(target, 0, &picture, &w, &h, &drew));
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(backend_->screen_pictures.ReadScreenPicture(picture, w, h, &pixels));
  backend_->ReleasePicture(picture);
  ASSERT_EQ(pixels.size(), size_t{640} * 480 * 4);
  auto red_at = [&](uint32_t x) { return pixels[(size_t{100} * 640 + x) * 4]; };
  // The right edge is tested by green because the top right quarter, 0xFF30C040, has little red.
  // Row 100 lies above the white square, so x = 160 and x = 479 show the plain colours of their
  // quarters.
  auto green_at = [&](uint32_t x) { return pixels[(size_t{100} * 640 + x) * 4 + 1]; };
  // [0, 160) and [480, 640) cleared; the picture between them as drawn.
  EXPECT_EQ(red_at(159), 0);
  EXPECT_EQ(red_at(160), 0xC0);
  EXPECT_EQ(green_at(479), 0xC0);
  EXPECT_EQ(green_at(480), 0);
}

TEST_F(VkScreenPictures, TwentySmallPicturesAreTheLastTenSecondsOfTheSnapshot) {
  VkTarget& target = FrontTarget();
  VkBackend& b = *backend_;
  b.screen_pictures.KeepSmallPicture(target);
  // At 1499, 499 ms after the first picture, another is refused. The refusal does not move the
  // timer, so 1500 is accepted below.
  fake_now_ms += 499;
  b.screen_pictures.KeepSmallPicture(target);
  ASSERT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 1u);
  fake_now_ms = 1000;
  // Twenty-one more pictures at 1500 to 11500 make 22 with the one at 1000. Those at 1000 and 1500
  // drop out, which leaves 2000 as the oldest.
  for (int i = 1; i < 22; ++i) {
    fake_now_ms += 500;
    b.screen_pictures.KeepSmallPicture(target);
  }
  // The oldest two gave way.
  ASSERT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 20u);
  EXPECT_EQ(b.screen_pictures.SmallPicturesForTest().front().time_ms, 2000u);
  EXPECT_EQ(b.screen_pictures.SmallPicturesForTest().back().width, 480u);
  EXPECT_EQ(b.screen_pictures.SmallPicturesForTest().back().height, 360u);

  // The clock now reads 12000, so the names run from (12000 - 2000) / 1000 = 10.0 s down to 0.5 s
  // for the picture made at 11500.
  fake_now_ms += 500;
  const fs::path folder = data_ / "snapshot";
  b.screen_pictures.WriteSnapshotPictures(folder);
  EXPECT_EQ(log_.Count("snapshot: the last 10 seconds as 20 small pictures (before_*.png)"), 1u);
  DrainWriter();
  EXPECT_EQ(FilesIn(folder), 20u);
  EXPECT_TRUE(fs::exists(folder / "before_01 (10.0 s before).png"));
  const fs::path newest = folder / "before_20 (0.5 s before).png";
  ASSERT_TRUE(fs::exists(newest));
  const Png png = ReadPng(newest);
  ASSERT_EQ(png.width, 480u);
  ASSERT_EQ(png.height, 360u);
  testing::ExpectGolden("screen_small_picture", png.pixels, png.width, png.height, 2);
  // The pictures stay in the history.
  EXPECT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 20u);
}

TEST_F(VkScreenPictures, ThePresentTakesOneScreenshotForTwoRequestsAndTheSnapshotsPictures) {
  const SurfaceRef front = FrontBuffer();
  VkBackend& b = *backend_;
  screenshot_request = true;
  screenshot_request = true;
  b.Present(&front);
  EXPECT_FALSE(screenshot_request.load());
  EXPECT_EQ(log_.Count("screenshot: "), 1u);
  ASSERT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 1u);
  fake_now_ms += 500;
  b.Present(&front);
  EXPECT_EQ(log_.Count("screenshot: "), 1u);
  ASSERT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 2u);

  // The snapshot writes what the history held before this frame.
  fake_now_ms += 500;
  // The history holds the pictures of 1000 and 1500 and the clock reads 2000, so their ages are
  // 1.0 and 0.5 s, and the log's (2 + 1) / 2 is 1 in whole numbers. This present adds its own
  // picture only afterwards.
  pending_folder = data_ / "snapshot";
  b.Present(&front);
  EXPECT_EQ(log_.Count("snapshot: the last 1 seconds as 2 small pictures (before_*.png)"), 1u);
  EXPECT_TRUE(pending_folder.empty());
  EXPECT_EQ(b.presented_serial, 3u);
  DrainWriter();
  EXPECT_EQ(FilesIn(Screenshots()), 1u);
  // As the screenshot taken without the present.
  const Png png = ReadPng(ShotPath());
  testing::ExpectGolden("screenshot_front", png.pixels, png.width, png.height, 0);
  EXPECT_TRUE(fs::exists(data_ / "snapshot" / "before_01 (1.0 s before).png"));
  EXPECT_TRUE(fs::exists(data_ / "snapshot" / "before_02 (0.5 s before).png"));
}

TEST_F(VkScreenPictures, TheComparisonPairTakesBothHalvesAndPutsThePacksBack) {
  const SurfaceRef front = FrontBuffer();
  VkBackend& b = *backend_;
  comparison_request = true;
  b.Present(&front);
  EXPECT_TRUE(packs_off.load());
  EXPECT_EQ(log_.Count("texture pack: comparison pair (F7)"), 1u);
  b.Present(&front);
  EXPECT_FALSE(packs_off.load());
  // A third present shows that the pair is over: the switch stays as it was and the screenshot
  // count remains 2.
  b.Present(&front);
  EXPECT_FALSE(packs_off.load());
  EXPECT_EQ(log_.Count("screenshot: "), 2u);
  EXPECT_EQ(log_.Count("texture pack: comparison pair (F7)"), 1u);
  DrainWriter();
  EXPECT_EQ(FilesIn(Screenshots()), 2u);
  EXPECT_TRUE(fs::exists(Screenshots() / "QUILLBY_2026-12-14_13-04-05_pack.png"));
  EXPECT_TRUE(fs::exists(Screenshots() / "QUILLBY_2026-12-14_13-04-05_original.png"));
}

TEST_F(VkScreenPictures, AGammaRampOfZerosMakesTheScreenshotBlack) {
  const SurfaceRef front = FrontBuffer();
  const uint8_t zeros[768] = {};
  backend_->SetGammaRamp(zeros);
  screenshot_request = true;
  backend_->Present(&front);
  EXPECT_TRUE(backend_->gamma.active());
  DrainWriter();
  const Png png = ReadPng(ShotPath());
  ASSERT_EQ(png.pixels.size(), size_t{640} * 480);
  size_t black = 0;
  // Alpha stays 255, so black is 0xFF000000. Counting gives one failure with a number instead of
  // one for each pixel.
  for (uint32_t p : png.pixels) black += p == 0xFF000000u;
  EXPECT_EQ(black, png.pixels.size());
}

TEST_F(VkScreenPictures, AScreenshotThatCannotBeDrawnWarnsAndWritesNothing) {
  VkTarget& target = FrontTarget();
  // The whole table is saved and put back straight after the call. The target already exists by
  // then, so the failure hits the screen picture's own image, and the teardown sees the real
  // functions.
  const VkFunctionTable real = Vk();
  Vk().vkCreateImage = &FailCreateImage;
  backend_->screen_pictures.TakeScreenshot(target, "");
  Vk() = real;
  EXPECT_EQ(log_.Count("screenshot: the frame could not be read back"), 1u);
  // One line with this prefix means the warning alone; the line that names a file would make it
  // two.
  EXPECT_EQ(log_.Count("screenshot: "), 1u);
  DrainWriter();
  EXPECT_FALSE(fs::exists(Screenshots()));
}

TEST_F(VkScreenPictures, WhileAMovieIsHeldBackThePicturesShowTheDelayedFrame) {
  settings::Get().graphics_cutscene_audio_delay = 50;
  SetFrameClockForTest(&FakeNs);
  VkBackend& b = *backend_;
  hooks::MoviePlaying = true;
  // One colour a frame, 60 a second.
  auto colour = [](uint32_t k) { return 0xFF000040u | (k * 20) << 16 | (255 - k * 20) << 8; };
  for (uint32_t k = 0; k < 10; ++k) {
    // Frame 9 comes 150,000,003 ns after frame 0 and frame 6 comes 100,000,002 ns after it, so
    // frame 6 is then 50,000,001 ns old, just past the 50 ms delay.
    fake_ns = int64_t{100'000'000'000} + int64_t{16'666'667} * k;
    const SurfaceRef front = Surface(kFrontPixels, 640, 480);
    ASSERT_NE(b.FindTarget(front, false), nullptr);
    uint32_t* pixels = GuestPixels(kFrontPixels);
    std::fill(pixels, pixels + 640 * 480, colour(k));
    ++Guest().writes[kFrontPixels];
    if (k == 9) {
      screenshot_request = true;
      // The tick has stood still since frame 0 kept its small picture; this step lets frame 9 keep
      // the second one, which is read at the end.
      fake_now_ms += 500;
    }
    b.Present(&front);
  }
  // The screen pictures come before this frame's capture: frames 0 to 8 are kept, and 50 ms
  // before frame 9 is frame 6, as the screen shows it.
  DrainWriter();
  const Png png = ReadPng(ShotPath());
  ASSERT_EQ(png.width, 640u);
  ASSERT_EQ(png.height, 480u);
  auto near = [](uint32_t a, uint32_t c) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((c >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  const uint32_t middle = png.pixels[size_t{240} * 640 + 320];
  EXPECT_TRUE(near(middle, colour(6))) << std::hex << middle;
  ASSERT_EQ(b.screen_pictures.SmallPicturesForTest().size(), 2u);
  qv::gpu::VkScreenPictures::SmallPicture& small = b.screen_pictures.SmallPicturesForTest().back();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(
      b.screen_pictures.ReadScreenPicture(small.picture, small.width, small.height, &bytes));
  const size_t at = (size_t{small.height / 2} * small.width + small.width / 2) * 4;
  const uint32_t small_middle =
      0xFF000000u | uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
  EXPECT_TRUE(near(small_middle, colour(6))) << std::hex << small_middle;
}

}  // namespace
}  // namespace qv::gpu::screen_pictures_test
