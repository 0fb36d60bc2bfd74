// The level's path list through its rows, over real point paths and splines: ids given out
// and reused, the finder's first match, linking and unlinking, removal with its refusals,
// the operations by id and by entry with their answers for missing ids and wrong kinds,
// creation and copies, and the list's life from its initialiser to its deleting destructor.

#include "game/camera/entry_list.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/curve_paths.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_list_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"
#include "symbols/image.h"

namespace qv::game::entry_list_test {
namespace {

using testing::Bits;
using testing::HostPoint;
using testing::OracleVec;
using testing::PathListFixture;

constexpr u32 kId0 = kFirstPathId;
// Fills output buffers before a call, so that a refused operation that writes anything is noticed.
constexpr u32 kUntouched = 0x7F7F7F7F;

// Each point is a position, tilt, roll and parameter. The legs measure 3 and 4, which gives the
// length of 7 expected further down.
const std::vector<HostPoint> kThree = {
    {{0, 0, 0}, 1.0f, 2.0f, 0.0f}, {{3, 0, 0}, 3.0f, 4.0f, 0.5f}, {{3, 4, 0}, 5.0f, 6.0f, 1.0f}};
// Control points for the stored curve path; the tests expect it to report a count of 5 and a
// length of 12.5.
const std::vector<OracleVec> kFive = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}, {6, 3, 0}};

// Shared by all the suites below through aliases, which give each group of tests its own suite
// name without a new class.
class PathList : public PathListFixture {
 protected:
  // The default of 16 words has room for a whole frame; positions use the first three.
  u32 Out(u32 words = 16) {
    const u32 at = Allocate(4 * words);
    for (u32 i = 0; i < words; ++i) env().Store<u32>(at + 4 * i, kUntouched);
    return at;
  }
  // Reads raw words, so floats are compared by their bits and without tolerance.
  std::vector<u32> Words(u32 at, u32 count) {
    std::vector<u32> words;
    for (u32 i = 0; i < count; ++i) words.push_back(env().Load<u32>(at + 4 * i));
    return words;
  }
  u32 Id(u32 entry) { return env()[Guest<PathEntry>{entry}].id(); }
  // The view reads guest memory at each access, so the head seen through it is current even after
  // a list call.
  EntryList L() { return env()[Guest<EntryList>{list()}]; }
  // A payload of its own for an entry left without one, so that the list can be cleared.
  void GivePayload(u32 entry) { EXPECT_EQ(CallCdecl(sym::game::PointPathInit.address, entry), 1u); }
};

using EntryListInit = PathList;
using EntryListDelete = PathList;
using EntryListNewEntry = PathList;
using FindActiveEntryById = PathList;
using EntryListRemove = PathList;
using EntryListRemoveAll = PathList;
using EntryOperations = PathList;
using EntryReparameterise = PathList;
using EntryCreate = PathList;
using EntryCopyOffset = PathList;

// The record is first filled with a pattern, which separates words the initialiser writes from
// words it leaves alone.
TEST_F(EntryListInit, ClearsTheViewMembersAndTheHeadAndMarksTheRenderState) {
  const u32 other = Allocate(EntryList::kSize);
  for (u32 i = 0; i < EntryList::kSize; i += 4) env().Store<u32>(other + i, 0xABABABAB);
  EXPECT_EQ(CallThiscall(sym::game::EntryListInit.address, other), other);
  // The twelve words of the 48-byte record: the first three keep the pattern, seven are cleared,
  // the render state word at offset 40 becomes 1, and the head at offset 44 is 0.
  const std::vector<u32> want = {0xABABABAB, 0xABABABAB, 0xABABABAB, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(Words(other, 12), want);
}

// Both rows must behave alike, so the same steps run for each name.
TEST_F(EntryListDelete, ResetsTheTableAndFreesOnlyWithBitZero) {
  for (const char* name : {"game::EntryListDelete", "game::EntryListDeleteCopy"}) {
    SCOPED_TRACE(name);
    // The block comes from the CRT allocator because the deleting form hands it back to the
    // matching operator delete.
    const u32 block = CallCdecl(sym::game::CrtOperatorNew.address, u32{EntryList::kSize});
    const u32 blocks = LiveBlocks();
    // A wrong table word is planted, so the check below shows that the destructor really stores
    // the right one.
    env().Store<u32>(block, 0x1234);
    // Flags 2 have bit 0 clear: the destructor runs but the block stays live, which lets the next
    // call use it again.
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), block, u32{2}), block);
    EXPECT_EQ(env().Load<u32>(block), kEntryListVtable.address);
    EXPECT_EQ(LiveBlocks(), blocks);
    // Flags 3 add bit 0, and exactly one block goes back.
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), block, u32{3}), block);
    EXPECT_EQ(LiveBlocks(), blocks - 1);
  }
}

