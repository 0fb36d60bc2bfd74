// The object table's operations: resources added, found, counted, removed and released;
// objects created from files and streams with the file name that must fit; and the world and
// update walks with the frame time.

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/table_operations_fixture.h"

namespace qv::game::table_testing::table_operations_test {
namespace {

TEST_F(TableOperations, ObjectTableAddResourceInsertsTheCopyOfItsTemporaryAtTheFront) {
  // The word at fs:[0] is the head of the guest's exception handler chain. It must be the same at
  // the end, or a frame was left linked.
  const u32 chain = E().Load<u32>(ctx.fs_base);
  const u32 crate = ResourceNamed("crate");
  EXPECT_EQ(crate, 0x2800002u);
  ASSERT_EQ(destroyed.size(), 1u);
  const u32 temporary = destroyed[0];
  // The stack grows down, so an address below the test's own esp lies in the frame of the call.
  EXPECT_LT(temporary, ctx.esp) << "on the guest stack";
  load_answer = 0;
  // The failed load still destroys its temporary, at the same address, because both calls start
  // from the same esp.
  EXPECT_EQ(CallThiscall(kAdd, table, PlantText("lost")), kNoId);
  EXPECT_EQ(destroyed, (std::vector<u32>{temporary, temporary})) << "destroyed either way";
  load_answer = 1;
  // The id between, 0x2800004, went to the failed "lost": ids are drawn before the load and not
  // given back.
  EXPECT_EQ(ResourceNamed("box"), 0x2800006u);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800006, 0x2800002})) << "newest first";
  EXPECT_NE(Elements(T().resources())[0], temporary) << "the list keeps a copy";
  EXPECT_EQ(E().Load<u32>(ctx.fs_base), chain) << "the frame is unlinked";
  EXPECT_THROW(CallThiscall(kAdd, table, 0u), testing::GuestAssertion);
}

// Checks the handler frame that guards a temporary, then calls the handler directly with a frame
// built by hand, as an unwinding exception would.
TEST_F(TableOperations, TemporaryResourceUnwindDestroysTheTemporaryWhileItLives) {
  ResourceNamed("crate");
  ASSERT_EQ(frame_seen.size(), 4u);
  const u32 temporary = destroyed.at(0);
  // Word 1 of the frame is the handler, word 2 the state and word 3 the temporary's address.
  EXPECT_EQ(frame_seen[1], sym::game::TemporaryResourceUnwind.address);
  EXPECT_EQ(frame_seen[2], 0u) << "live";
  EXPECT_EQ(frame_seen[3], temporary);

  Env g = E();
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  g[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  // Laid out like the frame seen above: no outer frame, the handler, state 0 for a live temporary,
  // and its address.
  const u32 frame = PlantWords({0, frame_seen[1], 0, temporary});
  const GuestFn<u32(u32, u32, u32, u32)> unwind{frame_seen[1]};
  destroyed.clear();
  // The handler destroys the temporary and lets the search continue, so that outer frames get
  // their turn.
  EXPECT_EQ(g.Call(unwind, record, frame, 0, 0), kContinueSearch);
  EXPECT_EQ(destroyed, (std::vector<u32>{temporary}));
  g.Store<u32>(frame + 8, 0xFFFFFFFF);  // not built yet, or destroyed already
  g.Call(unwind, record, frame, 0, 0);
  const GuestFn<u32(u32, u32, u32, u32)> object_unwind{sym::game::TemporaryObjectUnwind.address};
  // State -1 holds for the object's handler too, so after both calls the count is still the one
  // from before.
  g.Call(object_unwind, record, frame, 0, 0);
  EXPECT_EQ(destroyed.size(), 1u);
  g.Store<u32>(frame + 8, 0);
  g.Call(object_unwind, record, frame, 0, 0);
  EXPECT_EQ(destroyed.size(), 2u) << "the object's destructor, to the same base";
}

// The list reads newer crate, box, older crate, since resources go in at the front. Index 0 is
// therefore the crate added last, and the box does not use up an index.
TEST_F(TableOperations, ObjectTableFindResourceIdCountAndFindResourceBefore) {
  const u32 older = ResourceNamed("crate");
  ResourceNamed("box");
  const u32 newer = ResourceNamed("crate");
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 0u), newer);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 1u), older);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 2u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("barrel"), 0u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, 0u, 0u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText(""), 0u), kNoId);
  EXPECT_EQ(CallThiscall(kCount, table, PlantText("crate")), 2u);
  EXPECT_EQ(CallThiscall(kCount, table, PlantText("barrel")), 0u);

  EXPECT_EQ(CallThiscall(kFindBefore, table, newer, 0u), 0u) << "the first of the list";
  EXPECT_EQ(CallThiscall(kFindBefore, table, older, 0u), ResourceWithId(newer));
  // Just one crate stands in front of the older one, so index 1 finds nothing, although the list
  // holds two crates.
  EXPECT_EQ(CallThiscall(kFindBefore, table, older, 1u), 0u);
  // An id that is not in the table gives 0 before any name is compared.
  EXPECT_EQ(CallThiscall(kFindBefore, table, 0x2800FFEu, 0u), 0u);
}

