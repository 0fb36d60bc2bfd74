// The group controller's life: construction and set-up, a refused block, destruction order,
// and a guest exception in a piece's construction.

#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_fixture.h"
#include "game/testing/guest_throw.h"

namespace qv::game::group_testing::group_lifetime_test {
namespace {

// Runs the controller's create, set-up, destroy and deleting-destructor routines and compares the
// guest memory and the logged calls they leave with exact expectations. The word at
// kTrackStateObjectA ties the routines together: create stores the controller's address there,
// destroy clears it, and the frame routine logs nothing while it is zero. Three piece arrays lie
// inside the controller's block. They are built in rising address order and torn down in reverse,
// and this also holds when a component constructor throws part way through.
TEST_F(GroupLifetime, GroupControllerCreateBuildsThePiecesAndTheStartState) {
  Env g = env();
  // Read before the create call, so the later check on anchor() compares against the scene's own
  // list of points and not against something the controller wrote.
  const u32 first_point = g.Load<u32>(
      g[Guest<testing::ScenePointList>{g[Guest<testing::SceneChild>{anchor}].points()}].first());
  CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
  self = g[Guest<u32>{kTrackStateObjectA}];
  ASSERT_NE(self, 0u);
  created.push_back(self);
  EXPECT_EQ(BlockSize(self), GroupController::kSize);
  std::vector<u32> built;
  for (const SceneCall& c : CallsOf("ComponentRefBaseCtor")) built.push_back(c.words[0]);
  std::vector<u32> expected;
  // The three loops follow the block's layout: 30 pieces of 144 bytes, 21 of 160 whose component
  // sits 16 bytes in, and 42 of 144. The last components are at self + 5648, self + 9952 and self
  // + 16016.
  for (u32 i = 0; i < 30; ++i) expected.push_back(self + 1472 + 144 * i);
  for (u32 i = 0; i < 21; ++i) expected.push_back(self + 6736 + 160 * i + 16);
  for (u32 i = 0; i < 42; ++i) expected.push_back(self + 10112 + 144 * i);
  EXPECT_EQ(built, expected);
  const GroupController c = C();
  EXPECT_EQ(c.stage(), 0u);
  EXPECT_EQ(c.state(), 0u);
  EXPECT_EQ(c.cycle(), 0u);
  EXPECT_EQ(c.armed(), 1u);
  EXPECT_EQ(c.anchor_id(), kAnchorChild);
  EXPECT_EQ(c.clip_handle(), kClip);
  EXPECT_EQ(c.child_owner(), child_owner);
  EXPECT_EQ(c.table(), table);
  EXPECT_EQ(c.level_manager(), level_objects);
  EXPECT_EQ(c.anchor(), first_point);
  EXPECT_EQ(c.anchor_matrix(), anchor + 80);
  EXPECT_EQ(c.anchor_position()[0], -428.0f);
  EXPECT_EQ(c.anchor_position()[2], -1175.0f);
  for (u32 j = 0; j < 3; ++j) EXPECT_EQ(c.level_objects()[j], level_nodes[j]);
  EXPECT_EQ(g[kGroupClosingStep], 0);
  std::vector<SceneCall> loads;
  for (u32 i = 0; i < 21; ++i) loads.push_back({"AudioLoadRequest", {0x2BB3A0, 0x334440 + 36 * i}});
  EXPECT_EQ(CallsOf("AudioLoadRequest"), loads);
  // Taken from the end of the log, so any call logged after the audio state update would fail
  // here.
  EXPECT_EQ(log.back(), (SceneCall{"UpdateAudioState", {31}}));
  // The B pieces' handles and the components' level-object ids.
  EXPECT_EQ(g.Load<u32>(self + 6736), 0x20002B4u);
  EXPECT_EQ(g.Load<u32>(self + 6736 + 160 * 20 + 4), 0x20002DE + 40u);
  const std::vector<SceneCall> members = CallsOf("SetMember4");
  // 63 is one call for each of the 21 B pieces and 42 C pieces. The first three calls pin the
  // interleaving: C piece 0, C piece 21, then B piece 0.
  ASSERT_EQ(members.size(), 63u);
  EXPECT_EQ(members[0], (SceneCall{"SetMember4", {self + 10112, 0x710000B}}));
  EXPECT_EQ(members[1], (SceneCall{"SetMember4", {self + 10112 + 144 * 21, 0x710000B}}));
  EXPECT_EQ(members[2], (SceneCall{"SetMember4", {self + 6736 + 16, 0x710000C}}));
}

class GroupSetupPrecision : public GroupFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupSetupPrecision, GroupControllerSetupStoresEachLiftHeightAsASingle) {
  Env e = env();
  Create();
  // Set after Create, so construction runs at the fixture's own setting and the set-up call at the
  // tested one.
  ctx.fpu_control = GetParam();
  Method("game::GroupControllerSetup");
  const f32 raised = static_cast<f32>(255.0 + f64{kRise});
  // Each store rounds to f32, so going up by kRise and down again need not give exactly 255. The
  // lift's record is held to this value, while its object stays at 255.
  const f32 back = static_cast<f32>(f64{raised} - f64{kRise});
  for (u32 i = 0; i < 8; ++i) {
    const GroupLift lift = GroupLiftOf(e, Guest<GroupController>{self}, i);
    EXPECT_EQ(lift.position()[1], back) << i;
    EXPECT_EQ(lift.state(), 0u);
    EXPECT_EQ(env().Load<f32>(PositionOf(SpinnerC(i)) + 4), raised) << "K above the lift";
    EXPECT_EQ(env().Load<f32>(PositionOf(SpinnerB(i)) + 4), 255.0f);
    EXPECT_EQ(env().Load<f32>(PositionOf(LiftHandle(i)) + 4), 255.0f);
  }
  std::vector<SceneCall> bits;
  for (u32 i = 0; i < 8; ++i) bits.push_back({"HandleSetChannelBit2", {table, SpinnerC(i), 1, 0}});
  EXPECT_EQ(CallsOf("HandleSetChannelBit2"), bits);
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 13u);
  for (u32 k = 0; k < 13; ++k) {
    // The angle travels as a raw argument word, hence the comparison of its bits.
    EXPECT_EQ(turns[k], (SceneCall{"HandleRotateAboutUp", {table, MainHandle(k), Bits(45.0f)}}));
  }
  EXPECT_EQ(GroupPadOf(e, Guest<GroupController>{self}, 1).handle(), 0x20003B0u);
  EXPECT_EQ(GroupPadOf(e, Guest<GroupController>{self}, 7).parameter(), 160);
}