// Covers an empty list, an append, a gap in the middle and a head that does not hold the first id.
TEST_F(EntryListNewEntry, GivesTheSmallestFreeIdLinkedInOrder) {
  const u32 a = MakePointPath({});
  const u32 b = MakePointPath({});
  const u32 c = MakePointPath({});
  EXPECT_EQ((std::vector<u32>{a, b, c}), (std::vector<u32>{kId0, kId0 + 1, kId0 + 2}));
  EXPECT_EQ(List("game::EntryRemoveById", kId0 + 1), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 2}));
  // The freed id comes back between its neighbours, linked both ways.
  EXPECT_EQ(MakePointPath({}), kId0 + 1);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 1, kId0 + 2}));
  // Walking from the other end catches a previous link that was not updated, which the forward
  // walk would miss.
  EXPECT_EQ(IdsBackwards(), Ids());
  // The gap is filled again, so the id comes from the tail: first+2 plus one.
  EXPECT_EQ(MakePointPath({}), kId0 + 3);
  // A head above the first id gets the first id in front of it.
  EXPECT_EQ(List("game::EntryRemoveById", kId0), 1u);
  // After the first entry is gone the head has first+1. Raising it to first+5 puts the list out of
  // order and shows that only the head's id decides an insertion in front.
  env()[Guest<PathEntry>{Find(kId0 + 1)}].id() = kId0 + 5;
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0 + 5, kId0 + 2, kId0 + 3}));
  EXPECT_EQ(Id(List("game::EntryListNewEntry")), kId0);
  EXPECT_EQ(u32{env()[Guest<PathEntry>{L().head()}].previous()}, 0u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 5, kId0 + 2, kId0 + 3}));
  // The entry was made directly by the list and has no payload, so it would refuse removal until
  // it is given one.
  GivePayload(Find(kId0));
}

// Stored ids are altered by hand to reach differences that ordinary creation does not produce.
TEST_F(EntryListNewEntry, TakesTheGapOnTheSignedDifferenceOnly) {
  MakePointPath({});
  const u32 low = MakePointPath({});
  // A stored id below its predecessor is no gap: the new entry goes to the end.
  env()[Guest<PathEntry>{Find(low)}].id() = 5;
  // 5 minus 0x8000000 is negative when read as signed, so no gap is seen. The walk reaches the
  // tail and the new id is 5 + 1 = 6.
  const u32 e = List("game::EntryListNewEntry");
  EXPECT_EQ(Id(e), 6u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, 5, 6}));
  GivePayload(e);
  // A large positive difference is one.
  env()[Guest<PathEntry>{Find(5)}].id() = 0x80000000;
  // 0x80000000 minus 0x8000000 is 0x78000000, still positive as a signed number, so the entry goes
  // in right after the head.
  const u32 f = List("game::EntryListNewEntry");
  EXPECT_EQ(Id(f), kId0 + 1);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 1, 0x80000000, 6}));
  EXPECT_EQ(IdsBackwards(), Ids());
  GivePayload(f);
}

