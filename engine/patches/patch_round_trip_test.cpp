// A patch mesh carried through its geometry's whole chunk: the geometry written into a memory
// stream, read back with the mesh from its extension, and a part linked to that mesh.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/patches/patch_links.h"
#include "engine/patches/patch_meshes.h"
#include "engine/testing/patch_module_fixture.h"

namespace qv::patch_round_trip_test {
namespace {

using testing::Word;

// Holds the two material handles that MixedMesh creates, so that each test can release them itself
// once its mesh is destroyed.
class PatchRoundTrip : public testing::PatchModuleFixture {
 protected:
  // The tests write the mesh's geometry out whole and read it back, so it has to be a real one and
  // not the fixture's fake.
  PatchRoundTrip() { fake_mesh_geometry = false; }
  void RegisterPlugins() override {
    PatchModuleFixture::RegisterPlugins();
    // The planted value is a small positive number, not zero: AverageNormals reads this same
    // address for the length a summed normal must exceed.
    PlantImageData(std::vector<testing::ImageDatum>{
        testing::ImageWord(game::kFloatZero.address, Word(0.00001f))});
  }
  // One quad patch over points 0..15 with material a, one triangle patch over 10..19 with b.
  uint32_t MixedMesh() {
    // One quad patch, one triangle patch and 20 points. The 1 in bits 16 to 23 of the format is
    // the number of texture coordinate sets, the one filled below.
    const uint32_t mesh = CallNamed("game::PatchMeshCreate", {1, 1, 20, 0x00010003});
    const game::PatchMesh m = Mesh(mesh);
    a_ = CallNamed("game::MaterialCreate", {});
    b_ = CallNamed("game::MaterialCreate", {});
    for (uint32_t k = 0; k < 16; ++k) env().Store<u32>(m.quads() + 4 * k, k);
    // Indices 10 to 19 end at the last of the 20 points, so the reader's range check is met right
    // at its edge. Points 10 to 15 belong to both patches.
    for (uint32_t k = 0; k < 10; ++k) env().Store<u32>(m.tris() + 4 * k, 10 + k);
    CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, 0, a_});
    CallNamed("game::PatchMeshSetTriPatchMaterial", {mesh, 0, b_});
    // The values differ from point to point, so a shifted or swapped point shows up in the byte
    // comparison after reading.
    for (uint32_t k = 0; k < 20; ++k) {
      env().Store<f32>(m.positions() + 12 * k, static_cast<float>(k));
      env().Store<f32>(m.positions() + 12 * k + 4, static_cast<float>(2 * k));
      env().Store<f32>(m.normals() + 12 * k + 8, 1.0f);
      env().Store<f32>(m.texture_sets()[0] + 8 * k, static_cast<float>(k) / 32);
    }
    return mesh;
  }
  // The mesh's geometry, built and written whole into a memory stream.
  std::vector<uint8_t> WrittenGeometry(uint32_t mesh, uint32_t& geometry) {
    // The handle goes out through the reference because the tests still need it, for the null
    // check and to ask for the stream size.
    geometry = CallNamed("game::PatchMeshGetGeometry", {mesh});
    EXPECT_NE(geometry, 0u);
    EXPECT_EQ(CallNamed("game::PatchMeshUnlock", {mesh}), mesh);
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::GeometryStreamWrite", {geometry, out}), geometry);
    return CloseMemory(out);
  }
  uint32_t a_ = 0, b_ = 0;
};

