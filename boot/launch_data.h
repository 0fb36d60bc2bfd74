#pragma once
// The two files that carry state across a relaunch, launch.bin (the console's
// launch data page) and display.bin (the picture the title kept on screen), taken
// over once at boot and deleted there.

#include <cstdint>
#include <string>

namespace qv::boot {

constexpr uint32_t kLaunchPageSize = 4096;
constexpr uint32_t kKeptDisplayLimit = 8 * 1024 * 1024;
constexpr uint32_t kKeptDisplayHeaderSize = 28;
constexpr uint32_t kKeptPixelsOffset = 64;

// Puts launch.bin into the title's cache folder, reads launch.bin into a fresh launch
// data page (and then display.bin into a kept-display surface) and deletes both files.
void TakeOverLaunchData(const std::string& cache_folder);

}  // namespace qv::boot
