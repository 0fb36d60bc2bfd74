/*
 * Drives the packet-side instances of model parts and world sectors from planted mesh headers,
 * geometries and a camera, and checks the blocks and packets that come out. Some tests call the
 * mesh build or the size computation directly; the others run a node body in a small rig and read
 * the captured packets from seen. The fixture's helpers share one layout: a serial at byte 24 of a
 * block, mesh records of 28 bytes from byte 28, then vertices of 36 bytes, then 16-bit indices.
 * Geometries and materials made through the helpers are remembered, so that teardown can detach
 * the planted headers before anything is released.
 */
#include "engine/worlds/packet_instances.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/core/resource_arena.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/packet_records.h"
#include "engine/worlds/world_records.h"

namespace qv::packet_instances_test {
namespace {

using testing::kDefaultNormal;
using testing::PlantedDrawMesh;

// One mesh record as read back from a built block. The indices count from the mesh's own first
// vertex, so the planted strip 4 5 5 6 7 reads as first vertex 4, four vertices and the indices 1
// 2 3.
struct MeshSeen {
  uint32_t first_vertex;  // in vertices from the vertex area
  uint32_t vertex_count;
  std::vector<uint16_t> indices;
  friend bool operator==(const MeshSeen&, const MeshSeen&) = default;
};

// Rows right, up, at and position (the flag word after right is planted apart).
constexpr float kCamera[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -6, 7, 0};

// The rows of a row-vector matrix a (object to world) followed by the camera's (world to
// camera): a point goes through a, then through the camera.
std::array<float, 12> ThroughCamera(const std::array<float, 12>& a) {
  // The three axis rows are directions and are just turned, while row 3 is a position and also
  // takes the camera's own position row. With kCamera a position (1, 2, 3) becomes (5 + 3, -6 + 2,
  // 7 - 1) = (8, -4, 6).
  std::array<float, 12> out{};
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t k = 0; k < 3; ++k) {
      float v = r == 3 ? kCamera[12 + k] : 0.0f;
      for (uint32_t j = 0; j < 3; ++j) v += a[3 * r + j] * kCamera[4 * j + k];
      out[3 * r + k] = v;
    }
  }
  return out;
}

// Fixture of all the tests here: it adds a planted current camera, builders for parts and
// materials, and readers for the instance a run leaves behind.
class PacketInstances : public testing::DeviceDrawFixture {
 protected:
  void SetUp() override {
    DeviceDrawFixture::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so it has to be asked
    // for here before the half-made fixture is used.
    if (HasFatalFailure()) return;
    // The camera's matrix: a quarter turn about y and a move, which neither commutes with the
    // part frame's move nor leaves it alone, so that a part's object-to-camera matrix shows the
    // order it was combined in.
    camera = Allocate(96);
    for (uint32_t i = 0; i < 96; i += 4) env().Store<u32>(camera + i, 0);
    for (uint32_t w = 0; w < 16; ++w) env().Store<f32>(camera + 32 + 4 * w, kCamera[w]);
    // The flag word shares the row of right, as its fourth word. It goes in after the loop above,
    // which would otherwise overwrite it with kCamera's 0.
    env().Store<u32>(camera + 32 + 12, game::kMatrixOrthonormal);
    env().Store<u32>(game::kCurrentCamera, camera);
  }

  // Runs the mesh build alone on a hand-laid block and reads the records back. No vertices are
  // filled in: the vertex count just sets where the index area starts, and the addresses in each
  // record are turned back into vertex numbers.
  std::vector<MeshSeen> Build(uint32_t kind, const std::vector<PlantedDrawMesh>& meshes,
                              uint32_t vertices) {
    const uint32_t header = PlantHeader(kind, 1, meshes);
    const uint32_t n = static_cast<uint32_t>(meshes.size());
    // The same layout as a real instance, with room for 64 triangles of three 2-byte indices. The
    // largest case here writes 12 indices, so a new case has plenty of room but must stay below
    // 192.
    const uint32_t block = Allocate(28 + 28 * n + 36 * vertices + 6 * 64);
    const uint32_t first_mesh = block + 28;
    const uint32_t vertex_area = first_mesh + 28 * n;
    const uint32_t index_area = vertex_area + 36 * vertices;
    CallNamed("game::PacketBuildMeshes", {header, block, first_mesh, index_area});
    std::vector<MeshSeen> out;
    // Where the next mesh's indices must start. Meshes follow each other without padding, and one
    // that makes no triangle moves nothing: after a sequential strip of five (9 indices, 18 bytes)
    // and a strip of two, the third mesh starts at byte 18.
    uint32_t next = index_area;
    for (uint32_t m = 0; m < n; ++m) {
      const game::PacketMesh pm = env()[Guest<game::PacketMesh>{first_mesh + 28 * m}];
      EXPECT_EQ(pm.stride(), 36u);
      EXPECT_EQ(pm.material(), meshes[m].material);
      // The record points back to its mesh in the header, whose 12-byte entries start after 16
      // bytes.
      EXPECT_EQ(pm.source(), header + 16 + 12 * m);
      EXPECT_EQ(pm.indices(), next) << "mesh after mesh";
      MeshSeen s{(pm.first_vertex() - vertex_area) / 36, pm.vertex_count(), {}};
      for (uint32_t i = 0; i < pm.index_count(); ++i)
        s.indices.push_back(env().Load<u16>(pm.indices() + 2 * i));
      next += 2 * pm.index_count();
      out.push_back(s);
    }
    return out;
  }

