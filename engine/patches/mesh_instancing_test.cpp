/*
 * Checks the patch mesh builders and refreshes on geometries made up on the host. AddPatch
 * collects control points and slots, PlantGeometry lays them out in guest memory at the offsets
 * the builders read, and PlantRecord adds a marker-filled build record and vertex array. Run calls
 * a routine by symbol name, after which the tests read back batches, indices and vertices. The SSE
 * build is compared with direct evaluation and with the x87 build, and each refresh with a fresh
 * build of the same points.
 */
#include "engine/patches/mesh_instancing.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/patches/grid_walks.h"
#include "engine/testing/patch_fixture.h"

namespace qv::mesh_instancing_test {
namespace {

using testing::HostNet;

constexpr uint8_t kUntouched = 0xAB;
// The u that AddPatch puts at slot 5 of texture set 0, where the builders look to tell the two
// kinds apart.
constexpr float kQuadMark = 0.0f;
constexpr float kTriangleMark = 10000.0f;

// A triangle fills slots 0 to 9; the rest stay 0, which is still a valid point.
struct HostPatch {
  bool rect;
  std::array<uint16_t, 16> slots{};
};
struct HostMesh {
  std::vector<HostPatch> patches;
  uint32_t material = 0;
};
// The point arrays run in parallel: one slot number selects the position, normal, colour and
// texture coordinates of a control point.
struct HostGeometry {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;    // empty: none
  std::vector<std::array<uint8_t, 4>> colours;  // empty: none
  std::vector<std::vector<std::array<float, 2>>> tex_sets;
  std::vector<HostMesh> meshes;
};

// Net entry (row, column) of slot k.
std::pair<int, int> SlotEntry(bool rect, int k) {
  // Slots run down the columns: slot 1 is row 1 of column 0. A triangle's columns shorten from
  // four entries to one, so slot 8 is (1, 2) and slot 9 is (0, 3).
  if (rect) return {k % 4, k / 4};
  if (k < 4) return {k, 0};
  if (k < 7) return {k - 4, 1};
  if (k < 9) return {k - 7, 2};
  return {0, 3};
}

// A patch of fresh control points in mesh m, made from a sample net.
void AddPatch(HostGeometry& geometry, size_t m, bool rect, uint32_t seed, size_t tex_sets = 1,
              std::optional<float> mark = std::nullopt) {
  // Missing meshes up to m are added empty, with materials 0x5000, 0x5010 and so on. A later call
  // must not raise tex_sets on the same geometry, since a set added then would have no entries for
  // the earlier points.
  while (geometry.meshes.size() <= m)
    geometry.meshes.push_back({{}, 0x5000u + 16u * static_cast<uint32_t>(geometry.meshes.size())});
  while (geometry.tex_sets.size() < tex_sets) geometry.tex_sets.emplace_back();
  const HostNet net = testing::SampleNet(seed);
  const HostNet normal_net = testing::SampleNet(seed + 1000);
  HostPatch patch{rect, {}};
  for (int k = 0; k < (rect ? 16 : 10); ++k) {
    const auto [i, j] = SlotEntry(rect, k);
    const auto& p = net[4 * i + j];
    // Each slot gets a point of its own, so patches share none and a mixed-up slot shows in the
    // result.
    patch.slots[k] = static_cast<uint16_t>(geometry.positions.size());
    // Shifting x by the seed sets the patches apart, and the normals below come from another net
    // with their lanes rotated, so an exchange of the two arrays cannot go unnoticed.
    geometry.positions.push_back({p[0] + seed, p[1], p[2]});
    const auto& q = normal_net[4 * i + j];
    geometry.normals.push_back({q[2], q[0], q[1]});
    geometry.colours.push_back({static_cast<uint8_t>(10 * k), static_cast<uint8_t>(200 - 7 * k),
                                static_cast<uint8_t>(seed * 13), static_cast<uint8_t>(255 - k)});
    for (size_t s = 0; s < geometry.tex_sets.size(); ++s) {
      float u = static_cast<float>(j) / 3 + 0.1f * s;
      const float v = static_cast<float>(i) / 3 - 0.2f * s;
      // Slot 5 is an inner point and not a corner, so replacing its u changes the kind but no
      // expected texture coordinate.
      if (k == 5 && s == 0) u = mark.value_or(rect ? kQuadMark : kTriangleMark);
      geometry.tex_sets[s].push_back({u, v});
    }
  }
  geometry.meshes[m].patches.push_back(patch);
}

// Has the fields of the guest's 24-byte batch record in the same order, because BatchAt copies the
// bytes straight into it.
struct Batch {
  uint32_t first_index;
  int32_t index_count;
  int32_t first_vertex;
  int32_t vertex_count;
  uint32_t material;
  uint32_t mesh;
};

class Instancing : public testing::PatchFixture {
 protected:
  // An empty array becomes address 0, which is how a geometry without normals or colours is
  // presented to the builders.
  uint32_t PlantArray(const void* data, size_t bytes) {
    return bytes == 0 ? 0 : PlantBytes(data, static_cast<uint32_t>(bytes));
  }

