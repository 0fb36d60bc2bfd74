// The patch geometry built from a mesh and refreshed on unlock, its patch lists and kind
// marks; the smoothing of coincident control points' normals; the patch pipeline's build,
// getter and node set-up.

#include "engine/patches/patch_geometry.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/patches/patch_pipeline.h"
#include "engine/patches/patch_smoothing.h"
#include "engine/testing/patch_module_fixture.h"
#include "engine/worlds/geometry.h"

namespace qv::patch_geometry_test {
namespace {

using testing::Word;

// The same value that a rebuild passes to the smoothing as its tolerance.
constexpr float kTol = 0.0001f;

// Builds patch meshes through the named routines and reads the results straight from guest memory.
// The record views read live, so a view taken before a call shows what the call changed. A test
// that uses MixedMesh ends with Release, which gives up the mesh and both materials.
class PatchGeometry : public testing::PatchModuleFixture {
 protected:
  PatchGeometry() { fake_mesh_geometry = false; }
  void RegisterPlugins() override {
    PatchModuleFixture::RegisterPlugins();
    // After the base registration, the word at kFloatZero is planted as 0.00001, not as the zero
    // its name suggests.
    PlantImageData(std::vector<testing::ImageDatum>{
        testing::ImageWord(game::kFloatZero.address, Word(0.00001f))});
  }
  game::Geometry Geo(uint32_t geometry) { return env()[Guest<game::Geometry>{geometry}]; }
  game::MorphTarget Target(uint32_t geometry) {
    return env()[Guest<game::MorphTarget>{Geo(geometry).morph_targets()}];
  }
  // Points are three packed floats, so point 3 starts at byte 36.
  void SetPoint(uint32_t array, uint32_t k, float x, float y, float z) {
    env().Store<f32>(array + 12 * k, x);
    env().Store<f32>(array + 12 * k + 4, y);
    env().Store<f32>(array + 12 * k + 8, z);
  }
  std::vector<float> Point(uint32_t array, uint32_t k) {
    return {env().Load<f32>(array + 12 * k), env().Load<f32>(array + 12 * k + 4),
            env().Load<f32>(array + 12 * k + 8)};
  }
  // Q quads and T triangles over 20 points, quad p at points p..p+15, triangle p at points
  // 10 - p .. 19 - p, with two materials: quads take a, triangles b.
  uint32_t MixedMesh(int32_t q, int32_t t, uint32_t format) {
    const uint32_t mesh = CallNamed(
        "game::PatchMeshCreate", {static_cast<uint32_t>(q), static_cast<uint32_t>(t), 20, format});
    // Kept in fields for Release. A second MixedMesh before a Release would lose the first pair of
    // handles.
    a_ = CallNamed("game::MaterialCreate", {});
    b_ = CallNamed("game::MaterialCreate", {});
    for (int32_t p = 0; p < q; ++p) {
      for (uint32_t k = 0; k < 16; ++k) {
        // A quad record is 16 indices and a material word, 68 bytes; a triangle is 10 and one, 44
        // bytes.
        env().Store<u32>(Mesh(mesh).quads() + 68 * p + 4 * k, static_cast<uint32_t>(p) + k);
      }
      CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, static_cast<uint32_t>(p), a_});
    }
    for (int32_t p = 0; p < t; ++p) {
      for (uint32_t k = 0; k < 10; ++k) {
        // Triangle 0 takes points 10 to 19, ending on the last of the 20 points.
        env().Store<u32>(Mesh(mesh).tris() + 44 * p + 4 * k, 10 - static_cast<uint32_t>(p) + k);
      }
      CallNamed("game::PatchMeshSetTriPatchMaterial", {mesh, static_cast<uint32_t>(p), b_});
    }
    return mesh;
  }
  void Release(uint32_t mesh) {
    // With a geometry the release from 2 to 1 gives it up, and the geometry the last one.
    CallNamed("game::PatchMeshDestroy", {mesh});
    // MaterialCreate gave the test its own references, which outlast the mesh's and have to be
    // released separately.
    CallNamed("game::MaterialRelease", {a_});
    CallNamed("game::MaterialRelease", {b_});
  }
  // Passes the mesh in edi, as the routine's registration demands. The block belongs to no
  // geometry, so the caller has to free it.
  uint32_t PatchLists(uint32_t mesh) {
    ctx.edi = mesh;
    return CallSymbol(SymbolNamed("game::PatchMeshBuildPatchLists"), {}).eax;
  }
  uint32_t a_ = 0, b_ = 0;
};

