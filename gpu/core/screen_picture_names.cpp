/*
 * Settles how large a picture of the screen is, what it is called and how its pixels are laid out.
 * Each name is built from one LocalClockTime, read from the host unless a test has installed its
 * own clock. ComparisonPair takes its stem at the first present and keeps it for the second, so
 * both halves carry the same time. ChooseScreenPictureSize applies the aspect first, then the
 * movie's override, then the height limit.
 */
#include "gpu/core/screen_picture_names.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/log.h"

namespace qv::gpu {
namespace {

std::atomic<LocalClockTime (*)()> clock_for_test{nullptr};

// Adding one half and flooring turns 3413.33 into 3413 and 2.5 into 3; a negative value becomes 0
// before the unsigned cast.
uint32_t RoundHalfUp(double value) {
  return static_cast<uint32_t>(std::max(0.0, std::floor(value + 0.5)));
}

}  // namespace

LocalClockTime ScreenPictureLocalTime() {
  if (LocalClockTime(*now)() = clock_for_test.load(); now != nullptr) return now();
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same instant as the seconds, so the two cannot disagree across the edge of a
  // second.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Stays zeroed when the conversion fails, which the offsets below turn into year 1900, month 1,
  // day 0.
  std::tm local{};
  // The presenting thread is the only one here that asks for the local time.
  if (const std::tm* t = std::localtime(&seconds)) local = *t;
  LocalClockTime time;
  time.year = static_cast<uint32_t>(local.tm_year + 1900);
  time.month = static_cast<uint32_t>(local.tm_mon + 1);
  time.day = static_cast<uint32_t>(local.tm_mday);
  time.hour = static_cast<uint32_t>(local.tm_hour);
  time.minute = static_cast<uint32_t>(local.tm_min);
  time.second = static_cast<uint32_t>(local.tm_sec);
  time.millisecond = static_cast<uint32_t>(millis);
  return time;
}

void SetScreenPictureClockForTest(LocalClockTime (*now)()) {
  clock_for_test.store(now);
}

std::string ScreenshotFileName(const std::string& short_name, const LocalClockTime& time,
                               const std::string& suffix) {
  std::string name = short_name;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!suffix.empty()) return name + suffix;
  char text[64];
  std::snprintf(text, sizeof text, "_%04u-%02u-%02u_%02u-%02u-%02u_%03u.png", time.year, time.month,
                time.day, time.hour, time.minute, time.second, time.millisecond);
  return name + text;
}

std::string ComparisonStem(const LocalClockTime& time) {
  char text[48];
  std::snprintf(text, sizeof text, "_%04u-%02u-%02u_%02u-%02u-%02u", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  return text;
}

std::string ComparisonSuffix(const std::string& stem, bool packs_off) {
  return stem + (packs_off ? "_original.png" : "_pack.png");
}

std::string SnapshotPictureName(int number, double seconds_before) {
  char text[64];
  std::snprintf(text, sizeof text, "before_%02d (%.1f s before).png", number, seconds_before);
  return text;
}

void OpaqueRgbaFromBgra(std::vector<uint8_t>& pixels) {
  // Testing i + 3 leaves a trailing partial pixel alone and copes with an empty vector.
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 255;
  }
}

void ComparisonPair::AtPresent(std::atomic<bool>* request, std::atomic<bool>* packs_off,
                               const std::function<void(const std::string&)>& save) {
  if (!pending_) {
    // The exchange consumes the request, so it starts one pair; a request made while a pair is
    // pending stays set for a later present.
    if (request == nullptr || !request->exchange(false) || packs_off == nullptr) return;
    stem_ = ComparisonStem(ScreenPictureLocalTime());
    save(ComparisonSuffix(stem_, packs_off->load()));
    packs_off->store(!packs_off->load());
    pending_ = true;
    log::Write(log::Severity::kAlways, "texture pack: comparison pair (F7)");
    return;
  }
  // Cleared before the null test, so a switch that has gone drops the second half instead of
  // leaving the pair open.
  pending_ = false;
  if (packs_off == nullptr) return;
  save(ComparisonSuffix(stem_, packs_off->load()));
  packs_off->store(!packs_off->load());
}

ScreenPictureSize ChooseScreenPictureSize(uint32_t drawn_width, uint32_t drawn_height,
                                          bool widescreen, float aspect, bool movie,
                                          uint32_t screen_width, uint32_t screen_height,
                                          uint32_t max_height) {
  ScreenPictureSize size;
  size.height = drawn_height;
  size.width = widescreen ? RoundHalfUp(static_cast<double>(aspect) * drawn_height) : drawn_width;
  // With 480 lines on a 1280 x 720 screen, 480 * 1280 / 720 gives 853, the fraction dropped. The
  // product is 64-bit so it cannot wrap, and a zero screen side counts as 1.
  if (movie)
    size.width = static_cast<uint32_t>(uint64_t{size.height} * std::max(screen_width, 1u) /
                                       std::max(screen_height, 1u));
  size.full_width = size.width;
  size.full_height = size.height;
  // A limit of 0 means none. For 3413 x 1920 limited to 360 the scale is 0.1875, and 639.94 rounds
  // to 640.
  if (max_height > 0 && max_height < size.height) {
    size.scale = static_cast<double>(max_height) / size.height;
    size.width = std::max(1u, RoundHalfUp(size.width * size.scale));
    size.height = max_height;
  }
  return size;
}

}  // namespace qv::gpu
