#pragma once
// The console's 4 GB address space on the host: one reservation in which guest
// address A lives at GuestBase() + A, the 80 MB physical memory seen twice, pages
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

bool Reserve();
uint8_t* GuestBase();

bool Commit(uint32_t address, uint32_t size);
void Decommit(uint32_t address, uint32_t size);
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

uint32_t VirtualToPhysical(uint32_t address);
uint32_t PhysicalToVirtual(uint32_t address);

}  // namespace qv::memory
