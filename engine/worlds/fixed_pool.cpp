/*
 * Hands out fixed-size slots from larger blocks and keeps the addresses of the free ones on a
 * stack in separate memory. Allocation pops the stack and adds a block when it is empty; freeing
 * pushes the slot back. Purging sorts the stack and the block list by address, so that a block
 * with all its slots free shows up as one unbroken run and can be given back. Blocks are chained
 * through their first word, and the pools themselves sit in a global doubly linked list from
 * creation to destruction.
 */
#include "engine/worlds/fixed_pool.h"

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kHeaderSize = FixedPool::kSize;
constexpr u32 kInitialStackSize = 4;

// The top word points at the last entry, not past it, so an empty stack has its top 4 below its
// base and this gives 0.
u32 StackEntries(const FixedPool& p) {
  return (u32{p.stack_top()} + 4 - u32{p.stack_base()}) / 4;
}

}  // namespace

// Returns null if either allocation fails. The pool joins the list only after both have succeeded,
// so a failed one can be freed without unlinking.
Guest<FixedPool> FixedPoolCreate(Env& g, u32 element_size, u32 slots_per_block, s32 alignment) {
  const MemoryFunctions memory = EngineMemory(g);
  const Guest<FixedPool> pool{g.Call(memory.allocate(), kHeaderSize)};
  if (!pool) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {kHeaderSize});
    return {};
  }
  const u32 align = alignment <= 1 ? 1 : static_cast<u32>(alignment);
  // Rounds up to a multiple of the alignment, which the mask requires to be a power of two: 20
  // bytes at alignment 16 become 32.
  const u32 slot_size = (element_size + align - 1) & ~(align - 1);
  const FixedPool p = g[pool];
  p.slot_size() = slot_size;
  p.alignment_mask() = align - 1;
  p.slots_per_block() = slots_per_block;
  // Room for the slots, the 4-byte link word and up to align - 1 bytes of padding. Four slots of
  // 32 at alignment 16 need 16 + 128 + 3 = 147.
  p.block_size() = align + slot_size * slots_per_block + 3;

  // No block exists yet, so this stack holds nothing; it gives the base an address against which
  // the top can read as empty.
  const u32 stack = g.Call(memory.allocate(), kInitialStackSize);
  if (stack == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {kInitialStackSize});
    g.Call(memory.free(), pool.address);
    return {};
  }
  p.stack_base() = stack;
  p.stack_top() = stack - 4;
  p.total_slots() = 0;
  p.blocks() = 0;

  // New pools go in right after the list head.
  const u32 node = pool.address + kPoolListLinkOffset;
  const ListLink head = g[Guest<ListLink>{kPoolList}];
  const u32 first = head.next();
  p.list_next() = first;
  p.list_previous() = kPoolList;
  g[Guest<ListLink>{first}].previous() = node;
  head.next() = node;
  return pool;
}

// Returns 0 if the pool cannot grow. Both the new block and the new stack are obtained before the
// pool is touched, so a failure leaves it as it was.
u32 FixedPoolAlloc(Env& g, Guest<FixedPool> pool) {
  const FixedPool p = g[pool];
  if (p.stack_top() < p.stack_base()) {
    // Grow by one block; the stack is empty, so nothing is copied.
    const MemoryFunctions memory = EngineMemory(g);
    const u32 block_size = p.block_size();
    const u32 block = g.Call(memory.allocate(), block_size);
    if (block == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {block_size});
      return 0;
    }
    const u32 per_block = p.slots_per_block();
    // Sized for every slot the pool will own, not just the new ones, so that all slots can be free
    // at once and a push needs no growth.
    const u32 stack_bytes = (per_block + p.total_slots()) * 4;
    const u32 stack = g.Call(memory.allocate(), stack_bytes);
    if (stack == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {stack_bytes});
      g.Call(memory.free(), block);
      return 0;
    }
    g.Call(memory.free(), u32{p.stack_base()});
    p.stack_base() = stack;
    p.total_slots() += per_block;
    g.Store<u32>(block, p.blocks());
    p.blocks() = block;
    // The highest slot goes in first, so the block hands out ascending addresses.
    const u32 slot_size = p.slot_size();
    // The last slot is aligned downwards from the block's end. For a block at 0x1000 with 147
    // bytes, 32-byte slots and mask 15 this is 0x1070; the four slots then end at 0x1010, clear of
    // the link word.
    u32 slot = (block + block_size - slot_size) & ~u32{p.alignment_mask()};
    for (u32 i = 0; i < per_block; ++i) {
      g.Store<u32>(stack + 4 * i, slot);
      slot -= slot_size;
    }
    // Only the new block's slots are on the stack; the older ones are all out with callers and
    // come back through FixedPoolFree.
    p.stack_top() = stack + per_block * 4 - 4;
  }
  const u32 top = p.stack_top();
  p.stack_top() = top - 4;
  return g.Load<u32>(top);
}

// The slot must come from this pool and be returned once: the stack has one entry per slot, and
// the purge relies on the entries being distinct.
Guest<FixedPool> FixedPoolFree(Env& g, Guest<FixedPool> pool, u32 slot) {
  const FixedPool p = g[pool];
  p.stack_top() += 4;
  g.Store<u32>(p.stack_top(), slot);
  return pool;
}

