#include "engine/collision/collision_build.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/collision_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::collision_build_test {
namespace {

using testing::Bits;
using testing::CoreError;
using testing::HostMesh;
using testing::HostPoint;
using testing::HostTree;
using testing::PlantedMesh;

// How the spans lie: along x (y = z = 0), along the diagonal of x and y, or along y with
// every triangle reaching across x from 0 to 404, four times the spans' reach, so that x,
// the widest axis, splits nothing and y is weighted by 1 / (0.25 + D).
enum class Lay { kAlongX, kDiagonal, kAlongYAcrossX };

// Degenerate triangles: one a span [a, b], as {a, b, b}.
HostMesh Spans(const std::vector<std::array<float, 2>>& spans, Lay lay = Lay::kAlongX) {
  HostMesh mesh;
  for (const auto& s : spans) {
    const auto v = static_cast<uint16_t>(mesh.vertices.size());
    for (float x : s) {
      if (lay == Lay::kAlongYAcrossX) {
        mesh.vertices.push_back({mesh.vertices.size() == v ? 0.0f : 404.0f, x, 0.0f});
      } else {
        mesh.vertices.push_back({x, lay == Lay::kDiagonal ? x : 0.0f, 0.0f});
      }
    }
    mesh.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 1)});
  }
  return mesh;
}

// The best split of the spans (0, 1), (2, 3), (4, 5), (100, 101) is at 5; the median
// vertex lies at 4.
HostMesh FourSpans(Lay lay = Lay::kAlongX) {
  return Spans({{0, 1}, {2, 3}, {4, 5}, {100, 101}}, lay);
}

class CollisionBuild : public testing::CollisionFixture {
 protected:
  // A built context over the mesh with its vertices listed.
  uint32_t Context(const PlantedMesh& mesh) {
    ctx.eax = mesh.vertices;
    const uint32_t context = CallNamed("game::CollisionBuildCreateContext",
                                       {mesh.vertex_count, mesh.triangle_count, mesh.triangles});
    EXPECT_NE(context, 0u);
    ctx.eax = context;
    CallNamed("game::CollisionBuildMarkVertices", {});
    return context;
  }
  void FreeContext(uint32_t context) {
    ctx.esi = context;
    CallNamed("game::CollisionBuildFreeContext", {});
  }
  struct Split {
    uint32_t found, axis;
    float value;
  };
  Split Choose(uint32_t context) {
    const uint32_t outs = PlantWords({0xAAAA, 0xBBBB});
    ctx.esi = context;
    const uint32_t found = CallNamed("game::CollisionBuildChooseSplit", {outs, outs + 4});
    return {found, env().Load<u32>(outs), env().Load<f32>(outs + 4)};
  }
  Split ChooseOver(const HostMesh& mesh) {
    const uint32_t context = Context(PlantMesh(mesh));
    const Split split = Choose(context);
    FreeContext(context);
    return split;
  }
  double St0(std::string_view name, const std::vector<uint32_t>& words) {
    return CallSymbol(SymbolNamed(name), words).st0;
  }

  // Triangles under each child lie within its bound on the node's axis.
  void ExpectBoundsHold(const HostTree& t, const HostMesh& mesh) {
    const auto triangles_under = [&](auto& self, uint8_t kind, uint16_t index,
                                     std::vector<uint16_t>& out) -> void {
      if (kind == 1) {
        for (uint32_t i = 0; i < t.leaves[index].count; ++i) {
          out.push_back(t.map[t.leaves[index].first + i]);
        }
        return;
      }
      const testing::HostNode& n = t.nodes[index];
      self(self, n.left_kind, n.left_index, out);
      self(self, n.right_kind, n.right_index, out);
    };
    for (const testing::HostNode& n : t.nodes) {
      const uint32_t a = n.axis / 4u;
      std::vector<uint16_t> left, right;
      triangles_under(triangles_under, n.left_kind, n.left_index, left);
      triangles_under(triangles_under, n.right_kind, n.right_index, right);
      EXPECT_FALSE(left.empty());
      EXPECT_FALSE(right.empty());
      for (uint16_t i : left) {
        for (uint16_t v : mesh.triangles[i]) EXPECT_LE(mesh.vertices[v][a], n.left_bound);
      }
      for (uint16_t i : right) {
        for (uint16_t v : mesh.triangles[i]) EXPECT_GE(mesh.vertices[v][a], n.right_bound);
      }
    }
  }
};

