/*
 * Calls the arena's functions by symbol name and checks which blocks are released, in what order,
 * and what the slots, counters and errors hold afterwards. The fixture gives its blocks a callback
 * that records each released header, so a test can compare the recorded order with the expected
 * one. The eviction tests open the module and then use RoomForTwo to shrink the arena until a
 * third block must push one out. TearDown closes whatever module a test left open.
 */
#include "engine/core/resource_arena.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/hook_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/table.h"

namespace qv::resource_arena_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
const Error kNoError{0, 0x80000000};
// Module first, then code, in the order TakeError returns them; the code equals kErrorNoRoom.
const Error kNoRoom{1, 0xC};
// The distance of the arena's record from kEngineGlobals. OpenModule passes it and Block() uses it
// to find the same record.
constexpr uint32_t kBlockOffset = 0x200;
constexpr uint32_t kSize = 100;  // A, B and C take 101 and 102 bytes for told-apart sizes

class Arena : public testing::HookFixture {
 protected:
  void SetUp() override {
    HookFixture::SetUp();
    callback = AddFake<u32(u32)>([this](u32 header) {
      released.push_back(header);
      return 0u;
    });
    PlantImageData(testing::BaseImageData());
  }
  void TearDown() override {
    // A test whose open failed leaves the count at 0, and closing then would wrap it below zero.
    if (env().Load<u32>(game::kResourceArenaOpenCount) != 0) CloseModule();
    HookFixture::TearDown();
  }

  uint32_t OpenModule(uint32_t capacity) {
    // The open call has no capacity parameter and reads this setting instead, so it must be stored
    // first.
    env().Store<u32>(game::kArenaCapacitySetting, capacity);
    return Call("game::ResourceArenaModuleOpen", {game::kEngineGlobals, kBlockOffset, 40});
  }
  void CloseModule() {
    EXPECT_EQ(Call("game::ResourceArenaModuleClose", {game::kEngineGlobals, kBlockOffset, 40}),
              game::kEngineGlobals);
  }
  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallSymbol(testing::SymbolNamed(name), words).eax;
  }
  // A block for `owner` (a word planted for it), with the recording callback.
  uint32_t Alloc(uint32_t owner, uint32_t size) {
    return Call("game::ResourceArenaAlloc", {0x5EED, owner, size, callback});
  }
  // The filler is neither 0 nor a header, so a cleared or assigned slot can be told from an
  // untouched one.
  uint32_t Owner() { return Plant<u32>(0xEEEEEEEE).address; }
  uint32_t Slot(uint32_t owner) { return env().Load<u32>(owner); }
  // Gives the arena's own record, not the header of a block.
  game::ResourceArena Block() {
    return env()[Guest<game::ResourceArena>{game::kEngineGlobals + kBlockOffset}];
  }
  // As owners keep a block they find still present: to the head of the current list.
  void Use(uint32_t header) {
    const game::ResourceArenaBlock b = env()[Guest<game::ResourceArenaBlock>{header}];
    if (b.next() == 0) return;
    // Next lies at offset 0 and previous at 4, so the address in previous() is itself the
    // neighbour's next word, and next() + 4 is the other neighbour's previous word.
    env().Store<u32>(b.previous(), u32{b.next()});
    env().Store<u32>(b.next() + 4, u32{b.previous()});
    const uint32_t sentinel = Block().current_list();
    // Read after the unlinking, because the block may itself have been the head of this list.
    const uint32_t first = env().Load<u32>(sentinel);
    b.next() = first;
    b.previous() = sentinel;
    env().Store<u32>(first + 4, header);
    env().Store<u32>(sentinel, header);
  }
  std::pair<uint32_t, uint32_t> TakeError() {
    const Guest<game::EngineError> out = PlantRecord<game::EngineError>();
    Call("game::ErrorGet", {out.address});
    return {env()[out].module(), env()[out].code()};
  }
  // The least capacity in which two blocks of up to kSize + 2 bytes fit, measured through
  // the arena on the engine's heap; a third block then needs an eviction.
  uint32_t RoomForTwo() {
    // Each block takes up to 102 bytes plus a 24-byte header, 252 for two, so no step below 256
    // can succeed.
    for (uint32_t capacity = 64;; capacity += 16) {
      // Too small a capacity lays no heap: that step fails as the allocations do.
      Call("game::ResourceArenaSetCapacity", {capacity});
      const uint32_t a = Owner();
      const uint32_t b = Owner();
      Alloc(a, kSize + 2);
      Alloc(b, kSize + 2);
      // If the second block did not fit, its allocation evicted the first and cleared that slot;
      // two filled slots therefore mean both blocks fit together.
      const bool both = Slot(a) != 0 && Slot(b) != 0;
      Call("game::ResourceArenaFreeAll", {});
      TakeError();
      if (both) {
        // Drops the releases made while measuring. The arena stays open at this capacity, so
        // callers can ignore the returned number.
        released.clear();
        return capacity;
      }
    }
  }

  uint32_t callback = 0;
  // Headers in the order they were released.
  std::vector<uint32_t> released;
};

