// The level run: loading from a level stream (no stream, the members in order with their
// set-ups, loads and panel steps, twice, a refused path block, a refused member block),
// the default members, one frame (the camera checks, absent members, the profile words),
// the teardown back to an empty heap, the world swaps and a throwing member constructor.

#include "game/levels/level_run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/chunks.h"
#include "engine/core/image_data.h"
#include "game/camera/testing/memory_streams.h"
#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/testing/guest_throw.h"
#include "runtime/kernel/exceptions.h"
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

namespace qv::game {
namespace {

using testing::SceneCall;
using Calls = std::vector<SceneCall>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kStream = 0x5100;
constexpr u32 kLevelValue = 0x2000;
constexpr u32 kFolder = 0x32FF40;

class LevelRunTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    deleter_ =
        std::make_shared<testing::Fake<u32(u32, u32), kThis>>([this](Env& g, u32 self, u32 flag) {
          log.push_back({"Delete", {self, flag}});
          g.Call(sym::game::CrtOperatorDelete, self);
          return self;
        });
    fakes.push_back(deleter_);
    vtable_ = PlantVtable({deleter_->address()});
    PlantVtableAt(kWorldHolderVtable, {deleter_->address()});
    PlantF32At(kGridPitchMargin.address, 2.0f);
    FakeBatch batch(*this);
    for (const u32 ctor :
         {sym::game::CameraRecordCtor.address, sym::game::LightListConstruct.address,
          sym::game::ObjectTableInit.address, sym::game::LevelObjectManagerConstruct.address,
          sym::game::PathEntryManagerCtor.address, sym::game::ModelPartVisitorCtor.address,
          sym::game::ContactTriggerRecordCtor.address, sym::game::ChildListOwnerCtor.address,
          sym::game::RibbonCtor.address, sym::game::ShadowCasterConstruct.address}) {
      Logged<kThis, u32, u32>(ctor, [this, ctor](Env& g, u32 self) {
        if (ctor == raise_in) testing::RaiseGameThrow(g);
        g.Store<u32>(self, vtable_);
        return self;
      });
    }
    for (const u32 routine :
         {sym::game::CameraSceneSetup.address, sym::game::LightListInit.address,
          sym::game::ObjectTableLoad.address, sym::game::LevelObjectManagerSetup.address,
          sym::game::EntryListInit.address, sym::game::ClearMember1Entry.address,
          sym::game::ClearChildList.address, sym::game::ResetTrackState.address,
          sym::game::ShadowCasterInit.address, sym::game::ShadowCasterRelease.address,
          sym::game::LightListClear.address, sym::game::EntryListClear.address,
          sym::game::ObjectTableUnload.address, sym::game::ObjectTableRemoveAllFromWorld.address,
          sym::game::LightListRemoveAllFromWorld.address, sym::game::DestroyWorld.address,
          sym::game::ChildListOwnerRelease.address}) {
      Logged<kThis, u32, u32>(routine, [](Env&, u32) { return 1u; });
    }
    for (const u32 routine :
         {sym::game::CameraSceneTeardown.address, sym::game::TextureEffectTableReset.address,
          sym::game::ClearActionQueue.address, sym::game::LevelObjectsDestroyAll.address,
          sym::game::TrackShutdown.address, sym::game::LevelObjectsRemoveFromWorld.address,
          sym::game::CameraRemoveFromWorld.address}) {
      Heard<kThis, u32>(routine);
    }
    for (const u32 load :
         {sym::game::WorldHolderRead.address, sym::game::CameraControllerStreamRead.address,
          sym::game::LightListRead.address, sym::game::ObjectTableRead.address,
          sym::game::LevelObjectsStreamRead.address, sym::game::EntryListRead.address,
          sym::game::TextureEffectStreamRead.address, sym::game::ChildListRead.address}) {
      Logged<kThis, u32, u32, u32>(load, [](Env&, u32, u32) { return 1u; });
    }
    Logged<kPlain, u32, u32, u32, u32>(sym::game::StreamReadPlain.address,
                                       [](Env& g, u32, u32 buffer, u32) {
                                         g.Store<u32>(buffer, kLevelValue);
                                         return kStream;
                                       });
    Heard<kPlain, u32>(sym::game::UpdatePlayerPanel.address);
    Heard<kPlain, u32>(sym::game::DispatchLevelStart.address);
    // Level 5's end handler is the group controller's destruction.
    env().Store<u32>(kCurrentLevelNumber, 5);
    env().Store<u8>(kLevelEndBytes + 4, 2);
    env().Store<u32>(kLevelEndTable + 8, 0xAD7E7);
    Heard<kPlain>(sym::game::GroupControllerDestroy.address);
    Logged<kThis, u32, u32>(sym::game::PathJoinChoice.address, [](Env& g, u32) {
      GuestStrcpy(g, kFolder, kFolderText);
      return kFolder;
    });
    Logged<kThis, u32, u32>(sym::game::CreateWorld.address,
                            [this](Env&, u32) { return create_world_answer; });
    Logged<kThis, u32, u32, u32>(sym::game::LoadWorld.address, [this](Env& g, u32 self, u32) {
      g[Guest<WorldHolder>{self}].world_member80() = loaded_box;
      return 1u;
    });
    Logged<kThis, u8, u32>(sym::game::WorldRecordAddToEngineWorld.address,
                           [](Env&, u32) -> u8 { return 1; });
    Logged<kThis, u32, u32, f32, f32, f32>(sym::game::CameraStep.address,
                                           [](Env&, u32, f32, f32, f32) { return 1u; });
  }

