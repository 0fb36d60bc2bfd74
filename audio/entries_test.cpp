/*
 * Runs the DirectSound replacements through the shared kEntries list, first as rows of the
 * dispatch table, then by calling them. Arguments are 32-bit words and results come back through
 * addresses in mem, so a test plants or allocates a place, passes its address and loads from it
 * after the call. The fixture supplies the calls, the memory and the row lookups; the last three
 * tests look at single entries more closely.
 */
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "audio/direct_sound.h"
#include "audio/testing/dsound_fixture.h"

namespace qv::dsound::entries_test {
namespace {

using testing::kEntries;
using testing::On;
using EntryTableTest = testing::DsoundFixture;

constexpr uint32_t kUnknownHandle = 0x00E7F000;

TEST_F(EntryTableTest, EveryEntryIsOneReplacementRowWithItsNameAndPops) {
  std::set<uint32_t> addresses;
  for (const auto& c : kEntries) {
    SCOPED_TRACE(c.name);
    addresses.insert(c.address);
    const auto rows = dispatch::RegisteredRows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const dispatch::Row& r) { return r.address == c.address; }),
              1);
    const dispatch::Row& row = RowAt(c.address);
    EXPECT_EQ(std::string(row.name), c.name);
    EXPECT_EQ(row.shape.convention, Convention::kStdcall);
    EXPECT_EQ(row.shape.entry, Entry::kRuntime);
    // A stdcall entry removes its return address and its arguments, 4 bytes each: three words give
    // 4 + 12 = 16.
    EXPECT_EQ(row.shape.PopBytes(), 4 + 4 * c.words);
  }
  // The set drops repeats, so 97 also proves that no two entries share an address.
  EXPECT_EQ(addresses.size(), 97u);
}

TEST_F(EntryTableTest, TheListedEntriesAreExactlyTheReplacedExports) {
  std::set<uint32_t> listed;
  for (const auto& c : kEntries) {
    if (c.listed) listed.insert(c.address);
  }
  const auto replaced = ReplacedExports();
  // Counted apart from the comparison below, since a repeated export would vanish in the set.
  EXPECT_EQ(replaced.size(), 75u);
  EXPECT_EQ(std::set<uint32_t>(replaced.begin(), replaced.end()), listed);
}

// Each entry as the game calls it, on a fresh voice and on an unknown handle: eax and esp
// (the fixture checks esp against the row's shape). Nothing is counted without DSOUND_STATS.
TEST_F(EntryTableTest, EachAnswersAKnownVoiceAndAnUnknownHandle) {
  const uint32_t object_out = PlantWords({0});
  ASSERT_EQ(Call(testing::kDirectSoundCreate, {0, object_out, 0}), 0u);
  const uint32_t object = Load<uint32_t>(mem, object_out);
  for (const auto& c : kEntries) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = ArgumentsFor(c, object);
    EXPECT_EQ(Call(c.address, words), c.known_eax);
    // For the others the first word is the handle, which is swapped for the unknown one.
    if (c.on == On::kNone) continue;
    words[0] = kUnknownHandle;
    EXPECT_EQ(Call(c.address, words), c.unknown_eax);
  }
  const std::lock_guard lock(StateMutex());
  EXPECT_TRUE(CallStats().empty());
}

TEST_F(EntryTableTest, TwoDirectSoundCreatesGiveOneObject) {
  const uint32_t first = PlantWords({0});
  const uint32_t second = PlantWords({0});
  Call(testing::kDirectSoundCreate, {0, first, 0});
  Call(testing::kDirectSoundCreate, {0, second, 0});
  EXPECT_NE(Load<uint32_t>(mem, first), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, first), Load<uint32_t>(mem, second));
  EXPECT_TRUE(Started());
}

TEST_F(EntryTableTest, GetTimeCountsHundredNanosecondsOfTheSteadyClock) {
  const uint32_t out = Allocate(8);
  Call(testing::kGetTime, {0, out});
  const uint64_t first = Load<uint64_t>(mem, out);
  // Read after the first GetTime, so at least 2,000,000 ns lie between the two calls: 20,000 units
  // of 100 ns.
  const int64_t before = SteadyNanoseconds();
  while (SteadyNanoseconds() - before < 2'000'000) {
  }
  Call(testing::kGetTime, {0, out});
  EXPECT_GE(Load<uint64_t>(mem, out) - first, 20'000u);
  Call(testing::kGetTime, {0, 0});  // 0 is skipped
}

TEST_F(EntryTableTest, GetSpeakerConfigAnswersStereo) {
  // Starts as all ones, so the 0 read back must have been written by the call.
  const uint32_t out = PlantWords({0xFFFFFFFF});
  EXPECT_EQ(Call(testing::kGetSpeakerConfig, {0, out}), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, out), 0u);
}

}  // namespace
}  // namespace qv::dsound::entries_test
