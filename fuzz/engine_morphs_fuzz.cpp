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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/morphing/delta_animations.h"
#include "engine/testing/morph_fixture.h"
#include "engine/worlds/geometry_streams.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using Harness = qv::fuzz::EngineHarness<qv::testing::MorphFixture>;

// The steps each advance takes, in seconds: a frame, a long step, a frame.
constexpr float kSteps[] = {1.0f / 60, 5.0f, 1.0f / 60};
// The targets the playing part's geometry has at most.
constexpr uint32_t kLargestTargets = 8;

void Advance(Harness& engine, const char* advance, uint32_t part) {
  for (const float dt : kSteps) engine.Call(advance, {part, std::bit_cast<uint32_t>(dt)});
}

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
      Advance(engine, "game::PartDeltaAdvance", part);
    engine.Call("game::PartDeltaSetAnimation", {part, 0});
  }
  if (part != 0) engine.Call("game::ModelPartDestroy", {part});
  engine.Call("game::GeometryDestroy", {geometry});
}

void PlaySegments(Harness& engine, uint32_t geometry) {
  const uint32_t part = engine.Call("game::ModelPartCreate", {});
  if (part == 0) return;
  engine.Call("game::ModelPartSetGeometry", {part, geometry, 0});
  Advance(engine, "game::PartMorphAdvance", part);
  engine.Call("game::ModelPartDestroy", {part});
}

// The chunk found, read, played and destroyed.
template <class Play>
void ReadAndPlay(std::span<const uint8_t> bytes, const qv::fuzz::ChunkReader& reader, Play play) {
  qv::fuzz::RunInEngine<qv::testing::MorphFixture>([&](Harness& engine) {
    engine.ReadCounted(reader.read, bytes, [&](uint32_t stream) {
      if (engine.Call("game::StreamFindChunk", {stream, reader.type, 0, 0}) == 0) return;
      const uint32_t object = engine.Call(reader.read, {stream});
      if (object == 0) return;
      play(engine, object);
      engine.Call(reader.release, {object});
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadAndPlay(bytes,
                {qv::game::kDeltaAnimationChunk, "game::DeltaAnimationStreamRead",
                 "game::DeltaAnimationDestroy"},
                PlayAnimation);
  } else {
    ReadAndPlay(bytes,
                {qv::game::kChunkGeometry, "game::GeometryStreamRead", "game::GeometryDestroy"},
                PlaySegments);
  }
  return 0;
}