  u32 NewRecord() {
    const u32 record = Allocate(WorldRoot::kSize);
    const WorldRoot w = env()[Guest<WorldRoot>{record}];
    for (u32 offset = 0; offset < 64; offset += 4) env().Store<u32>(record + offset, 0);
    w.level_version() = 0x1000;
    return record;
  }
  WorldRoot Record(u32 record) { return env()[Guest<WorldRoot>{record}]; }
  std::vector<u32> Members(u32 record) {
    std::vector<u32> out;
    for (u32 offset = 12; offset <= 52; offset += 4)
      out.push_back(env().Load<u32>(record + offset));
    return out;
  }
  std::string Text(u32 at) {
    std::string out;
    for (char c; (c = static_cast<char>(env().Load<u8>(at))) != 0; ++at) out += c;
    return out;
  }
  // The calls by name, in order, with their words left out.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const SceneCall& c : log) out.push_back(c.name);
    return out;
  }

  // The members' blocks go back to the heap (their shutdowns are fakes).
  void Release(u32 record) {
    CallThiscall(sym::game::LevelReleaseAll.address, record);
    ClearLog();
  }

  static constexpr u32 kFolderText = 0x2C0100;
  u32 create_world_answer = 1;
  u32 loaded_box = 0;
  u32 raise_in = 0;
  // The members' virtual table, its slot 0 a deleting destructor that logs and frees.
  u32 vtable_ = 0;

 private:
  std::shared_ptr<testing::Fake<u32(u32, u32), kThis>> deleter_;
};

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
  Record(record).path_held() = 1;
  Record(record).name() = 0x4444;
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 0u);
  EXPECT_EQ(Text(kFolder), "levels/castle.lvl");
  EXPECT_EQ(Names(), (std::vector<std::string>{"PathJoinChoice"}));
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
  EXPECT_EQ(Record(record).path_held(), 1u);
  EXPECT_EQ(Record(record).name(), 0x4444u);
  EXPECT_EQ(Record(record).level_version(), 0x1000u);
  EXPECT_EQ(LiveBlocks(), live);
}

