#pragma once
// Cache files written safely: a temporary of the writing thread's own (named by the host's
// thread id and a count of the process's), renamed over the final name, so that no reader
// ever sees half a file. Any thread, of this program or of another, may write at once.

#include <cstddef>
#include <filesystem>

namespace qv::gpu {

// Makes the folder when missing; silent, and on any failure the old file stays as it was.
void WriteCacheFile(const std::filesystem::path& path, const void* bytes, size_t count);

}  // namespace qv::gpu
