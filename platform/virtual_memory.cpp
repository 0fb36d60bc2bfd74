/*
 * Reserves address ranges with inaccessible mappings, then opens pages by changing their
 * protection or lays a shared memory section over them. Decommitting discards private contents but
 * keeps the range reserved.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qv::platform {

uint8_t* ReserveAddressSpace(uintptr_t hint, size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  if (hint != 0) flags |= MAP_FIXED_NOREPLACE;
  void* p = ::mmap(reinterpret_cast<void*>(hint), size, PROT_NONE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a mere hint and may map
  // elsewhere.
  if (hint != 0 && reinterpret_cast<uintptr_t>(p) != hint) {
    ::munmap(p, size);
    return nullptr;
  }
  return static_cast<uint8_t*>(p);
}

void ReleaseAddressSpace(uint8_t* base, size_t size) {
  ::munmap(base, size);
}

bool CommitPages(uint8_t* address, size_t size) {
  return ::mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

void DecommitPages(uint8_t* address, size_t size) {
  ::madvise(address, size, MADV_DONTNEED);
  ::mprotect(address, size, PROT_NONE);
}

int CreateSection(size_t size) {
  int fd = ::memfd_create("guest-physical", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool MapSectionAt(int section, uint8_t* address, size_t size) {
  // MAP_FIXED replaces the reservation's pages here; MAP_SHARED lets two mappings show the same
  // bytes.
  void* p = ::mmap(address, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, section, 0);
  return p == address;
}

}  // namespace qv::platform