// Each caller of the entry allocation is made to fail in turn, and the list must come out
// unchanged.
TEST_F(EntryListNewEntry, GivesZeroAndLeavesTheListWhenTheEntryCannotBeAllocated) {
  MakePointPath({});
  // An argument of 1 makes the very next allocation fail, which is the one for the entry.
  FailAllocation(1);
  EXPECT_EQ(List("game::EntryListNewEntry"), 0u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0}));
  FailAllocation(1);
  // The 0 from the failed entry is turned into kNoPath, since callers of creation expect an id.
  EXPECT_EQ(List("game::EntryCreate", u32{1}, u32{0}), kNoPath);
  FailAllocation(1);
  // The source id exists, so kNoPath here can come only from the failed allocation and not from
  // the lookup.
  EXPECT_EQ(List("game::EntryCopyOffset", kId0, 1.0f, 2.0f, 3.0f), kNoPath);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0}));
}

// Sets up two entries with the same id, the first without a payload, to show that the search does
// not go on to the second.
TEST_F(FindActiveEntryById, StopsAtTheFirstMatchEvenWithoutPayload) {
  const u32 a = MakePointPath(kThree);
  const u32 b = MakePointPath(kThree);
  EXPECT_EQ(List("game::FindActiveEntryById", b), Find(b));
  // With the head no longer holding the first id, the next new entry is placed in front of it.
  env()[Guest<PathEntry>{Find(a)}].id() = kId0 + 7;
  // A payload-less entry at the head with the later entry's id hides it.
  const u32 bare = List("game::EntryListNewEntry");
  EXPECT_EQ(L().head(), bare);
  // The list now reads: the bare entry with b's id, the first path under first+7, then b itself.
  env()[Guest<PathEntry>{bare}].id() = b;
  const u32 later = Find(kId0 + 7);
  EXPECT_EQ(List("game::FindActiveEntryById", b), 0u);
  EXPECT_EQ(List("game::EntryGetKind", b), kNoPathKind);
  // An entry without a payload hides just its own id; the walk passes over it for others.
  EXPECT_EQ(List("game::FindActiveEntryById", kId0 + 7), later);
  EXPECT_EQ(List("game::FindActiveEntryById", kId0 + 9), 0u);
  GivePayload(bare);
  // Once it has a payload, the front entry is the answer, and the original b stays hidden behind
  // it.
  EXPECT_EQ(List("game::FindActiveEntryById", b), bare);
}

// Takes away the tail, then the head, then the sole remaining entry, so different branches of the
// unlinking are run.
TEST_F(EntryListRemove, UnlinksTheLastAndTheFirstEntry) {
  MakePointPath(kThree);
  MakePointPath(kThree);
  MakePointPath(kThree);
  const u32 blocks = LiveBlocks();
  EXPECT_EQ(List("game::EntryListRemove", Find(kId0 + 2)), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 1}));
  EXPECT_EQ(u32{env()[Guest<PathEntry>{Find(kId0 + 1)}].next()}, 0u);
  // The entry, its payload and three points went back.
  EXPECT_EQ(LiveBlocks(), blocks - 5);
  EXPECT_EQ(List("game::EntryListRemove", Find(kId0)), 1u);
  EXPECT_EQ(L().head(), Find(kId0 + 1));
  EXPECT_EQ(u32{env()[Guest<PathEntry>{L().head()}].previous()}, 0u);
  // The last entry has neither neighbour, so its removal must set the head to 0.
  EXPECT_EQ(List("game::EntryRemoveById", kId0 + 1), 1u);
  EXPECT_EQ(L().head(), 0u);
}