TEST_F(PatchGeometry, PatchListsGroupPatchesByMaterialWithTrianglesPadded) {
  const uint32_t mesh = MixedMesh(2, 1, 0x1);
  const uint32_t block = PatchLists(mesh);
  ASSERT_NE(block, 0u);
  // 16 for the header, 2 * 12 for the entries and 3 * 32 for the patches.
  EXPECT_EQ(BlockSize(block), 136u);
  const game::PatchListData d = env()[Guest<game::PatchListData>{block}];
  EXPECT_EQ(u16{d.entry_count()}, 2);
  // Three patches of 16 indices, the triangle's padding included.
  EXPECT_EQ(u32{d.index_count()}, 48u);
  EXPECT_EQ(u32{d.entries_offset()}, 0u);
  const auto entry = [&](uint32_t m) {
    return env()[Guest<game::PatchListEntry>{block + 16 + 12 * m}];
  };
  // The indices start after the header and both entries: 16 + 24 = 40.
  EXPECT_EQ(u32{entry(0).indices()}, block + 40);
  EXPECT_EQ(u32{entry(0).index_count()}, 32u);
  EXPECT_EQ(u32{entry(0).material()}, a_);
  // The two quads of the first material take 64 bytes, so the triangle starts at 40 + 64.
  EXPECT_EQ(u32{entry(1).indices()}, block + 104);
  EXPECT_EQ(u32{entry(1).index_count()}, 16u);
  EXPECT_EQ(u32{entry(1).material()}, b_);
  // The last index of quad 1: its points run from 1 to 16.
  EXPECT_EQ(env().Load<u16>(block + 40 + 32 + 2 * 15), 16);
  EXPECT_EQ(env().Load<u16>(block + 104 + 2 * 9), 19);
  for (uint32_t k = 10; k < 16; ++k) EXPECT_EQ(env().Load<u16>(block + 104 + 2 * k), 0) << k;
  // Every block takes the next serial of the mesh module.
  const uint32_t again = PatchLists(mesh);
  // The cast lets the expected serial wrap from 65535 to 0 as the 16-bit field does.
  EXPECT_EQ(u16{env()[Guest<game::PatchListData>{again}].serial()},
            static_cast<uint16_t>(u16{d.serial()} + 1));
  // No geometry owns these two blocks, so releasing the mesh would not free them.
  for (uint32_t b : {block, again}) CallNamed("game::CrtFree", {b});
  Release(mesh);
}

TEST_F(PatchGeometry, FormatAndMaskTranslateToGeometryFlags) {
  const std::pair<uint32_t, uint32_t> formats[] = {
      {0x00020047, 0x0002001B}, {0x8, 0x5}, {0x10, 0x21}, {0x20, 0x41}, {0x0, 0x1}};
  // The single-bit formats check one translation each, on top of the 0x1 that even an empty format
  // yields.
  for (const auto& [format, flags] : formats) {
    EXPECT_EQ(CallNamed("game::PatchFormatToGeometryFlags", {format}), flags) << format;
  }
  // The low four bits stay, and bits 8, 9 and 15 (sets 0, 1 and 7) move to 4, 5 and 11, which
  // makes 0x83F.
  ctx.ecx = 0x0000830F;
  EXPECT_EQ(CallSymbol(SymbolNamed("game::PatchMaskToLockFlags"), {}).eax, 0x83Fu);
}

