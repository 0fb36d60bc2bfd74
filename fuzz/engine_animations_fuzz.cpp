// Fuzz target: the engine's hierarchy animations on the keyframe fixture (the keyframe
// module attached, kind 1 registered), the chunk found first as the game finds it. A read
// animation is then played as the game plays it, on a skeleton of as many nodes as its first
// two keyframes a node allow (at most eight), advanced by a frame, a long step and a frame
// again, so that data whose wraps never end is found, and rewound by the same steps, so that
// data whose walk back along the keys' previous links never ends is found too; then the
// skeleton and the animation are destroyed, and no guest block may stay behind.
//
// Input: a selector byte (one reader: any value), then the stream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/collision/animations.h"
#include "engine/testing/keyframe_fixture.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using Harness = qv::fuzz::EngineHarness<qv::testing::KeyframeFixture>;

constexpr int32_t kLargestNodes = 8;

void Play(Harness& engine, uint32_t animation) {
  const qv::game::Animation a = engine.env()[qv::Guest<qv::game::Animation>{animation}];
  // The animation's start takes the first two keyframes of every node.
  const int32_t nodes =
      a.keyframe_count() / 2 < kLargestNodes ? a.keyframe_count() / 2 : kLargestNodes;
  if (nodes <= 0) return;
  const int32_t size = engine.env()[a.kind().Get()].keyframe_size();
  const uint32_t skeleton = engine.Call(
      "game::SkeletonCreate", {static_cast<uint32_t>(nodes), 0, 0, 0, static_cast<uint32_t>(size)});
  if (skeleton == 0) return;
  engine.Call("game::SkeletonSetAnimation", {skeleton, animation});
  qv::fuzz::AdvanceInSteps(engine, "game::SkeletonAdvance", skeleton);
  qv::fuzz::AdvanceInSteps(engine, "game::SkeletonRewind", skeleton);
  engine.Call("game::SkeletonDestroy", {skeleton});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > qv::fuzz::kLargestInput + 1) return 0;
  qv::fuzz::ReadFoundChunk<qv::testing::KeyframeFixture>(
      std::span(data + 1, size - 1),
      {qv::game::kAnimationChunk, "game::AnimationStreamRead", "game::AnimationDestroy"}, Play);
  return 0;
}
