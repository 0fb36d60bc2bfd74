/*
 * Runs the fixed slot pools and two of the engine's memory functions on guest memory and checks
 * the records, lists and blocks they leave there. The suite names are aliases of one fixture,
 * testing::PoolFixture, which supplies the calls, the allocation counts and the forced failures. A
 * test typically creates a pool, takes slots, reads the header through game::FixedPool, then
 * returns the slots and destroys the pool.
 */
#include "engine/worlds/fixed_pool.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/pool_calls.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::fixed_pool_test {
namespace {

using FixedPoolCreate = testing::PoolFixture;
using FixedPoolAlloc = testing::PoolFixture;
using FixedPoolPurge = testing::PoolFixture;
using FixedPoolDestroy = testing::PoolFixture;
using EngineZeroAlloc = testing::PoolFixture;
using EngineGetMemoryFunctions = testing::PoolFixture;

// The error record's offset within the engine globals is itself read from guest memory. The pair
// holds the record's first two words in memory order.
std::pair<u32, u32> PendingError(Env g) {
  const u32 slot = game::kEngineGlobals + g.Load<u32>(game::kErrorModuleOffset);
  return {g.Load<u32>(slot), g.Load<u32>(slot + 4)};
}

// The slot size is the element size rounded up to the alignment; a block adds 4 bytes for its link
// and the mask as room to align the first slot. For 5-byte elements, 3 per block, aligned to 4:
// slots of 8, mask 3, block 8 * 3 + 4 + 3 = 31. Alignments of 0, 1 and -8 give mask 0 and leave
// the slot at 36.
TEST_F(FixedPoolCreate, SizesFromElementSizeCountAndAlignment) {
  struct Case {
    u32 element_size, per_block;
    s32 alignment;
    u32 slot_size, mask, block_size;
  } const cases[] = {
      {36, 10, 0, 36, 0, 364},
      {36, 10, 1, 36, 0, 364},
      {36, 10, -8, 36, 0, 364},
      {5, 3, 4, 8, 3, 31},
      {9324, 20, 16, 9328, 15, 16 + 9328 * 20 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element_size);
    const u32 allocations = Allocations();
    const u32 pool = Create(c.element_size, c.per_block, c.alignment);
    ASSERT_NE(pool, 0u);
    // The header and a 4-byte stack, no block yet.
    EXPECT_EQ(Allocations() - allocations, 2u);
    EXPECT_EQ(BlockSize(pool), 40u);
    const game::FixedPool p = Pool(pool);
    EXPECT_EQ(BlockSize(p.stack_base()), 4u);
    EXPECT_EQ(u32{p.stack_top()}, p.stack_base() - 4);
    EXPECT_EQ(u32{p.slot_size()}, c.slot_size);
    EXPECT_EQ(u32{p.alignment_mask()}, c.mask);
    EXPECT_EQ(u32{p.block_size()}, c.block_size);
    EXPECT_EQ(u32{p.slots_per_block()}, c.per_block);
    EXPECT_EQ(u32{p.total_slots()}, 0u);
    EXPECT_EQ(u32{p.blocks()}, 0u);
    Destroy(pool);
  }
}

// The list is circular through its head, and links point at a pool's +32 word, not at its start.
// With a created before b, walking forward gives head, b, a, head, and walking back gives head, a,
// b, head.
TEST_F(FixedPoolCreate, LinksNewPoolsAtTheHead) {
  const u32 a = Create(8, 4, 0);
  const u32 b = Create(8, 4, 0);
  const game::ListLink head = env()[Guest<game::ListLink>{game::kPoolList}];
  EXPECT_EQ(u32{head.next()}, b + 32);
  EXPECT_EQ(u32{Pool(b).list_next()}, a + 32);
  EXPECT_EQ(u32{Pool(a).list_next()}, game::kPoolList);
  EXPECT_EQ(u32{head.previous()}, a + 32);
  EXPECT_EQ(u32{Pool(a).list_previous()}, b + 32);
  EXPECT_EQ(u32{Pool(b).list_previous()}, game::kPoolList);
  Destroy(a);
  Destroy(b);
}

// Create makes two allocations, so refusing the first and then the second reaches both failure
// points. After either one no block may stay live, and the list head must still point to itself.
TEST_F(FixedPoolCreate, EveryRefusedAllocationFailsCleanly) {
  for (const u32 n : {1u, 2u}) {
    SCOPED_TRACE(n);
    env().Store<u32>(game::kEngineGlobals + 0x154, 0);
    env().Store<u32>(game::kEngineGlobals + 0x158, 0x80000000);
    FailAllocation(n);
    EXPECT_EQ(Create(36, 10, 0), 0u);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(PendingError(env()), std::make_pair(0u, game::kErrorOutOfMemory));
    EXPECT_EQ(env().Load<u32>(game::kPoolList), game::kPoolList);
  }
}

TEST_F(FixedPoolAlloc, FirstAllocationAddsABlockAndHandsOutAscendingSlots) {
  const u32 pool = Create(5, 4, 4);
  const u32 allocations = Allocations();
  const std::vector<u32> slots = AllocMany(pool, 4);
  EXPECT_EQ(Allocations() - allocations, 2u);  // the block and a stack of 4 entries
  const game::FixedPool p = Pool(pool);
  const u32 block = p.blocks();
  EXPECT_EQ(BlockSize(block), 39u);
  EXPECT_EQ(BlockSize(p.stack_base()), 16u);
  EXPECT_EQ(slots[0], game::FirstSlot(p, block));
  EXPECT_EQ(slots[0] % 4, 0u);
  EXPECT_GE(slots[0], block + 4);
  for (u32 i = 1; i < 4; ++i) EXPECT_EQ(slots[i], slots[i - 1] + 8);
  EXPECT_LE(slots[3] + 8, block + 39);
  // Last in, first out.
  Free(pool, slots[2]);
  EXPECT_EQ(Alloc(pool), slots[2]);
  for (u32 slot : slots) Free(pool, slot);
  Destroy(pool);
}

// The seventh slot needs a third block, which takes the capacity from 6 to 9 slots and the stack
// to 9 * 4 = 36 bytes. The free stack is empty at that moment, so the old one has no entries to
// carry over.
TEST_F(FixedPoolAlloc, TheNextBlockComesWithAStackForAllSlots) {
  const u32 pool = Create(12, 3, 0);
  std::vector<u32> slots = AllocMany(pool, 6);  // two blocks
  const u32 old_stack = Pool(pool).stack_base();
  slots.push_back(Alloc(pool));  // the third block
  const game::FixedPool p = Pool(pool);
  EXPECT_EQ(BlockSize(p.stack_base()), 9u * 4);
  EXPECT_EQ(BlockSize(old_stack), 0u);  // freed
  EXPECT_EQ(u32{p.total_slots()}, 9u);
  EXPECT_EQ(Blocks(pool).size(), 3u);
  // Only the new block's slots were put on it; one of them is taken.
  EXPECT_EQ(Stack(pool).size(), 2u);
  for (u32 slot : slots) Free(pool, slot);
  Destroy(pool);
}

// The header is compared over all its 40 bytes, and the unchanged live count shows that a block
// obtained before the stack was refused has been given back.
TEST_F(FixedPoolAlloc, FailedGrowthLeavesThePoolAsItWas) {
  const u32 pool = Create(12, 3, 0);
  std::vector<u32> slots = AllocMany(pool, 3);
  std::vector<uint8_t> before(mem + pool, mem + pool + 40);
  const std::vector<u32> stack_before = Stack(pool);
  for (const u32 n : {1u, 2u}) {  // the block, then the stack
    SCOPED_TRACE(n);
    env().Store<u32>(game::kEngineGlobals + 0x158, 0x80000000);
    env().Store<u32>(game::kEngineGlobals + 0x154, 0);
    const u32 live = LiveBlocks();
    FailAllocation(n);
    EXPECT_EQ(Alloc(pool), 0u);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(std::vector<uint8_t>(mem + pool, mem + pool + 40), before);
    EXPECT_EQ(PendingError(env()), std::make_pair(0u, game::kErrorOutOfMemory));
  }
  for (u32 slot : slots) Free(pool, slot);
  Destroy(pool);
}

TEST_F(FixedPoolPurge, EmptyStackReturnsZeroAndChangesNothing) {
  const u32 pool = Create(8, 2, 0);
  const std::vector<u32> slots = AllocMany(pool, 2);
  EXPECT_EQ(Purge(pool), 0);
  EXPECT_EQ(Blocks(pool).size(), 1u);
  for (u32 slot : slots) Free(pool, slot);
  Destroy(pool);
}

// Slots 4 to 7 belong to the second block, so holding slot 5 keeps that block while the other two
// go. A block is 16 * 4 + 4 = 68 bytes: the first purge gives back 136 and the second, once slot 5
// is returned, 68.
TEST_F(FixedPoolPurge, ReleasesWhollyFreeBlocksAndKeepsOneInUse) {
  const u32 pool = Create(16, 4, 0);
  const std::vector<u32> slots = AllocMany(pool, 12);  // three blocks
  const u32 block_size = Pool(pool).block_size();
  const u32 stack = Pool(pool).stack_base();
  // Keep one slot of the middle block.
  for (u32 i = 0; i < 12; ++i) {
    if (i != 5) Free(pool, slots[i]);
  }
  EXPECT_EQ(Purge(pool), static_cast<s32>(2 * block_size));
  EXPECT_EQ(Blocks(pool).size(), 1u);
  EXPECT_EQ(u32{Pool(pool).total_slots()}, 4u);
  // The purge drops the released blocks' slots from the stack and leaves the rest in ascending
  // address order, hence the sort.
  std::vector<u32> expected = {slots[4], slots[6], slots[7]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Stack(pool), expected);
  EXPECT_EQ(u32{Pool(pool).stack_base()}, stack);  // the array keeps its size
  Free(pool, slots[5]);
  EXPECT_EQ(Purge(pool), static_cast<s32>(block_size));
  EXPECT_TRUE(Blocks(pool).empty());
  EXPECT_TRUE(Stack(pool).empty());
  EXPECT_EQ(u32{Pool(pool).total_slots()}, 0u);
  Destroy(pool);
}

// Destroy doesn't need the slots back: b still has five out when it goes. Pool b was at the head
// of the list, so afterwards the head and a must be linked directly.
TEST_F(FixedPoolDestroy, FreesEverythingAndUnlinks) {
  const u32 a = Create(20, 2, 0);
  const u32 b = Create(20, 2, 0);
  AllocMany(b, 5);  // three blocks, each link read before its block is freed
  Destroy(b);
  EXPECT_EQ(LiveBlocks(), 2u);  // a's header and stack
  EXPECT_EQ(u32{Pool(a).list_previous()}, game::kPoolList);
  EXPECT_EQ(env().Load<u32>(game::kPoolList), a + 32);
  // A later purge of all pools no longer visits it.
  EXPECT_EQ(PurgeAll(), 0u);
  Destroy(a);
  EXPECT_EQ(env().Load<u32>(game::kPoolList), game::kPoolList);
  EXPECT_EQ(env().Load<u32>(game::kPoolList + 4), game::kPoolList);
}

TEST_F(EngineZeroAlloc, ZeroesItsBlockAndNothingAfterARefusal) {
  const u32 block = CallSymbol(sym::game::EngineZeroAlloc.address, {6, 4}).eax;
  ASSERT_NE(block, 0u);
  EXPECT_EQ(BlockSize(block), 24u);
  for (u32 i = 0; i < 24; i += 4) EXPECT_EQ(env().Load<u32>(block + i), 0u);
  // The block came from the C runtime, so it goes back through CrtFree and not through the
  // engine's free hook.
  env().Call(sym::game::CrtFree, block);
  FailAllocation(1);
  EXPECT_EQ(CallSymbol(sym::game::EngineZeroAlloc.address, {6, 4}).eax, 0u);
}

u32 RefusingAllocate(u32 /*size*/) {
  ADD_FAILURE() << "the allocate hook was called";
  return 0;
}

TEST_F(EngineZeroAlloc, AllocatesThroughTheCRuntimeNotTheHook) {
  game::EngineMemory(env()).allocate() = InstallFake(Cdecl<RefusingAllocate>);
  const u32 block = CallSymbol(sym::game::EngineZeroAlloc.address, {2, 4}).eax;
  EXPECT_EQ(BlockSize(block), 8u);
  env().Call(sym::game::CrtFree, block);
}

// The product 0x40000001 * 8 is 0x200000008; its low 32 bits are kept, so 8 bytes are allocated.
TEST_F(EngineZeroAlloc, TakesTheProductInThirtyTwoBits) {
  const u32 block = CallSymbol(sym::game::EngineZeroAlloc.address, {0x40000001, 8}).eax;
  EXPECT_EQ(BlockSize(block), 8u);
  env().Call(sym::game::CrtFree, block);
}

TEST_F(EngineGetMemoryFunctions, GivesTheTableInTheEngineGlobals) {
  EXPECT_EQ(CallSymbol(sym::game::EngineGetMemoryFunctions.address, {}).eax, 0x352B70u);
}

}  // namespace
}  // namespace qv::fixed_pool_test
