// The level run: loading from a level stream (no stream, the members in order with their
// set-ups, loads and panel steps, twice, a refused path block, a refused member block),
// the default members, the teardown back to an empty heap, the world swaps and a throwing
// member constructor.

#include "game/levels/level_run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/chunks.h"
#include "engine/core/image_data.h"
#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/level_run_fixture.h"
#include "game/testing/guest_throw.h"
#include "symbols/engine/core.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::level_run_test {
namespace {

using namespace level_run_testing;

// The members in the table's order: constructor, set-up, load, panel step.
const std::vector<std::string> kLoadOrder = {
    "StreamReadPlain",         "WorldHolderRead",
    "UpdatePlayerPanel",       "CameraRecordCtor",
    "CameraSceneSetup",        "CameraControllerStreamRead",
    "UpdatePlayerPanel",       "LightListConstruct",
    "LightListInit",           "LightListRead",
    "UpdatePlayerPanel",       "ObjectTableInit",
    "ObjectTableLoad",         "ObjectTableRead",
    "UpdatePlayerPanel",       "LevelObjectManagerConstruct",
    "LevelObjectManagerSetup", "LevelObjectsStreamRead",
    "UpdatePlayerPanel",       "PathEntryManagerCtor",
    "EntryListInit",           "EntryListRead",
    "UpdatePlayerPanel",       "ModelPartVisitorCtor",
    "ClearMember1Entry",       "TextureEffectStreamRead",
    "UpdatePlayerPanel",       "ContactTriggerRecordCtor",
    "UpdatePlayerPanel",       "ChildListOwnerCtor",
    "ClearChildList",          "ChildListRead",
    "UpdatePlayerPanel",       "RibbonCtor",
    "ResetTrackState",         "ShadowCasterConstruct",
    "ShadowCasterInit",        "DispatchLevelStart",
};

TEST_F(LevelRunTest, SceneLoadWithoutAStreamAppendsThePathAndMakesNothing) {
  PlantTextAt(kFolderText, "levels/");
  const u32 path = PlantText("castle.lvl");
  const u32 record = NewRecord();
  // The record is given a held path whose address is no real block. The early return has to leave
  // both words as they are, so the old path must not be released on this route.
  Record(record).path_held() = 1;
  Record(record).name() = 0x4444;
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 0u);
  // The path is appended before the stream is tested, so the joined text is there even though the
  // load fails.
  EXPECT_EQ(Text(kFolder), "levels/castle.lvl");
  EXPECT_EQ(Names(), (std::vector<std::string>{"PathJoinChoice"}));
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
  EXPECT_EQ(Record(record).path_held(), 1u);
  EXPECT_EQ(Record(record).name(), 0x4444u);
  // The value a new record starts with: nothing was read over it.
  EXPECT_EQ(Record(record).level_version(), 0x1000u);
  EXPECT_EQ(LiveBlocks(), live);
}