TEST_F(CollisionBuild, ApproximateLog2AndTheCostHelpers) {
  ForEachPrecision([&] {
    const struct {
      uint32_t b;
      double a;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {3, 5.0 / 3}, {6, 8.0 / 3}, {0x80000000u, 31}};
    for (const auto& c : cases) {
      ctx.edx = c.b;
      EXPECT_NEAR(St0("game::CollisionApproxLog2", {}), c.a, 2e-7 * c.a) << c.b;
    }
    // The weight: K3 / (ratio + D) up to D (the image's half) or for NaN, else K3 / K3.
    const double d = testing::kPlantedAxisRatio;
    EXPECT_NEAR(St0("game::CollisionBuildAxisWeight", {Bits(1), Bits(5)}), 1 / (0.2 + d), 1e-6);
    EXPECT_NEAR(St0("game::CollisionBuildAxisWeight", {Bits(1), Bits(2)}), 1 / (0.5 + d), 1e-6);
    EXPECT_EQ(St0("game::CollisionBuildAxisWeight", {Bits(3), Bits(4)}), 1.0);
    EXPECT_TRUE(std::isnan(St0("game::CollisionBuildAxisWeight", {Bits(0), Bits(0)})));
    // (A(R) (max - right) + A(L) (left - min)) / (max - min) over the box on y; the two
    // reaches differ, so that A(L) and A(R) cannot trade places unseen.
    const uint32_t context = Allocate(56);
    env().Store<f32>(context + 16 + 4, 10.0f);
    env().Store<f32>(context + 28 + 4, -6.0f);
    const uint32_t stats = PlantWords({4, 2, Bits(2.0f), Bits(1.0f)});
    ctx.eax = context;
    ctx.ecx = 4;
    ctx.esi = stats;
    EXPECT_NEAR(St0("game::CollisionBuildSplitCost", {}), (1.0 * 9 + 2.0 * 8) / 16, 1e-6);
  });
  const uint32_t a = PlantWords({0, 0, Bits(1.0f)}), b = PlantWords({0, 0, Bits(2.5f)});
  const uint32_t pa = PlantWords({a}), pb = PlantWords({b});
  EXPECT_EQ(CallNamed("game::CollisionBuildCompareKeys", {pa, pb}), Bits(-1.5f));
  EXPECT_EQ(CallNamed("game::CollisionBuildCompareKeys", {pb, pa}), Bits(1.5f));
  EXPECT_EQ(CallNamed("game::CollisionBuildCompareKeys", {pa, pa}), 0u);
}

TEST_F(CollisionBuild, UpToThreeTrianglesAndUnsplittableMeshesAreOneLeaf) {
  const HostMesh grid = testing::GridMesh(2, 1, 3);
  HostMesh stacked;
  stacked.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  stacked.triangles.assign(9, {0, 1, 2});
  const struct {
    const char* what;
    HostMesh mesh;
  } cases[] = {
      {"one", Spans({{0, 1}})},
      {"three", Spans({{0, 1}, {5, 6}, {10, 11}})},
      {"a grid's four cut to three",
       {grid.vertices, {grid.triangles.begin(), grid.triangles.end() - 1}}},
      {"nine on top of each other", stacked},
  };
  for (const auto& c : cases) {
    const uint32_t data = CreateData(PlantMesh(c.mesh));
    ASSERT_NE(data, 0u) << c.what;
    const auto m = static_cast<uint16_t>(c.mesh.triangles.size());
    std::vector<uint16_t> identity(m);
    std::iota(identity.begin(), identity.end(), uint16_t{0});
    EXPECT_EQ(ReadData(data), (HostTree{{}, {{m, 0}}, identity})) << c.what;
    const uint32_t tree = env().Load<u32>(data + 4);
    EXPECT_EQ(env().Load<u32>(tree + 4), 0u);
    DestroyData(data);
  }
}

TEST_F(CollisionBuild, ChooserTriesOnlyTheMedianWhenTheMiddleHalfIsNarrow) {
  Split split = ChooseOver(FourSpans());
  EXPECT_EQ(split.found, 1u);
  EXPECT_EQ(split.axis, 0u);
  EXPECT_EQ(split.value, 5.0f);
  // T = K1 x 101 above the spread of 98.
  env().Store<f32>(game::kSplitSpreadFactor, 1.0f);
  split = ChooseOver(FourSpans());
  EXPECT_EQ(split.found, 1u);
  EXPECT_EQ(split.axis, 0u);
  EXPECT_EQ(split.value, 4.0f);
}

