#pragma once
// The splash picture shown while the game boots: read beside the executable
// (.bmp before .png), shown for at least one second, and swapped for the main
// window at the game's first presented frame after that.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/host_time.h"

namespace qv::app {

// BGRA with premultiplied alpha, top row first, width x 4 bytes a row.
struct SplashPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;
};

// Decodes a picture file; false with the failure's status code.
bool ReadSplashPicture(const std::filesystem::path& path, SplashPicture& picture, uint32_t& status);

// Window thread, once at start-up: true when the splash window shows.
bool ShowSplash();
// Presenting thread, every frame: the first call after the splash appeared
// waits out its second and asks the window thread to show the main window.
void CloseSplash();
// Window thread: destroys the splash window if there is one.
void DestroySplash();

// Test hook: the clock the splash waits on (null: the real one); also forgets
// any splash shown.
void SetSplashTimeForTest(platform::HostTime* time);

}  // namespace qv::app