// A record loaded from the stream runs a frame and is torn down with every member 0 and
// the heap as it was.
TEST_F(LevelRunTest, SceneLoadMakesTheElevenMembersInOrderAndLevelReleaseAllUndoesThem) {
  PlantTextAt(kFolderText, "levels/");
  const u32 path = PlantText("castle.lvl");
  // A stand-alone marker will do for the stream, as the fakes log it and do not read from it.
  env().Store<u32>(kSharedOpenStream, kStream);
  const u32 record = NewRecord();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
  std::vector<std::string> expected = {"PathJoinChoice"};
  // The path join comes before the stream is looked at, so it is put ahead of the shared load
  // order. ResetFlagRecord does not appear in that order because it is called directly in C++.
  expected.insert(expected.end(), kLoadOrder.begin(), kLoadOrder.end());
  EXPECT_EQ(Names(), expected);
  // Nine steps for eleven members: the ribbon and the shadow caster come after the last one.
  EXPECT_EQ(CallsOf("UpdatePlayerPanel"), (Calls{{"UpdatePlayerPanel", {40}},
                                                 {"UpdatePlayerPanel", {45}},
                                                 {"UpdatePlayerPanel", {48}},
                                                 {"UpdatePlayerPanel", {60}},
                                                 {"UpdatePlayerPanel", {65}},
                                                 {"UpdatePlayerPanel", {70}},
                                                 {"UpdatePlayerPanel", {75}},
                                                 {"UpdatePlayerPanel", {77}},
                                                 {"UpdatePlayerPanel", {80}}}));
  const WorldRoot w = Record(record);
  EXPECT_EQ(CallsOf("ChildListRead"),
            (Calls{{"ChildListRead", {w.child_list_owner().Get().address, kStream}}}));
  EXPECT_EQ(CallsOf("DispatchLevelStart"), (Calls{{"DispatchLevelStart", {record}}}));
  EXPECT_EQ(w.level_version(), kLevelValue);
  // Sizes by member word from +12: object table, child list owner, world holder, camera, light
  // list, path list, level objects, model trees, action runner, shadow caster, ribbon. This is the
  // order of the words in the record, not the order in which the members are made.
  const std::vector<u32> sizes = {4216, 428, 36, 256, 16, 48, 76, 16, 16, 20, 132};
  const std::vector<u32> members = Members(record);
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(BlockSize(members[i]), sizes[i]) << i;
  // The world holder's constructor is real code here, so its vtable can be checked in the block
  // itself.
  EXPECT_EQ(env().Load<u32>(w.world_holder().Get().address), kWorldHolderVtable);
  const ActionRunner flags = env()[w.action_runner().Get()];
  EXPECT_EQ(flags.tail(), 0u);
  EXPECT_EQ(flags.head(), 0u);
  EXPECT_EQ(flags.enabled(), 1u);
  EXPECT_EQ(w.path_held(), 1u);
  EXPECT_EQ(Text(w.name()), "castle.lvl");
  // Ten characters and the terminator.
  EXPECT_EQ(BlockSize(w.name()), 11u);

  ClearLog();
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  // Each member must give two calls in a row, its shutdown and then its deleting destructor with
  // flag 1.
  const auto deleted = [&](const char* shutdown, u32 member) {
    return std::vector<SceneCall>{{shutdown, {member}}, {"Delete", {member, 1}}};
  };
  // The members by their word from +12: 0 the object table, ..., 10 the ribbon.
  Calls teardown = {{"GroupControllerDestroy", {}}};
  // The numbers index the member list taken before the teardown, since the words themselves are 0
  // by now. The pairs stand in teardown order, with the world holder, index 2, last.
  for (const auto& [shutdown, at] :
       std::vector<std::pair<const char*, u32>>{{"ShadowCasterRelease", 9},
                                                {"CameraSceneTeardown", 3},
                                                {"LightListClear", 4},
                                                {"EntryListClear", 5},
                                                {"TextureEffectTableReset", 7},
                                                {"ClearActionQueue", 8},
                                                {"ObjectTableUnload", 0},
                                                {"LevelObjectsDestroyAll", 6},
                                                {"TrackShutdown", 10},
                                                {"ChildListOwnerRelease", 1},
                                                {"DestroyWorld", 2}}) {
    for (const SceneCall& c : deleted(shutdown, members[at])) teardown.push_back(c);
  }
  // The whole log is compared, so an extra, missing or swapped call fails the test.
  EXPECT_EQ(log, teardown);
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
  EXPECT_EQ(w.path_held(), 0u);
  EXPECT_EQ(w.name(), 0u);
  EXPECT_EQ(LiveBlocks(), live) << "every member and the path copy freed";
}

TEST_F(LevelRunTest, SceneLoadTwiceReleasesTheEarlierPathCopy) {
  PlantTextAt(kFolderText, "");
  env().Store<u32>(kSharedOpenStream, kStream);
  const u32 record = NewRecord();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, PlantText("a.lvl")), 1u);
  // Kept so that the block can be looked up after the second load has replaced the name.
  const u32 first = Record(record).name();
  // The first members are set aside, so that only the copies differ.
  const std::vector<u32> first_members = Members(record);
  // Clears the eleven words from +12 to +52. The second load then stores into empty slots, and the
  // first set stays allocated under the addresses saved above.
  for (u32 offset = 12; offset <= 52; offset += 4) env().Store<u32>(record + offset, 0);
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, PlantText("bb.lvl")), 1u);
  // A size of 0 means that the address is no longer a live block.
  EXPECT_EQ(BlockSize(first), 0u) << "the first copy is released";
  EXPECT_EQ(Text(Record(record).name()), "bb.lvl");
  // The second load adds eleven members and a copy of "bb.lvl" and frees the copy of "a.lvl", so
  // the count rises by 11.
  EXPECT_EQ(LiveBlocks(), live + 11 - 1 + 1) << "eleven new members, one copy for the other";
  Release(record);
  // The record no longer points at the first set, so Release cannot reach it and the blocks are
  // freed by hand.
  for (const u32 member : first_members)
    CallCdecl<void>(sym::game::CrtOperatorDelete.address, member);
}

