/*
 * Checks the life of a path: creation, the change between its two forms, reset, pruning, copying
 * and release. A node is either editable, with a growable array behind it, or compact, with a
 * plain vertex block and a real count. The tests plant chains, call the engine and then compare
 * vertices, flags and links, reading both forms through the same helpers. Refused allocations and
 * counts of live blocks show what is kept when memory runs out and what is given back.
 */
#include "engine/fonts/path.h"

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"

namespace qv::path_test {
namespace {

using testing::HostVertex;
using testing::Word;

class Paths : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
  }
  // A level segment at y 0 with the normal (0, -1). The last field of the second vertex is its
  // length, so Line(5, 9) ends in 4.
  static std::vector<HostVertex> Line(float x0, float x1) {
    return {{0, x0, 0, 0, -1, 0}, {1, x1, 0, 0, -1, x1 - x0}};
  }
  static std::vector<HostVertex> Point(float x) { return {{0, x, 1, 0, 0, 0}}; }
  // The count field doubles as the mark of the form: it holds kEditable in place of a number while
  // the vertices are in an array.
  bool Editable(uint32_t node) { return s32{Node(node).count()} == game::kEditable; }
};

using PathCreate = Paths;
using PathMakeCompact = Paths;
using PathMakeEditable = Paths;
using PathReset = Paths;
using PathPruneSinglePoints = Paths;
using PathCopy = Paths;
using PathDuplicate = Paths;
using PathReleaseData = Paths;
using PathSetInset = Paths;
using PathModuleOpen = Paths;

TEST_F(PathModuleOpen, KeepsAnEditableScratchPathAndClosesToZero) {
  const uint32_t scratch = Block().scratch_path().Get().address;
  ASSERT_NE(scratch, 0u);
  EXPECT_TRUE(Editable(scratch));
  // Resetting hands out the same node again, so whatever the last user left in the scratch path is
  // gone.
  EXPECT_EQ(Call("game::ScratchPathReset", {}), scratch);
  Close();
  EXPECT_EQ(Block().path_pool().Get().address, 0u);
}

TEST_F(PathCreate, GivesAnEmptyEditableHead) {
  const uint32_t p = NewPath();
  ASSERT_NE(p, 0u);
  const game::Path n = Node(p);
  EXPECT_TRUE(Editable(p));
  // In the editable form this field points to an array header, whose word at offset 4 is the
  // number of elements.
  EXPECT_EQ(env().Load<u32>(n.vertices() + 4), 0u);
  EXPECT_EQ(n.closed(), 0u);
  EXPECT_EQ(n.flat(), 1u);
  EXPECT_EQ(f32{n.inset()}, 0.0f);
  EXPECT_EQ(n.next().Get().address, 0u);
  EXPECT_EQ(n.current().Get().address, p);
  DestroyPath(p);
  // Destroying null is answered with 0 and is not an error.
  EXPECT_EQ(Call("game::PathDestroy", {0}), 0u);
}

TEST_F(PathCreate, WithoutAnArrayGivesAnEmptyCompactNode) {
  // The refused allocation is the array's. The node itself is still had, and falls back to the
  // compact form, which needs no array when empty.
  FailAllocation(1);
  const uint32_t p = NewPath();
  ASSERT_NE(p, 0u);
  EXPECT_EQ(Node(p).vertices(), 0u);
  EXPECT_EQ(s32{Node(p).count()}, 0);
  DestroyPath(p);
}

