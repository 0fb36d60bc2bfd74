#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::platform {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(::getpid());
}

void WriteUnbuffered(FILE* stream, const char* data, size_t size) {
  int fd = ::fileno(stream);
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteStandardOutput(std::string_view text) {
  std::fflush(stdout);
  // A pipe whose reader is gone must drop the text, not end the process.
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const char* data = text.data();
  size_t size = text.size();
  bool broken_pipe = false;
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_pipe = n < 0 && errno == EPIPE;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  if (broken_pipe && !was_pending) {
    struct timespec none {};
    sigtimedwait(&pipe_only, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ExitProcessNow(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace qv::platform
