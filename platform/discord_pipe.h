#pragma once
// The Discord desktop client's local pipe: on this host the Unix stream socket
// discord-ipc-N in $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp). Whole writes, a peek that
// never blocks, and reads of what waits there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace qv::platform {

class DiscordPipe final {
 public:
  // The most a peek reports and a read takes at once.
  static constexpr size_t kPieceSize = 4096;

  // Null when no socket of that number accepts a connection, or when the peer runs as
  // another user (a socket in a shared folder such as /tmp may be anyone's).
  static std::unique_ptr<DiscordPipe> Open(int number);
  ~DiscordPipe();
  DiscordPipe(const DiscordPipe&) = delete;
  DiscordPipe& operator=(const DiscordPipe&) = delete;

  // True when every byte went out in one send.
  bool Write(const void* data, size_t size);
  // The bytes waiting, at most kPieceSize; false on an error or when the peer has closed.
  bool BytesWaiting(size_t& count);
  // Reads `count` waiting bytes (at most kPieceSize) and drops them.
  bool Discard(size_t count);

 private:
  explicit DiscordPipe(int fd) : fd_(fd) {}

  int fd_;
};

// The folder that holds the sockets, as the environment names it now.
std::filesystem::path DiscordPipeFolder();

}  // namespace qv::platform
