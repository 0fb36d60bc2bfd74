// Child lists, flag words and the record-group queries, on records planted with a
// pattern where a stray write would show.

#include "game/common/child_lists.h"

#include <gtest/gtest.h>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::child_lists_test {
namespace {

using testing::Fake;
using testing::GameFixture;

using ChildLists = GameFixture;

// The twelve case labels, planted in the jump table in reverse order, so that a group
// reaching a case by its position instead of the word fails.
constexpr u32 kFlagLabels[] = {0x10B456, 0x10B47D, 0x10B4B4, 0x10B4EE, 0x10B525, 0x10B55C,
                               0x10B593, 0x10B5CA, 0x10B601, 0x10B638, 0x10B66C, 0x10B6A6};

TEST_F(ChildLists, ChildListFirstNextAndFindById) {
  Env g = env();
  const u32 parent = Allocate(0x1A4);
  const u32 entry_find = sym::game::ChildListFindById.address;
  // Nothing has been planted in the parent yet, so this relies on fresh memory reading as 0, as
  // does the end of the list at c.
  EXPECT_EQ(CallThiscall(entry_find, parent, 5), 0u) << "an empty list";
  // 0xF4 bytes reach just past the link at 0xF0; the id is the first word.
  const u32 a = Allocate(0xF4);
  const u32 b = Allocate(0xF4);
  const u32 c = Allocate(0xF4);
  g.Store<u32>(parent + 0x1A0, a);
  g.Store<u32>(a, 4);
  g.Store<u32>(a + 0xF0, b);
  g.Store<u32>(b, 5);
  g.Store<u32>(b + 0xF0, c);
  g.Store<u32>(c, 5);
  EXPECT_EQ(CallThiscall(sym::game::ChildListFirst.address, parent), a);
  // The parent argument is a junk address, which shows that only the child is read.
  EXPECT_EQ(CallThiscall(sym::game::ChildListNext.address, 0xF0F0F0F0, a), b);
  EXPECT_EQ(CallThiscall(entry_find, parent, 4), a);
  EXPECT_EQ(CallThiscall(entry_find, parent, 5), b) << "the first of two in list order";
  EXPECT_EQ(CallThiscall(entry_find, parent, 6), 0u);
}

TEST_F(ChildLists, SetFlagGroupThroughTheJumpTable) {
  Env g = env();
  // Group g gets label 11 - g, so group 0 must run the last case and group 11 the first.
  PlantJumpTableAt(0x10B6F2, {kFlagLabels[11], kFlagLabels[10], kFlagLabels[9], kFlagLabels[8],
                              kFlagLabels[7], kFlagLabels[6], kFlagLabels[5], kFlagLabels[4],
                              kFlagLabels[3], kFlagLabels[2], kFlagLabels[1], kFlagLabels[0]});
  // Just large enough for the flag word at 0x12C.
  const u32 self = Allocate(0x130);
  struct Case {
    u32 label;  // the case the group's word names
    u32 on;
    u32 before;
    u32 after;
  };
  // Each case is tried on and off, with bits outside its mask set in places to show what survives.
  // For 0x10B4B4, on turns 0x1 into 0x1 | 0x78 = 0x79, and off turns 0x1FF into 0x1FF & 0x87 =
  // 0x87, losing bit 8.
  const Case cases[] = {
      {0x10B456, 1, 0x1234, 0xFFFFFFFF}, {0x10B456, 0, 0x1234, 0},
      {0x10B47D, 1, 0x100, 0x107},       {0x10B47D, 0, 0xFF, 0xF8},
      {0x10B4B4, 1, 0x1, 0x79},          {0x10B4B4, 0, 0x1FF, 0x87},
      {0x10B4B4, 0, 0xFFFFFFFF, 0x87},   {0x10B4EE, 1, 0, 0x1},
      {0x10B4EE, 0, 0xFF, 0xFE},         {0x10B525, 1, 0, 0x2},
      {0x10B525, 0, 0xFF, 0xFD},         {0x10B55C, 1, 0, 0x4},
      {0x10B55C, 0, 0xFF, 0xFB},         {0x10B593, 1, 0, 0x8},
      {0x10B593, 0, 0xFF, 0xF7},         {0x10B5CA, 1, 0, 0x1F},
      {0x10B5CA, 0, 0xFF, 0xEF},         {0x10B601, 1, 0, 0x2F},
      {0x10B601, 0, 0xFF, 0xDF},         {0x10B638, 1, 0, 0x4F},
      {0x10B638, 0, 0xFF, 0xBF},         {0x10B66C, 1, 0x100, 0x18F},
      {0x10B66C, 0, 0xFF, 0x7F},         {0x10B6A6, 1, 0, 0x1FF},
      {0x10B6A6, 0, 0x1FF, 0xFF},
  };
  const u32 entry = sym::game::SetFlagGroup.address;
  for (const Case& c : cases) {
    // Searches the reversed planting for the group that holds this label: 0x10B4B4 is label 2, so
    // the group is 9. Every label in the cases must be among the twelve, or the search would not
    // end.
    u32 group = 0;
    while (kFlagLabels[11 - group] != c.label) ++group;
    SCOPED_TRACE(::testing::Message() << "group " << group << " on " << c.on);
    g.Store<u32>(self + 0x12C, c.before);
    EXPECT_EQ(CallThiscall(entry, self, group, c.on), 1u);
    EXPECT_EQ(g.Load<u32>(self + 0x12C), c.after);
  }
  // The first group past the table and the largest u32 must both leave the word alone.
  for (u32 group : {12u, 0xFFFFFFFFu}) {
    g.Store<u32>(self + 0x12C, 0x5A5A);
    EXPECT_EQ(CallThiscall(entry, self, group, 1), 0u);
    EXPECT_EQ(g.Load<u32>(self + 0x12C), 0x5A5Au);
  }
}

TEST_F(ChildLists, SetFlagGroupWordOfNoCaseReachesCallIndirect) {
  u32 called = 0;
  Fake<u32()> elsewhere([&] {
    ++called;
    return 0x77u;
  });
  // Only group 0's word is planted, and it names the fake instead of a case.
  PlantJumpTableAt(0x10B6F2, {elsewhere.address()});
  const u32 self = Allocate(0x130);
  env().Store<u32>(self + 0x12C, 0x5A);
  // The fake's 0x77 comes back as the result, where a listed case would give 1, and the flag word
  // stays unchanged.
  EXPECT_EQ(CallThiscall(sym::game::SetFlagGroup.address, self, 0, 1), 0x77u);
  EXPECT_EQ(called, 1u);
  EXPECT_EQ(env().Load<u32>(self + 0x12C), 0x5Au);
}

TEST_F(ChildLists, ClearFlagBitSetFlagBit3AndTheFlagQueries) {
  Env g = env();
  // One block serves as several record types at once. It reaches past the kind at 0x728, and the
  // fields used here do not overlap.
  const u32 self = Allocate(0x800);
  g.Store<u32>(self + 0x320, 0xFFFFFFFF);
  CallThiscall<void>(sym::game::ClearFlagBit.address, self, 33);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(self + 0x320), 0xFFFFFFFDu) << "bit 33 clears bit 1";
  CallThiscall<void>(sym::game::ClearFlagBit.address, self, 31);
  // Bit 31 is the highest that needs no wrapping; bit 1 stays clear from the call before.
  EXPECT_EQ(g.Load<u32>(self + 0x320), 0x7FFFFFFDu);