// Shows that clearing is not all or nothing: it keeps what it removed before the refusal and can
// be resumed later.
TEST_F(EntryListRemoveAll, StopsAtAPayloadlessCopyOfACurvePath) {
  MakePointPath(kThree);
  const u32 curve = Id(MakeStoredCurvePath(kFive));
  // The copy of a curve path gets an id and a place in the list but no payload.
  const u32 copy = List("game::EntryCopyOffset", curve, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(copy, kId0 + 2);
  MakePointPath(kThree);
  // Order: the point path, the curve path, its copy, the last point path.
  EXPECT_EQ(List("game::FindActiveEntryById", copy), 0u);
  // The fixture's own search still returns the entry that the list's finder refuses, which is how
  // it can be passed to the removal.
  EXPECT_EQ(List("game::EntryListRemove", Find(copy)), 0u);
  EXPECT_EQ(List("game::EntryListRemoveAll"), 0u);
  // The point path and the curve path in front went first; the refusing copy and the path behind
  // it remain.
  EXPECT_EQ(Ids(), (std::vector<u32>{copy, kId0 + 3}));
  EXPECT_EQ(IdsBackwards(), Ids());
  // The copy is now the head, so clearing stops at once and removes nothing.
  EXPECT_EQ(List("game::EntryListClear"), 0u);
  GivePayload(Find(copy));
  EXPECT_EQ(List("game::EntryListClear"), 1u);
  EXPECT_EQ(L().head(), 0u);
  // An empty list has nothing that can refuse, so the answer is 1.
  EXPECT_EQ(List("game::EntryListRemoveAll"), 1u);
}

// Runs a table of operations with an id that no entry has, and the point-only ones also with a
// curve path. None may write output, allocate, free or change the list.
TEST_F(EntryOperations, AnswerAMissingIdAndAWrongKindWithTheirFixedValues) {
  // The length for a missing entry is read from this word. A planted -7.5 proves that it is read
  // and not built in, and converts to f64 exactly.
  PlantF32At(0x2B9B28, -7.5f);
  const u32 curve = Id(MakeStoredCurvePath(kFive));
  const u32 points = MakePointPath(kThree);
  const u32 missing = kId0 + 40;
  const u32 out = Out();
  const u32 tilt = Out(1);
  const u32 roll = Out(1);
  const u32 m = PlantRows(testing::IdentityRows());
  // The answer is the one for a missing id; point_only marks operations that must refuse a curve
  // path as well.
  struct Row {
    const char* name;
    std::function<u32(u32)> call;
    u32 answer;
    bool point_only;
  };
  // The count row expects -1 read as unsigned, which equals kNoPath. The last row disregards the
  // id and passes a null entry, the by-entry form of a missing path.
  const std::vector<Row> rows = {
      {"EntryOperationA", [&](u32 id) { return List("game::EntryOperationA", id, 0.5f, out); }, 0,
       false},
      {"EntryOperationB", [&](u32 id) { return List("game::EntryOperationB", id, 0.5f, out); }, 0,
       false},
      {"EntryGetControlPoint",
       [&](u32 id) { return List("game::EntryGetControlPoint", id, s32{1}, out); }, 0, false},
      {"EntryGetKind", [&](u32 id) { return List("game::EntryGetKind", id); }, 2, false},
      {"EntryGetState", [&](u32 id) { return List("game::EntryGetState", id); }, 3, false},
      {"EntrySetState", [&](u32 id) { return List("game::EntrySetState", id, u32{9}); }, 0, false},
      {"EntryGetPointCount", [&](u32 id) { return List("game::EntryGetPointCount", id); }, kNoPath,
       false},
      {"EntryRemoveById", [&](u32 id) { return List("game::EntryRemoveById", id); }, 0, false},
      {"EntryReparameterise", [&](u32 id) { return List("game::EntryReparameterise", id); }, 0,
       true},
      {"EntryMovePoint",
       [&](u32 id) {
         return List("game::EntryMovePoint", id, s32{0}, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f);
       },
       0, true},
      {"EntryAppendPoint",
       [&](u32 id) { return List("game::EntryAppendPoint", id, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, m); },
       0, true},
      {"EntryDeletePoint", [&](u32 id) { return List("game::EntryDeletePoint", id, s32{0}); }, 0,
       true},
      {"EntryGetPointAngles",
       [&](u32 id) { return List("game::EntryGetPointAngles", id, s32{0}, tilt, roll); }, 0, true},
      {"PathEntryGetFrame", [&](u32) { return List("game::PathEntryGetFrame", u32{0}, 0.5f, out); },
       0, false},
  };
  const u32 blocks = LiveBlocks();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(missing), r.answer);
    // A curve path is no point path for the point-only operations.
    if (r.point_only) {
      EXPECT_EQ(r.call(curve), 0u);
    }
    // Checked after every row, so a stray write is reported under the name of the operation that
    // made it.
    EXPECT_EQ(Words(out, 16), std::vector<u32>(16, kUntouched));
    EXPECT_EQ(env().Load<u32>(tilt), kUntouched);
    EXPECT_EQ(env().Load<u32>(roll), kUntouched);
  }
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(Ids(), (std::vector<u32>{curve, points}));
  // These two return f64, so they are called apart from the table, whose calls return u32.
  EXPECT_EQ(CallThiscall<f64>(sym::game::EntryGetFloats.address, list(), missing), -7.5);
  EXPECT_EQ(CallThiscall<f64>(sym::game::PathEntryGetLength.address, list(), u32{0}), -7.5);
  // The curve path's words are as they were.
  const CurvePath c = env()[Guest<CurvePath>{Payload(Find(curve))}];
  // The table tried to set state 9 on the missing id; the curve path must still have the state it
  // started with.
  EXPECT_EQ(u32{c.state()}, 1u);
  EXPECT_EQ(List("game::EntryGetPointCount", curve), 5u);
}

