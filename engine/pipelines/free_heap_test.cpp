/*
 * Calls the heap functions by name through the engine fixture and then reads the headers straight
 * out of guest memory. Each test starts with Init, which sets the area_ and end_ that the helpers
 * depend on. ExpectSound walks the whole list and compares the blocks with their neighbours, so it
 * can follow any completed heap call. Most tests check sizes worked out by hand, and the last one
 * runs a seeded random mix against its own map of live blocks.
 */
#include "engine/pipelines/free_heap.h"

#include <array>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/engine_fixture.h"

namespace qv::free_heap_test {
namespace {

// A copy of one header, so that checks can reach the blocks on either side by index.
struct Block {
  uint32_t header, size;
  bool used;
};

class FreeHeap : public testing::EngineFixture {
 protected:
  // A heap over `length` bytes at 16 past a page boundary, as at 0x1010.
  uint32_t Init(uint32_t length) {
    // The extra page leaves room for the shift by 0x10, which puts the area off a 32-byte
    // boundary, so both of its ends need rounding.
    area_ = (Allocate(length + 0x1000, 0x1000) + 0x10);
    end_ = (area_ + length) & ~31u;
    EXPECT_EQ(CallNamed("game::HeapInitBlock", {area_, length}), 1u);
    return area_;
  }
  game::HeapBlock H(uint32_t header) { return env()[Guest<game::HeapBlock>{header}]; }
  uint32_t Alloc(uint32_t size) { return CallNamed("game::HeapAlloc", {area_, size}); }
  void Free(uint32_t data) { CallNamed("game::HeapFreeBlock", {data}); }
  uint32_t Realloc(uint32_t data, uint32_t size) {
    return CallNamed("game::HeapRealloc", {data, size});
  }
  uint32_t SearchStart() { return env().Load<u32>(area_ + 4); }
  std::vector<Block> Blocks() {
    std::vector<Block> blocks;
    for (uint32_t h = env().Load<u32>(area_); h != 0; h = H(h).next().Get().address) {
      blocks.push_back({h, H(h).size(), (H(h).flags() & 1) != 0});
    }
    return blocks;
  }
  // Tiling, links, owners, no two free neighbours and the search start's rule.
  void ExpectSound() {
    const std::vector<Block> blocks = Blocks();
    // Stops at an empty list, because front() below needs a block.
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().header, (area_ + 39) & ~31u);
    uint32_t lowest_free = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      EXPECT_EQ(b.size % 32, 0u);
      EXPECT_EQ(H(b.header).heap().Get().address, area_);
      EXPECT_EQ(H(b.header).previous().Get().address, i == 0 ? 0 : blocks[i - 1].header);
      const uint32_t end = b.header + 32 + b.size;
      // Each block must end where the next header begins, and the last at end_, so a wrong size or
      // a lost block shows up here.
      EXPECT_EQ(end, i + 1 < blocks.size() ? blocks[i + 1].header : end_) << i;
      if (i > 0) {
        EXPECT_FALSE(!b.used && !blocks[i - 1].used) << "free neighbours at " << i;
      }
      if (!b.used && lowest_free == 0) lowest_free = b.header;
    }
    // A start below the lowest free block only costs extra steps, but one above it would hide that
    // block from HeapAlloc. With nothing free, the start is not checked.
    if (lowest_free != 0) {
      EXPECT_NE(SearchStart(), 0u);
      EXPECT_LE(SearchStart(), lowest_free);
    }
  }
  std::array<uint32_t, 6> Stats() {
    // Filled with 1 so that an output left unwritten is not mistaken for a 0.
    const uint32_t out = PlantWords({1, 1, 1, 1, 1, 1});
    std::vector<uint32_t> args{area_};
    for (uint32_t i = 0; i < 6; ++i) args.push_back(out + 4 * i);
    EXPECT_EQ(CallNamed("game::HeapStats", args), 1u);
    std::array<uint32_t, 6> s{};
    for (uint32_t i = 0; i < 6; ++i) s[i] = env().Load<u32>(out + 4 * i);
    return s;
  }

