/*
 * Checks how movie frames are sized, kept, chosen by age, placed in the window and written out as
 * a picture. The sizing is tested as a plain function; the rest runs a backend over fake guest
 * memory, with a clock that moves only when a test sets it. A test fills the guest's front buffer
 * with known colours, sends it through CaptureFrame or a whole Present, and reads back slot
 * pixels, window pixels or a PNG to tell which frame arrived. Clock, scale and movie flag are
 * globals, so the fixture sets them anew before each test.
 */
#include "gpu/vulkan/movie_history.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/main_window.h"
#include "base/settings/settings.h"
#include "gpu/core/art_picture.h"
#include "gpu/core/frame_stats.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/testing/eventually.h"
#include "platform/testing/xvfb.h"
#include "platform/window_system.h"

namespace qv::gpu::movie_history_test {
namespace {

using testing::Guest;
using testing::GuestPixels;

TEST(MovieCapturePlan, KeepsAtMostTwiceTheGameSizeAndCountsTaps) {
  struct Case {
    uint32_t guest_width, guest_height, drawn_width, drawn_height;
    uint32_t width, height, taps;
  };
  // At 2560 x 1920 r is exactly 2 and ceil(1.99) stays 2. 960 x 720 is below twice the game's
  // size, so it is kept whole with one tap. The last row keeps 2 x 2 of 5 x 5: r = 2.5, ceil(2.49)
  // = 3.
  const Case cases[] = {
      // r = 1.5: ceil(1.49) = 2.
      {640, 480, 1920, 1440, 1280, 960, 2},
      {640, 480, 640, 480, 640, 480, 1},
      {640, 480, 1280, 960, 1280, 960, 1},
      {640, 480, 2560, 1920, 1280, 960, 2},
      {640, 480, 960, 720, 960, 720, 1},
      // A size of 0 counts as 1.
      {0, 0, 5, 5, 2, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn_width);
    const MovieCapturePlan plan =
        PlanMovieCapture(c.guest_width, c.guest_height, c.drawn_width, c.drawn_height);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.taps, c.taps);
  }
}

constexpr uint32_t kFrontPixels = testing::kFakeGuestBase + 0x10000;
// 100 seconds in nanoseconds, so that a capture's time cannot be mistaken for the 0.0 of an unused
// slot.
constexpr int64_t kStartNs = 100'000'000'000;

int64_t fake_ns = kStartNs;
int64_t FakeClock() {
  return fake_ns;
}
std::atomic<float> scale{1.0f};
float Scale(uint32_t) {
  return scale.load();
}

// Compares the three colour bytes and ignores alpha. Each may be off by 2 for rounding: 0x40
// matches 0x42 but not 0x43.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  }
  return true;
}

// One colour a frame.
uint32_t FrameColour(uint32_t k) {
  // Each frame moves red up and green down by 5, more than Near forgives, so neighbouring frames
  // can be told apart. Frame 6 has red 30 and green 225. At k = 52 red wraps to 4, too close to
  // frame 1, so a test should stay below that.
  return 0xFF000040u | ((k * 5) & 0xFF) << 16 | ((255 - k * 5) & 0xFF) << 8;
}

class MovieHistory : public testing::VkFixture {
 protected:
  // Runs before a test calls StartBackend, so the services are in place when the backend is made
  // and a test can still change settings first.
  void SetUp() override {
    VkFixture::SetUp();
    settings::ResetForTest();
    VkShellServices services;
    services.guest = testing::FakeGuestServices();
    services.render_scale = &Scale;
    InstallVulkanBackend(services);
    Guest().surfaces.clear();
    Guest().writes.clear();
    std::fill(Guest().memory.begin(), Guest().memory.end(), 0);
    scale = 1.0f;
    fake_ns = kStartNs;
    SetFrameClockForTest(&FakeClock);
    hooks::MoviePlaying = false;
    ArtRequest().Set({});
  }
  void TearDown() override {
    hooks::MoviePlaying = false;
    ArtRequest().Set({});
    SetFrameClockForTest(nullptr);
    // The backend goes before its services are replaced with empty ones, so it never runs without
    // them.
    backend_.reset();
    InstallVulkanBackend({});
    VkFixture::TearDown();
  }

