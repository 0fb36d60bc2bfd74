/*
 * Checks the geometry record and what hangs on it: creation and memory layout, triangles and
 * materials, morph targets, bounding spheres, locks with mesh building, transforms and release.
 * The code under test is called by name on guest memory, and the tests then look at the record's
 * fields and the sizes of its blocks. Failure paths use FailAllocation, which makes the nth
 * following allocation fail, and then check that nothing leaked or that the old state still
 * stands. Members of the fixture act as plugin callbacks, walkers and the arena's free, and log
 * what they were given.
 */
#include "engine/worlds/geometry.h"

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/geometry_fixture.h"
#include "symbols/engine/core.h"

namespace qv::geometry_test {
namespace {

using Words = std::vector<uint32_t>;
using Error = std::pair<uint32_t, uint32_t>;
constexpr Error kNoError{0, 0x80000000};
// Core codes are recorded without their module.
constexpr Error kOutOfMemory{0, 0x80000013};
// Unlike the core codes, this one is recorded with its module, 2.
constexpr Error kTooManyVertices{2, 6};
// Size of the record without plugins. Creation places the first array at this offset, and the
// first plugin registered gets it for its data.
constexpr uint32_t kBase = testing::kGeometryBaseSize;

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// The members are public because the tests take pointers such as &Geometries::RefuseConstruct
// inside classes derived from this one, and C++ does not let a derived class name a protected
// member through its base in that way.
class Geometries : public testing::GeometryFixture {
 public:
  // Stores the floats from the start of the positions. The normals follow directly, so a list of
  // twice the length fills both arrays: sixty floats for ten vertices.
  void SetPositions(uint32_t geometry, uint32_t target, const std::vector<float>& xyz) {
    StoreFloats(Target(geometry, target).positions(), xyz);
  }

  // What the fakes saw.
  Words arena_frees;
  bool geometry_live_at_arena_free = false;
  std::vector<std::pair<int32_t, uint16_t>> destructed;  // references, lock
  // Starts at 1, so a 0 can come only from a destructor that ran when the meshes were already
  // gone.
  uint32_t destructor_saw_header = 1;
  Words walked;

