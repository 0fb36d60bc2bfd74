/*
 * Builds occluder polygons from small sectors of triangles and checks the resulting list, covering
 * the merge through the sector build that uses it. The fixture plants the numeric limits and fake
 * materials, makes the world current and reads the polygons back by following their links. The
 * cases cover winding and two-sided twins, back-face culling from a point, which neighbours merge,
 * degenerate triangles, and every allocation failing in turn. A world must be cleared before the
 * next one is built, since the clear is what frees its polygons.
 */
#include "engine/geometry/pvs_merge.h"

#include <bit>

#include <gtest/gtest.h>

#include "engine/geometry/pvs_occluders.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::testing::pvs_merge_test {
namespace {

// Sectors of triangles built into occluders: the side and coplanar thresholds 1e-3, the
// area ratio within [0.999, 1.001], collinear above 0.9999; materials by the triangle's
// index: 1 a transparent one, 2 one with a texture that is not opaque, others opaque.
class PvsOccluderBuild : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    PlantPolygonConstants();
    for (uint32_t i = 0; i < 3; ++i) {
      materials[i] = Allocate(8);
      // The top byte is the alpha: 0x80 makes material 1 transparent, while 0xFF leaves material
      // 2's opacity to be decided by its texture.
      env().Store<u32>(materials[i] + 4, i == 1 ? 0x80000000 : 0xFF000000);
    }
    const uint32_t texture = Allocate(64);
    env().Store<u8>(texture + 48, 1);
    env().Store<u32>(materials[2], texture);
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::MaterialListGet.address, &PvsOccluderBuild::Material);
  }
  void TearDown() override {
    // A test that clears its world and sets the field to 0 skips this second clear.
    if (world != 0) CallNamed("game::PvsWorldClear", {world});
    PvsFixture::TearDown();
  }
  // A world of the sectors, current, its list empty.
  void Worlds(const std::vector<HostSector>& hosts, const std::vector<uint16_t>& looks = {}) {
    sectors.clear();
    for (const HostSector& h : hosts) sectors.push_back(Sector(h));
    // Runs on across the sectors, so `looks` lists materials for all triangles of the world in
    // order. Triangles past its end get material 0, the opaque one.
    uint32_t t = 0;
    for (uint32_t s : sectors) {
      const uint32_t triangles = env().Load<u32>(s + 4);
      for (uint32_t i = 0; i < env().Load<u16>(s + 144); ++i, ++t)
        env().Store<u16>(triangles + 8 * i, t < looks.size() ? looks[t] : 0);
      env().Store<u16>(s + 140, 0);
    }
    world = PvsWorld(sectors[0], {1, 1, 1}, {0, 0, 0});
    Construct(world, sectors);
    env().Store<u32>(game::kPvsCurrentWorld, world);
    WorldRecord(world).occluders_ready() = 1;  // so that the clear frees the list
  }
  uint32_t BuildSector(uint32_t i) {
    return CallNamed("game::PvsBuildSectorOccluders", {sectors[i]});
  }
  std::vector<uint32_t> List() {
    std::vector<uint32_t> out;
    // The limit of 64 lets a list that links back to itself end as a failed expectation and not as
    // an endless loop.
    for (uint32_t p = WorldRecord(world).occluder_list(); p != 0 && out.size() < 64;
         p = env().Load<u32>(p + 88))
      out.push_back(p);
    return out;
  }
  static HostSector Of(std::vector<HostPoint> vertices,
                       std::vector<std::array<uint16_t, 3>> triangles) {
    HostSector s;
    s.vertices = std::move(vertices);
    s.triangles = std::move(triangles);
    s.max = {1, 1, 1};
    return s;
  }

  // An index outside the three materials falls back to the opaque one.
  u32 Material(u32, u32 index) { return materials[index < 3 ? index : 0]; }

  std::vector<uint32_t> sectors;
  uint32_t world = 0;
  std::array<uint32_t, 3> materials{};
};

// A unit square in z = 0 and the points of the cases' other triangles.
const std::vector<HostPoint> kQuad = {{0, 0, 0},       {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0.5f, 0.2f, 0}, {2, 0, 0}, {1, 0, 1}, {2, -1, 0}};

