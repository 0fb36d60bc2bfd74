/*
 * Opens the material and mesh modules over planted image data, with the game's texture functions
 * replaced by fakes that count references. Textures are bare guest blocks registered by id in
 * textures_; the stream fakes write that id and look it up again on reading, so a texture survives
 * a round trip as the same block. Further helpers build triangle lists, lay out owner objects and
 * copy meshes back to the host. TearDown checks that the references taken during the test were
 * given back.
 */
#include "engine/testing/mesh_fixture.h"

#include <bit>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/core/chunks.h"
#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "symbols/engine/pictures.h"

namespace qv::testing {
namespace {

constexpr uint32_t kTextureSize = 88;
constexpr uint32_t kTextureReferencesAt = 84;
constexpr uint32_t kTextureIdAt = 16;
constexpr uint32_t kRasterSize = 52;
constexpr uint32_t kRasterFormatAt = 35;
constexpr uint32_t kOwnerSize = 100;

}  // namespace

// Built on the first call and kept for the rest of the run, so the returned span stays valid.
std::span<const ImageDatum> MeshImageData() {
  static const std::vector<ImageDatum> data =
      LedgerData({game::kMaterialRegistry, game::kDefaultSurfaceFactors, game::kGeometryRegistry,
                  game::kGeometrySphereZero, game::kGeometrySphereSlack});
  return data;
}

void MeshFixture::SetUp() {
  EngineFixture::SetUp();
  PlantImageData(MeshImageData());
  {
    // The batch ends with this scope, before the first game call below.
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::TextureRelease.address, &MeshFixture::TextureRelease);
    FakeMethodAt(sym::game::TextureStreamSize.address, &MeshFixture::TextureStreamSize);
    FakeMethodAt(sym::game::TextureStreamWrite.address, &MeshFixture::TextureStreamWrite);
    FakeMethodAt(sym::game::TextureStreamRead.address, &MeshFixture::TextureStreamRead);
  }
  // The module opens give back the globals' address on success; anything else stops the set-up
  // here.
  ASSERT_EQ(
      CallNamed("game::MaterialModuleOpen", {game::kEngineGlobals, kMaterialModuleBlockOffset, 4}),
      game::kEngineGlobals);
  ASSERT_EQ(CallNamed("game::MeshModuleOpen",
                      {game::kEngineGlobals, kMeshModuleBlockOffset, game::MeshModuleData::kSize}),
            game::kEngineGlobals);
}

// Held materials go first, so that references dropped by their release are counted before the
// check. The modules then close in the reverse of their opening order.
void MeshFixture::TearDown() {
  for (const uint32_t material : held_) Release(material);
  ExpectTexturesReleased();
  CallNamed("game::MeshModuleClose",
            {game::kEngineGlobals, kMeshModuleBlockOffset, game::MeshModuleData::kSize});
  CallNamed("game::MaterialModuleClose", {game::kEngineGlobals, kMaterialModuleBlockOffset, 4});
  EngineFixture::TearDown();
}

// Format 0xFF stands for a texture without a raster, whose first word stays 0. The one reference
// set here is the test's own. Using an id again replaces the map entry, and the earlier texture is
// then neither found by the reader nor checked at the end.
uint32_t MeshFixture::NewTexture(uint32_t id, uint8_t format) {
  const uint32_t texture = Allocate(kTextureSize);
  Store<uint32_t>(mem, texture, 0);
  if (format != 0xFF) {
    const uint32_t raster = Allocate(kRasterSize);
    mem[raster + kRasterFormatAt] = format;
    Store<uint32_t>(mem, texture, raster);
  }
  Store<uint32_t>(mem, texture + kTextureIdAt, id);
  Store<int32_t>(mem, texture + kTextureReferencesAt, 1);
  textures_[id] = texture;
  return texture;
}

int32_t MeshFixture::TextureReferences(uint32_t texture) const {
  return Load<int32_t>(mem, texture + kTextureReferencesAt);
}

