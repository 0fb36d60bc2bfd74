// The patch module's geometry and part data: a mesh written as its geometry's sub-chunk and
// read back, the links a part takes on post-read, select and set, and the reference counts
// of meshes and geometries through copies and destruction.

#include "engine/patches/patch_links.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_module.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/patch_module_fixture.h"

namespace qv::patch_links_test {
namespace {

using testing::Word;

// Adds nothing to the fixture; it gives these tests their own suite name.
class PatchLinks : public testing::PatchModuleFixture {};

TEST_F(PatchLinks, AWrittenMeshHasTheHeaderArraysAndPatchesBeforeItsMaterialList) {
  const uint32_t mesh = QuadMesh();
  const std::vector<uint8_t> bytes = Written(mesh);
  // Header of 20 bytes, 16 positions of 12 bytes, 16 texture coordinate pairs of 8 bytes, then one
  // quad of 17 words: 408 bytes before the material list.
  const uint32_t content = 20 + 192 + 128 + 68;
  ASSERT_GT(bytes.size(), content);
  const uint32_t list_chunk = static_cast<uint32_t>(bytes.size()) - content;
  // The same 408 counted another way: 17 words for the quad and 5 floats for each of 16 points
  // make 97 words, or 388 bytes, plus the header. With list_chunk added the sum is bytes.size(),
  // so the reported size is held against what was really written.
  EXPECT_EQ(CallNamed("game::PatchMeshStreamSize", {mesh}), 20 + 4 * (17 + 16 * 5) + list_chunk);
  EXPECT_EQ(CallNamed("game::PatchMeshChunkSize", {mesh}),
            CallNamed("game::PatchMeshStreamSize", {mesh}) + 12);
  // Assembles a little-endian word byte by byte, so the check depends on neither the host's byte
  // order nor alignment.
  const auto word = [&](uint32_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 bytes[at + 3] << 24);
  };
  EXPECT_EQ((std::vector<uint32_t>{word(0), word(4), word(8), word(12), word(16)}),
            (std::vector<uint32_t>{0x00010001, 16, 0, 1, 1}));
  // Offset 60 is the second float of point 3, which shows that positions start right after the
  // header and are 12 bytes apart.
  EXPECT_EQ(word(20 + 12 * 3 + 4), Word(6.0f));
  // Offset 276 is the first coordinate of point 8, past the whole position array.
  EXPECT_EQ(word(20 + 192 + 8 * 8), Word(0.5f));
  // The quad starts at offset 340 with its 16 indices. The first is 15 and the last, 60 bytes on,
  // is 0; the word after them closes the 68-byte record.
  EXPECT_EQ(word(20 + 192 + 128), 15u);
  EXPECT_EQ(word(20 + 192 + 128 + 60), 0u);
  EXPECT_EQ(word(20 + 192 + 128 + 64), 0u);
  // The material list chunk follows as its own type-8 chunk.
  EXPECT_EQ(word(content), 8u);
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchLinks, AMeshReadBackWithItsGeometryEqualsTheWrittenOneAndCachesThatGeometry) {
  const uint32_t mesh = QuadMesh();
  const std::vector<uint8_t> bytes = Written(mesh);
  const uint32_t geometry = ReadGeometry(bytes);
  const uint32_t read = GeometryData(geometry).mesh();
  ASSERT_NE(read, 0u);
  const game::PatchMesh m = Mesh(read);
  // One reference, the geometry's own: reading must not leave an extra one behind.
  EXPECT_EQ(s32{m.references()}, 1);
  EXPECT_EQ(u32{m.changed()}, 0xFFFFu);
  EXPECT_EQ(u32{m.geometry()}, geometry);
  // One reference belongs to this test and one to the mesh that points back at the geometry.
  EXPECT_EQ(References(geometry), 2);
  for (uint32_t b = 0; b < 12 * 16; ++b) {
    ASSERT_EQ(env().Load<u8>(m.positions() + b), env().Load<u8>(Mesh(mesh).positions() + b)) << b;
  }
  for (uint32_t b = 0; b < 8 * 16; ++b) {
    ASSERT_EQ(env().Load<u8>(m.texture_sets()[0] + b),
              env().Load<u8>(Mesh(mesh).texture_sets()[0] + b));
  }
  for (uint32_t b = 0; b < 68; ++b) {
    ASSERT_EQ(env().Load<u8>(m.quads() + b), env().Load<u8>(Mesh(mesh).quads() + b));
  }
  EXPECT_EQ(CallNamed("game::PatchGeometryStreamSize", {geometry, 0, 8}),
            CallNamed("game::PatchMeshStreamSize", {mesh}));
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::PatchGeometryStreamWrite", {out, 0, geometry, 0, 8}), out);
  // Writing the mesh that was read gives the same bytes again, material list included, which the
  // array comparisons above do not cover.
  EXPECT_EQ(CloseMemory(out), bytes);
  // A holder's release from 2 to 1 breaks the mesh's cycle with its geometry.
  CallNamed("game::PatchMeshAddRef", {read});
  CallNamed("game::PatchMeshDestroy", {read});
  EXPECT_EQ(References(geometry), 1);
  // With the cycle broken this is the geometry's last reference.
  CallNamed("game::GeometryRelease", {geometry});
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchLinks, AMeshWithNoPatchesReadsBackWithArraysForItsPoints) {
  const uint32_t mesh = CallNamed("game::PatchMeshCreate", {0, 0, 4, 0x3});
  const std::vector<uint8_t> bytes = Written(mesh);
  const uint32_t in = OpenMemoryRead(bytes);
  const uint32_t read = CallNamed("game::PatchMeshStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(s32{Mesh(read).quad_count()}, 0);
  EXPECT_EQ(s32{Mesh(read).tri_count()}, 0);
  // Four positions of 12 bytes take 48 bytes, and the normals follow directly even though there
  // are no patches.
  EXPECT_EQ(u32{Mesh(read).normals()}, Mesh(read).positions() + 48);
  // PatchMeshStreamRead alone ties the mesh to no geometry; PatchGeometryStreamRead does that
  // afterwards.
  EXPECT_EQ(u32{Mesh(read).geometry()}, 0u);
  CallNamed("game::PatchMeshDestroy", {read});
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchLinks, MeshesThatCannotBeReadLeaveNothingBehind) {
  const uint32_t mesh = QuadMesh();
  std::vector<uint8_t> bytes = Written(mesh);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::pair<uint32_t, uint32_t> error;
  };
  std::vector<uint8_t> index_v = bytes;
  // Changes the low byte of the quad's eighth index. Valid indices run from 0 to 15, so 16 is the
  // smallest one that must be refused.
  index_v[20 + 192 + 128 + 4 * 7] = 16;  // index 16 of 16 points
  // Keeps the header and the positions but just 40 of the 128 texture coordinate bytes, so the
  // read fails with part of the mesh already loaded.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20 + 192 + 40);
  std::vector<uint8_t> no_header(bytes.begin(), bytes.begin() + 12);
  const Case cases[] = {
      {"an index equal to the point count", index_v, {0, 0x80000004}},
      {"the arrays cut short", cut, {}},
      {"a short header", no_header, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t geometry = NewGeometry();
    // Counted after the geometry exists, so a block still live after the failed read must come
    // from the read itself.
    const uint32_t live = LiveBlocks();
    const uint32_t in = OpenMemoryRead(c.bytes);
    EXPECT_EQ(CallNamed("game::PatchGeometryStreamRead",
                        {in, static_cast<uint32_t>(c.bytes.size()), geometry, 0, 8}),
              0u);
    Close(in);
    // Data that runs out is the stream layer's error to report.
    const std::pair<uint32_t, uint32_t> error = TakeError();
    if (c.error.second != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(u32{GeometryData(geometry).mesh()}, 0u);
    EXPECT_EQ(References(geometry), 1);
    EXPECT_EQ(LiveBlocks(), live);
    CallNamed("game::GeometryRelease", {geometry});
  }
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchLinks, PostReadLinksPartsWhoseGeometryCarriesAMeshAndDestructionUndoesIt) {
  const uint32_t mesh = QuadMesh();
  const uint32_t geometry = ReadGeometry(Written(mesh));
  // The written bytes are enough to build the second mesh, so the first can go before the links
  // are tested.
  CallNamed("game::PatchMeshDestroy", {mesh});
  const uint32_t read = GeometryData(geometry).mesh();
  const uint32_t part = PartWith(geometry);
  EXPECT_EQ(u32{PartData(part).level_callback()}, SymbolNamed("game::PatchDefaultLevelCallback"));
  EXPECT_EQ(CallNamed("game::PatchPartPostRead", {part, 0, 12}), 1u);
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchMesh", {part}), read);
  // The geometry holds one reference and the linked part the other.
  EXPECT_EQ(s32{Mesh(read).references()}, 2);
  EXPECT_EQ(u32{PartAt(part).pipeline()}, pipeline_answer);
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchPipelineKind", {part}), 1u);
  // Linking again holds one reference, not two.
  EXPECT_EQ(CallNamed("game::PatchPartSelect", {part, 0, 12, 7}), 1u);
  EXPECT_EQ(s32{Mesh(read).references()}, 2);

  const uint32_t plain_geometry = NewGeometry();
  const uint32_t plain = PartWith(plain_geometry);
  // A marker value: linking a part whose geometry has no mesh must leave the pipeline already set.
  PartAt(plain).pipeline() = 0x5000;
  CallNamed("game::PatchPartPostRead", {plain, 0, 12});
  EXPECT_EQ(u32{PartData(plain).mesh()}, 0u);
  EXPECT_EQ(u32{PartAt(plain).pipeline()}, 0x5000u);

  // The part holds the geometry too, so the part's release leaves the mesh its geometry.
  const int16_t before = References(geometry);
  CallNamed("game::PatchPartDestruct", {part, 0, 12});
  // The mesh falls from 2 to 1, the step at which it gives up its geometry. That is why its
  // geometry word is zero and the geometry's count is one lower.
  EXPECT_EQ(s32{Mesh(read).references()}, 1);
  EXPECT_EQ(u32{Mesh(read).geometry()}, 0u);
  EXPECT_EQ(References(geometry), before - 1);
  EXPECT_EQ(u32{PartData(part).mesh()}, 0u);
  EXPECT_EQ(u32{PartData(part).level_callback()}, 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::ModelPartDestroy", {plain});
  CallNamed("game::GeometryRelease", {plain_geometry});
  const uint32_t live = LiveBlocks();
  // The geometry's last holder lets go: the mesh goes with it.
  CallNamed("game::GeometryRelease", {geometry});
  EXPECT_LE(LiveBlocks(), live - 2);
}

TEST_F(PatchLinks, CopiesShareTheMeshWithOneMoreReference) {
  const uint32_t mesh = QuadMesh();
  const uint32_t from = NewGeometry();
  // Stored without PatchMeshAddRef, so this geometry takes over the reference the mesh was created
  // with.
  GeometryData(from).mesh() = mesh;
  GeometryData(from).instance_word() = 9;
  const uint32_t to = NewGeometry();
  EXPECT_EQ(CallNamed("game::PatchGeometryCopy", {to, from, 0, 8}), to);
  EXPECT_EQ(u32{GeometryData(to).mesh()}, mesh);
  // The source's 9 is not carried over, because the copy gets its word from
  // PatchGeometryInstanceWord.
  EXPECT_EQ(u32{GeometryData(to).instance_word()}, 0u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 2);
  const uint32_t part = NewPart();
  PartData(part).mesh() = mesh;
  CallNamed("game::PatchMeshAddRef", {mesh});
  PartData(part).level_data() = 0x77;
  const uint32_t copy = NewPart();
  EXPECT_EQ(CallNamed("game::PatchPartCopy", {copy, part, 0, 12}), copy);
  EXPECT_EQ(u32{PartData(copy).mesh()}, mesh);
  EXPECT_EQ(u32{PartData(copy).level_data()}, 0x77u);
  // Two geometries and two parts hold the mesh. Destroying both parts and destructing one
  // geometry's data then brings 4 down to 1.
  EXPECT_EQ(s32{Mesh(mesh).references()}, 4);
  CallNamed("game::ModelPartDestroy", {copy});
  CallNamed("game::ModelPartDestroy", {part});
  EXPECT_EQ(CallNamed("game::PatchGeometryDestruct", {to, 0, 8}), to);
  // The word must be zero here, since this geometry is released below and would otherwise give up
  // the mesh twice.
  EXPECT_EQ(u32{GeometryData(to).mesh()}, 0u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 1);
  const uint32_t live = LiveBlocks();
  CallNamed("game::GeometryRelease", {from});
  CallNamed("game::GeometryRelease", {to});
  // Both geometries and the mesh, each freed once.
  EXPECT_LE(LiveBlocks(), live - 3);
}

TEST_F(PatchLinks, SettingAMeshTakesItsGeometryAndNullDropsTheLinkOnly) {
  const uint32_t mesh = QuadMesh();
  geometry_answer = NewGeometry();
  const uint32_t part = NewPart();
  EXPECT_EQ(CallNamed("game::ModelPartSetPatchMesh", {part, mesh}), part);
  EXPECT_EQ(u32{PartData(part).mesh()}, mesh);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 2);
  EXPECT_EQ(u32{PartAt(part).geometry()}, geometry_answer);
  // Setting a mesh gives the part a geometry but does not switch its pipeline, unlike linking from
  // the geometry.
  EXPECT_EQ(u32{PartAt(part).pipeline()}, 0u);
  EXPECT_EQ(CallNamed("game::ModelPartSetPatchMesh", {part, mesh}), part);
  // The repeated set returns early: the count of geometry requests stays at 1 and the mesh stays
  // at 2 references.
  EXPECT_EQ(geometry_asks, 1u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 2);
  EXPECT_EQ(CallNamed("game::ModelPartSetPatchMesh", {part, 0}), part);
  EXPECT_EQ(u32{PartData(part).mesh()}, 0u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 1);
  // Null drops the part's mesh reference, from 2 to 1, while the geometry it was given stays.
  EXPECT_EQ(u32{PartAt(part).geometry()}, geometry_answer);
  EXPECT_EQ(geometry_asks, 1u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {geometry_answer});
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchLinks, ThePipelineKindIsGivenOnlyForThePatchModulesPipeline) {
  const uint32_t part = NewPart();
  // A new part has no pipeline, which gives kind 0 before any record is read.
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchPipelineKind", {part}), 0u);
  const Guest<game::Pipeline> other = PlantRecord<game::Pipeline>();
  env()[other].owner() = 0x200;
  // The same creator word as the patch pipeline's kind, so the owner alone decides the answer.
  env()[other].creator_word() = 1;
  PartAt(part).pipeline() = other.address;
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchPipelineKind", {part}), 0u);
  // The second entry is the same routine.
  EXPECT_EQ(CallSymbol(0x137630, {part}).eax, part);
  EXPECT_EQ(u32{PartAt(part).pipeline()}, pipeline_answer);
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchPipelineKind", {part}), 1u);
  CallNamed("game::ModelPartDestroy", {part});
}

TEST_F(PatchLinks, TheRegisterEntryLinksTheGeometrysMesh) {
  const uint32_t mesh = QuadMesh();
  const uint32_t geometry = NewGeometry();
  GeometryData(geometry).mesh() = mesh;
  const uint32_t part = PartWith(geometry);
  // The part travels in eax and must be set before the call; the 0 passed as an argument is
  // ignored.
  ctx.eax = part;
  EXPECT_EQ(CallSymbol(SymbolNamed("game::ModelPartLinkGeometryPatch"), {0}).eax, part);
  EXPECT_EQ(u32{PartData(part).mesh()}, mesh);
  // One reference is the geometry's, taken over from creation, and one was added by the link.
  EXPECT_EQ(s32{Mesh(mesh).references()}, 2);
  EXPECT_EQ(u32{PartAt(part).pipeline()}, pipeline_answer);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {geometry});
}

}  // namespace
}  // namespace qv::patch_links_test
