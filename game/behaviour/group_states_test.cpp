// The group controller's state machine (its timers and rolls), the release roll, the balls'
// boxes and the camera's view records.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing::group_states_test {
namespace {

TEST_F(GroupStates, GroupControllerRunStatesRestRollsByEscalation) {
  Create();
  struct Case {
    u32 r;
    s32 escalation;
    u32 state;  // 2: the state-2 branch; 1: nothing; else the release ran
    bool released;
  };
  // The release bound is 80 - 5 * level in unsigned arithmetic. At level 16 it is 0, so 3 and 99
  // both do nothing. At level 17 it wraps to 4294967291 and both release. A roll of 2 is taken by
  // the earlier branch whatever the bound.
  for (const Case& c : {Case{2, 0, 2, false}, Case{3, 0, 0, true}, Case{3, 16, 1, false},
                        Case{99, 16, 1, false}, Case{3, 17, 0, true}, Case{99, 17, 0, true}}) {
    // Rest rolls only when the rest object's animation has ended, so object 7 is marked as ended
    // before each case.
    ended.insert(MainHandle(7));
    C().escalation() = c.escalation;
    // The release's own roll: 50 (branch Z whatever the count).
    ScriptRandom({c.r, 50, 0});
    RunState(1, 0);
    // The release plays a cue and the other two branches do not, so the cue shows which way the
    // roll went.
    EXPECT_EQ(Count("PlaySoundCue") != 0, c.released) << c.r << " " << c.escalation;
    if (!c.released) {
      EXPECT_EQ(C().state(), c.state) << c.r;
    }
    // The stamp is expected in all three branches, including the one that changes nothing else.
    EXPECT_EQ(C().state_time(), 100000u);
  }
}

TEST_F(GroupStates, GroupControllerRunStatesBlinksAndRampsAtTheirLimits) {
  Create();
  // State 9: 200 shows 5 and hides 1, 201 the reverse, 301 only stamps.
  RunState(9, 200);
  EXPECT_TRUE(InWorld(MainHandle(5)));
  EXPECT_FALSE(InWorld(MainHandle(1)));
  RunState(9, 201);
  EXPECT_FALSE(InWorld(MainHandle(5)));
  EXPECT_TRUE(InWorld(MainHandle(1)));
  RunState(9, 301);
  EXPECT_EQ(Count("HandleSetInWorld"), 0u);
  EXPECT_EQ(C().state_time(), 100000u);
  // State 11: 5000 still scales, 5001 goes to state 10.
  RunState(11, 5000);
  ASSERT_EQ(Count("HandleSetScale"), 1u);
  // With a ramp time of 1000, 5000 gives 1 - 5 = -4, which the floor turns into 0.01. At 500 the
  // same formula gives 0.5.
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(0.01f)) << "below the floor";
  RunState(11, 5001);
  EXPECT_EQ(C().state(), 10u);
  EXPECT_EQ(Count("HandleSetScale"), 0u);
  RunState(11, 500);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(0.5f));
  // State 13 exactly at the limit does not switch and scales by it.
  RunState(13, 1000);
  EXPECT_EQ(C().state(), 13u);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(1.0f));
  // 1.001 is over the limit, so the scale is cut to exactly 1 and object 0 takes over.
  RunState(13, 1001);
  EXPECT_EQ(C().state(), 14u);
  EXPECT_EQ(CallsOf("HandleSetScale")[0].words[3], Bits(1.0f));
  EXPECT_TRUE(InWorld(MainHandle(0)));
}

TEST_F(GroupStates, GroupControllerRunStatesState8PlacesTheFirstLevelObjectAboveTheAnchor) {
  Create();
  RunState(8, 0);
  EXPECT_EQ(C().state(), 9u);
  const std::vector<SceneCall> placed = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].words[1], level_nodes[0]);
  // The call is logged with the anchor's height as it stood at that moment: 290 for the first
  // object, 270 for the second.
  EXPECT_EQ(placed[0].words[4], Bits(270.0f + 20.0f));
  EXPECT_EQ(placed[1].words[1], level_nodes[1]);
  EXPECT_EQ(placed[1].words[4], Bits(270.0f));
  // The shift is made on the anchor itself, so this checks that it was undone.
  EXPECT_EQ(C().anchor_position()[1], 270.0f);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words[1], 1u);
  for (u32 k = 0; k < 13; ++k) EXPECT_FALSE(InWorld(MainHandle(k)));
}

