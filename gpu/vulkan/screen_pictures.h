#pragma once
// The plain decisions of the screen pictures, apart from any device: the size of a picture of
// what the screen shows, the names of screenshots, comparison halves and snapshot pictures,
// and the local clock they are named by, with its test hook.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

class VkBackend;
struct VkTarget;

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

// The screen pictures, a component of the Vulkan backend: screenshots, the small-picture
// history a snapshot writes out, and the texture-pack comparison pair.
class VkScreenPictures {
 public:
  struct SmallPicture {
    VkPicture picture;
    uint32_t width = 0, height = 0;
    uint64_t time_ms = 0;  // PresentTickMs when it was made
  };

  explicit VkScreenPictures(VkBackend& core) : core_(core) {}
  VkScreenPictures(const VkScreenPictures&) = delete;
  VkScreenPictures& operator=(const VkScreenPictures&) = delete;

  // The present's step before the acquire: the screenshot and snapshot requests, the
  // history and the comparison pair; nothing without a front buffer.
  void TakeAtPresent(VkTarget* target);
  // The front buffer drawn as the present shows it, without the menu, into a new picture
  // left for a transfer; a maximum height above 0 shrinks it to that height.
  bool MakeScreenPicture(VkTarget& target, uint32_t max_height, VkPicture* picture, uint32_t* width,
                         uint32_t* height, bool* drew);
  // R, G, B, A pixels (A 255), rows top first; ends the recording with a waiting submit.
  bool ReadScreenPicture(VkPicture& picture, uint32_t width, uint32_t height,
                         std::vector<uint8_t>* pixels);
  // A PNG in the screenshots folder: named by the time with an empty suffix, else by it.
  void TakeScreenshot(VkTarget& target, const std::string& suffix);
  // Twice a second: a picture at most 360 lines high into the history of the last 20.
  void KeepSmallPicture(VkTarget& target);
  // The history, oldest first, as before_NN PNG files in the folder.
  void WriteSnapshotPictures(const std::filesystem::path& folder);
  // The teardown step: the history's pictures.
  void Release();

  // What tests look at.
  std::deque<SmallPicture>& SmallPicturesForTest() { return small_pictures_; }

 private:
  VkBackend& core_;
  std::deque<SmallPicture> small_pictures_;
  uint64_t small_picture_attempt_ms_ = 0;
  // The first half of a comparison pair was taken; the second uses the same stem.
  bool comparison_pending_ = false;
  std::string comparison_stem_;
};

}  // namespace qv::gpu