TEST_F(CollisionBuild, ChooserKeepsTheEarlierAxisOnEqualCostsAndNeedsACostBelowK5) {
  // The spans along the diagonal: x and y cost the same.
  Split split = ChooseOver(FourSpans(Lay::kDiagonal));
  EXPECT_EQ(split.found, 1u);
  EXPECT_EQ(split.axis, 0u);
  EXPECT_EQ(split.value, 5.0f);

  // The cost at 5 on y, step by step in single precision: left 3 spans over 5, right 1,
  // times y's weight, as y reaches a quarter of x.
  const float a3 = 3.0f - 4.0f / 3.0f;
  const float weight = 1.0f / (0.25f + testing::kPlantedAxisRatio);
  const float cost = weight * ((0.0f * (101.0f - 5.0f) + a3 * (5.0f - 0.0f)) / (101.0f - 0.0f));
  env().Store<f32>(game::kSplitCostLimit, cost);
  split = ChooseOver(FourSpans(Lay::kAlongYAcrossX));
  EXPECT_EQ(split.found, 0u);
  EXPECT_EQ(split.axis, 0xAAAAu);
  EXPECT_EQ(Bits(split.value), 0xBBBBu);
  env().Store<f32>(game::kSplitCostLimit, std::nextafter(cost, 1.0f));
  split = ChooseOver(FourSpans(Lay::kAlongYAcrossX));
  EXPECT_EQ(split.found, 1u);
  EXPECT_EQ(split.axis, 4u);
  EXPECT_EQ(split.value, 5.0f);
}

TEST_F(CollisionBuild, ChooserSkipsACandidateInThePreviousBucketAndStopsAfterFifty) {
  // Spans of no length at 0, 0.5, ..., 63 and one at 1000: each coordinate is listed twice,
  // the middle half spreads 32 (a bucket is one unit wide) and the candidates go out from
  // the median 32, left before right at equal distances. The far span makes every step to
  // the right cheaper, so the best one tried is the farthest right. A value's second copy
  // falls in its first's bucket and takes nothing of the budget: fifty tries reach 44; a
  // try of each copy would stop at 38, and no budget would go on to 48.
  std::vector<std::array<float, 2>> spans;
  for (int i = 0; i < 127; ++i)
    spans.push_back({0.5f * static_cast<float>(i), 0.5f * static_cast<float>(i)});
  spans.push_back({1000, 1000});
  const Split split = ChooseOver(Spans(spans));
  EXPECT_EQ(split.found, 1u);
  EXPECT_EQ(split.axis, 0u);
  EXPECT_EQ(split.value, 44.0f);
}

TEST_F(CollisionBuild, ChooserFindsNothingWhenEveryCandidateLeavesASideEmpty) {
  HostMesh stacked;
  stacked.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  stacked.triangles.assign(5, {0, 1, 2});
  const Split split = ChooseOver(stacked);
  EXPECT_EQ(split.found, 0u);
  EXPECT_EQ(split.axis, 0xAAAAu);
}

