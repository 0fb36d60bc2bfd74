/*
 * Maps a whole file read-only and lets a caller check a range before copying from it.
 * ReadInFileView brings the range's pages in and reports failure as a result, where touching a
 * page that cannot be read would raise SIGBUS. FileViewResident only asks whether the pages are in
 * memory.
 */
#include "platform/file_view.h"

#include <cerrno>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {
namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
// For headers that lack the name; a kernel that lacks the request answers with an error.
constexpr int kPopulateRead = 22;
#endif

uint64_t PageSize() {
  static const auto size = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

bool MapFile(FileHandle file, FileView& view) {
  view = FileView();
  if (file == kInvalidFile) return false;
  const int fd = static_cast<int>(file);
  struct stat info;
  // mmap refuses a length of zero, so an empty file counts as one that cannot be mapped.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  const auto size = static_cast<uint64_t>(info.st_size);
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return false;
  view.data = static_cast<const uint8_t*>(at);
  view.size = size;
  return true;
}

void UnmapFile(FileView& view) {
  if (view.data != nullptr) ::munmap(const_cast<uint8_t*>(view.data), view.size);
  // Emptying the view makes a second call harmless.
  view = FileView();
}

bool ReadInFileView(const FileView& view, uint64_t offset, uint64_t count) {
  // Subtracting from the size avoids offset + count, which could wrap around.
  if (view.data == nullptr || offset > view.size || count > view.size - offset) return false;
  if (count == 0) return true;
  const uint64_t page = PageSize();
  // madvise wants a page-aligned start. With 4096-byte pages, offset 5000 and count 100 give start
  // 4096 and length 1004.
  const uint64_t start = offset / page * page;
  // Without the call (before Linux 5.14) this fails, and the caller reads the file.
  int result;
  do {
    result =
        ::madvise(const_cast<uint8_t*>(view.data) + start, offset + count - start, kPopulateRead);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool FileViewResident(const FileView& view, uint64_t offset, uint64_t count) {
  if (view.data == nullptr || offset > view.size || count > view.size - offset) return false;
  if (count == 0) return true;
  const uint64_t page = PageSize();
  const uint64_t start = offset / page * page;
  const uint64_t length = offset + count - start;
  // Kept per thread, so repeated checks reuse the memory.
  thread_local std::vector<unsigned char> pages;
  // One byte per page, rounded up: a length of 5000 needs two.
  pages.resize((length + page - 1) / page);
  if (::mincore(const_cast<uint8_t*>(view.data) + start, length, pages.data()) != 0) return false;
  for (unsigned char p : pages)
    if ((p & 1) == 0) return false;
  return true;
}

}  // namespace qv::platform
