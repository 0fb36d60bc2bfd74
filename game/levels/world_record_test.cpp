// The world record: construction on a used block (and the level's create routine it runs),
// the deleting destructors, the frame step's order and timing words with no managers and
// with all of them, the pass into the engine world, the search path and the empty steps.

#include "game/levels/world_record.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::world_record_test {
namespace {

using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kLevel = 12;
// A word that the frame step must leave alone. PlantTimings puts 0x1234 in it and the step tests
// check that it is still there.
constexpr u32 kUntouchedTiming = 0x33A4DC;

// Runs the real record methods with the level routines and the nine managers' frame routines
// faked. The fakes move the scripted clock, so the log shows the order of calls and the timing
// words show what each span covered.
class WorldRecordTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    // Level 12 reaches the first create label and the third update label.
    Env g = env();
    // Both byte tables are indexed by the level less one, so level 12 reads byte 11, and the 0
    // stored there picks the first word of the matching label table.
    g.Store<u32>(kCurrentLevelNumber, kLevel);
    g.Store<u8>(kLevelCreateBytes + kLevel - 1, 0);
    g.Store<u32>(kLevelCreateTable, 0xACFC5);
    g.Store<u8>(kLevelUpdateBytes + kLevel - 1, 0);
    g.Store<u32>(kLevelUpdateTable, 0xAD37A);
    Logged<kPlain, void, u32>(sym::game::LevelCreateStepA.address, [](Env&, u32) {});
    // The update takes 10 ms, one more than the longest manager step, so its time cannot be taken
    // for a manager's.
    Logged<kPlain, void, u32>(sym::game::LevelUpdateStepA.address,
                              [this](Env&, u32) { time_ms += 10; });
    // Each frame routine takes its own number of milliseconds; the three that give a word
    // give 1, which the step does not read.
    struct StepRoutine {
      u32 entry;
      u32 ms;
      bool gives_word;
    };
    // The rows stand in step order and row k takes k + 1 ms. Each timing word therefore names its
    // own routine, and two steps swapped would show in the times as well as in the log.
    const std::array<StepRoutine, 9> routines = {{
        {sym::game::EmptyManagerStepTrueA.address, 1, true},
        {sym::game::CameraControllerUpdate.address, 2, false},
        {sym::game::EmptyManagerStepA.address, 3, false},
        {sym::game::EmptyManagerStepB.address, 4, false},
        {sym::game::LevelObjectsUpdate.address, 5, false},
        {sym::game::TextureEffectUpdateAll.address, 6, false},
        {sym::game::ObjectTableUpdateObjects.address, 7, true},
        {sym::game::RibbonUpdate.address, 8, false},
        {sym::game::UpdateChildList.address, 9, true},
    }};
    for (const StepRoutine& r : routines) {
      // The return type is part of the fake's signature, so routines with and without a result
      // need separate branches. The milliseconds are captured by value because `routines` is gone
      // by the time the fakes run.
      if (r.gives_word) {
        Logged<kThis, u32, u32>(r.entry, [this, ms = r.ms](Env&, u32) {
          time_ms += ms;
          return 1u;
        });
      } else {
        Logged<kThis, void, u32>(r.entry, [this, ms = r.ms](Env&, u32) { time_ms += ms; });
      }
    }
  }

  // Fills the ten words the step should overwrite with a value the clock differences do not
  // produce, so a word that was skipped keeps it and fails the comparison.
  void PlantTimings(u32 value) {
    for (u32 k = 0; k < 9; ++k) env().Store<u32>(kManagerStepTimes + 4 * k, value);
    env()[kLevelUpdateTime] = value;
    env().Store<u32>(kUntouchedTiming, 0x1234);
  }
  // Gives the nine manager times in step order and the level update's time last, at index 9.
  std::vector<u32> Timings() {
    std::vector<u32> out;
    for (u32 k = 0; k < 9; ++k) out.push_back(env().Load<u32>(kManagerStepTimes + 4 * k));
    out.push_back(env()[kLevelUpdateTime]);
    return out;
  }
};

TEST_F(WorldRecordTest, SceneConstructOnAUsedBlockClearsTheRecordAndRunsTheCreateRoutine) {
  // Four bytes more than the record are taken and filled with 0xCD, so a field the constructor
  // forgets and a store beyond its end both show up.
  const u32 block = Allocate(WorldRoot::kSize + 4);
  for (u32 i = 0; i < WorldRoot::kSize + 4; ++i) env().Store<u8>(block + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::SceneConstruct.address, block), block);
  Env g = env();
  EXPECT_EQ(g.Load<u32>(block), kWorldRecordVtable.address);
  // Offsets 4 to 60 are fifteen words: the eleven manager pointers, `path_held`, `name` and the
  // two times. The version follows at 64.
  for (u32 offset = 4; offset < 64; offset += 4) EXPECT_EQ(g.Load<u32>(block + offset), 0u);
  EXPECT_EQ(g.Load<u32>(block + 64), 0x1000u);
  EXPECT_EQ(g.Load<u32>(block + 68), 0xCDCDCDCDu) << "nothing past the record";
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelCreateStepA", {block}}}));
}