  // Records the address and frees nothing, so a test may pass one that has no block behind it.
  u32 ArenaFree(u32 block) {
    arena_frees.push_back(block);
    return 1;
  }
  // Copies the fields while the geometry still exists; once the release returns, its block can no
  // longer be read.
  u32 RecordDestruct(Env& g, u32 geometry, u32 /*offset*/, u32 /*size*/) {
    const game::Geometry geo = game::GeometryAt(g, geometry);
    destructed.emplace_back(geo.references(), geo.lock());
    destructor_saw_header = geo.mesh_header();
    return geometry;
  }
  // A null result is how a plugin constructor refuses, and creation then has to undo what it made.
  u32 RefuseConstruct(u32, u32, u32) { return 0; }
  // Records the material first and returns null when it is the one passed as data, so the walk
  // ends with that material included in the list.
  u32 WalkMaterial(u32 material, u32 data) {
    walked.push_back(material);
    return material == data ? 0 : material;
  }
};

TEST_F(Geometries, GeometryCreateLaysOutTheRecordArraysAndFirstMorphTarget) {
  // Ten vertices, four triangles, prelight colours, normals and two texture sets.
  const uint32_t geometry = Create(10, 4, 0x00020000 | 0x18 | 0x04);
  ASSERT_NE(geometry, 0u);
  const game::Geometry geo = Geo(geometry);
  EXPECT_EQ(u8{geo.type()}, 8u);
  EXPECT_EQ(u8{geo.sub_type()} | u8{geo.object_flags()} | u8{geo.private_flags()}, 0u);
  EXPECT_EQ(geo.unused(), 0u);
  EXPECT_EQ(geo.format(), 0x98u);
  EXPECT_EQ(u16{geo.lock()}, 0u);
  EXPECT_EQ(s16{geo.references()}, 1);
  EXPECT_EQ(s32{geo.triangle_count()}, 4);
  EXPECT_EQ(s32{geo.vertex_count()}, 10);
  EXPECT_EQ(s32{geo.morph_target_count()}, 1);
  EXPECT_EQ(s32{geo.texture_set_count()}, 2);
  // Prelight takes 10 x 4 = 40 bytes, each of the two sets 10 x 8 = 80 and the triangles 4 x 8 =
  // 32. They lie in the record's own block in that order, so none of them may be freed by itself.
  EXPECT_EQ(BlockSize(geometry), kBase + 40 + 2 * 80 + 32);
  EXPECT_EQ(geo.prelight(), geometry + kBase);
  EXPECT_EQ(geo.texture_sets()[0], geometry + kBase + 40);
  EXPECT_EQ(geo.texture_sets()[1], geometry + kBase + 120);
  for (uint32_t i = 2; i < 8; ++i) EXPECT_EQ(geo.texture_sets()[i], 0u);
  EXPECT_EQ(geo.triangles(), geometry + kBase + 200);
  for (uint32_t i = 0; i < 4; ++i) {
    // 0xFFFF marks a triangle without a material, and the lookup gives null for it.
    EXPECT_EQ(u16{env()[geo.TriangleAt(i)].material()}, 0xFFFFu);
    EXPECT_EQ(CallNamed("game::TriangleGetMaterial", {geometry, Triangle(geometry, i)}), 0u);
  }
  EXPECT_EQ(geo.ambient(), 1.0f);
  EXPECT_EQ(geo.second(), 1.0f);
  EXPECT_EQ(geo.diffuse(), 1.0f);
  EXPECT_EQ(geo.mesh_header(), 0u);
  EXPECT_EQ(geo.resource(), 0u);
  const uint32_t block = geo.morph_targets();
  // The morph targets have a block of their own, which can be replaced without moving the
  // geometry: 28 bytes of record, then 10 x 12 bytes each of positions and normals.
  EXPECT_EQ(BlockSize(block), 28u + 120 + 120);
  const game::MorphTarget t = Target(geometry, 0);
  EXPECT_EQ(t.geometry(), geometry);
  EXPECT_EQ(t.positions(), block + 28);
  EXPECT_EQ(t.normals(), block + 28 + 120);
  EXPECT_EQ(t.radius(), 0.0f);
  EXPECT_EQ(TakeError(), kNoError);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryCreateRefusesCountsOutOfRange) {
  struct Case {
    int32_t nv, nt;
    uint32_t format;
    bool made;
    Error error;
  };
  // 65535 is the largest vertex count accepted. One more records an error, while the other
  // refusals are silent. 8 x 0x20000000 is exactly 2^32, which would wrap to 0 bytes of triangles.
  const Case cases[] = {
      {65535, 0, 0, true, kNoError},
      {65536, 0, 0, false, kTooManyVertices},
      {-1, 0, 0, false, kNoError},
      {0, -1, 0, false, kNoError},
      // Nine texture sets would not fit the record's eight slots.
      {3, 1, 0x00090000, false, kNoError},
      // 8 x nt does not fit in 32 bits: a failed allocation, nothing allocated.
      {3, 0x20000000, 0, false, kNoError},
  };
  for (const Case& c : cases) {
    const uint32_t before = Allocations();
    const uint32_t geometry = Create(c.nv, c.nt, c.format);
    EXPECT_EQ(geometry != 0, c.made) << c.nv << " " << c.nt;
    EXPECT_EQ(TakeError(), c.error) << c.nv << " " << c.nt;
    if (geometry != 0) ReleaseGeometry(geometry);
    if (!c.made) {
      // A refusal has to come before the first allocation, which leaves nothing to undo.
      EXPECT_EQ(Allocations(), before) << c.nv << " " << c.nt;
    }
  }
}

TEST_F(Geometries, GeometryCreateDerivesTheTextureSetCountAndStoredFlags) {
  struct Case {
    uint32_t word;
    int32_t sets;
    uint32_t stored;
  };
  // A count in bits 16-23 wins over the flags; without one, 0x80 means two sets and 0x04 one, and
  // 0x80 wins when both are set. The stored flag then follows from the count: 0x04 for one set,
  // 0x80 for two or more. Apart from that the bits in 0x0F0000FF stay, so 0xFF00FF6B becomes
  // 0x0F00006B and 0xF000FF02 becomes 0x02.
  const Case cases[] = {{0x00020004, 2, 0x80},
                        {0x84, 2, 0x80},
                        {0x04, 1, 0x04},
                        {0x80, 2, 0x80},
                        {0, 0, 0},
                        {0x00010080, 1, 0x04},
                        {0x00080000, 8, 0x80},
                        {0xFF00FF6B, 0, 0x0F00006B},
                        {0xF000FF02, 0, 0x02}};
  for (const Case& c : cases) {
    const uint32_t geometry = Create(4, 1, c.word);
    ASSERT_NE(geometry, 0u) << std::hex << c.word;
    EXPECT_EQ(s32{Geo(geometry).texture_set_count()}, c.sets) << std::hex << c.word;
    EXPECT_EQ(Geo(geometry).format(), c.stored) << std::hex << c.word;
    ReleaseGeometry(geometry);
  }
}

TEST_F(Geometries, GeometryCreateOfANativeGeometryAllocatesOnlyTheRecordAndMorphRecords) {
  // These counts and flags would give an ordinary geometry prelight, texture, triangle and vertex
  // arrays; bit 0x01000000 leaves them all out, so code that finds a count here must still check
  // the pointer.
  const uint32_t geometry = Create(100, 20, 0x01000000 | 0x18 | 0x04);
  ASSERT_NE(geometry, 0u);
  const game::Geometry geo = Geo(geometry);
  EXPECT_EQ(BlockSize(geometry), kBase);
  EXPECT_EQ(BlockSize(geo.morph_targets()), 28u);
  EXPECT_EQ(geo.prelight(), 0u);
  EXPECT_EQ(geo.triangles(), 0u);
  EXPECT_EQ(geo.texture_sets()[0], 0u);
  EXPECT_EQ(Target(geometry, 0).positions(), 0u);
  EXPECT_EQ(Target(geometry, 0).normals(), 0u);
  // Its triangle count names no array: the unlock builds no mesh from it.
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  // The mesh list is empty: the build must not walk 20 triangles through a null array.
  EXPECT_EQ(Meshes(Geo(geometry).mesh_header()), std::vector<testing::MeshSeen>{});
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryCreateUndoesEveryFailedAllocation) {
  // The record, then the morph-target block.
  for (uint32_t n = 1; n <= 2; ++n) {
    FailAllocation(n);
    EXPECT_EQ(Create(3, 1, 0x10), 0u) << n;
    // A failed record is silent, while a failed morph-target block records out of memory. In the
    // second case the record already exists and has to be freed, which the block count checks.
    EXPECT_EQ(TakeError(), n == 1 ? kNoError : kOutOfMemory) << n;
    EXPECT_EQ(LiveBlocks(), baseline) << n;
  }
  // Zero switches the failing off, so the calls below can allocate.
  FailAllocation(0);

  // A refusing plugin constructor frees the morph block and the record.
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  const uint32_t refuse = FakeMethod(&Geometries::RefuseConstruct);
  // Four bytes of plugin data under the id 0x77, with a constructor and no destructor. The call
  // returns the data's offset in the record, kBase, right behind the built-in fields.
  EXPECT_EQ(CallNamed("game::GeometryRegisterPlugin", {4, 0x77, refuse, 0, 0}),
            static_cast<uint32_t>(kBase));
  EXPECT_NE(CallNamed("game::GeometryPluginsPresent", {}), 0u);
  EXPECT_EQ(CallNamed("game::GeometryGetPluginOffset", {0x77}), kBase);
  // Counted anew, since the open registries may hold blocks of their own and the fixture's
  // baseline would then no longer fit.
  const uint32_t before = LiveBlocks();
  EXPECT_EQ(Create(3, 1, 0x10), 0u);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(CallNamed("game::PluginRegistriesClose", {}), 1u);
  EXPECT_EQ(CallNamed("game::GeometryPluginsPresent", {}), 0u);
}

TEST_F(Geometries, TriangleSetMaterialAppendsAMaterialOnce) {
  const uint32_t geometry = Create(4, 3, 0);
  const uint32_t m = Held();
  const uint32_t list = Geo(geometry).materials().address;
  EXPECT_EQ(CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 0), m}), geometry);
  EXPECT_EQ(CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 2), m}), geometry);
  // The second triangle finds m in the list already, so the count stays 1 and the list holds one
  // reference rather than one for each triangle.
  EXPECT_EQ(s32{env()[Guest<game::MaterialList>{list}].count()}, 1);
  EXPECT_EQ(References(m), 2);  // the test's and the list's
  EXPECT_EQ(CallNamed("game::TriangleGetMaterial", {geometry, Triangle(geometry, 2)}), m);
  EXPECT_EQ(u16{env()[Geo(geometry).TriangleAt(2)].material()}, 0u);
  // Null puts the triangle back to the index it had at creation.
  CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 2), 0});
  EXPECT_EQ(u16{env()[Geo(geometry).TriangleAt(2)].material()}, 0xFFFFu);

  // A second material whose append cannot grow the list leaves the triangle as it was.
  game::MaterialList l = env()[Guest<game::MaterialList>{list}];
  // Declares the list full at its one entry, so the next append has to allocate and runs into the
  // failure.
  l.capacity() = 1;
  const uint32_t other = Held();
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 1), other}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(u16{env()[Geo(geometry).TriangleAt(1)].material()}, 0xFFFFu);
  // The failed append must not keep a reference, or the material would never be freed.
  EXPECT_EQ(References(other), 1);

  // Indices are stored in 16 bits, so 0x10003 arrives as 3.
  SetTriangle(geometry, 1, 0x10003, 2, 1);
  const uint32_t out = Allocate(8);
  // The pattern shows how much the getter writes: two bytes for each output, so the upper half
  // 0xAAAA stays and a caller has to clear it or read 16 bits. The null output for the middle
  // vertex is skipped.
  env().Store<u32>(out, 0xAAAAAAAA);
  env().Store<u32>(out + 4, 0xAAAAAAAA);
  CallNamed("game::TriangleGetVertices", {geometry, Triangle(geometry, 1), out, 0, out + 4});
  EXPECT_EQ(env().Load<u32>(out), 0xAAAA0003u);
  EXPECT_EQ(env().Load<u32>(out + 4), 0xAAAA0001u);
  ReleaseGeometry(geometry);
  // Releasing the geometry gives back the list's reference, and the test's own remains.
  EXPECT_EQ(References(m), 1);
}

