// Fuzz target: the engine's streams of animations, skins and collision data. Hierarchy
// animations are read on the keyframe fixture (kind 1 registered), morph animations on the
// morph fixture, the skin a geometry's extension carries on the skin fixture, and collision
// data (the extension of a sector or a part, its tree within) on the collision fixture.
// Whatever a reader gives back is released by its owner's release; no guest block may stay
// behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 a hierarchy animation
// chunk, 1 a morph animation chunk, 2 a skin extension payload of a geometry of three
// vertices and 3 a collision data extension payload.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/collision/animations.h"
#include "engine/morphing/delta_animations.h"
#include "engine/testing/collision_fixture.h"
#include "engine/testing/keyframe_fixture.h"
#include "engine/testing/morph_fixture.h"
#include "engine/testing/skin_fixture.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;

template <class Fixture>
void ReadChunk(std::span<const uint8_t> bytes, uint32_t type, const char* read,
               const char* release) {
  fuzz::RunInEngine<Fixture>([&](fuzz::EngineHarness<Fixture>& engine) {
    engine.ReadCounted(read, bytes, [&](uint32_t stream) {
      if (engine.Call("game::StreamFindChunk", {stream, type, 0, 0}) == 0) return;
      const uint32_t object = engine.Call(read, {stream});
      if (object != 0) engine.Call(release, {object});
    });
  });
}

// An extension payload, as the plugin registry hands it to its reader: the stream at the
// payload, its length, the object and the plugin's offset and size.
void ReadSkin(std::span<const uint8_t> bytes) {
  using Engine = fuzz::EngineHarness<qv::testing::SkinFixture>;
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

void ReadCollisionData(std::span<const uint8_t> bytes) {
  using Engine = fuzz::EngineHarness<qv::testing::CollisionFixture>;
  fuzz::RunInEngine<qv::testing::CollisionFixture>([&](Engine& engine) {
    const uint32_t object = engine.Record(0, 4);
    engine.ReadCounted("game::CollisionDataStreamRead", bytes, [&](uint32_t stream) {
      engine.Call("game::CollisionDataStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), object, 8, 4});
      engine.Call("game::CollisionDataRelease", {object, 8, 4});
    });
  });
}

}  // namespace

// The fixture's own bookkeeping grows with every input, which the leak check after each
// input would take for a leak of the reader's; the harness counts the guest blocks itself.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ReadChunk<qv::testing::KeyframeFixture>(
          bytes, game::kAnimationChunk, "game::AnimationStreamRead", "game::AnimationDestroy");
      break;
    case 1:
      ReadChunk<qv::testing::MorphFixture>(bytes, game::kDeltaAnimationChunk,
                                           "game::DeltaAnimationStreamRead",
                                           "game::DeltaAnimationDestroy");
      break;
    case 2:
      ReadSkin(bytes);
      break;
    default:
      ReadCollisionData(bytes);
      break;
  }
  return 0;
}
