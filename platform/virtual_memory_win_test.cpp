#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/virtual_memory.h"

namespace qv::platform::virtual_memory_win_test {
namespace {

// Windows places views and reservations on 64 KiB boundaries.
constexpr size_t kPage = 0x10000;
constexpr size_t kViewSize = 4 * kPage;

// A reservation with one view in its middle: commits and decommits that cross the view's
// edges are split there, and the view itself is always accessible.
TEST(VirtualMemoryWin, RangesAcrossAViewAreSplitAtItsEdges) {
  const int section = CreateSection(kViewSize);
  ASSERT_GE(section, 0);
  uint8_t* base = ReserveAddressSpace(0, 16 * kPage);
  ASSERT_NE(base, nullptr);
  uint8_t* view = base + 6 * kPage;
  ASSERT_TRUE(MapSectionAt(section, view, kViewSize));
  view[0] = 0x5A;

  // Two pages before the view, the view, two after.
  ASSERT_TRUE(CommitPages(base + 4 * kPage, 8 * kPage));
  base[4 * kPage] = 1;
  base[11 * kPage] = 2;
  EXPECT_EQ(view[0], 0x5A);
  ASSERT_TRUE(CommitPages(base + 4 * kPage, kPage));
  EXPECT_EQ(base[4 * kPage], 1) << "committing again keeps the contents";

  DecommitPages(base + 4 * kPage, 8 * kPage);
  EXPECT_EQ(view[0], 0x5A) << "a decommit leaves the view alone";
  ASSERT_TRUE(CommitPages(base + 4 * kPage, 8 * kPage));
  EXPECT_EQ(base[4 * kPage], 0);
  EXPECT_EQ(base[11 * kPage], 0);

  // A second view in the piece after the first.
  ASSERT_TRUE(MapSectionAt(section, base + 12 * kPage, kViewSize));
  EXPECT_EQ(base[12 * kPage], 0x5A) << "both views show the one section";
  EXPECT_FALSE(MapSectionAt(section, base + 13 * kPage, kViewSize)) << "not over a view";
  ReleaseAddressSpace(base, 16 * kPage);

  // Everything was given back: the same space reserves again.
  uint8_t* again = ReserveAddressSpace(reinterpret_cast<uintptr_t>(base), 16 * kPage);
  EXPECT_EQ(again, base);
  if (again != nullptr) ReleaseAddressSpace(again, 16 * kPage);
}

TEST(VirtualMemoryWin, CommitOutsideAnyReservationFails) {
  uint8_t* base = ReserveAddressSpace(0, 4 * kPage);
  ASSERT_NE(base, nullptr);
  ReleaseAddressSpace(base, 4 * kPage);
  EXPECT_FALSE(CommitPages(base, kPage));
  EXPECT_FALSE(MapSectionAt(-1, base, kPage));
}

}  // namespace
}  // namespace qv::platform::virtual_memory_win_test
