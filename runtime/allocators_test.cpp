/*
 * Checks the pools through their public calls, against the real guest space that Reserve() sets
 * up, so that page states and contents are tested along with the returned numbers. The user
 * region's tests share a fixture with an image and one reserved region, and a table drives its
 * single calls; the other pools start empty. Expected addresses are exact and assume untouched
 * pools. The pools last as long as the process, so each test needs a process of its own.
 */
#include "runtime/allocators.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::memory::allocators_test {
namespace {

// The volatile read keeps the access in place even when the result is unused, which the guard page
// test depends on.
uint8_t Peek(uint32_t address) {
  return *reinterpret_cast<volatile uint8_t*>(Base() + address);
}
// The range must be committed already, since this writes straight to guest memory.
void Fill(uint32_t address, uint32_t size, uint8_t value) {
  std::memset(Base() + address, value, size);
}
bool AllZero(uint32_t address, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    if (Peek(address + i) != 0) return false;
  }
  return true;
}

// Drops the return value, because the info is filled in even for addresses where the query returns
// false.
VirtualInfo Query(uint32_t address) {
  VirtualInfo info;
  QueryVirtual(address, info);
  return info;
}

// Comparing bytes works because VirtualInfo is seven uint32_t fields with no padding. A field of
// another size could bring in padding bytes with arbitrary values.
bool SameInfo(const VirtualInfo& a, const VirtualInfo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The console's start: the image at 0x10000 (0x36A0C0 bytes), then a reserved region
// of 1 MB at 0x1000000.
class UserRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Reserve());
    // The image ends at 0x37A0C0, so its region runs to 0x380000. That leaves a free gap up to
    // 0x1000000 and free space from 0x1100000 on, which the expected addresses below build on.
    CommitImage(0x10000, 0x36A0C0);
    uint32_t base = 0x1000000;
    uint32_t size = 0x100000;
    // Reserved only, so the image's pages are the only committed ones when a test begins.
    ASSERT_EQ(AllocateVirtual(base, size, kMemReserve, kPageReadWrite), status::kSuccess);
  }
};

// One call and its outcome. For a refused call base_after and size_after repeat the input, because
// base and size are written back only on success.
struct VirtualCase {
  const char* name;
  bool free;  // FreeVirtual instead of AllocateVirtual
  uint32_t base;
  uint32_t size;
  uint32_t type;
  uint32_t status;
  uint32_t base_after;
  uint32_t size_after;
};

// GoogleTest finds this by its name and argument type, and then shows the case's name in failures
// where it would otherwise dump raw bytes.
void PrintTo(const VirtualCase& c, std::ostream* os) {
  *os << c.name;
}

class UserRegionCall : public UserRegion, public ::testing::WithParamInterface<VirtualCase> {};

TEST_P(UserRegionCall, StatusAndRoundedRange) {
  const VirtualCase& c = GetParam();
  // Taken at the case's original base; the call may round its own copy.
  VirtualInfo before = Query(c.base);
  MemoryStatistics stats_before = Statistics();
  uint32_t base = c.base;
  uint32_t size = c.size;
  uint32_t status = c.free ? FreeVirtual(base, size, c.type)
                           : AllocateVirtual(base, size, c.type, kPageReadWrite);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(base, c.base_after);
  EXPECT_EQ(size, c.size_after);
  // The local variable does not get in the way of the namespace: a name before :: is looked up
  // only among namespaces and types.
  if (status != status::kSuccess) {
    // A refused call changes nothing.
    EXPECT_TRUE(SameInfo(Query(c.base), before));
    // The query above covers only the pages around the base, so the total is compared as well to
    // notice a commit or decommit elsewhere.
    EXPECT_EQ(Statistics().committed_virtual_pages, stats_before.committed_virtual_pages);
  }
}

constexpr uint32_t kRC = kMemReserve | kMemCommit;