using ResourceArenaAlloc = Arena;
using ResourceArenaFree = Arena;
using ResourceArenaFreeAll = Arena;
using ResourceArenaSetCapacity = Arena;
using ResourceArenaModuleOpen = Arena;

TEST_F(ResourceArenaAlloc, AfterAgeingEvictsTheOlderListsLastBlock) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  RoomForTwo();
  const uint32_t a = Owner(), b = Owner(), c = Owner();
  const uint32_t block_a = Alloc(a, kSize);
  const uint32_t block_b = Alloc(b, kSize + 1);
  EXPECT_EQ(Slot(a), block_a);
  // Moves A and B to the older list, with A at its tail because it was allocated first.
  EXPECT_EQ(Call("game::ResourceArenaAge", {}), 1u);
  const uint32_t block_c = Alloc(c, kSize + 2);
  ASSERT_NE(block_c, 0u);
  EXPECT_EQ(released, (std::vector<uint32_t>{block_a}));
  EXPECT_EQ(Slot(a), 0u);
  EXPECT_EQ(Slot(b), block_b);
  EXPECT_EQ(Slot(c), block_c);
  // A left from the older list, and only evictions from the current list count here.
  EXPECT_EQ(Block().frame_evicted(), 0u);
  // B and C remain: 101 + 102 = 203.
  EXPECT_EQ(Block().bytes_in_use(), 2 * kSize + 3);
  // B is still in use but sits on the older list, so only C's 102 bytes count.
  EXPECT_EQ(Call("game::ResourceArenaFrameBytes", {}), kSize + 2);
  const game::ResourceArenaBlock header = env()[Guest<game::ResourceArenaBlock>{block_c}];
  EXPECT_EQ(header.size(), kSize + 2);
  EXPECT_EQ(header.user(), 0x5EEDu);
  EXPECT_EQ(header.owner_slot(), c);
  EXPECT_EQ(header.release_callback().Get().address, callback);
}

TEST_F(ResourceArenaAlloc, WithoutAgeingEvictsFromTheCurrentListAndCountsTheBytes) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  RoomForTwo();
  const uint32_t a = Owner(), b = Owner(), c = Owner();
  const uint32_t block_a = Alloc(a, kSize);
  Alloc(b, kSize + 1);
  ASSERT_NE(Alloc(c, kSize + 2), 0u);
  EXPECT_EQ(released, (std::vector<uint32_t>{block_a}));
  EXPECT_EQ(Block().frame_evicted(), kSize);
  // The 100 evicted bytes of A count along with the 101 and 102 still listed, 303 in all.
  EXPECT_EQ(Call("game::ResourceArenaFrameBytes", {}), 3 * kSize + 3);
  EXPECT_EQ(Call("game::ResourceArenaAge", {}), 1u);
  EXPECT_EQ(Block().frame_evicted(), 0u);
  // B and C are still allocated, but ageing has left the current list empty.
  EXPECT_EQ(Call("game::ResourceArenaFrameBytes", {}), 0u);
}