TEST_F(TableOperations, ObjectTableRemoveResourceAndObjectTableReleaseResources) {
  const u32 a = ResourceNamed("crate");
  const u32 b = ResourceNamed("box");
  // A use count is enough to make the removal refuse; the box, which has none, can go.
  R(ResourceWithId(a)).use_count() = 1;
  EXPECT_EQ(CallThiscall(kRemove, table, a), 0u) << "in use";
  EXPECT_EQ(CallThiscall(kRemove, table, 0x2800FFEu), 0u);
  EXPECT_EQ(CallThiscall(kRemove, table, kNoId), 0u);
  EXPECT_EQ(CallThiscall(kRemove, table, b), 1u);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{a}));
  EXPECT_EQ(T().resources().count(), 1u);

  // In use with an engine object: unloading refuses, the list stays.
  ResourceNamed("barrel");
  // The crate still has its use count of 1 from above. Together with the engine object it makes
  // the unload refuse.
  R(ResourceWithId(a)).kind2_object() = 0x7000;
  R(ResourceWithId(a)).kind() = kResourceKind2;
  EXPECT_EQ(CallThiscall(kReleaseAll, table), 0u);
  // The barrel stands in front and is tried first, yet it stays listed: the list is emptied as a
  // whole or not at all.
  EXPECT_EQ(T().resources().count(), 2u);
  // With no use left and the resource marked as borrowed, the unload succeeds and the whole list
  // is cleared.
  R(ResourceWithId(a)).use_count() = 0;
  R(ResourceWithId(a)).flags() = kResourceBorrowed;
  EXPECT_EQ(CallThiscall(kReleaseAll, table), 1u);
  EXPECT_EQ(T().resources().count(), 0u);
  EXPECT_TRUE(ResourceIds().empty());
}

TEST_F(TableOperations, ObjectTableCreateObjectJoinsTheFolderAndNameThatFit) {
  folder = PlantText("d:\\models\\");
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 1u, 0u), 0x2000002u);
  // The log is in decimal: 25088 is the world's address 0x6200 and 33554434 the handle 0x2000002.
  // The copy comes before the append, and the insert follows the load.
  EXPECT_EQ(log, (std::vector<std::string>{"copy 256", "append 32",
                                           "load crate d:\\models\\crate d:\\level\\ 25088 1",
                                           "insert crate 33554434 1"}));
  EXPECT_EQ(destroyed.size(), 1u);

  // 250 characters and "crate" fill the 255 and the terminator; one more does not.
  log.clear();
  folder = PlantText(std::string(250, 'f'));
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), 0x2000004u);
  folder = PlantText(std::string(251, 'f'));
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  EXPECT_EQ(log.size(), 4u) << "the long one loads nothing";
  // The call with the long folder also built and destroyed a temporary, as the fit is checked
  // after that.
  EXPECT_EQ(destroyed.size(), 3u);

  log.clear();
  folder = PlantText("d:\\");
  model_answer = 0;
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  // The three entries are the copy, the append and the load that failed.
  EXPECT_EQ(log.size(), 3u) << "nothing inserted";
  EXPECT_EQ(CallThiscall(kCreate, table, 0u, 0u, 0u), kNoHandle);
  // Without a world holder there is no current world, which is a failure of its own, apart from
  // the model load.
  Scene().world_holder() = Guest<WorldHolder>{};
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  // Two more than before: the failed model load and the call without a world. The null name
  // returned before building a temporary.
  EXPECT_EQ(destroyed.size(), 5u);
}