  // Writes the morph target, geometry, mesh header and meshes field by field at their guest
  // offsets. It also sets meshes_, so Mesh(m) refers to the geometry planted last.
  uint32_t PlantGeometry(const HostGeometry& h) {
    const uint32_t positions = PlantArray(h.positions.data(), 12 * h.positions.size());
    const uint32_t normals = PlantArray(h.normals.data(), 12 * h.normals.size());
    const uint32_t target = Allocate(28);
    std::memcpy(mem + target + 20, &positions, 4);
    std::memcpy(mem + target + 24, &normals, 4);
    const uint32_t geometry = Allocate(108);
    const int32_t sets = static_cast<int32_t>(h.tex_sets.size());
    std::memcpy(mem + geometry + 28, &sets, 4);
    const uint32_t colours = PlantArray(h.colours.data(), 4 * h.colours.size());
    std::memcpy(mem + geometry + 48, &colours, 4);
    for (int32_t s = 0; s < sets; ++s) {
      const uint32_t set = PlantArray(h.tex_sets[s].data(), 8 * h.tex_sets[s].size());
      std::memcpy(mem + geometry + 52 + 4 * s, &set, 4);
    }
    std::memcpy(mem + geometry + 104, &target, 4);
    // The header, a gap of 8 bytes (its first-mesh offset), then the meshes.
    const uint32_t header = Allocate(16 + 8 + 12 * static_cast<uint32_t>(h.meshes.size()));
    const uint16_t count = static_cast<uint16_t>(h.meshes.size());
    const int32_t offset = 8;
    std::memcpy(mem + header + 4, &count, 2);
    std::memcpy(mem + header + 12, &offset, 4);
    meshes_ = header + 24;
    for (size_t m = 0; m < h.meshes.size(); ++m) {
      std::vector<uint16_t> slots;
      for (const HostPatch& p : h.meshes[m].patches)
        slots.insert(slots.end(), p.slots.begin(), p.slots.end());
      const uint32_t list = PlantArray(slots.data(), 2 * slots.size());
      // Counts slots, not patches: two patches give 32, whatever their kind.
      const int32_t index_count = static_cast<int32_t>(slots.size());
      const uint32_t at = meshes_ + 12 * static_cast<uint32_t>(m);
      std::memcpy(mem + at, &list, 4);
      std::memcpy(mem + at + 4, &index_count, 4);
      std::memcpy(mem + at + 8, &h.meshes[m].material, 4);
    }
    std::memcpy(mem + geometry + 96, &header, 4);
    return geometry;
  }

