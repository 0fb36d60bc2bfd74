#pragma once
// Fixed-size slot pools: equal, aligned slots carved out of blocks, the free slots kept on
// a stack of slot addresses, every pool on one engine-wide list. Blocks, stacks and
// headers come from the engine's memory functions (engine/worlds/memory_functions.h).

#include "runtime/guest.h"

namespace qv::game {

struct FixedPool : GuestRecord<40> {
  auto stack_base() const { return Field<u32, 0>(); }
  auto stack_top() const { return Field<u32, 4>(); }  // stack_base - 4 when empty
  auto blocks() const { return Field<u32, 8>(); }     // linked through each block's word 0
  auto block_size() const { return Field<u32, 12>(); }
  auto slot_size() const { return Field<u32, 16>(); }
  auto alignment_mask() const { return Field<u32, 20>(); }
  auto slots_per_block() const { return Field<u32, 24>(); }
  auto total_slots() const { return Field<u32, 28>(); }  // also the stack's capacity
  // The pool-list links hold the addresses of other pools' +32 words, or the list head.
  auto list_next() const { return Field<u32, 32>(); }
  auto list_previous() const { return Field<u32, 36>(); }
};
constexpr u32 kPoolListLinkOffset = 32;

// A pool with a 4-byte stack and no block yet, linked at the head of the pool list.
Guest<FixedPool> FixedPoolCreate(Env& g, u32 element_size, u32 slots_per_block, s32 alignment);
u32 FixedPoolDestroy(Env& g, Guest<FixedPool> pool);
u32 FixedPoolAlloc(Env& g, Guest<FixedPool> pool);
// Pushes the slot on the free stack and gives the pool back.
Guest<FixedPool> FixedPoolFree(Env& g, Guest<FixedPool> pool, u32 slot);
// Bytes given back to the allocator.
s32 FixedPoolPurge(Env& g, Guest<FixedPool> pool);
s32 FixedPoolCompareSlots(Env& g, u32 a, u32 b);
void FixedPoolSortBlocks(Env& g, Guest<FixedPool> pool);
s32 FixedPoolReleaseFreeBlocks(Env& g, Guest<FixedPool> pool);

// The first slot of a block: the first multiple of the alignment at or above block + 4.
inline u32 FirstSlot(const FixedPool& pool, u32 block) {
  const u32 mask = pool.alignment_mask();
  return (block + 4 + mask) & ~mask;
}

}  // namespace qv::game
