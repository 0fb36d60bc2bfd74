/*
 * Gives positioned reads and writes on an owned descriptor, and queries and moves of entries by
 * path. HostFile remembers whether it was opened for writing and sets its descriptor to -1 on
 * Close, after which its methods fail without reaching the system. ReadAt and WriteAt report only
 * a byte count, while Size, Resize, Flush, Close and MoveHostEntry explain a failure through an
 * error code.
 */
#include "platform/host_files.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/read_watch.h"

namespace qv::platform {
namespace {

// 134,774 days of 86,400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr uint64_t kLargestOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// To be called right after the failing call, before another one changes errno.
std::error_code LastError() {
  return {errno, std::generic_category()};
}

// The offset and count fit the host's signed offsets.
bool FitsOffset(uint64_t offset, uint32_t count) {
  // Written as a subtraction because offset + count could wrap around and pass; a 32-bit count
  // cannot take the 64-bit limit below zero.
  return offset <= kLargestOffset - count;
}

}  // namespace

std::unique_ptr<HostFile> HostFile::Open(const std::filesystem::path& path, HostOpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case HostOpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case HostOpenMode::kCreateReadWrite:
      // O_TRUNC empties a file that already exists.
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case HostOpenMode::kReadOnly:
      flags |= O_RDONLY;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // A folder opens read-only on Linux, but it is no file (the console refuses it too).
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The mode is kept as a flag, so that WriteAt and Resize can refuse before they call the system.
  return std::unique_ptr<HostFile>(new HostFile(fd, mode != HostOpenMode::kReadOnly));
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint32_t HostFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (fd_ < 0 || !FitsOffset(offset, count)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // Lives until the return and so spans the whole loop. The flag is false here, where the host
  // fills the buffer, and true in WriteAt, where it reads from it.
  const HostAccess access(buffer, count, false);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file and errors both stop here and keep the bytes already read, so a short count does
    // not tell which it was.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t HostFile::WriteAt(uint64_t offset, const void* buffer, uint32_t count) {
  if (fd_ < 0 || !writable_ || !FitsOffset(offset, count)) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  const HostAccess access(buffer, count, true);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // An error after some progress gives the count written so far, for example when the disk fills
    // up.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

bool HostFile::Size(uint64_t& size, std::error_code& error) const {
  struct stat info;
  if (fd_ < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (::fstat(fd_, &info) != 0) {
    error = LastError();
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool HostFile::Resize(uint64_t size, std::error_code& error) {
  if (fd_ < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // A file opened for reading only is one the host would not let us write.
  if (!writable_) {
    error = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  if (size > kLargestOffset) {
    error = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  int result;
  do {
    // Growing the file fills the new part with zeros; shrinking drops the tail.
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error = LastError();
    return false;
  }
  return true;
}

// WriteAt hands its bytes straight to the system, so this class has no buffer to empty. Nothing is
// forced onto the disk here.
bool HostFile::Flush(std::error_code& error) {
  if (fd_ < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  return true;
}

bool HostFile::Close(std::error_code& error) {
  // Closing twice is allowed and counts as success.
  if (fd_ < 0) return true;
  // The descriptor is gone after close(2) whatever it answers, so it is never retried.
  const int result = ::close(fd_);
  // Cleared even after a failure, because the number may soon belong to another file that the
  // destructor would then close.
  fd_ = -1;
  if (result != 0) {
    error = LastError();
    return false;
  }
  return true;
}

HostEntry QueryHostEntry(const std::filesystem::path& path) {
  struct stat info;
  HostEntry entry;
  // lstat looks at a link itself: a link to a folder exists but is no folder, and a dangling link
  // still exists.
  if (::lstat(path.c_str(), &info) != 0) return entry;
  entry.exists = true;
  entry.folder = S_ISDIR(info.st_mode);
  return entry;
}

bool HostFileSize(const std::filesystem::path& path, uint64_t& size) {
  struct stat info;
  // Unlike QueryHostEntry this follows links and gives the size of the target.
  if (::stat(path.c_str(), &info) != 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool HostWriteTime(const std::filesystem::path& path, uint64_t& time) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  // Moves the start from 1970 to 1601. One and a half seconds after 1970 began becomes
  // 116,444,736,015,000,000 units of 100 ns.
  const int64_t seconds = static_cast<int64_t>(info.st_mtim.tv_sec) + kSecondsFrom1601To1970;
  // A time before 1601 would turn into a huge unsigned number.
  if (seconds < 0) return false;
  time = static_cast<uint64_t>(seconds) * 10'000'000 +
         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
  return true;
}

bool MoveHostEntry(const std::filesystem::path& from, const std::filesystem::path& to, bool& copied,
                   std::error_code& error) {
  copied = false;
  // Within one file system this is a single step that also replaces an existing file at the
  // target.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // EXDEV means the two paths lie on different file systems; only then is copying tried.
  if (errno != EXDEV) {
    error = LastError();
    return false;
  }
  struct stat info;
  // Only regular files are copied. Folders and links are refused, with the source left as it was.
  if (::lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::cross_device_link);
    return false;
  }
  // The source is removed only after the copy succeeded, so a failed copy does not lose it.
  if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    return false;
  }
  if (!std::filesystem::remove(from, error)) {
    // remove answers false without an error when the file was already gone, and the caller needs a
    // reason.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // Set only when both steps worked; if the removal fails, the copy stays at the target while this
  // remains false.
  copied = true;
  return true;
}

// Paths are plain bytes on this host, so the name is taken as it is, without any conversion.
std::filesystem::path PathFromNarrow(std::string_view name) {
  return std::filesystem::path(std::string(name));
}

std::string NarrowFromPath(const std::filesystem::path& path) {
  return path.native();
}

}  // namespace qv::platform