  // A part of a geometry of `vertices` vertices (positions 100 t + i) whose mesh header is
  // planted.
  uint32_t PartOf(uint32_t format, uint32_t vertices, uint32_t header, int32_t targets = 1) {
    // The geometry comes with one morph target, so the call below asks for targets - 1 more.
    const uint32_t geometry = CallNamed("game::GeometryCreate", {vertices, 1, format});
    if (targets > 1)
      CallNamed("game::GeometryAddMorphTargets", {geometry, static_cast<uint32_t>(targets - 1)});
    const game::Geometry geo = game::GeometryAt(env(), geometry);
    for (int32_t t = 0; t < targets; ++t) {
      const game::MorphTarget target = env()[geo.TargetAt(static_cast<uint32_t>(t))];
      // The counter runs over floats, not vertices: vertex 1's x is i = 3, which makes it 3 in
      // target 0 and 203 in target 2. The normals are the same in each target, so they tell
      // whether normals were copied but not from which target.
      for (uint32_t i = 0; i < 3 * vertices; ++i) {
        env().Store<f32>(target.positions() + 4 * i, static_cast<float>(100 * t) + i);
        if (target.normals() != 0) env().Store<f32>(target.normals() + 4 * i, 0.5f + i);
      }
    }
    // Two floats a vertex, so vertex v has u = 0.25 * 2v = 0.5v.
    if ((format & game::kFormatOneTextureSet) != 0) {
      for (uint32_t i = 0; i < 2 * vertices; ++i)
        env().Store<f32>(geo.texture_sets()[0] + 4 * i, 0.25f * i);
    }
    if ((format & game::kFormatPrelight) != 0) {
      for (uint32_t i = 0; i < vertices; ++i)
        env().Store<u32>(geo.prelight() + 4 * i, 0x44332211 + i);
    }
    // The planted header is borrowed; the geometry is remembered so that TearDown can take it off
    // again.
    geo.mesh_header() = header;
    geometries.push_back(geometry);
    return Part(geometry);
  }
  // Hides the fixture's function of the same name to set the material's pipeline as well and to
  // keep the material for release in TearDown. The pipeline is stored as a bare value.
  uint32_t Material(uint32_t colour, uint32_t pipeline = 0) {
    const uint32_t m = DeviceDrawFixture::Material(colour);
    env()[Guest<game::Material>{m}].pipeline() = pipeline;
    materials.push_back(m);
    return m;
  }
  // The order matters: the headers are detached and the materials released while the fixture is
  // still whole, and the base teardown comes last.
  void TearDown() override {
    // The planted headers are the test's, not the geometries'.
    for (uint32_t g : geometries) game::GeometryAt(env(), g).mesh_header() = 0;
    for (uint32_t m : materials) CallNamed("game::MaterialRelease", {m});
    DeviceDrawFixture::TearDown();
  }
  // Runs the part node once in a fresh rig. Clearing seen first makes it hold the packets of this
  // run alone, which tests that run a part several times rely on.
  uint32_t RunPart(uint32_t part) {
    const Rig rig =
        MakeRig(game::kPartPacketInstanceNodeDefinitionRecord, "game::PartPacketInstanceNodeBody");
    seen.clear();
    return Run(rig, part);
  }
  // The instance hangs from the geometry when there is one morph target, and from the part when
  // there are more, because the blended vertices then depend on the part's own targets, rate and
  // position. Gives 0 when no block was made.
  uint32_t InstanceOf(uint32_t part) {
    const game::Geometry geo =
        game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry());
    return s32{geo.morph_target_count()} == 1 ? u32{geo.resource()}
                                              : u32{env()[Guest<game::ModelPart>{part}].resource()};
  }
  // Reads the float at byte `at` of a vertex in the instance: 0 for the position, 12 for the
  // normal, 28 for the texture coordinates. With one mesh, vertex 1's normal x is at 28 + 28 + 36
  // + 12 = 104 bytes from the block. The part must have an instance.
  float VertexFloat(uint32_t part, uint32_t vertex, uint32_t at) {
    const uint32_t block = InstanceOf(part);
    const uint32_t meshes =
        env()[Guest<game::MeshHeader>{
                  game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry())
                      .mesh_header()}]
            .mesh_count();
    return env().Load<f32>(block + 28 + 28 * meshes + 36 * vertex + at);
  }

  uint32_t camera = 0;
  std::vector<uint32_t> materials;
};

