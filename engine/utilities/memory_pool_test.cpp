/*
 * Drives a guest memory pool through its named entry points, then reads the pool's own records
 * back from guest memory to see what the calls did. The fixture turns the block chain, the region
 * list and the free-entry array into plain values that the tests compare. The expected sizes
 * follow from the layout: a region spends 96 bytes on overhead, and splitting a block costs 32
 * more for the new header. A default region of 1024 bytes therefore starts as one free block of
 * 928.
 */
#include "engine/utilities/memory_pool.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/pipeline_layout.h"

namespace qv::memory_pool_test {
namespace {

class Pools : public testing::PipelineFixture {
 protected:
  uint32_t Create(uint32_t size) { return Call("game::PoolCreate", {size}); }
  uint32_t Alloc(uint32_t pool, uint32_t size) { return Call("game::PoolAlloc", {pool, size}); }
  void Free(uint32_t pool, uint32_t payload) { Call("game::PoolFree", {pool, payload}); }
  uint32_t Realloc(uint32_t pool, uint32_t payload, uint32_t size) {
    return Call("game::PoolRealloc", {pool, payload, size, 1});
  }
  game::Pool PoolAt(uint32_t pool) { return env()[Guest<game::Pool>{pool}]; }
  // The header sits directly below the payload, so the address a caller holds is enough to find
  // it. Passing 0 would wrap below address zero.
  game::PoolBlock Header(uint32_t payload) {
    return env()[Guest<game::PoolBlock>{payload - game::kPoolHeaderSize}];
  }
  // The payload sizes of the chain's blocks (sentinels skipped), free ones negated.
  std::vector<int64_t> Chain(uint32_t pool) {
    std::vector<int64_t> blocks;
    for (uint32_t h = PoolAt(pool).first_header(); h != 0;) {
      const game::PoolBlock b = env()[Guest<game::PoolBlock>{h}];
      // A zero size marks a sentinel, and a nonzero entry marks a free block. A block in use has
      // entry 0, so {64, -832} reads as 64 bytes in use followed by 832 free.
      if (b.size() != 0) blocks.push_back(b.entry() != 0 ? -int64_t{b.size()} : b.size());
      h = b.next();
    }
    return blocks;
  }
  std::vector<uint32_t> Regions(uint32_t pool) {
    std::vector<uint32_t> regions;
    // A region record holds its block start at +0, its size at +4 and the next region at +8. New
    // regions go to the front, so index 0 is the newest.
    for (uint32_t r = PoolAt(pool).regions(); r != 0; r = env().Load<u32>(r + 8)) {
      regions.push_back(r);
    }
    return regions;
  }
  // Every free entry's header points back at it and carries its size.
  void ExpectEntriesConsistent(uint32_t pool) {
    // An entry is 8 bytes, the block's size and then its header's address. The link runs both
    // ways, so whatever moves an entry or resizes a free block must update both sides.
    const game::Pool p = PoolAt(pool);
    for (uint32_t i = 0; i < p.count(); ++i) {
      const uint32_t entry = p.entries() + 8 * i;
      const game::PoolBlock b = env()[Guest<game::PoolBlock>{env().Load<u32>(entry + 4)}];
      EXPECT_EQ(b.entry(), entry);
      EXPECT_EQ(b.size(), env().Load<u32>(entry));
    }
  }
  void Destroy(uint32_t pool) { Call("game::PoolDestroy", {pool}); }
};

using PoolCreate = Pools;
using PoolAlloc = Pools;
using PoolFree = Pools;
using PoolRealloc = Pools;
using PoolReset = Pools;
using PoolAppendFreeEntry = Pools;

TEST_F(PoolCreate, SizeZeroMakesOneRegionOf1024WithA928ByteFreeBlock) {
  const uint32_t pool = Create(0);
  ASSERT_NE(pool, 0u);
  const game::Pool p = PoolAt(pool);
  EXPECT_EQ(p.grow_size(), 1024u);
  EXPECT_EQ(p.count(), 1u);
  EXPECT_EQ(p.dirty(), 0u);
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-928}));
  const uint32_t region = p.regions();
  const uint32_t start = env().Load<u32>(region);
  // The first header is aligned to 128 bytes after a 12-byte region record. Alignment can skip up
  // to 127 bytes, which gives the bound of 12 + 127 = 139 two lines below.
  EXPECT_EQ(start % 128, 0u);
  EXPECT_GE(start, region + 12);
  EXPECT_LE(start + 1024, region + 1024 + 139);
  EXPECT_EQ(p.first_header(), start);
  Destroy(pool);
}

