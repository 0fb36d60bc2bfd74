#include "engine/worlds/mesh_builder.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/mesh_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::mesh_builder_test {
namespace {

using testing::MeshSeen;
using testing::Triangle;
using Words = std::vector<uint32_t>;
using Indices = std::vector<uint16_t>;
// Core codes are recorded without their module.
constexpr std::pair<uint32_t, uint32_t> kOutOfMemory{0, 0x80000013};
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

class MeshBuilder : public testing::MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    builder = FakeMethod(&MeshBuilder::FakeBuilder);
  }
  u32 FakeBuilder(u32 list, u32 data) {
    built.push_back({list, data});
    return 0;
  }
  uint32_t Build(std::span<const Triangle> triangles, uint32_t strip = 0) {
    return CallNamed("game::MeshBuild", {BuildList(triangles), strip});
  }

  uint32_t builder = 0;
  std::vector<Words> built;
};

TEST_F(MeshBuilder, MeshBuildOfNoListOrAnEmptyOne) {
  EXPECT_EQ(CallNamed("game::MeshBuild", {0, 0}), 0u);
  const uint32_t list = CallNamed("game::TriangleBuildListCreate", {4});
  const uint32_t entries = env()[Guest<game::TriangleBuildList>{list}].entries();
  EXPECT_EQ(CallNamed("game::MeshBuild", {list, 1}), game::kEmptyMeshHeader);
  EXPECT_EQ(BlockSize(entries), 0u);  // the list was destroyed
  EXPECT_EQ(GuestBytes(game::kEmptyMeshHeader, 16), std::vector<uint8_t>(16, 0));
  FreeHeader(game::kEmptyMeshHeader);
}

