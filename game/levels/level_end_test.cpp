// The level end handlers: no handler for levels 0 and 34, the fifteen targets of the jump
// table (which take the record), a stray word; the in-level screen opened twice, with a
// refused block, and closed with and without a screen; the hub panel's release, the
// player's action and the camera's flag group.

#include "game/levels/level_end.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::level_end_test {
namespace {

using testing::SceneCall;
using Calls = std::vector<SceneCall>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Compared as a number only: the one handler that passes it on calls a fake, so no record has to
// exist at this address.
constexpr u32 kRecord = 0x6600;
constexpr u32 kLevel = 7;

// Puts logging fakes in place of the routines the handlers call, so a test can compare the whole
// log: names, arguments and order. Allocation is left working, which lets the tests check block
// sizes and count live blocks.
class LevelEndTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    for (const u32 entry :
         {sym::game::GroupControllerDestroy.address, sym::game::LevelPanelDestroy.address,
          sym::game::GlobalManagerDestroy.address, sym::game::StageControllerDestroy.address,
          sym::game::AssemblyControllerDestroy.address}) {
      Heard<kPlain>(entry);
    }
    for (const u32 entry :
         {sym::game::TexGroup1Release.address, sym::game::ReleaseOptionsObjectThunk.address,
          sym::game::ReleaseOptionsObject.address}) {
      Logged<kPlain, u32>(entry, [](Env&) { return 0u; });
    }
    // The one end handler routine that is given the record, so its logged argument shows that
    // RunLevelHandler passes it through.
    Heard<kPlain, u32>(sym::game::LevelMachineBStop.address);
    Heard<kPlain>(sym::game::LevelDeleteCurrent.address);
    // Returns its object without freeing anything, so the made-up address 0x7700 can stand for the
    // level's extra object.
    Logged<kThis, u32, u32, u32>(sym::game::AngleSlotRecordDeletingDtor.address,
                                 [](Env&, u32 self, u32) { return self; });
    // Has to return its block, because LevelCreateStepA takes the result as the screen's address
    // and skips the set-up when it is 0.
    Logged<kThis, u32, u32>(sym::game::MessagePanelInit.address,
                            [](Env&, u32 self) { return self; });
    Heard<kThis, u32, u32>(sym::game::LevelScreenInit.address);
    // Faked at the destructor's body and not at the deleting destructor, so the block is still
    // freed and the live block counts mean something.
    Heard<kThis, u32>(sym::game::LevelScreenDtorBody.address);
    Logged<kThis, u32, u32, u32>(sym::game::ApplyObjectAction.address,
                                 [](Env&, u32, u32) { return 0u; });
    Logged<kThis, u32, u32, u32, s32>(sym::game::ApplyFlagGroupB.address,
                                      [](Env&, u32, u32, s32) { return 0u; });
  }
  // Copies the three counts out so that a test can compare them in one expectation.
  std::vector<u8> Goods() {
    const auto goods = env()[CurrentShell(env())].state().good_counts();
    return {goods[0], goods[1], goods[2]};
  }
};

TEST_F(LevelEndTest, RunLevelHandlerDoesNothingOutsideLevels1To33) {
  const u32 stray = PlantCases(kLevelEndTable, {});
  // Fills 40 bytes, more than the 33 levels use, so a limit set too high would read a stray case
  // for level 34 and show up in the log.
  for (u32 i = 0; i < 40; ++i) env().Store<u8>(kLevelEndBytes + i, static_cast<u8>(stray));
  for (const u32 level : {0u, 34u, 0xFFFFFFFFu}) {
    env().Store<u32>(kCurrentLevelNumber, level);
    CallCdecl<void>(sym::game::RunLevelHandler.address, kRecord);
    EXPECT_TRUE(log.empty()) << level;
  }
  // The highest level accepted, with index 32. Its stray call shows that the planted bytes are
  // read, so the empty logs above come from the range check.
  env().Store<u32>(kCurrentLevelNumber, 33);
  CallCdecl<void>(sym::game::RunLevelHandler.address, kRecord);
  EXPECT_EQ(log, (Calls{{"stray", {}}})) << "a word of no label is called";
}

// Each label of the table reached through level 7's byte.
TEST_F(LevelEndTest, RunLevelHandlerReachesTheFifteenTargets) {
  // Written out again because the code's own list is local to its source file. The position of a
  // label is also the position of its calls in the expected list.
  const std::vector<u32> labels = {0xAD7C5, 0xAD7D6, 0xAD7E7, 0xAD7F8, 0xAD802,
                                   0xAD809, 0xAD817, 0xAD825, 0xAD833, 0xAD841,
                                   0xAD84F, 0xAD85D, 0xAD86B, 0xAD879, 0xAD885};
  PlantCases(kLevelEndTable, labels);
  // Five entries are empty. Four of them belong to handlers that do nothing; entry 13 frees the
  // hub panel, which leaves no trace in this log and is checked through the pointer and the block
  // size below.
  const std::vector<Calls> expected = {
      {{"TexGroup1Release", {}}, {"ReleaseOptionsObject", {}}},
      {},
      {{"GroupControllerDestroy", {}}},
      {{"LevelPanelDestroy", {}}},
      {{"GlobalManagerDestroy", {}}},
      {{"StageControllerDestroy", {}}},
      {{"ReleaseOptionsObjectThunk", {}}},
      {{"LevelMachineBStop", {kRecord}}},
      {{"AngleSlotRecordDeletingDtor", {0x7700, 1}}},
      {},
      {{"AssemblyControllerDestroy", {}}},
      {{"LevelDeleteCurrent", {}}},
      {},
      {},
      {},
  };
  env().Store<u32>(kCurrentLevelNumber, kLevel);
  for (u32 i = 0; i < labels.size(); ++i) {
    ClearLog();
    // Level 7 reads the byte at index 6, so changing that one byte steps the same level through
    // the cases 0 to 14.
    env().Store<u8>(kLevelEndBytes + kLevel - 1, static_cast<u8>(i));
    env().Store<u32>(kTrackStateObjectC, 0x7700);
    // A real block is made in each round, since case 13 frees whatever the pointer holds.
    const u32 hub = CallCdecl(sym::game::CrtOperatorNew.address, 64u);
    env()[kFrontEndObjectPointer] = hub;
    CallCdecl<void>(sym::game::RunLevelHandler.address, kRecord);
    EXPECT_EQ(log, expected[i]) << std::hex << labels[i];
    // Case 13 must zero the pointer, and the other fourteen must leave it alone.
    EXPECT_EQ(env()[kFrontEndObjectPointer], i == 13 ? 0u : hub) << i;
    // Case 13 has freed the block already; freeing it here in the other rounds lets the size check
    // below hold for all of them.
    if (i != 13) CallCdecl<void>(sym::game::CrtOperatorDelete.address, hub);
    EXPECT_EQ(BlockSize(hub), 0u);
  }
}

