/*
 * Drives the array and list functions through their registered names, then inspects the guest
 * memory they leave behind. The fixture counts live blocks and can make a chosen allocation fail,
 * so the tests check ownership and failure paths as well as results. Small helpers create an
 * array, push 4-byte values and take a snapshot of the header. Tests that compare LiveBlocks take
 * the figure before creating anything.
 */
#include "engine/pipelines/grow_arrays.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/engine_fixture.h"

namespace qv::grow_arrays_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when no error is pending.
const Error kNoError{0, 0x80000000};
const Error kOutOfMemory{0, 0x80000013};

class GrowArrays : public testing::EngineFixture {
 protected:
  // Uses EXPECT because the ASSERT macros need a function that returns void; a failed creation is
  // reported but the test goes on.
  uint32_t Create(uint32_t element_size) {
    const uint32_t a = CallNamed("game::GrowArrayCreate", {element_size});
    EXPECT_NE(a, 0u);
    return a;
  }
  game::GrowArray A(uint32_t a) { return env()[Guest<game::GrowArray>{a}]; }
  // Snapshot in the order data, count, capacity, element size, so index 1 is the count and index 2
  // the capacity. Comparing two snapshots shows whether a call touched the header.
  std::vector<uint32_t> Fields(uint32_t a) {
    return {A(a).data(), static_cast<uint32_t>(s32{A(a).count()}),
            static_cast<uint32_t>(s32{A(a).capacity()}),
            static_cast<uint32_t>(s32{A(a).element_size()})};
  }
  // Appends one 4-byte element holding the value.
  void Push(uint32_t a, uint32_t value) {
    const uint32_t at = CallNamed("game::GrowArrayAppend", {a});
    // Leaves the helper before the store, so a refused append does not write to address 0. It ends
    // Push only, not the calling test.
    ASSERT_NE(at, 0u);
    env().Store<u32>(at, value);
  }
  // GrowArrayAt returns an address, so the value takes a second load.
  uint32_t At(uint32_t a, uint32_t i) {
    return env().Load<u32>(CallNamed("game::GrowArrayAt", {a, i}));
  }
  void Destroy(uint32_t a) { EXPECT_EQ(CallNamed("game::GrowArrayDestroy", {a}), 1u); }
};

// Each step adds the truncated quarter: 20 + 5 = 25, 25 + 6 = 31, 31 + 7 = 38. 32 pushes are just
// enough to cause the third growth.
TEST_F(GrowArrays, GrowArrayAppendGrowsByAQuarterTowardZero) {
  const uint32_t a = Create(4);
  EXPECT_EQ(Fields(a)[1], 0u);
  EXPECT_EQ(Fields(a)[2], 20u);
  EXPECT_EQ(BlockSize(A(a).data()), 80u);
  std::vector<uint32_t> capacities;
  for (uint32_t i = 0; i < 32; ++i) {
    Push(a, i * 3);
    capacities.push_back(static_cast<uint32_t>(s32{A(a).capacity()}));
  }
  // The 20th element still fits; growth waits for an append that finds the array full.
  EXPECT_EQ(capacities[19], 20u);
  EXPECT_EQ(capacities[20], 25u);  // the 21st
  EXPECT_EQ(capacities[25], 31u);  // the 26th
  EXPECT_EQ(capacities[31], 38u);  // the 32nd
  EXPECT_EQ(BlockSize(A(a).data()), 38u * 4);
  // The values must have survived all three reallocations.
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(At(a, i), i * 3) << i;
  EXPECT_EQ(CallNamed("game::GrowArrayCount", {a}), 32u);
  Destroy(a);
}