TEST_F(CollisionBuild, ClassificationReachesStartAtZAndZeroAndFollowTheTable) {
  env().Store<f32>(game::kFloatZero.address, 0.25f);
  for (uint32_t c = 0; c < 4; ++c) {
    env().Store<u32>(game::kClassifyJumpTable + 4 * c, game::kClassifyByReach);
  }
  // Around the plane x = 10: A and C mostly below, B and D mostly above; E at Z from it,
  // at and above the plane at once.
  const HostMesh mesh = [] {
    HostMesh m;
    for (std::array<float, 3> xs : {std::array<float, 3>{9, 10.125f, 10.125f},
                                    {9.875f, 11, 11},
                                    {8, 10.5f, 10.5f},
                                    {9.5f, 13, 13},
                                    {10.25f, 10.25f, 10.25f}}) {
      const auto v = static_cast<uint16_t>(m.vertices.size());
      for (float x : xs) m.vertices.push_back({x, 0, 0});
      m.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
    }
    return m;
  }();
  const PlantedMesh planted = PlantMesh(mesh);
  const uint32_t context = Context(planted);
  const game::CollisionBuildContext c = env()[Guest<game::CollisionBuildContext>{context}];
  const auto classify = [&](uint32_t count) {
    c.count() = count;
    Env e = env();
    game::CollisionBuildSetSideFlags(e, c, 0, 10.0f);
    const uint32_t stats = PlantWords({0, 0, 0, 0});
    ctx.eax = context;
    ctx.ebx = 0;
    CallNamed("game::CollisionBuildClassify", {Bits(10.0f), stats});
    std::vector<uint32_t> sides;
    for (uint32_t i = 0; i < count; ++i) sides.push_back(game::BuildEntryAt(env(), c, i).side());
    return std::make_pair(
        sides, std::vector<uint32_t>{env().Load<u32>(stats), env().Load<u32>(stats + 4),
                                     env().Load<u32>(stats + 8), env().Load<u32>(stats + 12)});
  };
  // Reaches within Z on the left and 0 on the right leave the bounds at s + Z and s.
  auto [sides, stats] = classify(2);
  EXPECT_EQ(sides, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(stats, (std::vector<uint32_t>{1, 1, Bits(10.25f), Bits(10.0f)}));
  std::tie(sides, stats) = classify(4);
  EXPECT_EQ(sides, (std::vector<uint32_t>{1, 2, 1, 2}));
  EXPECT_EQ(stats, (std::vector<uint32_t>{2, 2, Bits(10.5f), Bits(9.5f)}));

  // A triangle in the plane (class 3) goes where the table's entry sends it.
  env().Store<u32>(game::kClassifyJumpTable + 12, game::kClassifyRight);
  std::tie(sides, stats) = classify(5);
  EXPECT_EQ(sides.back(), 2u);
  EXPECT_EQ(stats[1], 3u);
  uint32_t others = 0;
  const testing::Fake<void()> count_other([&others] { ++others; });
  env().Store<u32>(game::kClassifyJumpTable + 12, count_other.address());
  game::BuildEntryAt(env(), c, 4).side() = 7;
  std::tie(sides, stats) = classify(5);
  EXPECT_EQ(others, 1u);
  EXPECT_EQ(sides.back(), 7u);
  EXPECT_EQ(stats[0] + stats[1], 4u);
  FreeContext(context);
}

TEST_F(CollisionBuild, NoSplitAtDepth32) {
  const PlantedMesh mesh =
      PlantMesh(Spans({{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}));
  for (uint32_t depth : {31u, 32u}) {
    const uint32_t context = Context(mesh);
    env().Store<u32>(context + 12, depth);
    const uint32_t root = CallNamed("game::CollisionBuildSubtree", {context});
    ASSERT_NE(root, 0u);
    if (depth == 32) {
      EXPECT_EQ(env().Load<s32>(root), -1);
      EXPECT_EQ(env().Load<u16>(root + 4), 8u);
    } else {
      EXPECT_EQ(env().Load<s32>(root), 0);
      EXPECT_EQ(env().Load<u32>(context + 12), 32u);
      // Four spans a side stay one leaf each at depth 32.
      for (uint32_t child : {env().Load<u32>(root + 4), env().Load<u32>(root + 8)}) {
        EXPECT_EQ(env().Load<s32>(child), -1);
        EXPECT_EQ(env().Load<u16>(child + 4), 4u);
      }
    }
    ctx.ecx = root;
    EXPECT_EQ(CallNamed("game::CollisionBuildCountLeaves", {}), depth == 32 ? 1u : 2u);
    CallNamed("game::CollisionBuildFreeNodes", {root});
    FreeContext(context);
  }
}

TEST_F(CollisionBuild, HelpersThatNothingCallsKeepTheirBehaviour) {
  const uint32_t leaf = CallNamed("game::CollisionBuildNewLeaf", {0x12345, 0x10007});
  EXPECT_EQ(GuestBytes(leaf, 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x45, 0x23, 7, 0}));
  const uint32_t node = CallNamed("game::CollisionBuildNewNode", {8, Bits(1.5f), Bits(-2.0f)});
  EXPECT_EQ(env().Load<u32>(node), 8u);
  EXPECT_EQ(env().Load<f32>(node + 12), 1.5f);
  EXPECT_EQ(env().Load<f32>(node + 16), -2.0f);
  env().Store<u32>(node + 4, leaf);
  env().Store<u32>(node + 8, CallNamed("game::CollisionBuildNewLeaf", {1, 2}));
  CallNamed("game::CollisionBuildFreeNodes", {node});
  CallNamed("game::CollisionBuildFreeNodes", {0});
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::CollisionBuildNewLeaf", {1, 2}), 0u);

  // The partition moves left triangles to the front in their order; sides stay.
  const PlantedMesh mesh = PlantMesh(Spans({{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}));
  const uint32_t context = Context(mesh);
  const game::CollisionBuildContext c = env()[Guest<game::CollisionBuildContext>{context}];
  const uint32_t sides[] = {2, 1, 2, 1, 1};
  for (uint32_t i = 0; i < 5; ++i) game::BuildEntryAt(env(), c, i).side() = sides[i];
  ctx.edi = context;
  ctx.eax = 5;
  ctx.edx = 0;
  CallNamed("game::CollisionBuildPartition", {});
  std::vector<uint32_t> order, kept;
  for (uint32_t i = 0; i < 5; ++i) {
    order.push_back((game::BuildEntryAt(env(), c, i).triangle() - mesh.triangles) / 8);
    kept.push_back(game::BuildEntryAt(env(), c, i).side());
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 4, 0, 2}));
  EXPECT_EQ(kept, (std::vector<uint32_t>{2, 1, 2, 1, 1}));
  FreeContext(context);
}