TEST_F(Geometries, GeometryReleaseDestroysAtOneAndBelowFreeingTheResourceFirst) {
  // From here on the fake stands in for the arena's free, so the resource value set below needs no
  // real block.
  FakeMethodAt(sym::game::ResourceArenaFree.address, &Geometries::ArenaFree);
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  const uint32_t destructor = FakeMethod(&Geometries::RecordDestruct);
  ASSERT_EQ(CallNamed("game::GeometryRegisterPlugin", {4, 0x77, 0, destructor, 0}), kBase);

  const uint32_t geometry = Create(3, 1, 0);
  EXPECT_EQ(CallNamed("game::GeometryAddRef", {geometry}), geometry);
  EXPECT_EQ(s16{Geo(geometry).references()}, 2);
  EXPECT_EQ(CallNamed("game::GeometryRelease", {geometry}), 1u);
  EXPECT_EQ(s16{Geo(geometry).references()}, 1);
  EXPECT_TRUE(destructed.empty());
  // Builds the meshes, so that the 0 the destructor sees in mesh_header shows they were destroyed
  // before it ran.
  ASSERT_NE(CallNamed("game::GeometryUnlock", {geometry}), 0u);
  Geo(geometry).resource() = 0x1234560;
  EXPECT_EQ(CallNamed("game::GeometryRelease", {geometry}), 1u);
  EXPECT_EQ(arena_frees, Words{0x1234560});
  // Plugin destructors see a live geometry, every lock bit set and the meshes gone.
  EXPECT_EQ(destructed, (std::vector<std::pair<int32_t, uint16_t>>{{1, 0x0FFF}}));
  EXPECT_EQ(destructor_saw_header, 0u);
  EXPECT_EQ(BlockSize(geometry), 0u);

  // A count that was 0 already is -1 after the decrement: destroyed too.
  const uint32_t again = Create(3, 1, 0);
  Geo(again).references() = 0;
  CallNamed("game::GeometryRelease", {again});
  EXPECT_EQ(BlockSize(again), 0u);
  EXPECT_EQ(destructed.size(), 2u);
  // The second geometry had no resource, so the arena was not called for it.
  EXPECT_EQ(arena_frees.size(), 1u);
  EXPECT_EQ(CallNamed("game::PluginRegistriesClose", {}), 1u);
}