// The allocator's refusals: the path copy (the 12th block) leaves no copy and the flag
// clear rather than writing through 0; a member's block (the camera record's, the 2nd)
// leaves that member 0 with its set-up and load skipped.
TEST_F(LevelRunTest, SceneLoadWithRefusedBlocks) {
  PlantTextAt(kFolderText, "");
  env().Store<u32>(kSharedOpenStream, kStream);
  const u32 path = PlantText("castle.lvl");
  {
    const u32 record = NewRecord();
    // Set after the record is made, so the count covers only the load: eleven members, then the
    // path copy as the twelfth block.
    FailAllocation(12);
    // A refused copy does not fail the load; the level is complete and only its path is missing.
    EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
    EXPECT_EQ(Record(record).name(), 0u);
    EXPECT_EQ(Record(record).path_held(), 0u);
    for (const u32 member : Members(record)) EXPECT_NE(member, 0u);
    Release(record);
  }
  {
    const u32 record = NewRecord();
    // The world holder takes the first block and the camera record the second.
    FailAllocation(2);
    EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
    EXPECT_EQ(Record(record).camera_holder().Get().address, 0u);
    // The constructor is not run on a refused block, so it must be absent as well as the two steps
    // after it.
    EXPECT_TRUE(CallsOf("CameraRecordCtor").empty());
    EXPECT_TRUE(CallsOf("CameraSceneSetup").empty());
    EXPECT_TRUE(CallsOf("CameraControllerStreamRead").empty());
    // The panel steps do not depend on the members, so all nine are still made.
    EXPECT_EQ(CallsOf("UpdatePlayerPanel").size(), 9u);
    // The member next in line is made as usual: one refusal does not stop the load.
    EXPECT_NE(Record(record).light_list().Get().address, 0u);
    Release(record);
  }
}

TEST_F(LevelRunTest, LevelRunInitMakesTheDefaultMembersOrStopsAtTheWorld) {
  {
    // Makes the fake CreateWorld fail, the second of the two points where LevelRunInit can return
    // 0.
    create_world_answer = 0;
    const u32 record = NewRecord();
    EXPECT_EQ(CallThiscall(sym::game::LevelRunInit.address, record), 0u);
    std::vector<u32> only_world(11, 0);
    // Index 2 is the word at +20, the world holder. It was constructed before CreateWorld failed
    // and is left in the record.
    only_world[2] = Record(record).world_holder().Get().address;
    EXPECT_NE(only_world[2], 0u);
    EXPECT_EQ(Members(record), only_world);
    // The holder's constructor is a direct C++ call and is not logged, so CreateWorld stands
    // alone.
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateWorld"}));
    Release(record);
  }
  ClearLog();
  create_world_answer = 1;
  const u32 record = NewRecord();
  const u32 old_table = CallCdecl(sym::game::CrtOperatorNew.address, 4216u);
  // The old table needs a vtable in its first word, because its deletion calls the destructor
  // through it.
  env().Store<u32>(old_table, vtable_);
  Record(record).object_table() = Guest<ObjectTable>{old_table};
  Record(record).path_held() = 1;
  // This address is no heap block. The record has to drop it without passing it to the engine's
  // free.
  Record(record).name() = 0x4444;
  EXPECT_EQ(CallThiscall(sym::game::LevelRunInit.address, record), 1u);
  // The child list owner is made right after the light list here, earlier than in a stream load.
  // The old object table is unloaded and deleted directly before the new one is made, and no
  // stream read or panel step appears.
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "CreateWorld",
                         "CameraRecordCtor",
                         "CameraSceneSetup",
                         "LightListConstruct",
                         "LightListInit",
                         "ChildListOwnerCtor",
                         "ClearChildList",
                         "LevelObjectManagerConstruct",
                         "LevelObjectManagerSetup",
                         "PathEntryManagerCtor",
                         "EntryListInit",
                         "ModelPartVisitorCtor",
                         "ClearMember1Entry",
                         "ContactTriggerRecordCtor",
                         "ObjectTableUnload",
                         "Delete",
                         "ObjectTableInit",
                         "ObjectTableLoad",
                         "RibbonCtor",
                         "ResetTrackState",
                         "ShadowCasterConstruct",
                         "ShadowCasterInit",
                     }));
  EXPECT_EQ(CallsOf("Delete"), (Calls{{"Delete", {old_table, 1}}}));
  // The old table was really freed, not just replaced in the word.
  EXPECT_EQ(BlockSize(old_table), 0u);
  for (const u32 member : Members(record)) EXPECT_NE(member, 0u);
  EXPECT_EQ(Record(record).path_held(), 0u);
  EXPECT_EQ(Record(record).name(), 0u) << "dropped without a release";
  Release(record);
}

