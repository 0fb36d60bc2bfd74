/*
 * Recomputes the expected hashes by hand, with a copy of the multiplier, and compares them with
 * what the functions return for guest memory, the running executable and small files. A change to
 * the seed, the multiplier or the word order therefore fails here.
 */
#include "netplay/lockstep_hash.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::netplay::lockstep_hash_test {
namespace {

constexpr uint64_t kPrime = 0x100000001b3;

class MemoryHash : public qv::testing::GuestFixture {};

// Slice 0 starts at page 16; the fixture's own pages lie in later slices.
TEST_F(MemoryHash, CoversTheCommittedPagesOfItsSliceOnly) {
  const uint64_t empty = HashGuestMemorySlice(0, kHashSeed);
  EXPECT_EQ(empty, kHashSeed);  // nothing committed there

  ASSERT_TRUE(memory::Commit(16 * 4096, 4096));
  std::memset(mem + 16 * 4096, 0, 4096);
  const uint64_t word = 0x0102030405060708;
  std::memcpy(mem + 16 * 4096, &word, 8);
  // The page holds 512 words: this one, then 511 zero words that only multiply.
  uint64_t expected = (kHashSeed ^ word) * kPrime;
  for (int i = 1; i < 512; ++i) expected = expected * kPrime;  // XOR with zero words
  EXPECT_EQ(HashGuestMemorySlice(0, kHashSeed), expected);
  EXPECT_EQ(HashGuestMemorySlice(60, kHashSeed), expected);  // slices wrap at 60
  // Slice 1 starts at page 289, so the word on page 16 does not reach it.
  EXPECT_EQ(HashGuestMemorySlice(1, kHashSeed), kHashSeed);

  // The last slice stops at page 16383.
  ASSERT_TRUE(memory::Commit(16384 * 4096, 4096));
  // Without the stop, slice 59 would run on to page 16395 and take in this word.
  std::memcpy(mem + 16384 * 4096, &word, 8);
  EXPECT_EQ(HashGuestMemorySlice(59, kHashSeed), kHashSeed);
}

TEST(BuildIdentity, HashesTheProgramOnce) {
  // HashFile answers the seed when it cannot open a file, so any other value shows that the
  // executable was read.
  EXPECT_NE(BuildId(), kHashSeed);
  EXPECT_EQ(BuildId(), BuildId());
  EXPECT_EQ(RunningBuildId(), BuildId());
  EXPECT_EQ(HashFile(platform::ExecutablePath()), BuildId());
}

TEST(BuildIdentity, HashesWholeWordsOfAFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("qv_build_id_" + std::to_string(platform::CurrentProcessId()));
  // The process id in the name keeps test runs at the same time out of each other's folder.
  std::filesystem::create_directories(folder);
  auto write = [&folder](const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is hashed.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
  };
  const std::string words =
      "\x01\x02\x03\x04\x05\x06\x07\x08"
      "ABCDEFGH";
  uint64_t first;
  uint64_t second;
  std::memcpy(&first, words.data(), 8);
  std::memcpy(&second, words.data() + 8, 8);
  const uint64_t expected = (((kHashSeed ^ first) * kPrime) ^ second) * kPrime;
  // The 17th byte is past the last whole word: it does not count.
  EXPECT_EQ(HashFile(write("seventeen", words + "x")), expected);
  EXPECT_EQ(HashFile(write("other_tail", words + "y")), expected);
  // The seed is spelled out here so that changing kHashSeed is noticed.
  EXPECT_EQ(HashFile(write("empty", "")), 0x14650fb0739d0383u);
  EXPECT_EQ(HashFile(folder / "missing"), 0x14650fb0739d0383u);

  // Words stay whole across the 1 MiB blocks.
  std::string big(3 << 19, '\0');
  // At 1.5 MiB the file takes one full block and a half one. i * 31 alone repeats every 256 bytes;
  // the shifted term alters the pattern every 2 KiB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 11));
  uint64_t hash = kHashSeed;
  for (size_t at = 0; at + 8 <= big.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, big.data() + at, 8);
    hash = (hash ^ word) * kPrime;
  }
  EXPECT_EQ(HashFile(write("big", big)), hash);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv::netplay::lockstep_hash_test