// Results follow from rounding the start down and the end up: CommitInsideRegion ends at
// 0x1003234, so 0x1001000 to 0x1004000 is 0x3000 bytes. TopDown takes the last granule below
// 0x7FFE0000. The wrapping cases need 64-bit sums: 0x1001000 + 0xFFFFF000 is 0x101000000, which
// cut to 32 bits would be 0x1000000 and pass as lying before the region's end. The name function
// makes the case names part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    UserRegion, UserRegionCall,
    ::testing::Values(
        VirtualCase{"FirstFitAfterImage", false, 0, 1, kRC, 0, 0x380000, 0x10000},
        VirtualCase{"TopDown", false, 0, 1, kRC | kMemTopDown, 0, 0x7FFD0000, 0x10000},
        VirtualCase{"ReserveOverImage", false, 0x10000, 0x1000, kMemReserve,
                    status::kConflictingAddresses, 0x10000, 0x1000},
        VirtualCase{"ReserveOverRegion", false, 0x10F0000, 0x20000, kMemReserve,
                    status::kConflictingAddresses, 0x10F0000, 0x20000},
        VirtualCase{"ReserveAtBaseRoundsOut", false, 0x2001234, 0x10000, kMemReserve, 0, 0x2000000,
                    0x20000},
        VirtualCase{"ReserveAboveUserRegion", false, 0x7FFE0000, 0x1000, kMemReserve,
                    status::kConflictingAddresses, 0x7FFE0000, 0x1000},
        VirtualCase{"ReserveWrapsPast4GB", false, 0x2000000, 0xFFFFFFFF, kMemReserve,
                    status::kConflictingAddresses, 0x2000000, 0xFFFFFFFF},
        VirtualCase{"ReserveTooLarge", false, 0, 0xFFFFFFFF, kMemReserve, status::kNoMemory, 0,
                    0xFFFFFFFF},
        VirtualCase{"SizeZero", false, 0, 0, kRC, status::kInvalidParameter, 0, 0},
        VirtualCase{"CommitInsideRegion", false, 0x1001234, 0x2000, kMemCommit, 0, 0x1001000,
                    0x3000},
        VirtualCase{"CommitPastRegionEnd", false, 0x10FF000, 0x2000, kMemCommit,
                    status::kConflictingAddresses, 0x10FF000, 0x2000},
        VirtualCase{"CommitWrapsPast4GB", false, 0x1001000, 0xFFFFF000, kMemCommit,
                    status::kConflictingAddresses, 0x1001000, 0xFFFFF000},
        VirtualCase{"CommitOutsideRegions", false, 0x2000000, 0x1000, kMemCommit,
                    status::kInvalidPageProtection, 0x2000000, 0x1000},
        VirtualCase{"NeitherReserveNorCommit", false, 0, 0x1000, 0, 0, 0, 0x1000},
        VirtualCase{"ReleaseMidRegion", true, 0x1050000, 5, kMemRelease, 0, 0x1000000, 0x100000},
        VirtualCase{"DecommitSizeZero", true, 0x1012345, 0, kMemDecommit, 0, 0x1012000, 0xEE000},
        VirtualCase{"DecommitPastRegionEnd", true, 0x10FF000, 0x2000, kMemDecommit,
                    status::kUnableToFreeVm, 0x10FF000, 0x2000},
        VirtualCase{"DecommitWrapsPast4GB", true, 0x1001000, 0xFFFFF000, kMemDecommit,
                    status::kUnableToFreeVm, 0x1001000, 0xFFFFF000},
        VirtualCase{"FreeOutsideRegions", true, 0x2000000, 0x1000, kMemRelease,
                    status::kMemoryNotAllocated, 0x2000000, 0x1000}),
    [](const ::testing::TestParamInfo<VirtualCase>& param_info) { return param_info.param.name; });

// Uses no fixture, since the image would take the lowest addresses.
TEST(UserRegionEmpty, FirstRegionIsLowestAndCommittedWhole) {
  ASSERT_TRUE(Reserve());
  uint32_t base = 0;
  uint32_t size = 1;
  ASSERT_EQ(AllocateVirtual(base, size, kMemReserve | kMemCommit, kPageReadWrite), 0u);
  EXPECT_EQ(base, 0x10000u);
  EXPECT_EQ(size, 0x10000u);
  for (uint32_t page = base; page < base + size; page += kPageSize) {
    EXPECT_TRUE(IsCommitted(page)) << std::hex << page;
  }
  EXPECT_FALSE(IsCommitted(0x20000));
  // One 64 KB granule is 16 pages, although a single byte was asked for.
  EXPECT_EQ(Statistics().committed_virtual_pages, 16u);
}

