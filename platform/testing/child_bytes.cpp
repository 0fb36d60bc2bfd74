/*
 * Runs a callback in a forked child and carries its bytes back through a pipe, with the exit
 * status telling whether they are complete.
 */
#include "platform/testing/child_bytes.h"

#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace qv::platform::testing {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> BytesFromChild(
    const std::function<std::optional<std::vector<uint8_t>>()>& make) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // Output still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(fds[0]);
    const std::optional<std::vector<uint8_t>> bytes = make();
    std::fflush(nullptr);
    _exit(bytes && WriteAll(fds[1], bytes->data(), bytes->size()) ? 0 : 1);
  }
  // While the parent holds a write end, read never reports the end of the data.
  close(fds[1]);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child with more bytes than the pipe holds blocks until they are
  // drained.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return bytes;
}

}  // namespace qv::platform::testing
