// Fuzz target: the engine's skins on the skin fixture (the skin module attached): the skin
// extension payload of a geometry of three vertices as the plugin registry hands it to its
// reader, and whole geometries whose extensions carry their skin, found first as the game
// finds them. The geometry is destroyed with its skin; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 a skin payload and 1 a
// geometry chunk.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/testing/skin_fixture.h"
#include "engine/worlds/geometry_streams.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;
using Engine = fuzz::EngineHarness<qv::testing::SkinFixture>;

void ReadSkin(std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<qv::testing::SkinFixture>([&](Engine& engine) {
    engine.ReadCounted("game::GeometrySkinStreamRead", bytes, [&](uint32_t stream) {
      const uint32_t geometry = engine.Call("game::GeometryCreate", {3, 1, 0});
      if (geometry == 0) return;
      engine.Call("game::GeometrySkinStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), geometry, 0, 4});
      engine.Call("game::GeometryDestroy", {geometry});
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadSkin(bytes);
  } else {
    fuzz::ReadFoundChunk<qv::testing::SkinFixture>(
        bytes, {game::kChunkGeometry, "game::GeometryStreamRead", "game::GeometryDestroy"});
  }
  return 0;
}
