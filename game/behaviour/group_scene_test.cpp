// The group controller's scene methods: the reset, the slots' aim, the restart, the facing
// test and the focus hit.

#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"
#include "game/records/shell.h"

namespace qv::game::group_testing::group_scene_test {
namespace {

// The planted point lies 3 off the anchor in x and 4 in z, so the flat distance is 5 and the unit
// is (0.6, 0, 0.8). The height of 500 must not enter the length, which is why ay is expected to be
// exactly 0.
TEST_F(GroupScene, GroupControllerResetSceneLeavesFlatUnitAtRowsAndClearsThePieces) {
  Create();
  Env g = env();
  // The anchor's point 95 at a point off the anchor, in the identity matrix.
  const u32 point = C().anchor() + 95 * kPointBytes + 64;
  const f32 p[3] = {-428.0f + 3.0f, 500.0f, -1175.0f + 4.0f};
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(point + 4 * k, p[k]);
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(anchor + 80 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  // Of these states just 1 and 5 lead to a detach, yet all five entries in both arrays must end at
  // 0.
  const u32 states[] = {0, 1, 5, 6, 9};
  for (u32 i = 0; i < 5; ++i) {
    g.Store<u32>(self + 6736 + 160 * i + 112, states[i]);
    g.Store<u32>(self + 10112 + 144 * i + 96, states[i]);
  }
  C().state() = 7;
  ClearLog();
  Method("game::GroupControllerResetScene");
  for (u32 k = 0; k < 13; ++k) {
    const u32 m = FrameOf(MainHandle(k)) + 16;
    const f32 ax = g.Load<f32>(m + 32), ay = g.Load<f32>(m + 36), az = g.Load<f32>(m + 40);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_NEAR(ax * ax + az * az, 1.0, 1e-6);
    EXPECT_NEAR(ax, 0.6, 1e-6);
    EXPECT_FALSE(InWorld(MainHandle(k)));
    EXPECT_EQ(g.Load<f32>(PositionOf(MainHandle(k))), -428.0f);
  }
  std::vector<u32> detached;
  for (const SceneCall& c : CallsOf("ComponentRefDetach")) detached.push_back(c.words[0]);
  // The expected order alternates between the two arrays, index by index. The component sits 16
  // bytes into an entry of the first array and at the start of an entry of the second.
  EXPECT_EQ(detached, (std::vector<u32>{self + 6736 + 160 + 16, self + 10112 + 144,
                                        self + 6736 + 320 + 16, self + 10112 + 288}));
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(g.Load<u32>(self + 6736 + 160 * i + 112), 0u);
    EXPECT_EQ(g.Load<u32>(self + 10112 + 144 * i + 96), 0u);
  }
  EXPECT_EQ(C().state(), 0u);
  // Parts visited for every main object but 1 and 3.
  EXPECT_EQ(Count("ModelTreeForAllParts"), 11u);
  EXPECT_EQ(Count("StopSoundHandle"), 21u);
}

TEST_F(GroupScene, GroupControllerAimSlotsRaisesALowSpinnerTo295) {
  Create();
  Env g = env();
  // One unit under the floor and exactly on it: the comparison is strict, so slot 0 is raised to
  // 295 and slot 1 keeps its height.
  Place(SpinnerC(0), 10.0f, kAimFloor - 1.0f, 20.0f);
  Place(SpinnerC(1), 10.0f, kAimFloor, 20.0f);
  Identity(SlotHandle(0));
  ClearLog();
  Method("game::GroupControllerAimSlots");
  EXPECT_EQ(g.Load<f32>(PositionOf(SlotHandle(0)) + 4), 295.0f);
  EXPECT_EQ(g.Load<f32>(PositionOf(SlotHandle(1)) + 4), kAimFloor) << "not less: unchanged";
  const GroupSlot slot = GroupSlotOf(g, Guest<GroupController>{self}, 0);
  // The base is the full distance from the raised point to the anchor: 438 in x, 1 in height and
  // 1195 in z, about 1272.7.
  const f64 dx = -428.0 - 10.0, dz = -1175.0 - 20.0;
  EXPECT_NEAR(slot.scale_base(), std::sqrt(dx * dx + 1.0 + dz * dz), 1e-3);
  EXPECT_EQ(slot.growth(), 0.1f);
  // The unit at row rescaled one component at a time.
  const u32 m = FrameOf(SlotHandle(0)) + 16;
  EXPECT_NEAR(g.Load<f32>(m + 32), dx / slot.scale_base(), 1e-5);
  EXPECT_FALSE(InWorld(SlotHandle(0)));
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 8u);
}

TEST_F(GroupScene, GroupControllerRestartKeepsTwoCarriedInState5) {
  Create();
  struct Case {
    u32 state;
    s32 carried;
    s32 after;
    u32 detaches;
  };
  // State 5 with two carried keeps both and detaches nothing, with one carried it detaches the
  // pieces and clears the count. State 6 clears the count without a detach.
  for (const Case& c : {Case{5, 2, 2, 0}, Case{5, 1, 0, 30}, Case{6, 2, 0, 0}}) {
    C().state() = c.state;
    C().carried() = c.carried;
    C().escalation() = 3;
    ClearLog();
    Method("game::GroupControllerRestart");
    EXPECT_EQ(C().carried(), c.after) << c.state << " " << c.carried;
    EXPECT_EQ(Count("ComponentRefDetach"), c.detaches);
    EXPECT_EQ(C().escalation(), 0);
    EXPECT_EQ(C().state(), 1u);
    // Cycle 4 makes the next GroupControllerStepCycle run Deal, which with escalation back at 0
    // raises the even slots and lowers the odd ones.
    EXPECT_EQ(C().cycle(), 4u);
  }
}

TEST_F(GroupScene, GroupControllerRestartTurnsTheSpinnersAtRandom) {
  Env e = env();
  Create();
  // 519 comes back as 259 only if the roll is reduced modulo 260, so the first spinner proves the
  // range and the second passes 7 through.
  ScriptRandom({259 + 260, 7});
  GroupSpinnerOf(e, Guest<GroupController>{self}, 2).node() = 0x4444;
  ClearLog();
  Method("game::GroupControllerRestart");
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 8u);
  EXPECT_EQ(turns[0].words[2], Bits(259.0f));
  EXPECT_EQ(turns[1].words[2], Bits(7.0f));
  EXPECT_EQ(GroupSpinnerOf(e, Guest<GroupController>{self}, 2).node(), 0u);
  // Spinner 2 is the one given a node, and exactly one restart is expected, made with the node's
  // value before it is cleared.
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {0x4444}}}));
}