TEST_F(Geometries, GeometryAddMorphTargetsMovesTheArraysUpAndRepointsEveryTarget) {
  // Ten vertices with normals: each target needs 28 bytes of record and 240 of arrays.
  const uint32_t geometry = Create(10, 0, 0x10);
  std::vector<float> xyz;
  for (int i = 0; i < 60; ++i) xyz.push_back(static_cast<float>(i));  // positions, normals
  SetPositions(geometry, 0, xyz);
  game::MorphTarget t0 = Target(geometry, 0);
  t0.radius() = 5.0f;

  // The result is the index of the first new target, 1 here because creation already made target
  // 0.
  EXPECT_EQ(CallNamed("game::GeometryAddMorphTargets", {geometry, 2}), 1u);
  // The targets may now lie in another block, so addresses taken before the call, t0 among them,
  // must not be used any more.
  const uint32_t block = Geo(geometry).morph_targets();
  EXPECT_EQ(BlockSize(block), 3u * (28 + 240));
  EXPECT_EQ(s32{Geo(geometry).morph_target_count()}, 3);
  // Target 0's arrays start after three records: 56 bytes further up, contents kept.
  EXPECT_EQ(Target(geometry, 0).positions(), block + 84);
  // Within the grown block the arrays go from bytes 28-268 to 84-324, which overlap. A copy in
  // place that started at the low end would overwrite values not yet moved; sixty distinct numbers
  // would show it.
  EXPECT_EQ(Floats(block + 84, 60), xyz);
  EXPECT_EQ(Target(geometry, 0).radius(), 5.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Target(geometry, i).positions(), block + 84 + 240 * i);
    EXPECT_EQ(Target(geometry, i).normals(), block + 84 + 240 * i + 120);
  }
  for (uint32_t i = 1; i < 3; ++i) {
    const game::MorphTarget t = Target(geometry, i);
    EXPECT_EQ(t.geometry(), geometry);
    // New targets start with a zero sphere. Their positions and normals are not checked, and the
    // caller has to fill them.
    EXPECT_EQ(Floats(t.Sphere(), 4), (std::vector<float>{0, 0, 0, 0}));
  }

  // A failed growth keeps the old block.
  FailAllocation(1);
  // Success returns an index, so failure is 0xFFFFFFFF and a caller cannot test for 0.
  EXPECT_EQ(CallNamed("game::GeometryAddMorphTarget", {geometry}), 0xFFFFFFFFu);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(Geo(geometry).morph_targets(), block);
  EXPECT_EQ(s32{Geo(geometry).morph_target_count()}, 3);
  // A block that does not fit in 32 bits fails the same way, with nothing asked for.
  const uint32_t before = Allocations();
  // 0x7FFFFFF0 more targets of 268 bytes come to far more than 2^32, so the size must be refused
  // and not wrapped.
  EXPECT_EQ(CallNamed("game::GeometryAddMorphTargets", {geometry, 0x7FFFFFF0}), 0xFFFFFFFFu);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(Allocations(), before);
  EXPECT_EQ(Geo(geometry).morph_targets(), block);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryRemoveMorphTargetKeepsTheOthersInOrder) {
  const uint32_t geometry = Create(2, 0, 0);
  CallNamed("game::GeometryAddMorphTargets", {geometry, 2});
  for (uint32_t i = 0; i < 3; ++i) {
    // The targets carry 1, 2 and 3 in positions and radius, so the survivors can be told apart.
    const float v = static_cast<float>(i + 1);
    SetPositions(geometry, i, {v, v, v, -v, -v, -v});
    Target(geometry, i).radius() = v;
  }
  EXPECT_EQ(CallNamed("game::GeometryRemoveMorphTarget", {geometry, 1}), geometry);
  const uint32_t block = Geo(geometry).morph_targets();
  // Two targets of 28 + 24 bytes remain. The arrays start behind two records, at 56, and those of
  // the former target 2 now lie at 56 + 24 = 80.
  EXPECT_EQ(BlockSize(block), 2u * (28 + 24));
  EXPECT_EQ(s32{Geo(geometry).morph_target_count()}, 2);
  EXPECT_EQ(Target(geometry, 0).radius(), 1.0f);
  EXPECT_EQ(Target(geometry, 1).radius(), 3.0f);
  EXPECT_EQ(Target(geometry, 0).positions(), block + 56);
  EXPECT_EQ(Target(geometry, 1).positions(), block + 80);
  EXPECT_EQ(Floats(block + 56, 12), (std::vector<float>{1, 1, 1, -1, -1, -1, 3, 3, 3, -3, -3, -3}));

  FailAllocation(1);
  // Removing needs an allocation too, so it can fail, and the targets then stay as they were.
  EXPECT_EQ(CallNamed("game::GeometryRemoveMorphTarget", {geometry, 0}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(Geo(geometry).morph_targets(), block);
  // An index naming no target changes nothing.
  EXPECT_EQ(CallNamed("game::GeometryRemoveMorphTarget", {geometry, 2}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000016}));
  EXPECT_EQ(s32{Geo(geometry).morph_target_count()}, 2);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, MorphTargetComputeSphereBoundsThePositionsWithTheSlackFactor) {
  // The slack factor is a guest variable, so the test sets it and does not rely on its starting
  // value.
  env().Store<f32>(game::kGeometrySphereSlack, 1.5f);
  const uint32_t geometry = Create(3, 0, 0);
  SetPositions(geometry, 0, {0, 0, 0, 4, 0, 0, 2, 2, 0});
  const uint32_t out = Allocate(16);
  const uint32_t target = Geo(geometry).TargetAt(0).address;
  EXPECT_EQ(CallNamed("game::MorphTargetComputeSphere", {target, out}), target);
  // Centre of the box (2, 1, 0); the farthest point lies sqrt 5 away.
  EXPECT_EQ(Floats(out, 3), (std::vector<float>{2, 1, 0}));
  // From the centre, (0, 0, 0) and (4, 0, 0) have the squared distance 4 + 1 = 5 and (2, 2, 0) has
  // 1. The radius is sqrt 5 x 1.5, about 3.354.
  EXPECT_FLOAT_EQ(env().Load<f32>(out + 12), std::sqrt(5.0f) * 1.5f);

  // A squared radius not above the zero constant is kept unrooted.
  env().Store<f32>(game::kGeometrySphereZero, 10.0f);
  CallNamed("game::MorphTargetComputeSphere", {target, out});
  // 5 is not above 10, so no root is taken and the radius is 5 x 1.5 = 7.5.
  EXPECT_FLOAT_EQ(env().Load<f32>(out + 12), 5.0f * 1.5f);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryLockAndUnlockKeepTheMeshesUntilATriangleLock) {
  const uint32_t geometry = Create(4, 2, 0);
  const uint32_t m = Held();
  SetTriangle(geometry, 0, 0, 1, 2);
  SetTriangle(geometry, 1, 1, 2, 3);
  // Triangle 0 keeps no material, so the build gives two meshes: one under material 0 and one
  // under m.
  CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, 1), m});
  const uint32_t walker = FakeMethod(&Geometries::WalkMaterial);
  // No meshes are built yet, so there is nothing to walk and the result is null.
  EXPECT_EQ(CallNamed("game::GeometryForAllMeshes", {geometry, walker, 0}), 0u);
  ASSERT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  const uint32_t header = Geo(geometry).mesh_header();
  ASSERT_NE(header, 0u);
  EXPECT_EQ(Meshes(header), (std::vector<testing::MeshSeen>{{0, {0, 1, 2}}, {m, {1, 2, 3}}}));

  // Vertex locks keep the meshes; unlock then returns at once, and the lock word stays.
  EXPECT_EQ(CallNamed("game::GeometryLock", {geometry, 0x10002}), geometry);
  // 0x10000 lies outside the 16-bit lock word and is dropped, which leaves 0x02.
  EXPECT_EQ(u16{Geo(geometry).lock()}, 0x02u);
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  EXPECT_EQ(Geo(geometry).mesh_header(), header);
  EXPECT_EQ(u16{Geo(geometry).lock()}, 0x02u);

  // Bit 0x01 covers the triangles. The meshes derive from them and would go stale, so the lock
  // destroys them at once. Lock bits add up: 0x02 and 0x01 give 0x03.
  CallNamed("game::GeometryLock", {geometry, 0x01});
  EXPECT_EQ(Geo(geometry).mesh_header(), 0u);
  EXPECT_EQ(u16{Geo(geometry).lock()}, 0x03u);
  // A failed build leaves the geometry without meshes; a later unlock retries.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), 0u);
  EXPECT_EQ(Geo(geometry).mesh_header(), 0u);
  // The failure was used up by the first unlock, so this one can allocate and build.
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  EXPECT_NE(Geo(geometry).mesh_header(), 0u);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryForAllMaterialsStopsAtTheFirstNullAndSurfacesReachEveryMaterial) {
  const uint32_t geometry = Create(3, 3, 0);
  const uint32_t a = Held(), b = Held(), c = Held();
  const uint32_t walker = FakeMethod(&Geometries::WalkMaterial);
  // With an empty material list there is no surface to point to.
  EXPECT_EQ(CallNamed("game::GeometryGetMaterialSurface", {geometry}), 0u);
  for (uint32_t i = 0; i < 3; ++i) {
    CallNamed("game::TriangleSetMaterial", {geometry, Triangle(geometry, i), Words{a, b, c}[i]});
  }
  EXPECT_EQ(CallNamed("game::GeometryForAllMaterials", {geometry, walker, b}), geometry);
  // The walker returned null at b, so c was not visited. The call still returns the geometry, so a
  // caller cannot tell from the result that the walk stopped early.
  EXPECT_EQ(walked, (Words{a, b}));
  const uint32_t factors = PlantWords({Bits(0.5f), Bits(0.25f), Bits(2.0f)});
  EXPECT_EQ(CallNamed("game::GeometrySetMaterialSurface", {geometry, factors}), geometry);
  for (const uint32_t m : {a, b, c}) {
    EXPECT_EQ(MaterialAt(m).ambient(), 0.5f);
    EXPECT_EQ(MaterialAt(m).second(), 0.25f);
    EXPECT_EQ(MaterialAt(m).diffuse(), 2.0f);
  }
  // The result is an address inside the first material, 12 bytes in, and not a copy: it stays
  // valid only as long as that material does.
  EXPECT_EQ(CallNamed("game::GeometryGetMaterialSurface", {geometry}), a + 12);
  const game::MaterialList l = env()[Geo(geometry).materials()];
  // A null first entry has to give null and not the address 0 + 12.
  env().Store<u32>(l.entries(), 0);
  EXPECT_EQ(CallNamed("game::GeometryGetMaterialSurface", {geometry}), 0u);
  // Puts the entry back, so that the release below gives up the list's reference to a.
  env().Store<u32>(l.entries(), a);
  ReleaseGeometry(geometry);
}

