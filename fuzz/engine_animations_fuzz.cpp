// Fuzz target: the engine's hierarchy animations on the keyframe fixture (the keyframe
// module attached, kind 1 registered), the chunk found first as the game finds it. A read
// animation is destroyed; no guest block may stay behind.
//
// Input: a selector byte (one reader: any value), then the stream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/collision/animations.h"
#include "engine/testing/keyframe_fixture.h"
#include "fuzz/engine_stream_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  qv::fuzz::ReadFoundChunk<qv::testing::KeyframeFixture>(
      std::span(data + 1, size - 1),
      {qv::game::kAnimationChunk, "game::AnimationStreamRead", "game::AnimationDestroy"});
  return 0;
}