TEST_F(LevelRunTest, LevelReleaseAllOnAnEmptyRecordOnlyRunsTheEndHandler) {
  const u32 record = NewRecord();
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  // Every member word is 0, so the delete helper makes no call for any of them. The one entry
  // comes from the level's end handler.
  EXPECT_EQ(log, (Calls{{"GroupControllerDestroy", {}}}));
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
}

TEST_F(LevelRunTest, LevelRunLoadWorldReplacesTheWorldAndPlacesTheCamera) {
  const u32 record = NewRecord();
  const WorldRoot w = Record(record);
  const u32 old_world = CallCdecl(sym::game::CrtOperatorNew.address, 36u);
  // The old holder is a bare block with only a vtable, which is all that its deletion needs.
  env().Store<u32>(old_world, kWorldHolderVtable);
  w.world_holder() = Guest<WorldHolder>{old_world};
  // Four different made-up addresses, so that the log shows which member went to which routine.
  // They are no heap blocks and have to be taken out of the record before it is released.
  w.object_table() = Guest<ObjectTable>{0x100};
  w.level_objects() = Guest<LevelObjectManager>{0x200};
  w.camera_holder() = Guest<CameraController>{0x300};
  w.light_list() = Guest<LightList>{0x400};
  loaded_box = Allocate(24);
  // The maximum comes first, (3, -1.5, 8), then the minimum, (6, 9, -4.25). The camera should get
  // x = (3 + 6) / 2 = 4.5, the maximum's y, -1.5, and the minimum's z, -4.25. The six numbers all
  // differ, so a value from the wrong corner or axis would show.
  const f32 box[6] = {3.0f, -1.5f, 8.0f, 6.0f, 9.0f, -4.25f};
  for (u32 i = 0; i < 6; ++i) env().Store<f32>(loaded_box + 4 * i, box[i]);
  EXPECT_EQ(CallThiscall(sym::game::LevelRunLoadWorld.address, record, kStream), 1u);
  const u32 made = w.world_holder().Get().address;
  // The four removals must come before the old world is destroyed, and the load must go to the new
  // holder. The floats are compared as bit patterns because the log keeps arguments as words.
  EXPECT_EQ(log, (Calls{{"ObjectTableRemoveAllFromWorld", {0x100}},
                        {"LevelObjectsRemoveFromWorld", {0x200}},
                        {"CameraRemoveFromWorld", {0x300}},
                        {"LightListRemoveAllFromWorld", {0x400}},
                        {"DestroyWorld", {old_world}},
                        {"Delete", {old_world, 1}},
                        {"LoadWorld", {made, kStream}},
                        {"WorldRecordAddToEngineWorld", {record}},
                        {"CameraStep",
                         {0x300, std::bit_cast<u32>(4.5f), std::bit_cast<u32>(-1.5f),
                          std::bit_cast<u32>(-4.25f)}}}));
  EXPECT_EQ(BlockSize(made), 36u);

  // A world read without a box leaves the camera where it is.
  ClearLog();
  // The second call also replaces the world made by the first, so the full swap runs again.
  loaded_box = 0;
  EXPECT_EQ(CallThiscall(sym::game::LevelRunLoadWorld.address, record, kStream), 1u);
  EXPECT_TRUE(CallsOf("CameraStep").empty());
  // The missing box skips only the camera step; the members are still attached to the new world.
  EXPECT_EQ(CallsOf("WorldRecordAddToEngineWorld").size(), 1u);
  // Takes the made-up addresses out, as Release would otherwise treat them as real members.
  w.object_table() = Guest<ObjectTable>{};
  w.level_objects() = Guest<LevelObjectManager>{};
  w.camera_holder() = Guest<CameraController>{};
  w.light_list() = Guest<LightList>{};
  Release(record);
}