  // A build record with `records` batch records and room for `capacity` indices, over a
  // vertex array of `vertices` vertices filled with the untouched marker.
  uint32_t PlantRecord(uint32_t flags, int32_t stride, int32_t vertices, int32_t records,
                       int32_t capacity, uint32_t array = 0) {
    // The 36-byte record, its batches, the index storage and 64 guard bytes lie one after another,
    // so an index written too far lands in bytes that still hold the marker.
    const uint32_t record = Allocate(36 + 24 * records + 2 * capacity + 64);
    Fill(record, 36 + 24 * records + 2 * capacity + 64, kUntouched);
    const uint32_t storage = record + 36 + 24 * records;
    // A caller may pass an array to use again; it is filled with the marker afresh either way.
    if (array == 0) array = Allocate(vertices * stride + 64);
    Fill(array, vertices * stride + 64, kUntouched);
    // Eight words cover the first 32 bytes of the record; the last four keep the marker.
    const uint32_t words[] = {0,
                              storage,
                              flags,
                              static_cast<uint32_t>(stride),
                              array,
                              static_cast<uint32_t>(records),
                              static_cast<uint32_t>(capacity),
                              static_cast<uint32_t>(vertices)};
    std::memcpy(mem + record, words, sizeof words);
    return record;
  }
  uint32_t Word(uint32_t at) const {
    uint32_t w;
    std::memcpy(&w, mem + at, 4);
    return w;
  }
  uint32_t Vertices(uint32_t record) const { return Word(record + 16); }
  Batch BatchAt(uint32_t record, int k) const {
    Batch b;
    std::memcpy(&b, mem + record + 36 + 24 * k, 24);
    return b;
  }
  // first_index is a guest address rather than a position in the index storage, so it is used
  // directly.
  std::vector<uint16_t> Indices(const Batch& b) const {
    std::vector<uint16_t> list(b.index_count);
    std::memcpy(list.data(), mem + b.first_index, 2 * list.size());
    return list;
  }
  uint32_t Mesh(size_t m) const { return meshes_ + 12 * static_cast<uint32_t>(m); }
  // Returns eax, which is 1 after a build or a refresh.
  uint32_t Run(std::string_view name, uint32_t record, uint32_t geometry, int32_t n) {
    return CallNamed(name, {record, geometry, static_cast<uint32_t>(n)}).eax;
  }