TEST_F(CollisionBuild, EveryFailedAllocationLeavesNothing) {
  const HostMesh host = testing::GridMesh(4, 3, 5);
  const PlantedMesh mesh = PlantMesh(host);
  const uint32_t map = Allocate(2 * mesh.triangle_count);
  const uint32_t live = LiveBlocks();
  TakeError();
  uint32_t tree = 0;
  uint32_t failing = 1;
  for (; tree == 0 && failing < 1000; ++failing) {
    FailAllocation(failing);
    tree = CallNamed("game::CollisionTreeBuild",
                     {mesh.vertex_count, mesh.vertices, mesh.triangle_count, mesh.triangles, map});
    if (tree != 0) break;
    EXPECT_EQ(LiveBlocks(), live) << failing;
    EXPECT_EQ(TakeError().second, game::kNoError) << failing;
  }
  FailAllocation(0);
  ASSERT_NE(tree, 0u);
  EXPECT_GT(failing, 10u);
  EXPECT_EQ(LiveBlocks(), live + 1);
  env().Call(game::EngineMemory(env()).free(), tree);

  // The record's own allocation is the only failure with an error.
  FailAllocation(1);
  EXPECT_EQ(CreateData(mesh), 0u);
  EXPECT_EQ(TakeError(), CoreError(game::kErrorOutOfMemory));
  FailAllocation(2);
  EXPECT_EQ(CreateData(mesh), 0u);
  EXPECT_EQ(TakeError().second, game::kNoError);
  EXPECT_EQ(LiveBlocks(), live);
}

class CollisionMesh : public CollisionBuild {
 protected:
  void SetUp() override {
    CollisionBuild::SetUp();
    host = testing::GridMesh(16, 12, 7);
    mesh = PlantMesh(host);
    data = CreateData(mesh);
    ASSERT_NE(data, 0u);
    tree = env().Load<u32>(data + 4);
    map = env().Load<u32>(data + 12);
  }
  void TearDown() override {
    DestroyData(data);
    CollisionBuild::TearDown();
  }
  uint32_t Vertex(uint32_t triangle, uint32_t k) {
    return mesh.vertices + 12 * host.triangles[triangle][k];
  }
  // The triangles the walk's leaves hold that pass the test, and those of the whole mesh.
  template <class Test>
  std::pair<std::set<uint32_t>, std::set<uint32_t>> Hits(Test&& test) {
    std::set<uint32_t> through_tree, every;
    for (const testing::LeafVisit& v : visits) {
      for (uint32_t i = v.first; i < v.first + v.count; ++i) {
        const uint32_t triangle = env().Load<u16>(map + 2 * i);
        if (test(triangle)) through_tree.insert(triangle);
      }
    }
    for (uint32_t i = 0; i < mesh.triangle_count; ++i) {
      if (test(i)) every.insert(i);
    }
    return {through_tree, every};
  }

  HostMesh host;
  PlantedMesh mesh{};
  uint32_t data = 0, tree = 0, map = 0;
};

TEST_F(CollisionMesh, TheBuiltTreeCoversTheMeshWithinItsBounds) {
  const HostTree t = ReadData(data);
  ASSERT_GT(t.nodes.size(), 8u);
  std::vector<uint16_t> sorted = t.map;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint16_t> identity(mesh.triangle_count);
  std::iota(identity.begin(), identity.end(), uint16_t{0});
  EXPECT_EQ(sorted, identity);
  // Leaves take consecutive ranges left to right; nodes are numbered in pre-order.
  uint32_t next = 0;
  for (const testing::HostLeaf& leaf : t.leaves) {
    EXPECT_EQ(leaf.first, next);
    EXPECT_GE(leaf.count, 1u);
    next += leaf.count;
  }
  EXPECT_EQ(next, mesh.triangle_count);
  for (uint32_t k = 0; k < t.nodes.size(); ++k) {
    if (t.nodes[k].left_kind == 2) {
      EXPECT_EQ(t.nodes[k].left_index, k + 1);
    }
    if (t.nodes[k].right_kind == 2) {
      EXPECT_GT(t.nodes[k].right_index, k);
    }
  }
  ExpectBoundsHold(t, host);
}