TEST_F(ResourceArenaAlloc, ABlockInUseIsKeptOverAnOlderOne) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  RoomForTwo();
  const uint32_t a = Owner(), b = Owner(), c = Owner();
  const uint32_t block_a = Alloc(a, kSize);
  const uint32_t block_b = Alloc(b, kSize + 1);
  // Puts A ahead of B, which makes B the tail and so the next to go. Both are on the current list,
  // as nothing has aged.
  Use(block_a);
  ASSERT_NE(Alloc(c, kSize + 2), 0u);
  EXPECT_EQ(released, (std::vector<uint32_t>{block_b}));
  EXPECT_EQ(Slot(a), block_a);
  EXPECT_EQ(Slot(b), 0u);
}

TEST_F(ResourceArenaAlloc, ARequestLargerThanTheHeapEvictsEverythingAndFails) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  // 0xFFFFFFF0 bytes: its header added in 32 bits would wrap to a request of 8.
  for (const uint32_t size : {0x2000u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(size);
    released.clear();
    const uint32_t a = Owner(), b = Owner(), big = Owner();
    const uint32_t block_a = Alloc(a, kSize);
    const uint32_t block_b = Alloc(b, kSize);
    EXPECT_EQ(Alloc(big, size), 0u);
    EXPECT_EQ(Slot(big), 0u);
    EXPECT_EQ(Slot(a), 0u);
    EXPECT_EQ(Slot(b), 0u);
    // A was allocated first, so it is the tail and goes first. Both go before the request is
    // refused.
    EXPECT_EQ(released, (std::vector<uint32_t>{block_a, block_b}));
    EXPECT_EQ(TakeError(), kNoRoom);
    EXPECT_EQ(Block().bytes_in_use(), 0u);
  }
}

TEST_F(ResourceArenaFree, AnUnlinkedHeaderGoesToTheMemoryFreeHook) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  // Room for the 24-byte header alone, with no data behind it.
  const uint32_t header = env().Call(game::EngineMemory(env()).allocate(), 24u);
  const uint32_t owner = Owner();
  const game::ResourceArenaBlock b = env()[Guest<game::ResourceArenaBlock>{header}];
  // A next of 0 marks the block as outside the arena and sends it to the memory free hook instead
  // of the heap.
  b.next() = 0;
  b.owner_slot() = owner;
  b.release_callback() = {callback};
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::ResourceArenaFree", {header}), 1u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(released, (std::vector<uint32_t>{header}));
  EXPECT_EQ(Slot(owner), 0u);
}

TEST_F(ResourceArenaFree, AnUnlinkedHeaderInsideItsAllocationGivesBackWhatTheAllocatorGave) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  const uint32_t given = env().Call(game::EngineMemory(env()).allocate(), 48u);
  // Eight bytes up is within the 16 that ResourceArenaFree accepts, and the 24-byte header still
  // fits in the 48 allocated.
  const uint32_t header = given + 8;
  const game::ResourceArenaBlock b = env()[Guest<game::ResourceArenaBlock>{header}];
  b.next() = 0;
  b.user() = given;
  // With no owner slot, the free has no word to clear.
  b.owner_slot() = 0;
  b.release_callback() = {callback};
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::ResourceArenaFree", {header}), 1u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(released, (std::vector<uint32_t>{header}));
}

TEST_F(ResourceArenaFreeAll, ReleasesBothListsAndKeepsTheirRoles) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  const uint32_t a = Owner(), b = Owner();
  const uint32_t block_a = Alloc(a, kSize);
  // Leaves A on the older list, so that each list holds one block when everything is freed.
  Call("game::ResourceArenaAge", {});
  const uint32_t block_b = Alloc(b, kSize);
  const uint32_t current = Block().current_list();
  EXPECT_EQ(Call("game::ResourceArenaFreeAll", {}), 1u);
  // The older list is emptied before the current one.
  EXPECT_EQ(released, (std::vector<uint32_t>{block_a, block_b}));
  EXPECT_EQ(Slot(a), 0u);
  EXPECT_EQ(Slot(b), 0u);
  EXPECT_EQ(Block().current_list(), current);
  EXPECT_EQ(Block().bytes_in_use(), 0u);
  // A sentinel whose next is its own address heads an empty list.
  EXPECT_EQ(env().Load<u32>(current), current);
  EXPECT_NE(Alloc(a, kSize), 0u);
}

