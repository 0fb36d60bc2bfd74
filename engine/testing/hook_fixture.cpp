/*
 * Serves the guest's allocations from a bump heap: Malloc moves heap_next_ upward and Free never
 * lowers it, so an address is not given out again unless RewindHeap takes the top back. The
 * bookkeeping lives in host tables with one entry for each 16 bytes, live_ for sizes and freed_
 * for past blocks, which is how a leak, a double free and a foreign pointer are told apart. SetUp
 * commits the heap and installs the fakes before the hooks point at them, and TearDown checks for
 * leaks before the image fixture goes down.
 */
#include "engine/testing/hook_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/memory.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::testing {

void HookFixture::SetUp() {
  ImageFixture::SetUp();
  ASSERT_TRUE(memory::Commit(kHookHeapStart, kHookHeapSize));
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::CrtMalloc.address, &HookFixture::Malloc);
    FakeMethodAt(sym::game::CrtFree.address, &HookFixture::Free);
    FakeMethodAt(sym::game::CrtRealloc.address, &HookFixture::Realloc);
    // Operator new and delete share the bookkeeping of malloc and free, so a block from either
    // pair can be released through the other.
    FakeMethodAt(sym::game::CrtOperatorNew.address, &HookFixture::Malloc);
    FakeMethodAt(sym::game::CrtOperatorDelete.address, &HookFixture::Free);
    FakeMethodAt(sym::game::CrtQsort.address, &HookFixture::Qsort);
  }
  InstallHooks(0);
}

void HookFixture::TearDown() {
  ExpectNoLeaks();
  ImageFixture::TearDown();
}

void HookFixture::InstallHooks(uint32_t init_flags) {
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  hooks.allocate() = {sym::game::CrtMalloc.address};
  hooks.free() = {sym::game::CrtFree.address};
  hooks.reallocate() = {sym::game::CrtRealloc.address};
  hooks.zero_allocate() = {sym::game::EngineZeroAlloc.address};
  if ((init_flags & 1) == 0) {
    hooks.pool_allocate() = {sym::game::FixedPoolAlloc.address};
    hooks.pool_free() = {sym::game::FixedPoolFree.address};
  } else {
    hooks.pool_allocate() = {sym::game::PoolHookTakeAllocated.address};
    hooks.pool_free() = {sym::game::PoolHookGiveBackAllocated.address};
  }
  const game::ListLink head = env()[Guest<game::ListLink>{game::kPoolList}];
  // An empty circular list is a head linked to itself in both directions.
  head.next() = game::kPoolList;
  head.previous() = game::kPoolList;
}

void HookFixture::ExpectNoLeaks() {
  ExpectNoLeaksFrom(kHookHeapStart);
}

void HookFixture::ExpectNoLeaksFrom(uint32_t address) {
  // The usual end, every block freed, without a walk over every 16 bytes of the heap used.
  if (live_count_ == 0) return;
  const uint32_t from = std::max(address, kHookHeapStart);
  // Rounds up to the next block boundary: 0x10000011 starts the walk at 0x10000020.
  for (uint32_t block = (from + 15) & ~15u; block < heap_next_; block += 16) {
    if (live_[HeapSlot(block)] == 0) continue;
    ADD_FAILURE() << "guest heap block " << std::hex << block << " of " << std::dec
                  << live_[HeapSlot(block)] - 1 << " bytes was never freed";
  }
}

void HookFixture::RewindHeap(uint32_t top) {
  // The top must be a block boundary that the heap has already reached, since rewinding may only
  // go down.
  if (top < kHookHeapStart || top > heap_next_ || (top - kHookHeapStart) % 16 != 0) {
    ADD_FAILURE() << "the guest heap's top was never at " << std::hex << top;
    return;
  }
  for (uint32_t block = top; block < heap_next_; block += 16) {
    if (live_[HeapSlot(block)] == 0) continue;
    ADD_FAILURE() << "a block past " << std::hex << top << " is live";
    return;
  }
  std::memset(mem + top, 0, heap_next_ - top);
  // Clears the freed marks along with the bytes, as these addresses will be given out again. live_
  // needs no clearing, because the loop above found only zeros there.
  std::fill(freed_.begin() + HeapSlot(top), freed_.begin() + HeapSlot(heap_next_), false);
  heap_next_ = top;
}

bool HookFixture::IsLive(uint32_t block) const {
  return block >= kHookHeapStart && block < heap_next_ && (block - kHookHeapStart) % 16 == 0 &&
         live_[HeapSlot(block)] != 0;
}