  g.Store<u32>(self + 0x20C, 0xF0);
  // Any nonzero value means on. 0x100 has a zero low byte, so looking at that byte alone would
  // fail.
  CallThiscall<void>(sym::game::SetFlagBit3.address, self, 0x100);
  EXPECT_EQ(g.Load<u32>(self + 0x20C), 0xF8u);
  CallThiscall<void>(sym::game::SetFlagBit3.address, self, 0);
  EXPECT_EQ(g.Load<u32>(self + 0x20C), 0xF0u);

  g.Store<u8>(self + 0x10, 0xA7);
  // The result is a u8, so only the low byte of the returned register is compared.
  EXPECT_EQ(CallThiscall(sym::game::GetFlagByte.address, self) & 0xFF, 0xA7u);

  const u32 arm = sym::game::ArmWhenBothSet.address;
  g.Store<u32>(self + 0x38, 1);
  // The second word is still 0, so nothing is armed.
  EXPECT_EQ(CallThiscall(arm, self), 0u);
  EXPECT_EQ(g.Load<u32>(self + 0x30), 0u);
  g.Store<u32>(self + 0x3C, 2);
  EXPECT_EQ(CallThiscall(arm, self), 1u);
  EXPECT_EQ(g.Load<u32>(self + 0x30), 1u);

