#pragma once
// Host files read at 64-bit offsets, from any number of threads at once (the
// disc-image reader's access to its image file).

#include <cstdint>
#include <filesystem>

namespace qv::platform {

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

// Opens an existing file for reading, shared with other readers; kInvalidFile on failure.
FileHandle OpenFileForReading(const std::filesystem::path& path);
void CloseFile(FileHandle file);

// Reads up to `count` bytes at `offset`; gives the count read (short only at the
// end of the file), 0 on any failure. Holds no shared state besides the handle.
uint32_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count);

}  // namespace qv::platform
