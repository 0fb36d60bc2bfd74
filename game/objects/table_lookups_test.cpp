// The object table's lookups: objects and clips by name in list order, the empty name that
// walks nothing, counts, handles by model, the cache's last entry, unsigned clip handles,
// the list step at the end node, the probe's counter and the n-th other object of a name.

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::table_lookups_test {
namespace {

using testing::GuestAssertion;
using testing::TableFixture;

constexpr u32 kFindByName = sym::game::ObjectTableFindByName.address;
constexpr u32 kFindHandleByName = sym::game::ObjectTableFindHandleByName.address;
constexpr u32 kHandleByName = sym::game::ObjectTableHandleByName.address;
constexpr u32 kCountByName = sym::game::ObjectTableCountByName.address;
constexpr u32 kClipHandleByName = sym::game::ObjectTableClipHandleByName.address;

using TableLookups = TableFixture;

// The objects are listed in the order they are added, so n = 0, 1, 2 must give a, b, c. The tree
// between the first two rocks fails the comparison and must not use up an index.
TEST_F(TableLookups, NameLookupsGiveTheMatchesInListOrderAndNothingPastThem) {
  const u32 a = AddObject("rock", 0x2000002);
  AddObject("tree", 0x2000004);
  const u32 b = AddObject("rock", 0x2000006);
  const u32 c = AddObject("rock", 0x2000008);
  // ObjectTableHandleByName compares the second name, a field apart from the one AddObject was
  // given, so it has to be filled for the three rocks.
  for (const u32 o : {a, b, c}) SetText(O(o).second_name().Address(), "rock");
  AddClip("a.anm", "rock", 0x2800002);
  AddClip("b.anm", "rock", 0x2800004);
  const u32 name = PlantText("rock");
  const u32 expected[] = {a, b, c};
  for (u32 n = 0; n < 3; ++n) {
    EXPECT_EQ(CallThiscall(kFindByName, table, name, n), expected[n]) << n;
    EXPECT_EQ(CallThiscall(kFindHandleByName, table, name, n), u32{O(expected[n]).handle()});
    EXPECT_EQ(CallThiscall(kHandleByName, table, name, n), u32{O(expected[n]).handle()});
  }
  // The three matches have indices 0 to 2, so 3 is the first one past them. A lookup that gives an
  // object misses with 0, one that gives a handle misses with kNoHandle.
  EXPECT_EQ(CallThiscall(kFindByName, table, name, 3u), 0u);
  EXPECT_EQ(CallThiscall(kFindHandleByName, table, name, 3u), kNoHandle);
  EXPECT_EQ(CallThiscall(kHandleByName, table, name, 3u), kNoHandle);
  EXPECT_EQ(CallThiscall(kCountByName, table, name), 3u);
  // The clips match by their name, not by the file names a.anm and b.anm; index 1 is therefore the
  // second clip.
  EXPECT_EQ(CallThiscall(kClipHandleByName, table, name, 1u), 0x2800004u);
  EXPECT_EQ(CallThiscall(kClipHandleByName, table, name, 2u), kNoHandle);
}

// The elements planted here would match an empty name at index 0, so a lookup that walked the list
// would return one of them. The count has no early return for an empty name, and asserts on a null
// one.
TEST_F(TableLookups, AnEmptyOrNullNameWalksNothingWhileTheCountCountsEmptyNames) {
  AddObject("", 0x2000002);
  AddObject("", 0x2000004);
  AddClip("", "", 0x2800002);
  const u32 empty = PlantText("");
  for (const u32 name : {empty, 0u}) {
    // Reset for each name, so that the check at the end of the round covers these five lookups
    // alone.
    compare_calls = 0;
    EXPECT_EQ(CallThiscall(kFindByName, table, name, 0u), 0u);
    EXPECT_EQ(CallThiscall(kFindHandleByName, table, name, 0u), kNoHandle);
    EXPECT_EQ(CallThiscall(kHandleByName, table, name, 0u), kNoHandle);
    EXPECT_EQ(CallThiscall(kClipHandleByName, table, name, 0u), kNoHandle);
    EXPECT_EQ(CallThiscall(sym::game::ObjectTableFindClipByFileName.address, table, name, 0u), 0u);
    EXPECT_EQ(compare_calls, 0u);
  }
  // The two objects are counted; the clip with the empty name is in the other list and is not.
  EXPECT_EQ(CallThiscall(kCountByName, table, empty), 2u);
  EXPECT_THROW(CallThiscall(kCountByName, table, 0u), GuestAssertion);
}

TEST_F(TableLookups, AnEmptyListAsksNoNodeForItsPayload) {
  // The node accessor asserts on an empty list: none of these may reach it.
  const u32 name = PlantText("rock");
  EXPECT_EQ(CallThiscall(kFindByName, table, name, 0u), 0u);
  EXPECT_EQ(CallThiscall(kCountByName, table, name), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableHandleByModel.address, table, 0x7000u), kNoHandle);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableClipFromHandle.address, table, 0x2800002u), 0u);
  // Both highest-handle lookups give 0 for an empty list, not kNoHandle. ObjectTableRead hands
  // that result straight to IdAllocatorRaise.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableMaxClipHandle.address, table), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableHighestHandle.address, table), 0u);
  const u32 list = T().objects().Address();
  // The end node has no payload. Asking for it directly shows that the assertion is armed, and so
  // that the calls above did not get this far.
  EXPECT_THROW(
      CallThiscall(sym::game::ObjectListNodeObject.address, list, u32{T().objects().end()}),
      GuestAssertion);
}