TEST_F(UserRegion, ImageIsOneCommittedRegionNeverHandedOut) {
  VirtualInfo info = Query(0x200000);
  EXPECT_EQ(info.allocation_base, 0x10000u);
  EXPECT_EQ(info.state, kMemCommit);
  EXPECT_EQ(info.protection, kPageReadWrite);
  // The query starts at the address asked about, 0x200000, so only the sum of base and size shows
  // the region's end.
  EXPECT_EQ(info.base + info.region_size, 0x380000u);
  EXPECT_TRUE(IsCommitted(0x37F000));
  EXPECT_FALSE(IsCommitted(0x380000));
  // Bottom-up reservations fill the gaps around the image and the region, never inside.
  for (int i = 0; i < 4; ++i) {
    // The gap of 0xC80000 bytes below the region holds three of these, up to 0xF80000. The fourth
    // no longer fits there and has to go above 0x1100000.
    uint32_t base = 0;
    uint32_t size = 0x400000;
    ASSERT_EQ(AllocateVirtual(base, size, kMemReserve, kPageReadWrite), 0u);
    EXPECT_TRUE(base >= 0x380000u) << std::hex << base;
    EXPECT_TRUE(base + size <= 0x1000000u || base >= 0x1100000u) << std::hex << base;
  }
}

TEST_F(UserRegion, TheImageTailIsACommittedRegionBesideTheImageNeverHandedOut) {
  // A state end inside the image region adds nothing.
  CommitImageTail(0x10000 + 0x36A0C0, 0x37F000);
  EXPECT_FALSE(IsCommitted(0x380000));
  // The tail starts at 0x380000, the image's end rounded up, and takes two granules.
  CommitImageTail(0x10000 + 0x36A0C0, 0x3A0000);
  const VirtualInfo info = Query(0x390000);
  EXPECT_EQ(info.allocation_base, 0x380000u);
  EXPECT_EQ(info.state, kMemCommit);
  EXPECT_EQ(info.base + info.region_size, 0x3A0000u);
  EXPECT_TRUE(IsCommitted(0x39F000));
  EXPECT_FALSE(IsCommitted(0x3A0000));
  // The image keeps its own region: the two touch but are not joined.
  EXPECT_EQ(Query(0x200000).allocation_base, 0x10000u);
  uint32_t base = 0;
  uint32_t size = 0x10000;
  ASSERT_EQ(AllocateVirtual(base, size, kMemReserve, kPageReadWrite), 0u);
  EXPECT_GE(base, 0x3A0000u);
}

TEST_F(UserRegion, CommitOnlyTouchedPagesAndDecommitZeroes) {
  // An unaligned range of two pages' length touches three, 0x1001000 to 0x1003FFF.
  uint32_t base = 0x1001234;
  uint32_t size = 0x2000;
  ASSERT_EQ(AllocateVirtual(base, size, kMemCommit, kPageReadWrite), 0u);
  EXPECT_FALSE(IsCommitted(0x1000000));
  EXPECT_TRUE(IsCommitted(0x1001000));
  EXPECT_TRUE(IsCommitted(0x1003000));
  EXPECT_FALSE(IsCommitted(0x1004000));
  // Marks all three pages, so that the checks at the end can tell a kept page from a cleared one.
  Fill(0x1001000, 0x3000, 0xCC);

  VirtualInfo info = Query(0x1001800);
  EXPECT_EQ(info.base, 0x1001000u);
  EXPECT_EQ(info.allocation_base, 0x1000000u);
  EXPECT_EQ(info.region_size, 0x3000u);
  EXPECT_EQ(info.state, kMemCommit);
  EXPECT_EQ(info.type, kMemPrivate);
  info = Query(0x1004000);
  // The reserved rest of the region, 0x1100000 - 0x1004000.
  EXPECT_EQ(info.region_size, 0xFC000u);
  EXPECT_EQ(info.state, kMemReserve);
  EXPECT_EQ(info.protection, 0u);

  uint32_t free_base = 0x1002000;
  // Size 0 decommits to the region's end, including pages that were never committed: 0x1100000 -
  // 0x1002000 is 0xFE000.
  uint32_t free_size = 0;
  ASSERT_EQ(FreeVirtual(free_base, free_size, kMemDecommit), 0u);
  EXPECT_EQ(free_size, 0xFE000u);
  EXPECT_TRUE(IsCommitted(0x1001000));
  EXPECT_FALSE(IsCommitted(0x1002000));
  base = 0x1002000;
  size = 0x1000;
  ASSERT_EQ(AllocateVirtual(base, size, kMemCommit, kPageReadWrite), 0u);
  // The last byte before the decommitted range is untouched. AllocateVirtual itself clears
  // nothing, so the zeroes in the next check come from decommitting and committing the page again.
  EXPECT_EQ(Peek(0x1001FFF), 0xCC);
  EXPECT_TRUE(AllZero(0x1002000, 0x1000));
}