  // The 640 x 480 front buffer, its target made; the CPU writes its rows by the function.
  template <typename RowColour>
  SurfaceRef FrontBuffer(RowColour row_colour) {
    Guest().surfaces[kFrontPixels - 0x10] = {640, 480, 0, false};
    const SurfaceRef front{kFrontPixels - 0x10, kFrontPixels, 0, 0};
    EXPECT_NE(backend_->FindTarget(front, false), nullptr);
    uint32_t* pixels = GuestPixels(kFrontPixels);
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = row_colour(y);
    // Raised after the target exists and the pixels are written: CaptureFrame draws them only when
    // CpuWroteMemory reports a change.
    ++Guest().writes[kFrontPixels];
    return front;
  }
  // A uint32_t argument picks this overload, because a plain function wins over a template on an
  // equal match. A signed int would pick the template and fail to compile.
  SurfaceRef FrontBuffer(uint32_t colour) {
    return FrontBuffer([colour](uint32_t) { return colour; });
  }

  // One movie frame as the present captures it, the CPU's pixels drawn first.
  void CaptureFrame(const SurfaceRef& front) {
    // Goes around Present, so neither the movie flag nor the window matters. A failed ASSERT
    // leaves only this helper; the tests notice the lost frame by the history's count.
    VkTarget* target = backend_->FindTarget(front, false);
    ASSERT_NE(target, nullptr);
    if (target->CpuWroteMemory()) backend_->DrawCpuPixels(*target, front.surface);
    backend_->movie_history.Capture(*target);
    backend_->Submit(false);
  }

  // Takes a slot index, not a frame number. The bytes lie as B, G, R, A, so on a little-endian
  // machine each word reads 0xAARRGGBB like the tests' colours.
  std::vector<uint32_t> ReadSlot(uint32_t slot) {
    VkPicture& picture = backend_->movie_history.SlotForTest(slot).picture;
    std::vector<uint8_t> bytes =
        ReadImage(picture.image, &picture.layout, VK_IMAGE_ASPECT_COLOR_BIT, picture.width,
                  picture.height, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // Waits for the window to show what the check accepts.
  template <typename Check>
  void ExpectWindow(Check check) {
    const unsigned long shown =
        platform::testing::WaitForShownWindow(server_.display(), "Vulkan test", 5000);
    ASSERT_NE(shown, 0u);
    // Lives outside the polling so that a timeout prints the reason the check gave last.
    std::string why;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(platform::testing::WaitForWindowPixels(
        server_.display(), shown,
        [&](const std::vector<uint32_t>& p, uint32_t pw, uint32_t ph) {
          return check(p, pw, ph, &why);
        },
        &w, &h, &pixels))
        << why;
  }
};

TEST_F(MovieHistory, ShowsTheFrameAsOldAsTheDelayWithinThirtyTwo) {
  struct Case {
    const char* name;
    int32_t delay_ms;
    int64_t frame_ns;
    uint32_t frames;
    // Presents back from the newest.
    uint32_t age;
  };
  // The age is the delay divided by the frame time: 250 / 16.67 = 15, so of frames 0 to 39 frame
  // 24 is shown. After 5 frames nothing is 250 ms old and frame 0 is shown, 4 back. At 8.33 ms a
  // frame 300 ms needs 36, but only frames 8 to 39 are left, so frame 8 is shown.
  const Case cases[] = {
      {"delay 0 shows this present's frame", 0, 16'666'667, 10, 0},
      {"250 ms at 60 a second", 250, 16'666'667, 40, 15},
      {"the first frames show the first", 250, 16'666'667, 5, 4},
      // 36 frames would be needed: the oldest of the 32 kept.
      {"300 ms at 120 a second", 300, 8'333'333, 40, 31},
  };
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkBackend& b = *backend_;
  const char* held =
      "vulkan: cutscene sound delay held to 32 frames (the game presents faster than the delay "
      "allows)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::Get().graphics_cutscene_audio_delay = c.delay_ms;
    // A present without the movie flag ended the last movie.
    b.movie_history.End();
    for (uint32_t k = 0; k < c.frames; ++k) {
      fake_ns = kStartNs + c.frame_ns * k;
      CaptureFrame(FrontBuffer(FrameColour(k)));
    }
    ASSERT_EQ(b.movie_history.count(), c.frames);
    const VkMovieHistory::Slot* chosen = b.movie_history.Delayed();
    ASSERT_NE(chosen, nullptr);
    const uint32_t frame = c.frames - 1 - c.age;
    const uint32_t slot = b.movie_history.IndexOf(chosen);
    EXPECT_EQ(slot, frame % VkMovieHistory::kSlots);
    // The held row has to stay last: its line remains in the log, and a row after it would expect
    // a count of 0.
    EXPECT_EQ(log_.Count(held), c.age == 31 ? 1u : 0u);
    const std::vector<uint32_t> pixels = ReadSlot(slot);
    ASSERT_EQ(pixels.size(), size_t{640} * 480);
    EXPECT_TRUE(Near(pixels[0], FrameColour(frame))) << std::hex << pixels[0];
    EXPECT_TRUE(Near(pixels[240 * 640 + 320], FrameColour(frame)));
  }
  // Logged once in the run.
  b.movie_history.Delayed();
  EXPECT_EQ(log_.Count(held), 1u);
}

TEST_F(MovieHistory, AFrameDrawnLargerIsKeptAtTwiceTheGameSize) {
  scale = 3.0f;
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // The render scale is taken at the first present.
  backend_->Present(nullptr);
  // 640 x 480 at scale 3 is drawn at 1920 x 1440, past the 1280 x 960 limit, so the capture has to
  // shrink it.
  ASSERT_EQ(backend_->render_scale, 3.0f);
  const SurfaceRef front = FrontBuffer(0xFF30C060u);
  VkTarget* target = backend_->FindTarget(front, false);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->drawn_width, 1920u);
  ASSERT_EQ(target->drawn_height, 1440u);
  CaptureFrame(front);
  ASSERT_EQ(backend_->movie_history.count(), 1u);
  const VkPicture& picture = backend_->movie_history.SlotForTest(0).picture;
  EXPECT_EQ(picture.width, 1280u);
  EXPECT_EQ(picture.height, 960u);
  const std::vector<uint32_t> pixels = ReadSlot(0);
  ASSERT_EQ(pixels.size(), size_t{1280} * 960);
  EXPECT_TRUE(Near(pixels[0], 0xFF30C060u));
  EXPECT_TRUE(Near(pixels[959 * 1280 + 1279], 0xFF30C060u));
}

