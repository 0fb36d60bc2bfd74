// Fuzz target: the engine's morph streams on the morph fixture (the delta-target plugin on
// geometries and parts, the morph-sequence module attached): morph animations, and
// geometries whose extensions carry their delta targets, each chunk found first as the game
// finds it. Whatever a reader gives back is destroyed; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 a morph animation and 1 a
// geometry.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/morphing/delta_animations.h"
#include "engine/testing/morph_fixture.h"
#include "engine/worlds/geometry_streams.h"
#include "fuzz/engine_stream_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    qv::fuzz::ReadFoundChunk<qv::testing::MorphFixture>(
        bytes, {qv::game::kDeltaAnimationChunk, "game::DeltaAnimationStreamRead",
                "game::DeltaAnimationDestroy"});
  } else {
    qv::fuzz::ReadFoundChunk<qv::testing::MorphFixture>(
        bytes, {qv::game::kChunkGeometry, "game::GeometryStreamRead", "game::GeometryDestroy"});
  }
  return 0;
}
