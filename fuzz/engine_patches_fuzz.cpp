// Fuzz target: the patch module's readers on the patch module's fixture: a patch mesh read
// alone, a geometry's patch extension as the plugin registry hands it to its reader, and whole
// geometries found first as the game finds them; a read geometry's mesh is then linked to a
// part as the part's post-read does. What was read is released as its owners release it; no guest
// block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks (modulo 3): 0 a patch mesh,
// 1 a geometry's patch extension and 2 a geometry chunk.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/worlds/geometry_streams.h"
#include "fuzz/engine_stream_harness.h"
#include "fuzz/reader_fixtures.h"

namespace {

using namespace qv;
using Engine = fuzz::EngineHarness<fuzz::PatchReaders>;

// A read mesh and its geometry hold each other until a part's hold on the mesh ends, as in the
// game's models: a part takes the geometry, links its mesh on post-read and is destroyed, and
// the geometry's own reference goes last.
void LinkAndRelease(Engine& engine, uint32_t geometry) {
  const uint32_t part = engine.NewPart();
  if (part != 0) {
    engine.Call("game::ModelPartSetGeometry", {part, geometry, 0});
    engine.Call("game::PatchPartPostRead", {part, 0, 12});
    engine.Call("game::ModelPartDestroy", {part});
  }
  engine.Call("game::GeometryRelease", {geometry});
}

void ReadMesh(std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<fuzz::PatchReaders>([&](Engine& engine) {
    engine.ReadCounted("game::PatchMeshStreamRead", bytes, [&](uint32_t stream) {
      const uint32_t mesh = engine.Call("game::PatchMeshStreamRead", {stream});
      if (mesh != 0) engine.Call("game::PatchMeshDestroy", {mesh});
    });
  });
}

void ReadExtension(std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<fuzz::PatchReaders>([&](Engine& engine) {
    engine.ReadCounted("game::PatchGeometryStreamRead", bytes, [&](uint32_t stream) {
      const uint32_t geometry = engine.Call("game::GeometryCreate", {3, 1, 0});
      if (geometry == 0) return;
      engine.Call("game::PatchGeometryStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), geometry, 0, 8});
      LinkAndRelease(engine, geometry);
    });
  });
}

void ReadGeometry(std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<fuzz::PatchReaders>([&](Engine& engine) {
    engine.ReadCounted("game::GeometryStreamRead", bytes, [&](uint32_t stream) {
      if (engine.Call("game::StreamFindChunk", {stream, game::kChunkGeometry, 0, 0}) == 0) return;
      const uint32_t geometry = engine.Call("game::GeometryStreamRead", {stream});
      if (geometry == 0) return;
      LinkAndRelease(engine, geometry);
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      ReadMesh(bytes);
      break;
    case 1:
      ReadExtension(bytes);
      break;
    default:
      ReadGeometry(bytes);
      break;
  }
  return 0;
}
