/*
 * Pins exact picture names and sizes with a fixed time and a table of cases, so the results do not
 * depend on the host's clock or screen.
 */
#include "gpu/core/screen_picture_names.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::screen_picture_names_test {
namespace {

// Hour 13 shows the 24-hour form; the one-digit minute, second and millisecond show the zero
// padding.
constexpr LocalClockTime kShotTime{2026, 12, 14, 13, 4, 5, 7};

TEST(ScreenPictureNames, FollowTheShortNameAndTheLocalTime) {
  EXPECT_EQ(ScreenshotFileName("quillby", kShotTime, ""), "QUILLBY_2026-12-14_13-04-05_007.png");
  // Both halves are named from one stem, as in a comparison pair, and differ in the ending.
  const std::string stem = ComparisonStem(kShotTime);
  EXPECT_EQ(ScreenshotFileName("quillby", kShotTime, ComparisonSuffix(stem, false)),
            "QUILLBY_2026-12-14_13-04-05_pack.png");
  EXPECT_EQ(ScreenshotFileName("quillby", kShotTime, ComparisonSuffix(stem, true)),
            "QUILLBY_2026-12-14_13-04-05_original.png");
  EXPECT_EQ(SnapshotPictureName(1, 10.0), "before_01 (10.0 s before).png");
  EXPECT_EQ(SnapshotPictureName(20, 0.5), "before_20 (0.5 s before).png");
}

TEST(ScreenPictureSizes, FollowTheAspectTheLimitAndAMoviesScreen) {
  struct Case {
    uint32_t drawn_width, drawn_height;
    bool widescreen;
    bool movie;
    uint32_t max_height;
    uint32_t width, height;
  };
  const float wide = 16.0f / 9.0f;
  // Without widescreen the drawn shape is kept: 640 x 480 under a limit of 360 scales by 0.75 to
  // 480 x 360. The 1920 x 1440 movie is 2560 wide before its limit, and a quarter of that is 640.
  const Case cases[] = {
      {2560, 1920, true, false, 0, 3413, 1920},
      {2560, 1920, true, false, 360, 640, 360},
      {2560, 1920, false, false, 0, 2560, 1920},
      {640, 480, false, false, 360, 480, 360},
      // A limit at or above the height changes nothing.
      {640, 480, false, false, 480, 640, 480},
      {640, 480, false, false, 2000, 640, 480},
      // A movie takes the 1280 x 720 screen's aspect, whatever the game's.
      {640, 480, true, true, 0, 853, 480},
      {1920, 1440, false, true, 360, 640, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.drawn_width << "x" << c.drawn_height << " limit "
                                      << c.max_height << (c.movie ? " movie" : ""));
    const ScreenPictureSize size = ChooseScreenPictureSize(
        c.drawn_width, c.drawn_height, c.widescreen, wide, c.movie, 1280, 720, c.max_height);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

}  // namespace
}  // namespace qv::gpu::screen_picture_names_test