// Kind bit 1 makes the meshes strips and 0x100 makes them sequential. A strip's odd triangles swap
// their first two corners to keep the winding, so 2 3 4 5 gives 0 1 2 and then 2 1 3. Sequential
// meshes ignore the planted index values, hence the 9s: their lengths alone count, and each mesh
// starts where the one before ended.
TEST_F(PacketInstances, PacketBuildMeshesRebasesIndexedMeshesAndListsStrips) {
  const uint32_t m = 0x1234;
  const struct {
    const char* name;
    uint32_t kind;
    std::vector<PlantedDrawMesh> meshes;
    std::vector<MeshSeen> expected;
  } cases[] = {
      {"indexed strip: degenerate triangles dropped",
       1,
       {{{4, 5, 5, 6, 7}, m}},
       {{4, 4, {1, 2, 3}}}},
      {"indexed strip: odd triangles turned", 1, {{{2, 3, 4, 5}, m}}, {{2, 4, {0, 1, 2, 2, 1, 3}}}},
      {"indexed list",
       0,
       {{{3, 4, 5, 5, 4, 6}, m}, {{0, 1, 2}, m}},
       {{3, 4, {0, 1, 2, 2, 1, 3}}, {0, 3, {0, 1, 2}}}},
      {"indexed strip of two indices makes no triangle", 1, {{{7, 8}, m}}, {{7, 2, {}}}},
      {"sequential strips and lists",
       0x101,
       {{{9, 9, 9, 9, 9}, m}, {{9, 9}, m}, {{9, 9, 9}, m}},
       {{0, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}}, {5, 2, {}}, {7, 3, {0, 1, 2}}}},
      {"sequential lists",
       0x100,
       {{{9, 9, 9}, m}, {{9, 9, 9}, m}},
       {{0, 3, {0, 1, 2}}, {3, 3, {0, 1, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.kind, c.meshes, 16), c.expected);
  }
}

// The sums are written as serial, mesh records, vertices and indices. A strip of n indices counts
// n - 2 triangles, taken mesh by mesh: strips of 2 and 5 give 0 and 3, so 18 bytes. A one-index
// strip must count as none and not as minus one.
TEST_F(PacketInstances, PacketInstanceSizeCountsStripTrianglesOfEachMesh) {
  const std::vector<uint16_t> thirty(30, 0);
  const struct {
    const char* name;
    uint32_t kind;
    std::vector<PlantedDrawMesh> meshes;
    uint32_t vertices, size;
  } cases[] = {
      {"three lists of 30 over 40 vertices",
       0,
       {{thirty}, {thirty}, {thirty}},
       40,
       4 + 84 + 1440 + 180},
      {"strips: a two-index strip adds nothing",
       1,
       {{{1, 2}}, {{1, 2, 3, 4, 5}}},
       8,
       4 + 56 + 288 + 18},
      {"one-index strip", 1, {{{1}}}, 2, 4 + 28 + 72},
  };
  for (const auto& c : cases) {
    const uint32_t header = PlantHeader(c.kind, 1, c.meshes);
    EXPECT_EQ(game::PacketInstanceSize(env(), Guest<game::MeshHeader>{header}, c.vertices), c.size)
        << c.name;
  }
  // The part node's block for the first case.
  const uint32_t material = Material(0xFF000000);
  // Real indices 0 to 29 take the place of the zeros above, since this header is also built and
  // drawn. The size is the same 1708 bytes because it rests on the counts.
  const std::vector<uint16_t> indices = [] {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < 30; ++i) v.push_back(i);
    return v;
  }();
  const uint32_t header =
      PlantHeader(0, 3, {{indices, material}, {indices, material}, {indices, material}});
  const uint32_t part = PartOf(0, 40, header);
  EXPECT_EQ(RunPart(part), 1u);
  EXPECT_EQ(env()[Guest<game::ResourceArenaBlock>{InstanceOf(part)}].size(), 1708u);
  EXPECT_EQ(seen.size(), 3u);
}

