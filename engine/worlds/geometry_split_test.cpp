/*
 * Exercises the span test, the split and its corner comparison on small geometries built in guest
 * memory. Make gives each vertex attributes derived from its number, so after a split a copied
 * value shows which source vertex it came from. The split's callback records the vertex map during
 * the call, and the first test compares it with the expected one. Other tests cover morph targets,
 * plugin data, failing allocations and the limits of the span test.
 */
#include "engine/worlds/geometry_split.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/geometry_fixture.h"

namespace qv::geometry_split_test {
namespace {

using Words = std::vector<uint32_t>;
constexpr uint32_t kNone = 0xFFFF;

struct Tri {
  uint16_t a, b, c;
  uint32_t material;  // index into the materials made for the case, kNone for none
};

class GeometrySplit : public testing::GeometryFixture {
 public:
  // A geometry of `nv` vertices (position i = (i, 2i, 3i), normal i = (0, 0, i), colour i,
  // texture coordinates (i, -i)) with the triangles and `materials` materials, the first
  // ones in the order the triangles name them.
  uint32_t Make(uint32_t nv, const std::vector<Tri>& tris, uint32_t materials, uint32_t format) {
    const uint32_t geometry =
        CallNamed("game::GeometryCreate", {nv, static_cast<uint32_t>(tris.size()), format});
    EXPECT_NE(geometry, 0u);
    while (made.size() < materials) made.push_back(Held());
    const game::Geometry geo = Geo(geometry);
    // Every material in the list in order, so that list index i is made[i].
    for (uint32_t m = 0; m < materials; ++m) {
      // Triangle 0 takes each material in turn just to get it into the list; the loop below then
      // gives it its real one. A case with materials therefore needs at least one triangle.
      EXPECT_EQ(CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 0), made[m]}),
                geometry);
    }
    for (size_t i = 0; i < tris.size(); ++i) {
      const Tri& t = tris[i];
      const uint32_t triangle = Triangle(geometry, static_cast<uint32_t>(i));
      CallNamed("game::TriangleSetVertices", {geometry, triangle, t.a, t.b, t.c});
      CallNamed("game::TriangleSetMaterial",
                {geometry, triangle, t.material == kNone ? 0 : made[t.material]});
    }
    const game::MorphTarget target = env()[geo.TargetAt(0)];
    for (uint32_t i = 0; i < nv; ++i) {
      const float f = static_cast<float>(i);
      for (uint32_t k = 0; k < 3; ++k) {
        env().Store<f32>(target.positions() + 12 * i + 4 * k, f * static_cast<float>(k + 1));
        if (target.normals() != 0)
          env().Store<f32>(target.normals() + 12 * i + 4 * k, k == 2 ? f : 0);
      }
      if (geo.prelight() != 0) env().Store<u32>(geo.prelight() + 4 * i, 0x01010101u * i);
      if (geo.texture_sets()[0] != 0) {
        env().Store<f32>(geo.texture_sets()[0] + 8 * i, f);
        env().Store<f32>(geo.texture_sets()[0] + 8 * i + 4, -f);
      }
    }
    return geometry;
  }
  std::vector<std::array<uint32_t, 4>> Triangles(uint32_t geometry) {
    std::vector<std::array<uint32_t, 4>> out;
    for (int32_t i = 0; i < Geo(geometry).triangle_count(); ++i) {
      const game::Triangle t = env()[Geo(geometry).TriangleAt(static_cast<uint32_t>(i))];
      out.push_back({t.vertices()[0], t.vertices()[1], t.vertices()[2], t.material()});
    }
    return out;
  }
  uint32_t Split(uint32_t geometry, uint32_t callback = 0) {
    return CallNamed("game::GeometrySplitByMaterial", {geometry, callback});
  }
  uint32_t Fits(uint32_t geometry) {
    const uint32_t result = Allocate(4);
    // Neither 0 nor 1, so a result word left unwritten fails the caller's check.
    env().Store<u32>(result, 0xAAAAAAAA);
    EXPECT_EQ(CallNamed("game::GeometryMaterialSpansFit", {geometry, result}), geometry);
    return env().Load<u32>(result);
  }

  // Kept across calls of Make, so later geometries in the same test share these materials.
  std::vector<uint32_t> made;
  Words callback_args;
  Words callback_map;
  // Starts nonzero so that the check for 0 fails if the callback has not run.
  uint32_t callback_header = 1;

  // Copies the map entries out because the split frees the map once the callback returns. Entries
  // are appended, so a test with several splits clears callback_map in between.
  u32 SeeMap(Env& g, u32 source, u32 created, u32 map, u32 count) {
    callback_args = {source, created, count};
    for (u32 i = 0; i < count; ++i) callback_map.push_back(g.Load<u16>(map + 2 * i));
    callback_header = game::GeometryAt(g, created).mesh_header();
    return 1;
  }
};

