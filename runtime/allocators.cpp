/*
 * Hands out and takes back ranges of the guest's address space from four pools, each a
 * RangeAllocator that finds the place while this code rounds sizes, checks bounds and commits
 * pages. The user pool works differently from the others: its blocks live in a map of regions with
 * a commit flag for each page, and the allocator's own record of a placed block is dropped. Sizes
 * are rounded in 64 bits and held against the pool's limits before they are narrowed to 32. All
 * pools are shared state under the memory lock, and the allocating calls install them on first
 * use.
 */
#include "runtime/allocators.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/log.h"
#include "runtime/memory.h"
#include "runtime/range_allocator.h"
#include "runtime/status.h"

namespace qv::memory {
namespace {

// Both granularities are also used as rounding units, and this one as a mask (granularity - 1), so
// it must stay a power of two.
constexpr uint32_t kRegionGranularity = 0x10000;
constexpr uint32_t kSystemGranularity = 16;
// 0x4000 pages of 4 KB are 64 MB, the total that Statistics() counts down from.
constexpr uint32_t kTotalPages = 0x4000;

struct Pools {
  bool installed = false;
  RangeAllocator contiguous;
  RangeAllocator system;
  RangeAllocator stacks;
  RangeAllocator user;
  // Keyed by region start. Regions never overlap, since a range is taken out of the user pool
  // before its entry is made; RegionHolding relies on that.
  std::map<uint32_t, Region> regions;
  std::map<uint32_t, uint32_t> stack_tops;  // stack top -> block start (the guard)
};

// Made once and never destroyed; guarded by the memory lock.
Pools& State() {
  static auto* pools = new Pools();
  return *pools;
}

// Works in 64 bits so that rounding up cannot wrap: 0xFFFFFFFF rounded to 64 KB gives 0x100000000,
// which the callers' limit checks refuse, where 32 bits would give 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Subtracting one clears the lowest set bit and sets those below it, so only a single-bit value
// ANDs to 0: 0x3000 & 0x2FFF leaves 0x2000 and is refused.
bool IsPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

uint64_t RegionEnd(const std::map<uint32_t, Region>::iterator& it) {
  return uint64_t{it->first} + it->second.size;
}

// The region whose range holds the address, or end().
std::map<uint32_t, Region>::iterator RegionHolding(Pools& pools, uint32_t address) {
  // upper_bound gives the first region starting above the address, so the one before it is the
  // only region that can hold the address.
  auto it = pools.regions.upper_bound(address);
  if (it == pools.regions.begin()) return pools.regions.end();
  --it;
  return address < RegionEnd(it) ? it : pools.regions.end();
}

// Start and end must be page-aligned and inside the region, or the fill runs outside the vector.
// For a region at 0x1000000, the range 0x1001000 to 0x1004000 sets flags 1, 2 and 3.
void SetPageFlags(std::map<uint32_t, Region>::iterator region, uint64_t start, uint64_t end,
                  uint8_t value) {
  auto& flags = region->second.page_flags;
  std::fill(flags.begin() + (start - region->first) / kPageSize,
            flags.begin() + (end - region->first) / kPageSize, value);
}

}  // namespace

// Callers already hold the lock when they come here, so MemoryLock has to allow nesting on one
// thread.
void InitRegions() {
  MemoryLock lock;
  Pools& pools = State();
  if (pools.installed) return;
  pools.installed = true;
  pools.contiguous.Install(kContiguousStart, kContiguousEnd - kContiguousStart);
  pools.system.Install(kSystemStart, kSystemEnd - kSystemStart);
  pools.stacks.Install(kStackStart, kStackEnd - kStackStart);
  pools.user.Install(kUserStart, kUserEnd - kUserStart);
}

void CommitImage(uint32_t address, uint32_t size) {
  MemoryLock lock;
  InitRegions();
  Pools& pools = State();
  // Rounds outwards: an image at 0x10000 of 0x36A0C0 bytes ends at 0x37A0C0, so the region runs to
  // 0x380000 and has 0x370 pages, all flagged committed.
  uint64_t start = address & ~uint64_t{kRegionGranularity - 1};
  // The image is a region of the user region; nothing of it reaches past that.
  uint64_t end =
      std::min<uint64_t>(AlignUp(uint64_t{address} + size, kRegionGranularity), kUserEnd);
  if (end <= start) return;
  auto region_size = static_cast<uint32_t>(end - start);
  pools.user.Carve(static_cast<uint32_t>(start), region_size);
  pools.regions[static_cast<uint32_t>(start)] =
      Region{region_size, kPageReadWrite, std::vector<uint8_t>(region_size / kPageSize, 1)};
  Commit(static_cast<uint32_t>(start), region_size);
}

void CommitImageTail(uint32_t image_end, uint32_t state_end) {
  // The same rounding as in CommitImage, so the tail begins exactly where the image's region
  // stops. An image end of 0x37A0C0 and a state end of 0x3A0000 give a region of 0x20000 bytes at
  // 0x380000.
  const uint64_t start = AlignUp(image_end, kRegionGranularity);
  if (state_end <= start) return;
  CommitImage(static_cast<uint32_t>(start), static_cast<uint32_t>(state_end - start));
}

uint32_t AllocateVirtual(uint32_t& base, uint32_t& size, uint32_t type, uint32_t protection) {
  MemoryLock lock;
  InitRegions();
  if (size == 0) return status::kInvalidParameter;
  Pools& pools = State();
  // A commit without a base has no region to go into, so it reserves one too. With neither bit set
  // the call succeeds and leaves base and size alone.
  bool reserve = (type & kMemReserve) != 0 || (base == 0 && (type & kMemCommit) != 0);
  if (reserve) {
    uint32_t start;
    uint64_t region_size;
    if (base != 0) {
      start = base & ~(kRegionGranularity - 1);
      // Rounds the end, not the size, so a base inside a granule can cost one more: 0x2001234 +
      // 0x10000 ends at 0x2011234, which makes 0x2000000 to 0x2020000.
      region_size = AlignUp(uint64_t{base} + size, kRegionGranularity) - start;
      // A range running past the user region (or past 4 GB) is never wholly free.
      if (!pools.user.IsFree(start, region_size)) return status::kConflictingAddresses;
      pools.user.Carve(start, static_cast<uint32_t>(region_size));
    } else {
      region_size = AlignUp(size, kRegionGranularity);
      // Must come before the cast below: a size of 0xFFFFFFFF has become 0x100000000 here and
      // would be cut to 0.
      if (region_size > kUserEnd - kUserStart) return status::kNoMemory;
      start = pools.user.Allocate(static_cast<uint32_t>(region_size), kRegionGranularity,
                                  kUserStart, kUserEnd - 1, (type & kMemTopDown) != 0);
      // Zero can mean failure because the user region starts at 0x10000.
      if (start == 0) return status::kNoMemory;
      // The region map keeps the block.
      pools.user.Forget(start);
    }
    auto bytes = static_cast<uint32_t>(region_size);
    pools.regions[start] = Region{bytes, protection, std::vector<uint8_t>(bytes / kPageSize, 0)};
    // The commit step below reads these rounded values, so reserving and committing in one call
    // commits the whole region, and after a reservation that step finds its region and fits in it.
    base = start;
    size = bytes;
  }
  if ((type & kMemCommit) != 0) {
    auto region = RegionHolding(pools, base);
    if (region == pools.regions.end()) return status::kInvalidPageProtection;
    uint64_t end = AlignUp(uint64_t{base} + size, kPageSize);
    // A commit must stay within the region that holds its base, even when another region follows
    // directly.
    if (end > RegionEnd(region)) return status::kConflictingAddresses;
    uint32_t start = base & ~(kPageSize - 1);
    Commit(start, static_cast<uint32_t>(end - start));
    SetPageFlags(region, start, end, 1);
    base = start;
    size = static_cast<uint32_t>(end - start);
  }
  return status::kSuccess;
}

// A release takes the whole region whatever address inside it is given, and ignores the size
// passed in. Without the release bit the call decommits pages and keeps the region reserved.
uint32_t FreeVirtual(uint32_t& base, uint32_t& size, uint32_t type) {
  MemoryLock lock;
  Pools& pools = State();
  auto region = RegionHolding(pools, base);
  if (region == pools.regions.end()) return status::kMemoryNotAllocated;
  // Copied out because erasing the entry below invalidates the iterator.
  uint32_t region_base = region->first;
  uint32_t region_size = region->second.size;
  if ((type & kMemRelease) != 0) {
    Decommit(region_base, region_size);
    pools.regions.erase(region);
    pools.user.Free(region_base, region_size);
    base = region_base;
    size = region_size;
    return status::kSuccess;
  }
  // Size 0 means up to the region's end: base 0x1012345 in a region ending at 0x1100000 gives
  // start 0x1012000 and size 0xEE000.
  uint64_t end = size != 0 ? AlignUp(uint64_t{base} + size, kPageSize) : RegionEnd(region);
  if (end > RegionEnd(region)) return status::kUnableToFreeVm;
  uint32_t start = base & ~(kPageSize - 1);
  Decommit(start, static_cast<uint32_t>(end - start));
  SetPageFlags(region, start, end, 0);
  base = start;
  size = static_cast<uint32_t>(end - start);
  return status::kSuccess;
}

bool QueryVirtual(uint32_t address, VirtualInfo& info) {
  MemoryLock lock;
  Pools& pools = State();
  uint32_t page = address & ~(kPageSize - 1);
  auto region = RegionHolding(pools, address);
  if (region != pools.regions.end()) {
    const Region& r = region->second;
    // Counts the run of pages in the same state from the queried page upwards. Earlier pages of
    // that run are not included, and the run stops at the region's end even if the next region is
    // in the same state.
    size_t first = (page - region->first) / kPageSize;
    size_t last = first;
    while (last < r.page_flags.size() && r.page_flags[last] == r.page_flags[first]) ++last;
    bool committed = r.page_flags[first] != 0;
    info = VirtualInfo{page,
                       region->first,
                       r.protection,
                       static_cast<uint32_t>((last - first) * kPageSize),
                       committed ? kMemCommit : kMemReserve,
                       committed ? r.protection : 0,
                       kMemPrivate};
    return true;
  }
  auto next = pools.regions.upper_bound(address);
  // Free space reaches to the next region or the pool's end: 0x380123 below a region at 0x1000000
  // reports 0xC80000 bytes from 0x380000. At or above the user region's end there is no such
  // distance, so one page is reported.
  uint32_t bound = next == pools.regions.end() ? kUserEnd : next->first;
  info =
      VirtualInfo{page, 0, 0, page < bound ? bound - page : kPageSize, kMemFree, kPageNoAccess, 0};
  return address < kUserEnd;
}

uint32_t AllocateContiguous(uint8_t* mem, uint32_t size, uint32_t lowest_physical,
                            uint32_t highest_physical, uint32_t alignment) {
  MemoryLock lock;
  InitRegions();
  Pools& pools = State();
  uint64_t rounded = size == 0 ? kPageSize : AlignUp(size, kPageSize);
  uint32_t align = alignment <= kPageSize ? kPageSize : alignment;
  // Physical bounds become addresses in the first view, both inclusive. The lower one is cut to 26
  // bits; the upper one is capped instead, so that 0xFFFFFFFF means no limit.
  uint32_t lowest = (lowest_physical & 0x3FFFFFF) | kFirstView;
  uint32_t highest = highest_physical < 0x3FFFFFF ? (highest_physical | kFirstView) : 0x83FFFFFF;
  uint32_t start = 0;
  // The alignment comes from the guest: one that is not a power of two is refused.
  if (rounded <= kContiguousEnd - kContiguousStart && IsPowerOfTwo(align)) {
    start = pools.contiguous.Allocate(static_cast<uint32_t>(rounded), align, lowest, highest, true);
  }
  if (start == 0) {
    log::Write(log::Severity::kError,
               "memory: contiguous allocation of %llX bytes failed (%X..%X align %X), %llu KB in "
               "use",
               static_cast<unsigned long long>(rounded), lowest_physical, highest_physical, align,
               static_cast<unsigned long long>(pools.contiguous.AllocatedBytes() / 1024));
    return 0;
  }
  // Commit comes before the clearing, which writes to these pages.
  Commit(start, static_cast<uint32_t>(rounded));
  std::memset(mem + start, 0, static_cast<uint32_t>(rounded));
  return start;
}

void FreeContiguous(uint32_t address) {
  MemoryLock lock;
  Pools& pools = State();
  // The size has to be read before Forget drops the record. An address that is not a block's start
  // ends at the next line.
  uint32_t size = pools.contiguous.AllocationAt(address);
  if (!pools.contiguous.Forget(address)) return;
  pools.contiguous.Free(address, size);
  Decommit(address, size);
}

uint32_t AllocateSystem(uint8_t* mem, uint32_t size, uint32_t alignment) {
  MemoryLock lock;
  InitRegions();
  Pools& pools = State();
  uint64_t rounded = size == 0 ? kSystemGranularity : AlignUp(size, kSystemGranularity);
  uint32_t align = alignment <= kSystemGranularity ? kSystemGranularity : alignment;
  if (rounded > kSystemEnd - kSystemStart) return 0;
  uint32_t start = pools.system.Allocate(static_cast<uint32_t>(rounded), align, kSystemStart,
                                         kSystemEnd - 1, false);
  if (start == 0) return 0;
  Commit(start, static_cast<uint32_t>(rounded));
  // Only the block itself: other blocks may share its pages.
  std::memset(mem + start, 0, static_cast<uint32_t>(rounded));
  return start;
}

void FreeSystem(uint32_t address) {
  MemoryLock lock;
  Pools& pools = State();
  uint32_t size = pools.system.AllocationAt(address);
  if (!pools.system.Forget(address)) return;
  pools.system.Free(address, size);
}

uint32_t CreateKernelStack(uint32_t size) {
  MemoryLock lock;
  InitRegions();
  Pools& pools = State();
  // A size of 0x3000 becomes 0x10000, and the guard makes the block 0x20000: placed at 0xD0000000,
  // it has its top at 0xD0020000, the first address past the stack.
  uint64_t stack_size = AlignUp(size, kRegionGranularity);
  uint64_t block = stack_size + kStackGuardSize;
  if (block > kStackEnd - kStackStart) return 0;
  uint32_t start = pools.stacks.Allocate(static_cast<uint32_t>(block), kRegionGranularity,
                                         kStackStart, kStackEnd - 1, false);
  if (start == 0) return 0;
  // The guard below the stack's limit stays reserved and inaccessible.
  Commit(start + kStackGuardSize, static_cast<uint32_t>(stack_size));
  auto top = static_cast<uint32_t>(start + block);
  pools.stack_tops[top] = start;
  return top;
}

void DeleteKernelStack(uint32_t stack_top) {
  MemoryLock lock;
  Pools& pools = State();
  auto entry = pools.stack_tops.find(stack_top);
  if (entry == pools.stack_tops.end()) return;
  uint32_t start = entry->second;
  // This size includes the guard, so the whole block goes back to the pool.
  uint32_t block = pools.stacks.AllocationAt(start);
  if (pools.stacks.Forget(start)) {
    pools.stacks.Free(start, block);
    Decommit(start, block);
  }
  pools.stack_tops.erase(entry);
}

uint32_t AllocationSize(uint32_t address) {
  MemoryLock lock;
  Pools& pools = State();
  // These two pools answer only for the exact start of a block, while the user region answers for
  // an address anywhere inside. Kernel stacks are not looked up, so they give 0.
  if (uint32_t size = pools.contiguous.AllocationAt(address)) return size;
  if (uint32_t size = pools.system.AllocationAt(address)) return size;
  auto region = RegionHolding(pools, address);
  if (region != pools.regions.end()) return static_cast<uint32_t>(RegionEnd(region) - address);
  return 0;
}

MemoryStatistics Statistics() {
  MemoryLock lock;
  Pools& pools = State();
  uint64_t committed = 0;
  for (const auto& [base, region] : pools.regions) {
    committed += std::count(region.page_flags.begin(), region.page_flags.end(), 1);
  }
  // Bytes are summed over the pool before dividing, so small blocks share pages in the count, and
  // a remainder under a page is dropped.
  uint64_t contiguous = pools.contiguous.AllocatedBytes() / kPageSize;
  uint64_t system = pools.system.AllocatedBytes() / kPageSize;
  uint64_t used = committed + contiguous + system;
  return MemoryStatistics{kTotalPages,
                          used < kTotalPages ? static_cast<uint32_t>(kTotalPages - used) : 0,
                          static_cast<uint32_t>(committed), static_cast<uint32_t>(contiguous),
                          static_cast<uint32_t>(system)};
}

}  // namespace qv::memory
