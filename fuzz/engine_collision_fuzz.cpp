// Fuzz target: the engine's collision data (the extension of a sector or a part, its tree
// within) on the collision fixture, as the plugin registry hands the payload to its reader;
// the object's data is released after. No guest block may stay behind.
//
// Input: a selector byte (one reader: any value), then the payload.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/testing/collision_fixture.h"
#include "fuzz/engine_stream_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Engine = qv::fuzz::EngineHarness<qv::testing::CollisionFixture>;
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  qv::fuzz::RunInEngine<qv::testing::CollisionFixture>([&](Engine& engine) {
    // The object's data word at offset 8.
    const uint32_t object = engine.Record(0, 4);
    engine.ReadCounted("game::CollisionDataStreamRead", bytes, [&](uint32_t stream) {
      engine.Call("game::CollisionDataStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), object, 8, 4});
      engine.Call("game::CollisionDataRelease", {object, 8, 4});
    });
  });
  return 0;
}
