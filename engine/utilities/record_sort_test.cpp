#include "engine/utilities/record_sort.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/pipeline_layout.h"
#include "runtime/memory.h"
#include "symbols/engine/utilities.h"

namespace qv::record_sort_test {
namespace {

class RecordSorts : public testing::PipelineFixture {
 protected:
  // Records of three words {key, index, key ^ index}: the second word tells who moved.
  uint32_t Plant(const std::vector<uint32_t>& keys) {
    const uint32_t array = Allocate(12 * static_cast<uint32_t>(keys.size() + 1));
    Fill(array, keys);
    return array;
  }
  void Fill(uint32_t array, const std::vector<uint32_t>& keys) {
    for (uint32_t i = 0; i < keys.size(); ++i) {
      env().Store<u32>(array + 12 * i, keys[i]);
      env().Store<u32>(array + 12 * i + 4, i);
      env().Store<u32>(array + 12 * i + 8, keys[i] ^ i);
    }
  }
  std::vector<uint32_t> Word(uint32_t array, size_t n, uint32_t word) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(env().Load<u32>(array + 12 * i + 4 * word));
    return out;
  }
  void Sort(const char* name, uint32_t array, uint32_t count, uint32_t stride, uint32_t offset,
            uint32_t minimum, uint32_t maximum) {
    Call(name, {array, count, stride, offset, minimum, maximum});
  }
};

using SortRecordsByKey = RecordSorts;
using SortRecordsBySelection = RecordSorts;
using HighestBitIndex = RecordSorts;

TEST_F(SortRecordsByKey, SortsRandomArraysLikeTheHostAndKeepsRecordsWhole) {
  std::mt19937 random(7);
  for (const uint32_t n : {0u, 1u, 2u, 5u, 6u, 7u, 40u, 1000u}) {
    for (const uint32_t maximum : {0xFFFFFFFFu, 255u}) {
      std::vector<uint32_t> keys(n);
      for (uint32_t& k : keys) k = static_cast<uint32_t>(random()) % (uint64_t{maximum} + 1);
      for (const char* name : {"game::SortRecordsByKey", "game::SortRecordsBySelection"}) {
        const uint32_t array = Plant(keys);
        Sort(name, array, n, 12, 0, 0, maximum);
        std::vector<uint32_t> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Word(array, n, 0), expected) << name << " " << n;
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t key = env().Load<u32>(array + 12 * i);
          const uint32_t from = env().Load<u32>(array + 12 * i + 4);
          EXPECT_EQ(keys.at(from), key);
          EXPECT_EQ(env().Load<u32>(array + 12 * i + 8), key ^ from);
        }
      }
    }
  }
}

// The insertion pass keeps equal keys in the order the earlier steps leave them, so the
// final order of the records tells what the radix pass and the sentinel step moved.
TEST_F(SortRecordsByKey, EqualKeysEndInTheOrderTheEarlierStepsLeaveThem) {
  const struct {
    const char* what;
    std::vector<uint32_t> keys;
    uint32_t maximum;
    std::vector<uint32_t> order;
  } cases[] = {
      // The radix pass moves nothing; the sentinel step exchanges records 0 and 4.
      {"all equal", std::vector<uint32_t>(8, 5), 10, {4, 1, 2, 3, 0, 5, 6, 7}},
      // Bit 4 splits the twelve into two runs of six (positions 1 and 11, 2 and 8, 5 and 7
      // exchanged); bit 2 splits the lower run into five and one (3 and 5) and the upper
      // one, taken from the stack, into one and five (6 and 9); runs of five go no further.
      // The sentinel step then exchanges records 0 and 4.
      {"runs of six split, of five kept",
       {0, 6, 7, 2, 0, 6, 6, 0, 1, 5, 7, 0},
       7,
       {4, 11, 7, 0, 8, 3, 9, 5, 6, 1, 2, 10}},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<uint32_t>(c.keys.size());
    const uint32_t array = Plant(c.keys);
    Sort("game::SortRecordsByKey", array, n, 12, 0, 0, c.maximum);
    EXPECT_EQ(Word(array, n, 1), c.order) << c.what;
  }
}

TEST_F(SortRecordsByKey, RefusedArgumentsMoveNothing) {
  const std::vector<uint32_t> keys = {9, 3, 7, 1, 0, 8, 2};
  const struct {
    uint32_t stride, offset, minimum, maximum;
    bool sorts;
  } cases[] = {
      {12, 8, 0, 0xFFFFFFFF, true},   // the key in the last word
      {12, 9, 0, 0xFFFFFFFF, false},  // key offset + 4 past the stride
      {12, 0, 5, 5, false},           // minimum equal to maximum
      {12, 0, 6, 5, false},
  };
  for (const auto& c : cases) {
    const uint32_t array = Plant(keys);
    for (uint32_t i = 0; i < keys.size(); ++i) env().Store<u32>(array + 12 * i + 8, keys[i]);
    Sort("game::SortRecordsByKey", array, 7, c.stride, c.offset, c.minimum, c.maximum);
    const std::vector<uint32_t> order = Word(array, 7, 1);
    if (c.sorts) {
      EXPECT_EQ(order, (std::vector<uint32_t>{4, 3, 6, 1, 2, 5, 0}));
    } else {
      EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6})) << c.offset;
    }
  }
  // A null array: records planted at guest 0 stay where they are.
  ASSERT_TRUE(memory::Commit(0, 12 * 7));
  Fill(0, keys);
  Sort("game::SortRecordsByKey", 0, 7, 12, 0, 0, 9);
  EXPECT_EQ(Word(0, 7, 1), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SortRecordsByKey, TopAndBottomKeysOfTheFullRange) {
  const uint32_t array = Plant({0xFFFFFFFF, 0, 0x80000000, 0x7FFFFFFF, 1, 0xFFFFFFFE, 0});
  Sort("game::SortRecordsByKey", array, 7, 12, 0, 0, 0xFFFFFFFF);
  EXPECT_EQ(Word(array, 7, 0),
            (std::vector<uint32_t>{0, 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF}));
}

TEST_F(HighestBitIndex, GivesTheIndexOfTheTopBitAndMinusOneForZero) {
  const struct {
    uint32_t value;
    int32_t index;
  } cases[] = {{0, -1}, {1, 0}, {5, 2}, {0x80000000, 31}, {0xFFFFFFFF, 31}};
  for (const auto& c : cases) {
    ctx.ecx = c.value;
    EXPECT_EQ(static_cast<int32_t>(CallSymbol(sym::game::HighestBitIndex.address, {}).eax),
              c.index);
  }
  EXPECT_EQ(Call("game::ImmediateNodeDefinition", {}), 0x2E2BB8u);
}

}  // namespace
}  // namespace qv::record_sort_test
