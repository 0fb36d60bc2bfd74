#pragma once
// Host files behind the console's file system: unbuffered reads and writes at 64-bit
// offsets (a write has reached the host when it returns), sizes and resizes, what the
// host knows of a path, and moves that fall back to a copy across file systems.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::platform {

enum class HostOpenMode : uint8_t {
  kReadWrite,        // an existing file, for reading and writing
  kCreateReadWrite,  // created, or emptied when it exists, for reading and writing
  kReadOnly,         // an existing file, for reading
};

class HostFile {
 public:
  // Null when the host refuses the file; a folder never opens.
  static std::unique_ptr<HostFile> Open(const std::filesystem::path& path, HostOpenMode mode);
  // Closes the file when Close did not; errors are then lost.
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // The bytes moved: short at the end of the file or on a host error.
  uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
  uint32_t WriteAt(uint64_t offset, const void* buffer, uint32_t count);

  bool Size(uint64_t& size, std::error_code& error) const;
  bool Resize(uint64_t size, std::error_code& error);
  // Writes are never held back, so nothing waits here; false once the file is closed.
  bool Flush(std::error_code& error);
  // False with the host's error when closing failed; the file is closed either way.
  bool Close(std::error_code& error);

  bool Writable() const { return writable_; }

 private:
  HostFile(int fd, bool writable) : fd_(fd), writable_(writable) {}

  int fd_;
  bool writable_;
};

struct HostEntry {
  bool exists = false;  // its attributes can be read; a symbolic link counts as itself
  bool folder = false;  // a folder that is not a symbolic link
};
HostEntry QueryHostEntry(const std::filesystem::path& path);

// Size and last-write time through symbolic links; false when the host cannot tell.
bool HostFileSize(const std::filesystem::path& path, uint64_t& size);
// 100 ns units since 1601-01-01 00:00 UTC.
bool HostWriteTime(const std::filesystem::path& path, uint64_t& time);

// Moves a file or folder to `to`, replacing a file there. A file on another file system is
// copied and its source removed; `copied` tells, since open files then still name the source.
bool MoveHostEntry(const std::filesystem::path& from, const std::filesystem::path& to, bool& copied,
                   std::error_code& error);

// The host's narrow file-name encoding (UTF-8 bytes on Linux), both ways.
std::filesystem::path PathFromNarrow(std::string_view name);
std::string NarrowFromPath(const std::filesystem::path& path);

}  // namespace qv::platform
