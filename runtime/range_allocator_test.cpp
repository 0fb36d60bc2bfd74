/*
 * Runs Allocate over a table of free ranges and bounds, checking the returned address, the free
 * ranges left and the recorded allocation. Two plain tests then drive Carve, Take, Free and IsFree
 * directly. Each test has its own allocator and installs its free ranges first, since a new one
 * has nothing to hand out.
 */
#include "runtime/range_allocator.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace qv::memory::range_allocator_test {
namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Copies the map in key order, so comparing with a literal list also catches a leftover or
// unmerged piece.
Ranges FreeRanges(const RangeAllocator& a) {
  return Ranges(a.free_ranges().begin(), a.free_ranges().end());
}

// One row of the table: the free ranges before, the arguments of Allocate, and the result with the
// free ranges after. An expected value of 0 means that nothing fits, and free_after then repeats
// free.
struct AllocateCase {
  const char* name;
  Ranges free;
  uint32_t size;
  uint32_t alignment;
  uint32_t lowest;
  uint32_t highest;
  bool top_down;
  uint32_t expected;
  Ranges free_after;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const AllocateCase& c, std::ostream* os) {
  *os << c.name;
}

class RangeAllocate : public ::testing::TestWithParam<AllocateCase> {};

TEST_P(RangeAllocate, PlacesAndTakes) {
  const AllocateCase& c = GetParam();
  RangeAllocator a;
  for (auto [start, size] : c.free) a.Install(start, size);
  EXPECT_EQ(a.Allocate(c.size, c.alignment, c.lowest, c.highest, c.top_down), c.expected);
  EXPECT_EQ(FreeRanges(a), c.free_after);
  // A failed search must leave no entry behind, so the whole allocation map is checked, not one
  // address.
  if (c.expected != 0) {
    EXPECT_EQ(a.AllocationAt(c.expected), c.size);
  } else {
    EXPECT_TRUE(a.allocations().empty());
  }
}

// Covers 0x1000 to 0x1FFF and 0x10000 to 0x1FFFF; the gap between them keeps the search from
// treating them as one.
const Ranges kTwo = {{0x1000, 0x1000}, {0x10000, 0x10000}};

// BottomUpAlignment: 0x1000 rounds up to 0x4000, past the first range's end at 0x2000, so the
// second range serves. TopDownAlignment: 0x20000 - 0x1800 is 0x1E800, rounded down to 0x1C000,
// which leaves a piece on both sides. With highest at 0x1FFF the limit is 0x2000, so 0x1000 bytes
// fit and 0x1001 do not. TopDownBelowLowest: the candidate 0x1F000 lies one below lowest.
// AlignmentPast4GB: 0xFFFF0001 rounds up to 0x100000000, which in 32 bits would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    RangeAllocator, RangeAllocate,
    ::testing::Values(
        AllocateCase{"BottomUpFirstFit",
                     kTwo,
                     0x800,
                     0,
                     0,
                     0xFFFFFFFF,
                     false,
                     0x1000,
                     {{0x1800, 0x800}, {0x10000, 0x10000}}},
        AllocateCase{"BottomUpSkipsTooSmall",
                     kTwo,
                     0x2000,
                     1,
                     0,
                     0xFFFFFFFF,
                     false,
                     0x10000,
                     {{0x1000, 0x1000}, {0x12000, 0xE000}}},
        AllocateCase{"TopDownHighestFit",
                     kTwo,
                     0x800,
                     0,
                     0,
                     0xFFFFFFFF,
                     true,
                     0x1F800,
                     {{0x1000, 0x1000}, {0x10000, 0xF800}}},
        AllocateCase{"BottomUpAlignment",
                     kTwo,
                     0x100,
                     0x4000,
                     0,
                     0xFFFFFFFF,
                     false,
                     0x10000,
                     {{0x1000, 0x1000}, {0x10100, 0xFF00}}},
        AllocateCase{"TopDownAlignment",
                     {{0x10000, 0x10000}},
                     0x1800,
                     0x4000,
                     0,
                     0xFFFFFFFF,
                     true,
                     0x1C000,
                     {{0x10000, 0xC000}, {0x1D800, 0x2800}}},
        AllocateCase{"LowestBound",
                     kTwo,
                     0x100,
                     0x100,
                     0x10800,
                     0xFFFFFFFF,
                     false,
                     0x10800,
                     {{0x1000, 0x1000}, {0x10000, 0x800}, {0x10900, 0xF700}}},
        AllocateCase{"HighestBoundBottomUp",
                     kTwo,
                     0x1000,
                     0,
                     0,
                     0x1FFF,
                     false,
                     0x1000,
                     {{0x10000, 0x10000}}},
        AllocateCase{"HighestBoundTooLow", kTwo, 0x1001, 0, 0, 0x1FFF, false, 0, kTwo},
        AllocateCase{"HighestBoundTopDown",
                     kTwo,
                     0x1000,
                     0,
                     0,
                     0x17FFF,
                     true,
                     0x17000,
                     {{0x1000, 0x1000}, {0x10000, 0x7000}, {0x18000, 0x8000}}},
        AllocateCase{"TopDownLowestBound",
                     kTwo,
                     0x1000,
                     0,
                     0x2000,
                     0xFFFFFFFF,
                     true,
                     0x1F000,
                     {{0x1000, 0x1000}, {0x10000, 0xF000}}},
        AllocateCase{"TopDownBelowLowest", kTwo, 0x1000, 0, 0x1F001, 0xFFFFFFFF, true, 0, kTwo},
        AllocateCase{"NoPlace", kTwo, 0x20000, 0, 0, 0xFFFFFFFF, false, 0, kTwo},
        AllocateCase{"BottomUpAtTopOf4GB",
                     {{0xFFFF0000, 0xFFFF}},
                     0xFFFF,
                     0x10,
                     0,
                     0xFFFFFFFF,
                     false,
                     0xFFFF0000,
                     {}},
        AllocateCase{"AlignmentPast4GB",
                     {{0xFFFF0001, 0xFFFE}},
                     0x10,
                     0x10000,
                     0,
                     0xFFFFFFFF,
                     false,
                     0,
                     {{0xFFFF0001, 0xFFFE}}},
        AllocateCase{"TopDownAtTopOf4GB",
                     {{0xFFFF0000, 0xFFFF}},
                     0x1000,
                     0x1000,
                     0,
                     0xFFFFFFFF,
                     true,
                     0xFFFFE000,
                     {{0xFFFF0000, 0xE000}, {0xFFFFF000, 0xFFF}}}),
    [](const ::testing::TestParamInfo<AllocateCase>& param_info) { return param_info.param.name; });