TEST_F(PvsOccluderBuild, OneTriangleGivesOnePolygonThatIsItsOwnSource) {
  Worlds({Of(kQuad, {{0, 1, 2}})});
  SectorRecord(sectors[0]).index() = 5;
  // A marker that must survive: a sector that does yield occluders keeps this field, while the
  // degenerate sector in a later test has it reset to 0.
  SectorRecord(sectors[0]).last_occluder() = 0x1234;
  EXPECT_EQ(BuildSector(0), sectors[0]);
  const std::vector<uint32_t> list = List();
  ASSERT_EQ(list.size(), 1u);
  const uint32_t p = list[0];
  EXPECT_EQ(env().Load<u32>(p), 1u);
  EXPECT_EQ(env().Load<f32>(p + 4), -1.0f);
  EXPECT_EQ(env().Load<u32>(p + 8), p);
  // Wound against the triangle so that its plane faces +z, where e1 x e2 points.
  EXPECT_EQ(Outline(p), (std::vector<HostPoint>{{1, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
  // The product is 1 for a polygon facing +z and -1 for one facing -z; the other tests read the
  // facing in the same way.
  EXPECT_EQ(env().Load<f32>(p + 24) * env().Load<f32>(p + 32), 1.0f);  // unit normal, +z
  EXPECT_EQ(env().Load<s32>(p + 40), 5);
  EXPECT_EQ(env().Load<u32>(p + 44), sectors[0]);
  EXPECT_EQ(env().Load<u32>(p + 48), 0u);
  EXPECT_EQ(env().Load<u32>(p + 52), 0u);
  EXPECT_EQ(SectorRecord(sectors[0]).occluder_count(), 1u);
  EXPECT_EQ(SectorRecord(sectors[0]).last_occluder(), 0x1234u);
}

TEST_F(PvsOccluderBuild, TwoSidedOccludersGiveEveryTriangleItsReversedTwin) {
  Worlds({Of(kQuad, {{0, 1, 2}})}, {1});
  CallNamed("game::PvsSetOneSidedOccluders", {0});
  BuildSector(0);
  const std::vector<uint32_t> list = List();
  // The first polygon is the one-sided result and the second its twin, wound in the triangle's own
  // order 0, 1, 2 and so facing -z. Both take the transparent flag from the same material.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Outline(list[1]), (std::vector<HostPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  for (uint32_t p : list) EXPECT_EQ(env().Load<u32>(p + 48), 1u);  // transparent
  EXPECT_EQ(env().Load<f32>(list[1] + 24) * env().Load<f32>(list[1] + 32), -1.0f);
}

TEST_F(PvsOccluderBuild, TheBackFaceCullKeepsTheFaceAPointInFrontOfTheTriangleSees) {
  // The triangle's e1 x e2 is +z: a point above it sees its face, one below its back.
  struct Case {
    float z;
    uint32_t one_sided;
    std::vector<float> kept_normal_z;
  };
  // One-sided, the only polygon faces +z, so from z = -1 nothing is left. Two-sided, each point
  // keeps exactly the polygon that faces it.
  const Case cases[] = {{1, 1, {1}}, {-1, 1, {}}, {1, 0, {1}}, {-1, 0, {-1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.z << " " << c.one_sided);
    Worlds({Of(kQuad, {{0, 1, 2}})});
    CallNamed("game::PvsSetOneSidedOccluders", {c.one_sided});
    BuildSector(0);
    // The sample pass's copies, culled from the point.
    const uint32_t head = Allocate(4), tail = Allocate(4);
    env().Store<u32>(head, 0);
    env().Store<u32>(tail, 0);
    for (uint32_t p : List()) {
      const uint32_t copy = CallNamed("game::PvsOccluderAppendCopy", {tail, p});
      // Appending moves only the tail along, so the head has to be taken from the first copy.
      if (env().Load<u32>(head) == 0) env().Store<u32>(head, copy);
    }
    const uint32_t point = Allocate(12);
    env().Store<f32>(point, 0.6f);
    env().Store<f32>(point + 4, 0.3f);
    env().Store<f32>(point + 8, c.z);
    // The point is passed in ebx and the list head as an ordinary argument. The stack pointer is
    // saved and put back around this direct call.
    ctx.ebx = point;
    const uint32_t esp = ctx.esp;
    CallSymbol(SymbolNamed("game::PvsCullBackFacing"), {head});
    ctx.esp = esp;
    std::vector<float> kept;
    for (uint32_t p = env().Load<u32>(head); p != 0; p = env().Load<u32>(p + 88))
      kept.push_back(env().Load<f32>(p + 24) * env().Load<f32>(p + 32));
    EXPECT_EQ(kept, c.kept_normal_z);
    CallNamed("game::PvsOccluderListFree", {head});
    CallNamed("game::PvsWorldClear", {world});
    world = 0;
  }
}

TEST_F(PvsOccluderBuild, NeighbouringCoplanarTrianglesMergeOnlyIntoConvexOutlines) {
  struct Case {
    const char* what;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<uint16_t> looks;
    size_t polygons;
  };
  // Only the first pair passes every test, its two halves of 0.5 making an outline of area 1. The
  // triangles that share one vertex look adjacent, because (1,0) and (2,0) both lie on the line of
  // the edge from (0,0) to (1,0); the walk then turns them down for crossing twice at (1,0).
  const Case cases[] = {
      {"a convex quadrilateral", {{0, 1, 2}, {0, 2, 3}}, {}, 1},
      {"a concave quadrilateral", {{0, 1, 4}, {0, 4, 3}}, {}, 2},
      {"opposite faces", {{0, 1, 2}, {0, 3, 2}}, {}, 2},
      {"differing opacity", {{0, 1, 2}, {0, 2, 3}}, {0, 2}, 2},
      {"one shared vertex", {{0, 1, 2}, {1, 7, 5}}, {}, 2},
      {"overlapping", {{0, 1, 2}, {0, 1, 4}}, {}, 2},
      {"another plane", {{0, 1, 2}, {0, 1, 6}}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worlds({Of(kQuad, c.triangles)}, c.looks);
    BuildSector(0);
    const std::vector<uint32_t> list = List();
    EXPECT_EQ(list.size(), c.polygons);
    EXPECT_EQ(SectorRecord(sectors[0]).occluder_count(), c.polygons);
    if (c.polygons == 1) {
      // Wound as its triangles' polygons are, facing +z with them.
      EXPECT_EQ(Outline(list[0]),
                (std::vector<HostPoint>{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
      EXPECT_EQ(env().Load<f32>(list[0] + 24) * env().Load<f32>(list[0] + 32), 1.0f);
      // The plane and sphere of the merged outline.
      EXPECT_EQ(env().Load<f32>(list[0] + 56), 0.5f);
      // The sphere's radius is half the unit square's diagonal, sqrt(2) / 2 = sqrt(0.5).
      EXPECT_EQ(env().Load<f32>(list[0] + 68), std::sqrt(0.5f));
    }
    CallNamed("game::PvsWorldClear", {world});
    // The world is already cleared, and TearDown must not clear it again.
    world = 0;
  }
}

TEST_F(PvsOccluderBuild, ALaterSectorOfDegenerateTrianglesHasNoOccluders) {
  // One triangle has three points on a line and the other names vertex 0 twice, so neither has an
  // area or a plane.
  HostSector flat = Of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 0, 1}});
  Worlds({Of(kQuad, {{0, 1, 2}}), flat});
  BuildSector(0);
  // Stale values show that a build resets both fields even when it adds no polygon.
  SectorRecord(sectors[1]).occluder_count() = 9;
  SectorRecord(sectors[1]).last_occluder() = 0x1234;
  BuildSector(1);
  EXPECT_EQ(List().size(), 1u);
  EXPECT_EQ(SectorRecord(sectors[1]).occluder_count(), 0u);
  EXPECT_EQ(SectorRecord(sectors[1]).last_occluder(), 0u);
}

TEST_F(PvsOccluderBuild, ABlockThatCannotBeHadLosesAPolygonNeverTheList) {
  // Two sectors: a merging quadrilateral after a lone triangle, two-sided.
  const std::vector<HostSector> hosts = {Of(kQuad, {{0, 1, 2}}), Of(kQuad, {{0, 1, 2}, {0, 2, 3}})};
  Worlds(hosts);
  CallNamed("game::PvsSetOneSidedOccluders", {0});
  // A run without failures counts the allocations, so that the loop below can fail each of them
  // once. It leaves 4 polygons: two for the lone triangle, and two for the quadrilateral merged on
  // each side.
  const uint32_t live = LiveBlocks(), before = Allocations();
  BuildSector(0);
  BuildSector(1);
  const uint32_t allocations = Allocations() - before;
  ASSERT_EQ(List().size(), 4u);
  CallNamed("game::PvsWorldClear", {world});
  EXPECT_EQ(LiveBlocks(), live);
  for (uint32_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    Worlds(hosts);
    CallNamed("game::PvsSetOneSidedOccluders", {0});
    // Taken after the world is set up, because the setup allocates blocks of its own that the
    // clear does not return.
    const uint32_t held = LiveBlocks();
    FailAllocation(n);
    BuildSector(0);
    BuildSector(1);
    // Failing is switched off before the checks and the clear, so only the two builds meet the
    // missing block.
    FailAllocation(0);
    const std::vector<uint32_t> list = List();
    EXPECT_GE(list.size(), 2u);
    // Six is the count with no merge at all: 2 for the lone triangle and 4 for the pair. A merge
    // that lacks a block leaves its two polygons separate, which makes the list longer, not
    // shorter.
    EXPECT_LE(list.size(), 6u);
    // A polygon that lost a vertex to the failure must not stay in the list half built.
    for (uint32_t p : list) EXPECT_GE(Outline(p).size(), 3u);
    CallNamed("game::PvsWorldClear", {world});
    EXPECT_EQ(LiveBlocks(), held);
  }
}

}  // namespace
}  // namespace qv::testing::pvs_merge_test
