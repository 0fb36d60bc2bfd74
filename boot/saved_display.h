#pragma once
// The picture kept across a relaunch: the guest address of its surface, which the
// title may show while it starts, and display.bin, the file it travels in.

#include <cstdint>
#include <string>

namespace qv::boot {

// 0 when no picture was kept.
uint32_t SavedDisplayAddress();
void SetSavedDisplayAddress(uint32_t address);

// display.bin beside launch.bin (just "display.bin" while the launch path is empty).
std::string DisplayFilePath();

// Writes display.bin: the "DPSP" header with the front buffer's surface words and
// then the pixels. Nothing is written, and nothing said, when it cannot be opened.
void SaveDisplay(uint32_t common, uint32_t format, uint32_t size, const uint8_t* pixels,
                 uint32_t byte_count);

}  // namespace qv::boot