TEST_F(UserRegion, ReleaseGivesTheWholeRangeBack) {
  // An address in the middle and a size of 0 still release the region from its start.
  uint32_t base = 0x1080000;
  uint32_t size = 0;
  ASSERT_EQ(FreeVirtual(base, size, kMemRelease), 0u);
  EXPECT_EQ(Query(0x1000000).state, kMemFree);
  // The range merged with its free neighbours: a larger reservation fits there now.
  base = 0xFF0000;
  // Reaches 64 KB past the old region on both sides, 0xFF0000 to 0x1110000, so it is granted only
  // if all three parts are free.
  size = 0x120000;
  EXPECT_EQ(AllocateVirtual(base, size, kMemReserve, kPageReadWrite), 0u);
  EXPECT_EQ(base, 0xFF0000u);
}

TEST_F(UserRegion, QueryOutsideRegions) {
  VirtualInfo info;
  EXPECT_FALSE(QueryVirtual(0x7FFE0000, info));
  EXPECT_EQ(info.base, 0x7FFE0000u);
  EXPECT_EQ(info.allocation_base, 0u);
  EXPECT_EQ(info.allocation_protection, 0u);
  // No region or pool end lies ahead of this address, so the size falls back to one page.
  EXPECT_EQ(info.region_size, kPageSize);
  EXPECT_EQ(info.state, kMemFree);
  EXPECT_EQ(info.protection, kPageNoAccess);
  EXPECT_EQ(info.type, 0u);

  // Between the image and the region: free up to the region's base.
  EXPECT_TRUE(QueryVirtual(0x380123, info));
  EXPECT_EQ(info.base, 0x380000u);
  EXPECT_EQ(info.region_size, 0x1000000u - 0x380000u);
  EXPECT_EQ(info.state, kMemFree);
  // Above the last region: free up to the user region's end.
  EXPECT_TRUE(QueryVirtual(0x1100000, info));
  EXPECT_EQ(info.region_size, 0x7FFE0000u - 0x1100000u);
}

TEST(ContiguousPool, PlacedFromTheTopAndZeroFilled) {
  ASSERT_TRUE(Reserve());
  // Size 0 still takes one page, the last below 0x84000000.
  uint32_t first = AllocateContiguous(Base(), 0, 0, 0xFFFFFFFF, 0);
  EXPECT_EQ(first, 0x83FFF000u);
  EXPECT_EQ(AllocateContiguous(Base(), 0, 0, 0xFFFFFFFF, 0), 0x83FFE000u);
  EXPECT_EQ(AllocationSize(first), kPageSize);

  Fill(first, kPageSize, 0xEE);
  FreeContiguous(first);
  EXPECT_TRUE(IsCommitted(first));  // the views are never decommitted
  EXPECT_EQ(Peek(first), 0xEE);
  // The freed page is the highest free one again, so the same block returns with 0xEE still in it,
  // and only the clearing on allocation can make the next check pass.
  EXPECT_EQ(AllocateContiguous(Base(), 1, 0, 0xFFFFFFFF, 0), first);
  EXPECT_TRUE(AllZero(first, kPageSize));
}