 private:
  uint32_t meshes_ = 0;
};

using PatchMeshBuildSse = Instancing;
using PatchMeshRefreshSse = Instancing;

// Entry 0 is the SSE build and entry 1 the x87 build; tests tell them apart by this order.
constexpr std::string_view kBuilds[] = {"game::PatchMeshBuildSse", "game::PatchMeshBuild"};

TEST_F(PatchMeshBuildSse, JoinsThePatchStripsOfAMesh) {
  struct Case {
    const char* what;
    std::vector<bool> kinds;  // rectangular or not, one mesh
    int32_t n;
    int32_t vertices;
    std::vector<uint16_t> indices;
  };
  // For two quads at n = 1 the strips are 0 2 1 3 and 4 6 5 7, with 3 4 between them as the join.
  // The triangle's strip is 0 2 1 with the 1 repeated to make its length even, so the join 1 3
  // follows a fourth index.
  const Case cases[] = {
      {"one quad", {true}, 2, 9, {0, 3, 1, 4, 2, 5, 8, 5, 7, 4, 6, 3}},
      {"two quads", {true, true}, 1, 8, {0, 2, 1, 3, 3, 4, 4, 6, 5, 7}},
      {"triangle then quad", {false, true}, 1, 7, {0, 2, 1, 1, 1, 3, 3, 5, 4, 6}},
  };
  for (const Case& c : cases) {
    for (std::string_view build : kBuilds) {
      SCOPED_TRACE(::testing::Message() << c.what << " " << build);
      HostGeometry h;
      for (size_t p = 0; p < c.kinds.size(); ++p) AddPatch(h, 0, c.kinds[p], 1 + p);
      const uint32_t geometry = PlantGeometry(h);
      // Flags of 0 ask for positions alone, although the geometry has normals, colours and a
      // texture set.
      const uint32_t record = PlantRecord(0, 20, c.vertices, 1, 64);
      EXPECT_EQ(Run(build, record, geometry, c.n), 1u);
      const Batch b = BatchAt(record, 0);
      EXPECT_EQ(b.first_index, Word(record + 4));
      EXPECT_EQ(b.first_vertex, 0);
      EXPECT_EQ(b.vertex_count, c.vertices);
      EXPECT_EQ(b.material, 0x5000u);
      EXPECT_EQ(b.mesh, Mesh(0));
      EXPECT_EQ(Indices(b), c.indices);
      // One mesh without a split: the SSE build writes back 1, and the x87 build leaves the 1 that
      // was planted.
      EXPECT_EQ(Word(record + 20), 1u);
      // Positions only: bytes 12 to 19 of every vertex and the bytes after the last are left.
      for (int32_t k = 0; k < c.vertices; ++k) {
        for (uint32_t byte = 12; byte < 20; ++byte)
          EXPECT_EQ(mem[Vertices(record) + 20 * k + byte], kUntouched);
      }
      EXPECT_EQ(mem[Vertices(record) + 20 * c.vertices], kUntouched);
      // The refresh of the same points rewrites the same bytes.
      const std::vector<uint8_t> built = Bytes(Vertices(record), 20 * c.vertices + 64);
      // The positions are wiped but the 64 bytes behind them are not, so the comparison below also
      // covers writes past the end.
      Fill(Vertices(record), 20 * c.vertices, kUntouched);
      Run(build == kBuilds[0] ? "game::PatchMeshRefreshSse" : "game::PatchMeshRefresh", record,
          geometry, c.n);
      EXPECT_EQ(Bytes(Vertices(record), 20 * c.vertices + 64), built);
    }
  }
}

TEST_F(PatchMeshBuildSse, LeavesTheNormalSlotWithoutNormalsAndPlacesTheRestAfterIt) {
  for (std::string_view build : kBuilds) {
    SCOPED_TRACE(build);
    HostGeometry h;
    AddPatch(h, 0, true, 3, 2);
    // PlantArray turns the empty list into address 0 while the flags still ask for normals.
    h.normals.clear();
    const uint32_t geometry = PlantGeometry(h);
    // Normals, colours and two texture sets: 12 + 12 + 4 + 16 bytes.
    const uint32_t flags = game::kPatchFlagNormals | game::kPatchFlagColours | (2u << 16);
    const uint32_t record = PlantRecord(flags, 44, 4, 1, 16);
    Run(build, record, geometry, 1);
    const uint32_t v = Vertices(record);
    for (int k = 0; k < 4; ++k) {
      const uint32_t at = v + 44 * k;
      for (uint32_t byte = 12; byte < 24; ++byte) EXPECT_EQ(mem[at + byte], kUntouched);
      // At n = 1 the four vertices are (0, 0), (0, 1), (1, 0) and (1, 1), which are slots 0, 3, 12
      // and 15.
      const int corner = std::array{0, 3, 12, 15}[k];
      const uint16_t point = h.meshes[0].patches[0].slots[corner];
      const auto& rgba = h.colours[point];
      // The first and third colour bytes trade places on the way into the vertex.
      EXPECT_EQ(Bytes(at + 24, 4), (std::vector<uint8_t>{rgba[2], rgba[1], rgba[0], rgba[3]}));
      for (int s = 0; s < 2; ++s) {
        float uv[2];
        std::memcpy(uv, mem + at + 28 + 8 * s, 8);
        EXPECT_NEAR(uv[0], h.tex_sets[s][point][0], 1e-6);
        EXPECT_NEAR(uv[1], h.tex_sets[s][point][1], 1e-6);
      }
    }
  }
}

TEST_F(PatchMeshBuildSse, AnEmptyMeshGivesUpItsRecordOnlyInTheSseBuild) {
  for (std::string_view build : kBuilds) {
    SCOPED_TRACE(build);
    const bool sse = build == kBuilds[0];
    HostGeometry h;
    AddPatch(h, 0, true, 1);
    // The second of three meshes has no patches, so its index count is 0.
    h.meshes.push_back({{}, 0x6000});
    AddPatch(h, 2, false, 2);
    const uint32_t geometry = PlantGeometry(h);
    const uint32_t record = PlantRecord(0, 12, 4 + 3, 5, 64);
    Run(build, record, geometry, 1);
    // Three meshes less the empty one make 2 in the SSE build. The x87 build does not write the
    // field, which keeps the 5 planted above.
    EXPECT_EQ(Word(record + 20), sse ? 2u : 5u);
    const Batch last = BatchAt(record, sse ? 1 : 2);
    EXPECT_EQ(last.mesh, Mesh(2));
    // The quad of mesh 0 took vertices 0 to 3. The indices still start from 0, as they count from
    // the batch's first vertex.
    EXPECT_EQ(last.first_vertex, 4);
    EXPECT_EQ(Indices(last), (std::vector<uint16_t>{0, 2, 1, 1}));
    // The x87 build keeps a record for the empty mesh, complete with material and mesh address but
    // with zero counts.
    if (!sse) {
      const Batch empty = BatchAt(record, 1);
      EXPECT_EQ(empty.mesh, Mesh(1));
      EXPECT_EQ(empty.index_count, 0);
      EXPECT_EQ(empty.vertex_count, 0);
      EXPECT_EQ(empty.first_vertex, 4);
      EXPECT_EQ(empty.material, 0x6000u);
    }
  }
}

TEST_F(PatchMeshBuildSse, TheMarkerAtSlotFiveDecidesTheKind) {
  // NaN compares unequal to everything and so gives a triangle, while -0 equals 0 and gives a
  // quad.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& [mark, rect] :
       {std::pair{kQuadMark, true}, {kTriangleMark, false}, {nan, false}, {-0.0f, true}}) {
    for (std::string_view build : kBuilds) {
      HostGeometry h;
      // Made as a quad, so all sixteen points exist whichever kind the mark selects.
      AddPatch(h, 0, true, 4, 1, mark);
      const uint32_t record = PlantRecord(0, 12, 4, 1, 16);
      Run(build, record, PlantGeometry(h), 1);
      EXPECT_EQ(BatchAt(record, 0).vertex_count, rect ? 4 : 3) << mark << " " << build;
    }
  }
  // Without texture sets every patch is rectangular.
  HostGeometry h;
  // Holds ten points, but is laid out as a quad because there is no set to hold a mark; slots 10
  // to 15 read point 0. The test therefore checks the vertex count alone.
  AddPatch(h, 0, false, 5, 0);
  const uint32_t record = PlantRecord(0, 12, 4, 1, 16);
  Run(kBuilds[0], record, PlantGeometry(h), 1);
  EXPECT_EQ(BatchAt(record, 0).vertex_count, 4);
}

TEST_F(PatchMeshBuildSse, OpensANewBatchBeforeReaching65536Indices) {
  // Four quads at n = 100 give 20,200 indices each: the fourth would pass the limit.
  const int32_t n = 100;
  // 101 * 101 = 10,201 vertices and 2 * 100 * 101 = 20,200 indices for each quad. All four quads
  // have 40,804 vertices, which 16-bit indices can still number.
  const int32_t v = game::RectVertexCount(n);
  const int32_t i = game::RectIndexCount(n);
  HostGeometry h;
  for (uint32_t p = 0; p < 4; ++p) AddPatch(h, 0, true, 1 + p, 0);
  const uint32_t geometry = PlantGeometry(h);
  // Four strips and three joins of two indices, the longest list that a single batch can need
  // here.
  const int32_t capacity = 4 * i + 6;
  // One large array serves all three runs; PlantRecord refills it each time.
  const uint32_t array = Allocate(4 * v * 12 + 64);
  // A split needs both the SSE build and a spare record. With one record, or in the x87 build, all
  // four quads stay in one batch.
  for (const auto& [build, records, split] :
       {std::tuple{kBuilds[0], 2, true}, {kBuilds[0], 1, false}, {kBuilds[1], 2, false}}) {
    SCOPED_TRACE(::testing::Message() << build << " with " << records << " records");
    const uint32_t record = PlantRecord(0, 12, 4 * v, records, capacity, array);
    Run(build, record, geometry, n);
    const Batch first = BatchAt(record, 0);
    if (split) {
      EXPECT_EQ(Word(record + 20), 2u);
      // Three strips and two joins, 60,604 indices. Adding 20,200 would pass 65,536, so the fourth
      // quad goes to the second record.
      EXPECT_EQ(first.index_count, 3 * i + 4);
      EXPECT_EQ(first.vertex_count, 3 * v);
      const Batch second = BatchAt(record, 1);
      // Index storage runs on without a gap or a join, at two bytes per index.
      EXPECT_EQ(second.first_index, first.first_index + 2 * (3 * i + 4));
      EXPECT_EQ(second.first_vertex, 3 * v);
      EXPECT_EQ(second.vertex_count, v);
      EXPECT_EQ(second.index_count, i);
      const std::vector<uint16_t> indices = Indices(second);
      // Numbering starts again with the batch: the strip begins with vertex 0 and the first vertex
      // of the next line, 101.
      EXPECT_EQ(indices[0], 0);
      EXPECT_EQ(indices[1], n + 1);
    } else {
      EXPECT_EQ(Word(record + 20), static_cast<uint32_t>(records));
      EXPECT_EQ(first.index_count, 4 * i + 6);
      EXPECT_EQ(first.vertex_count, 4 * v);
    }
  }
}

TEST_F(PatchMeshRefreshSse, RewritesPositionsAndNormalsInTheBuildsOrder) {
  const uint32_t flags = game::kPatchFlagNormals | game::kPatchFlagColours | (1u << 16);
  const int32_t stride = 36;
  for (const auto& [build, refresh] : {std::pair{kBuilds[0], "game::PatchMeshRefreshSse"},
                                       {kBuilds[1], "game::PatchMeshRefresh"}}) {
    SCOPED_TRACE(refresh);
    HostGeometry h;
    AddPatch(h, 0, true, 1);
    AddPatch(h, 0, false, 2);
    // The empty mesh checks that a refresh, which does not write batch records, still keeps in
    // step with the vertices.
    h.meshes.push_back({{}, 0});
    AddPatch(h, 2, false, 3);
    const int32_t n = 3;
    const int32_t vertices = game::RectVertexCount(n) + 2 * game::TriVertexCount(n);
    HostGeometry moved = h;
    // Positions and normals both change, while slots, kinds, colours and texture coordinates stay
    // equal. A refresh can therefore match a full build byte for byte.
    for (auto& p : moved.positions) p = {p[1], p[2] + 1, p[0]};
    for (auto& q : moved.normals) q = {-q[0], q[2], q[1]};
    const uint32_t want = PlantRecord(flags, stride, vertices, 3, 256);
    Run(build, want, PlantGeometry(moved), n);
    const uint32_t record = PlantRecord(flags, stride, vertices, 3, 256);
    const uint32_t geometry = PlantGeometry(h);
    Run(build, record, geometry, n);
    // From the batch count at offset 20 to the end of the index storage: the last 16 bytes of the
    // record, three batches and 256 indices. The refresh must leave them alone.
    const std::vector<uint8_t> batches = Bytes(record + 20, 16 + 3 * 24 + 512);
    // The refresh of the moved points over the old build gives the build of the moved points.
    const uint32_t moved_geometry = PlantGeometry(moved);
    EXPECT_EQ(Run(refresh, record, moved_geometry, n), 1u);
    EXPECT_EQ(Bytes(Vertices(record), vertices * stride + 64),
              Bytes(Vertices(want), vertices * stride + 64));
    EXPECT_EQ(Bytes(record + 20, 16 + 3 * 24 + 512), batches);
  }
}

// The whole geometry: quads and triangles in two meshes at n = 8, by the SSE build, equal
// to direct evaluation and, under single precision, to the x87 build byte for byte.
TEST_F(PatchMeshBuildSse, BuildsAGeometryOfTwoMeshesAsTheBernsteinFormsAndTheX87Build) {
  const int32_t n = 8;
  HostGeometry h;
  // Mesh 0 goes from quad to triangle and mesh 1 from triangle to quad to quad, so each kind comes
  // first once and both orders of a mixed join occur.
  AddPatch(h, 0, true, 1);
  AddPatch(h, 0, false, 2);
  AddPatch(h, 1, false, 3);
  AddPatch(h, 1, true, 4);
  AddPatch(h, 1, true, 5);
  const int32_t rv = game::RectVertexCount(n);
  const int32_t tv = game::TriVertexCount(n);
  const int32_t ri = game::RectIndexCount(n);
  const int32_t ti = game::TriIndexCount(n);
  const int32_t vertices = 3 * rv + 2 * tv;
  const uint32_t flags = game::kPatchFlagNormals | game::kPatchFlagColours | (1u << 16);
  const int32_t stride = 36;
  ForEachPrecision([&] {
    const uint32_t geometry = PlantGeometry(h);
    const uint32_t sse = PlantRecord(flags, stride, vertices, 2, 2048);
    Run(kBuilds[0], sse, geometry, n);
    EXPECT_EQ(Word(sse + 20), 2u);
    const Batch a = BatchAt(sse, 0);
    const Batch b = BatchAt(sse, 1);
    // With 81 vertices to a quad and 45 to a triangle this is 126; the indices are 144 + 2 + 80 =
    // 226.
    EXPECT_EQ(a.vertex_count, rv + tv);
    EXPECT_EQ(a.index_count, ri + 2 + ti);
    EXPECT_EQ(b.first_vertex, rv + tv);
    EXPECT_EQ(b.vertex_count, tv + 2 * rv);
    EXPECT_EQ(b.index_count, ti + 2 + ri + 2 + ri);
    EXPECT_EQ(b.first_index, a.first_index + 2 * a.index_count);
    // The joins: the last index again, then the next patch's first vertex.
    const std::vector<uint16_t> second = Indices(b);
    // The triangle's strip fills places 0 to 79. Place 80 repeats its last index and place 81
    // holds 45, the first vertex of the quad that follows.
    EXPECT_EQ(second[ti], second[ti - 1]);
    EXPECT_EQ(second[ti + 1], tv);
    EXPECT_EQ(second[ti + 2 + ri + 1], tv + rv);

    // Counts over all patches of both meshes, because the vertex array is not divided by batch.
    uint32_t vertex = 0;
    for (const HostMesh& mesh : h.meshes) {
      for (const HostPatch& patch : mesh.patches) {
        HostNet positions{};
        HostNet normals{};
        // Rebuilds the net the builder should have gathered, using the slot layout of SlotEntry.
        // Entries outside a triangle and the fourth lane stay 0.
        for (int k = 0; k < (patch.rect ? 16 : 10); ++k) {
          const auto [i, j] = SlotEntry(patch.rect, k);
          const auto& p = h.positions[patch.slots[k]];
          const auto& q = h.normals[patch.slots[k]];
          positions[4 * i + j] = {p[0], p[1], p[2], 0};
          normals[4 * i + j] = {q[0], q[1], q[2], 0};
        }
        const int32_t count = patch.rect ? rv : tv;
        for (int32_t k = 0, line = 0, point = 0; k < count; ++k) {
          const double u = static_cast<double>(line) / n;
          const double v = static_cast<double>(point) / n;
          const auto eval = [&](const HostNet& net) {
            return patch.rect ? testing::HostBicubic(net, u, v) : testing::HostTriangle(net, u, v);
          };
          const auto want_p = eval(positions);
          const auto want_n = eval(normals);
          float got[6];
          // Position and normal lie side by side in the first 24 bytes of the vertex.
          std::memcpy(got, mem + Vertices(sse) + stride * (vertex + k), 24);
          for (int lane = 0; lane < 3; ++lane) {
            EXPECT_NEAR(got[lane], want_p[lane], 1e-4) << vertex + k;
            EXPECT_NEAR(got[3 + lane], want_n[lane], 1e-4) << vertex + k;
          }
          if (++point == (patch.rect ? n + 1 : n + 1 - line)) point = 0, ++line;
        }
        vertex += count;
      }
    }
    // Bits 8 and 9 of the x87 control word are 0 for single precision. Under a wider setting the
    // x87 build keeps more bits between steps and need not match the SSE build exactly.
    if ((ctx.fpu_control & 0x300) == 0) {
      const uint32_t x87 = PlantRecord(flags, stride, vertices, 2, 2048);
      Run(kBuilds[1], x87, geometry, n);
      EXPECT_EQ(Bytes(Vertices(x87), vertices * stride), Bytes(Vertices(sse), vertices * stride));
      // Index values are compared rather than whole batch records, since each build has its own
      // storage and so its own addresses.
      for (int k = 0; k < 2; ++k) EXPECT_EQ(Indices(BatchAt(x87, k)), Indices(BatchAt(sse, k)));
    }
  });
}

TEST_F(PatchMeshBuildSse, EqualsTheX87BuildUnderSinglePrecisionForEveryN) {
  // Single precision, which the byte-for-byte comparison below depends on.
  ctx.fpu_control = 0x07F;
  HostGeometry h;
  // With the triangle first, the join follows a strip that is padded for odd n and not for even n.
  AddPatch(h, 0, false, 6);
  AddPatch(h, 0, true, 7);
  AddPatch(h, 1, true, 8);
  const uint32_t geometry = PlantGeometry(h);
  const uint32_t flags = game::kPatchFlagNormals | game::kPatchFlagColours | (1u << 16);
  const int32_t stride = 36;
  for (int32_t n = 1; n <= 9; ++n) {
    const int32_t vertices = 2 * game::RectVertexCount(n) + game::TriVertexCount(n);
    // Capacity is enough up to n = 9: 100 indices for the triangle, 180 for each quad and 2 for
    // the join make 462.
    const uint32_t sse = PlantRecord(flags, stride, vertices, 2, 512);
    const uint32_t x87 = PlantRecord(flags, stride, vertices, 2, 512);
    Run(kBuilds[0], sse, geometry, n);
    Run(kBuilds[1], x87, geometry, n);
    EXPECT_EQ(Bytes(Vertices(x87), vertices * stride), Bytes(Vertices(sse), vertices * stride))
        << n;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(Indices(BatchAt(x87, k)), Indices(BatchAt(sse, k))) << n;
  }
}

}  // namespace
}  // namespace qv::mesh_instancing_test