// A record loaded from the stream runs a frame and is torn down with every member 0 and
// the heap as it was.
TEST_F(LevelRunTest, SceneLoadMakesTheElevenMembersInOrderAndLevelReleaseAllUndoesThem) {
  PlantTextAt(kFolderText, "levels/");
  const u32 path = PlantText("castle.lvl");
  env().Store<u32>(kSharedOpenStream, kStream);
  const u32 record = NewRecord();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
  std::vector<std::string> expected = {"PathJoinChoice"};
  expected.insert(expected.end(), kLoadOrder.begin(), kLoadOrder.end());
  EXPECT_EQ(Names(), expected);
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
  EXPECT_EQ(CallsOf("ChildListRead"), (Calls{{"ChildListRead", {w.child_list_owner(), kStream}}}));
  EXPECT_EQ(CallsOf("DispatchLevelStart"), (Calls{{"DispatchLevelStart", {record}}}));
  EXPECT_EQ(w.level_version(), kLevelValue);
  const std::vector<u32> sizes = {4216, 428, 36, 256, 16, 48, 76, 16, 16, 20, 132};
  const std::vector<u32> members = Members(record);
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(BlockSize(members[i]), sizes[i]) << i;
  EXPECT_EQ(env().Load<u32>(w.world_holder()), kWorldHolderVtable);
  const ActionRunner flags = env()[Guest<ActionRunner>{w.action_runner()}];
  EXPECT_EQ(flags.tail(), 0u);
  EXPECT_EQ(flags.head(), 0u);
  EXPECT_EQ(flags.enabled(), 1u);
  EXPECT_EQ(w.path_held(), 1u);
  EXPECT_EQ(Text(w.name()), "castle.lvl");
  EXPECT_EQ(BlockSize(w.name()), 11u);

  ClearLog();
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  const auto deleted = [&](const char* shutdown, u32 member) {
    return std::vector<SceneCall>{{shutdown, {member}}, {"Delete", {member, 1}}};
  };
  // The members by their word from +12: 0 the object table, ..., 10 the ribbon.
  Calls teardown = {{"GroupControllerDestroy", {}}};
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
  const u32 first = Record(record).name();
  // The first members are set aside, so that only the copies differ.
  const std::vector<u32> first_members = Members(record);
  for (u32 offset = 12; offset <= 52; offset += 4) env().Store<u32>(record + offset, 0);
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, PlantText("bb.lvl")), 1u);
  EXPECT_EQ(BlockSize(first), 0u) << "the first copy is released";
  EXPECT_EQ(Text(Record(record).name()), "bb.lvl");
  EXPECT_EQ(LiveBlocks(), live + 11 - 1 + 1) << "eleven new members, one copy for the other";
  Release(record);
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
    FailAllocation(12);
    EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
    EXPECT_EQ(Record(record).name(), 0u);
    EXPECT_EQ(Record(record).path_held(), 0u);
    for (const u32 member : Members(record)) EXPECT_NE(member, 0u);
    Release(record);
  }
  {
    const u32 record = NewRecord();
    FailAllocation(2);
    EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, path), 1u);
    EXPECT_EQ(Record(record).camera_holder(), 0u);
    EXPECT_TRUE(CallsOf("CameraRecordCtor").empty());
    EXPECT_TRUE(CallsOf("CameraSceneSetup").empty());
    EXPECT_TRUE(CallsOf("CameraControllerStreamRead").empty());
    EXPECT_EQ(CallsOf("UpdatePlayerPanel").size(), 9u);
    EXPECT_NE(Record(record).light_list(), 0u);
    Release(record);
  }
}

TEST_F(LevelRunTest, LevelRunInitMakesTheDefaultMembersOrStopsAtTheWorld) {
  {
    create_world_answer = 0;
    const u32 record = NewRecord();
    EXPECT_EQ(CallThiscall(sym::game::LevelRunInit.address, record), 0u);
    std::vector<u32> only_world(11, 0);
    only_world[2] = Record(record).world_holder();
    EXPECT_NE(only_world[2], 0u);
    EXPECT_EQ(Members(record), only_world);
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateWorld"}));
    Release(record);
  }
  ClearLog();
  create_world_answer = 1;
  const u32 record = NewRecord();
  const u32 old_table = CallCdecl(sym::game::CrtOperatorNew.address, 4216u);
  env().Store<u32>(old_table, vtable_);
  Record(record).object_table() = old_table;
  Record(record).path_held() = 1;
  Record(record).name() = 0x4444;
  EXPECT_EQ(CallThiscall(sym::game::LevelRunInit.address, record), 1u);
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
  EXPECT_EQ(BlockSize(old_table), 0u);
  for (const u32 member : Members(record)) EXPECT_NE(member, 0u);
  EXPECT_EQ(Record(record).path_held(), 0u);
  EXPECT_EQ(Record(record).name(), 0u) << "dropped without a release";
  Release(record);
}

