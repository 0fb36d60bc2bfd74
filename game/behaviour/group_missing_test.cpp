// The group controller on a level that lacks its anchor child, some of the anchor's points,
// a main object or the objects of some slots.

#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing::group_missing_test {
namespace {

// Each fixture here changes the scene description in its constructor, which GoogleTest runs before
// the test body, so Create already meets the incomplete level. The tests then call single
// controller methods and check that the absent object is passed over while the work on the others
// goes on.
class GroupWithoutAnchor : public GroupFixture {
 protected:
  GroupWithoutAnchor() { anchor_points = 0; }
};

TEST_F(GroupWithoutAnchor, GroupControllerCtorWithoutTheAnchorChildLeavesTheAnchorWordsZero) {
  Create();
  EXPECT_EQ(C().anchor(), 0u);
  EXPECT_EQ(C().anchor_matrix(), 0u);
  // The reset still places and hides the main objects, unturned.
  Method("game::GroupControllerResetScene");
  EXPECT_EQ(Count("HandleSetModelPosition"), 13u);
  EXPECT_FALSE(InWorld(MainHandle(4)));
  EXPECT_EQ(env().Load<f32>(FrameOf(MainHandle(4)) + 16 + 40), 1.0f) << "at row kept";
}

class GroupShortAnchor : public GroupFixture {
 protected:
  GroupShortAnchor() { anchor_points = 95; }
};

TEST_F(GroupShortAnchor, GroupControllerResetSceneDoesNotReadPastTheAnchorsPoints) {
  Create();
  ClearLog();
  Method("game::GroupControllerResetScene");
  EXPECT_EQ(Count("HandleSetModelPosition"), 13u);
  // The 13 matrices are still fetched, yet 95 points are too few for the turn, so each at row
  // keeps its 1.0.
  EXPECT_EQ(Count("HandleGetMatrix"), 13u);
  for (u32 k = 0; k < 13; ++k) {
    EXPECT_EQ(env().Load<f32>(FrameOf(MainHandle(k)) + 16 + 40), 1.0f) << "not turned";
  }
}

class GroupMissingMain : public GroupFixture {
 protected:
  GroupMissingMain() { missing = {MainHandle(0)}; }
};

TEST_F(GroupMissingMain, GroupControllerRunStatesSkipsAMissingMainObjectAndItsChime) {
  Create();
  ended.insert(MainHandle(2));
  RunState(2, 0);
  EXPECT_EQ(C().state(), 1u) << "back to rest";
  EXPECT_EQ(Count("PostSoundPosition"), 0u);
  EXPECT_TRUE(InWorld(MainHandle(7)));
}

class GroupMissingSlotObjects : public GroupFixture {
 protected:
  // One object of each kind, each at a different index, so the effect of every gap can be told
  // apart.
  GroupMissingSlotObjects() { missing = {SpinnerB(0), SpinnerC(1), LiftHandle(2)}; }
};

TEST_F(GroupMissingSlotObjects, GroupControllerAimSlotsAndIsFacingSkipWhatTheLevelLacks) {
  Create();
  Env e = env();
  const f32 raised = static_cast<f32>(255.0 + f64{kRise});
  // Lift 2 has no object, but its height is kept in the controller's own record and is set all the
  // same.
  EXPECT_EQ(GroupLiftOf(e, Guest<GroupController>{self}, 2).position()[1],
            static_cast<f32>(f64{raised} - f64{kRise}));
  Method("game::GroupControllerAimSlots");
  // Slots 0 and 2 are still placed: a missing SpinnerB or lift object does not stop the aiming.
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"),
            (std::vector<u32>{SlotHandle(0), SlotHandle(2), SlotHandle(3), SlotHandle(4),
                              SlotHandle(5), SlotHandle(6), SlotHandle(7)}))
      << "slot 1 has no spinner object to aim from";
  // Slot 0 lacks its SpinnerB object, and the answer is then 0, not facing.
  EXPECT_EQ(CallThiscall(sym::game::GroupControllerIsFacing.address, self, 0u), 0u);
}

}  // namespace
}  // namespace qv::game::group_testing::group_missing_test
