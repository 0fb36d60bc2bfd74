#pragma once
// The plain decisions of pictures of what the screen shows, shared by both backends: the
// size of such a picture, the names of screenshots, comparison halves and snapshot pictures,
// and the local clock they are named by, with its test hook.

#include <cstdint>
#include <string>

namespace qv::gpu {

// Calendar fields of the local time; month and day count from 1.
struct LocalClockTime {
  uint32_t year = 0, month = 0, day = 0;
  uint32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalClockTime ScreenPictureLocalTime();
// Test hook: the clock the names are taken from (null: the host's local time again).
void SetScreenPictureClockForTest(LocalClockTime (*now)());

// The short name in upper case followed by the suffix, or with an empty suffix by the time
// (".png" included).
std::string ScreenshotFileName(const std::string& short_name, const LocalClockTime& time,
                               const std::string& suffix);
// A comparison half's suffix: the time to the second, then "_pack.png" or "_original.png".
std::string ComparisonStem(const LocalClockTime& time);
std::string ComparisonSuffix(const std::string& stem, bool packs_off);
std::string SnapshotPictureName(int number, double seconds_before);

// A screen picture's size: the drawn height (or the limit below it), as wide as the game's
// aspect when widescreen is on, else the drawn width; a movie takes the screen's aspect
// instead. Halves round up.
struct ScreenPictureSize {
  uint32_t width = 0, height = 0;
  // Before the limit; a movie is placed at this size, then shrunk by the scale.
  uint32_t full_width = 0, full_height = 0;
  double scale = 1.0;
};
ScreenPictureSize ChooseScreenPictureSize(uint32_t drawn_width, uint32_t drawn_height,
                                          bool widescreen, float aspect, bool movie,
                                          uint32_t screen_width, uint32_t screen_height,
                                          uint32_t max_height);

}  // namespace qv::gpu