TEST_F(PatchGeometry, TheFirstUnlockBuildsEverythingAndMarksPatchKinds) {
  // The format asks for positions, normals and, in its upper half, one texture set.
  const uint32_t mesh = MixedMesh(1, 1, 0x00010003);
  const game::PatchMesh m = Mesh(mesh);
  for (uint32_t k = 0; k < 20; ++k) {
    SetPoint(m.positions(), k, static_cast<float>(k), 0, 0);
    SetPoint(m.normals(), k, 0, 0, 1);
    // A value that differs from both marks, 0 and 10000, so that copied and marked points can be
    // told apart.
    env().Store<f32>(m.texture_sets()[0] + 8 * k, 0.25f);
  }
  const uint32_t geometry = CallNamed("game::PatchMeshGetGeometry", {mesh});
  ASSERT_NE(geometry, 0u);
  // A second request has to return the stored geometry, not build another.
  EXPECT_EQ(CallNamed("game::PatchMeshGetGeometry", {mesh}), geometry);
  // One reference from the creation and one held by the geometry.
  EXPECT_EQ(s32{m.references()}, 2);
  EXPECT_EQ(u32{game::PatchGeometryDataOf(env(), geometry).mesh()}, mesh);
  // 0x13 is what format 0x3 translates to; 0x4 comes on top of it for a geometry with one texture
  // set.
  EXPECT_EQ(u32{Geo(geometry).format()} & 0xFF, 0x13u | 0x4u);
  EXPECT_EQ(s32{Geo(geometry).texture_set_count()}, 1);
  EXPECT_EQ(s32{Geo(geometry).vertex_count()}, 20);
  // No lock is needed before the first unlock, since a new mesh starts with its change bits set.
  EXPECT_EQ(CallNamed("game::PatchMeshUnlock", {mesh}), mesh);
  EXPECT_EQ(u32{m.changed()}, 0u);
  EXPECT_EQ(Point(Target(geometry).positions(), 19), (std::vector<float>{19, 0, 0}));
  EXPECT_EQ(Point(Target(geometry).normals(), 3), (std::vector<float>{0, 0, 1}));
  // The points run along x from 0 to 19, so the sphere's centre is at 9.5.
  EXPECT_FLOAT_EQ(f32{Target(geometry).centre_x()}, 9.5f);
  EXPECT_NE(u32{Geo(geometry).mesh_header()}, 0u);
  EXPECT_EQ(env()[Geo(geometry).materials()].count(), 2);
  const uint32_t set0 = Geo(geometry).texture_sets()[0];
  // Quad 0's point 5 is point 5; triangle 0's is point 15.
  EXPECT_EQ(env().Load<u32>(set0 + 8 * 5), 0u);
  EXPECT_EQ(env().Load<u32>(set0 + 8 * 15), Word(10000.0f));
  EXPECT_EQ(env().Load<u32>(set0 + 8 * 15 + 4), Word(10000.0f));
  // Point 4 is not number 5 of either patch and keeps the copied value.
  EXPECT_EQ(env().Load<f32>(set0 + 8 * 4), 0.25f);
  Release(mesh);
}

