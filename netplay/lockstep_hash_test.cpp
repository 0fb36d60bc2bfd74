#include "netplay/lockstep_hash.h"

#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::netplay {
namespace {

constexpr uint64_t kPrime = 0x100000001b3;

class MemoryHash : public testing::GuestFixture {};

// Slice 0 starts at page 16; the fixture's own pages lie in later slices.
TEST_F(MemoryHash, CoversTheCommittedPagesOfItsSliceOnly) {
  const uint64_t empty = HashGuestMemorySlice(0, kHashSeed);
  EXPECT_EQ(empty, kHashSeed);  // nothing committed there

  ASSERT_TRUE(memory::Commit(16 * 4096, 4096));
  std::memset(mem + 16 * 4096, 0, 4096);
  const uint64_t word = 0x0102030405060708;
  std::memcpy(mem + 16 * 4096, &word, 8);
  uint64_t expected = (kHashSeed ^ word) * kPrime;
  for (int i = 1; i < 512; ++i) expected = expected * kPrime;  // XOR with zero words
  EXPECT_EQ(HashGuestMemorySlice(0, kHashSeed), expected);
  EXPECT_EQ(HashGuestMemorySlice(60, kHashSeed), expected);  // slices wrap at 60
  EXPECT_EQ(HashGuestMemorySlice(1, kHashSeed), kHashSeed);

  // The last slice stops at page 16383.
  ASSERT_TRUE(memory::Commit(16384 * 4096, 4096));
  std::memcpy(mem + 16384 * 4096, &word, 8);
  EXPECT_EQ(HashGuestMemorySlice(59, kHashSeed), kHashSeed);
}

TEST(BuildId, HashesTheProgramOnce) {
  EXPECT_NE(BuildId(), kHashSeed);
  EXPECT_EQ(BuildId(), BuildId());
}

}  // namespace
}  // namespace qv::netplay
