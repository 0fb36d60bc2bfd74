#pragma once
// Writes PNG files on one background thread, in the order they were queued. A file that
// already exists is never overwritten, and no half-written PNG is left under its final name.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qv::gpu {

struct ImageWriteJob {
  std::filesystem::path path;
  uint32_t width = 0;
  uint32_t height = 0;
  // RGBA8, width x 4 bytes a row, top row first.
  std::vector<uint8_t> pixels;
};

// Takes the path and the pixels over and returns at once; starts the writer on first use.
void QueueImageWrite(std::filesystem::path path, uint32_t width, uint32_t height,
                     std::vector<uint8_t> pixels);

// Waits until every queued write has ended, or the time has passed; false when writes were
// still pending then. The orderly exit calls it so that a picture taken last is not lost.
bool FinishImageWrites(std::chrono::milliseconds limit);

// Encodes and writes one file on the calling thread: the parent folders are made, the bytes
// go to the path with ".part" appended, which is then renamed over the path.
bool WritePngFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  std::span<const uint8_t> pixels);

}  // namespace qv::gpu
