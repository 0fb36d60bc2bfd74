#include "platform/process.h"

#include <cstdio>
#include <system_error>

#include <sys/syscall.h>
#include <unistd.h>

namespace qv::platform {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

void WriteUnbuffered(FILE* stream, const char* data, size_t size) {
  int fd = ::fileno(stream);
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace qv::platform