  uint32_t area_ = 0;
  uint32_t end_ = 0;
};

TEST_F(FreeHeap, HeapInitBlockLaysOneFreeBlockOnTheBoundaries) {
  const uint32_t heap = Init(0x1000);
  const uint32_t first = heap + 0x10;
  EXPECT_EQ(env().Load<u32>(heap), first);
  EXPECT_EQ(SearchStart(), first);
  // With the area at 0x1010 the blocks run from 0x1020 to 0x2000, and 0xFE0 less the 0x20 header
  // is 0xFC0.
  EXPECT_EQ(H(first).size(), 0xFC0u);
  EXPECT_EQ(H(first).flags(), 0u);
  EXPECT_EQ(H(first).next().Get().address, 0u);
  EXPECT_EQ((Stats()), (std::array<uint32_t, 6>{0, 0xFC0, 0, 0xFC0, 0xFFFFFFFF, 0xFC0}));
  ExpectSound();

  // Too small for a header and 32 bytes: nothing written.
  const uint32_t small = Allocate(0x100, 0x100) + 0x10;
  env().Store<u32>(small, 0x5A5A5A5A);
  // The first header sits 0x10 in and needs 0x20 for itself and 0x20 for data, so 0x50 is the
  // least length. With 0x4F the end rounds down to 32 bytes too few.
  EXPECT_EQ(CallNamed("game::HeapInitBlock", {small, 0x4F}), 0u);
  EXPECT_EQ(env().Load<u32>(small), 0x5A5A5A5Au);
  EXPECT_EQ(CallNamed("game::HeapInitBlock", {small, 0x50}), 1u);
  EXPECT_EQ(H(small + 0x10).size(), 32u);
}

TEST_F(FreeHeap, HeapAllocSplitsOnlyWhenMoreThan64BytesRemain) {
  Init(0x1000);
  const uint32_t one = Alloc(1);
  EXPECT_EQ(one, area_ + 0x30);
  EXPECT_EQ(H(one - 32).size(), 32u);
  ASSERT_EQ(Blocks().size(), 2u);
  EXPECT_EQ(SearchStart(), Blocks()[1].header);
  ExpectSound();
  // The rest is 0xFC0 - 64 = 0xF80: a request leaving exactly 64 takes it whole.
  const uint32_t whole = Alloc(0xF80 - 64);
  EXPECT_EQ(H(whole - 32).size(), 0xF80u);
  // No block is free any more, so the start is 0 and even one byte is refused.
  EXPECT_EQ(SearchStart(), 0u);
  EXPECT_EQ(Alloc(1), 0u);
  ExpectSound();
  Free(one);
  EXPECT_EQ(SearchStart(), one - 32);
  Free(whole);
  EXPECT_EQ(Blocks().size(), 1u);
  ExpectSound();
}

TEST_F(FreeHeap, HeapAllocTakesTheSmallestFitFirstOfEquals) {
  Init(0x2000);
  std::vector<uint32_t> d;
  // The used 32-byte blocks stand between the ones freed below and keep them from merging.
  for (uint32_t size : {128u, 32u, 96u, 32u, 96u, 32u, 64u}) d.push_back(Alloc(size));
  for (uint32_t i : {0u, 2u, 4u}) Free(d[i]);  // free 128, 96, 96 between used ones
  const uint32_t got = Alloc(80);
  EXPECT_EQ(got, d[2]);  // the first of the two 96s, not the 128
  ExpectSound();
}

TEST_F(FreeHeap, HeapFreeBlockMergesBothNeighbours) {
  Init(0x1000);
  const uint32_t a = Alloc(64);
  const uint32_t b = Alloc(96);
  const uint32_t c = Alloc(128);
  // Stands between c and the free rest, so that freeing c does not merge the two.
  Alloc(32);
  Free(a);
  Free(c);
  ASSERT_EQ(Blocks().size(), 5u);
  Free(b);
  const std::vector<Block> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].header, a - 32);
  // The last 64 is the two absorbed headers.
  EXPECT_EQ(blocks[0].size, 64u + 96 + 128 + 64);
  EXPECT_EQ(SearchStart(), a - 32);
  ExpectSound();
}

