#include "gpu/vulkan/cache_file.h"

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace qv::gpu {
namespace {

std::atomic<uint64_t> temporaries{0};

}  // namespace

void WriteCacheFile(const std::filesystem::path& path, const void* bytes, size_t count) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  // The host's id of the thread, which no live thread of another program shares, unlike the
  // standard library's, which is only unique inside this process: two instances writing into
  // one cache folder never open one temporary.
  std::ostringstream suffix;
  suffix << ".tmp" << platform::CurrentThreadId() << "_" << temporaries.fetch_add(1);
  std::filesystem::path temporary = path;
  temporary += suffix.str();
  std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
  if (file == nullptr) return;
  const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) {
    std::filesystem::rename(temporary, path, ignored);
    if (!ignored) return;
  }
  std::filesystem::remove(temporary, ignored);
}

}  // namespace qv::gpu
