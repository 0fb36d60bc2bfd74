#pragma once
// The plain decisions of pictures of what the screen shows, shared by both backends: the
// size of such a picture, the names of screenshots, comparison halves and snapshot pictures,
// and the local clock they are named by, with its test hook.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// B, G, R, A pixels as the PNG files take them: R, G, B, A with alpha 255.
void OpaqueRgbaFromBgra(std::vector<uint8_t>& pixels);

// The texture-pack comparison pair, over two presents that show a picture: the first takes
// a screenshot with the texture choice of its frame and flips the switch, the next one the
// other choice and flips it back, so the switch ends as it began. Without the switch there
// is no other half to take.
class ComparisonPair {
 public:
  // `save` takes the screenshot with the name suffix.
  void AtPresent(std::atomic<bool>* request, std::atomic<bool>* packs_off,
                 const std::function<void(const std::string&)>& save);
  bool pending() const { return pending_; }
  void Reset() { pending_ = false; }

 private:
  bool pending_ = false;
  std::string stem_;
};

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