s32 FixedPoolCompareSlots(Env& g, u32 a, u32 b) {
  return static_cast<s32>(g.Load<u32>(a) - g.Load<u32>(b));
}

// Bubble sort by relinking, repeated until a pass makes no swap. The list 30, 10, 20 becomes 10,
// 20, 30 in the first pass, and the second finds nothing to do.
void FixedPoolSortBlocks(Env& g, Guest<FixedPool> pool) {
  const u32 head = pool.address + 8;  // the block-list word
  for (bool swapped = true; swapped;) {
    swapped = false;
    u32 link = head;
    for (u32 block = g.Load<u32>(link); block != 0; block = g.Load<u32>(link)) {
      const u32 next = g.Load<u32>(block);
      if (next == 0) break;
      if (next < block) {
        g.Store<u32>(link, next);
        g.Store<u32>(block, g.Load<u32>(next));
        g.Store<u32>(next, block);
        swapped = true;
        // After the swap the smaller block comes first, so its link word now leads to the block
        // still being carried along.
        link = next;
      } else {
        link = block;
      }
    }
  }
}

// Needs the stack and the block list in ascending order, as FixedPoolPurge leaves them, because
// one cursor moves through the stack alongside the blocks. Returns the number of bytes freed.
s32 FixedPoolReleaseFreeBlocks(Env& g, Guest<FixedPool> pool) {
  const FixedPool p = g[pool];
  const MemoryFunctions memory = EngineMemory(g);
  const u32 base = p.stack_base();
  const u32 per_block = p.slots_per_block();
  const u32 slot_size = p.slot_size();
  const u32 span = (per_block - 1) * slot_size;
  u32 entries = StackEntries(p);
  u32 cursor = 0;
  u32 bytes = 0;
  u32 previous_kept = 0;
  u32 block = p.blocks();
  while (block != 0) {
    const u32 last = (block + p.block_size() - slot_size) & ~u32{p.alignment_mask()};
    const u32 first = last - span;
    while (cursor < entries && g.Load<u32>(base + 4 * cursor) < first) ++cursor;
    if (cursor >= entries) break;  // no later block can be wholly free either
    const u32 next = g.Load<u32>(block);
    // Entries are distinct and sorted, so if the first slot is at the cursor and the last one
    // per_block - 1 entries further on, all slots between are free too.
    const bool wholly_free = g.Load<u32>(base + 4 * cursor) == first &&
                             cursor + per_block - 1 < entries &&
                             g.Load<u32>(base + 4 * (cursor + per_block - 1)) == last;
    if (!wholly_free) {
      previous_kept = block;
      block = next;
      continue;
    }
    g.Call(memory.free(), block);
    // Closes the gap in the list, from the last block kept or from the pool's own list word if
    // none has been kept so far.
    g.Store<u32>(previous_kept != 0 ? previous_kept : pool.address + 8, next);
    bytes += p.block_size();
    // Moves the later entries down over the released ones; the cursor stays put and now points at
    // the entry that followed them.
    for (u32 i = cursor + per_block; i < entries; ++i) {
      g.Store<u32>(base + 4 * (i - per_block), g.Load<u32>(base + 4 * i));
    }
    entries -= per_block;
    p.stack_top() -= per_block * 4;
    p.total_slots() -= per_block;
    block = next;
  }
  return static_cast<s32>(bytes);
}

s32 FixedPoolPurge(Env& g, Guest<FixedPool> pool) {
  const FixedPool p = g[pool];
  // An empty stack means that no slot is free, so no block can be released and the sorting is
  // skipped.
  if (p.stack_top() < p.stack_base()) return 0;
  g.Call(sym::game::CrtQsort, u32{p.stack_base()}, StackEntries(p), 4u,
         sym::game::FixedPoolCompareSlots.address);
  FixedPoolSortBlocks(g, pool);
  return FixedPoolReleaseFreeBlocks(g, pool);
}

// Frees the stack, the blocks and the record itself, so slots still held by callers become
// invalid. The list links are read and mended before the record that holds them is freed.
u32 FixedPoolDestroy(Env& g, Guest<FixedPool> pool) {
  const FixedPool p = g[pool];
  const MemoryFunctions memory = EngineMemory(g);
  if (p.stack_base() != 0) g.Call(memory.free(), u32{p.stack_base()});
  for (u32 block = p.blocks(); block != 0;) {
    // The link is in the block's own first word, so it has to be read before the block is freed.
    const u32 next = g.Load<u32>(block);
    g.Call(memory.free(), block);
    block = next;
  }
  const u32 next = p.list_next();
  const u32 previous = p.list_previous();
  g[Guest<ListLink>{previous}].next() = next;
  g[Guest<ListLink>{next}].previous() = previous;
  g.Call(memory.free(), pool.address);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolCreate),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolDestroy),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolAlloc),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolFree),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolPurge),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolCompareSlots),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolSortBlocks),
    QV_SYMBOL_ROW(Cdecl, game::FixedPoolReleaseFreeBlocks),
};

}  // namespace
}  // namespace qv::game