TEST_F(PathMakeCompact, RoundTripsEverySubPathEmptyOnesIncluded) {
  // The empty sub-path in the middle makes sure that the conversion neither stops at it nor drops
  // it.
  const std::vector<std::vector<HostVertex>> subs = {Line(0, 3), {}, Line(5, 9)};
  const uint32_t p = PlantPath(subs);
  EXPECT_EQ(Call("game::PathMakeCompact", {p}), p);
  const auto chain = Chain(p);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(s32{Node(chain[0]).count()}, 2);
  // An empty sub-path made compact has no block at all.
  EXPECT_EQ(Node(chain[1]).vertices(), 0u);
  EXPECT_EQ(s32{Node(chain[1]).count()}, 0);
  EXPECT_EQ(SubPaths(p), subs);
  EXPECT_EQ(Call("game::PathMakeCompact", {p}), p);  // already compact: no change
  EXPECT_EQ(s32{Node(chain[2]).count()}, 2);
  EXPECT_EQ(Call("game::PathMakeEditable", {p}), p);
  for (uint32_t n : chain) EXPECT_TRUE(Editable(n));
  EXPECT_EQ(SubPaths(p), subs);
  const uint32_t allocations = Allocations();
  EXPECT_EQ(Call("game::PathMakeEditable", {p}), p);
  // Converting a path that is already editable must not allocate anything.
  EXPECT_EQ(Allocations(), allocations);
  DestroyPath(p);
}

TEST_F(PathMakeEditable, ANodeWithoutAnArrayKeepsItsBlockAndStopsTheConversion) {
  const std::vector<std::vector<HostVertex>> subs = {Line(0, 3), Line(4, 6), Line(7, 8)};
  const uint32_t p = PlantPath(subs);
  Call("game::PathMakeCompact", {p});
  const auto chain = Chain(p);
  // The head's array and block are had; the second node's header is refused.
  FailAllocation(3);
  // The head was converted, so the call still answers with the path although the nodes after it
  // stay compact. Mixed forms in one chain are valid, and the vertices read the same.
  EXPECT_EQ(Call("game::PathMakeEditable", {p}), p);
  EXPECT_TRUE(Editable(chain[0]));
  EXPECT_FALSE(Editable(chain[1]));
  EXPECT_FALSE(Editable(chain[2]));
  EXPECT_EQ(SubPaths(p), subs);
  FailAllocation(1);
  // Here the first node asked for is the one that fails, so the answer is 0; its compact block
  // must still be there.
  EXPECT_EQ(Call("game::PathMakeEditable", {chain[1]}), 0u);
  EXPECT_EQ(SubPaths(p), subs);
  DestroyPath(p);
}

TEST_F(PathReset, EmptiesTheHeadFreesTheRestAndKeepsTheInset) {
  const uint32_t p = PlantPath({Line(0, 3), Line(4, 6)});
  // Both flags are moved off their starting values, so the checks below prove that the reset sets
  // them.
  Node(p).closed() = 1;
  Node(p).flat() = 0;
  ASSERT_EQ(Call("game::PathSetInset", {p, Word(2.0f)}), p);
  // Setting the inset on the head reaches the nodes after it.
  EXPECT_EQ(f32{Node(Chain(p)[1]).inset()}, 2.0f);
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(Call("game::PathReset", {p}), p);
  EXPECT_EQ(Chain(p).size(), 1u);
  EXPECT_TRUE(VerticesOf(p).empty());
  EXPECT_EQ(Node(p).closed(), 0u);
  EXPECT_EQ(Node(p).flat(), 1u);
  EXPECT_EQ(f32{Node(p).inset()}, 2.0f);
  // The head's array is emptied but not freed, so only the second node's memory comes back.
  EXPECT_EQ(LiveBlocks(), live - 2);  // the second node's array header and block
  DestroyPath(p);
}

// Unlike a reset, a release gives up the head's array too; the node itself stays valid and must
// still be destroyed.
TEST_F(PathReleaseData, LeavesAnEmptyCompactHead) {
  const uint32_t p = PlantPath({Line(0, 3), Line(4, 6)});
  Call("game::PathReleaseData", {p});
  EXPECT_EQ(Node(p).vertices(), 0u);
  EXPECT_EQ(s32{Node(p).count()}, 0);
  EXPECT_EQ(Node(p).next().Get().address, 0u);
  DestroyPath(p);
}