// Calls each worker directly and then through the list, and compares results and output words. The
// direct call supplies the expected values, so the test holds to the dispatch and not to the curve
// arithmetic.
TEST_F(EntryOperations, HandEachKindToItsWorker) {
  const u32 curve_entry = MakeStoredCurvePath(kFive);
  const u32 curve = Id(curve_entry);
  const u32 points = MakePointPath(kThree);
  const u32 point_entry = Find(points);
  const u32 out = Out();
  const u32 want = Out();
  // One kind of path with the names of the workers that should be reached for it.
  struct Case {
    u32 id;
    u32 entry;
    const char* position;
    const char* frame;
    const char* control;
  };
  const Case cases[] = {
      {curve, curve_entry, "game::CurvePathGetPosition", "game::CurvePathGetFrame",
       "game::CurvePathGetControlPoint"},
      {points, point_entry, "game::PointPathGetPosition", "game::PointPathGetFrame",
       "game::PointPathGetPointPosition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    for (const f32 t : {0.25f, 0.5f, 1.0f}) {
      // The worker fills one buffer and the list call another, so a call that wrote nothing would
      // show up as a difference.
      const u32 r = CallCdecl(testing::SymbolNamed(c.position), c.entry, t, want);
      EXPECT_EQ(List("game::EntryOperationA", c.id, t, out), r);
      // A position is three words; the rest of the buffer is not compared.
      EXPECT_EQ(Words(out, 3), Words(want, 3));
      const u32 f = CallCdecl(testing::SymbolNamed(c.frame), c.entry, t, want);
      EXPECT_EQ(List("game::EntryOperationB", c.id, t, out), f);
      EXPECT_EQ(Words(out, 16), Words(want, 16));
      // The by-entry form must agree with the by-id form, which goes through it.
      EXPECT_EQ(List("game::PathEntryGetFrame", c.entry, t, out), f);
      EXPECT_EQ(Words(out, 16), Words(want, 16));
    }
    EXPECT_EQ(CallCdecl(testing::SymbolNamed(c.control), c.entry, s32{2}, want), 1u);
    EXPECT_EQ(List("game::EntryGetControlPoint", c.id, s32{2}, out), 1u);
    EXPECT_EQ(Words(out, 3), Words(want, 3));
    // Each kind keeps its state in its own payload record, so reading 6 back checks that setter
    // and getter picked the same one.
    EXPECT_EQ(List("game::EntrySetState", c.id, u32{6}), 1u);
    EXPECT_EQ(List("game::EntryGetState", c.id), 6u);
  }
  EXPECT_EQ(List("game::EntryGetKind", curve), kPathKindCurve);
  EXPECT_EQ(List("game::EntryGetKind", points), kPathKindPoints);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", curve), 5);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", points), 3);
  EXPECT_EQ(CallThiscall<f64>(sym::game::EntryGetFloats.address, list(), curve), 12.5);
  const f32 length = env()[Guest<PointPath>{Payload(point_entry)}].length();
  // The straight legs from (0,0,0) to (3,0,0) to (3,4,0) add up to 3 + 4.
  EXPECT_EQ(length, 7.0f);
  EXPECT_EQ(CallThiscall<f64>(sym::game::EntryGetFloats.address, list(), points), 7.0);
  EXPECT_EQ(CallThiscall<f64>(sym::game::PathEntryGetLength.address, list(), curve_entry), 12.5);
  // Any kind but 0 is a point path to the dispatching operations, but not to the point-only
  // ones.
  env()[Guest<PathEntry>{point_entry}].kind() = 2;
  // At parameter 1 the point worker gives the last point, (3, 4, 0), which proves that the odd
  // kind was sent there.
  EXPECT_NE(List("game::EntryOperationA", points, 1.0f, out), 0u);
  EXPECT_EQ(Words(out, 3), (std::vector<u32>{Bits(3.0f), Bits(4.0f), 0}));
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", points), 3);
  // The same entry is turned away here because the point-only lookup asks for the exact kind.
  EXPECT_EQ(List("game::EntryDeletePoint", points, s32{0}), 0u);
  env()[Guest<PathEntry>{point_entry}].kind() = kPathKindPoints;
}