// The size must cover what the build writes and also what the header's total calls for. Sequential
// lists are copied whole, so 4 indices take 8 bytes. Indexed lists write whole triangles: 4 and 5
// indices write one each, but their total of 9 makes three, so 18 bytes are kept where 12 are
// written. Where counts or vertex ranges disagree the size is 0.
TEST_F(PacketInstances,
       PacketInstanceSizeCoversWhatTheBuildWritesAndTheHeaderCountsAndRefusesWhatDisagrees) {
  const struct {
    const char* name;
    uint32_t kind;
    std::vector<PlantedDrawMesh> meshes;
    uint32_t vertices;
    int32_t total_change;  // to the meshes' sum, in the header's total
    uint32_t size;
  } cases[] = {
      {"a sequential list writes all its indices", 0x100, {{{9, 9, 9, 9}}}, 4, 0, 4 + 28 + 144 + 8},
      {"sequential lists of 4 and 5",
       0x100,
       {{{9, 9, 9, 9}}, {{9, 9, 9, 9, 9}}},
       9,
       0,
       4 + 56 + 324 + 18},
      {"an indexed list of 4 writes one triangle", 0, {{{0, 1, 2, 3}}}, 4, 0, 4 + 28 + 144 + 6},
      {"indexed lists of 4 and 5: two triangles written, the header's three kept",
       0,
       {{{0, 1, 2, 3}}, {{0, 1, 2, 3, 4}}},
       5,
       0,
       4 + 56 + 180 + 18},
      {"a total past the meshes'", 0, {{{0, 1, 2}}}, 3, 3, 0},
      {"meshes past the total", 0x100, {{{9, 9, 9}}, {{9, 9, 9}}}, 6, -3, 0},
      {"sequential meshes past the vertices", 0x100, {{{9, 9, 9}}, {{9, 9, 9}}}, 5, 0, 0},
      {"an index at the vertex count", 0, {{{0, 1, 4}}}, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t header = PlantHeader(c.kind, 1, c.meshes);
    const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
    // The cast lets a negative change wrap in unsigned arithmetic: a sum of 6 with a change of -3
    // ends as 3.
    h.total_indices() = h.total_indices() + static_cast<uint32_t>(c.total_change);
    EXPECT_EQ(game::PacketInstanceSize(env(), Guest<game::MeshHeader>{header}, c.vertices), c.size);
  }
  // Under the part node: every mesh's indices lie inside its block, and a header refused
  // makes no block and draws nothing.
  const uint32_t material = Material(0xFF000000);
  const uint32_t header =
      PlantHeader(0x100, 1, {{{9, 9, 9, 9}, material}, {{9, 9, 9, 9, 9}, material}});
  const uint32_t part = PartOf(0, 9, header);
  ASSERT_EQ(RunPart(part), 1u);
  EXPECT_EQ(seen.size(), 2u);
  const uint32_t block = InstanceOf(part);
  ASSERT_NE(block, 0u);
  // The block's size leaves out its arena header, so that is added to find the end. Here the size
  // is 4 + 56 + 324 + 18 = 402; the indices start at byte 408 and take 8 and 10 bytes, ending at
  // 426, exactly where the block does.
  const uint32_t end = block + game::ResourceArenaBlock::kSize +
                       env()[Guest<game::ResourceArenaBlock>{block}].size();
  for (uint32_t m = 0; m < 2; ++m) {
    const game::PacketMesh pm = env()[Guest<game::PacketMesh>{block + 28 + 28 * m}];
    EXPECT_EQ(pm.index_count(), m == 0 ? 4u : 5u);
    EXPECT_LE(pm.indices() + 2 * pm.index_count(), end) << m;
  }
  // Indexed lists of 4 and 5: the block keeps the header's three triangles.
  const uint32_t indexed =
      PlantHeader(0, 3, {{{0, 1, 2, 3}, material}, {{0, 1, 2, 3, 4}, material}});
  const uint32_t indexed_part = PartOf(0, 5, indexed);
  ASSERT_EQ(RunPart(indexed_part), 1u);
  ASSERT_NE(InstanceOf(indexed_part), 0u);
  EXPECT_EQ(env()[Guest<game::ResourceArenaBlock>{InstanceOf(indexed_part)}].size(),
            4u + 56 + 180 + 18);
  EXPECT_EQ(seen.size(), 2u);
  // The meshes hold 6 indices and the total is then set to 3. The node still returns 1 for a
  // refused header, so failure shows in the missing packets and the missing instance, not in the
  // result.
  const uint32_t refused = PlantHeader(0x100, 2, {{{9, 9, 9}, material}, {{9, 9, 9}, material}});
  env()[Guest<game::MeshHeader>{refused}].total_indices() = 3;
  const uint32_t refused_part = PartOf(0, 6, refused);
  EXPECT_EQ(RunPart(refused_part), 1u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(InstanceOf(refused_part), 0u);
}

// Three targets put vertex 1's x at 3, 103 and 203, so the x names the target used. Rate 0.5 times
// position 0.5 is a blend of a quarter: 3 + 0.25 * (203 - 3) = 53. An index of 3 or more on either
// side falls back to target 0, even when the other index is valid.
TEST_F(PacketInstances, PartPacketMorphVerticesPicksOrBlendsTargets) {
  const struct {
    const char* name;
    uint16_t a, b;
    uint32_t format;
    float position;  // vertex 1's x
    float normal;    // vertex 1's normal x
  } cases[] = {
      {"equal indices: that target alone", 2, 2, game::kFormatNormals, 203, 3.5f},
      {"first out of range: target 0", 3, 1, game::kFormatNormals, 3, 3.5f},
      {"second out of range: target 0", 1, 7, game::kFormatNormals, 3, 3.5f},
      {"blended a quarter of the way", 0, 2, game::kFormatNormals, 53, 3.5f},
      {"without normals: the default normal", 0, 2, 0, 53, kDefaultNormal[0]},
      {"alone without normals", 1, 1, 0, 103, kDefaultNormal[0]},
  };
  for (const auto& c : cases) {
    const uint32_t header = PlantHeader(0, 1, {{{0, 1, 2}, Material(0xFF000000)}});
    const uint32_t part = PartOf(c.format, 3, header, 3);
    const game::ModelPart p = env()[Guest<game::ModelPart>{part}];
    p.first_target() = c.a;
    p.second_target() = c.b;
    p.rate() = 0.5f;
    p.position() = 0.5f;
    // The same part runs on each pass. Without the stale flag set at the end, a later pass would
    // find the kept instance and check the vertices of the pass before.
    ForEachPrecision([&] {
      ASSERT_EQ(RunPart(part), 1u);
      EXPECT_FLOAT_EQ(VertexFloat(part, 1, 0), c.position) << c.name;
      EXPECT_FLOAT_EQ(VertexFloat(part, 1, 12), c.normal) << c.name;
      // Vertex 2's y and z show that the whole default normal is written, and for more than one
      // vertex.
      if ((c.format & game::kFormatNormals) == 0) {
        EXPECT_EQ(VertexFloat(part, 2, 16), kDefaultNormal[1]) << c.name;
        EXPECT_EQ(VertexFloat(part, 2, 20), kDefaultNormal[2]) << c.name;
      }
      p.morph_flags() = p.morph_flags() | game::kMorphInstanceStale;  // refill the next time
    });
  }
}

TEST_F(PacketInstances, PartPacketInstanceNodeBodySendsOnePacketPerMesh) {
  const uint32_t own = 0x4242;
  const uint32_t a = Material(0x80402010), b = Material(0xFF0000FF, own);
  const uint32_t texture = Allocate(88);
  env().Store<u32>(texture, 0xABCD);
  env().Store<u32>(texture + 80, 0x00003201);  // filter 1, U 2, V 3
  env()[Guest<game::Material>{b}].texture() = texture;
  // The empty mesh sits in the middle so that the packets and the mesh records fall out of step:
  // the second packet belongs to record 2, and the vertices start after three records, not two.
  const uint32_t header = PlantHeader(0, 5, {{{0, 1, 2}, a}, {}, {{3, 2, 1, 1, 2, 3}, b}});
  const uint32_t format = game::kFormatOneTextureSet | game::kFormatPrelight | game::kFormatLit;
  const uint32_t part = PartOf(format, 4, header);
  // A lock left over from before the first build. Building fills everything, and the flags must
  // read 0 afterwards.
  game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry()).lock() = 0x7F;
  ASSERT_EQ(RunPart(part), 1u);
  ASSERT_EQ(seen.size(), 2u) << "the empty mesh is passed over";
  const uint32_t block = InstanceOf(part);
  EXPECT_EQ(env().Load<u32>(block + 24), 5u) << "the header's serial";
  EXPECT_EQ(game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry()).lock(), 0u);
  const uint32_t frame_matrix = CallNamed(
      "game::FrameGetWorldMatrix", {env()[Guest<game::ModelPart>{part}].frame().Get().address});
  const struct {
    uint32_t material, pipeline, triangles, vertices, first_vertex;
    float ambient, diffuse;
    uint32_t colour;
    bool alpha_blend, textured;
  } expected[] = {
      {a, 0, 1, 3, 0, 0.25f, 0.5f, 0x80402010, true, false},
      {b, own, 2, 3, 1, 0.25f, 0.5f, 0xFF0000FF, false, true},
  };
  // The matrix in memory has four words a row; the fourth is not a coordinate and is dropped here.
  std::array<float, 12> frame_rows{};
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t k = 0; k < 3; ++k)
      frame_rows[3 * r + k] = env().Load<f32>(frame_matrix + 16 * r + 4 * k);
  ASSERT_NE(frame_rows[9] + frame_rows[10] + frame_rows[11], 0.0f) << "the part's frame moves it";
  const std::array<float, 12> to_camera = ThroughCamera(frame_rows);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const testing::SeenPacket& p = seen[i];
    const testing::ClusterCopy& object = p[0];
    ASSERT_EQ(object.used, 1u);
    ASSERT_EQ(object.stride, 208u);
    EXPECT_EQ(object.Word(0), format);
    EXPECT_EQ(object.Word(4), expected[i].material);
    for (uint32_t w = 0; w < 64; w += 4) {
      // Skips the fourth word of each row, for which the expected twelve floats have no entry. The
      // index below maps w = 36 to row 2, column 1, entry 7.
      if (w % 16 == 12) continue;
      EXPECT_EQ(object.Word(16 + w), env().Load<u32>(frame_matrix + w)) << "object matrix " << w;
      EXPECT_FLOAT_EQ(object.Float(80 + w), to_camera[3 * (w / 16) + w % 16 / 4])
          << "to camera " << w;
    }
    EXPECT_EQ(object.Float(144), expected[i].ambient);
    EXPECT_EQ(object.Float(152), expected[i].diffuse);
    EXPECT_EQ(object.Word(156), expected[i].textured ? texture : 0u);
    EXPECT_EQ(object.Word(160), expected[i].colour);
    EXPECT_EQ(object.Word(164), expected[i].pipeline);
    EXPECT_EQ(object.Word(168), 3u);
    EXPECT_EQ(object.Word(172), expected[i].triangles);
    EXPECT_EQ(object.Word(176), expected[i].vertices);
    EXPECT_EQ(object.Word(180), 0u);
    EXPECT_EQ(object.Word(184), 0u);
    EXPECT_EQ(object.Word(188), header + 16 + 12 * (i == 0 ? 0 : 2));
    EXPECT_EQ(object.Word(192), block);
    // Vertices and indices attached to the instance.
    const testing::ClusterCopy& vertices = p[1];
    EXPECT_EQ(vertices.flags & game::kClusterExternal, game::kClusterExternal);
    EXPECT_EQ(vertices.stride, 36u);
    EXPECT_EQ(vertices.used, expected[i].vertices);
    // The data starts at the mesh's first vertex, to match indices that count from there. For the
    // second packet that is 28 + 84 + 36 = 148 bytes into the block.
    EXPECT_EQ(vertices.data, block + 28 + 28 * 3 + 36 * expected[i].first_vertex);
    // Red and blue change places on the way into the vertex: vertex 1's planted 0x44332212 becomes
    // 0x44122233, so the vertex number, added in the lowest byte, shows up 16 bits higher.
    EXPECT_EQ(vertices.Word(24), 0x44112233u + (expected[i].first_vertex << 16)) << "ARGB prelight";
    EXPECT_EQ(vertices.Float(28), 0.5f * expected[i].first_vertex) << "u";
    EXPECT_EQ(p[2].stride, 2u);
    EXPECT_EQ(p[2].used, 3 * expected[i].triangles);
    // The render state: the default record, the texture's states, the alpha bit.
    const testing::ClusterCopy& state = p[3];
    ASSERT_EQ(state.used, 1u);
    const uint32_t defaults = game::PipelineModuleBlock(env()).address + 4;
    EXPECT_EQ(state.Word(0), env().Load<u32>(defaults) | (expected[i].alpha_blend ? 8u : 0u));
    for (uint32_t w = 4; w < 48; w += 4) {
      // Bytes 16 to 31 hold the texture's four words. Without a texture they must equal the
      // defaults, which also shows that nothing carries over from another packet.
      const bool texture_word = expected[i].textured && w >= 16 && w < 32;
      if (!texture_word) {
        EXPECT_EQ(state.Word(w), env().Load<u32>(defaults + w)) << w;
      }
    }
    if (expected[i].textured) {
      EXPECT_EQ(state.Word(16), env().Load<u32>(texture));
      EXPECT_EQ(state.Word(20), 2u);
      EXPECT_EQ(state.Word(24), 3u);
      EXPECT_EQ(state.Word(28), 1u);
    }
  }
  // The texture is a bare allocation with two planted words, so it is taken off before TearDown
  // releases the material.
  env()[Guest<game::Material>{b}].texture() = 0;
}