TEST_F(TableOperations, ObjectTableCreateObjectFromStreamGivesTheHandleBeforeTheLoad) {
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), 0x2000002u);
  // The load already logs the handle, which shows that it was set first. The insert logs an empty
  // name, hence the two spaces, because nothing copies one here.
  EXPECT_EQ(log, (std::vector<std::string>{"stream 28672 0 25088 1 handle 33554434",
                                           "insert  33554434 1"}));
  model_answer = 0;
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), kNoHandle);
  // A null world root also means no current world.
  E().Store<u32>(kWorldRootPointer.address, 0);
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), kNoHandle);
  EXPECT_EQ(destroyed.size(), 2u) << "no temporary without a world";
  EXPECT_THROW(CallThiscall(kCreateFromStream, table, 0u, 1u, 0u), testing::GuestAssertion);
}

// The object that refuses is in the middle, so the three log entries show that the walk goes on
// past it while the result is still 0.
TEST_F(TableOperations, ObjectTableAddAllToWorldTriesEveryObject) {
  ListObject(0x6001);
  ListObject(0x6666);  // refuses
  ListObject(0x6002);
  EXPECT_EQ(CallThiscall(kAddAll, table), 0u);
  EXPECT_EQ(log, (std::vector<std::string>(3, "add 25088")));
  Scene().world_holder() = Guest<WorldHolder>{};
  EXPECT_EQ(CallThiscall(kAddAll, table), 0u);
  // With no world the call returns before it reaches an object, so the log does not grow.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(TableOperations, ObjectTableUpdateObjectsUpdatesTheVisibleOnesWithTheFrameTime) {
  // Guard 0 stands for a first run. The two marker values below must survive both refused calls,
  // one with the wrong load state and one without a world root.
  E().Store<u32>(kUpdateTimeGuard, 0);
  E().Store<u32>(kUpdatePreviousTime, 0xAAAA);
  E().Store<u32>(kUpdateCurrentTime, 0xBBBB);
  // The first run takes these two times: 3500 - 1000 = 2500 ms, the 2.500000 in the log.
  Scene().previous_time() = 1000;
  Scene().time() = 3500;
  T().load_state() = 1;
  EXPECT_EQ(CallThiscall(kUpdate, table), 0u);
  E().Store<u32>(kWorldRootPointer.address, 0);
  T().load_state() = 2;
  EXPECT_EQ(CallThiscall(kUpdate, table), 0u);
  EXPECT_EQ(E().Load<u32>(kUpdateTimeGuard), 0u);
  EXPECT_EQ(E().Load<u32>(kUpdatePreviousTime), 0xAAAAu) << "the statics untouched";
  EXPECT_EQ(E().Load<u32>(kUpdateCurrentTime), 0xBBBBu);
  E().Store<u32>(kWorldRootPointer.address, scene);

  const u32 always = ListObject(0x6001);
  ListObject(0x6002);  // visible
  ListObject(0x6003);  // not visible
  // Put at the front, so the walk meets it before any object and has to go on past it.
  CallThiscall(sym::game::ObjectListInsertBefore.address, T().objects().Address(), 0u,
               u32{T().objects().first()}, u32{0});  // a null element, skipped
  flag4[always] = 4;
  visible[0x6002] = 1;
  // This object is both flagged and visible, and must still be updated just once.
  visible[0x6001] = 1;
  EXPECT_EQ(CallThiscall(kUpdate, table), 1u);
  // In decimal, 24578 is 0x6002, 24577 is 0x6001 and 25344 is the camera, 0x6300. The object
  // listed last comes first, and 0x6003 is missing.
  EXPECT_EQ(log, (std::vector<std::string>{"update 24578 25344 2.500000",
                                           "update 24577 25344 2.500000"}));
  // Both guard bits are set after the first run, 1 + 2.
  EXPECT_EQ(E().Load<u32>(kUpdateTimeGuard), 3u);
  EXPECT_EQ(E().Load<u32>(kUpdatePreviousTime), 3500u);

  // A clock that went back gives the difference taken unsigned; no camera gives 0.
  log.clear();
  // The stored previous time is 3500, so the difference is 3400 - 3500 = -100, or 4294967196
  // unsigned. The scene's previous time of 0 must be ignored now that its guard bit is set; using
  // it would give 3.4 seconds.
  Scene().time() = 3400;
  Scene().previous_time() = 0;
  Scene().camera_holder() = Guest<CameraController>{};
  EXPECT_EQ(CallThiscall(kUpdate, table), 1u);
  const f32 dt = static_cast<f32>(4294967196.0 * 0.001);
  EXPECT_EQ(log[0], "update 24578 0 " + std::to_string(dt));
  EXPECT_GT(dt, 4294966.0f);
}

}  // namespace
}  // namespace qv::game::table_testing::table_operations_test