TEST_F(Geometries, GeometryTransformMovesPointsTurnsAndNormalisesNormalsAndRebounds) {
  const uint32_t geometry = Create(2, 1, 0x10);
  CallNamed("game::TriangleSetVertices", {geometry, Triangle(geometry, 0), 0, 1, 1});
  game::MorphTarget t = Target(geometry, 0);
  SetPositions(geometry, 0, {1, 0, 0, -1, 0, 0});
  // Both normals become (0, 3, 0); a length other than 1 shows whether they are normalised.
  for (uint32_t i = 0; i < 6; ++i) env().Store<f32>(t.normals() + 4 * i, i == 1 || i == 4 ? 3 : 0);
  // Scale by 2 and move by (10, 0, 0): rows of a 4 x 4 matrix with the position last.
  const uint32_t matrix = Allocate(64);
  const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
  for (uint32_t i = 0; i < 16; ++i) env().Store<f32>(matrix + 4 * i, m[i]);
  const uint32_t vectors = CallNamed("game::VectorModuleOpen", {game::kEngineGlobals, 0x700, 16});
  ASSERT_EQ(vectors, game::kEngineGlobals);

  EXPECT_EQ(CallNamed("game::GeometryTransform", {geometry, matrix}), geometry);
  // The transform's lock bits are still set after its unlock. The triangle bit 0x01 is not among
  // them, since the triangles do not change.
  EXPECT_EQ(u16{Geo(geometry).lock()}, 0x06u);
  // 2 x 1 + 10 = 12 and 2 x -1 + 10 = 8.
  EXPECT_EQ(Floats(t.positions(), 6), (std::vector<float>{12, 0, 0, 8, 0, 0}));
  // The scale gives (0, 6, 0), normalised to (0, 1, 0). The move by 10 must not reach the normals.
  EXPECT_EQ(Floats(t.normals(), 6), (std::vector<float>{0, 1, 0, 0, 1, 0}));
  // The sphere is computed again from the moved points: centre (12 + 8) / 2 = 10, radius 2.
  EXPECT_EQ(Floats(t.Sphere(), 4), (std::vector<float>{10, 0, 0, 2}));
  EXPECT_NE(Geo(geometry).mesh_header(), 0u);

  // A failed unlock releases the geometry.
  CallNamed("game::GeometryLock", {geometry, 0x01});
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::GeometryTransform", {geometry, matrix}), 0u);
  // The geometry is already gone, so the test must not release it, and a caller that gets null may
  // not use its old address.
  EXPECT_EQ(BlockSize(geometry), 0u);
  CallNamed("game::VectorModuleClose", {game::kEngineGlobals, 0x700, 16});
}