class LevelRunFrameTest : public LevelRunTest {
 protected:
  void SetUp() override {
    LevelRunTest::SetUp();
    FakeBatch batch(*this);
    const auto timed = [this](const char* name, u32 ms) {
      Logged<kThis, u32, u32>(testing::SymbolNamed(std::string("game::") + name),
                              [this, ms](Env&, u32) {
                                time_ms += ms;
                                return 1u;
                              });
    };
    for (const char* check :
         {"CameraClearMode1", "CameraClearMode2", "CameraControllerBeginUpdate"}) {
      Logged<kThis, u32, u32>(testing::SymbolNamed(std::string("game::") + check),
                              [this, check](Env&, u32) {
                                time_ms += 1;
                                return std::string(check) == failing ? 0u : 1u;
                              });
    }
    timed("ViewLinkFrame", 10);
    timed("WorldHolderRender", 20);
    timed("ChildListRender", 30);
    timed("LevelObjectsRender", 50);
    timed("PlayerFrame", 1000);
    timed("ShadowCasterUpdate", 60);
    timed("CameraRestoreSnapshot", 70);
    timed("CameraControllerEndUpdate", 1000);
    timed("GetMember48", 5);
    timed("ShadowCasterRender", 90);
    Logged<kPlain, void, u32>(sym::game::DispatchLevelDraw.address,
                              [this](Env&, u32) { time_ms += 40; });
    Logged<kPlain, void>(sym::game::UpdateLevelPanels.address, [this](Env&) { time_ms += 7; });
    Logged<kPlain, void>(sym::game::LevelDrawNotifyNine.address, [this](Env&) { time_ms += 1000; });
    Logged<kPlain, u32, u32>(sym::game::PresentCamera.address, [this](Env&, u32) {
      time_ms += 80;
      return 1u;
    });
  }

  std::vector<u32> Profile() {
    std::vector<u32> out;
    for (const Guest<u32> word : {kProfileViewGroup, kProfileWorld, kProfileChildList,
                                  kProfileFrameHooks, kProfileLevelObjects, kProfileShadowUpdate,
                                  kProfileCameraUpdate, kProfilePresent, kProfileShadowRender}) {
      out.push_back(env()[word]);
    }
    return out;
  }
  void PlantProfile() {
    for (const Guest<u32> word : {kProfileViewGroup, kProfileWorld, kProfileChildList,
                                  kProfileFrameHooks, kProfileLevelObjects, kProfileShadowUpdate,
                                  kProfileCameraUpdate, kProfilePresent, kProfileShadowRender}) {
      env()[word] = 0xDEAD;
    }
  }

  std::string failing;
};

TEST_F(LevelRunFrameTest, SceneRenderEndsWithZeroAtTheFirstFailingCameraCheck) {
  const u32 record = NewRecord();
  PlantProfile();
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 0u);
  EXPECT_TRUE(log.empty()) << "no camera member";
  Record(record).camera_holder() = 0x7000;
  const std::vector<std::string> checks = {"CameraClearMode1", "CameraClearMode2",
                                           "CameraControllerBeginUpdate"};
  for (size_t i = 0; i < checks.size(); ++i) {
    ClearLog();
    failing = checks[i];
    EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 0u) << failing;
    EXPECT_EQ(Names(), std::vector<std::string>(checks.begin(), checks.begin() + i + 1));
    EXPECT_EQ(Profile(), std::vector<u32>(9, 0xDEAD)) << failing;
  }
}

TEST_F(LevelRunFrameTest, SceneRenderWithoutMembersCallsOnlyTheUnguardedSteps) {
  const u32 record = NewRecord();
  Record(record).camera_holder() = 0x7000;
  env()[kActorPointer] = Guest<ActorRecord>{0};
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
  EXPECT_EQ(log, (Calls{{"CameraClearMode1", {0x7000}},
                        {"CameraClearMode2", {0x7000}},
                        {"CameraControllerBeginUpdate", {0x7000}},
                        {"DispatchLevelDraw", {record}},
                        {"CameraRestoreSnapshot", {0x7000}},
                        {"UpdateLevelPanels", {}},
                        {"LevelDrawNotifyNine", {}},
                        {"CameraControllerEndUpdate", {0x7000}},
                        {"GetMember48", {0x7000}},
                        {"PresentCamera", {1}}}));
}