TEST_F(WorldRecordTest, WorldRecordDeletingDtorsFreeOnlyOnBit0) {
  for (const u32 entry :
       {sym::game::WorldRecordDeletingDtor.address, sym::game::WorldRecordDeletingDtorB.address}) {
    // The block comes from the game's own operator new so that the deleting destructor can free it
    // and the live block count can follow it.
    const u32 block = CallCdecl(sym::game::CrtOperatorNew.address, WorldRoot::kSize);
    // The first word is cleared so that the virtual table found there later must have been stored
    // by the destructor.
    env().Store<u32>(block, 0);
    const u32 live = LiveBlocks();
    // With flag 0 the block stays live, which is what allows the second call, with flag 1, to use
    // the same block and lower the count by one.
    EXPECT_EQ(CallThiscall(entry, block, 0u), block);
    EXPECT_EQ(env().Load<u32>(block), kWorldRecordVtable.address);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(CallThiscall(entry, block, 1u), block);
    EXPECT_EQ(LiveBlocks(), live - 1);
  }
  const u32 record = Allocate(WorldRoot::kSize);
  EXPECT_EQ(CallThiscall(sym::game::WorldRecordDtor.address, record), record);
  EXPECT_EQ(env().Load<u32>(record), kWorldRecordVtable.address);
  EXPECT_TRUE(log.empty()) << "no manager is released";
}

TEST_F(WorldRecordTest, SceneStepWithoutManagersTimesEveryStepAndRunsTheUpdateRoutine) {
  const u32 record = PlantRecord<WorldRoot>().address;
  PlantTimings(0xDEAD);
  // The clock starts away from 0, so a step that stored a reading instead of a difference would
  // leave 500 and not 0.
  time_ms = 500;
  EXPECT_EQ(CallThiscall(sym::game::SceneStep.address, record), 1u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelUpdateStepA", {record}}}));
  // The nine zeros replace 0xDEAD, which shows that a step without a manager still writes its
  // word. Only the level's update moved the clock.
  EXPECT_EQ(Timings(), (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 0, 0, 10}));
  EXPECT_EQ(env().Load<u32>(kUntouchedTiming), 0x1234u);
}