TEST_F(MovieHistory, AnotherMovieStartsAgainFromSlotZero) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  VkBackend& b = *backend_;
  hooks::MoviePlaying = true;
  for (uint32_t k = 0; k < 5; ++k) {
    fake_ns = kStartNs + 16'666'667 * k;
    const SurfaceRef front = FrontBuffer(FrameColour(k));
    b.Present(&front);
  }
  EXPECT_TRUE(b.movie_history.active());
  EXPECT_EQ(b.movie_history.count(), 5u);
  const VkImage kept = b.movie_history.SlotForTest(0).picture.image;
  ASSERT_NE(kept, VK_NULL_HANDLE);

  hooks::MoviePlaying = false;
  const SurfaceRef front = FrontBuffer(FrameColour(9));
  b.Present(&front);
  EXPECT_FALSE(b.movie_history.active());
  // Null comes from the cleared active flag alone; the count is still 5 until the next capture
  // sets it back.
  EXPECT_EQ(b.movie_history.Delayed(), nullptr);

  hooks::MoviePlaying = true;
  fake_ns = kStartNs + 1'000'000'000;
  // The front buffer is not written again, so the new movie's first frame still has the colour of
  // frame 9. The clock stands one second past the start, hence the time of 101.
  b.Present(&front);
  EXPECT_EQ(b.movie_history.count(), 1u);
  // The same picture, drawn over.
  EXPECT_EQ(b.movie_history.SlotForTest(0).picture.image, kept);
  EXPECT_DOUBLE_EQ(b.movie_history.SlotForTest(0).time, 101.0);
  EXPECT_TRUE(Near(ReadSlot(0)[0], FrameColour(9)));
}

// Rows 0 to 59 red, 420 to 479 blue, green between: the fit mode cuts the red and blue off.
constexpr uint32_t kRed = 0xFFD02020u, kGreen = 0xFF20D020u, kBlue = 0xFF2020D0u;
// A 16:9 part of a 640 wide frame is 360 rows high, which leaves (480 - 360) / 2 = 60 rows above
// and below it.
uint32_t Bands(uint32_t y) {
  return y < 60 ? kRed : y >= 420 ? kBlue : kGreen;
}

struct PlacementCase {
  const char* name;
  int32_t movie_display;
  // At (640, 20), (640, 360), (640, 700), (80, 360) and (80, 20) of a 1280 x 720 window.
  uint32_t expected[5];
};