TEST_F(LevelRunTest, LevelRunRecreateWorldWithoutAWorldWithAFailingOneAndWithANewOne) {
  const u32 record = NewRecord();
  // With no world in the record, success is reported and nothing is called.
  EXPECT_EQ(CallThiscall(sym::game::LevelRunRecreateWorld.address, record), 1u);
  EXPECT_TRUE(log.empty());
  const u32 first_world = CallCdecl(sym::game::CrtOperatorNew.address, 36u);
  env().Store<u32>(first_world, kWorldHolderVtable);
  Record(record).world_holder() = Guest<WorldHolder>{first_world};
  // The failing pass comes first on purpose of order: the holder it leaves behind is the old world
  // of the second pass, which shows that a failed swap can be followed by a good one.
  for (const u32 answer : {0u, 1u}) {
    ClearLog();
    create_world_answer = answer;
    const u32 old_world = Record(record).world_holder().Get().address;
    // The fake's answer is also the expected result, 0 for the failed creation and 1 for the good
    // one.
    EXPECT_EQ(CallThiscall(sym::game::LevelRunRecreateWorld.address, record), answer);
    const u32 made = Record(record).world_holder().Get().address;
    EXPECT_NE(made, old_world);
    EXPECT_EQ(BlockSize(made), 36u) << "the new world stays in place";
    std::vector<std::string> expected = {"ObjectTableRemoveAllFromWorld",
                                         "LevelObjectsRemoveFromWorld",
                                         "CameraRemoveFromWorld",
                                         "LightListRemoveAllFromWorld",
                                         "DestroyWorld",
                                         "Delete",
                                         "CreateWorld"};
    // A world that could not be created must not be attached, so the last call appears only in the
    // second pass.
    if (answer != 0) expected.push_back("WorldRecordAddToEngineWorld");
    EXPECT_EQ(Names(), expected) << answer;
  }
  Release(record);
}

TEST_F(LevelRunTest, SceneLoadFreesTheBlockOfAThrowingMemberConstructor) {
  env().Store<u32>(kSharedOpenStream, kStream);
  PlantTextAt(kFolderText, "");
  // The camera is the second member made, so the throw comes when the world holder is already in
  // the record.
  raise_in = sym::game::CameraRecordCtor.address;
  Env g = env();
  // Stands in for a guest caller that catches, so that the throw can pass out of SceneLoad and be
  // seen here.
  testing::CatchFrame catching(g);
  const u32 record = NewRecord();
  const u32 live = LiveBlocks();
  EXPECT_TRUE(catching.Catches(
      [&] { CallThiscall(sym::game::SceneLoad.address, record, PlantText("a.lvl")); }));
  // The load took two blocks before the throw. The frame around the constructor gives back the
  // camera's, which leaves one more than before; the path copy was never reached.
  EXPECT_EQ(LiveBlocks(), live + 1) << "the camera's block freed, the world's kept";
  // The slot is written only with the result of a constructor that returns, so it must not hold
  // the freed block.
  EXPECT_EQ(Record(record).camera_holder().Get().address, 0u);
  CallCdecl<void>(sym::game::CrtOperatorDelete.address,
                  Record(record).world_holder().Get().address);
}

TEST_F(LevelRunTest, ConstructLevelWorldResetFlagRecordAndTheFrameStubs) {
  const u32 holder = Allocate(36);
  // A pattern other than 0 makes each word that the constructor fails to clear visible.
  for (u32 i = 0; i < 36; ++i) env().Store<u8>(holder + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::ConstructLevelWorld.address, holder), holder);
  EXPECT_EQ(env().Load<u32>(holder), kWorldHolderVtable);
  // The eight words after the vtable, at +4 to +32, which together with it make up the 36 bytes.
  for (u32 offset = 4; offset < 36; offset += 4) EXPECT_EQ(env().Load<u32>(holder + offset), 0u);
  const u32 flags = Allocate(16);
  for (u32 i = 0; i < 16; ++i) env().Store<u8>(flags + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::ResetFlagRecord.address, flags), flags);
  // The reset must not touch the first word, where an object keeps its vtable.
  EXPECT_EQ(env().Load<u32>(flags), 0xCDCDCDCDu);
  EXPECT_EQ(env().Load<u32>(flags + 4), 0u);
  EXPECT_EQ(env().Load<u32>(flags + 8), 0u);
  // The enabled flag is checked as a single byte, unlike the two queue words before it.
  EXPECT_EQ(env().Load<u8>(flags + 12), 1u);
  // 0x10 is no real object: neither frame stub reads its argument.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableFrameHook.address, 0x10u), 1u);
  CallThiscall<void>(sym::game::ViewGeometryFrameNoOp.address, 0x10u);
  // The empty stub returns nothing and must leave the guest's eax as it was.
  EXPECT_TRUE(KeepsEax());
  // Only the low byte is defined by the u8 result, so the rest of eax is masked off. The record is
  // empty, and the four removals are then called with 0.
  EXPECT_EQ(CallThiscall(sym::game::LevelRunDetachWorld.address, NewRecord()) & 0xFF, 1u);
}

}  // namespace
}  // namespace qv::game::level_run_test
