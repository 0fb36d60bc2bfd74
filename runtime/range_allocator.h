#pragma once
// The address-range allocator behind every guest pool: ordered free ranges that split
// on allocation and merge on freeing, and the blocks handed out, keyed by start.

#include <cstdint>
#include <map>

namespace qv::memory {

// Callers hold the memory lock. Sums run in 64 bits, so nothing wraps at 4 GB.
class RangeAllocator final {
 public:
  using RangeMap = std::map<uint32_t, uint32_t>;

  // Removes [start, start + size) from the free range that holds all of it, if any.
  void Carve(uint32_t start, uint32_t size);
  // Carve, then record the allocation start -> size.
  void Take(uint32_t start, uint32_t size);
  // First fit (lowest, or highest when top_down) inside [lowest, highest]; the block is
  // Taken. 0 when nothing fits. An alignment of 0 counts as 1.
  uint32_t Allocate(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest,
                    bool top_down);
  // Gives the range back, merging it with the free ranges it touches.
  void Free(uint32_t start, uint32_t size);

  // Sets the free range at start to size (the pool's initial range).
  void Install(uint32_t start, uint32_t size) { free_[start] = size; }
  // True when one free range holds all of [start, start + size).
  bool IsFree(uint32_t start, uint64_t size) const;
  // The size of the allocation that starts exactly at start; 0 when none.
  uint32_t AllocationAt(uint32_t start) const;
  // Drops the allocation entry at start; false when there was none.
  bool Forget(uint32_t start) { return allocations_.erase(start) != 0; }
  uint64_t AllocatedBytes() const;

  const RangeMap& free_ranges() const { return free_; }
  const RangeMap& allocations() const { return allocations_; }

 private:
  RangeMap free_;
  RangeMap allocations_;
};

}  // namespace qv::memory