// The shell's record built through the constructor at level 12, then nine managers stepped
// in their order, the level's update routine last.
TEST_F(WorldRecordTest, SceneStepRunsTheNineManagersInOrderThenTheLevelUpdate) {
  const u32 record = Allocate(WorldRoot::kSize);
  EXPECT_EQ(CallThiscall(sym::game::SceneConstruct.address, record), record);
  ASSERT_EQ(log, (std::vector<SceneCall>{{"LevelCreateStepA", {record}}}));
  // The create routine's entry is dropped here, so the later comparison holds the step's calls
  // alone.
  ClearLog();
  const WorldRoot w = env()[Guest<WorldRoot>{record}];
  // The blocks are listed in step order, not in the order of the record's fields: the object
  // table, for example, is stepped seventh. The real blocks only need distinct addresses here,
  // since the routines that would use them are faked.
  const std::array<u32, 9> managers = {Allocate(36), Allocate(256), Allocate(16),
                                       Allocate(48), Allocate(76),  Allocate(16),
                                       Allocate(64), Allocate(132), Allocate(428)};
  w.world_holder() = Guest<WorldHolder>{managers[0]};
  w.camera_holder() = Guest<CameraController>{managers[1]};
  w.light_list() = Guest<LightList>{managers[2]};
  w.path_list() = Guest<EntryList>{managers[3]};
  w.level_objects() = Guest<LevelObjectManager>{managers[4]};
  w.model_trees() = Guest<TextureEffectTable>{managers[5]};
  w.object_table() = Guest<ObjectTable>{managers[6]};
  w.ribbon() = Guest<Ribbon>{managers[7]};
  w.child_list_owner() = Guest<ChildListOwner>{managers[8]};
  // These two are set as well so that the exact log below proves the step makes no call for them.
  w.action_runner() = Guest<ActionRunner>{Allocate(16)};
  w.shadow_caster() = Guest<ShadowCaster>{Allocate(20)};
  PlantTimings(0xDEAD);
  time_ms = 1000;
  EXPECT_EQ(CallThiscall(sym::game::SceneStep.address, record), 1u);
  EXPECT_EQ(log, (std::vector<SceneCall>{
                     {"EmptyManagerStepTrueA", {managers[0]}},
                     {"CameraControllerUpdate", {managers[1]}},
                     {"EmptyManagerStepA", {managers[2]}},
                     {"EmptyManagerStepB", {managers[3]}},
                     {"LevelObjectsUpdate", {managers[4]}},
                     {"TextureEffectUpdateAll", {managers[5]}},
                     {"ObjectTableUpdateObjects", {managers[6]}},
                     {"RibbonUpdate", {managers[7]}},
                     {"UpdateChildList", {managers[8]}},
                     {"LevelUpdateStepA", {record}},
                 }));
  // The clock runs from 1000 to 1055 in all. Step 4, for instance, starts at 1000 + 1 + 2 + 3 + 4
  // = 1010, ends at 1015 and stores 5.
  EXPECT_EQ(Timings(), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(env().Load<u32>(kUntouchedTiming), 0x1234u);
}

TEST_F(WorldRecordTest, WorldRecordAddToEngineWorldCallsTheFourWithoutTestsAndGives1InAl) {
  {
    FakeBatch batch(*this);
    // The two fakes that give a word give 0, so the 1 expected below can only come from the method
    // itself.
    Logged<kThis, u32, u32>(sym::game::ObjectTableAddAllToWorld.address,
                            [](Env&, u32) { return 0u; });
    Heard<kThis, u32>(sym::game::LevelObjectsAddToWorld.address);
    Heard<kThis, u32>(sym::game::CameraAddToWorld.address);
    Logged<kThis, u32, u32>(sym::game::LightListAddAllToWorld.address,
                            [](Env&, u32) { return 0u; });
  }
  const u32 record = PlantRecord<WorldRoot>().address;
  const WorldRoot w = env()[Guest<WorldRoot>{record}];
  // The managers are plain numbers, which works because the fakes never read through them. The
  // camera is left null on purpose.
  w.object_table() = Guest<ObjectTable>{0x100};
  w.level_objects() = Guest<LevelObjectManager>{0x200};
  w.light_list() = Guest<LightList>{0x400};
  // The method returns a byte, so only al is compared and the upper bits of eax are masked off.
  EXPECT_EQ(CallThiscall(sym::game::WorldRecordAddToEngineWorld.address, record) & 0xFF, 1u);
  // The camera's entry with 0 is the point of the test: a null manager is passed on to its
  // routine, where SceneStep would have skipped the call.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ObjectTableAddAllToWorld", {0x100}},
                                         {"LevelObjectsAddToWorld", {0x200}},
                                         {"CameraAddToWorld", {0}},
                                         {"LightListAddAllToWorld", {0x400}}}));
}

TEST_F(WorldRecordTest, SceneSearchPathsPassThroughTheImageModule) {
  {
    FakeBatch batch(*this);
    Logged<kPlain, u32>(sym::game::ImageGetSearchPath.address, [](Env&) { return 0x5150u; });
    Logged<kPlain, u32, u32>(sym::game::ImageSetSearchPath.address, [](Env&, u32) { return 0u; });
  }
  // A null record is enough for both calls because neither method reads it. The set gives 1
  // although the fake behind it gives 0.
  EXPECT_EQ(CallThiscall(sym::game::SceneImageSearchPath.address, 0u), 0x5150u);
  EXPECT_EQ(CallThiscall(sym::game::SceneSetImagePath.address, 0u, 0x6160u), 1u);
  EXPECT_EQ(log,
            (std::vector<SceneCall>{{"ImageGetSearchPath", {}}, {"ImageSetSearchPath", {0x6160}}}));
}

// No fakes are put at the entries here, so the tests reach the real empty routines.
class EmptyManagerStepTest : public testing::GameFixture {};

TEST_F(EmptyManagerStepTest, EmptyManagerStepsGiveOneOrKeepEax) {
  EXPECT_EQ(CallThiscall(sym::game::EmptyManagerStepTrueA.address, 0x10u), 1u);
  EXPECT_EQ(CallThiscall(sym::game::EmptyManagerStepTrueB.address, 0x10u), 1u);
  for (const u32 entry :
       {sym::game::EmptyManagerStepA.address, sym::game::EmptyManagerStepB.address,
        sym::game::EmptyManagerStepC.address}) {
    // Called as void because there is no result to read. The check that follows is that eax still
    // holds what it held before the call.
    CallThiscall<void>(entry, 0x10u);
    EXPECT_TRUE(KeepsEax());
  }
}

}  // namespace
}  // namespace qv::game::world_record_test