// Each case builds an instance, changes a position and a texture coordinate behind its back, and
// runs again: a value that moves from 0 to 77 or 66 shows that its part of the vertices was
// refilled.
TEST_F(PacketInstances, PartPacketInstanceNodeBodyRefreshesByTheLockFlags) {
  const struct {
    const char* name;
    uint16_t lock;
    // Asks for the refresh through the part's morph flag, with the geometry's lock at 0.
    bool morph_flag;
    bool positions, uvs;
  } cases[] = {
      {"nothing to refresh", 0, false, false, false},
      {"positions and normals", 1, false, true, false},
      {"everything", 4, false, true, true},
      {"7 and above: everything", 9, false, true, true},
      {"the morph flag: 6", 0, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t header = PlantHeader(0, 1, {{{0, 1, 2}, Material(0xFF000000)}});
    const uint32_t part = PartOf(game::kFormatOneTextureSet, 3, header);
    const game::Geometry geo =
        game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry());
    ASSERT_EQ(RunPart(part), 1u);
    const uint32_t block = InstanceOf(part);
    env().Store<f32>(env()[geo.TargetAt(0)].positions(), 77.0f);
    env().Store<f32>(geo.texture_sets()[0], 66.0f);
    geo.lock() = c.lock;
    const game::ModelPart p = env()[Guest<game::ModelPart>{part}];
    // The flag is cleared outright in the other cases, so that the lock alone decides what they
    // refresh.
    p.morph_flags() = c.morph_flag ? p.morph_flags() | game::kMorphInstanceStale
                                   : p.morph_flags() & ~game::kMorphInstanceStale;
    ASSERT_EQ(RunPart(part), 1u);
    EXPECT_EQ(InstanceOf(part), block) << "the instance is kept";
    EXPECT_EQ(VertexFloat(part, 0, 0), c.positions ? 77.0f : 0.0f);
    EXPECT_EQ(VertexFloat(part, 0, 28), c.uvs ? 66.0f : 0.0f);
    // Both requests are used up by the run; if either stayed set, the following run would refill
    // again.
    EXPECT_EQ(geo.lock(), 0u);
    EXPECT_EQ(p.morph_flags() & game::kMorphInstanceStale, 0u);
    EXPECT_EQ(seen.size(), 1u);
  }
}