TEST_F(PathPruneSinglePoints, RemovesEveryOneVertexSubPath) {
  struct Case {
    std::vector<std::vector<HostVertex>> subs;
    std::vector<std::vector<HostVertex>> left;
  };
  // The cases cover a chain that vanishes whole, points in the middle and at the end, a point at
  // the head, and a sub-path without vertices, which is not a single point and stays.
  const Case cases[] = {
      {{Point(1), Point(2), Point(3)}, {}},
      {{Line(0, 1), Point(2), Line(3, 4), Point(5)}, {Line(0, 1), Line(3, 4)}},
      {{Point(1), Line(3, 4)}, {Line(3, 4)}},
      {{Line(0, 1), {}}, {Line(0, 1), {}}},
  };
  for (const Case& c : cases) {
    const uint32_t p = PlantPath(c.subs);
    const uint32_t head = Call("game::PathPruneSinglePoints", {p});
    if (c.left.empty()) {
      // With nothing left the chain is gone, so there is no path to destroy.
      EXPECT_EQ(head, 0u);
    } else {
      EXPECT_EQ(SubPaths(head), c.left);
      // The head's address changes only when the head itself is removed, so callers must go on
      // with the returned one.
      if (c.subs[0].size() != 1) {
        EXPECT_EQ(head, p);
      }
      DestroyPath(head);
    }
  }
}

TEST_F(PathCopy, GivesTheSourcesSubPathsInOrderWithTheirFlags) {
  const std::vector<std::vector<HostVertex>> subs = {Line(0, 3), Line(4, 6), Point(9)};
  const uint32_t src = PlantPath(subs);
  const auto sc = Chain(src);
  // The flags are set on different nodes, so a copy that took the head's flags for the whole chain
  // would fail.
  Node(sc[0]).closed() = 1;
  Node(sc[1]).flat() = 0;
  Call("game::PathMakeCompact", {src});
  // The destination starts with two sub-paths against the source's three, so the copy must replace
  // its vertices and also add a node.
  const uint32_t dst = PlantPath({Line(1, 2), Line(2, 3)});
  // Cleared so that the flat flag checked on the copy can only come from the source.
  Node(dst).flat() = 0;
  EXPECT_EQ(Call("game::PathCopy", {dst, src}), dst);
  EXPECT_EQ(SubPaths(dst), subs);
  const auto dc = Chain(dst);
  ASSERT_EQ(dc.size(), 3u);
  EXPECT_EQ(Node(dc[0]).closed(), 1u);
  EXPECT_EQ(Node(dc[1]).closed(), 0u);
  EXPECT_EQ(Node(dc[0]).flat(), 1u);
  EXPECT_EQ(Node(dc[1]).flat(), 0u);
  EXPECT_EQ(Node(dst).current().Get().address, dst);
  // The source is compact, yet the copy comes out editable: the form is not copied.
  for (uint32_t n : dc) EXPECT_TRUE(Editable(n));
  // A compact destination is made editable first.
  Call("game::PathMakeCompact", {dst});
  EXPECT_EQ(Call("game::PathCopy", {dst, src}), dst);
  EXPECT_EQ(SubPaths(dst), subs);
  DestroyPath(dst);
  DestroyPath(src);
}

TEST_F(PathDuplicate, GivesACompactCopyWithBlocksOfItsOwn) {
  const std::vector<std::vector<HostVertex>> subs = {Line(0, 3), Line(4, 6)};
  const uint32_t src = PlantPath(subs);
  const uint32_t dup = Call("game::PathDuplicate", {src});
  ASSERT_NE(dup, 0u);
  EXPECT_EQ(SubPaths(dup), subs);
  const auto sc = Chain(src), dc = Chain(dup);
  for (size_t i = 0; i < dc.size(); ++i) {
    EXPECT_EQ(s32{Node(dc[i]).count()}, 2);
    // The copy's field is its vertex block, while the source is editable and keeps its block's
    // address in the first word of its array header. Comparing the two shows that no block is
    // shared.
    EXPECT_NE(Node(dc[i]).vertices(), env().Load<u32>(Node(sc[i]).vertices()));
  }
  // Duplicating must not change the form of the source.
  EXPECT_TRUE(Editable(src));
  EXPECT_EQ(Call("game::PathDuplicate", {0}), 0u);
  DestroyPath(dup);
  DestroyPath(src);
}

}  // namespace
}  // namespace qv::path_test
