/*
 * Connects to a numbered Unix socket, checks that the peer runs as the same user, and moves bytes
 * over the one descriptor that the object owns. Incoming bytes take two steps: BytesWaiting peeks
 * and leaves them queued, then Discard removes them. Discard blocks when asked for more than has
 * arrived, so its count should come from the peek.
 */
#include "platform/discord_pipe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv::platform {

std::filesystem::path DiscordPipeFolder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "/tmp";
}

std::unique_ptr<DiscordPipe> DiscordPipe::Open(int number) {
  const std::string path =
      (DiscordPipeFolder() / ("discord-ipc-" + std::to_string(number))).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A cut name would be another socket.
  if (path.size() >= sizeof address.sun_path) return nullptr;
  // The extra byte is the terminator; the size check above left room for it.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  // The peer is asked for only after a successful connect, and all three failures share one close.
  if (result != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::getuid()) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<DiscordPipe>(new DiscordPipe(fd));
}

DiscordPipe::~DiscordPipe() {
  ::close(fd_);
}

bool DiscordPipe::Write(const void* data, size_t size) {
  ssize_t sent;
  do {
    // With MSG_NOSIGNAL a vanished peer gives an error instead of a SIGPIPE that could end the
    // process.
    sent = ::send(fd_, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // After a short send part of the data is already out, so false does not mean that nothing was
  // sent.
  return sent >= 0 && static_cast<size_t>(sent) == size;
}

bool DiscordPipe::BytesWaiting(size_t& count) {
  char piece[kPieceSize];
  ssize_t got;
  do {
    got = ::recv(fd_, piece, sizeof piece, MSG_PEEK | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    count = 0;
    return true;
  }
  // 0 is the end of the stream: the peer has gone.
  if (got <= 0) return false;
  count = static_cast<size_t>(got);
  return true;
}

bool DiscordPipe::Discard(size_t count) {
  char piece[kPieceSize];
  // A larger count is cut to one piece, and true then means that piece was read, not the whole
  // count.
  if (count > sizeof piece) count = sizeof piece;
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::recv(fd_, piece, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace qv::platform
