#pragma once
// The console's 4 GB address space on the host: one reservation in which guest
// address A lives at Base() + A, the 80 MB physical memory seen twice, pages
// committed on demand with a map of one byte per 4 KB page, and the memory lock.

#include <cstdint>

namespace qv::memory {

constexpr uint64_t kSpaceSize = 0x100000000ull;
// Inaccessible host space after the 4 GB so that an access a little past the top faults.
constexpr uint64_t kGuardSize = 0x100000ull;
constexpr uint32_t kPageSize = 0x1000;
constexpr uint32_t kPhysicalSize = 0x5000000;
constexpr uint32_t kFirstView = 0x80000000;
constexpr uint32_t kSecondView = 0xF0000000;

namespace detail {
// Set once by Reserve and never changed; read through Base.
extern constinit uint8_t* g_base;
}  // namespace detail

// Reserves the space and maps the physical section at both views; true once it exists.
// Runs before any thread that touches the guest space is started.
bool Reserve();

// The host address of guest address 0; null before Reserve succeeded. For host services
// that run with no guest context (crash report, kernel clock, thread set-up, boot,
// snapshots, render and audio threads). Guest code reaches memory through its Env or the
// mem it was given, never through this. A plain load is enough: the pointer is written
// once, by Reserve, before any thread that reads it exists.
inline uint8_t* Base() {
  return detail::g_base;
}

// Commits the pages that [address, address + size) touches, read-write; pages already
// committed keep their contents. Pages of the two views are never touched, a range that
// starts at a mirror address is the view's (nothing is done), and the range stops at 4 GB.
bool Commit(uint32_t address, uint32_t size);
// Drops the contents of those pages and makes them inaccessible (views skipped; nothing for
// a mirror address).
void Decommit(uint32_t address, uint32_t size);
// True for a mirror address or a page committed through Commit; takes no lock.
bool IsCommitted(uint32_t address);

// Inside either view of the physical memory (always accessible, never committed).
bool IsMirror(uint32_t address);

// The recursive memory lock; MemoryLock is its scoped form.
void Lock();
void Unlock();
class MemoryLock {
 public:
  MemoryLock() { Lock(); }
  ~MemoryLock() { Unlock(); }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;
};

// Physical address of a mirror address; any other address unchanged.
uint32_t VirtualToPhysical(uint32_t address);
// First-view address of a physical address below 80 MB; any other address unchanged.
uint32_t PhysicalToVirtual(uint32_t address);

}  // namespace qv::memory
