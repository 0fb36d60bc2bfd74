// Fuzz target: the engine's morph streams on the morph fixture (the delta-target plugin on
// geometries and parts, the morph-sequence module attached): morph animations, and
// geometries whose extensions carry their delta targets and morph segments, each chunk found
// first as the game finds it. What a reader gives back is then played as the game plays it
// (a morph animation on a part of a geometry with a target for each of its first tracks, a
// geometry's segments on a part of it), advanced by a frame, a long step and a frame again,
// so that data whose keys or segments never let an advance end are found; then everything is
// destroyed, and no guest block may stay behind.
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

namespace {

using Harness = qv::fuzz::EngineHarness<qv::testing::MorphFixture>;

// The targets the playing part's geometry has at most.
constexpr uint32_t kLargestTargets = 8;

void PlayAnimation(Harness& engine, uint32_t animation) {
  const uint32_t tracks =
      engine.env()[qv::Guest<qv::game::DeltaAnimation>{animation}].track_count();
  const uint32_t targets = tracks < kLargestTargets ? tracks : kLargestTargets;
  if (targets == 0) return;
  const uint32_t geometry = engine.Call("game::GeometryCreate", {2, 0, 0});
  if (geometry == 0) return;
  const uint32_t part = engine.Call("game::ModelPartCreate", {});
  if (part != 0 && engine.Call("game::GeometryDeltaTargetsCreate", {geometry, targets}) != 0) {
    engine.Call("game::ModelPartSetGeometry", {part, geometry, 0});
    if (engine.Call("game::PartDeltaSetAnimation", {part, animation}) != 0)
      qv::fuzz::AdvanceInSteps(engine, "game::PartDeltaAdvance", part);
    engine.Call("game::PartDeltaSetAnimation", {part, 0});
  }
  if (part != 0) engine.Call("game::ModelPartDestroy", {part});
  engine.Call("game::GeometryDestroy", {geometry});
}

void PlaySegments(Harness& engine, uint32_t geometry) {
  const uint32_t part = engine.Call("game::ModelPartCreate", {});
  if (part == 0) return;
  engine.Call("game::ModelPartSetGeometry", {part, geometry, 0});
  qv::fuzz::AdvanceInSteps(engine, "game::PartMorphAdvance", part);
  engine.Call("game::ModelPartDestroy", {part});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    qv::fuzz::ReadFoundChunk<qv::testing::MorphFixture>(
        bytes,
        {qv::game::kDeltaAnimationChunk, "game::DeltaAnimationStreamRead",
         "game::DeltaAnimationDestroy"},
        PlayAnimation);
  } else {
    qv::fuzz::ReadFoundChunk<qv::testing::MorphFixture>(
        bytes, {qv::game::kChunkGeometry, "game::GeometryStreamRead", "game::GeometryDestroy"},
        PlaySegments);
  }
  return 0;
}
