#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace qv::memory {
namespace {

TEST(GuestMemory, ViewsShareTheirBytesAndCommitKeepsContents) {
  ASSERT_TRUE(Reserve());
  uint8_t* base = GuestBase();
  base[0x80000000u + 0x1234] = 0x5A;
  EXPECT_EQ(base[0xF0000000u + 0x1234], 0x5A);

  ASSERT_TRUE(Commit(0x10000, 0x2000));
  base[0x10000] = 7;
  ASSERT_TRUE(Commit(0x10800, 0x10));
  EXPECT_EQ(base[0x10000], 7);
  Decommit(0x10000, 0x1000);
  EXPECT_FALSE(IsCommitted(0x10000));
  ASSERT_TRUE(Commit(0x10000, 1));
  EXPECT_EQ(base[0x10000], 0);
}

}  // namespace
}  // namespace qv::memory