uint32_t HookFixture::BlockSize(uint32_t block) const {
  return IsLive(block) ? live_[HeapSlot(block)] - 1 : 0;
}

u32 HookFixture::Malloc(u32 size) {
  ++allocations_;
  // A countdown of 1 reaches 0 here and refuses this call; it then stays at 0, so later
  // allocations succeed. A refused call is still counted in allocations_.
  if (fail_countdown_ != 0 && --fail_countdown_ == 0) return 0;
  const uint32_t block = heap_next_;
  // A size of 20 ends at 0x10000020 when the block starts at 0x10000000. Size 0 still takes 16
  // bytes and so gets an address of its own. The sum is 64-bit so that a huge size fails the limit
  // check below instead of wrapping round to a small end.
  const uint64_t end = (uint64_t{block} + std::max<uint32_t>(size, 1) + 15) & ~uint64_t{15};
  if (end > uint64_t{kHookHeapStart} + kHookHeapSize) {
    ADD_FAILURE() << "the hook fixture's guest heap is full";
    return 0;
  }
  heap_next_ = static_cast<uint32_t>(end);
  // HeapSlot of the new top is the number of slots below it, which is the length the tables need.
  // Both tables are kept equally long, since Free checks only the size of freed_ before indexing.
  if (live_.size() < HeapSlot(heap_next_)) {
    const size_t slots = std::max(HeapSlot(heap_next_), 2 * live_.size());
    live_.resize(std::min<size_t>(slots, kHookHeapSize / 16));
    freed_.resize(live_.size());
  }
  std::memset(mem + block, kNewBlockFill, size);
  // Stored plus one so that a live block of size 0 differs from an empty slot.
  live_[HeapSlot(block)] = size + 1;
  ++live_count_;
  return block;
}

void HookFixture::Free(u32 block) {
  if (block == 0) return;
  if (IsLive(block)) {
    // A read of a freed block finds nothing it could use.
    std::memset(mem + block, kFreedBlockFill, live_[HeapSlot(block)] - 1);
    live_[HeapSlot(block)] = 0;
    --live_count_;
    freed_[HeapSlot(block)] = true;
  } else if (block >= kHookHeapStart && HeapSlot(block) < freed_.size() &&
             (block - kHookHeapStart) % 16 == 0 && freed_[HeapSlot(block)]) {
    // Blocks start on 16 bytes, so only such an address can be one freed before.
    ADD_FAILURE() << "guest heap block " << std::hex << block << " freed twice";
  } else {
    ADD_FAILURE() << "free of " << std::hex << block << ", which the guest heap never gave";
  }
}

u32 HookFixture::Realloc(u32 block, u32 size) {
  // As in the C library, a null block makes this a plain allocation.
  if (block == 0) return Malloc(size);
  const uint32_t old_size = BlockSize(block);
  if (!IsLive(block)) {
    ADD_FAILURE() << "realloc of " << std::hex << block << ", which is no live block";
    return 0;
  }
  // The block moves even when it shrinks, so a guest that keeps using the old address meets the
  // freed fill. On refusal the old block stays live and unchanged.
  const uint32_t moved = Malloc(size);
  if (moved == 0) return 0;
  // Only the smaller size is copied; the tail of a grown block keeps the new-block fill.
  std::memcpy(mem + moved, mem + block, std::min(old_size, size));
  Free(block);
  return moved;
}

// Insertion sort in place, so equal keys keep their input order (the image's qsort need
// not), with every comparison through the dispatcher.
void HookFixture::Qsort(Env& g, u32 base, u32 count, u32 size, u32 comparator) {
  const GuestFn<s32(u32, u32)> compare{comparator};
  std::vector<uint8_t> held(size);
  for (uint32_t i = 1; i < count; ++i) {
    for (uint32_t j = i; j > 0; --j) {
      const uint32_t a = base + (j - 1) * size;
      const uint32_t b = base + j * size;
      // Stopping on equal keys is what keeps their order. For 3, 1, 2 the swaps give 1, 3, 2 and
      // then 1, 2, 3. Elements are swapped in guest memory at each step because the comparator is
      // handed guest addresses.
      if (g.Call(compare, a, b) <= 0) break;
      std::memcpy(held.data(), g.mem + a, size);
      std::memmove(g.mem + a, g.mem + b, size);
      std::memcpy(g.mem + b, held.data(), size);
    }
  }
}

}  // namespace qv::testing