TEST(ContiguousPool, BoundsAndAlignment) {
  ASSERT_TRUE(Reserve());
  struct Case {
    uint32_t size;
    uint32_t lowest;
    uint32_t highest;
    uint32_t alignment;
    uint32_t expected;
  };
  // Nothing is freed between cases, so their order matters: the first takes 0x83FF0000 and leaves
  // 0x83FFF000 for the seventh. In the third, 1 MB alignment leaves one possible start between the
  // bounds. 0x3F00001 rounds to 0x3F01000, one page more than the pool has.
  const Case cases[] = {
      {0x1000, 0, 0xFFFFFFFF, 0x10000, 0x83FF0000},
      {0x1000, 0, 0x00FFFFFF, 0, 0x80FFF000},
      {0x1000, 0x00200000, 0x002FFFFF, 0x100000, 0x80200000},
      {0x1000, 0x00200000, 0x001FFFFF, 0, 0},      // lowest above highest
      {0x1000, 0, 0xFFFFFFFF, 0x3000, 0},          // not a power of two
      {0x1000, 0, 0xFFFFFFFF, 0x1001, 0},          // not a power of two past the rounding
      {0x1000, 0, 0xFFFFFFFF, 0xFFF, 0x83FFF000},  // small alignments become 4096
      {0x3F00001, 0, 0xFFFFFFFF, 0, 0},            // larger than the pool
      {0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0},           // rounds past 4 GB
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllocateContiguous(Base(), c.size, c.lowest, c.highest, c.alignment), c.expected)
        << std::hex << c.size << " " << c.lowest << ".." << c.highest << " " << c.alignment;
  }
}

TEST(ContiguousPool, ExhaustionIsLogged) {
  ASSERT_TRUE(Reserve());
  ASSERT_NE(AllocateContiguous(Base(), 0x2000, 0, 0xFFFFFFFF, 0), 0u);
  ::testing::internal::CaptureStderr();
  // This size is exactly the whole pool, so it passes the size check and fails in the search, as 8
  // KB are taken. The next call is refused for its alignment before a search. Both are logged,
  // with the bounds as passed in and the size rounded.
  EXPECT_EQ(AllocateContiguous(Base(), 0x3F00000, 0x10, 0x7FFFFFF, 0x2000), 0u);
  EXPECT_EQ(AllocateContiguous(Base(), 0x1000, 0, 0xFFFFFFFF, 0x3000), 0u);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("memory: contiguous allocation of 3F00000 bytes failed (10..7FFFFFF align "
                     "2000), 8 KB in use"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("memory: contiguous allocation of 1000 bytes failed (0..FFFFFFFF align "
                     "3000), 8 KB in use"),
            std::string::npos)
      << log;
}

TEST(SystemPool, LowestFirstZeroFilledSharingPages) {
  ASSERT_TRUE(Reserve());
  uint32_t a = AllocateSystem(Base(), 1, 0);
  uint32_t b = AllocateSystem(Base(), 1, 0);
  EXPECT_EQ(a, 0xB0000000u);
  EXPECT_EQ(b, 0xB0000010u);
  EXPECT_TRUE(AllZero(a, 32));
  Fill(a, 16, 0xAB);
  // A new block in the same page is zeroed alone; its neighbour keeps its bytes.
  uint32_t c = AllocateSystem(Base(), 100, 0);
  EXPECT_EQ(c, 0xB0000020u);
  EXPECT_EQ(Peek(a + 15), 0xAB);
  EXPECT_TRUE(AllZero(c, 112));
  // The page at 0xB0000000 is partly used, so the next 4096-byte boundary is one page up.
  EXPECT_EQ(AllocateSystem(Base(), 100, 4096), 0xB0001000u);
  // 100 bytes round up to 112. The next check asks 16 bytes into the block, which is not its start
  // and so has no size.
  EXPECT_EQ(AllocationSize(c), 112u);
  EXPECT_EQ(AllocationSize(c + 16), 0u);

  // Freed blocks merge; their pages stay committed.
  FreeSystem(a);
  FreeSystem(b);
  FreeSystem(b);  // no longer an allocation: ignored
  EXPECT_TRUE(IsCommitted(a));
  EXPECT_EQ(Peek(a), 0xAB);
  // Two 16-byte blocks were freed, so 32 bytes fit at the first one's address only after merging.
  EXPECT_EQ(AllocateSystem(Base(), 32, 0), a);
  EXPECT_TRUE(AllZero(a, 32));
  // Rounds to 0x10000010, just over the pool's 0x10000000 bytes. The next size rounds to
  // 0x100000000 and would be 0 in 32 bits.
  EXPECT_EQ(AllocateSystem(Base(), 0x10000001, 0), 0u);
  EXPECT_EQ(AllocateSystem(Base(), 0xFFFFFFFF, 0), 0u);
}

