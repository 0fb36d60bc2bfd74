#pragma once
// The engine fixture with the world meshes' image values planted (the material registry
// with its base size 28 and no plugin, the default surface factors 1, 1, 1, the geometry
// registry with its base size 108 and no plugin, the sphere constants 0 and a slack of 1), the
// material and mesh modules opened at blocks of the engine globals, and textures that are planted
// records: fakes of the texture release and of the texture chunk functions keep their
// reference counts (+84) and write a texture chunk of one id word.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "engine/testing/engine_fixture.h"
#include "engine/testing/image_ledger.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/meshes.h"

namespace qv::testing {

constexpr uint32_t kMaterialModuleBlockOffset = 0x600;
constexpr uint32_t kMeshModuleBlockOffset = 0x610;
constexpr uint32_t kMaterialBaseSize = ledger::kMaterialBaseSize;
constexpr uint32_t kGeometryBaseSize = ledger::kGeometryBaseSize;

std::span<const ImageDatum> MeshImageData();

struct Triangle {
  uint16_t a, b, c;
  uint32_t material = 0;
};

// One mesh of a header as plain values.
struct MeshSeen {
  uint32_t material;
  std::vector<uint16_t> indices;
  friend bool operator==(const MeshSeen&, const MeshSeen&) = default;
};

class MeshFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint32_t NewMaterial() { return CallNamed("game::MaterialCreate", {}); }
  // A new material, or one the test has, released when the test ends.
  uint32_t Held() { return Hold(NewMaterial()); }
  uint32_t Hold(uint32_t material) {
    held_.push_back(material);
    return material;
  }
  void Release(uint32_t material) { CallNamed("game::MaterialRelease", {material}); }
  game::Material MaterialAt(uint32_t material) { return env()[Guest<game::Material>{material}]; }
  int32_t References(uint32_t material) { return MaterialAt(material).references(); }

  // A texture record with one reference, whose chunk carries `id`; with a raster whose
  // format byte (+35) is `format` when `format` is not 0xFF.
  uint32_t NewTexture(uint32_t id, uint8_t format = 0xFF);
  int32_t TextureReferences(uint32_t texture) const;
  // Checks that every planted texture has only the test's reference left (also when the
  // test ends, after the held materials are released).
  void ExpectTexturesReleased();

  // A build list with the triangles added one by one.
  uint32_t BuildList(std::span<const Triangle> triangles, uint32_t capacity = 0);
  std::vector<MeshSeen> Meshes(uint32_t header);
  game::MeshHeader Header(uint32_t header) { return env()[Guest<game::MeshHeader>{header}]; }
  void FreeHeader(uint32_t header) { CallNamed("game::MeshHeaderFree", {header}); }

  // A geometry (type 8) or world (type 7) record with the format flags and an empty
  // material list at +32 or +16; the list's address.
  uint32_t NewOwner(uint8_t type, uint32_t format, uint32_t& list);

  std::set<uint32_t> unreadable_textures;
  uint32_t texture_releases = 0;

 private:
  u32 TextureRelease(Env& g, u32 texture);
  u32 TextureStreamSize(u32 texture);
  u32 TextureStreamWrite(Env& g, u32 texture, u32 stream);
  u32 TextureStreamRead(Env& g, u32 stream);

  std::map<uint32_t, uint32_t> textures_;  // id -> texture
  std::vector<uint32_t> held_;
};

}  // namespace qv::testing