TEST_F(PatchGeometry, LaterUnlocksBringInOnlyWhatChanged) {
  const uint32_t mesh = MixedMesh(1, 1, 0x00010007);
  const game::PatchMesh m = Mesh(mesh);
  const uint32_t geometry = CallNamed("game::PatchMeshGetGeometry", {mesh});
  CallNamed("game::PatchMeshUnlock", {mesh});
  // The address is kept to show later that the lists were not rebuilt.
  const uint32_t lists = Geo(geometry).mesh_header();
  const uint32_t set0 = Geo(geometry).texture_sets()[0];
  // The position and the set 0 value change without their bits being raised, so the next unlock
  // must not bring them in.
  SetPoint(m.positions(), 0, 7, 7, 7);
  env().Store<u32>(m.colours() + 4 * 2, 0x11223344);
  env().Store<f32>(m.texture_sets()[0] + 8 * 15, 0.5f);
  // Written into the geometry itself: a copy would turn it into 0.5 and a marking into 10000, so
  // 3.0 survives only if neither runs.
  env().Store<f32>(set0 + 8 * 15, 3.0f);
  CallNamed("game::PatchMeshLock", {mesh, 0x8});
  CallNamed("game::PatchMeshUnlock", {mesh});
  // 0x8 is the colours bit, so the colour arrives while lists, positions and set 0 stay as they
  // were.
  EXPECT_EQ(env().Load<u32>(Geo(geometry).prelight() + 4 * 2), 0x11223344u);
  EXPECT_EQ(u32{Geo(geometry).mesh_header()}, lists);
  EXPECT_EQ(Point(Target(geometry).positions(), 0), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(env().Load<f32>(set0 + 8 * 15), 3.0f);
  // Set 0 copied, then the marks written over it.
  CallNamed("game::PatchMeshLock", {mesh, 0x100});
  CallNamed("game::PatchMeshUnlock", {mesh});
  EXPECT_EQ(env().Load<u32>(set0 + 8 * 15), Word(10000.0f));
  // Point 14 carries no mark, so it shows the plain copy of the mesh's zero.
  EXPECT_EQ(env().Load<f32>(set0 + 8 * 14), 0.0f);
  // Bits above 15 rebuild nothing and are cleared.
  CallNamed("game::PatchMeshLock", {mesh, 0x10000});
  CallNamed("game::PatchMeshUnlock", {mesh});
  EXPECT_EQ(u32{m.changed()}, 0u);
  // Still the old position: clearing the bits must not bring in the edit made earlier.
  EXPECT_EQ(Point(Target(geometry).positions(), 0), (std::vector<float>{0, 0, 0}));
  Release(mesh);
}

TEST_F(PatchGeometry, AnUnlockWithoutAGeometryKeepsTheChangesForTheNextOne) {
  const uint32_t mesh = MixedMesh(1, 0, 0x1);
  SetPoint(Mesh(mesh).positions(), 3, 1, 2, 3);
  // Makes the geometry's creation fail, so the unlock has nothing to copy into.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PatchMeshUnlock", {mesh}), mesh);
  TakeError();
  EXPECT_EQ(u32{Mesh(mesh).geometry()}, 0u);
  // All 16 bits a new mesh starts with are still pending.
  EXPECT_EQ(u32{Mesh(mesh).changed()}, 0xFFFFu);
  // Only the creator's reference: a geometry that was not made takes none.
  EXPECT_EQ(s32{Mesh(mesh).references()}, 1);
  // Repeated without a lock, so the positions and lists can arrive only through the bits that were
  // kept.
  CallNamed("game::PatchMeshUnlock", {mesh});
  const uint32_t geometry = Mesh(mesh).geometry();
  ASSERT_NE(geometry, 0u);
  EXPECT_EQ(Point(Target(geometry).positions(), 3), (std::vector<float>{1, 2, 3}));
  EXPECT_NE(u32{Geo(geometry).mesh_header()}, 0u);
  Release(mesh);
}

// Four pairs of points cover the cases: close with a small turn, close with a right angle, just
// too far apart, and coincident with opposite normals.
TEST_F(PatchGeometry, SmoothingAveragesCoincidentPointsThatTurnLittle) {
  const uint32_t mesh = CallNamed("game::PatchMeshCreate", {0, 0, 8, 0x43});
  const game::PatchMesh m = Mesh(mesh);
  // (1, 0, 0) and (r, r, 0) are 45 degrees apart. Their cosine of about 0.707 passes the limit of
  // 0.5.
  const float r = std::sqrt(0.5f);
  SetPoint(m.positions(), 0, 1, 1, 1);
  SetPoint(m.positions(), 1, 1.00005f, 1.00005f, 1.00005f);
  SetPoint(m.normals(), 0, 1, 0, 0);
  SetPoint(m.normals(), 1, r, r, 0);
  SetPoint(m.positions(), 2, 0, 5, 0);
  // Exactly the tolerance away, on one axis.
  SetPoint(m.positions(), 3, kTol, 5, 0);
  SetPoint(m.normals(), 2, 2, 0, 0);
  // Perpendicular to point 2's normal: the cosine is 0 and fails the limit although the positions
  // match.
  SetPoint(m.normals(), 3, 0, 2, 0);
  SetPoint(m.positions(), 4, 0, 9, 0);
  // Just over the tolerance of 0.0001, so the points do not count as coincident.
  SetPoint(m.positions(), 5, 0.00011f, 9, 0);
  SetPoint(m.normals(), 4, 3, 0, 0);
  SetPoint(m.normals(), 5, 0, 3, 0);
  SetPoint(m.positions(), 6, 0, 0, 9);
  SetPoint(m.positions(), 7, 0, 0, 9);
  SetPoint(m.normals(), 6, 0, 0, 1);
  SetPoint(m.normals(), 7, 0, 0, -1);
  const uint32_t out = Allocate(96);
  // Fills the output with a value that no result has, so a normal left unwritten would show.
  for (uint32_t k = 0; k < 8; ++k) SetPoint(out, k, 9, 9, 9);
  EXPECT_EQ(CallNamed("game::PatchMeshSmoothNormals",
                      {mesh, Word(kTol), Word(0.5f), u32{m.normals()}, out}),
            mesh);
  // The length of the sum (1 + r, r, 0), about 1.848, which makes the shared normal about (0.924,
  // 0.383, 0).
  const float len = std::sqrt((1 + r) * (1 + r) + r * r);
  for (uint32_t k : {0u, 1u}) {
    const std::vector<float> n = Point(out, k);
    EXPECT_NEAR(n[0], (1 + r) / len, 1e-6) << k;
    EXPECT_NEAR(n[1], r / len, 1e-6) << k;
  }
  // Points 2 and 3 have a neighbour in position, so their normals are rescaled from length 2 to 1
  // even though nothing was added to them.
  EXPECT_EQ(Point(out, 2), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(Point(out, 3), (std::vector<float>{0, 1, 0}));
  // Points 4 and 5 have no neighbour and keep their length of 3.
  EXPECT_EQ(Point(out, 4), (std::vector<float>{3, 0, 0}));
  EXPECT_EQ(Point(out, 5), (std::vector<float>{0, 3, 0}));
  // Opposite normals pass no cosine test: each sums to itself.
  EXPECT_EQ(Point(out, 6), (std::vector<float>{0, 0, 1}));
  // Without lists the normals go through unsmoothed.
  const uint32_t live = LiveBlocks();
  FailAllocation(1);
  CallNamed("game::PatchMeshSmoothNormals", {mesh, Word(kTol), Word(0.5f), u32{m.normals()}, out});
  // The input normal comes through as it is, and the block count below shows that the failed run
  // left nothing allocated.
  EXPECT_EQ(Point(out, 1), (std::vector<float>{r, r, 0}));
  EXPECT_EQ(LiveBlocks(), live);
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchGeometry, ASumTooShortLeavesTheNormalAndListsGrowByEight) {
  const uint32_t mesh = CallNamed("game::PatchMeshCreate", {0, 0, 2, 0x3});
  const game::PatchMesh m = Mesh(mesh);
  // The positions are left as created, so both points coincide.
  SetPoint(m.normals(), 0, 0, 0, 1);
  SetPoint(m.normals(), 1, 0, 0, -1);
  // A cosine test that everything passes: the two opposite normals cancel.
  CallNamed("game::PatchMeshSmoothNormals", {mesh, Word(kTol), Word(-2.0f), 0, 0});
  // The sum is (0, 0, 0), which has no direction, so the original normals have to remain.
  EXPECT_EQ(Point(m.normals(), 0), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Point(m.normals(), 1), (std::vector<float>{0, 0, -1}));
  ctx.eax = 1;
  const uint32_t lists = CallSymbol(SymbolNamed("game::IndexListsCreate"), {}).eax;
  for (uint32_t v = 0; v < 9; ++v) {
    // The register arguments are set again before each call because eax also carries the result
    // back.
    ctx.eax = 0;
    EXPECT_EQ(CallSymbol(SymbolNamed("game::IndexListAppend"), {lists, 100 + v}).eax, lists);
  }
  const game::IndexList l = env()[Guest<game::IndexList>{lists}];
  EXPECT_EQ(s32{l.count()}, 9);
  // The ninth entry no longer fits in eight, so the capacity goes up to 16.
  EXPECT_EQ(s32{l.capacity()}, 16);
  // Entries are 16-bit, and the first eight have to survive the growth in order.
  for (uint32_t v = 0; v < 9; ++v) EXPECT_EQ(env().Load<u16>(l.entries() + 2 * v), 100 + v);
  const uint32_t live = LiveBlocks();
  ctx.eax = 1;
  EXPECT_EQ(CallSymbol(SymbolNamed("game::IndexListsFree"), {lists}).eax, 1u);
  // Two blocks go: the lists themselves and the entries of the one list that was filled.
  EXPECT_EQ(LiveBlocks(), live - 2);
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchGeometry, ASmoothingFormatTakesTheGeometrysNormalsFromTheSmoothing) {
  // Bit 0x40 of the format asks for smoothing, and the upper half for two texture sets.
  const uint32_t mesh = MixedMesh(1, 0, 0x00020047);
  const game::PatchMesh m = Mesh(mesh);
  for (uint32_t k = 0; k < 20; ++k) {
    SetPoint(m.positions(), k, static_cast<float>(k), 0, 0);
    SetPoint(m.normals(), k, 0, 0, 2);
  }
  // Moves point 1 onto point 0. Their normals (0, 2, 2) and (0, 0, 2) are 45 degrees apart and so
  // are averaged.
  SetPoint(m.positions(), 1, 0, 0, 0);
  SetPoint(m.normals(), 1, 0, 2, 2);
  // The unlock creates the geometry by itself; no request came before it.
  CallNamed("game::PatchMeshUnlock", {mesh});
  const uint32_t geometry = m.geometry();
  // 0x1B is the translation of 0x47. With two texture sets 0x80 joins it, where a single set gives
  // 0x4.
  EXPECT_EQ(u32{Geo(geometry).format()} & 0xFF, 0x1Bu | 0x80u);
  EXPECT_EQ(s32{Geo(geometry).texture_set_count()}, 2);
  const std::vector<float> n = Point(Target(geometry).normals(), 0);
  // The normals are summed at their own lengths: (0, 2, 4) has length sqrt(20), so y is about
  // 0.447.
  EXPECT_NEAR(n[1], 2 / std::sqrt(2.0f * 2 + 4 * 4), 1e-6);
  // Point 5 has no coincident neighbour and keeps its length of 2.
  EXPECT_EQ(Point(Target(geometry).normals(), 5), (std::vector<float>{0, 0, 2}));
  Release(mesh);
}

TEST_F(PatchGeometry, ThePipelineHasOnePatchNodeAndItsSetUpTakesThePartNodesWord) {
  // Only index 0 names a pipeline; the others get 0.
  EXPECT_EQ(CallNamed("game::PatchGetPipeline", {0}), pipeline_answer);
  for (uint32_t i : {1u, 2u, 3u}) EXPECT_EQ(CallNamed("game::PatchGetPipeline", {i}), 0u);
  EXPECT_EQ(CallNamed("game::PatchNodeDefinition", {}), 0x2DFD78u);
  const Guest<game::Pipeline> made = PlantRecord<game::Pipeline>();
  // The fourth word is the one the set-up is expected to take over.
  const uint32_t part_data = PlantWords({0, 0, 0, 0x5150});
  const Guest<game::PipelineNode> part_node = PlantRecord<game::PipelineNode>();
  env()[part_node].private_table() = part_data;
  uint32_t added_definition = 0;
  // Captured by reference, so the test can change what the faked search finds between two set-ups.
  uint32_t found_node = 0;
  const auto identity = [](u32 x) { return x; };
  FakeAt<u32()>(SymbolNamed("game::PipelineCreate"), [this] { return pipeline_answer; });
  const testing::Fake<u32(u32)> open(SymbolNamed("game::PipelineOpenForEdit"), identity);
  // (pipeline, first output, definition, end)
  const testing::Fake<u32(u32, u32, u32, u32)> add_nodes(
      SymbolNamed("game::PipelineAddNodes"), [&added_definition](u32 pipeline, u32, u32 d, u32) {
        // Records the third argument, to check which node definition the builder adds.
        added_definition = d;
        return pipeline;
      });
  const testing::Fake<u32(u32)> build(SymbolNamed("game::PipelineBuild"), identity);
  const testing::Fake<u32(u32, u32, u32, u32)> find_node(
      SymbolNamed("game::PipelineFindNode"),
      [&found_node](u32, u32, u32, u32) { return found_node; });
  // The faked creation reads this at call time, so the builder receives the planted record.
  pipeline_answer = made.address;
  // The fixture's fake sits at the builder's entry.
  Env g = env();
  EXPECT_EQ(game::PatchPipelineBuild(g), made.address);
  EXPECT_EQ(u32{env()[made].owner()}, 0x123u);
  EXPECT_EQ(u32{env()[made].creator_word()}, 1u);
  EXPECT_EQ(added_definition, 0x2DFD78u);
  // A null node is refused with 0.
  EXPECT_EQ(CallNamed("game::PatchNodeSetUp", {0}), 0u);
  // Filled with sevens so that each of the four words has to be written to pass.
  const uint32_t data = PlantWords({7, 7, 7, 7});
  const Guest<game::PipelineNode> node = PlantRecord<game::PipelineNode>();
  env()[node].private_table() = data;
  found_node = 0;
  // With no part node found the set-up still succeeds, and the fourth word becomes 0.
  EXPECT_EQ(CallNamed("game::PatchNodeSetUp", {node.address}), 1u);
  EXPECT_EQ((std::vector<uint32_t>{env().Load<u32>(data), env().Load<u32>(data + 4),
                                   env().Load<u32>(data + 8), env().Load<u32>(data + 12)}),
            (std::vector<uint32_t>{1, 0, 0, 0}));
  // Now the search finds the part node, and its fourth word 0x5150 replaces the 0.
  found_node = part_node.address;
  CallNamed("game::PatchNodeSetUp", {node.address});
  EXPECT_EQ(env().Load<u32>(data + 12), 0x5150u);
}

}  // namespace
}  // namespace qv::patch_geometry_test