TEST_F(TableLookups, ByModelAndByHandleTakeTheFirstMatch) {
  AddObject("a", 0x2000002, 0x7000);
  AddObject("b", 0x2000004, 0x7100);
  AddObject("c", 0x2000006, 0x7100);
  const u32 clip = AddClip("x.anm", "x", 0x2800004);
  // Objects b and c share model 0x7100; b comes first in the list, so its handle is the answer.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableHandleByModel.address, table, 0x7100u), 0x2000004u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableHandleByModel.address, table, 0x7200u), kNoHandle);
  // A null model breaks a precondition and asserts, while an unknown one such as 0x7200 is an
  // ordinary miss.
  EXPECT_THROW(CallThiscall(sym::game::ObjectTableHandleByModel.address, table, 0u),
               GuestAssertion);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableClipFromHandle.address, table, 0x2800004u), clip);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableClipFromHandle.address, table, kNoHandle), 0u);
  // Just the objects count here: the clip's 0x2800004 is larger but must not be the answer.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableHighestHandle.address, table), 0x2000006u);
}

// Read as signed, 0x80000002 is negative and 0x2800002 would win. The largest stands in the
// middle, so taking the first or the last clip would fail as well.
TEST_F(TableLookups, TheLargestClipHandleIsTakenUnsigned) {
  AddClip("a.anm", "a", 0x10);
  AddClip("b.anm", "b", 0x80000002);
  AddClip("c.anm", "c", 0x2800002);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableMaxClipHandle.address, table), 0x80000002u);
}

TEST_F(TableLookups, TheCacheReadsItsLastEntryAndNothingBeyond) {
  const u32 cache = T().cache().Address();
  T().cache()[1023] = 0x5150;
  // The marker makes a read past the end visible: without the range check, index 1024 would give
  // 0x6160 instead of 0.
  E().Store<u32>(cache + 4 * 1024, 0x6160);  // the word after the cache
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableCacheGet.address, cache, 1023u), 0x5150u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableCacheGet.address, cache, 1024u), 0u);
  // This index is -1 when read as signed and would pass a signed check against 1023; times 4 it
  // wraps to the word before the cache.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableCacheGet.address, cache, 0xFFFFFFFFu), 0u);
}

// With one object, a step from its node reaches the end node, and a further step must stay there.
// A null node is not taken for the end and asserts.
TEST_F(TableLookups, TheListStepStaysOnTheEndNode) {
  AddObject("a", 0x2000002);
  const ObjectList list = T().objects();
  const u32 advance = sym::game::ObjectListAdvance.address;
  EXPECT_EQ(CallThiscall(advance, list.Address(), u32{list.first()}), u32{list.end()});
  EXPECT_EQ(CallThiscall(advance, list.Address(), u32{list.end()}), u32{list.end()});
  EXPECT_THROW(CallThiscall(advance, list.Address(), 0u), GuestAssertion);
  // The end node is not counted.
  EXPECT_EQ(CallThiscall(sym::game::ObjectListCount.address, list.Address()), 1u);
}

// The argument has no say in the result: the last call passes 0 and still succeeds, because
// kProbeHandle is then in the table. A hit returns the counter after its increase, 42 from 41, and
// a miss leaves it alone.
TEST_F(TableLookups, TheProbeCountsOnlyWhenItsFixedHandleResolves) {
  E().Store<u32>(kProbeCounter, 41);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableProbeHandle.address, table, 0x2000002u), 0u);
  EXPECT_EQ(E().Load<u32>(kProbeCounter), 41u);
  AddObject("probe", kProbeHandle);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableProbeHandle.address, table, 0u), 42u);
  EXPECT_EQ(E().Load<u32>(kProbeCounter), 42u);
}

// The source stands between two other rocks and must not use up an index, so n = 0 gives the first
// rock and n = 1 the third. With n = 2 nothing is left.
TEST_F(TableLookups, FindSameModelSkipsTheObjectOfTheHandleAndCountsTheOthers) {
  const u32 first = AddObject("rock", 0x2000002);
  const u32 source = AddObject("rock", 0x2000004);
  const u32 third = AddObject("rock", 0x2000006);
  AddObject("tree", 0x2000008);
  const u32 find = sym::game::ObjectTableFindSameModel.address;
  EXPECT_EQ(CallThiscall(find, table, u32{O(source).handle()}, 0u), first);
  EXPECT_EQ(CallThiscall(find, table, u32{O(source).handle()}, 1u), third);
  EXPECT_EQ(CallThiscall(find, table, u32{O(source).handle()}, 2u), 0u);
  // The tree is found by its handle but has no other object to match it.
  EXPECT_EQ(CallThiscall(find, table, 0x2000008u, 0u), 0u);
  EXPECT_EQ(CallThiscall(find, table, 0x2000100u, 0u), 0u) << "a handle of no object";
}

// Two clips share the file name, so n = 1 must pass over the first. The first clip's name, "a", is
// no file name and finds nothing.
TEST_F(TableLookups, FindClipByFileNameComparesTheFileName) {
  AddClip("walk.anm", "a", 0x2800002);
  const u32 second = AddClip("walk.anm", "b", 0x2800004);
  const u32 find = sym::game::ObjectTableFindClipByFileName.address;
  EXPECT_EQ(CallThiscall(find, table, PlantText("walk.anm"), 1u), second);
  EXPECT_EQ(CallThiscall(find, table, PlantText("a"), 0u), 0u);
}

// As signed numbers 0xFFFFFFFF would be -1, and both answers would be swapped.
TEST_F(TableLookups, MinAndMaxAreUnsigned) {
  EXPECT_EQ(CallCdecl(sym::game::MinUnsigned.address, 0xFFFFFFFFu, 3u), 3u);
  EXPECT_EQ(CallCdecl(sym::game::MaxUnsigned.address, 3u, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qv::game::table_lookups_test