TEST_F(ResourceArenaSetCapacity, WhileClosedOnlyStoresTheNextOpeningsCapacity) {
  EXPECT_EQ(Call("game::ResourceArenaSetCapacity", {0x4000}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kArenaCapacitySetting), 0x4000u);
  // Opened directly, because OpenModule would overwrite the setting this test has just stored.
  EXPECT_EQ(Call("game::ResourceArenaModuleOpen", {game::kEngineGlobals, kBlockOffset, 40}),
            game::kEngineGlobals);
  EXPECT_EQ(Call("game::ResourceArenaCapacity", {}), 0x4000u);
  EXPECT_EQ(BlockSize(Block().heap()), 0x4000u);
}

TEST_F(ResourceArenaSetCapacity, WhileOpenReleasesEveryBlockAndMakesANewHeap) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  const uint32_t a = Owner();
  const uint32_t block_a = Alloc(a, kSize);
  EXPECT_EQ(Call("game::ResourceArenaSetCapacity", {0x3000}), 1u);
  EXPECT_EQ(released, (std::vector<uint32_t>{block_a}));
  EXPECT_EQ(Slot(a), 0u);
  EXPECT_EQ(BlockSize(Block().heap()), 0x3000u);
  EXPECT_EQ(Call("game::ResourceArenaCapacity", {}), 0x3000u);
  // With the arena open the change applies to the live heap only; the setting for the next opening
  // keeps its value.
  EXPECT_EQ(env().Load<u32>(game::kArenaCapacitySetting), 0x1000u);
}

TEST_F(ResourceArenaSetCapacity, WithoutMemoryOrRoomForAHeapLeavesAnArenaWithoutOne) {
  ASSERT_EQ(OpenModule(0x1000), game::kEngineGlobals);
  // The heap's memory is the first thing SetCapacity allocates.
  FailAllocation(1);
  EXPECT_EQ(Call("game::ResourceArenaSetCapacity", {0x3000}), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000013));
  EXPECT_EQ(Block().heap(), 0u);
  // Without a heap there is nothing to allocate from or evict, so even 4 bytes are refused.
  EXPECT_EQ(Alloc(Owner(), 4), 0u);
  EXPECT_EQ(TakeError(), kNoRoom);
  // Eight bytes hold no heap: the memory goes back.
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::ResourceArenaSetCapacity", {8}), 0u);
  EXPECT_EQ(TakeError(), kNoRoom);
  EXPECT_EQ(Block().heap(), 0u);
  // The arena had no heap before this call, so an equal count means the eight bytes were allocated
  // and given back.
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(ResourceArenaModuleOpen, WithCapacityZeroEveryAllocationFails) {
  ASSERT_EQ(OpenModule(0), game::kEngineGlobals);
  // Capacity 0 is a valid opening: it succeeds and simply makes no heap.
  EXPECT_EQ(Block().heap(), 0u);
  const uint32_t owner = Owner();
  EXPECT_EQ(Alloc(owner, 4), 0u);
  EXPECT_EQ(Slot(owner), 0u);
  EXPECT_EQ(TakeError(), kNoRoom);
}

TEST_F(ResourceArenaModuleOpen, FailsWithoutCountingWhenTheHeapCannotBeMade) {
  FailAllocation(1);
  EXPECT_EQ(OpenModule(0x1000), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000013));
  // Here the memory is granted, but eight bytes are too few to lay a heap in, which is the second
  // way to fail.
  EXPECT_EQ(OpenModule(8), 0u);
  EXPECT_EQ(TakeError(), kNoRoom);
  // The count rises only at the end of a successful open; at 0 it also keeps TearDown from
  // closing.
  EXPECT_EQ(env().Load<u32>(game::kResourceArenaOpenCount), 0u);
}

}  // namespace
}  // namespace qv::resource_arena_test
