#pragma once
// Cache files written safely: a temporary of the writing thread's own, renamed over the
// final name, so that no reader ever sees half a file. Any thread may write at once.

#include <cstddef>
#include <filesystem>

namespace qv::gpu {

// Makes the folder when missing; silent, and on any failure the old file stays as it was.
void WriteCacheFile(const std::filesystem::path& path, const void* bytes, size_t count);

}  // namespace qv::gpu