// In both cases the node returns 1 and sends no packets, so a part that cannot be drawn does not
// stop the pipeline.
TEST_F(PacketInstances, PartPacketInstanceNodeBodyDrawsNothingWithoutMeshesOrABlock) {
  const uint32_t header = PlantHeader(0, 1, {{{0, 1, 2}, Material(0xFF000000)}});
  // A failed unlock leaves the geometry without its header.
  const uint32_t headless = PartOf(0, 3, 0);
  EXPECT_EQ(RunPart(headless), 1u);
  EXPECT_TRUE(seen.empty());
  // Its instance needs 4 + 28 + 108 + 6 = 146 bytes, more than the 64 the arena is given below.
  const uint32_t part = PartOf(0, 3, header);
  // Set to show that the lock is cleared even when no block could be had.
  game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry()).lock() = 3;
  // An arena too small for the block.
  CallNamed("game::ResourceArenaSetCapacity", {64});
  EXPECT_EQ(RunPart(part), 1u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(InstanceOf(part), 0u);
  EXPECT_EQ(game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry()).lock(), 0u);
}

// A sector takes its vertices from its own arrays and its format flags from the current world. It
// has no frame, so its object matrix is the identity and the object-to-camera matrix is the
// camera's own.
TEST_F(PacketInstances, SectorPacketInstanceNodeBodyFillsFromTheSectorAndTheWorld) {
  const uint32_t world = NewWorld({10, 10, 10}, {-10, -10, -10});
  worlds.push_back(world);
  // The world must be current before the run, and its format flags come back as the first word of
  // the object record.
  env().Store<u32>(game::kCurrentWorld, world);
  const uint32_t flags = game::kWorldNormals | game::kWorldManySets;
  WorldAt(world).format() = flags;
  const uint32_t sector = WorldAt(world).root();
  const game::WorldSector s = SectorAt(sector);
  const uint32_t n = 3;
  const uint32_t positions = Allocate(12 * n), normals = Allocate(4 * n), uv = Allocate(8 * n);
  for (uint32_t i = 0; i < 3 * n; ++i) env().Store<f32>(positions + 4 * i, 1.0f + i);
  for (uint32_t i = 0; i < n; ++i)
    env().Store<u32>(normals + 4 * i, 0x7F80C040);  // 64, -64, -128, 127
  for (uint32_t i = 0; i < 2 * n; ++i) env().Store<f32>(uv + 4 * i, 0.5f * i);
  // The arrays are planted straight into the sector and stay the test's; they are taken off again
  // at the end.
  s.vertices() = positions;
  s.normals() = normals;
  s.texture_sets()[0] = uv;
  s.vertex_count() = n;
  const uint32_t material = Material(0xFF102030);
  const uint32_t header = PlantHeader(0, 9, {{{0, 1, 2}, material}});
  s.mesh_header() = header;
  // The camera's matrix, planted.
  for (uint32_t w = 0; w < 64; w += 4) env().Store<u32>(camera + 32 + w, 0x3F800000 + w);
  const Rig rig = MakeRig(game::kSectorPacketInstanceNodeDefinitionRecord,
                          "game::SectorPacketInstanceNodeBody");
  seen.clear();
  ASSERT_EQ(Run(rig, sector), 1u);
  ASSERT_EQ(seen.size(), 1u);
  const testing::ClusterCopy& object = seen[0][0];
  EXPECT_EQ(object.Word(0), flags);
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(object.Float(16 + 16 * r + 4 * k), identity[3 * r + k]);
  }
  // The fourth word of the first row holds the matrix flags, and an identity must carry all the
  // type bits.
  EXPECT_EQ(object.Word(28) & game::kMatrixTypeBits, game::kMatrixTypeBits);
  for (uint32_t w = 0; w < 64; w += 4) EXPECT_EQ(object.Word(80 + w), 0x3F800000 + w) << w;
  const testing::ClusterCopy& vertices = seen[0][1];
  ASSERT_EQ(vertices.used, n);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(vertices.Float(36 * i), 1.0f + 3 * i);
    // The normal's bytes are signed and read from the lowest up: 0x40, 0xC0 and 0x80 give 64, -64
    // and -128 units. The fourth byte goes into none of the three floats.
    EXPECT_EQ(vertices.Float(36 * i + 12), 64 * testing::kByteNormalUnit);
    EXPECT_EQ(vertices.Float(36 * i + 16), -64 * testing::kByteNormalUnit);
    EXPECT_EQ(vertices.Float(36 * i + 20), -128 * testing::kByteNormalUnit);
    // The world's flags ask for no prelight colours, so the marker stands in the colour's place.
    EXPECT_EQ(vertices.Word(36 * i + 24), game::kNoPrelightMarker);
    EXPECT_EQ(vertices.Float(36 * i + 28), 1.0f * i);
  }
  EXPECT_EQ(env().Load<u32>(s.instance() + 24), 9u);
  // A second run keeps the instance.
  const uint32_t block = s.instance();
  ASSERT_EQ(Run(rig, sector), 1u);
  EXPECT_EQ(u32{s.instance()}, block);
  // Takes the planted header and arrays off the sector while the test still holds them, before the
  // world is torn down.
  s.mesh_header() = 0;
  s.vertices() = 0;
  s.normals() = 0;
  s.texture_sets()[0] = 0;
}

}  // namespace
}  // namespace qv::packet_instances_test