TEST_F(GroupStates, GroupControllerRunStatesState18ChangesNothing) {
  Create();
  RunState(18, 50);
  EXPECT_EQ(C().state(), 18u);
  EXPECT_EQ(C().state_time(), 100000u - 50);
  // The state is not 0, so the matrices of the main objects are still fetched for turning. Nothing
  // else may be called.
  for (const SceneCall& c : log) EXPECT_EQ(c.name, "HandleGetMatrix");
}

TEST_F(GroupStates, GroupControllerRunStatesState7SpreadsTheSecondBouncer) {
  Create();
  Env g = env();
  C().launch_first() = 3;
  C().launch_second() = 4;
  for (const u32 n : {3u, 4u}) {
    GroupBouncerOf(g, Guest<GroupController>{self}, n).state() = 1;
    for (u32 k = 0; k < 3; ++k)
      GroupBouncerOf(g, Guest<GroupController>{self}, n).position()[k] = 0.0f;
  }
  // The animation time has to be above the pair's extent, or the step would call Launch without
  // throwing either bouncer.
  animation_time = 1.0;
  for (u32 k = 0; k < 3; ++k) Actor().position()[k] = 0.0f;
  Actor().position()[2] = 100.0f;
  // The turns, then dx = dz = 0, then the second's turn.
  ScriptRandom({0, 3, 3, 0});
  RunState(7, 0);
  const GroupBouncer first = GroupBouncerOf(g, Guest<GroupController>{self}, 3);
  const GroupBouncer second = GroupBouncerOf(g, Guest<GroupController>{self}, 4);
  EXPECT_EQ(first.state(), 2u);
  EXPECT_EQ(second.state(), 2u);
  EXPECT_EQ(first.turn(), 3u);
  EXPECT_EQ(first.acceleration(), 0.0f);
  // Along +x by 10 from the first's target.
  const f64 len = std::sqrt(100.0 + 25.0 + 10000.0);
  // Dividing by the frame scale and the launch speed of 2 leaves the unit direction, whose x is 10
  // over that length.
  EXPECT_NEAR(second.velocity()[0] / C().frame_scale() / 2.0, 10.0 / len, 1e-5);
  // The first bouncer gets no offset, so its velocity has no x part.
  EXPECT_NEAR(first.velocity()[0], 0.0, 1e-7);
  EXPECT_EQ(CallsOf("GroupControllerLaunch"),
            (std::vector<SceneCall>{{"GroupControllerLaunch", {self, 5}}}));
}

TEST_F(GroupRelease, GroupControllerReleasePicksTheBranchByCountAndRoll) {
  Env e = env();
  Create();
  struct Case {
    s32 escalation;
    u32 r;
    u32 marked;
    u32 state;
  };
  // The pairs sit on both sides of a boundary. At level 0 the choice between 3 and 7 changes from
  // 63 to 64. At level 1 a roll of 70 gives 7 but 71 gives 3, and 85 gives 7 again. At level 2 a
  // marked runner of 24 allows state 4, while 25 falls through to 7.
  for (const Case& c : {Case{0, 63, 0, 3}, Case{0, 64, 0, 7}, Case{1, 70, 0, 7}, Case{1, 71, 0, 3},
                        Case{1, 85, 0, 7}, Case{1, 29, 0, 5}, Case{1, 31, 0, 6}, Case{2, 90, 24, 4},
                        Case{2, 90, 25, 7}, Case{-1, 10, 0, 7}}) {
    // All bouncers are freed before each case, so one claimed by the case before cannot affect the
    // next.
    for (u32 i = 0; i < 21; ++i) GroupBouncerOf(e, Guest<GroupController>{self}, i).state() = 0;
    C().escalation() = c.escalation;
    C().marked_runner() = c.marked;
    ScriptRandom({c.r});
    SetTime(555);
    ClearLog();
    Method("game::GroupControllerRelease");
    EXPECT_EQ(C().state(), c.state) << c.escalation << " " << c.r;
    EXPECT_EQ(C().state_time(), 555u);
  }
}