TEST_F(PatchRoundTrip, AGeometryWrittenWithItsMeshReadsBackAndLinksAPartOnPostRead) {
  const uint32_t mesh = MixedMesh();
  uint32_t geometry = 0;
  const std::vector<uint8_t> bytes = WrittenGeometry(mesh, geometry);
  ASSERT_NE(geometry, 0u);
  // The stream size leaves out the geometry's own chunk header, three words or 12 bytes, which the
  // written bytes include.
  EXPECT_EQ(bytes.size(), CallNamed("game::GeometryStreamSize", {geometry}) + 12);

  // The reader takes the chunk's contents: its caller has found the geometry's header.
  const uint32_t in = OpenMemoryRead(bytes);
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 15, 0, 0}), 0u);
  const uint32_t read = CallNamed("game::GeometryStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u) << TakeError().second;
  const uint32_t read_mesh = GeometryData(read).mesh();
  ASSERT_NE(read_mesh, 0u);
  const game::PatchMesh r = Mesh(read_mesh);
  EXPECT_EQ(s32{r.quad_count()}, 1);
  EXPECT_EQ(s32{r.tri_count()}, 1);
  EXPECT_EQ(s32{r.point_count()}, 20);
  EXPECT_EQ(u32{r.geometry()}, read);
  EXPECT_EQ(CallNamed("game::PatchMeshGetMaterialCount", {read_mesh}), 2u);
  // Positions are compared as 240 raw bytes rather than as floats, so a single changed bit fails.
  for (uint32_t b = 0; b < 12 * 20; ++b) {
    ASSERT_EQ(env().Load<u8>(r.positions() + b), env().Load<u8>(Mesh(mesh).positions() + b)) << b;
  }
  // 68 bytes make one quad patch: 16 indices of four bytes and the word behind them. The triangle
  // patch below has 10 indices and a word, 44 bytes.
  for (uint32_t b = 0; b < 68; ++b) {
    ASSERT_EQ(env().Load<u8>(r.quads() + b), env().Load<u8>(Mesh(mesh).quads() + b)) << b;
  }
  for (uint32_t b = 0; b < 44; ++b) {
    ASSERT_EQ(env().Load<u8>(r.tris() + b), env().Load<u8>(Mesh(mesh).tris() + b)) << b;
  }

  const uint32_t part = PartWith(read);
  EXPECT_EQ(CallNamed("game::PatchPartPostRead", {part, 0, 12}), 1u);
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchMesh", {part}), read_mesh);
  EXPECT_EQ(u32{PartAt(part).pipeline()}, pipeline_answer);

  // The part is linked to the read geometry and its mesh, so it goes first.
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {read});
  CallNamed("game::PatchMeshDestroy", {mesh});
  CallNamed("game::MaterialRelease", {a_});
  CallNamed("game::MaterialRelease", {b_});
}

TEST_F(PatchRoundTrip, AGeometryReadFailingAfterItsPatchSubChunkLeavesNeitherBehind) {
  const uint32_t mesh = MixedMesh();
  uint32_t geometry = 0;
  std::vector<uint8_t> bytes = WrittenGeometry(mesh, geometry);
  ASSERT_NE(geometry, 0u);
  // The extension chunk ends the stream; behind its patch sub-chunk comes one whose length
  // runs past the end.
  const auto word = [&](size_t at) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k) w |= uint32_t{bytes[at + k]} << (8 * k);
    return w;
  };
  const auto put = [&](size_t at, uint32_t w) {
    for (uint32_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(w >> (8 * k));
  };
  size_t extension = 0;
  // Starts behind the outer 12-byte header and takes the first chunk of type 3 whose contents end
  // exactly where the stream does. The bound of 24 bytes keeps both its header and that of its
  // first sub-chunk readable.
  for (size_t at = 12; extension == 0 && at + 24 <= bytes.size(); at += 4) {
    if (word(at) == 3 && at + 12 + word(at + 4) == bytes.size()) extension = at;
  }
  ASSERT_NE(extension, 0u);
  ASSERT_EQ(word(extension + 12), 0x123u);
  // The extension grows by the 12 bytes of the header appended next, so that the reader still
  // finds that header inside it. The new sub-chunk claims 100 bytes with none behind it, and takes
  // its third word from the extension's header.
  put(extension + 4, word(extension + 4) + 12);
  for (uint32_t w : {0x7777u, 100u, word(extension + 8)}) {
    bytes.resize(bytes.size() + 4);
    put(bytes.size() - 4, w);
  }

  // Counted before the stream is opened and again after it is closed, so any block left over
  // belongs to the failed read: the geometry, or the patch mesh already made from its sub-chunk.
  const uint32_t live = LiveBlocks();
  const uint32_t in = OpenMemoryRead(bytes);
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 15, 0, 0}), 0u);
  EXPECT_EQ(CallNamed("game::GeometryStreamRead", {in}), 0u);
  Close(in);
  TakeError();
  EXPECT_EQ(LiveBlocks(), live);

  CallNamed("game::PatchMeshDestroy", {mesh});
  CallNamed("game::MaterialRelease", {a_});
  CallNamed("game::MaterialRelease", {b_});
}

}  // namespace
}  // namespace qv::patch_round_trip_test