// Contrasts operations that answer 1 for any point path found with those that pass back the
// worker's verdict on the index.
TEST_F(EntryOperations, EditAPointPathWithTheirFixedResults) {
  const u32 id = MakePointPath(kThree);
  const u32 tilt = Out(1);
  const u32 roll = Out(1);
  EXPECT_EQ(List("game::EntryGetPointAngles", id, s32{1}, tilt, roll), 1u);
  EXPECT_EQ(env().Load<f32>(tilt), 3.0f);
  EXPECT_EQ(env().Load<f32>(roll), 4.0f);
  // Indices start at 0, so 3 is one past the last of three points.
  EXPECT_EQ(List("game::EntryGetPointAngles", id, s32{3}, tilt, roll), 0u);
  // Moving a point that is not there still answers 1.
  EXPECT_EQ(List("game::EntryMovePoint", id, s32{7}, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f), 1u);
  EXPECT_EQ(List("game::EntryMovePoint", id, s32{1}, 3.0f, 4.0f, 12.0f, 8.0f, 9.0f), 1u);
  EXPECT_EQ(List("game::EntryGetPointAngles", id, s32{1}, tilt, roll), 1u);
  EXPECT_EQ(env().Load<f32>(tilt), 8.0f);
  const u32 m = PlantRows(testing::IdentityRows());
  EXPECT_EQ(List("game::EntryAppendPoint", id, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, m), 1u);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", id), 4);
  // After the append there are four points: index 4 is refused, and index 3 is the appended one.
  EXPECT_EQ(List("game::EntryDeletePoint", id, s32{4}), 0u);
  EXPECT_EQ(List("game::EntryDeletePoint", id, s32{3}), 1u);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", id), 3);
}

TEST_F(EntryReparameterise, LeavesAOnePointPathAsItIsAndAnswersOne) {
  // The single point starts at 0.75, a value that any recalculation would be likely to disturb.
  const u32 one = MakePointPath({{{2, 2, 2}, 0, 0, 0.75f}});
  EXPECT_EQ(List("game::EntryReparameterise", one), 1u);
  const PointPath p = env()[Guest<PointPath>{Payload(Find(one))}];
  EXPECT_EQ(f32{env()[Guest<PathPoint>{p.first()}].t()}, 0.75f);
  // All three parameters start at 0.9, so each expected value must have been written by the call.
  const u32 three =
      MakePointPath({{{0, 0, 0}, 0, 0, 0.9f}, {{3, 0, 0}, 0, 0, 0.9f}, {{3, 4, 0}, 0, 0, 0.9f}});
  EXPECT_EQ(List("game::EntryReparameterise", three), 1u);
  u32 at = env()[Guest<PointPath>{Payload(Find(three))}].first();
  std::vector<f32> ts;
  // Follows the guest's own point links until the 0 that ends them.
  for (; at != 0; at = env()[Guest<PathPoint>{at}].next()) {
    ts.push_back(env()[Guest<PathPoint>{at}].t());
  }
  // Each parameter is the distance so far over the whole: 0/7, 3/7 and 7/7.
  EXPECT_EQ(ts, (std::vector<f32>{0.0f, static_cast<f32>(3.0 / 7.0), 1.0f}));
}