TEST_F(Geometries, GeometryCreateWithRadiusGivesAnEmptyGeometryWithMeshes) {
  // The radius is passed as its bits, because the call takes its arguments as words.
  const uint32_t geometry = CallNamed("game::GeometryCreateWithRadius", {Bits(7.5f)});
  ASSERT_NE(geometry, 0u);
  EXPECT_EQ(Floats(Target(geometry, 0).Sphere(), 4), (std::vector<float>{0, 0, 0, 7.5f}));
  EXPECT_NE(Geo(geometry).mesh_header(), 0u);
  ReleaseGeometry(geometry);
  // Every allocation failed in turn leaves nothing behind.
  for (uint32_t n = 1; n <= 3; ++n) {
    FailAllocation(n);
    const uint32_t made = CallNamed("game::GeometryCreateWithRadius", {Bits(1.0f)});
    FailAllocation(0);
    // A call that succeeds in spite of the request is released here; one that fails must have
    // freed its partly built geometry itself.
    if (made != 0) ReleaseGeometry(made);
    EXPECT_EQ(LiveBlocks(), baseline) << n;
    TakeError();
  }
}

TEST_F(Geometries, GeometryModuleOpenCountsItsInstances) {
  // The engine's globals, then the offset of the module's data and its size. An open adds one to
  // the count and a close takes one off, so after two opens the first close leaves the module
  // open.
  const Words args{game::kEngineGlobals, 0x620, 4};
  EXPECT_EQ(CallNamed("game::GeometryModuleOpen", args), game::kEngineGlobals);
  EXPECT_EQ(CallNamed("game::GeometryModuleOpen", args), game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kGeometryModuleOffset), 0x620u);
  EXPECT_EQ(env().Load<u32>(game::kGeometryModuleOpenCount), 2u);
  EXPECT_EQ(CallNamed("game::GeometryModuleClose", args), game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kGeometryModuleOpenCount), 1u);
}

}  // namespace
}  // namespace qv::geometry_test