TEST_F(CollisionMesh, AStreamedTreeReadsBackEqual) {
  const uint32_t object = PlantWords({0, data}), copy = PlantWords({0, 0});
  const uint32_t out = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::CollisionDataStreamWrite", {out, 0, object, 4, 4}), out);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  EXPECT_EQ(bytes.size(), CallNamed("game::CollisionDataStreamSize", {object, 4, 4}));
  const uint32_t in = OpenMemoryRead(bytes);
  ASSERT_EQ(CallNamed("game::CollisionDataStreamRead",
                      {in, static_cast<uint32_t>(bytes.size()), copy, 4, 4}),
            in);
  Close(in);
  EXPECT_EQ(ReadData(env().Load<u32>(copy + 4)), ReadData(data));
  CallNamed("game::CollisionDataRelease", {copy, 4, 4});
}

TEST_F(CollisionMesh, QueriesHitWhatTestingEveryTriangleHits) {
  const struct {
    HostPoint max, min;
  } boxes[] = {{{3.5f, 2.5f, 1}, {3.1f, 2.2f, -1}},   {{16, 12, 1}, {-0.5f, -0.5f, -1}},
               {{8.2f, 6.1f, 0.1f}, {7.9f, 5.8f, 0}}, {{20, 20, 20}, {17, 13, 0}},
               {{1, 12, 0.5f}, {0.5f, -0.1f, 0.2f}},  {{9, 7, -0.3f}, {5.05f, 2.05f, -0.6f}}};
  for (const auto& b : boxes) {
    visits.clear();
    const uint32_t box = PlantBox(b.max, b.min);
    ASSERT_EQ(CallNamed("game::CollisionTreeForBoxLeaves", {tree, box, leaf_callback, 0}), tree);
    const auto [through_tree, every] = Hits([&](uint32_t i) {
      return CallNamed("game::TriangleBoxTest", {box, Vertex(i, 0), Vertex(i, 1), Vertex(i, 2)}) ==
             1;
    });
    EXPECT_EQ(through_tree, every);
  }

  const struct {
    HostPoint start, end;
  } segments[] = {{{3.3f, 2.7f, 2}, {3.4f, 2.6f, -2}},
                  {{0.5f, 0.5f, 1}, {15.5f, 11.5f, -1}},
                  {{15.5f, 0.5f, 0.8f}, {0.25f, 11.7f, -0.9f}},
                  {{8.1f, 1, 3}, {8.2f, 11, -3}},
                  {{12.6f, 9.4f, 0.6f}, {2.2f, 3.3f, -0.9f}}};
  for (const auto& s : segments) {
    const float dx = s.end[0] - s.start[0], dy = s.end[1] - s.start[1], dz = s.end[2] - s.start[2];
    const uint32_t segment = PlantWords({Bits(s.start[0]), Bits(s.start[1]), Bits(s.start[2]),
                                         Bits(s.end[0]), Bits(s.end[1]), Bits(s.end[2])});
    const uint32_t slopes = PlantWords(
        {Bits(dy / dx), Bits(dz / dx), Bits(dx / dy), Bits(dz / dy), Bits(dx / dz), Bits(dy / dz)});
    const uint32_t start = PlantPoint(s.start), delta = PlantPoint({dx, dy, dz});
    const uint32_t out = Plant<f32>(0).address;
    visits.clear();
    ASSERT_EQ(
        CallNamed("game::CollisionTreeForLineLeaves", {tree, segment, slopes, leaf_callback, 0}),
        tree);
    const auto [through_tree, every] = Hits([&](uint32_t i) {
      return CallNamed("game::SegmentTriangleTest",
                       {start, delta, Vertex(i, 0), Vertex(i, 1), Vertex(i, 2), out}) == 1;
    });
    EXPECT_FALSE(every.empty());
    EXPECT_EQ(through_tree, every);
  }
}

}  // namespace
}  // namespace qv::collision_build_test