// Each group times its own routines; the camera checks count in the first word, the
// player's frame, the notification and the camera's end in none.
TEST_F(LevelRunFrameTest, SceneRenderProfileWordsOnAScriptedClock) {
  const u32 record = NewRecord();
  const WorldRoot w = Record(record);
  for (u32 offset = 12; offset <= 52; offset += 4)
    env().Store<u32>(record + offset, 0x7000 + offset);
  PlantProfile();
  time_ms = 100000;
  EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
  EXPECT_EQ(Profile(), (std::vector<u32>{13, 20, 30, 40, 50, 60, 77, 85, 90}));
  EXPECT_EQ(log, (Calls{{"CameraClearMode1", {w.camera_holder()}},
                        {"CameraClearMode2", {w.camera_holder()}},
                        {"CameraControllerBeginUpdate", {w.camera_holder()}},
                        {"ViewLinkFrame", {w.light_list()}},
                        {"WorldHolderRender", {w.world_holder()}},
                        {"ChildListRender", {w.child_list_owner()}},
                        {"DispatchLevelDraw", {record}},
                        {"LevelObjectsRender", {w.level_objects()}},
                        {"PlayerFrame", {actor}},
                        {"ShadowCasterUpdate", {w.shadow_caster()}},
                        {"CameraRestoreSnapshot", {w.camera_holder()}},
                        {"UpdateLevelPanels", {}},
                        {"LevelDrawNotifyNine", {}},
                        {"CameraControllerEndUpdate", {w.camera_holder()}},
                        {"GetMember48", {w.camera_holder()}},
                        {"PresentCamera", {1}},
                        {"ShadowCasterRender", {w.shadow_caster()}}}));
}

// A record loaded from an in-memory level stream (its level value read by the engine's
// own stream routine), run for two frames and torn down: every member 0 and the heap as
// it was.
class LevelRunStreamTest : public testing::WithMemoryStreams<LevelRunFrameTest> {
 protected:
  void SetUp() override {
    LevelRunFrameTest::SetUp();
    InstallFakeOver(sym::game::StreamReadPlain.address, Cdecl<game::StreamReadPlain>);
    OpenStreamModule();
  }
  void TearDown() override {
    CloseStreamModule();
    LevelRunFrameTest::TearDown();
  }
};

TEST_F(LevelRunStreamTest, SceneLoadSceneRenderAndLevelReleaseAllOverALevelStream) {
  PlantTextAt(kFolderText, "");
  const u32 stream = OpenRead({0x00, 0x10, 0x00, 0x00, 0xAA, 0xBB});
  env().Store<u32>(kSharedOpenStream, stream);
  const u32 record = NewRecord();
  Record(record).level_version() = 0;
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneLoad.address, record, PlantText("a.lvl")), 1u);
  EXPECT_EQ(Record(record).level_version(), 4096u);
  EXPECT_EQ(CallsOf("ChildListRead"),
            (Calls{{"ChildListRead", {Record(record).child_list_owner(), stream}}}));
  for (int frame = 0; frame < 2; ++frame) {
    ClearLog();
    EXPECT_EQ(CallThiscall(sym::game::SceneRender.address, record), 1u);
    EXPECT_EQ(log.size(), 17u);
  }
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
  EXPECT_EQ(Record(record).name(), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  Close(stream);
}

TEST_F(LevelRunTest, LevelReleaseAllOnAnEmptyRecordOnlyRunsTheEndHandler) {
  const u32 record = NewRecord();
  EXPECT_EQ(CallThiscall(sym::game::LevelReleaseAll.address, record), 1u);
  EXPECT_EQ(log, (Calls{{"GroupControllerDestroy", {}}}));
  EXPECT_EQ(Members(record), std::vector<u32>(11, 0));
}

TEST_F(LevelRunTest, LevelRunLoadWorldReplacesTheWorldAndPlacesTheCamera) {
  const u32 record = NewRecord();
  const WorldRoot w = Record(record);
  const u32 old_world = CallCdecl(sym::game::CrtOperatorNew.address, 36u);
  env().Store<u32>(old_world, kWorldHolderVtable);
  w.world_holder() = old_world;
  w.object_table() = 0x100;
  w.level_objects() = 0x200;
  w.camera_holder() = 0x300;
  w.light_list() = 0x400;
  loaded_box = Allocate(24);
  const f32 box[6] = {3.0f, -1.5f, 8.0f, 6.0f, 9.0f, -4.25f};
  for (u32 i = 0; i < 6; ++i) env().Store<f32>(loaded_box + 4 * i, box[i]);
  EXPECT_EQ(CallThiscall(sym::game::LevelRunLoadWorld.address, record, kStream), 1u);
  const u32 made = w.world_holder();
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
  loaded_box = 0;
  EXPECT_EQ(CallThiscall(sym::game::LevelRunLoadWorld.address, record, kStream), 1u);
  EXPECT_TRUE(CallsOf("CameraStep").empty());
  EXPECT_EQ(CallsOf("WorldRecordAddToEngineWorld").size(), 1u);
  w.object_table() = 0;
  w.level_objects() = 0;
  w.camera_holder() = 0;
  w.light_list() = 0;
  Release(record);
}