void MeshFixture::ExpectTexturesReleased() {
  for (const auto& [id, texture] : textures_) {
    // A count above one means a reference was kept, below one that it was released too often.
    EXPECT_EQ(TextureReferences(texture), 1) << "texture " << id;
  }
}

uint32_t MeshFixture::BuildList(std::span<const Triangle> triangles, uint32_t capacity) {
  const uint32_t list = CallNamed("game::TriangleBuildListCreate", {capacity});
  EXPECT_NE(list, 0u);
  for (const Triangle& t : triangles) {
    EXPECT_EQ(CallNamed("game::TriangleBuildListAdd", {list, t.material, t.a, t.b, t.c}), list);
  }
  return list;
}

std::vector<MeshSeen> MeshFixture::Meshes(uint32_t header) {
  std::vector<MeshSeen> meshes;
  const game::MeshHeader h = Header(header);
  // The offset counts from the end of the header, not from its start.
  const uint32_t first = header + game::MeshHeader::kSize + h.first_mesh_offset();
  for (uint32_t i = 0; i < h.mesh_count(); ++i) {
    const game::Mesh m = env()[Guest<game::Mesh>{first + i * game::Mesh::kSize}];
    MeshSeen seen{m.material(), {}};
    for (uint32_t k = 0; k < m.index_count(); ++k) {
      // Indices are 16-bit, hence the step of two bytes. They are copied, so the result stays
      // valid when the guest mesh is gone.
      seen.indices.push_back(Load<uint16_t>(mem, m.indices() + 2 * k));
    }
    meshes.push_back(seen);
  }
  return meshes;
}

// Lays a zeroed block with just the type byte and the format word at 8, and gives through `list`
// the address of the material list inside it. A type other than kObjectGeometry gets the world's
// offset.
uint32_t MeshFixture::NewOwner(uint8_t type, uint32_t format, uint32_t& list) {
  const uint32_t owner = Allocate(kOwnerSize);
  for (uint32_t i = 0; i < kOwnerSize; i += 4) Store<uint32_t>(mem, owner + i, 0);
  mem[owner] = type;
  Store<uint32_t>(mem, owner + 8, format);
  list = owner +
         (type == game::kObjectGeometry ? game::kGeometryMaterialsAt : game::kWorldMaterialsAt);
  return owner;
}

// Lowers the count without freeing at zero, so the final check can still read the texture.
u32 MeshFixture::TextureRelease(Env& g, u32 texture) {
  ++texture_releases;
  g.Store<s32>(texture + kTextureReferencesAt, g.Load<s32>(texture + kTextureReferencesAt) - 1);
  return 1;
}

// The payload alone, without the chunk header; it must match the 4 bytes that TextureStreamWrite
// puts out and TextureStreamRead takes.
u32 MeshFixture::TextureStreamSize(u32 /*texture*/) {
  return 4;
}

u32 MeshFixture::TextureStreamWrite(Env& g, u32 texture, u32 stream) {
  if (!game::StreamWriteChunkHeader(g, {stream}, 6, 4, game::kEngineVersion, game::kEngineBuild)) {
    return 0;
  }
  if (!game::StreamWrite(g, {stream}, texture + kTextureIdAt, 4)) return 0;
  return texture;
}

// The material reader has taken the chunk's header; the id names a planted texture, which
// gains a reference unless it is marked unreadable.
u32 MeshFixture::TextureStreamRead(Env& g, u32 stream) {
  // The stream reads into guest memory, so the id needs a guest word. It is consumed before the
  // unreadable check, so a refused texture still moves the stream on by 4 bytes.
  const uint32_t word = Allocate(4);
  if (game::StreamRead(g, {stream}, word, 4) != 4) return 0;
  const uint32_t id = g.Load<u32>(word);
  if (unreadable_textures.count(id) != 0) return 0;
  const auto found = textures_.find(id);
  if (found == textures_.end()) return 0;
  // A texture read once goes from 1 reference to 2, and a later release brings it back to the 1
  // that TearDown expects.
  g.Store<s32>(found->second + kTextureReferencesAt,
               g.Load<s32>(found->second + kTextureReferencesAt) + 1);
  return found->second;
}

}  // namespace qv::testing
