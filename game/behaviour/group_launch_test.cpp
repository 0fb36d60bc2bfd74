// The group controller's grip, carry and throw work, and the update running the cycle.

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_steps_fixture.h"

namespace qv::game::group_steps_testing::group_launch_test {
namespace {

// The expected numbers fit a fixture that puts part n at (n, 2n, 3n): part 47 of an object at x
// 100 gives x 147 and z 141, and part 52 gives y 104.
TEST_F(GroupLaunch, GroupControllerLaunchSelectors1And5PlaceTheBouncersAtTheGrip) {
  Env g = env();
  const u32 main8 = C().mains()[8];
  const u32 main12 = C().mains()[12];
  // 48 parts is the smallest count that includes part 47.
  Model(main8, 48);
  Model(main12, 52);  // no part 52
  Place(main8, 100.0f, 0.0f, 0.0f);
  C().launch_first() = 3;
  C().launch_second() = 4;
  Launch(1);
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 3).position()[0]}, 147.0f);
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 3).position()[2]}, 141.0f);
  ClearLog();
  // Part 47 is there but part 52 isn't. Pair resolves both before it moves a bouncer, so not even
  // the first one moves.
  Launch(5);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u) << "a model without part 52";
  Model(main12, 53);
  Launch(5);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"),
            (std::vector<u32>{GroupBouncerOf(g, Guest<GroupController>{self}, 3).handle(),
                              GroupBouncerOf(g, Guest<GroupController>{self}, 4).handle()}));
  EXPECT_EQ(f32{GroupBouncerOf(g, Guest<GroupController>{self}, 4).position()[1]}, 104.0f);
  ClearLog();
  // Selectors on either side of 1 to 5 have to leave no trace in the call log.
  Launch(0);
  Launch(6);
  EXPECT_TRUE(log.empty());
  records.erase(main8);
  Launch(1);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u) << "without the object's record";
}

// Covers the runner's two halves: the midpoint, followed on repeated calls, and the set-up, tied
// to state 0.
TEST_F(GroupLaunch, GroupControllerLaunchSelector2PlacesTheRunnerEveryFrameAndSetsItUpOnce) {
  Env g = env();
  const u32 main9 = C().mains()[9];
  const u32 parts = Model(main9, 48);
  // Midpoint: x is (2 + 4) / 2 = 3 and y is (10 + 15) / 2 = 12.5. The rise from part 47 to part 42
  // is 5, which is under the limit.
  SetPart(parts, 47, 2.0f, 10.0f, 4.0f);
  SetPart(parts, 42, 4.0f, 15.0f, 8.0f);
  C().marked_runner() = 6;
  const GroupRunner r = GroupRunnerOf(g, Guest<GroupController>{self}, 6);
  Launch(2);
  EXPECT_EQ(f32{r.position()[0]}, 3.0f);
  EXPECT_EQ(f32{r.position()[1]}, 12.5f);
  EXPECT_EQ(r.state(), 1u);
  EXPECT_TRUE(InWorld(r.handle()));
  // Word 0 of the call is the level manager, so the node is word 1.
  EXPECT_EQ(CallsOf("LevelObjectSetTransform")[0].words[1], runner_node);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words, (std::vector<u32>{runner_node, 0}));
  ClearLog();
  // The state is 1 by now: the model moves again, but the level object isn't looked up.
  Launch(2);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), (std::vector<u32>{r.handle()}));
  EXPECT_EQ(Count("LevelObjectFindById"), 0u);
  // Parts too far apart: nothing.
  SetPart(parts, 42, 4.0f, 20.0f, 8.0f);
  ClearLog();
  Launch(2);
  EXPECT_EQ(Count("HandleSetModelPosition"), 0u);
  // Without the runner's level object the state still changes.
  SetPart(parts, 42, 4.0f, 15.0f, 8.0f);
  // Back to 0 so that the set-up runs again, this time with an id for which the level has no
  // object.
  r.state() = 0;
  C().level_ids()[0] = 0x7100099;
  ClearLog();
  Launch(2);
  EXPECT_EQ(r.state(), 1u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
}

