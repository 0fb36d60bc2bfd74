#include "gpu/core/guest_range.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace qv::gpu::guest_range_test {
namespace {

TEST(GuestRangeCommitted, TakesOnlyCommittedPagesInsideTheSpace) {
  ASSERT_TRUE(memory::Reserve());
  ASSERT_TRUE(memory::Commit(0x10000000, 0x2000));
  memory::Decommit(0x10002000, memory::kPageSize);
  EXPECT_TRUE(GuestRangeCommitted(0x10000000, 0x2000));
  EXPECT_FALSE(GuestRangeCommitted(0x10000001, 0x2000));
  EXPECT_TRUE(GuestRangeCommitted(0x10002000, 0));
  // The physical views always count, but not past their end.
  EXPECT_TRUE(GuestRangeCommitted(0x80000000, memory::kPhysicalSize));
  EXPECT_FALSE(GuestRangeCommitted(0x80000000, memory::kPhysicalSize + 1));
  EXPECT_FALSE(GuestRangeCommitted(0x84FFF000, 0xF0000010 - 0x84FFF000));  // view to view
  // Nothing reaches past 4 GB.
  EXPECT_FALSE(GuestRangeCommitted(0xFFFFFFFF, 2));
  EXPECT_FALSE(GuestRangeCommitted(0, 0x100000001));
}

}  // namespace
}  // namespace qv::gpu::guest_range_test