class MoviePlacementTest : public MovieHistory,
                           public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(MoviePlacementTest, ThePresentPlacesTheMovieByTheDisplaySetting) {
  settings::Get().graphics_movie_display = GetParam().movie_display;
  UseWindow(1280, 720);
  ASSERT_TRUE(StartBackend()) << backend_->error;
  hooks::MoviePlaying = true;
  const SurfaceRef front = FrontBuffer(&Bands);
  backend_->Present(&front);
  ASSERT_EQ(backend_->movie_history.count(), 1u);
  // The movie path shrinks nothing first.
  EXPECT_EQ(backend_->presentation.DownscalePictureForTest().image, VK_NULL_HANDLE);
  // The top and bottom points tell whether the bands are cut off: stretched, window row 20 shows
  // frame row 13, which is red; in fit mode it shows row 70, which is green. The points at x = 80
  // fall in the 4:3 mode's black bars, each (1280 - 960) / 2 = 160 wide.
  const uint32_t points[5][2] = {{640, 20}, {640, 360}, {640, 700}, {80, 360}, {80, 20}};
  ExpectWindow([&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, std::string* why) {
    if (w != 1280 || h != 720) return false;
    for (int i = 0; i < 5; ++i) {
      const uint32_t p = pixels[size_t{points[i][1]} * w + points[i][0]] | 0xFF000000u;
      if (!Near(p, GetParam().expected[i])) {
        *why = "point " + std::to_string(i) + " is " + std::to_string(p);
        return false;
      }
    }
    return true;
  });
}

// The lambda names the tests after the cases; GoogleTest takes only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(
    Modes, MoviePlacementTest,
    ::testing::Values(
        // Fit: the 16:9 middle of the frame fills the 16:9 window.
        PlacementCase{"fit", 0, {kGreen, kGreen, kGreen, kGreen, kGreen}},
        PlacementCase{"stretch", 1, {kRed, kGreen, kBlue, kGreen, kRed}},
        // 4:3: 960 x 720 in the middle, black beside it.
        PlacementCase{"four_three", 2, {kRed, kGreen, kBlue, 0xFF000000u, 0xFF000000u}}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

TEST_F(MovieHistory, ThePresentShowsTheDelayedFrame) {
  settings::Get().graphics_cutscene_audio_delay = 50;
  UseWindow(640, 480);
  ASSERT_TRUE(StartBackend()) << backend_->error;
  hooks::MoviePlaying = true;
  for (uint32_t k = 0; k < 10; ++k) {
    // The frame time is rounded up on purpose of the comparison: at frame 9 the clock less 50 ms
    // is 100,000,003 ns past the start, and frame 6 was taken at 100,000,002 ns, just old enough.
    // With 16'666'666 frame 5 would be chosen.
    fake_ns = kStartNs + 16'666'667 * k;
    const SurfaceRef front = FrontBuffer(FrameColour(k));
    backend_->Present(&front);
  }
  // 50 ms at 60 a second: three presents back.
  ExpectWindow([](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, std::string* why) {
    if (w != 640 || h != 480) return false;
    const uint32_t p = pixels[size_t{240} * w + 320] | 0xFF000000u;
    *why = "the middle is " + std::to_string(p);
    return Near(p, FrameColour(6));
  });
}

TEST_F(MovieHistory, TheArtRequestTakesTheNewestFrameCropped) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const std::filesystem::path path = data_ / "art" / "movie.png";
  hooks::MoviePlaying = true;
  // Without a request nothing is read back.
  const SurfaceRef dark = FrontBuffer(0xFF000000u);
  backend_->Present(&dark);
  EXPECT_FALSE(log_.Has("art: "));

  ArtRequest().Set(path);
  // Black rows 0 to 59 and 420 to 479 leave 360 rows of colour, the height expected in the log
  // line and the PNG.
  const SurfaceRef front =
      FrontBuffer([](uint32_t y) { return y < 60 || y >= 420 ? 0xFF000000u : 0xFFC08040u; });
  backend_->Present(&front);
  EXPECT_TRUE(ArtRequest().Get().empty());
  EXPECT_EQ(log_.Count("art: " + path.string() + " (640x360)"), 1u);
  // Present may return before the file is there, so the test waits for it.
  qv::testing::Eventually([&] { return std::filesystem::exists(path); });
  PackPicture png;
  ASSERT_TRUE(LoadPngFile(path, png));
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 360u);
  const std::vector<uint8_t>& rgba = png.levels.at(0);
  // The first pixel is already coloured, so the black rows above are gone, and the order is R, G,
  // B although the slot holds B, G, R.
  EXPECT_NEAR(rgba[0], 0xC0, 2);
  EXPECT_NEAR(rgba[1], 0x80, 2);
  EXPECT_NEAR(rgba[2], 0x40, 2);
  EXPECT_EQ(rgba[3], 0xFF);
}

}  // namespace
}  // namespace qv::gpu::movie_history_test