// Tries both values of the flag, then repeats each with the payload allocation failing.
TEST_F(EntryCreate, MakesAPointPathOrANamedCurvePathAndKeepsAFailedEntry) {
  // With a nonzero flag the text plays no part, and the result is an empty point path.
  const u32 points = List("game::EntryCreate", u32{1}, PlantText("ignored"));
  EXPECT_EQ(points, kId0);
  EXPECT_EQ(List("game::EntryGetKind", points), kPathKindPoints);
  EXPECT_EQ(List("game::EntryGetState", points), kPointPathNew);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", points), 0);
  const u32 curve = List("game::EntryCreate", u32{0}, PlantText("d:\\paths\\fly.spl"));
  EXPECT_EQ(curve, kId0 + 1);
  EXPECT_EQ(List("game::EntryGetKind", curve), kPathKindCurve);
  const CurvePath c = env()[Guest<CurvePath>{Payload(Find(curve))}];
  // The directories are dropped: d:\paths\fly.spl is stored as fly.spl.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + c.name())), "fly.spl");
  EXPECT_EQ(u32{c.curve()}, 0u);
  EXPECT_EQ(f32{c.length()}, 0.0f);
  // The entry's allocation succeeds, its payload's does not: the entry stays without one.
  FailAllocation(2);
  EXPECT_EQ(List("game::EntryCreate", u32{1}, u32{0}), kNoPath);
  const u32 failed_points = Find(kId0 + 2);
  ASSERT_NE(failed_points, 0u);
  EXPECT_EQ(Payload(failed_points), 0u);
  FailAllocation(2);
  // Unlike the point case above, a curve path whose payload failed still answers with its new id,
  // although the finder gives 0 for it.
  EXPECT_EQ(List("game::EntryCreate", u32{0}, PlantText("x.spl")), kId0 + 3);
  const u32 failed_curve = Find(kId0 + 3);
  EXPECT_EQ(Payload(failed_curve), 0u);
  EXPECT_EQ(List("game::FindActiveEntryById", kId0 + 3), 0u);
  // Both leftover entries need a payload before the list can let them go.
  GivePayload(failed_points);
  GivePayload(failed_curve);
}

TEST_F(EntryCopyOffset, CopiesAPointPathMovedByTheOffset) {
  const u32 id = MakePointPath(kThree);
  // An unknown source makes no entry, which is why the next copy gets first+1 and not first+2.
  EXPECT_EQ(List("game::EntryCopyOffset", kId0 + 9, 1.0f, 2.0f, 3.0f), kNoPath);
  const u32 copy = List("game::EntryCopyOffset", id, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(copy, kId0 + 1);
  EXPECT_EQ(List("game::EntryGetState", copy), 0u);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", copy), 3);
  const u32 out = Out();
  EXPECT_EQ(List("game::EntryGetControlPoint", copy, s32{2}, out), 1u);
  // The last point (3, 4, 0) moved by (1, 2, 3) is (4, 6, 3).
  EXPECT_EQ(Words(out, 3), (std::vector<u32>{Bits(4.0f), Bits(6.0f), Bits(3.0f)}));
  // Moving every point by the same offset leaves the distances alone, so the length is still 7.
  EXPECT_EQ(CallThiscall<f64>(sym::game::EntryGetFloats.address, list(), copy), 7.0);
}

}  // namespace
}  // namespace qv::game::entry_list_test