// Single precision, then the 53-bit setting.
INSTANTIATE_TEST_SUITE_P(Precision, GroupSetupPrecision, ::testing::Values(0x07F, 0x27F));

TEST_F(GroupLifetime, GroupControllerCreateWithARefusedBlockLeavesTheFrameIdle) {
  FailAllocation(1);
  // A nonzero marker, so that the zero read afterwards proves the failed creation wrote the word.
  env()[Guest<u32>{kTrackStateObjectA}] = 0x1234;
  CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
  EXPECT_EQ(env()[Guest<u32>{kTrackStateObjectA}], 0u);
  EXPECT_TRUE(log.empty());
  CallCdecl<void>(sym::game::GroupControllerFrame.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(GroupLifetime, GroupControllerDestroyStopsTheSoundsThenTheArraysLastFirst) {
  Create();
  Env g = env();
  const u32 live = LiveBlocks();
  CallCdecl<void>(sym::game::GroupControllerDestroy.address);
  // The block has just been freed, so its address must not stay in the fixture's list of created
  // controllers.
  created.clear();
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectA}], 0u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  for (u32 i = 0; i < 21; ++i) EXPECT_EQ(g.Load<u32>(0x334440 + 36 * i), 0xFFFFFFFFu);
  std::vector<SceneCall> order;
  // The call receives the address of the sound slot, not the handle in it. Slots are 36 bytes
  // apart, so the last is 0x334710.
  for (u32 i = 0; i < 21; ++i) order.push_back({"StopSoundHandle", {0x334440 + 36 * i, 0}});
  // The decrement inside the test makes the unsigned index run from 41 down to 0 and stop before
  // it can wrap.
  for (u32 i = 42; i-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 10112 + 144 * i}});
  for (u32 i = 21; i-- > 0;)
    order.push_back({"ComponentRefBaseDtor", {self + 6736 + 160 * i + 16}});
  for (u32 i = 30; i-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 1472 + 144 * i}});
  EXPECT_EQ(log, order);
  ClearLog();
  // With the pointer word already zero, a second destroy has to be a no-op.
  CallCdecl<void>(sym::game::GroupControllerDestroy.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(GroupLifetime, GroupControllerDeletingDtorWithoutBit0KeepsTheBlock) {
  Create();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::GroupControllerDeletingDtor.address, self, 0u), self);
  EXPECT_EQ(LiveBlocks(), live);
  // 30 + 21 + 42 components: the destructor body runs in full even though the block is kept.
  EXPECT_EQ(Count("ComponentRefBaseDtor"), 93u);
}

// A guest exception raised by the k-th B piece's component constructor.
class GroupRaising : public GroupFixture, public ::testing::WithParamInterface<u32> {};

TEST_P(GroupRaising, GroupControllerCtorDestroysTheBuiltPiecesLastFirstAndFreesTheBlock) {
  const u32 k = GetParam();
  Env g = env();
  const u32 live = LiveBlocks();
  u32 block = 0;
  Fake<u32(u32), kThis> ctor(sym::game::ComponentRefBaseCtor.address, [&](Env& inner, u32 at) {
    // The first component built is that of A piece 0, at offset 1472, so the block's address can
    // be recovered from it before create has returned.
    if (block == 0) block = at - 1472;
    if (at == block + 6736 + 160 * k + 16) testing::RaiseGameThrow(inner);
    return at;
  });
  testing::CatchFrame catching(g);
  EXPECT_TRUE(
      catching.Catches([&] { CallCdecl<void>(sym::game::GroupControllerCreate.address, world); }));
  std::vector<u32> destroyed;
  for (const SceneCall& c : CallsOf("ComponentRefBaseDtor")) destroyed.push_back(c.words[0]);
  std::vector<u32> expected;
  // Piece k itself never finished construction, so it gets no destructor call, and the C array was
  // not yet begun. For k = 7 this gives B pieces 6 to 0 and then the 30 A pieces, 37 calls in all.
  for (u32 i = k; i-- > 0;) expected.push_back(block + 6736 + 160 * i + 16);
  for (u32 i = 30; i-- > 0;) expected.push_back(block + 1472 + 144 * i);
  EXPECT_EQ(destroyed, expected);
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g[Guest<u32>{kTrackStateObjectA}], 0u);
}

// 0 throws with no B piece built, 7 with the array partly built.
INSTANTIATE_TEST_SUITE_P(Pieces, GroupRaising, ::testing::Values(0u, 7u));

}  // namespace
}  // namespace qv::game::group_testing::group_lifetime_test
