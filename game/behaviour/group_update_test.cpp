// The group controller's stage update through a planted table, and a run of frames from
// construction to the closing sequence's end.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing::group_update_test {
namespace {

// The update's stage table: the blocks by stage, permuted and foreign.
TEST_F(GroupUpdate, GroupControllerUpdateFollowsThePlantedStageTable) {
  Create();
  // Stage 5 sent to the block that resets the stage.
  PlantJumpTableAt(kGroupStageTable,
                   {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED, 0x8CB41, 0x8CB41, 0x8CB50});
  // In the usual order stage 5 runs the closing block, which leaves the stage alone. Ending at 0
  // proves that the table's word, not the stage number, chose the block.
  C().stage() = 5;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(C().stage(), 0u);
  EXPECT_EQ(Count("CameraGetFrame"), 1u) << "the closing sequence still runs";
  // A foreign word is jumped to, and the routine ends there.
  u32 jumped = 0;
  // The fake has a guest address of its own that is none of the eight known blocks, so the update
  // has to jump to it and count one call.
  Fake<void()> foreign([&] { ++jumped; });
  PlantJumpTableAt(kGroupStageTable, {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED,
                                      foreign.address(), 0x8CB41, 0x8CB50});
  C().stage() = 5;
  ClearLog();
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(jumped, 1u);
  EXPECT_EQ(Count("CameraGetFrame"), 0u);
  // Past the table: no case, the closing sequence only.
  C().stage() = 8;
  ClearLog();
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(Names(), (std::vector<std::string>{"CameraGetFrame"}));
}

// The update returns at once while word326 is 0, so not a single call is logged. With 1 the frame
// begins with the lifts and ends in the closing sequence.
TEST_F(GroupUpdate, GroupControllerUpdateStage4WithAZeroFocusWordSkipsEvenTheClosingStep) {
  Create();
  C().stage() = 4;
  Actor().word326() = 0;
  Method("game::GroupControllerUpdate");
  EXPECT_TRUE(log.empty());
  Actor().word326() = 1;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(Names().front(), "GroupControllerStepLifts");
  EXPECT_EQ(Names().back(), "CameraGetFrame");
}

TEST_F(GroupUpdate, GroupControllerUpdateStage4RestartsOnTheTableHandlesClip) {
  Create();
  C().stage() = 4;
  Actor().word326() = 1;
  // Index 20 counts as a busy focus, and the handle is stored in the actor's slot 20, 80 bytes
  // into the handle array. Marking that handle as ended meets the second condition for a restart.
  Actor().index() = 20;
  env().Store<u32>(actor + ActorRecord::kHandles + 4 * 20, 0x2000999);
  ended.insert(0x2000999);
  SetTime(7000);
  Method("game::GroupControllerUpdate");
  // Stage 6 ran in the same frame and reset the stage.
  EXPECT_EQ(C().stage(), 0u);
  EXPECT_EQ(C().stage_time(), 7000u);
  EXPECT_EQ(C().state(), 1u);
  EXPECT_EQ(env()[kGroupClosingStep], 3);
}

TEST_F(GroupUpdate, GroupControllerUpdateStage7WaitsMoreThan1500Ms) {
  Create();
  // The wait is strict: at 1500 the stage stays 7 and its time is untouched, at 1501 it becomes 4
  // and the time moves to the current clock, 11501.
  for (const auto& [elapsed, stage] : {std::pair{1500u, 7u}, std::pair{1501u, 4u}}) {
    C().stage() = 7;
    C().stage_time() = 10000;
    SetTime(10000 + elapsed);
    Method("game::GroupControllerUpdate");
    EXPECT_EQ(C().stage(), stage) << elapsed;
    EXPECT_EQ(C().stage_time(), stage == 4 ? 10000 + elapsed : 10000u);
  }
}

// The focus is busy from index 19 to 32 inclusive, which the cases probe at both ends and just
// outside. Inside, nine children are looked up and closed; at 18 and 33 only 0x400007F is, and it
// is latched only if its open bit was set, so 0 stays 0.
TEST_F(GroupUpdate, GroupControllerUpdateStage0GatesTheChildrenByTheFocusIndex) {
  Create();
  Env g = env();
  // The record is looked up anew at each use, through the pointer at +212 of the planted child.
  const auto entry = [&](u32 id) { return g.Load<u32>(gates[id] + 212); };
  const u32 nine[] = {0x4000075, 0x4000077, 0x4000078, 0x4000079, 0x400007B,
                      0x400007C, 0x400007D, 0x400007E, 0x400007F};
  struct Case {
    s32 index;
    u32 flags;
    u32 after;  // the flag word +4 of 0x400007F after the frame
    u32 lookups;
  };
  for (const Case& c :
       {Case{19, 1, 0x800, 9}, Case{32, 1, 0x800, 9}, Case{18, 1, 0x801, 1}, Case{33, 0, 0, 1}}) {
    for (u32 id = 0x4000075; id <= 0x400007F; ++id) {
      g.Store<u32>(entry(id) + 4, c.flags);
      // A non-zero value at +28 makes the clearing visible.
      g.Store<u32>(entry(id) + 28, 5);
    }
    Actor().index() = c.index;
    env().Store<u32>(actor + ActorRecord::kHandles + 4 * static_cast<u32>(c.index), 0x2000999);
    ended.insert(0x2000999);
    C().stage() = 0;
    ClearLog();
    Method("game::GroupControllerUpdate");
    std::vector<u32> asked;
    for (const SceneCall& call : CallsOf("ChildListFindById")) asked.push_back(call.words[1]);
    EXPECT_EQ(asked.size(), c.lookups) << c.index;
    EXPECT_EQ(g.Load<u32>(entry(0x400007F) + 4), c.after) << c.index;
    if (c.lookups == 9) {
      EXPECT_EQ(asked, std::vector<u32>(std::begin(nine), std::end(nine)));
      EXPECT_EQ(g.Load<u32>(entry(0x4000075) + 28), 0u);
      EXPECT_EQ(g.Load<u32>(entry(0x4000076) + 4), 1u) << "skipped";
    }
  }
  // A child without its entry record is passed over.
  g.Store<u32>(gates[0x4000078] + 212, 0);
  Actor().index() = 19;
  // The last case left this word at 0, so it is opened again. Ending at 0x800 shows that the loop
  // went past the child without a record and still reached the last id. The handle for index 19 is
  // still planted and ended from the first case.
  g.Store<u32>(entry(0x400007F) + 4, 1);
  C().stage() = 0;
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(g.Load<u32>(entry(0x400007F) + 4), 0x800u);
}

// The frame that leaves stage 1 already runs the states, lifts and spinners, with state 18 set
// before them, but not the cycle, which first runs in stage 3.
TEST_F(GroupUpdate, GroupControllerUpdateStage1RunsTheStatesLiftsAndSpinnersAsItMovesTo3) {
  Create();
  C().stage() = 1;
  ended.insert(kClip);
  SetTime(4000);
  Method("game::GroupControllerUpdate");
  EXPECT_EQ(C().stage(), 3u);
  EXPECT_EQ(C().state(), 18u);
  EXPECT_EQ(C().stage_time(), 4000u);
  const std::vector<std::string> names = Names();
  const auto at = [&](std::string_view n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  // HandleGetMatrix is used as the mark of the states' run, which has no log entry under its own
  // name here.
  EXPECT_LT(at("HandleGetMatrix"), at("GroupControllerStepLifts")) << "the states ran first";
  EXPECT_LT(at("GroupControllerStepLifts"), at("GroupControllerStepSpinners"));
  EXPECT_EQ(Count("GroupControllerStepCycle"), 0u);
}

// Construction to stage 4, then from state 22 through the closing steps to state 17.
TEST_F(GroupUpdate, GroupControllerFrameRunsFromConstructionToTheClosingSequencesEnd) {
  Create();
  Env g = env();
  // Sets the clock before calling the frame routine through its guest address, so times stored
  // during a frame equal its argument.
  const auto frame = [&](u32 now) {
    SetTime(now);
    CallCdecl<void>(sym::game::GroupControllerFrame.address);
  };
  Actor().word326() = 1;
  frame(100);
  EXPECT_EQ(C().stage(), 0u);
  const u32 active = sym::game::GroupControllerActivePosition.address;
  EXPECT_EQ(CallThiscall(active, self), 0u) << "stage 0";
  // Until now the actor's id did not match the anchor, which kept frame 100 in stage 0. The match
  // and the armed flag together let frame 200 start the machine.
  Actor().id() = kAnchorChild;
  frame(200);
  EXPECT_EQ(C().stage(), 1u);
  EXPECT_EQ(CallThiscall(active, self), PositionOf(MainHandle(7)));
  EXPECT_EQ(C().armed(), 0u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  frame(300);
  EXPECT_EQ(C().stage(), 1u);
  // Frame 300 stayed in stage 1 because the clip had not ended; this lets frame 400 move on to 3.
  ended.insert(kClip);
  frame(400);
  EXPECT_EQ(C().stage(), 3u);
  EXPECT_EQ(g[kGroupClosingStep], 1) << "step 0 fired at the end of that frame";
  ended.clear();
  frame(500);
  EXPECT_EQ(C().stage(), 4u);
  EXPECT_EQ(C().state(), 1u);
  EXPECT_EQ(C().cycle(), 4u);
  EXPECT_TRUE(InWorld(MainHandle(7)));
  // The machine finishes; the closing sequence takes the camera.
  C().state() = 22;
  // State and cycle are planted by hand, so the test need not play through the stages in between
  // to reach the closing steps.
  C().cycle() = 1;
  frame(600);
  EXPECT_EQ(g[kGroupClosingStep], 4);
  EXPECT_EQ(C().stage(), 2u);
  frame(700);
  frame(800);
  EXPECT_EQ(g[kGroupClosingStep], 6);
  C().state() = 16;
  C().state_time() = 800;
  // This frame comes 6301 after the state time of 800, long enough for state 16 to give way to 17.
  frame(7101);
  EXPECT_EQ(g[kGroupClosingStep], 8);
  EXPECT_EQ(C().state(), 17u);
  ASSERT_EQ(views.size(), 4u);
  // The four views agree in these words and differ in the ones checked after the loop. Floats are
  // kept as raw words, hence the comparison through Bits.
  for (u32 v = 0; v < 4; ++v) {
    EXPECT_EQ(views[v][0], 0x8FFFFFFu);
    EXPECT_EQ(views[v][6], Bits(100.0f));
    EXPECT_EQ(views[v][13], 10000u);
    EXPECT_EQ(views[v][45 + 4], Bits(6.0f)) << "F6";
  }
  EXPECT_EQ(views[0][45 + 1], Bits(-427.0f));
  EXPECT_EQ(views[0][45 + 5], Bits(40.0f));
  EXPECT_EQ(views[3][45 + 5], Bits(65.0f));
  EXPECT_EQ(views[3][45 + 6], Bits(80.0f));
  EXPECT_EQ(CallsOf("ApplyObjectAction").back().words[1], 17u);
}

}  // namespace
}  // namespace qv::game::group_testing::group_update_test
