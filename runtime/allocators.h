#pragma once

#include "runtime/status.h"
// The guest's pools: the user region's regions (reserve, commit, decommit, release,
// query), the contiguous pool of physical memory, the system pool and the kernel
// stacks, with sizes and statistics. Every operation runs under the memory lock.

#include <cstdint>
#include <vector>

namespace qv::memory {

// Memory types and protections as the console passes and reports them.
constexpr uint32_t kMemCommit = 0x1000;
constexpr uint32_t kMemReserve = 0x2000;
constexpr uint32_t kMemDecommit = 0x4000;
constexpr uint32_t kMemRelease = 0x8000;
constexpr uint32_t kMemFree = 0x10000;
constexpr uint32_t kMemPrivate = 0x20000;
constexpr uint32_t kMemTopDown = 0x100000;
constexpr uint32_t kPageNoAccess = 1;
constexpr uint32_t kPageReadWrite = 4;

// The address map's pools (end exclusive).
constexpr uint32_t kUserStart = 0x00010000;
constexpr uint32_t kUserEnd = 0x7FFE0000;
constexpr uint32_t kContiguousStart = 0x80100000;
constexpr uint32_t kContiguousEnd = 0x84000000;
constexpr uint32_t kSystemStart = 0xB0000000;
constexpr uint32_t kSystemEnd = 0xC0000000;
constexpr uint32_t kStackStart = 0xD0000000;
constexpr uint32_t kStackEnd = 0xE0000000;
constexpr uint32_t kStackGuardSize = 0x10000;

// One reserved region of the user region.
struct Region {
  uint32_t size = 0;                // a multiple of 64 KB
  uint32_t protection = 0;          // as reserved; reported, never applied to host pages
  std::vector<uint8_t> page_flags;  // one per 4 KB page: 1 committed, 0 reserved
};

// What the virtual-memory query reports of an address.
struct VirtualInfo {
  uint32_t base = 0;
  uint32_t allocation_base = 0;
  uint32_t allocation_protection = 0;
  uint32_t region_size = 0;
  uint32_t state = 0;
  uint32_t protection = 0;
  uint32_t type = 0;
};

struct MemoryStatistics {
  uint32_t total_pages = 0;
  uint32_t available_pages = 0;
  uint32_t committed_virtual_pages = 0;
  uint32_t contiguous_pages = 0;
  uint32_t system_pages = 0;
};

// Gives each pool its free range from the address map, on the first call only.
void InitRegions();
// Makes the executable image's range (rounded out to 64 KB) a committed region.
void CommitImage(uint32_t address, uint32_t size);
// The 64 KB granules from the end of the image region (the image's end rounded up) through
// `state_end`, a committed region of zeroes beside it; nothing when state_end does not reach
// past the region.
void CommitImageTail(uint32_t image_end, uint32_t state_end);

// NtAllocateVirtualMemory's core: base and size come back rounded on success.
uint32_t AllocateVirtual(uint32_t& base, uint32_t& size, uint32_t type, uint32_t protection);
// NtFreeVirtualMemory's core: release (0x8000) or decommit.
uint32_t FreeVirtual(uint32_t& base, uint32_t& size, uint32_t type);
// NtQueryVirtualMemory's core; false at and above the user region's end (info filled anyway).
bool QueryVirtual(uint32_t address, VirtualInfo& info);

// The allocators zero-fill their blocks through `mem`, the guest space they serve.

// A zero-filled block of the first physical view, placed as high as it fits; 0 (logged)
// when none fits.
uint32_t AllocateContiguous(uint8_t* mem, uint32_t size, uint32_t lowest_physical,
                            uint32_t highest_physical, uint32_t alignment);
void FreeContiguous(uint32_t address);
// A zero-filled, committed block of the system pool, lowest first; 0 when none fits.
uint32_t AllocateSystem(uint8_t* mem, uint32_t size, uint32_t alignment);
// The block's pages stay committed: other blocks may share them.
void FreeSystem(uint32_t address);
// The top of a committed stack with an inaccessible 64 KB guard below its limit; 0 when
// none fits.
uint32_t CreateKernelStack(uint32_t size);
void DeleteKernelStack(uint32_t stack_top);

// Contiguous or system block starting at address, else bytes to the end of the user
// region's region holding it, else 0.
uint32_t AllocationSize(uint32_t address);
MemoryStatistics Statistics();

}  // namespace qv::memory