TEST_F(PoolAlloc, RoundsToThirtyTwoAndSplitsOnlyFrom256SpareBytes) {
  const uint32_t pool = Create(0);
  const struct { uint32_t request, payload; } rounding[] = {{1, 32}, {32, 32}, {33, 64}};
  for (const auto& c : rounding) {
    const uint32_t block = Alloc(pool, c.request);
    EXPECT_EQ(block % 32, 0u);
    EXPECT_EQ(Header(block).size(), c.payload) << c.request;
    // Freeing merges the block back into the tail, so the next request starts again from a single
    // block of 928.
    Free(pool, block);
  }
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-928}));
  // 928 - 704 = 224: the whole block; 928 - 672 = 256: a split leaving 224.
  const uint32_t whole = Alloc(pool, 704);
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{928}));
  EXPECT_EQ(PoolAt(pool).count(), 0u);
  Free(pool, whole);
  Alloc(pool, 672);
  // The 256 spare bytes become a 32-byte header and a free payload of 224.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{672, -224}));
  EXPECT_EQ(PoolAt(pool).dirty(), 1u);
  ExpectEntriesConsistent(pool);
  Destroy(pool);
}

TEST_F(PoolAlloc, GrowsByTheLargerOfRequestPlus96AndTheGrowSizeWhenNothingFits) {
  const uint32_t pool = Create(0);
  const uint32_t big = Alloc(pool, 2000);  // rounded 2016: a region of 2112
  ASSERT_NE(big, 0u);
  ASSERT_EQ(Regions(pool).size(), 2u);
  EXPECT_EQ(env().Load<u32>(Regions(pool)[0] + 4), 2112u);
  EXPECT_EQ(Header(big).size(), 2016u);
  // Takes the first region's block exactly, so no free entry is left in either region.
  const uint32_t small_region_fill = Alloc(pool, 928);
  EXPECT_NE(small_region_fill, 0u);
  // Every byte handed out: the next request grows at once, by the grow size.
  const uint32_t next = Alloc(pool, 32);
  ASSERT_NE(next, 0u);
  ASSERT_EQ(Regions(pool).size(), 3u);
  EXPECT_EQ(env().Load<u32>(Regions(pool)[0] + 4), 1024u);
  // The third region offers 928 bytes: 32 for the request, 32 for the split's header and 864 free.
  // The chain runs from the oldest region to the newest here, the reverse of the region list.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{928, 2016, 32, -864}));
  ExpectEntriesConsistent(pool);
  Destroy(pool);
}

TEST_F(PoolAlloc, FailedGrowthRaisesOutOfMemoryAndLeavesThePoolUnchanged) {
  const uint32_t pool = Create(0);
  const uint32_t allocations = Allocations();
  // Makes the next allocation fail, which is the one the pool needs for its second region.
  FailAllocation(1);
  EXPECT_EQ(Alloc(pool, 2000), 0u);
  EXPECT_EQ(TakeError().second, game::kErrorOutOfMemory);
  EXPECT_EQ(Regions(pool).size(), 1u);
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-928}));
  // Sizes whose rounding or region would not fit 32 bits are refused without asking.
  for (const uint32_t size : {0xFFFFFFF0u, 0xFFFFFFA0u}) {
    // 0xFFFFFFF0 wraps when rounded up to a multiple of 32. 0xFFFFFFA0 is already a multiple, but
    // adding the region's 96 bytes brings it to exactly 2^32.
    EXPECT_EQ(Alloc(pool, size), 0u);
    EXPECT_EQ(TakeError().second, game::kErrorOutOfMemory);
  }
  // The one extra attempt is the forced failure above; the two oversized requests never reached
  // the allocator.
  EXPECT_EQ(Allocations(), allocations + 1);
  Destroy(pool);
}

TEST_F(PoolFree, MergesWithFreeNeighboursInEachOfTheFourCases) {
  const uint32_t pool = Create(0);
  const uint32_t a = Alloc(pool, 64), b = Alloc(pool, 64), c = Alloc(pool, 64);
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{64, 64, 64, -640}));
  Free(pool, a);  // neither neighbour free: a new entry
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-64, 64, 64, -640}));
  EXPECT_EQ(PoolAt(pool).count(), 2u);
  Free(pool, c);  // the next is free
  // Block c joins the tail: 64 + 32 + 640 = 736. The header between them becomes payload, and the
  // tail's entry is reused, so the count stays at 2.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-64, 64, -736}));
  EXPECT_EQ(PoolAt(pool).count(), 2u);
  Free(pool, b);  // both free: one block, one entry fewer
  // 64 + 32 + 64 + 32 + 736 = 928, the block the pool started with.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-928}));
  EXPECT_EQ(PoolAt(pool).count(), 1u);
  const uint32_t d = Alloc(pool, 64), e = Alloc(pool, 64);
  Free(pool, d);
  Free(pool, e);  // the previous is free
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-928}));
  ExpectEntriesConsistent(pool);
  Free(pool, 0);  // nothing
  Destroy(pool);
}