TEST_F(GeometrySplit, GeometrySplitByMaterialNumbersVerticesMaterialByMaterial) {
  struct Case {
    const char* what;
    uint32_t nv;
    std::vector<Tri> tris;
    uint32_t materials;
    std::vector<std::array<uint32_t, 4>> triangles;
    Words map;
  };
  // Expected triangles stay in source order and carry new vertex numbers; entry j of the map is
  // the source vertex of new vertex j. In the fourth case the corners 7, 2, 9 sort to 2, 7, 9, so
  // the triangle becomes 1, 0, 2.
  const Case cases[] = {
      {"no shared vertex, renumbered",
       6,
       {{3, 4, 5, 1}, {0, 1, 2, 0}},
       2,
       {{3, 4, 5, 1}, {0, 1, 2, 0}},
       {0, 1, 2, 3, 4, 5}},
      {"material 0 after material 1 in the triangles",
       6,
       {{0, 1, 2, 1}, {3, 4, 5, 0}},
       2,
       {{3, 4, 5, 1}, {0, 1, 2, 0}},
       {3, 4, 5, 0, 1, 2}},
      {"one shared vertex gives one extra",
       5,
       {{0, 1, 2, 0}, {2, 3, 4, 1}},
       2,
       {{0, 1, 2, 0}, {3, 4, 5, 1}},
       {0, 1, 2, 2, 3, 4}},
      {"unused vertices dropped", 10, {{7, 2, 9, 0}}, 1, {{1, 0, 2, 0}}, {2, 7, 9}},
      {"triangles without material first",
       6,
       {{0, 1, 2, 0}, {3, 4, 5, kNone}},
       1,
       {{3, 4, 5, 0}, {0, 1, 2, 0xFFFF}},
       {3, 4, 5, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    const uint32_t geometry = Make(c.nv, c.tris, c.materials, 0x08 | 0x10 | 0x04);
    callback_map.clear();
    const uint32_t callback = FakeMethod(&GeometrySplit::SeeMap);
    const uint32_t split = Split(geometry, callback);
    ASSERT_NE(split, 0u) << c.what;
    const game::Geometry s = Geo(split);
    EXPECT_EQ(Triangles(split), c.triangles) << c.what;
    EXPECT_EQ(callback_map, c.map) << c.what;
    EXPECT_EQ(callback_args, (Words{geometry, split, static_cast<uint32_t>(c.map.size())}))
        << c.what;
    // The callback runs before the unlock builds the meshes.
    EXPECT_EQ(callback_header, 0u) << c.what;
    EXPECT_NE(s.mesh_header(), 0u) << c.what;
    EXPECT_EQ(s32{s.vertex_count()}, static_cast<int32_t>(c.map.size())) << c.what;
    EXPECT_EQ(s.format(), Geo(geometry).format()) << c.what;
    EXPECT_EQ(u16{s.lock()}, 0x0FFFu) << c.what;
    // Runs of their own can't overlap, so the spans of a split geometry add up to no more than its
    // vertices.
    EXPECT_EQ(Fits(split), 1u) << c.what;
    // Every per-vertex array came through the map.
    const game::MorphTarget t = env()[s.TargetAt(0)];
    for (uint32_t j = 0; j < c.map.size(); ++j) {
      // The third component is compared because Make sets it to a distinct value in positions (3i)
      // and normals (i).
      const float f = static_cast<float>(c.map[j]);
      EXPECT_EQ(env().Load<f32>(t.positions() + 12 * j + 8), 3 * f) << c.what;
      EXPECT_EQ(env().Load<f32>(t.normals() + 12 * j + 8), f) << c.what;
      EXPECT_EQ(env().Load<u32>(s.prelight() + 4 * j), 0x01010101u * c.map[j]) << c.what;
      EXPECT_EQ(env().Load<f32>(s.texture_sets()[0] + 8 * j + 4), -f) << c.what;
    }
    EXPECT_GT(t.radius(), 0.0f) << c.what;
    // One reference from the fixture, one from the source's material list and one from the copy's.
    // Earlier cases released both their geometries, so the count doesn't grow.
    for (uint32_t m = 0; m < c.materials; ++m) EXPECT_EQ(References(made[m]), 3) << c.what;
    ReleaseGeometry(split);
    ReleaseGeometry(geometry);
  }
}

TEST_F(GeometrySplit, GeometrySplitByMaterialCarriesEveryMorphTargetAndPluginData) {
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  // Registered before Make so that the geometries are created with room for the 8 bytes, which
  // start at offset 108.
  ASSERT_EQ(CallNamed("game::GeometryRegisterPlugin", {8, 0x77, 0, 0, 0}), 108u);
  const uint32_t geometry = Make(4, {{0, 1, 2, 0}, {1, 2, 3, 1}}, 2, 0x10);
  env().Store<u32>(geometry + 108, 0x12345678);
  env().Store<u32>(geometry + 112, 0x9ABCDEF0);
  // The call returns the index of the first new target; with the one from creation there are
  // three.
  ASSERT_EQ(CallNamed("game::GeometryAddMorphTargets", {geometry, 2}), 1u);
  const game::MorphTarget last = env()[Geo(geometry).TargetAt(2)];
  env().Store<f32>(last.positions() + 12 * 3, 42.0f);
  Geo(geometry).ambient() = 0.5f;
  const uint32_t split = Split(geometry);
  ASSERT_NE(split, 0u);
  EXPECT_EQ(s32{Geo(split).morph_target_count()}, 3);
  // Vertices 1 and 2 belong to both materials, so 4 become 6.
  EXPECT_EQ(s32{Geo(split).vertex_count()}, 6);
  // Vertex 3 is the last of material 1's block.
  const game::MorphTarget copied = env()[Geo(split).TargetAt(2)];
  EXPECT_EQ(env().Load<f32>(copied.positions() + 12 * 5), 42.0f);
  EXPECT_EQ(env().Load<u32>(split + 108), 0x12345678u);
  EXPECT_EQ(env().Load<u32>(split + 112), 0x9ABCDEF0u);
  // The surface factors stay at the defaults.
  EXPECT_EQ(Geo(split).ambient(), 1.0f);
  ReleaseGeometry(split);
  ReleaseGeometry(geometry);
  EXPECT_EQ(CallNamed("game::PluginRegistriesClose", {}), 1u);
}

TEST_F(GeometrySplit, GeometrySplitByMaterialFreesEverythingWhenAnAllocationFails) {
  const uint32_t geometry = Make(5, {{0, 1, 2, 0}, {2, 3, 4, 1}}, 2, 0x10 | 0x08);
  // Once unlocked, the build-list pool keeps its block.
  ASSERT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  const uint32_t live = LiveBlocks();
  for (uint32_t n = 1; n <= 12; ++n) {
    FailAllocation(n);
    // A low n makes the split fail; a high one may not be reached, and the split then succeeds.
    // Either way the block count must return to where it began.
    const uint32_t split = Split(geometry);
    FailAllocation(0);
    if (split != 0) ReleaseGeometry(split);
    EXPECT_EQ(LiveBlocks(), live) << n;
    // The fixture's and the source's references remain; a new geometry given up halfway must give
    // its own back.
    EXPECT_EQ(References(made[0]), 2) << n;
    TakeError();
  }
  ReleaseGeometry(geometry);
}

TEST_F(GeometrySplit, GeometryMaterialSpansFitSumsTheUsedMaterialsOnly) {
  // Materials 0 and 1 share vertex 2: spans of 3 and 3 in 5 vertices.
  const uint32_t shared = Make(5, {{0, 1, 2, 0}, {2, 3, 4, 1}}, 2, 0);
  EXPECT_EQ(Fits(shared), 0u);
  // An unused third material and a triangle without material add nothing.
  const uint32_t apart = Make(7, {{0, 1, 2, 0}, {3, 4, 5, 1}, {6, 0, 3, kNone}}, 3, 0);
  // Counted as a material, the last triangle would add a span of 7 (0 to 6) to the 6 of the
  // others, and 7 vertices would not do.
  EXPECT_EQ(Fits(apart), 1u);
  const uint32_t native = CallNamed("game::GeometryCreate", {100, 0, 0x01000000});
  EXPECT_EQ(Fits(native), 1u);
  // The allocation meant to fail is the span table: the call returns 0 and must leave the 7 in
  // place.
  FailAllocation(1);
  const uint32_t result = Allocate(4);
  env().Store<u32>(result, 7);
  EXPECT_EQ(CallNamed("game::GeometryMaterialSpansFit", {shared, result}), 0u);
  EXPECT_EQ(env().Load<u32>(result), 7u);
  for (const uint32_t g : {shared, apart, native}) ReleaseGeometry(g);
}

TEST_F(GeometrySplit, CompareCornersByMaterialOrdersSignedMaterialThenVertex) {
  struct Case {
    uint16_t ma, va, mb, vb;
    int32_t order;
  };
  // 0xFFFF sorts before 0, so materials are signed; 0x8000 sorts after 3, so vertices are not.
  const Case cases[] = {
      {0xFFFF, 9, 0, 0, -1},
      {1, 0, 0, 9, 1},
      {2, 3, 2, 0x8000, -1},
      {2, 3, 2, 3, 0},
  };
  const uint32_t a = Allocate(8), b = Allocate(8);
  for (const Case& c : cases) {
    // The first word of each record is not set, as the comparison reads just material and vertex.
    env().Store<u16>(a + 4, c.ma);
    env().Store<u16>(a + 6, c.va);
    env().Store<u16>(b + 4, c.mb);
    env().Store<u16>(b + 6, c.vb);
    EXPECT_EQ(static_cast<int32_t>(CallNamed("game::CompareCornersByMaterial", {a, b})), c.order);
  }
}

}  // namespace
}  // namespace qv::geometry_split_test
