/*
 * Opens files as plain descriptors and reads them with pread, which takes the offset as an
 * argument and leaves the shared file position alone. That is what lets several threads read
 * through one handle.
 */
#include "platform/file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

FileHandle OpenFileForReading(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  // A folder opens on Linux but is no file to read (the Windows open refuses it).
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}

void CloseFile(FileHandle file) {
  if (file != kInvalidFile) ::close(static_cast<int>(file));
}

uint32_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count) {
  if (file == kInvalidFile) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(static_cast<int>(file), out + done, count - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // An error drops the bytes already counted, though the buffer may be partly overwritten.
    if (n < 0) return 0;
    // End of file: 100 bytes asked for at offset 950 of a 1000-byte file give 50.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

}  // namespace qv::platform