TEST_F(FreeHeap, HeapReallocShrinksWithASplitOnlyPast64Bytes) {
  Init(0x1000);
  const uint32_t a = Alloc(256);
  const uint32_t guard = Alloc(32);
  EXPECT_EQ(Realloc(a, 192), a);  // frees exactly 64: no split
  EXPECT_EQ(H(a - 32).size(), 256u);
  // Of the 96 bytes cut off, 32 become the new header and 64 stay free.
  EXPECT_EQ(Realloc(a, 160), a);  // frees 96
  EXPECT_EQ(H(a - 32).size(), 160u);
  const uint32_t rest = a + 160;
  EXPECT_EQ(H(rest).size(), 64u);
  EXPECT_EQ(SearchStart(), rest);
  ExpectSound();
  // guard has a free block on each side by now, so this merges all three.
  Free(guard);
  ExpectSound();
}

TEST_F(FreeHeap, HeapReallocGrowsInPlaceIntoAFreeNeighbour) {
  Init(0x1000);
  const uint32_t a = Alloc(64);
  const uint32_t b = Alloc(256);
  Alloc(32);
  Free(b);
  for (uint32_t i = 0; i < 64; i += 4) env().Store<u32>(a + i, i);
  // Leaves 256 + 32 - 96 - 32 = 160 free behind.
  EXPECT_EQ(Realloc(a, 160), a);
  EXPECT_EQ(H(a - 32).size(), 160u);
  EXPECT_EQ(H(a + 160).size(), 160u);
  EXPECT_EQ(SearchStart(), a + 160);
  ExpectSound();
  // Needs 128 of the 192 left: not more than 64 over, so the whole neighbour goes.
  EXPECT_EQ(Realloc(a, 288), a);
  // 160 + 160 + 32 = 352, more than the 288 asked for, since the neighbour's header is gained as
  // well.
  EXPECT_EQ(H(a - 32).size(), 352u);
  for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(env().Load<u32>(a + i), i);
  ExpectSound();
}

TEST_F(FreeHeap, HeapReallocMovesWhenThereIsNoRoomAndKeepsTheBlockWhenTheMoveFails) {
  Init(0x400);
  const uint32_t a = Alloc(64);
  // Sits right behind a, so a cannot grow in place.
  Alloc(32);
  for (uint32_t i = 0; i < 64; i += 4) env().Store<u32>(a + i, 0x100 + i);
  const uint32_t moved = Realloc(a, 128);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, a);
  for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(env().Load<u32>(moved + i), 0x100 + i);
  // a has no previous block and a used next one, so it was not absorbed and its own header shows
  // it free.
  EXPECT_EQ(H(a - 32).flags(), 0u);
  ExpectSound();
  // More than the whole heap holds, so the move finds no block and the old one must stay in use
  // with its data.
  EXPECT_EQ(Realloc(moved, 0x1000), 0u);
  EXPECT_EQ(H(moved - 32).flags(), 1u);
  EXPECT_EQ(env().Load<u32>(moved), 0x100u);
  ExpectSound();
}

TEST_F(FreeHeap, HeapSplitBlockAbsorbsAFreeNext) {
  Init(0x1000);
  const uint32_t a = Alloc(256);
  const uint32_t h = a - 32;
  const uint32_t next = H(h).next().Get().address;
  // The arguments go in registers, as the function's row declares, so the call below passes none.
  ctx.ecx = h;
  ctx.edi = 64;
  const uint32_t n = CallNamed("game::HeapSplitBlock", {});
  EXPECT_EQ(n, h + 32 + 64);
  EXPECT_EQ(H(n).size(), 256u + H(next).size() - 64);
  EXPECT_EQ(H(n).previous().Get().address, h);
  EXPECT_EQ(H(n).heap().Get().address, area_);
  EXPECT_EQ(H(h).size(), 64u);
  EXPECT_EQ(H(n).next().Get().address, 0u);
  // ExpectSound would fail at this point, because the start still lies above the new free block n.
  EXPECT_EQ(SearchStart(), next);  // the caller's to move
}