  g.Store<u32>(self + 0x728, 13);
  EXPECT_EQ(CallThiscall(sym::game::IsKind13.address, self), 1u);
  // 0x10D has 13 in its low byte, so this passes only when the whole word is compared.
  g.Store<u32>(self + 0x728, 0x10D);
  EXPECT_EQ(CallThiscall(sym::game::IsKind13.address, self), 0u);

  const u32 record = Allocate(0x1C);
  g.Store<u32>(record + 0x18, 4);
  CallCdecl<void>(sym::game::SetIfDifferent.address, record, 9);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g.Load<u32>(record + 0x18), 9u);
}

TEST_F(ChildLists, QueryEntryFlagsWritesOnlyTheSetBits) {
  Env g = env();
  const u32 self = Allocate(0x200);
  const u32 entry = sym::game::QueryEntryFlags.address;
  // Entry 1: bits 0 and 1; entry 2: bit 2 alone.
  g.Store<u8>(self + 0x1BC + 16, 0x3);
  g.Store<u32>(self + 0x1BC + 16 + 8, 0xA1);
  g.Store<u32>(self + 0x1BC + 16 + 12, 0xB1);
  g.Store<u8>(self + 0x1BC + 32, 0x4);
  g.Store<u32>(self + 0x1BC + 32 + 8, 0xA2);
  g.Store<u32>(self + 0x1BC + 32 + 12, 0xB2);
  struct Case {
    // The outputs stand in argument order. Entry 1 has flags 0x3: bit 0 writes the first and bit 1
    // the third, which leaves the second untouched.
    u32 index;
    u32 result;
    u32 outs[5];
  };
  constexpr u32 k = 0xCCCC;  // untouched
  const Case cases[] = {
      {1, 1, {1, k, 1, 0xA1, 0xB1}},
      {2, 1, {k, 1, k, 0xA2, 0xB2}},
      {0, 0, {k, k, k, k, k}},
      {3, 0, {k, k, k, k, k}},
  };
  for (const Case& c : cases) {
    // Fresh words for each case, so an output written by an earlier case cannot hide a missing or
    // stray write.
    const u32 out = PlantWords({k, k, k, k, k});
    EXPECT_EQ(CallThiscall(entry, self, c.index, out, out + 4, out + 8, out + 12, out + 16),
              c.result);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g.Load<u32>(out + 4 * i), c.outs[i]) << c.index << i;
  }
}

TEST_F(ChildLists, CountGroupEntriesAndCountLevelsAbove5) {
  Env g = env();
  const u32 self = Allocate(0x800);
  // Group 1: entries 8 to 15; entries 7 and 16 beside it also set.
  for (u32 i : {7u, 8u, 10u, 15u, 16u}) g.Store<u32>(self + 0x390 + 40 * i, 0x80000000);
  // Entries 8, 10 and 15 count for group 1, while 7 and 16 lie just outside. The planted value has
  // only its top bit set, so a signed test for above 0 would miss it.
  EXPECT_EQ(CallThiscall(sym::game::CountGroupEntries.address, self, 1), 3u);
  EXPECT_EQ(CallThiscall(sym::game::CountGroupEntries.address, self, 0), 1u);
  // The levels above 5 are 6, 8, 7, 6 and 9; the two fives check that the limit itself is
  // excluded.
  const u8 levels[] = {6, 5, 8, 0, 7, 5, 6, 1, 9};
  for (u32 i = 0; i < 9; ++i) g.Store<u8>(self + 0x5B8 + 52 * i, levels[i]);
  g.Store<u8>(self + 0x5B8 + 52 * 9, 200);  // a tenth entry is not counted
  EXPECT_EQ(CallThiscall(sym::game::CountLevelsAbove5.address, self) & 0xFF, 5u);
}

