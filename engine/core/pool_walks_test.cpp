/*
 * Checks the purge over all pools and the used-slot walk against real pools built in guest memory
 * by the shared fixture. Each test creates its pools, takes slots to grow blocks, gives some or
 * all back, and then compares return values, block lists and allocation counts. Two tests install
 * the hooks with bit 0 set before creating the pool, so objects come from the heap and the pool
 * stays without blocks. Every test returns its remaining slots before destroying a pool.
 */
#include "engine/core/pool_walks.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/pool_calls.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/table.h"

namespace qv::pool_walks_test {
namespace {

using FixedPoolPurgeAll = testing::PoolFixture;
using FixedPoolForAllUsed = testing::PoolFixture;

// The walk's callback: the slots and data words it is given, in order.
struct Visits {
  std::vector<u32> seen;
  // The lambda captures this, so a Visits must stay where it was built while the fake can be
  // called. Each call appends two words, slot then data.
  testing::Fake<u32(u32, u32)> fake{[this](u32 slot, u32 data) {
    seen.push_back(slot);
    seen.push_back(data);
    return slot;
  }};
};

TEST_F(FixedPoolPurgeAll, SkipsPoolsWithEveryslotInUse) {
  const u32 pool = Create(8, 4, 0);
  // Four slots fill the single block, so no block is wholly free; the purge must return 0 and
  // leave the allocation count alone.
  const std::vector<u32> slots = AllocMany(pool, 4);
  const u32 allocations = Allocations();
  EXPECT_EQ(PurgeAll(), 0u);
  EXPECT_EQ(Blocks(pool).size(), 1u);
  EXPECT_EQ(Allocations(), allocations);
  for (u32 slot : slots) Free(pool, slot);
  Destroy(pool);
}

TEST_F(FixedPoolPurgeAll, GivesBackAWhollyFreeBlockAndTheNextTakeAllocatesAnew) {
  const u32 pool = Create(36, 10, 0);
  const std::vector<u32> slots = AllocMany(pool, 10);
  for (u32 slot : slots) Free(pool, slot);
  EXPECT_EQ(PurgeAll(), 1u);
  EXPECT_TRUE(Blocks(pool).empty());
  const u32 allocations = Allocations();
  const u32 slot = Alloc(pool);
  EXPECT_NE(slot, 0u);
  // With its only block purged, the pool has to allocate again before it can hand out a slot,
  // which shows as two new allocations.
  EXPECT_EQ(Allocations() - allocations, 2u);
  Free(pool, slot);
  Destroy(pool);
}

TEST_F(FixedPoolPurgeAll, FreesOnlyTheFreeBlockAndSortsTheOthersSlots) {
  const u32 pool = Create(8, 3, 0);
  const std::vector<u32> slots = AllocMany(pool, 6);  // blocks A (0-2), B (3-5)
  // Give back B's slots and two of A's, in no order.
  for (u32 i : {4u, 0u, 5u, 2u, 3u}) Free(pool, slots[i]);
  // The newest block heads the chain, so B is at index 0 and A at index 1. B has all three slots
  // free, while A still has slots[1] in use and must survive.
  const u32 kept_block = Blocks(pool)[1];  // A, the older one
  EXPECT_EQ(PurgeAll(), 1u);
  EXPECT_EQ(Blocks(pool), (std::vector<u32>{kept_block}));
  // B's entries must leave the free stack together with the block, or a later take could hand out
  // memory that was given back.
  std::vector<u32> expected = {slots[0], slots[2]};
  EXPECT_EQ(Stack(pool), expected);  // ascending
  // The sorted stack now hands out the highest free address first.
  EXPECT_EQ(Alloc(pool), slots[2]);
  // slots[0] was never taken again, so returning these two leaves all of A free for the destroy.
  Free(pool, slots[2]);
  Free(pool, slots[1]);
  Destroy(pool);
}

TEST_F(FixedPoolPurgeAll, SumsOverPoolsAndSortsBlocksAfterPurging) {
  const u32 a = Create(16, 2, 0);
  const u32 b = Create(24, 1, 8);
  // Six slots at 2 per block make 3 blocks in a, and two slots at 1 per block make 2 in b. Freeing
  // all of a but only one slot of b gives 3 + 1 = 4 purged blocks, with one left in b.
  const std::vector<u32> from_a = AllocMany(a, 6);
  const std::vector<u32> from_b = AllocMany(b, 2);
  for (u32 slot : from_a) Free(a, slot);
  Free(b, from_b[0]);
  EXPECT_EQ(PurgeAll(), 3u + 1u);
  EXPECT_TRUE(Blocks(a).empty());
  EXPECT_EQ(Blocks(b).size(), 1u);
  Free(b, from_b[1]);
  Destroy(a);
  Destroy(b);
}

TEST_F(FixedPoolPurgeAll, FreesNothingWithPoolHookBitZeroSet) {
  InstallHooks(1);
  const u32 pool = Create(36, 10, 0);
  // The hook words are read after InstallHooks, so the calls below go through the installed pair.
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  const u32 object = env().Call(hooks.pool_allocate(), Guest<game::FixedPool>{pool});
  // The object is a heap block of its own, exactly one 36-byte slot long; after the free hook its
  // size reads 0.
  EXPECT_EQ(BlockSize(object), 36u);
  EXPECT_TRUE(Blocks(pool).empty());
  EXPECT_EQ(PurgeAll(), 0u);
  env().Call(hooks.pool_free(), Guest<game::FixedPool>{pool}, object);
  EXPECT_EQ(BlockSize(object), 0u);
  Destroy(pool);
}

// A pool of 36-byte records grown to three blocks through the pool-hook words, all given
// back, gives 3 from the purge at its entry, and the guest heap ends with no leak.
TEST_F(FixedPoolPurgeAll, ThreeBlocksOfRecordsThroughThePoolHooks) {
  const u32 pool = Create(36, 10, 0);
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  // With the hooks as the fixture leaves them, the take hook is the ordinary pool allocator.
  EXPECT_EQ(u32{hooks.pool_allocate().Get().address}, sym::game::FixedPoolAlloc.address);
  std::vector<u32> records;
  // 25 records at 10 per block need 3 blocks, the last one half used.
  for (u32 i = 0; i < 25; ++i) {
    records.push_back(env().Call(hooks.pool_allocate(), Guest<game::FixedPool>{pool}));
  }
  EXPECT_EQ(Blocks(pool).size(), 3u);
  for (u32 record : records) env().Call(hooks.pool_free(), Guest<game::FixedPool>{pool}, record);
  // Calls the purge by its guest address, with the call shape looked up from the symbol table, and
  // reads the count from eax.
  EXPECT_EQ(CallCheckedAt(0x1811C0, game::FindSymbol(0x1811C0)->shape, {}).eax, 3u);
  Destroy(pool);
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(FixedPoolForAllUsed, VisitsUsedSlotsInBlockOrder) {
  Visits visits;
  const u32 callback = visits.fake.address();
  const u32 walk = sym::game::FixedPoolForAllUsed.address;
  const u32 pool = Create(12, 4, 4);
  // The walk returns the pool it was given, even when there is nothing to visit.
  EXPECT_EQ(CallSymbol(walk, {pool, callback, 0xDA7A}).eax, pool);
  EXPECT_TRUE(visits.seen.empty());  // no block, no call

  const std::vector<u32> slots = AllocMany(pool, 4);
  Free(pool, slots[1]);
  Free(pool, slots[3]);
  EXPECT_EQ(CallSymbol(walk, {pool, callback, 0xDA7A}).eax, pool);
  // Slots 1 and 3 are on the free stack, so only 0 and 2 are reported, in address order within the
  // block and each followed by the data word.
  EXPECT_EQ(visits.seen, (std::vector<u32>{slots[0], 0xDA7A, slots[2], 0xDA7A}));
  Free(pool, slots[0]);
  Free(pool, slots[2]);
  Destroy(pool);
}

TEST_F(FixedPoolForAllUsed, FindsNoBlocksWithPoolHookBitZeroSet) {
  InstallHooks(1);
  Visits visits;
  const u32 callback = visits.fake.address();
  const u32 pool = Create(12, 4, 0);
  const game::MemoryFunctions hooks = game::EngineMemory(env());
  const u32 object = env().Call(hooks.pool_allocate(), Guest<game::FixedPool>{pool});
  // The object is still in use here, but it belongs to no block of the pool, so the callback never
  // runs.
  CallSymbol(sym::game::FixedPoolForAllUsed.address, {pool, callback, 0});
  EXPECT_TRUE(visits.seen.empty());
  env().Call(hooks.pool_free(), Guest<game::FixedPool>{pool}, object);
  Destroy(pool);
}

}  // namespace
}  // namespace qv::pool_walks_test