TEST_F(FreeHeap, SizesNearFourGigabytesGetNoBlock) {
  Init(0x1000);
  EXPECT_EQ(Alloc(0xFFFFFFF0), 0u);  // would round to 0 in 32 bits
  EXPECT_EQ(CallNamed("game::HeapCalloc", {area_, 0x10000, 0x10001}), 0u);  // wraps to 0x10000
  const uint32_t a = Alloc(32);
  // Rounds to 0x100000000 and is refused before any header changes.
  EXPECT_EQ(Realloc(a, 0xFFFFFFE5), 0u);
  EXPECT_EQ(H(a - 32).size(), 32u);
  EXPECT_EQ(Blocks().size(), 2u);
  ExpectSound();
}

TEST_F(FreeHeap, HeapCallocClearsTheRequestedBytesOnly) {
  Init(0x1000);
  const uint32_t a = Alloc(64);
  for (uint32_t i = 0; i < 64; ++i) env().Store<u8>(a + i, 0xEE);
  // Freeing rewrites headers only, so the 0xEE bytes are still there when the block is handed out
  // again.
  Free(a);
  const uint32_t c = CallNamed("game::HeapCalloc", {area_, 3, 7});
  EXPECT_EQ(c, a);
  for (uint32_t i = 0; i < 21; ++i) EXPECT_EQ(env().Load<u8>(c + i), 0u) << i;
  // 21 bytes round up to a 32-byte block, so this byte belongs to the block but not to the
  // request.
  EXPECT_EQ(env().Load<u8>(c + 21), 0xEEu);
}

TEST_F(FreeHeap, ASeededSequenceKeepsTheHeapSound) {
  Init(0x8000);
  std::mt19937 random(1234);
  std::map<uint32_t, std::pair<uint32_t, uint8_t>> live;  // data -> size, fill
  uint8_t fill = 1;
  // A fatal failure in here leaves only the lambda; the test at the end of each step is what stops
  // the run.
  const auto check = [&](uint32_t data) {
    const auto [size, value] = live[data];
    for (uint32_t i = 0; i < size; i += 7) ASSERT_EQ(env().Load<u8>(data + i), value) << data;
  };
  for (int step = 0; step < 600; ++step) {
    const uint32_t op = random() % 4;
    const uint32_t size = 1 + random() % 700;
    // Ops 0 and 1 allocate, 2 resizes and 3 frees. An empty map forces an allocation, as the
    // modulo below needs a size other than 0.
    if (op <= 1 || live.empty()) {
      const uint32_t data = op == 0 ? Alloc(size) : CallNamed("game::HeapCalloc", {area_, size, 1});
      if (data != 0) {
        for (uint32_t i = 0; i < size; ++i) env().Store<u8>(data + i, fill);
        live[data] = {size, fill++};
      }
    } else {
      auto at = live.begin();
      std::advance(at, random() % live.size());
      const uint32_t data = at->first;
      check(data);
      if (op == 2) {
        const auto [old_size, value] = at->second;
        const uint32_t moved = Realloc(data, size);
        // After a failed resize the entry stays in the map, so its old bytes are still checked
        // later.
        if (moved != 0) {
          live.erase(data);
          // Only the smaller of the two sizes is sure to hold the old fill. Both values were
          // copied out before the erase.
          live[moved] = {std::min(old_size, size), value};
          check(moved);
        }
      } else {
        Free(data);
        live.erase(at);
      }
    }
    // Run after every step, so a broken link or size is reported at the step that caused it.
    ExpectSound();
    if (HasFatalFailure() || HasFailure()) FAIL() << "at step " << step;
  }
  // Blocks that were never picked again are checked here for overwrites by their neighbours.
  for (const auto& [data, _] : live) check(data);
}

}  // namespace
}  // namespace qv::free_heap_test
