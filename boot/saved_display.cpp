/*
 * Passes the kept picture's guest address through to the title-exit hooks, so no second copy lives
 * here, and writes the picture itself to a file in the launch data's folder.
 */
#include "boot/saved_display.h"

#include <atomic>
#include <cstdio>

#include "base/hooks/title_exit.h"
#include "boot/relaunch.h"

namespace qv::boot {
namespace {

// Lowest byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t SavedDisplayAddress() {
  return hooks::SavedDisplayAddress();
}

void SetSavedDisplayAddress(uint32_t address) {
  hooks::SetSavedDisplayAddress(address);
}

std::string DisplayFilePath() {
  const std::string launch = LaunchDataPath();
  // Either separator counts, and the one found is kept: "a/b\launch.bin" gives "a/b\display.bin".
  const size_t cut = launch.find_last_of("/\\");
  if (cut == std::string::npos) return "display.bin";
  return launch.substr(0, cut + 1) + "display.bin";
}

void SaveDisplay(uint32_t common, uint32_t format, uint32_t size, const uint8_t* pixels,
                 uint32_t byte_count) {
  std::FILE* file = std::fopen(DisplayFilePath().c_str(), "wb");
  if (file == nullptr) return;
  // The four fields end at byte 20; the initializer leaves bytes 20 to 27 zero.
  uint8_t header[28] = {'D', 'P', 'S', 'P'};
  PutU32(header + 4, common);
  PutU32(header + 8, format);
  PutU32(header + 12, size);
  PutU32(header + 16, byte_count);
  std::fwrite(header, 1, sizeof header, file);
  if (byte_count != 0) std::fwrite(pixels, 1, byte_count, file);
  std::fclose(file);
}

}  // namespace qv::boot