TEST_F(MeshBuilder, MeshBuildTriangleListsOfOneMaterialIsOneMeshOfExactSize) {
  const uint32_t a = Held();
  const Triangle t[] = {{0, 1, 2, a}, {3, 4, 5, a}, {6, 7, 8, a}};
  const uint32_t header = Build(t);
  ASSERT_NE(header, 0u);
  EXPECT_EQ(BlockSize(header), 28u + 6 * 3);
  EXPECT_EQ(Header(header).kind(), 0u);
  EXPECT_EQ(Header(header).total_indices(), 9u);
  EXPECT_EQ(Header(header).first_mesh_offset(), 0u);
  EXPECT_EQ(Meshes(header), (std::vector<MeshSeen>{{a, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}));
  EXPECT_EQ(env()[Guest<game::Mesh>{header + 16}].indices(), header + 28);
  FreeHeader(header);
}

TEST_F(MeshBuilder, MeshCompareMaterialsPutsTransparentMaterialsAfterOpaqueOnes) {
  // Made in this order, so that their addresses ascend.
  const uint32_t textured = Held();
  const uint32_t see_through = Held();
  const uint32_t plain = Held();
  const uint32_t formats[] = {Held(), Held(), Held()};
  MaterialAt(see_through).colour() = 0x80FFFFFF;  // alpha 0x80
  CallNamed("game::MaterialSetTexture", {textured, NewTexture(1, 0x02)});
  const uint8_t codes[] = {0x01, 0x13, 0x25};  // low nibbles 1, 3 and 5
  for (int i = 0; i < 3; ++i) {
    CallNamed("game::MaterialSetTexture", {formats[i], NewTexture(10 + i, codes[i])});
  }
  const Triangle t[] = {{0, 1, 2, formats[2]}, {0, 1, 2, see_through}, {0, 1, 2, textured},
                        {0, 1, 2, plain},      {0, 1, 2, formats[0]},  {0, 1, 2, 0},
                        {0, 1, 2, formats[1]}};
  const uint32_t header = Build(t);
  ASSERT_NE(header, 0u);
  std::vector<uint32_t> order;
  for (const MeshSeen& m : Meshes(header)) order.push_back(m.material);
  // Opaque: no raster first (NULL, then by address), then the textured one; transparent
  // ones after them: the untextured see-through one, then by raster address.
  EXPECT_EQ(order, (Words{0, plain, textured, see_through, formats[0], formats[1], formats[2]}));
  FreeHeader(header);
}

TEST_F(MeshBuilder, MeshReorderTrianglesEmitsRunsThatShareNoVertex) {
  const uint32_t a = Held();
  const Triangle t[] = {{0, 1, 2, a}, {2, 3, 4, a}, {5, 6, 7, a}, {4, 4, 5, a}, {8, 9, 10, a}};
  const uint32_t header = Build(t);
  ASSERT_NE(header, 0u);
  // Pass one: (0,1,2), (5,6,7), (8,9,10); pass two: (2,3,4); pass three: (4,4,5).
  EXPECT_EQ(Meshes(header),
            (std::vector<MeshSeen>{{a, {0, 1, 2, 5, 6, 7, 8, 9, 10, 2, 3, 4, 4, 4, 5}}}));
  FreeHeader(header);
}

TEST_F(MeshBuilder, MeshReorderTrianglesEndsWithTrianglesThatLookTaken) {
  // Three 0xFFFF indices are the reorder's own mark of a taken triangle: such a triangle
  // would be searched for forever; it is left at the end.
  const uint32_t a = Held();
  const Triangle t[] = {{0xFFFF, 0xFFFF, 0xFFFF, a}, {0, 1, 2, a}, {2, 3, 4, a}};
  const uint32_t header = Build(t);
  ASSERT_NE(header, 0u);
  EXPECT_EQ(Meshes(header),
            (std::vector<MeshSeen>{{a, {0, 1, 2, 2, 3, 4, 0xFFFF, 0xFFFF, 0xFFFF}}}));
  FreeHeader(header);
}

TEST_F(MeshBuilder, MeshBuildTakesTheStripBuilderByTheStripBitAndSerialsFollowOneAnother) {
  const uint32_t a = Held();
  const Triangle t[] = {{0, 1, 2, a}};
  const uint32_t lists = Build(t, 2);  // only bit 0 selects strips
  const uint32_t strips = Build(t, 1);
  ASSERT_NE(lists, 0u);
  ASSERT_NE(strips, 0u);
  EXPECT_EQ(Header(lists).kind(), 0u);
  EXPECT_EQ(Header(strips).kind(), 1u);
  EXPECT_EQ(Header(strips).serial(), Header(lists).serial() + 1);
  EXPECT_EQ(Meshes(strips), (std::vector<MeshSeen>{{a, {0, 1, 2}}}));
  FreeHeader(lists);
  FreeHeader(strips);

  const uint32_t got = Allocate(8);
  CallNamed("game::MeshGetStripBuilder", {got, got + 4});
  EXPECT_EQ(Load<uint32_t>(mem, got), sym::game::MeshBuildStripsOriented.address);
  EXPECT_EQ(Load<uint32_t>(mem, got + 4), 0u);

  // A builder that gives NULL leaves the list to the caller.
  EXPECT_EQ(CallNamed("game::MeshSetStripBuilder", {builder, 0x55}), 1u);
  const uint32_t list = BuildList(t);
  EXPECT_EQ(CallNamed("game::MeshBuild", {list, 1}), 0u);
  EXPECT_EQ(built, (std::vector<Words>{{list, 0x55}}));
  CallNamed("game::MeshGetStripBuilder", {got, 0});
  EXPECT_EQ(Load<uint32_t>(mem, got), builder);
  CallNamed("game::MeshSetStripBuilder", {0, 0x55});
  CallNamed("game::MeshGetStripBuilder", {got, got + 4});
  EXPECT_EQ(Load<uint32_t>(mem, got), sym::game::MeshBuildStripsOriented.address);
  EXPECT_EQ(Load<uint32_t>(mem, got + 4), 0u);
  CallNamed("game::TriangleBuildListDestroy", {list});
}

TEST_F(MeshBuilder, MeshBuildTriangleListsWithEachAllocationFailedInTurn) {
  const uint32_t a = Held();
  const Triangle t[] = {{0, 1, 2, a}, {2, 3, 4, a}, {5, 6, 7, a}};
  // The pointer array and the header fail the build; the reorder's bitmap and copy only
  // leave the sorted order.
  const Indices sorted{0, 1, 2, 2, 3, 4, 5, 6, 7};
  const Indices reordered{0, 1, 2, 5, 6, 7, 2, 3, 4};
  for (uint32_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const uint32_t list = BuildList(t);
    const uint32_t live = LiveBlocks();
    FailAllocation(n);
    const uint32_t header = CallNamed("game::MeshBuild", {list, 0});
    FailAllocation(0);
    if (n <= 2) {
      EXPECT_EQ(header, 0u);
      EXPECT_EQ(TakeError(), kOutOfMemory);
      EXPECT_EQ(LiveBlocks(), live);
      CallNamed("game::TriangleBuildListDestroy", {list});
      continue;
    }
    ASSERT_NE(header, 0u);
    EXPECT_EQ(TakeError(), kNoError);
    EXPECT_EQ(Meshes(header), (std::vector<MeshSeen>{{a, n <= 4 ? sorted : reordered}}));
    FreeHeader(header);
  }
}

TEST_F(MeshBuilder, TwelveTrianglesInTwoMaterialsGiveGoldenHeadersThatRoundTrip) {
  uint32_t list = 0;
  const uint32_t owner = NewOwner(game::kObjectGeometry, 0, list);
  const uint32_t a = NewMaterial(), b = NewMaterial();
  CallNamed("game::MaterialListAppend", {list, a});
  CallNamed("game::MaterialListAppend", {list, b});
  Release(a);
  Release(b);
  // A 3 x 2 grid of quads over vertices 0..11 (four a row): the lower row in b, the
  // upper in a, given row by row.
  std::vector<Triangle> grid;
  for (uint16_t row = 0; row < 2; ++row) {
    for (uint16_t col = 0; col < 3; ++col) {
      const uint16_t v = static_cast<uint16_t>(4 * row + col);
      const uint32_t m = row == 0 ? b : a;
      grid.push_back({v, static_cast<uint16_t>(v + 4), static_cast<uint16_t>(v + 1), m});
      grid.push_back({static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 4),
                      static_cast<uint16_t>(v + 5), m});
    }
  }
  // The fake qsort keeps triangles of one material in input order; the image's qsort need
  // not, and with it each mesh's order and the strips may differ. Serials 1 and 3: the read
  // between them takes 2.
  const std::pair<uint32_t, const char*> goldens[] = {
      {0,
       "00 00 00 00 02 00 01 00 24 00 00 00 00 00 00 00\n"
       "04 00 08 00 05 00 06 00 09 00 0A 00 05 00 08 00\n"
       "09 00 06 00 0A 00 07 00 05 00 09 00 06 00 07 00\n"
       "0A 00 0B 00 00 00 04 00 01 00 02 00 05 00 06 00\n"
       "01 00 04 00 05 00 02 00 06 00 03 00 01 00 05 00\n"
       "02 00 03 00 06 00 07 00"},
      {1,
       "01 00 00 00 02 00 03 00 10 00 00 00 00 00 00 00\n"
       "0B 00 07 00 0A 00 06 00 09 00 05 00 08 00 04 00\n"
       "07 00 03 00 06 00 02 00 05 00 01 00 04 00 00 00"},
  };
  for (const auto& [strip, golden] : goldens) {
    SCOPED_TRACE(strip);
    const uint32_t header = CallNamed("game::MeshBuild", {BuildList(grid), strip});
    ASSERT_NE(header, 0u);
    const game::MeshHeader h = Header(header);
    // The fields and the indices behind the entries; the entries hold addresses.
    std::vector<uint8_t> bytes = GuestBytes(header, 16);
    const uint32_t entries_end = header + 16 + 12 * h.mesh_count();
    const std::vector<uint8_t> indices = GuestBytes(entries_end, 2 * h.total_indices());
    bytes.insert(bytes.end(), indices.begin(), indices.end());
    EXPECT_EQ(testing::DumpBytes(bytes), golden);
    ASSERT_EQ(h.mesh_count(), 2);
    const std::vector<MeshSeen> meshes = Meshes(header);
    EXPECT_EQ(meshes[0].material, a);
    EXPECT_EQ(meshes[1].material, b);

    const uint32_t stream = OpenMemoryWrite();
    CallNamed("game::MeshStreamWrite", {header, owner, stream, list});
    const std::vector<uint8_t> stored = CloseMemory(stream);
    const uint32_t in = OpenMemoryRead(stored);
    const uint32_t read = CallNamed("game::MeshStreamRead", {in, owner, list});
    Close(in);
    ASSERT_NE(read, 0u);
    EXPECT_EQ(Meshes(read), meshes);
    EXPECT_EQ(Header(read).kind(), strip);
    EXPECT_EQ(Header(read).serial(), h.serial() + 1);
    FreeHeader(read);
    FreeHeader(header);
  }
  CallNamed("game::MaterialListFree", {list});
}

}  // namespace
}  // namespace qv::mesh_builder_test