class ListIsBroken : public GameFixture {
 protected:
  // n nodes linked both ways; the header's count n - 1, last and first set.
  void Build(u32 n) {
    Env g = env();
    nodes_.clear();
    // Every build allocates new nodes and rewrites the header, so damage done for one check does
    // not reach the next. n must be at least 1, as the last and first nodes are read below.
    for (u32 i = 0; i < n; ++i) nodes_.push_back(Allocate(12));
    for (u32 i = 0; i < n; ++i) {
      g.Store<u32>(nodes_[i] + 4, i + 1 < n ? nodes_[i + 1] : 0);
      g.Store<u32>(nodes_[i] + 8, i > 0 ? nodes_[i - 1] : 0);
    }
    g.Store<u32>(self_ + 0x14, n - 1);
    g.Store<u32>(self_ + 0x18, nodes_.back());
    g.Store<u32>(self_ + 0x1C, nodes_.front());
  }
  u32 Check() { return CallThiscall(sym::game::ListIsBroken.address, self_); }
  void SetUp() override {
    GameFixture::SetUp();
    self_ = Allocate(0x20);
  }
  u32 self_ = 0;
  std::vector<u32> nodes_;
};

TEST_F(ListIsBroken, ListIsBrokenAnswersForConsistentAndBrokenLists) {
  Env g = env();
  Build(1);
  EXPECT_EQ(Check(), 0u) << "one node";
  Build(3);
  EXPECT_EQ(Check(), 0u) << "three nodes";
  // Three nodes take two steps, so a count equal to the number of nodes is wrong.
  g.Store<u32>(self_ + 0x14, 3);
  EXPECT_EQ(Check(), 1u) << "a wrong count";
  Build(3);
  // The forward walk still ends at the third node, which no longer matches last.
  g.Store<u32>(self_ + 0x18, nodes_[1]);
  EXPECT_EQ(Check(), 1u) << "a wrong last node";
  Build(3);
  // Next links, count and last all agree, so only the backward walk can notice: it stops at the
  // middle node after one step.
  g.Store<u32>(nodes_[1] + 8, 0);
  EXPECT_EQ(Check(), 1u) << "a broken previous link";
  Build(3);
  g.Store<u32>(self_ + 0x1C, 0);
  EXPECT_EQ(Check(), 1u) << "no first node";
}

TEST_F(ListIsBroken, ListIsBrokenFindsACycle) {
  Env g = env();
  Build(3);
  // The walkers start at node 0 and meet there again in the third round, after standing at nodes 1
  // and 2, then 2 and 1.
  g.Store<u32>(nodes_[2] + 4, nodes_[0]);
  EXPECT_EQ(Check(), 1u) << "next links in a cycle";
  Build(3);
  // The forward walk succeeds here, so the cycle is found on the way back.
  g.Store<u32>(nodes_[0] + 8, nodes_[2]);
  EXPECT_EQ(Check(), 1u) << "previous links in a cycle";
  Build(1);
  g.Store<u32>(nodes_[0] + 4, nodes_[0]);
  EXPECT_EQ(Check(), 1u) << "a node linked to itself";
  Build(4);
  // The walk enters this cycle from outside. Slow and fast stand at nodes 1 and 2, then both at
  // node 2, so the start need not be part of the cycle.
  g.Store<u32>(nodes_[3] + 4, nodes_[2]);
  EXPECT_EQ(Check(), 1u) << "a cycle of the last two";
}

}  // namespace
}  // namespace qv::game::child_lists_test