// Takes the A carry from 0 to 1 to 2, then checks the B launches and the reset; animation_time
// drives the extent that CarryA compares.
TEST_F(GroupLaunch, GroupControllerLaunchSelector3PicksUpCarriesDropsAndLaunchesB) {
  Env g = env();
  Anchor(8);
  const u32 main11 = C().mains()[11];
  Model(main11, 52);
  Actor().spot() = 3;
  animation_time = 0.5;  // above the take, below the drop
  // Draws for the first piece's x, y and z; x becomes 10 - 70 = -60.
  ScriptRandom({10, 20, 30});
  Launch(3);
  EXPECT_EQ(C().carried(), 1);
  EXPECT_TRUE(InWorld(C().carried_a()));
  EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 30u);
  const GroupPieceA a = GroupPieceAOf(g, Guest<GroupController>{self}, 0);
  EXPECT_EQ(f32{a.current()[0]}, 10.0f - 70.0f);
  EXPECT_EQ(f32{a.current()[1]}, 20.0f - g.Load<f32>(kTrackFreePullCap.address));
  EXPECT_EQ(f32{a.target()[0]}, 51.0f);
  EXPECT_EQ(g.Load<f32>(PositionOf(C().carried_a()) + 4), 102.0f);
  // The drop, then a B piece from the carried object to the zone (roll 3 below 4).
  animation_time = 0.9;
  // Piece 0 isn't idle, so the scan has to pass it and send piece 1.
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).state() = 4;
  ScriptRandom({3});
  ClearLog();
  Launch(3);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(Count("ComponentRefDetach"), 30u);
  const GroupPieceB b = GroupPieceBOf(g, Guest<GroupController>{self}, 1);
  EXPECT_EQ(b.state(), 2u);
  // The zone's x in this fixture is 1000 plus the spot, here 3.
  EXPECT_EQ(f32{b.target()[0]}, 1003.0f);
  EXPECT_EQ(f32{b.position()[1]}, 102.0f);
  // Past the anchor's points no piece leaves.
  Actor().spot() = 8;
  Launch(3);
  EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, 2).state(), 0u);
  // No idle piece: the landed ones end.
  Actor().spot() = 0;
  // Alternates landed pieces (state 4) with pieces in state 3, to show that the fallback turns 4
  // into 5 and leaves 3 alone.
  for (u32 j = 0; j < 21; ++j)
    GroupPieceBOf(g, Guest<GroupController>{self}, j).state() = j % 2 == 0 ? 4 : 3;
  Launch(3);
  for (u32 j = 0; j < 21; ++j)
    EXPECT_EQ(GroupPieceBOf(g, Guest<GroupController>{self}, j).state(), j % 2 == 0 ? 5u : 3u);
  // The second extent test failing clears the count.
  animation_time = 0.1;
  // Set to 1 by hand, because with 2 CarryA returns before it reaches the extent test.
  C().carried() = 1;
  Launch(3);
  EXPECT_EQ(C().carried(), 0);
}

TEST_F(GroupLaunch, GroupControllerLaunchSelector4PlacesCarriesAndThrowsWithAPickUpInOneCall) {
  Env g = env();
  Anchor(8);
  Actor().spot() = 2;
  const u32 main10 = C().mains()[10];
  const u32 parts = Model(main10, 52);
  // The midpoint's x is 15 and its y is 2; the y of 3 expected below includes what Carry adds.
  SetPart(parts, 51, 10.0f, 0.0f, 10.0f);
  SetPart(parts, 46, 20.0f, 4.0f, 30.0f);
  // Only three idle C pieces.
  for (u32 j = 0; j < 42; ++j) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 3;
  for (const u32 j : {5u, 17u, 40u}) GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 0;
  // With three idle pieces, slots 3 and 4 aren't filled, and the pick-up must leave this 9 in
  // them.
  C().chosen()[3] = 9;
  C().chosen()[4] = 9;
  animation_time = 0.3;
  Launch(4);
  EXPECT_EQ(C().carried(), 1);
  EXPECT_EQ(C().chosen()[0], 5u);
  EXPECT_EQ(C().chosen()[2], 40u);
  EXPECT_EQ(C().chosen()[3], 9u);
  EXPECT_EQ(g.Load<f32>(PositionOf(C().carried_b()) + 4), kCarryLift);
  // The lift served the model call alone; the anchor position is back at 0.
  EXPECT_EQ(f32{C().anchor_position()[1]}, 0.0f);
  // Placing: the carry's five slots around the aimed midpoint.
  animation_time = 0.65;
  Launch(4);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(GroupPieceCOf(g, Guest<GroupController>{self}, 17).state(), 1u);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).position()[0]}, 15.0f);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).position()[1]}, 3.0f);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).position()[0]}, 15.0f + kAim);
  // One creation per slot, not per piece: slots 3 and 4 both name piece 9.
  EXPECT_EQ(Count("ComponentRefCreateAt"), 5u);
  // Without a zone the throw waits and the carry goes on.
  Actor().spot() = 8;
  // The points end at spot 7, so ZoneEntry gives 0. The five components are moved, not created
  // again.
  animation_time = 0.75;
  ClearLog();
  Launch(4);
  EXPECT_EQ(C().carried(), 2);
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 5u);
  // The throw (roll 1) and, with the extent below the take, a new pick-up.
  Actor().spot() = 2;
  // Exactly five idle pieces for the next pick-up. Throw gives the old ones state 2 before the
  // scan, so 5, 9, 17 and 40 can't be chosen again.
  for (const u32 j : {6u, 7u, 8u, 10u, 11u})
    GroupPieceCOf(g, Guest<GroupController>{self}, j).state() = 0;
  GroupPieceCOf(g, Guest<GroupController>{self}, 9).state() = 3;
  ScriptRandom({1});
  // With the extent at 0.75, a throw limit of 0.2 and a pick-up limit of 0.8 are both met, so one
  // call does both.
  PlantF32At(kGroupExtentSingle.address, 0.2f);
  PlantF32At(kFloatHalf.address, 0.8f);
  ClearLog();
  Launch(4);
  EXPECT_EQ(GroupPieceCOf(g, Guest<GroupController>{self}, 5).state(), 2u);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 5).target()[0]}, 1002.0f);
  // Slot 1 of roll 1 is {1, -1}: plus on x and minus on z.
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).target()[0]}, 1002.0f + kTurn);
  EXPECT_EQ(f32{GroupPieceCOf(g, Guest<GroupController>{self}, 17).target()[2]}, -kTurn);
  EXPECT_EQ(C().carried(), 1) << "picked up again";
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(C().chosen()[k], (std::vector<u32>{6, 7, 8, 10, 11})[k]);
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 1u);
  EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 1u);
}

