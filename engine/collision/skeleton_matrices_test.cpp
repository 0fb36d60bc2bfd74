/*
 * Compares the matrices SkeletonUpdateMatrices leaves in guest memory with products worked out on
 * the host. A test poses a skeleton with a few fixed keys, may hang it in a small frame tree, runs
 * Update and checks nodes against HostProduct, with the node's local matrix on the left and its
 * parent on the right. Between them the tests go through the sources of the root matrix, the push
 * and pop flags, the frame outputs and the two ways to call the to-matrix function.
 */
#include "engine/collision/skeleton_matrices.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/keyframe_fixture.h"
#include "engine/transforms/frames.h"
#include "symbols/engine/collision.h"

namespace qv::skeleton_matrices_test {
namespace {

using testing::HostKey;
using testing::HostKeyMatrix;
using testing::HostMatrix;
using testing::HostProduct;

// The four rotation numbers of each key have squares that sum to 1, such as 0.36 + 0.64, so no
// scale enters the products. The keys differ from one another, so a node that used its neighbour's
// key would show.
const HostKey kKeys[] = {
    {0, {0, 0, 0.6f, 0.8f}, {1, 0, 0}},
    {0, {0.6f, 0, 0, 0.8f}, {0, 2, 0}},
    {0, {0, 0.28f, 0, 0.96f}, {0, 0, 3}},
    {0, {0.5f, 0.5f, 0.5f, 0.5f}, {-1, 1, -1}},
};

// The kind's to-matrix through the dispatcher, at an address of its own.
u32 IndirectToMatrix(Env& g, u32 matrix, u32 key) {
  return g.Call(sym::game::RotTransToMatrix, matrix, key);
}

class NodeMatrices : public testing::KeyframeFixture {
 protected:
  // A kind-1 skeleton with the keys above as its pose.
  uint32_t Posed(uint32_t nodes, const std::vector<uint32_t>& node_flags, uint32_t flags) {
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < nodes; ++i) ids.push_back(static_cast<int32_t>(i));
    const uint32_t s = CreateSkeleton(static_cast<int32_t>(nodes), node_flags, ids, flags);
    EXPECT_EQ(CallNamed("game::SkeletonSetKeyframeKind", {s, 1}), 1u);
    // Keys repeat after four nodes; Local() uses the same remainder, so node 40 is expected to
    // have the matrix of key 0.
    for (uint32_t i = 0; i < nodes; ++i) PlantKey(Pose(s, i), kKeys[i % 4], 0);
    return s;
  }
  void Update(uint32_t s) { EXPECT_EQ(CallNamed("game::SkeletonUpdateMatrices", {s}), 1u); }
  HostMatrix M(uint32_t s, uint32_t i) { return Read(game::MatrixAt(S(s), i)); }
  static HostMatrix Local(uint32_t i) { return HostKeyMatrix(kKeys[i % 4]); }
  game::Frame F(uint32_t f) { return env()[Guest<game::Frame>{f}]; }
  void Drain() { CallNamed("game::FramesSyncAllDirty", {}); }
  // root -> a -> b, with modelling matrices; the skeleton roots at b, its nodes at c, d.
  struct Tree {
    uint32_t root, a, b, c, d;
  };
  Tree MakeTree() {
    Tree t{Frame(), Frame(), Frame(), Frame(), Frame()};
    AddChild(t.root, t.a);
    AddChild(t.a, t.b);
    AddChild(t.b, t.c);
    AddChild(t.c, t.d);
    // The ids match those Posed gives nodes 0 and 1, which lets SkeletonAttach link c and d to
    // them.
    SetNodeId(t.c, 0);
    SetNodeId(t.d, 1);
    CopyIn(t.root, Sample());
    CopyIn(t.a, Sample2());
    return t;
  }
  void CopyIn(uint32_t frame, const HostMatrix& m) { Put(F(frame).modelling().address, m); }
  void Put(uint32_t at, const HostMatrix& m) {
    for (uint32_t r = 0; r < 4; ++r) {
      // Writes three floats per 16-byte row and leaves the row's fourth word as it was.
      for (uint32_t c = 0; c < 3; ++c) env().Store<f32>(at + 16 * r + 4 * c, m.rows[r][c]);
    }
  }
};

TEST_F(NodeMatrices, WithoutAFrameParentTheRootIsTheIdentity) {
  // With 0 the identity comes from the missing root frame, with 0x4000 from the flag; both must
  // give the same matrices.
  for (uint32_t flags : {0u, 0x4000u}) {
    const uint32_t s = Posed(2, {0, 0}, flags);
    Update(s);
    ExpectNear(M(s, 0), Local(0));
    ExpectNear(M(s, 1), HostProduct(Local(1), Local(0)));
    EXPECT_EQ(env().Load<u32>(game::MatrixAt(S(s), 0) + 12), 3u);
    CallNamed("game::SkeletonDestroy", {s});
  }
  // Flag 0x4000 wins over a root frame with parents.
  const Tree t = MakeTree();
  const uint32_t s = Posed(1, {0}, 0x4000);
  CallNamed("game::FrameSetSkeleton", {t.b, s});
  Update(s);
  ExpectNear(M(s, 0), Local(0));
  // The frame lets go of the skeleton before either is destroyed, so neither keeps a link to the
  // other.
  CallNamed("game::FrameSetSkeleton", {t.b, 0});
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::FrameDestroyHierarchy", {t.root});
}

TEST_F(NodeMatrices, TheRootIsTheProductOfTheAncestorsModellingMatrices) {
  const Tree t = MakeTree();
  CopyIn(t.b, Sample2());
  const uint32_t s = Posed(2, {0, 0}, 0);
  // The skeleton roots at c, so b, a and root are its ancestors, and c's own matrix must not
  // appear in the product.
  CallNamed("game::FrameSetSkeleton", {t.c, s});
  // World matrices are not read.
  for (uint32_t f : {t.root, t.a, t.b}) {
    // With the world matrices overwritten, an update that took its root from them would miss the
    // expected product.
    Put(F(f).world().address, HostMatrix{});
  }
  Update(s);
  // Nearest ancestor first: b times a, then times root.
  const HostMatrix root = HostProduct(HostProduct(Sample2(), Sample2()), Sample());
  ExpectNear(M(s, 0), HostProduct(Local(0), root));
  ExpectNear(M(s, 1), HostProduct(Local(1), M(s, 0)));
  CallNamed("game::FrameSetSkeleton", {t.c, 0});
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::FrameDestroyHierarchy", {t.root});
}

TEST_F(NodeMatrices, PushAndPopFlagsNestTheNodes) {
  // Node 1 pushes, node 2 pops: node 3 hangs on node 0.
  const uint32_t s = Posed(4, {0, 2, 1, 0}, 0);
  Update(s);
  const HostMatrix m0 = Local(0);
  const HostMatrix m1 = HostProduct(Local(1), m0);
  // Flag 2 pushes and flag 1 pops: node 1 saves m0, its own parent, and node 2 hangs on node 1
  // before its pop brings m0 back.
  ExpectNear(M(s, 1), m1);
  ExpectNear(M(s, 2), HostProduct(Local(2), m1));
  ExpectNear(M(s, 3), HostProduct(Local(3), m0));
  CallNamed("game::SkeletonDestroy", {s});

  // Pops of the empty stack give the root; pushes past its room are dropped.
  const uint32_t e = Posed(3, {1, 1, 0}, 0);
  Update(e);
  // Node 0's pop finds nothing pushed and gives the identity root, so node 1's matrix is its local
  // one alone.
  ExpectNear(M(e, 1), Local(1));
  ExpectNear(M(e, 2), Local(2));
  CallNamed("game::SkeletonDestroy", {e});
  // Forty pushes keep the parents of nodes 0 to 30 (the root, then node 0's to node 29's
  // matrices); node 40's pop gives back the last kept, node 29's, to node 41.
  std::vector<uint32_t> deep(40, 2);
  deep.push_back(1);
  deep.push_back(0);
  const uint32_t d = Posed(42, deep, 0);
  Update(d);
  ExpectNear(M(d, 0), Local(0));
  // A dropped push does not break the chain: node 40 still hangs on node 39, and only its pop
  // shows which parents were kept.
  ExpectNear(M(d, 40), HostProduct(Local(40), M(d, 39)));
  ExpectNear(M(d, 41), HostProduct(Local(41), M(d, 29)));
  CallNamed("game::SkeletonDestroy", {d});
}

TEST_F(NodeMatrices, SubSkeletonsTakeTheirRootFromTheParentsMatrices) {
  // Node 0 pushes the root, node 1 hangs on node 0, and node 2 hangs on node 1 and pops, so node 3
  // is back at the root.
  const uint32_t p = Posed(4, {2, 0, 1, 1}, 0);
  Update(p);
  const uint32_t sub = CallNamed("game::SkeletonCreateSub", {p, 1, 0xFFFFFFFF});
  EXPECT_EQ(S(sub).parent_node(), 0);
  CallNamed("game::SkeletonSetKeyframeKind", {sub, 1});
  PlantKey(Pose(sub, 0), kKeys[3], 0);
  PlantKey(Pose(sub, 1), kKeys[2], 0);
  // Read before the update, because the sub-skeleton shares this array.
  const HostMatrix parent0 = M(p, 0);
  Update(sub);
  // The sub-skeleton writes into its parent's array at its own nodes.
  ExpectNear(M(p, 1), HostProduct(Local(3), parent0));
  // The sub-skeleton's nodes 0 and 1 are the parent's nodes 1 and 2. Node 1 was given another key
  // than in the parent's own pose, so a matrix left over from the first update would not pass for
  // it.
  ExpectNear(M(p, 2), HostProduct(Local(2), M(p, 1)));
  CallNamed("game::SkeletonDestroy", {sub});
  CallNamed("game::SkeletonDestroy", {p});

  // A parent without matrices: the root comes from the frames.
  const Tree t = MakeTree();
  const uint32_t bare = Posed(2, {0, 0}, 0x2);
  const uint32_t sub2 = CallNamed("game::SkeletonCreateSub", {bare, 1, 0xFFFFFFFF});
  CallNamed("game::SkeletonSetKeyframeKind", {sub2, 1});
  PlantKey(Pose(sub2, 0), kKeys[1], 0);
  S(sub2).root_frame() = t.b;
  // The flag for no matrices is cleared on the sub-skeleton alone, so it writes its result while
  // its parent still has none to offer as a root. Its single node needs an array of 64 bytes.
  S(sub2).flags() = S(sub2).flags() & ~0x2u;
  const uint32_t array = Allocate(64);
  S(sub2).matrices() = array;
  Update(sub2);
  ExpectNear(Read(array), HostProduct(Local(1), HostProduct(Sample2(), Sample())));
  CallNamed("game::SkeletonDestroy", {sub2});
  CallNamed("game::SkeletonDestroy", {bare});
  CallNamed("game::FrameDestroyHierarchy", {t.root});
}

TEST_F(NodeMatrices, FrameOptionsWriteLocalOrWorldMatrices) {
  // 0x1000 asks for local matrices in the frames, 0x2000 for world matrices, and 0x3000 for both.
  for (uint32_t flags : {0x1000u, 0x2000u, 0x3000u}) {
    const Tree t = MakeTree();
    const uint32_t s = Posed(2, {0, 0}, flags);
    CallNamed("game::FrameSetSkeleton", {t.b, s});
    CallNamed("game::SkeletonAttach", {s});
    ASSERT_EQ(NodeOf(s, 1).frame(), t.d);
    // Building and attaching may leave frames queued; syncing them first means that Queued() later
    // shows what Update alone has done.
    Drain();
    const HostMatrix before = Read(F(t.d).modelling().address);
    // The change bits start cleared, so those found after the update were set by it.
    for (uint32_t f : {t.c, t.d}) F(f).private_flags() &= ~game::kFrameChangeBits;
    Update(s);
    const HostMatrix root = HostProduct(Sample2(), Sample());
    const HostMatrix m1 = HostProduct(Local(1), HostProduct(Local(0), root));
    ExpectNear(M(s, 1), m1);
    if ((flags & 0x1000) != 0) {
      ExpectNear(Read(F(t.d).modelling().address), Local(1));
    } else {
      EXPECT_EQ(Read(F(t.d).modelling().address), before);
    }
    if ((flags & 0x2000) != 0) {
      ExpectNear(Read(F(t.d).world().address), m1);
      // Here the update wrote the world matrix itself, so of the two bits only the one for pending
      // objects is set. This holds for 0x3000 too, where the frame is not marked dirty.
      EXPECT_EQ(F(t.d).private_flags() & 0x0C, 0x08);
      EXPECT_EQ(Queued(), std::vector<uint32_t>{t.root});
      EXPECT_EQ(F(t.root).private_flags() & 3, 2);
    } else {
      EXPECT_EQ(F(t.d).private_flags() & 0x0C, 0x0C);
      EXPECT_EQ(Queued(), std::vector<uint32_t>{t.root});
      // FrameMarkDirty sets both low bits on the root, while the update's own queueing sets bit 2
      // alone.
      EXPECT_EQ(F(t.root).private_flags() & 3, 3);
    }
    // A queued root is not queued twice.
    if (flags == 0x2000) {
      Update(s);
      EXPECT_EQ(Queued(), std::vector<uint32_t>{t.root});
    }
    Drain();
    CallNamed("game::FrameDestroyHierarchy", {t.root});
  }
}

TEST_F(NodeMatrices, InPlaceKindOneEqualsTheIndirectCall) {
  ForEachPrecision([&] {
    const uint32_t a = Posed(4, {2, 0, 1, 0}, 0);
    const uint32_t b = Posed(4, {2, 0, 1, 0}, 0);
    // Another address than the known function's makes the update take the indirect call, though
    // the same conversion runs in the end.
    S(b).to_matrix() = InstallFake(Cdecl<IndirectToMatrix>);
    Update(a);
    Update(b);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t ma = game::MatrixAt(S(a), i), mb = game::MatrixAt(S(b), i);
      // Words are compared bit for bit, not within a tolerance. Words 7, 11 and 15, the fourth of
      // the later rows, are left out.
      for (uint32_t word : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 12u, 13u, 14u}) {
        EXPECT_EQ(env().Load<u32>(ma + 4 * word), env().Load<u32>(mb + 4 * word))
            << i << " " << word;
      }
    }
    CallNamed("game::SkeletonDestroy", {a});
    CallNamed("game::SkeletonDestroy", {b});
  });
}

}  // namespace
}  // namespace qv::skeleton_matrices_test
