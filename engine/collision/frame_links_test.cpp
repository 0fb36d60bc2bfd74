/*
 * Exercises the frame links by calling the functions by name on guest memory and then checking
 * links, skeletons, streams and block counts. The fixture wraps writing a link to a memory stream
 * and reading one back, so the tests can compare payloads word by word. Comparing live block
 * counts before and after shows whether a failed read or a destroyed frame leaves anything
 * allocated. The last test turns to the module's own opening and closing, including an opening
 * that fails.
 */
#include "engine/collision/frame_links.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/keyframe_module.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/keyframe_fixture.h"
#include "engine/transforms/frames.h"

namespace qv::frame_links_test {
namespace {

using testing::ChunkBytes;

class FrameLinks : public testing::KeyframeFixture {
 protected:
  // Read anew on each call, as the offset is whatever attaching the plugin stored.
  uint32_t Offset() { return env().Load<u32>(game::kFrameNodeLinkOffset); }
  std::vector<uint8_t> Write(uint32_t frame) {
    const uint32_t stream = OpenMemoryWrite();
    // The length goes in as 0 because the writer ignores it; 8 is the size of the link record.
    EXPECT_EQ(CallNamed("game::FrameNodeLinkStreamWrite", {stream, 0, frame, Offset(), 8}), stream);
    return CloseMemory(stream);
  }
  // The reader's result on the bytes and, after it, the word the stream reads next (0 when
  // none).
  std::pair<uint32_t, uint32_t> Read(uint32_t frame, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t result =
        CallNamed("game::FrameNodeLinkStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), frame, Offset(), 8});
    const uint32_t word = Allocate(4);
    uint32_t next = 0;
    // The extra word shows where the reader left the stream. A stored 0 looks the same as the end
    // of the data, so the tests that use it place a nonzero word there.
    if (CallNamed("game::StreamReadPlain", {stream, word, 4}) != 0) next = env().Load<u32>(word);
    Close(stream);
    return {result, next};
  }
  game::Frame F(uint32_t f) { return env()[Guest<game::Frame>{f}]; }
};

TEST_F(FrameLinks, AttachStoresTheOffsetAndFramesStartWithNoNode) {
  // The link has to lie behind the frame's own fields. The signed comparison also fails for a
  // negative offset, which would pass as a huge unsigned number.
  EXPECT_GE(static_cast<int32_t>(Offset()), static_cast<int32_t>(testing::kFrameBaseSize));
  const uint32_t f = Frame();
  EXPECT_EQ(Link(f).node_id(), -1);
  EXPECT_EQ(Link(f).skeleton(), 0u);
  SetNodeId(f, 12);
  EXPECT_EQ(CallNamed("game::FrameGetNodeId", {f}), 12u);
  CallNamed("game::FrameDestroy", {f});
}

TEST_F(FrameLinks, PayloadsWithAndWithoutASkeleton) {
  const uint32_t f = Frame();
  SetNodeId(f, 7);
  // Without a skeleton the payload is the format, the id and a zero count, 4 bytes each.
  EXPECT_EQ(CallNamed("game::FrameNodeLinkStreamSize", {f, Offset(), 8}), 12u);
  EXPECT_EQ(Write(f), ChunkBytes().Words({256, 7, 0}).bytes());

  const uint32_t s = CreateSkeleton(3, {2, 0, 1}, {4, 5, 6}, 0x1000, 36);
  // An index that differs from the node's position shows that the stored field is written and not
  // the loop counter.
  NodeOf(s, 2).index() = 8;
  ASSERT_EQ(CallNamed("game::FrameSetSkeleton", {f, s}), 1u);
  EXPECT_EQ(S(s).root_frame(), f);
  // 12 bytes of header, 8 for the skeleton and 3 x 12 for the nodes.
  EXPECT_EQ(CallNamed("game::FrameNodeLinkStreamSize", {f, Offset(), 8}), 56u);
  // Each node appears as id, index and flags, so the last one reads 6, 8, 1.
  const std::vector<uint8_t> bytes = Write(f);
  EXPECT_EQ(bytes,
            ChunkBytes().Words({256, 7, 3, 0x1000, 36}).Words({4, 0, 2, 5, 1, 0, 6, 8, 1}).bytes());

  // Read back onto another frame and written again, byte for byte.
  const uint32_t g2 = Frame();
  EXPECT_NE(Read(g2, bytes).first, 0u);
  const uint32_t copy = Link(g2).skeleton();
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(Link(g2).node_id(), 7);
  // The reader roots the new skeleton at the frame it reads for, not at the one that was written.
  EXPECT_EQ(S(copy).root_frame(), g2);
  EXPECT_EQ(S(copy).parent(), copy);
  EXPECT_EQ(S(copy).keyframe_size(), 36);
  EXPECT_EQ(S(copy).matrices() % 16, 0u);
  // Nothing in the payload sets the animation, so this rests on the record being zeroed.
  EXPECT_EQ(S(copy).animation(), 0u);
  EXPECT_EQ(NodeOf(copy, 2).frame(), 0u);
  EXPECT_EQ(Write(g2), bytes);

  // A sub-skeleton at the link writes no nodes.
  const uint32_t sub = CallNamed("game::SkeletonCreateSub", {s, 1, 0xFFFFFFFF});
  const uint32_t h = Frame();
  SetNodeId(h, 2);
  // The link is set directly, because FrameSetSkeleton would also write the sub-skeleton's
  // root_frame.
  Link(h).skeleton() = sub;
  EXPECT_EQ(CallNamed("game::FrameNodeLinkStreamSize", {h, Offset(), 8}), 12u);
  EXPECT_EQ(Write(h), ChunkBytes().Words({256, 2, 0}).bytes());
  // Cleared before the sub-skeleton is destroyed, since destroying the frame would otherwise reach
  // through the link into freed memory.
  Link(h).skeleton() = 0;
  CallNamed("game::SkeletonDestroy", {sub});
  for (uint32_t frame : {f, g2, h}) CallNamed("game::FrameDestroy", {frame});
}

TEST_F(FrameLinks, ReaderRefusesOtherFormatsAndShortPayloads) {
  const uint32_t f = Frame();
  EXPECT_EQ(Read(f, ChunkBytes().Words({255, 1, 0}).bytes()).first, 0u);
  // The words stop before the node count.
  EXPECT_EQ(Read(f, ChunkBytes().Words({256, 1}).bytes()).first, 0u);
  // Counted after the earlier reads, so that blocks the stream code keeps from its first use do
  // not show up as a difference.
  const uint32_t live = LiveBlocks();
  // Two nodes are announced, but the data ends after the id of the second. By then the skeleton is
  // allocated and has to be destroyed again.
  EXPECT_EQ(Read(f, ChunkBytes().Words({256, 1, 2, 0, 36, 1, 0, 0, 2}).bytes()).first, 0u);
  EXPECT_EQ(Link(f).skeleton(), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  CallNamed("game::FrameDestroy", {f});
}

TEST_F(FrameLinks, SizesFromTheFileAreCheckedAndUnreadNodesSkipped) {
  const uint32_t f = Frame();
  Read(f, {});  // the stream pool's first block
  const uint32_t live = LiveBlocks();
  // 92 + 3 x 0x40000000 x 36 does not fit 32 bits: no allocation, and the 12 x count node
  // bytes cannot be skipped either.
  EXPECT_EQ(Read(f, ChunkBytes().Words({256, 1, 0x40000000, 0, 36, 9, 9, 9}).bytes()).first, 0u);
  // A keyframe size of 0 leaves a small record, but the matrix array does not fit.
  EXPECT_EQ(Read(f, ChunkBytes().Words({256, 1, 0x40000000, 0, 0}).bytes()).first, 0u);
  // A negative keyframe size allocates nothing; the nodes are passed.
  const auto negative =
      Read(f, ChunkBytes().Words({256, 1, 2, 0, 0xFFFFFFFF, 1, 0, 0, 2, 1, 0}).Word(0x11F).bytes());
  // The read still succeeds, as the 24 bytes of its two nodes can be skipped, and the word after
  // them comes next.
  EXPECT_NE(negative.first, 0u);
  EXPECT_EQ(negative.second, 0x11Fu);
  // Covers all three reads above: neither the refused ones nor the skipped one may keep a block.
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Link(f).skeleton(), 0u);

  // A failed allocation reads on: the node bytes are passed and the next sub-chunk's
  // header is what the stream gives next.
  const std::vector<uint8_t> bytes =
      ChunkBytes().Words({256, 5, 2, 0, 36, 1, 0, 0, 2, 1, 1}).Word(0x11F).bytes();
  // The failure is switched on only for this read and off again right after it, so that the calls
  // that follow can allocate.
  FailAllocation(1);
  const auto [result, next] = Read(f, bytes);
  FailAllocation(0);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(next, 0x11Fu);
  EXPECT_EQ(Link(f).skeleton(), 0u);
  // The id precedes the skeleton in the payload and is kept although no skeleton could be made.
  EXPECT_EQ(Link(f).node_id(), 5);
  EXPECT_EQ(LiveBlocks(), live);
  CallNamed("game::FrameDestroy", {f});
}

TEST_F(FrameLinks, SetSkeletonUnrootsThePreviousWithoutDestroyingIt) {
  const uint32_t f = Frame();
  const uint32_t a = CreateSkeleton(1, {0}, {1});
  const uint32_t b = CreateSkeleton(1, {0}, {1});
  CallNamed("game::FrameSetSkeleton", {f, a});
  CallNamed("game::FrameSetSkeleton", {f, b});
  EXPECT_EQ(S(a).root_frame(), 0u);
  // A nonzero block size shows that the replaced skeleton is still allocated.
  EXPECT_NE(BlockSize(a), 0u);
  EXPECT_EQ(S(b).root_frame(), f);
  // Passing 0 empties the link and unroots the skeleton without freeing it.
  CallNamed("game::FrameSetSkeleton", {f, 0});
  EXPECT_EQ(S(b).root_frame(), 0u);
  EXPECT_EQ(Link(f).skeleton(), 0u);
  // Neither skeleton is rooted any more, so destroying the frame would not free them.
  CallNamed("game::SkeletonDestroy", {a});
  CallNamed("game::SkeletonDestroy", {b});
  CallNamed("game::FrameDestroy", {f});
}

TEST_F(FrameLinks, DestroyingAFrameDestroysOnlyTheSkeletonItRoots) {
  const uint32_t root = Frame();
  const uint32_t other = Frame();
  const uint32_t s = CreateSkeleton(2, {0, 0}, {1, 2});
  CallNamed("game::FrameSetSkeleton", {root, s});
  NodeOf(s, 0).frame() = root;
  NodeOf(s, 1).frame() = other;
  SetNodeId(other, 2);
  // Both frames now link to the same skeleton, but its root_frame names only root.
  Link(other).skeleton() = s;
  CallNamed("game::FrameDestroy", {other});
  EXPECT_NE(BlockSize(s), 0u);
  // Node 0 pointed at root, which is still alive, yet it is cleared too: the destructor empties
  // all nodes of the skeleton it links to.
  EXPECT_EQ(NodeOf(s, 0).frame(), 0u);
  EXPECT_EQ(NodeOf(s, 1).frame(), 0u);
  EXPECT_EQ(Link(root).skeleton(), s);
  // Taken after the first frame is gone, so the difference below comes from destroying root alone.
  const uint32_t live = LiveBlocks();
  CallNamed("game::FrameDestroy", {root});
  // The skeleton's record, matrices and nodes went with the frame.
  EXPECT_EQ(LiveBlocks(), live - 3);
  EXPECT_EQ(BlockSize(s), 0u);
}

TEST_F(FrameLinks, CopiedFramesGetAFreshSkeletonWithoutFramesAndNoSubSkeleton) {
  const uint32_t root = Frame();
  const uint32_t child = Frame();
  AddChild(root, child);
  SetNodeId(root, 3);
  SetNodeId(child, 4);
  const uint32_t s = CreateSkeleton(2, {0, 1}, {3, 4}, 0x2000, 40);
  CallNamed("game::FrameSetSkeleton", {root, s});
  // The nodes are linked before cloning; otherwise the empty frames expected in the copy would
  // prove nothing.
  ASSERT_EQ(CallNamed("game::SkeletonAttach", {s}), s);
  EXPECT_EQ(NodeOf(s, 1).frame(), child);
  const uint32_t sub = CallNamed("game::SkeletonCreateSub", {s, 1, 0xFFFFFFFF});
  // Gives the child a sub-skeleton, the case in which copying a link leaves the skeleton out.
  Link(child).skeleton() = sub;

  const uint32_t clone = CallNamed("game::FrameCloneHierarchy", {root});
  ASSERT_NE(clone, 0u);
  const uint32_t copy = Link(clone).skeleton();
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, s);
  EXPECT_EQ(Link(clone).node_id(), 3);
  EXPECT_EQ(S(copy).root_frame(), clone);
  EXPECT_EQ(S(copy).flags(), 0x2000u);
  EXPECT_EQ(S(copy).max_keyframe_size(), 40);
  for (uint32_t i = 0; i < 2; ++i) {
    // The copied nodes must not point at the source's frames, and cloning does not link them to
    // the new ones.
    EXPECT_EQ(NodeOf(copy, i).frame(), 0u);
    EXPECT_EQ(NodeOf(copy, i).id(), NodeOf(s, i).id());
    EXPECT_EQ(NodeOf(copy, i).flags(), NodeOf(s, i).flags());
  }
  const uint32_t cloned_child = F(clone).first_child().Get().address;
  EXPECT_EQ(Link(cloned_child).node_id(), 4);
  EXPECT_EQ(Link(cloned_child).skeleton(), 0u);
  // As the sub-skeleton is freed by hand, the child must stop referring to it before its own
  // destruction.
  Link(child).skeleton() = 0;
  CallNamed("game::SkeletonDestroy", {sub});
  // The copied skeleton is rooted at the clone and goes with it, just as the first one goes with
  // root.
  CallNamed("game::FrameDestroyHierarchy", {clone});
  CallNamed("game::FrameDestroyHierarchy", {root});
}

TEST_F(FrameLinks, LinkingWalksTheSubtreeAndMarksEveryFrameDirty) {
  // root (0) with children a (1) and b (1); a has c (-1) and c has d (2).
  const uint32_t root = Frame(), a = Frame(), b = Frame(), c = Frame(), d = Frame();
  AddChild(root, a);
  AddChild(root, b);
  AddChild(a, c);
  AddChild(c, d);
  SetNodeId(root, 0);
  SetNodeId(a, 1);
  SetNodeId(b, 1);
  SetNodeId(d, 2);
  // The ids are 0, 1, 2 and 9: id 1 is shared by two frames and id 9 belongs to none.
  const uint32_t s = CreateSkeleton(4, {2, 0, 1, 0}, {0, 1, 2, 9});
  CallNamed("game::FrameSetSkeleton", {root, s});
  // a and b both carry id 1 and the frame visited last stays in the node. Asking the hierarchy for
  // the second child avoids relying on the order in which AddChild places children.
  const uint32_t later_sibling =
      F(F(root).first_child().Get().address).next_sibling().Get().address;
  // Cleared first, so that the bits found afterwards can only come from the linking walk.
  for (uint32_t f : {root, a, b, c, d}) F(f).private_flags() &= ~game::kFrameChangeBits;
  ASSERT_EQ(CallNamed("game::SkeletonAttach", {s}), s);
  EXPECT_EQ(NodeOf(s, 0).frame(), root);
  EXPECT_EQ(NodeOf(s, 1).frame(), later_sibling);
  // c has no id of its own, yet the walk goes through it to reach d.
  EXPECT_EQ(NodeOf(s, 2).frame(), d);
  EXPECT_EQ(NodeOf(s, 3).frame(), 0u);
  for (uint32_t f : {root, a, b, c, d}) {
    EXPECT_EQ(F(f).private_flags() & game::kFrameChangeBits, game::kFrameChangeBits) << f;
  }
  // All five frames are marked, but only the root of the hierarchy is queued.
  EXPECT_EQ(Queued(), std::vector<uint32_t>{root});

  // One node by its id: only frames with that id are linked, every frame is marked.
  CallNamed("game::SkeletonClearNodeFrames", {s});
  for (uint32_t f : {root, a, b, c, d}) F(f).private_flags() &= ~game::kFrameChangeBits;
  // The argument is the node's index, which here happens to equal its id.
  ASSERT_EQ(CallNamed("game::SkeletonAttachNode", {s, 2}), s);
  EXPECT_EQ(NodeOf(s, 2).frame(), d);
  EXPECT_EQ(NodeOf(s, 0).frame(), 0u);
  EXPECT_EQ(NodeOf(s, 1).frame(), 0u);
  for (uint32_t f : {root, a, b, c, d}) {
    EXPECT_EQ(F(f).private_flags() & game::kFrameChangeBits, game::kFrameChangeBits) << f;
  }
  CallNamed("game::FrameDestroyHierarchy", {root});
}

TEST_F(FrameLinks, ModuleOpenRegistersKindOneEvenWithoutItsPoolAndCloseDestroysBothPools) {
  Env g = env();
  const uint32_t globals = game::kEngineGlobals;
  const uint32_t animations = g.Load<u32>(game::kAnimationPool);
  ASSERT_NE(animations, 0u);
  // Creates a second pool, so that closing has both pool slots to empty and not just the animation
  // pool.
  const uint32_t spare = CallNamed("game::FixedPoolCreate", {20, 4, 0});
  g.Store<u32>(game::kKeyframeSparePool, spare);
  const uint32_t pools = LiveBlocks();
  EXPECT_EQ(CallNamed("game::KeyframeModuleClose", {globals, 0, 0}), globals);
  EXPECT_EQ(g.Load<u32>(game::kKeyframeKindCount), 0u);
  EXPECT_EQ(g.Load<u32>(game::kAnimationPool), 0u);
  EXPECT_EQ(g.Load<u32>(game::kKeyframeSparePool), 0u);
  EXPECT_LT(LiveBlocks(), pools);

  FailAllocation(1);
  // Opening reports failure when its allocation fails, but the count checked below shows that the
  // kind was registered all the same.
  EXPECT_EQ(CallNamed("game::KeyframeModuleOpen", {globals, 0, 0}), 0u);
  FailAllocation(0);
  EXPECT_EQ(g.Load<u32>(game::kAnimationPool), 0u);
  EXPECT_EQ(g.Load<u32>(game::kKeyframeKindCount), 1u);
  TakeError();
  // Closing brings the kind count back to 0, so the next opening registers its kind in slot 0
  // again.
  CallNamed("game::KeyframeModuleClose", {globals, 0, 0});

  // A leftover value in the slot shows that opening resets it to 0 itself.
  g.Store<u32>(game::kKeyframeSparePool, 0x1234);
  EXPECT_EQ(CallNamed("game::KeyframeModuleOpen", {globals, 0, 0}), globals);
  EXPECT_EQ(g.Load<u32>(game::kKeyframeSparePool), 0u);
  const game::KeyframeKind kind = g[game::KindSlot(0)];
  EXPECT_EQ(kind.id(), 1u);
  EXPECT_EQ(kind.keyframe_size(), 36);
  // The order is that of the function slots in the kind's table entry.
  const char* names[] = {"game::RotTransToMatrix",     "game::RotTransBlend",
                         "game::RotTransInterpolate",  "game::RotTransAdd",
                         "game::RotTransMakeRelative", "game::RotTransStreamRead",
                         "game::RotTransStreamWrite",  "game::RotTransStreamSize"};
  for (uint32_t i = 0; i < 8; ++i) {
    // The function addresses begin 8 bytes into the first kind's entry, one 4-byte word each.
    EXPECT_EQ(g.Load<u32>(game::kKeyframeKindTable + 8 + 4 * i), SymbolNamed(names[i])) << i;
  }
}

}  // namespace
}  // namespace qv::frame_links_test