TEST_F(GroupSlots, GroupControllerUpdateRunsTheCycleTwiceInStage4WhileTheGroupsMove) {
  Env g = env();
  RemoveCamera();
  PlantJumpTableAt(kGroupStageTable,
                   {0x8C941, 0x8C9DB, 0x8CA3D, 0x8CA5A, 0x8CAED, 0x8CB37, 0x8CB41, 0x8CB50});
  PlantF32At(kCameraFrameDeltaCap.address, 30.0f);
  PlantF32At(kClockDivisor.address, 1000.0f);
  PlantF32At(kPatchWeight25.address, 20.0f);
  PlantF32At(kGroupRampTime.address, 1000.0f);
  PlantF64At(kAssemblyFlightGrowth.address, 0.25);
  PlantF64At(kGroupGrowLimit.address, 1.0);
  Actor().word326() = 1;
  C().stage() = 4;
  C().state() = 1;
  // Starts on the last step of the cycle, so the first value recorded after an update is 0.
  C().cycle() = 4;
  for (u32 i = 0; i < 8; ++i) {
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = 240.0f;
    GroupSlotOf(g, Guest<GroupController>{self}, i).scale_base() = 2.0f;
    GroupSlotOf(g, Guest<GroupController>{self}, i).growth() = 0.1f;
  }
  // A bouncer, a runner and a piece of each array under way.
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).position()[1] = 500.0f;
  GroupBouncerOf(g, Guest<GroupController>{self}, 0).velocity()[0] = 0.5f;
  Box(0.0f, 0.0f, 0.0f);
  GroupRunnerOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceBOf(g, Guest<GroupController>{self}, 0).position()[1] = 400.0f;
  GroupPieceCOf(g, Guest<GroupController>{self}, 0).state() = 2;
  GroupPieceCOf(g, Guest<GroupController>{self}, 0).target()[0] = 900.0f;
  std::vector<u32> cycles;
  u32 now = 100000;
  // The bound ends the test if the cycle stalls; otherwise the break leaves once the second round
  // is complete.
  for (u32 frame = 0; frame < 3000; ++frame) {
    SetTime(now += 100);
    // Four spinners lit at every gather.
    if (C().cycle() == 0) {
      for (u32 i = 0; i < 4; ++i) GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = 0x10;
    }
    Method("game::GroupControllerUpdate");
    // Records changes, not frames, so the list shows the order of steps however long they last.
    if (cycles.empty() || cycles.back() != C().cycle()) cycles.push_back(C().cycle());
    if (C().escalation() == 2 && C().cycle() == 0) break;
  }
  EXPECT_EQ(cycles, (std::vector<u32>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(C().escalation(), 2);
  EXPECT_EQ(C().stage(), 4u);
  // How often these calls occur depends on the number of frames, so the checks ask just that they
  // happened while the cycle advanced.
  EXPECT_GT(Count("HandleRotateModel"), 0u);
  EXPECT_GT(Count("UpdateSoundSource"), 0u);
  EXPECT_GT(Count("ComponentRefBodyToPoint"), 0u);
}

}  // namespace
}  // namespace qv::game::group_steps_testing::group_launch_test