TEST_F(LevelRunTest, LevelRunRecreateWorldWithoutAWorldWithAFailingOneAndWithANewOne) {
  const u32 record = NewRecord();
  EXPECT_EQ(CallThiscall(sym::game::LevelRunRecreateWorld.address, record), 1u);
  EXPECT_TRUE(log.empty());
  const u32 first_world = CallCdecl(sym::game::CrtOperatorNew.address, 36u);
  env().Store<u32>(first_world, kWorldHolderVtable);
  Record(record).world_holder() = first_world;
  for (const u32 answer : {0u, 1u}) {
    ClearLog();
    create_world_answer = answer;
    const u32 old_world = Record(record).world_holder();
    EXPECT_EQ(CallThiscall(sym::game::LevelRunRecreateWorld.address, record), answer);
    const u32 made = Record(record).world_holder();
    EXPECT_NE(made, old_world);
    EXPECT_EQ(BlockSize(made), 36u) << "the new world stays in place";
    std::vector<std::string> expected = {"ObjectTableRemoveAllFromWorld",
                                         "LevelObjectsRemoveFromWorld",
                                         "CameraRemoveFromWorld",
                                         "LightListRemoveAllFromWorld",
                                         "DestroyWorld",
                                         "Delete",
                                         "CreateWorld"};
    if (answer != 0) expected.push_back("WorldRecordAddToEngineWorld");
    EXPECT_EQ(Names(), expected) << answer;
  }
  Release(record);
}

u32 g_outer = 0;
u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_outer};
}

TEST_F(LevelRunTest, SceneLoadFreesTheBlockOfAThrowingMemberConstructor) {
  env().Store<u32>(kSharedOpenStream, kStream);
  PlantTextAt(kFolderText, "");
  raise_in = sym::game::CameraRecordCtor.address;
  Env g = env();
  g_outer = Allocate(8);
  g.Store<u32>(g_outer, g.Load<u32>(ctx.fs_base));
  g.Store<u32>(g_outer + 4, InstallFake(Cdecl<CatchAll>));
  g.Store<u32>(ctx.fs_base, g_outer);
  const u32 record = NewRecord();
  const u32 live = LiveBlocks();
  try {
    CallThiscall(sym::game::SceneLoad.address, record, PlantText("a.lvl"));
    ADD_FAILURE() << "the exception did not go on";
  } catch (const X86Resume& resume) {
    EXPECT_EQ(resume.target, 0x12345u);
  }
  EXPECT_EQ(LiveBlocks(), live + 1) << "the camera's block freed, the world's kept";
  EXPECT_EQ(g.Load<u32>(ctx.fs_base), g_outer);
  EXPECT_EQ(Record(record).camera_holder(), 0u);
  g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, u32{Record(record).world_holder()});
}

TEST_F(LevelRunTest, ConstructLevelWorldResetFlagRecordAndTheFrameStubs) {
  const u32 holder = Allocate(36);
  for (u32 i = 0; i < 36; ++i) env().Store<u8>(holder + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::ConstructLevelWorld.address, holder), holder);
  EXPECT_EQ(env().Load<u32>(holder), kWorldHolderVtable);
  for (u32 offset = 4; offset < 36; offset += 4) EXPECT_EQ(env().Load<u32>(holder + offset), 0u);
  const u32 flags = Allocate(16);
  for (u32 i = 0; i < 16; ++i) env().Store<u8>(flags + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::ResetFlagRecord.address, flags), flags);
  EXPECT_EQ(env().Load<u32>(flags), 0xCDCDCDCDu);
  EXPECT_EQ(env().Load<u32>(flags + 4), 0u);
  EXPECT_EQ(env().Load<u32>(flags + 8), 0u);
  EXPECT_EQ(env().Load<u8>(flags + 12), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableFrameHook.address, 0x10u), 1u);
  CallThiscall<void>(sym::game::ViewGeometryFrameNoOp.address, 0x10u);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(CallThiscall(sym::game::LevelRunDetachWorld.address, NewRecord()) & 0xFF, 1u);
}

}  // namespace
}  // namespace qv::game