TEST_F(LevelEndTest, OpenLevelScreenTwiceThenCloseLevelScreen) {
  Env g = env();
  g.Store<u32>(kRequestRecord, 0);
  // The baseline for the leak checks: one block more while a screen is open, and the same number
  // again after closing.
  const u32 live = LiveBlocks();
  CallCdecl<void>(sym::game::LevelCreateStepA.address, kRecord);
  const u32 first = g.Load<u32>(kRequestRecord);
  EXPECT_EQ(BlockSize(first), 2588u);
  EXPECT_EQ(log, (Calls{{"MessagePanelInit", {first}}, {"LevelScreenInit", {first, 0}}}));
  EXPECT_EQ(Goods(), (std::vector<u8>{0, 0, 0}));
  ClearLog();
  CallCdecl<void>(sym::game::LevelCreateStepA.address, kRecord);
  const u32 second = g.Load<u32>(kRequestRecord);
  // The first screen is destroyed before the second is built, and its texture group is released
  // before that. The opening with no screen above logs neither step.
  EXPECT_EQ(log, (Calls{{"TexGroup1Release", {}},
                        {"LevelScreenDtorBody", {first}},
                        {"MessagePanelInit", {second}},
                        {"LevelScreenInit", {second, 0}}}));
  // Two blocks more than the baseline would mean that the replaced screen was never freed.
  EXPECT_EQ(LiveBlocks(), live + 1) << "the first screen freed";

  ClearLog();
  CallCdecl<void>(sym::game::CloseLevelScreen.address);
  EXPECT_EQ(log, (Calls{{"TexGroup1Release", {}},
                        {"LevelScreenDtorBody", {second}},
                        {"ReleaseOptionsObject", {}}}));
  EXPECT_EQ(g.Load<u32>(kRequestRecord), 0u);
  EXPECT_EQ(Goods(), (std::vector<u8>{3, 3, 3}));
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(LevelEndTest, OpenLevelScreenWithARefusedBlockAndCloseWithNoScreen) {
  Env g = env();
  g.Store<u32>(kRequestRecord, 0);
  // Refuses the screen's block, the allocation that the next call asks for.
  FailAllocation(1);
  CallCdecl<void>(sym::game::LevelCreateStepA.address, kRecord);
  EXPECT_EQ(g.Load<u32>(kRequestRecord), 0u);
  // The texture group release is missing as well, because the word was 0 on entry and there was no
  // screen to replace.
  EXPECT_TRUE(log.empty()) << "no construction and no set-up";
  EXPECT_EQ(Goods(), (std::vector<u8>{0, 0, 0}));
  CallCdecl<void>(sym::game::CloseLevelScreen.address);
  // Closing with no screen leaves out just the destructor; both releases still run and the counts
  // still go to 3.
  EXPECT_EQ(log, (Calls{{"TexGroup1Release", {}}, {"ReleaseOptionsObject", {}}}));
  EXPECT_EQ(Goods(), (std::vector<u8>{3, 3, 3}));
}

TEST_F(LevelEndTest, ReleaseHubPanelApplyPlayerAction17AndLevelStartStepJ) {
  Env g = env();
  // The first call meets a zero pointer and must return without freeing anything; the second gets
  // a real block.
  g[kFrontEndObjectPointer] = 0;
  CallCdecl<void>(sym::game::ReleaseHubPanel.address);
  const u32 hub = CallCdecl(sym::game::CrtOperatorNew.address, 64u);
  g[kFrontEndObjectPointer] = hub;
  CallCdecl<void>(sym::game::ReleaseHubPanel.address);
  EXPECT_EQ(BlockSize(hub), 0u) << "freed without a destructor";
  EXPECT_EQ(g[kFrontEndObjectPointer], 0u);
  EXPECT_TRUE(log.empty());

  // Starts with another bit set, so that 0x101 tells adding bit 0 apart from overwriting the
  // flags.
  Actor().flags() = 0x100;
  CallCdecl<void>(sym::game::ApplyPlayerAction17.address);
  EXPECT_EQ(Actor().flags(), 0x101u);
  CallCdecl<void>(sym::game::LevelStartStepJ.address, kRecord);
  // The log is not cleared between the two calls, so this checks both, in order: action 17 on the
  // actor, then group 0 with value 1 on the camera that the world's holder points to.
  EXPECT_EQ(log, (Calls{{"ApplyObjectAction", {actor, 17}},
                        {"ApplyFlagGroupB", {World().camera_holder().Get().address, 0, 1}}}));
}

}  // namespace
}  // namespace qv::game::level_end_test
