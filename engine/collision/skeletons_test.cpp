/*
 * Drives the keyframe-kind registry and the creation, sub-skeletons, copying and destruction of
 * skeletons through calls by name on guest memory. Results are checked from outside: the record's
 * fields, the sizes of its heap blocks, the error pair of module and error number, and the count
 * of live blocks. Skeletons own heap blocks, so the tests destroy what they create, sub-skeletons
 * before the parent whose arrays they point into.
 */
#include "engine/collision/skeletons.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/keyframe_fixture.h"

namespace qv::skeletons_test {
namespace {

using testing::Word;

class Skeletons : public testing::KeyframeFixture {
 protected:
  // A kind record of the given id planted in the guest heap.
  uint32_t PlantKind(uint32_t id) {
    // Ten words make the 40-byte record: the id, a keyframe size of 36 and eight function words,
    // all different so that a copy into the wrong field shows.
    return PlantWords({id, 36, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888});
  }
  uint32_t Count() { return env().Load<u32>(game::kKeyframeKindCount); }
};

TEST_F(Skeletons, KindRegistryRefusesADuplicateAndASeventeenthAndFindsById) {
  // Kind 1 came with the module's open.
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(CallNamed("game::KeyframeKindFind", {1}), game::kKeyframeKindTable);
  // The refused duplicate takes no slot: fifteen more kinds still fit below and bring the count to
  // exactly 16.
  EXPECT_EQ(CallNamed("game::KeyframeKindRegister", {PlantKind(1)}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 0u));
  for (uint32_t id = 2; id <= 16; ++id) {
    ASSERT_EQ(CallNamed("game::KeyframeKindRegister", {PlantKind(id)}), 1u) << id;
  }
  EXPECT_EQ(Count(), 16u);
  EXPECT_EQ(CallNamed("game::KeyframeKindRegister", {PlantKind(17)}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 1u));
  // A full table reports full before it looks for the id.
  EXPECT_EQ(CallNamed("game::KeyframeKindRegister", {PlantKind(3)}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 1u));
  const uint32_t slot = CallNamed("game::KeyframeKindFind", {9});
  // Kinds fill the table in order of registration, so id 9 is the ninth entry and lies 8 * 40 =
  // 320 bytes in.
  EXPECT_EQ(slot, game::kKeyframeKindTable + 8 * 40);
  EXPECT_EQ(GuestBytes(slot, 40), GuestBytes(PlantKind(9), 40));
  EXPECT_EQ(CallNamed("game::KeyframeKindFind", {17}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 2u));
}

TEST_F(Skeletons, SetKeyframeKindCopiesTheFourFunctionsAndKeepsTheSize) {
  ASSERT_EQ(CallNamed("game::KeyframeKindRegister", {PlantKind(5)}), 1u);
  const uint32_t s = CreateSkeleton(2, {}, {}, 0, 48);
  EXPECT_EQ(CallNamed("game::SkeletonSetKeyframeKind", {s, 5}), 1u);
  // Bytes 64 to 79 of the skeleton are to_matrix, blend, interpolate and add, in the same order as
  // at bytes 8 to 23 of the kind.
  EXPECT_EQ(GuestBytes(s + 64, 16), GuestBytes(PlantWords({0x1111, 0x2222, 0x3333, 0x4444}), 16));
  // The kind says 36, but the key blocks were laid out for 48, and KeyEntry steps by this field.
  EXPECT_EQ(S(s).keyframe_size(), 48);
  EXPECT_EQ(CallNamed("game::SkeletonSetKeyframeKind", {s, 7}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 2u));
  CallNamed("game::SkeletonDestroy", {s});
}

TEST_F(Skeletons, CreateFillsTheRecordNodesAndAlignedMatrices) {
  const uint32_t s = CreateSkeleton(3, {2, 0, 1}, {7, 8, 9}, 0x1000, 40);
  const game::Skeleton k = S(s);
  // The record is followed by the pose, previous and next blocks, each with 3 keys of 40 bytes: 92
  // + 360 = 452.
  EXPECT_EQ(BlockSize(s), 92u + 3 * 3 * 40);
  EXPECT_EQ(k.flags(), 0x1000u);
  EXPECT_EQ(k.node_count(), 3);
  EXPECT_EQ(k.animation(), 0u);
  EXPECT_EQ(k.time(), 0.0f);
  EXPECT_EQ(k.next_keyframe(), 0u);
  EXPECT_EQ(k.callback_time(), -1.0f);
  EXPECT_EQ(k.root_frame(), 0u);
  EXPECT_EQ(k.matrices() % 16, 0u);
  EXPECT_GE(k.matrices(), k.matrix_allocation());
  EXPECT_LT(k.matrices(), k.matrix_allocation() + 16);
  // The 15 spare bytes let the start move up to a multiple of 16 and still leave 3 * 64 = 192
  // bytes, wherever the block begins. The unaligned address is kept apart in matrix_allocation.
  EXPECT_EQ(BlockSize(k.matrix_allocation()), 3u * 64 + 15);
  EXPECT_EQ(BlockSize(k.nodes()), 48u);
  EXPECT_EQ(k.max_keyframe_size(), 40);
  EXPECT_EQ(k.keyframe_size(), 40);
  // A full skeleton is its own parent, which tells it from a sub-skeleton.
  EXPECT_EQ(k.parent(), s);
  EXPECT_EQ(k.first_node(), 0);
  EXPECT_EQ(GuestBytes(s + 64, 16), std::vector<uint8_t>(16, 0));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(NodeOf(s, i).id(), static_cast<int32_t>(7 + i));
    EXPECT_EQ(NodeOf(s, i).index(), static_cast<int32_t>(i));
    EXPECT_EQ(NodeOf(s, i).frame(), 0u);
  }
  EXPECT_EQ(NodeOf(s, 0).flags(), 2u);
  EXPECT_EQ(NodeOf(s, 2).flags(), 1u);
  EXPECT_EQ(CallNamed("game::SkeletonGetMatrices", {s}), k.matrices().Get());
  EXPECT_EQ(CallNamed("game::SkeletonDestroy", {s}), 0u);
}

TEST_F(Skeletons, CreateFailingAtAnyAllocationLeavesNothingAllocated) {
  const uint32_t live = LiveBlocks();
  for (uint32_t flags : {0u, 2u}) {
    // Flag 0x2 leaves out the matrix array, so only the record and the node array are allocated.
    const uint32_t allocations = flags == 2 ? 2 : 3;
    for (uint32_t n = 1; n <= allocations; ++n) {
      FailAllocation(n);
      EXPECT_EQ(CallNamed("game::SkeletonCreate", {4, 0, 0, flags, 36}), 0u) << n;
      EXPECT_EQ(LiveBlocks(), live) << n;
    }
    // Arming the failure one past the expected count shows that creation makes no further
    // allocation.
    FailAllocation(allocations + 1);
    const uint32_t s = CallNamed("game::SkeletonCreate", {4, 0, 0, flags, 36});
    EXPECT_NE(s, 0u);
    FailAllocation(0);
    CallNamed("game::SkeletonDestroy", {s});
    EXPECT_EQ(LiveBlocks(), live);
  }
  // Sizes beyond 32 bits are refused as a failed allocation.
  EXPECT_EQ(CallNamed("game::SkeletonCreate", {0x40000000, 0, 0, 0, 36}), 0u);
  // SkeletonBytes widens -3 to 64 bits, so 92 - 3 * 3 * 36 = -232 becomes 2^64 - 232, far beyond
  // 32 bits, and a negative count needs no check of its own.
  EXPECT_EQ(CallNamed("game::SkeletonCreate", {static_cast<uint32_t>(-3), 0, 0, 0, 36}), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(Skeletons, SubSkeletonsCountTheirSubtreeAndFindTheirParentNode) {
  // In depth-first order these flags make the chain 0, 1, 2, with node 3 beside node 0 at the top.
  // Node 0 pushes because a sibling follows its subtree; nodes 2 and 3 pop because they have no
  // children.
  const uint32_t p = CreateSkeleton(4, {0x2, 0x0, 0x1, 0x1}, {10, 11, 12, 13}, 0x1000, 36);
  // Differs from the maximum of 36, so the cases below can tell which of the two sizes was
  // inherited.
  S(p).keyframe_size() = 32;
  struct Case {
    uint32_t node, count;
    int32_t parent_node;
  };
  for (const Case& c : {Case{1, 2, 0}, Case{0, 3, -1}, Case{2, 1, 1}, Case{3, 1, -1}}) {
    // The size 0xFFFFFFFF is -1 and asks for both of the parent's sizes.
    const uint32_t sub = CallNamed("game::SkeletonCreateSub", {p, c.node, 0xFFFFFFFF});
    ASSERT_NE(sub, 0u);
    const game::Skeleton k = S(sub);
    EXPECT_EQ(k.node_count(), static_cast<int32_t>(c.count)) << c.node;
    EXPECT_EQ(k.parent_node(), c.parent_node) << c.node;
    EXPECT_EQ(k.flags(), 0x1001u);
    EXPECT_EQ(k.max_keyframe_size(), 36);
    EXPECT_EQ(k.keyframe_size(), 32);
    // The key blocks are sized by the maximum, 36, and not by the current 32: the sub-skeleton at
    // node 1 takes 92 + 3 * 2 * 36 = 308 bytes.
    EXPECT_EQ(BlockSize(sub), 92u + 3 * c.count * 36);
    EXPECT_EQ(k.matrices(), S(p).matrices() + 64 * c.node);
    // Zero here marks the matrices as borrowed: the sub-skeleton points into the parent's arrays
    // at its first node and has no matrix block to free.
    EXPECT_EQ(k.matrix_allocation(), 0u);
    EXPECT_EQ(k.nodes(), S(p).nodes() + 16 * c.node);
    EXPECT_EQ(k.first_node(), static_cast<int32_t>(c.node));
    EXPECT_EQ(k.parent(), p);
    EXPECT_EQ(k.callback_time(), -1.0f);
    CallNamed("game::SkeletonDestroy", {sub});
  }
  // A size given sets both sizes.
  const uint32_t sub = CallNamed("game::SkeletonCreateSub", {p, 1, 20});
  EXPECT_EQ(S(sub).max_keyframe_size(), 20);
  EXPECT_EQ(S(sub).keyframe_size(), 20);
  CallNamed("game::SkeletonDestroy", {sub});
  CallNamed("game::SkeletonDestroy", {p});
}

TEST_F(Skeletons, CopyTakesTheNodesOnlyAndDestroyUnlinksItsRootFrame) {
  const uint32_t s = CreateSkeleton(2, {2, 1}, {5, 6}, 0, 36);
  // Time, frame and index are changed first to show what a copy takes: the index 9 goes over with
  // the id and flags, while the time and the frame link start again at zero.
  S(s).time() = 3.0f;
  const uint32_t frame = Frame();
  NodeOf(s, 1).frame() = frame;
  NodeOf(s, 1).index() = 9;
  const uint32_t copy = CallNamed("game::SkeletonCopy", {s, 0x2, 72});
  const game::Skeleton c = S(copy);
  EXPECT_EQ(c.flags(), 2u);
  EXPECT_EQ(c.max_keyframe_size(), 72);
  EXPECT_EQ(c.time(), 0.0f);
  EXPECT_EQ(NodeOf(copy, 1).id(), 6);
  EXPECT_EQ(NodeOf(copy, 1).index(), 9);
  EXPECT_EQ(NodeOf(copy, 1).flags(), 1u);
  EXPECT_EQ(NodeOf(copy, 1).frame(), 0u);
  CallNamed("game::SkeletonDestroy", {copy});

  SetNodeId(frame, 4);
  EXPECT_EQ(CallNamed("game::FrameSetSkeleton", {frame, s}), 1u);
  EXPECT_EQ(CallNamed("game::FrameGetSkeleton", {frame}), s);
  EXPECT_EQ(CallNamed("game::SkeletonClearNodeFrame", {s, 1}), s);
  EXPECT_EQ(NodeOf(s, 1).frame(), 0u);
  CallNamed("game::SkeletonDestroy", {s});
  // Destroying the skeleton clears the link held by its root frame, which would otherwise point to
  // freed memory; the frame itself and its node id 4 stay.
  EXPECT_EQ(Link(frame).skeleton(), 0u);
  EXPECT_EQ(Link(frame).node_id(), 4);
  CallNamed("game::FrameDestroy", {frame});
}

}  // namespace
}  // namespace qv::skeletons_test