TEST_F(GrowArrays, GrowArrayAppendNGrowsAtExactlyTheCapacityAndLeavesElementsUncleared) {
  struct Case {
    uint32_t n, capacity;
  };
  // 19 stays below the capacity, 20 reaches it and gives 20 + 20 + 5, and 1 is the plain small
  // case.
  for (const Case c : {Case{19, 20}, Case{20, 45}, Case{1, 20}}) {
    const uint32_t a = Create(8);
    const uint32_t first = CallNamed("game::GrowArrayAppendN", {a, c.n});
    EXPECT_EQ(first, A(a).data()) << c.n;
    EXPECT_EQ(Fields(a)[1], c.n);
    EXPECT_EQ(Fields(a)[2], c.capacity) << c.n;
    // Not cleared: the fresh block's fill is still there.
    EXPECT_EQ(env().Load<u8>(first + 8 * c.n - 1), testing::kNewBlockFill);
    // For n = 19 this second call grows the array, as 19 + 2 exceeds 20. The expected address is
    // therefore built from the data pointer read afterwards.
    const uint32_t next = CallNamed("game::GrowArrayAppendN", {a, 2});
    EXPECT_EQ(next, A(a).data() + 8 * c.n);
    Destroy(a);
  }
}

TEST_F(GrowArrays, GrowArrayRemoveAtMovesTheLaterElementsDown) {
  const uint32_t a = Create(4);
  for (uint32_t v : {10u, 11u, 12u}) Push(a, v);
  EXPECT_EQ(CallNamed("game::GrowArrayRemoveAt", {a, 2}), 1u);  // the last: only the count
  EXPECT_EQ(Fields(a)[1], 2u);
  // Read straight from the block, past the count: removing the last element leaves its bytes in
  // place.
  EXPECT_EQ(env().Load<u32>(A(a).data() + 8), 12u);
  Push(a, 12);
  // Index 0 of 3 moves two elements, 8 bytes, down by one place.
  EXPECT_EQ(CallNamed("game::GrowArrayRemoveAt", {a, 0}), 1u);
  EXPECT_EQ(Fields(a)[1], 2u);
  EXPECT_EQ(At(a, 0), 11u);
  EXPECT_EQ(At(a, 1), 12u);
  EXPECT_EQ(env().Load<u32>(A(a).data() + 8), 12u);  // the old last stays behind the count
  EXPECT_EQ(CallNamed("game::GrowArrayRemoveLast", {a, 2}), a);
  EXPECT_EQ(Fields(a)[1], 0u);
  Destroy(a);
}