TEST_F(GroupScene, GroupControllerIsFacingIsStrictAndNotANumberGivesZero) {
  Create();
  const auto facing = [&] {
    return CallThiscall(sym::game::GroupControllerIsFacing.address, self, 0u);
  };
  Place(MainHandle(7), 0.0f, 0.0f, 10.0f);
  Place(SpinnerB(0), 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 1u) << "straight ahead";
  // A cosine of exactly the limit is not above it.
  PlantF64At(kGroupFacingLimit.address, 1.0);
  EXPECT_EQ(facing(), 0u);
  PlantF64At(kGroupFacingLimit.address, 0.5);
  Place(MainHandle(7), 10.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 0u) << "to the side";
  // A direction of zero length cannot be normalised. The resulting not-a-number compares false
  // with the limit, hence 0.
  Place(MainHandle(7), 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(facing(), 0u) << "same position";
}

TEST_F(GroupScene, GroupControllerHitFocusDoesNothingInMode2OrCycle2) {
  Create();
  Env g = env();
  // The first two rows each block the hit by one condition alone; the third, with neither, must
  // let it through.
  for (const auto& [mode, cycle, hits] :
       {std::tuple{2u, 0u, 0u}, std::tuple{0u, 2u, 0u}, std::tuple{0u, 1u, 1u}}) {
    g[CurrentShell(g)].mode() = mode;
    C().cycle() = cycle;
    Actor().flags() = 4;
    Actor().position()[1] = 9.0f;
    ClearLog();
    Method("game::GroupControllerHitFocus");
    EXPECT_EQ(Count("ApplyObjectAction"), hits);
    // A hit turns flags 4 into 1 and copies the actor's height to offset 260. A blocked call
    // leaves the 4 in place.
    EXPECT_EQ(Actor().flags(), hits == 1 ? 1u : 4u);
    if (hits == 1) {
      EXPECT_EQ(g.Load<f32>(actor + 260), 9.0f);
    }
  }
}

}  // namespace
}  // namespace qv::game::group_testing::group_scene_test