TEST(RangeAllocator, CarveTakeAndFreeMerge) {
  RangeAllocator a;
  a.Install(0x10000, 0x10000);
  // A block that no free range holds whole changes nothing.
  a.Carve(0x1F000, 0x2000);
  // The block would end at 0x21000, past the range's end at 0x20000.
  EXPECT_EQ(FreeRanges(a), (Ranges{{0x10000, 0x10000}}));

  a.Take(0x14000, 0x1000);
  a.Take(0x15000, 0x1000);
  // The two blocks touch, so they leave one hole from 0x14000 to 0x16000 and no free piece between
  // them.
  EXPECT_EQ(FreeRanges(a), (Ranges{{0x10000, 0x4000}, {0x16000, 0xA000}}));
  EXPECT_EQ(a.AllocationAt(0x14000), 0x1000u);
  EXPECT_EQ(a.AllocatedBytes(), 0x2000u);

  // Freeing the two neighbours merges all three pieces again.
  a.Free(0x15000, 0x1000);
  // 0x14000 is still taken, so the block joins only the range after it: 0x1000 + 0xA000 = 0xB000.
  EXPECT_EQ(FreeRanges(a), (Ranges{{0x10000, 0x4000}, {0x15000, 0xB000}}));
  a.Free(0x14000, 0x1000);
  EXPECT_EQ(FreeRanges(a), (Ranges{{0x10000, 0x10000}}));
  // Succeeds only if the pieces are one entry again, since a block cannot span two free ranges. An
  // exact fit leaves no empty remainder.
  EXPECT_EQ(a.Allocate(0x10000, 0x10000, 0, 0xFFFFFFFF, false), 0x10000u);
  EXPECT_TRUE(a.free_ranges().empty());
}

TEST(RangeAllocator, IsFreeNeedsOneRangeHoldingAll) {
  RangeAllocator a;
  a.Install(0x10000, 0x10000);
  a.Install(0x30000, 0x10000);
  EXPECT_TRUE(a.IsFree(0x10000, 0x10000));
  EXPECT_TRUE(a.IsFree(0x18000, 0x8000));
  // 0x18000 + 0x8001 is one byte past the range's end at 0x20000.
  EXPECT_FALSE(a.IsFree(0x18000, 0x8001));
  // No range starts at or below 0x8000, which takes the early return for begin().
  EXPECT_FALSE(a.IsFree(0x8000, 0x1000));
  // The size is 4 GB: cut to 32 bits it would be 0 and the check would pass.
  EXPECT_FALSE(a.IsFree(0x30000, 0x100000000ull));
}

}  // namespace
}  // namespace qv::memory::range_allocator_test