TEST_F(PoolAppendFreeEntry, ArrayThatCannotGrowLeavesTheFreedBlockInUse) {
  const uint32_t pool = Create(0x4000);
  std::vector<uint32_t> blocks;
  // Seventy blocks keep the even-numbered ones apart: each has a neighbour in use on both sides,
  // so freeing it cannot merge and must take an entry of its own.
  for (int i = 0; i < 70; ++i) blocks.push_back(Alloc(pool, 32));
  // 31 isolated frees fill the 32 entries with the tail's.
  for (int i = 0; i < 62; i += 2) Free(pool, blocks[i]);
  ASSERT_EQ(PoolAt(pool).count(), 32u);
  ASSERT_EQ(PoolAt(pool).capacity(), 32u);
  FailAllocation(1);
  Free(pool, blocks[62]);
  EXPECT_EQ(TakeError().second, game::kErrorOutOfMemory);
  // Entry 0 means the block still counts as in use, so the same Free can be repeated once memory
  // is available.
  EXPECT_EQ(Header(blocks[62]).entry(), 0u);
  EXPECT_EQ(PoolAt(pool).count(), 32u);
  EXPECT_EQ(PoolAt(pool).capacity(), 32u);
  Free(pool, blocks[62]);  // the array grows by 32, the moved entries re-pointed
  EXPECT_EQ(PoolAt(pool).capacity(), 64u);
  // Would fail if a header still pointed into the old array after the entries moved.
  ExpectEntriesConsistent(pool);
  Destroy(pool);
}

TEST_F(PoolRealloc, ShrinksOnlyBy256AndKeepsTheTailApartFromAFreeNext) {
  const uint32_t pool = Create(0);
  const uint32_t block = Alloc(pool, 512);
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{512, -384}));
  EXPECT_EQ(Realloc(pool, block, 288), block);  // by 224
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{512, -384}));
  EXPECT_EQ(Realloc(pool, block, 256), block);  // by 256
  // The 256 bytes cut off become a header and 224 free bytes. Merging them with the free block
  // behind would have given 224 + 32 + 384 = 640 and one entry instead of two.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{256, -224, -384}));
  EXPECT_EQ(PoolAt(pool).count(), 2u);
  ExpectEntriesConsistent(pool);
  Destroy(pool);
}

TEST_F(PoolRealloc, GrowsInPlaceIntoAFreeNextOrMovesTheData) {
  const uint32_t pool = Create(0);
  const uint32_t block = Alloc(pool, 64);
  for (uint32_t i = 0; i < 64; i += 4) env().Store<u32>(block + i, 0x1000 + i);
  EXPECT_EQ(Realloc(pool, block, 128), block);  // the next splits
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{128, -768}));
  // The block and its free neighbour together hold 128 + 32 + 768 = 928 bytes.
  EXPECT_EQ(Realloc(pool, block, 800), block);  // 928 - 800 < 256: absorbed whole
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{928}));
  EXPECT_EQ(PoolAt(pool).count(), 0u);
  EXPECT_EQ(Realloc(pool, block, 256), block);
  // Lands directly behind the block, which now has no free neighbour to grow into. The 576 bytes
  // left over cannot hold 1024 either, so the next call has to move the data.
  const uint32_t blocker = Alloc(pool, 32);
  const uint32_t moved = Realloc(pool, block, 1024);
  ASSERT_NE(moved, block);
  for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(env().Load<u32>(moved + i), 0x1000 + i);
  EXPECT_NE(Header(block).entry(), 0u);  // the old block was freed
  FailAllocation(1);
  EXPECT_EQ(Realloc(pool, blocker, 5000), 0u);
  EXPECT_EQ(TakeError().second, game::kErrorOutOfMemory);
  // A failed move must leave the old block in use, since its caller still holds it.
  EXPECT_EQ(Header(blocker).entry(), 0u);
  const uint32_t fresh = Realloc(pool, 0, 40);  // no block yet: a fresh one
  ASSERT_NE(fresh, 0u);
  // 40 rounds to 64, but a free block with less than 256 bytes to spare is handed over whole, so
  // the size may be larger. The freed 256-byte block, for one, would stay at 256.
  EXPECT_GE(Header(fresh).size(), 64u);
  Destroy(pool);
}

TEST_F(PoolReset, LeavesEveryRegionOneFreeBlockOlderRegionsFirst) {
  const uint32_t pool = Create(0);
  Alloc(pool, 600);
  Alloc(pool, 2000);
  Alloc(pool, 3000);
  // Taken before the reset so that the chain can be compared with the region order the allocations
  // produced. 600 fits the first region; 2000 and 3000 each need a new one.
  const std::vector<uint32_t> regions = Regions(pool);
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(Call("game::PoolReset", {pool}), 1u);
  const game::Pool p = PoolAt(pool);
  EXPECT_EQ(p.count(), 3u);
  EXPECT_EQ(p.dirty(), 0u);
  // Regions after the newest in list order, then the newest.
  EXPECT_EQ(p.first_header(), env().Load<u32>(regions[1]));
  // The region list is 3008, 2016, 928 from newest to oldest. The newest moves to the end, which
  // gives 2016, 928, 3008.
  EXPECT_EQ(Chain(pool), (std::vector<int64_t>{-2016, -928, -3008}));
  ExpectEntriesConsistent(pool);
  Destroy(pool);
}

}  // namespace
}  // namespace qv::memory_pool_test
