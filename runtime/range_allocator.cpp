/*
 * Keeps guest address ranges in two ordered maps, one of free ranges and one of allocations.
 * Allocate searches the free map and hands its choice to Take, which cuts it out through Carve and
 * records it. Free only returns a range to the free map; the allocation entry stays until Forget
 * drops it.
 */
#include "runtime/range_allocator.h"

#include <algorithm>
#include <iterator>

namespace qv::memory {
namespace {

// Divides rather than masks, so alignment need not be a power of two, but it must not be 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

uint64_t AlignDown(uint64_t value, uint64_t alignment) {
  return value / alignment * alignment;
}

}  // namespace

void RangeAllocator::Carve(uint32_t start, uint32_t size) {
  // upper_bound gives the first range that starts after start, so the one before it is the only
  // one that can hold start.
  auto it = free_.upper_bound(start);
  if (it == free_.begin()) return;
  --it;
  uint64_t range_start = it->first;
  uint64_t range_end = range_start + it->second;
  uint64_t end = uint64_t{start} + size;
  if (range_end < end) return;
  // Must come before the left piece is stored: that piece has the same key, and a later erase
  // would drop it.
  free_.erase(it);
  if (range_start < start)
    free_[static_cast<uint32_t>(range_start)] = static_cast<uint32_t>(start - range_start);
  if (end < range_end) free_[static_cast<uint32_t>(end)] = static_cast<uint32_t>(range_end - end);
}

void RangeAllocator::Take(uint32_t start, uint32_t size) {
  Carve(start, size);
  allocations_[start] = size;
}

uint32_t RangeAllocator::Allocate(uint32_t size, uint32_t alignment, uint32_t lowest,
                                  uint32_t highest, bool top_down) {
  uint64_t align = alignment == 0 ? 1 : alignment;
  // One past the inclusive bound; in 64 bits 0xFFFFFFFF becomes 0x100000000, not 0.
  uint64_t limit_high = uint64_t{highest} + 1;
  if (!top_down) {
    for (const auto& [range_start, range_size] : free_) {
      uint64_t range_end = uint64_t{range_start} + range_size;
      uint64_t candidate = AlignUp(std::max<uint64_t>(range_start, lowest), align);
      if (candidate + size <= range_end && candidate + size <= limit_high) {
        Take(static_cast<uint32_t>(candidate), size);
        return static_cast<uint32_t>(candidate);
      }
    }
    return 0;
  }
  for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
    uint64_t range_start = it->first;
    uint64_t limit = std::min(range_start + it->second, limit_high);
    // Keeps limit - size from wrapping below zero.
    if (limit < size) continue;
    uint64_t candidate = AlignDown(limit - size, align);
    if (candidate >= range_start && candidate >= lowest) {
      Take(static_cast<uint32_t>(candidate), size);
      return static_cast<uint32_t>(candidate);
    }
  }
  return 0;
}

void RangeAllocator::Free(uint32_t start, uint32_t size) {
  auto [it, inserted] = free_.emplace(start, size);
  auto next = std::next(it);
  // The following range is absorbed first, so that a block between two free ranges ends up as one
  // entry under prev's key.
  if (next != free_.end() && uint64_t{it->first} + it->second == next->first) {
    it->second += next->second;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = std::prev(it);
    if (uint64_t{prev->first} + prev->second == it->first) {
      prev->second += it->second;
      free_.erase(it);
    }
  }
}

bool RangeAllocator::IsFree(uint32_t start, uint64_t size) const {
  auto it = free_.upper_bound(start);
  if (it == free_.begin()) return false;
  --it;
  return uint64_t{it->first} + it->second >= start + size;
}

uint32_t RangeAllocator::AllocationAt(uint32_t start) const {
  auto it = allocations_.find(start);
  return it == allocations_.end() ? 0 : it->second;
}

uint64_t RangeAllocator::AllocatedBytes() const {
  uint64_t total = 0;
  for (const auto& [start, size] : allocations_) total += size;
  return total;
}

}  // namespace qv::memory