TEST(KernelStacks, GuardBelowTheLimit) {
  ASSERT_TRUE(Reserve());
  // 0x3000 bytes become a 64 KB stack at 0xD0010000 above the guard at 0xD0000000.
  uint32_t top = CreateKernelStack(0x3000);
  EXPECT_EQ(top, 0xD0020000u);
  EXPECT_TRUE(IsCommitted(0xD0010000));
  EXPECT_TRUE(IsCommitted(0xD001F000));
  EXPECT_FALSE(IsCommitted(0xD0000000));
  EXPECT_FALSE(IsCommitted(0xD000F000));
  EXPECT_EQ(AllocationSize(top), 0u);
  EXPECT_EQ(CreateKernelStack(0x10000), 0xD0040000u);

  DeleteKernelStack(top - 0x10);  // not a top: nothing happens
  EXPECT_TRUE(IsCommitted(0xD0010000));
  DeleteKernelStack(top);
  EXPECT_FALSE(IsCommitted(0xD0010000));
  // The freed block includes its guard, so a stack of the same rounded size fits there and gets
  // the same top.
  EXPECT_EQ(CreateKernelStack(0x10000), top);
  // The stack alone would fill the pool, leaving no room for the guard.
  EXPECT_EQ(CreateKernelStack(0x10000000), 0u);
  EXPECT_EQ(CreateKernelStack(0xFFFFFFFF), 0u);
}

TEST(KernelStacksDeathTest, GuardIsInaccessible) {
  ASSERT_TRUE(Reserve());
  uint32_t top = CreateKernelStack(0x3000);
  uint32_t limit = top - 0x10000;
  EXPECT_EQ(Peek(limit), 0);
  // The read happens in a child process. SIGSEGV is set back to its default action first, so that
  // no installed handler turns the fault into another kind of exit.
  EXPECT_EXIT((std::signal(SIGSEGV, SIG_DFL), Peek(limit - 1)), ::testing::KilledBySignal(SIGSEGV),
              "");
}

TEST_F(UserRegion, SizesAndStatistics) {
  // Only the image's pages are committed so far.
  MemoryStatistics stats = Statistics();
  EXPECT_EQ(stats.total_pages, 0x4000u);
  // The image's region, 0x10000 to 0x380000, is 0x370 pages; the reserved megabyte adds none.
  EXPECT_EQ(stats.committed_virtual_pages, 0x370u);
  EXPECT_EQ(stats.available_pages, 0x4000u - 0x370u);
  EXPECT_EQ(stats.contiguous_pages, 0u);
  EXPECT_EQ(stats.system_pages, 0u);
  EXPECT_EQ(AllocationSize(0x10000), 0x370000u);
  EXPECT_EQ(AllocationSize(0x37FFFF), 1u);
  EXPECT_EQ(AllocationSize(0x380000), 0u);

  AllocateContiguous(Base(), 0x3000, 0, 0xFFFFFFFF, 0);
  AllocateSystem(Base(), 0x800, 0);
  AllocateSystem(Base(), 0x800, 0);
  AllocateSystem(Base(), 0x10, 0);  // sizes are summed before dividing
  stats = Statistics();
  EXPECT_EQ(stats.contiguous_pages, 3u);
  // 0x800 + 0x800 + 0x10 is 0x1010 bytes, one whole page. With the three contiguous pages that
  // makes the 4 taken off below.
  EXPECT_EQ(stats.system_pages, 1u);
  EXPECT_EQ(stats.available_pages, 0x4000u - 0x370u - 4u);

  // Enough committed to pass the total: none available.
  uint32_t base = 0;
  // 64 MB is 0x4000 pages, the whole total, and the image's pages come on top, so an unclamped
  // subtraction would wrap.
  uint32_t size = 0x4000000;
  ASSERT_EQ(AllocateVirtual(base, size, kMemReserve | kMemCommit, kPageReadWrite), 0u);
  EXPECT_EQ(Statistics().available_pages, 0u);
}

}  // namespace
}  // namespace qv::memory::allocators_test