TEST_F(GroupRelease, GroupControllerReleaseWithAllBouncersBusy) {
  Create();
  Env g = env();
  const auto busy = [&] {
    for (u32 i = 0; i < 21; ++i) GroupBouncerOf(g, Guest<GroupController>{self}, i).state() = 2;
  };
  // A: bouncers 0..4 freed, 0 used.
  busy();
  ScriptRandom({10});
  Method("game::GroupControllerRelease");
  EXPECT_EQ(C().launch_first(), 0u);
  EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, 0).state(), 1u);
  // Only the first five are freed, and bouncer 0 is claimed at once. Bouncer 5 staying at 2 shows
  // that the rest were left alone.
  for (u32 i = 1; i < 5; ++i)
    EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, i).state(), 0u);
  EXPECT_EQ(GroupBouncerOf(g, Guest<GroupController>{self}, 5).state(), 2u);
  // Z: the first launch uses 0, the second 1; the cue twice.
  busy();
  ScriptRandom({80});
  ClearLog();
  Method("game::GroupControllerRelease");
  EXPECT_EQ(C().launch_first(), 0u);
  // The second claim has to pass over bouncer 0, which the first has just taken, so the two
  // launches never share one.
  EXPECT_EQ(C().launch_second(), 1u);
  EXPECT_EQ(C().state(), 7u);
  // One cue is played for each bouncer claimed, hence two in this branch.
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000014, 0}},
                                                             {"PlaySoundCue", {0x2000014, 0}}}));
}

TEST_F(GroupRelease, GroupControllerDrawBallBoxesDrawsRedLinesAndSkipsAMissingBox) {
  Create();
  ObjectOf(BouncerHandle(1)).model() = 0;
  Method("game::GroupControllerDrawBallBoxes");
  // One of the 21 bouncers has no model and is passed over, which leaves 20 boxes.
  EXPECT_EQ(Count("Immediate3DTransform"), 20u);
  EXPECT_EQ(vertex_words[6], 0xFFFF0000u);
  const std::vector<u16> first(lines.begin(), lines.begin() + 24);
  // Twelve edges as pairs of corners: four around corners 0 to 3, four around 4 to 7, then four
  // that join each corner to the one numbered 4 higher.
  EXPECT_EQ(first, (std::vector<u16>{0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                     7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}));
}

TEST_F(GroupRelease, CameraFindViewRecordWalksOnlyForTheViewIdRange) {
  Env g = env();
  const u32 a = Allocate(188), b = Allocate(188);
  // The camera holds the head of the list at offset 200. A record has its id at 0 and the address
  // of the next record at 184.
  g.Store<u32>(camera + 200, a);
  g.Store<u32>(a, 0x8FFFFFF);
  g.Store<u32>(a + 184, b);
  g.Store<u32>(b, 0x900000D);
  const auto find = [&](u32 id) {
    return CallThiscall(sym::game::CameraFindViewRecord.address, camera, id);
  };
  // The head of the list does carry this id, but it lies below the range, so the answer is 0
  // without a match.
  EXPECT_EQ(find(0x8FFFFFF), 0u);
  EXPECT_EQ(find(0x900000D), b);
  // No record in the list has this id, so the search gives 0.
  EXPECT_EQ(find(0x9000006), 0u);
  EXPECT_EQ(CallThiscall(sym::game::CameraViewRecordList.address, camera), a);
}

}  // namespace
}  // namespace qv::game::group_testing::group_states_test