TEST_F(GrowArrays, GrowArrayDataIsNullForAnEmptyArray) {
  const uint32_t blocks = LiveBlocks();
  const uint32_t a = Create(4);
  EXPECT_EQ(CallNamed("game::GrowArrayData", {a}), 0u);
  // The null above comes from the count being 0; the block itself exists from creation on.
  EXPECT_NE(A(a).data(), 0u);
  Push(a, 1);
  EXPECT_EQ(CallNamed("game::GrowArrayData", {a}), A(a).data());
  EXPECT_EQ(CallNamed("game::GrowArrayClear", {a}), a);
  EXPECT_EQ(CallNamed("game::GrowArrayData", {a}), 0u);
  Destroy(a);
  // Header and block must both be gone.
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(GrowArrays, GrowArrayDetachHandsOverTheBlockOfANonEmptyArray) {
  const uint32_t blocks = LiveBlocks();
  const uint32_t empty = Create(4);
  // Nothing to hand over, so header and block are both freed and the result is null.
  EXPECT_EQ(CallNamed("game::GrowArrayDetach", {empty}), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);

  const uint32_t a = Create(4);
  Push(a, 77);
  const uint32_t block = A(a).data();
  EXPECT_EQ(CallNamed("game::GrowArrayDetach", {a}), block);
  // The one block left is the detached one; the header has been freed.
  EXPECT_EQ(LiveBlocks(), blocks + 1);
  EXPECT_EQ(env().Load<u32>(block), 77u);
  EXPECT_EQ(CallNamed("game::GrowArrayFreeBlock", {block}), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(GrowArrays, EachFailedAllocationLeavesTheArrayAsItWas) {
  // Creation: the header, then the block.
  const uint32_t blocks = LiveBlocks();
  // 1 makes the header's allocation fail, 2 the block's. In the second case the header must be
  // given back for the live count to match.
  for (uint32_t n : {1u, 2u}) {
    FailAllocation(n);
    EXPECT_EQ(CallNamed("game::GrowArrayCreate", {12}), 0u) << n;
    EXPECT_EQ(TakeError(), kOutOfMemory);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  const uint32_t a = Create(4);
  // Fills the initial capacity exactly, so that the next append has to reallocate.
  for (uint32_t i = 0; i < 20; ++i) Push(a, i);
  const std::vector<uint32_t> before = Fields(a);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::GrowArrayAppend", {a}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  // The header still names the old block and capacity, because the fields are written after a
  // successful reallocation.
  EXPECT_EQ(Fields(a), before);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::GrowArrayAppendN", {a, 5}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(Fields(a), before);
  // The old block must still hold its contents, not merely be named by the header.
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(At(a, i), i);
  Destroy(a);
}

TEST_F(GrowArrays, SizesThatDoNotFit32BitsAreRefusedUnchanged) {
  // 20 x 0x10000000 bytes wraps to 0 in 32 bits.
  const uint32_t blocks = LiveBlocks();
  const uint32_t allocations = Allocations();
  EXPECT_EQ(CallNamed("game::GrowArrayCreate", {0x10000000}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(Allocations(), allocations + 1);  // the header only

  const uint32_t a = Create(16);
  const std::vector<uint32_t> before = Fields(a);
  // (20 + 0x10000000 + 5) x 16 wraps to a small block.
  for (uint32_t n : {0x10000000u, 0x7FFFFFFFu}) {
    EXPECT_EQ(CallNamed("game::GrowArrayAppendN", {a, n}), 0u) << n;
    EXPECT_EQ(TakeError(), kOutOfMemory);
    EXPECT_EQ(Fields(a), before);
  }
  // The loop took the error of each refusal, so none may be left pending.
  EXPECT_EQ(TakeError(), kNoError);
  Destroy(a);
}

// 7 stands at positions 1 and 3, and the lower one must be reported. 0xAAAA marks the output word,
// to show that a failed search leaves it alone.
TEST_F(GrowArrays, IntListFindReportsTheFirstEqualValueOnly) {
  const uint32_t array = PlantWords({5, 7, 9, 7});
  const uint32_t list = PlantWords({array, 4});
  const uint32_t index = PlantWords({0xAAAA});
  EXPECT_EQ(CallNamed("game::IntListFind", {list, 7, index}), 1u);
  EXPECT_EQ(env().Load<u32>(index), 1u);
  env().Store<u32>(index, 0xAAAA);
  EXPECT_EQ(CallNamed("game::IntListFind", {list, 8, index}), 0u);
  EXPECT_EQ(env().Load<u32>(index), 0xAAAAu);
  // 5 is still the first word of the array; the zero count alone must hide it.
  env().Store<u32>(list + 4, 0);
  EXPECT_EQ(CallNamed("game::IntListFind", {list, 5, index}), 0u);
  EXPECT_EQ(env().Load<u32>(index), 0xAAAAu);
}

TEST_F(GrowArrays, IntListFreeDataFreesANonEmptyListsArrayAndKeepsTheFields) {
  const uint32_t blocks = LiveBlocks();
  // Taken from the engine's allocator, so that the free is seen in the live block count; the list
  // record itself is merely planted.
  const uint32_t array = CallNamed("game::CrtMalloc", {8});
  const uint32_t list = PlantWords({array, 2});
  EXPECT_EQ(CallNamed("game::IntListFreeData", {list}), list);
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(env().Load<u32>(list), array);
  EXPECT_EQ(env().Load<u32>(list + 4), 2u);
  // The pointer still names the freed array, so the count has to be zero before the second call.
  env().Store<u32>(list + 4, 0);
  EXPECT_EQ(CallNamed("game::IntListFreeData", {list}), list);  // nothing to free twice
  EXPECT_EQ(CallNamed("game::GrowArrayStubTrue", {}), 1u);
}

}  // namespace
}  // namespace qv::grow_arrays_test
