// An animation written by the engine into a memory stream, read back and played on a
// three-node skeleton, against a direct computation from its keyframes.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/skeleton_matrices.h"
#include "engine/collision/skeleton_playback.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/keyframe_fixture.h"

namespace qv::keyframe_playback_test {
namespace {

using testing::HostKey;
using testing::HostKeyMatrix;
using testing::HostMatrix;
using testing::HostPoseAt;
using testing::HostProduct;
using testing::Word;

// One list for each node, each key being a time, a quaternion with w last and a translation. Node
// 0's second key is a turn of 45 degrees about y, since sin 22.5 = 0.38268343. The nodes have 3, 4
// and 2 keys at uneven times, but all start at 0 and end at 2.0, the duration expected in the
// golden.
const std::vector<std::vector<HostKey>> kWalk = {
    {{0.0f, {0, 0, 0, 1}, {0, 1, 0}},
     {0.5f, {0, 0.38268343f, 0, 0.92387953f}, {0.5f, 1, 0}},
     {2.0f, {0, 0.70710678f, 0, 0.70710678f}, {2, 1, 0}}},
    {{0.0f, {0.25881904f, 0, 0, 0.96592583f}, {0, 0, 1}},
     {1.0f, {-0.25881904f, 0, 0, 0.96592583f}, {0, 0, 1}},
     {1.25f, {0, 0, 0, 1}, {0, 0.5f, 1}},
     {2.0f, {0.25881904f, 0, 0, 0.96592583f}, {0, 0, 1}}},
    {{0.0f, {0, 0, 0.5f, 0.8660254f}, {1, 0, 0}}, {2.0f, {0, 0, -0.5f, 0.8660254f}, {1, 0, 0}}}};

class KeyframePlayback : public testing::KeyframeFixture {};

TEST_F(KeyframePlayback, AWrittenAnimationReadsBackAndPlaysAsItsKeysSay) {
  const uint32_t written = CreateAnimation(kWalk, 3);
  const uint32_t out = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::AnimationStreamWrite", {written, out}), 1u);
  const std::vector<uint8_t> bytes = CloseMemory(out);

  // The golden: header, payload header, then every keyframe in the player's order with
  // the byte offset of its previous keyframe (a first one names itself).
  const auto order = PlayerOrder(kWalk);
  testing::ChunkBytes golden;
  // The 20 bytes are the five words after the 12-byte chunk header, and a keyframe takes nine
  // words, or 36 bytes. The nine keys here give 20 + 36 * 9 = 344.
  golden.Words({0x1B, 20 + 36 * static_cast<uint32_t>(order.size()), 0x0C02FFFF, 0x100, 1,
                static_cast<uint32_t>(order.size()), 3, Word(2.0f)});
  std::vector<std::vector<uint32_t>> offset(kWalk.size(), std::vector<uint32_t>(4));
  // Filled before any key is written, because a key needs the place of its node's previous one.
  // The key at position 4 in the order lies at byte 144. Four entries suffice, as no node has more
  // keys.
  for (uint32_t i = 0; i < order.size(); ++i) offset[order[i].first][order[i].second] = 36 * i;
  for (const auto& [n, k] : order) {
    const HostKey& key = kWalk[n][k];
    golden.Words({Word(key.time), Word(key.q[0]), Word(key.q[1]), Word(key.q[2]), Word(key.q[3]),
                  Word(key.t[0]), Word(key.t[1]), Word(key.t[2]), offset[n][k == 0 ? 0 : k - 1]});
  }
  ASSERT_EQ(bytes, golden.bytes());
  // The source animation goes before the read, so the playback below rests on the streamed bytes
  // alone.
  CallNamed("game::AnimationDestroy", {written});

  const uint32_t in = OpenMemoryRead(bytes);
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 0x1B, 0, 0}), 0u);
  const uint32_t animation = CallNamed("game::AnimationStreamRead", {in});
  Close(in);
  ASSERT_NE(animation, 0u);

  // Node 1 hangs on node 0, node 2 on the root.
  const uint32_t s = CreateSkeleton(3, {0x2, 0x1, 0x0}, {0, 1, 2});
  ASSERT_EQ(CallNamed("game::SkeletonSetAnimation", {s, animation}), 1u);
  // Builds the expected matrices from the keys. Node 1 is multiplied by its parent's matrix on the
  // right, while nodes 0 and 2 keep their local ones. The tolerance allows for rounding in the two
  // computations.
  const auto check = [&](float time) {
    HostMatrix local[3];
    for (uint32_t n = 0; n < 3; ++n) local[n] = HostKeyMatrix(HostPoseAt(kWalk[n], time));
    const HostMatrix want[3] = {local[0], HostProduct(local[1], local[0]), local[2]};
    for (uint32_t n = 0; n < 3; ++n) {
      const HostMatrix got = Read(game::MatrixAt(S(s), n));
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(got.rows[r][c], want[n].rows[r][c], 2e-5f)
              << "time " << time << " node " << n << " row " << r << " column " << c;
        }
      }
    }
  };
  ForEachPrecision([&] {
    // The times hit keys exactly, fall between them and reach the end, then jump back from 2.0 to
    // 0.3, so playback must also find its keys when time runs backwards.
    for (float time : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f, 1.1f, 1.25f, 1.7f, 2.0f, 0.3f, 1.6f}) {
      ASSERT_EQ(CallNamed("game::SkeletonSetTime", {s, Word(time)}), 1u);
      ASSERT_EQ(CallNamed("game::SkeletonUpdateMatrices", {s}), 1u);
      check(time);
    }
    // Advances that wrap land where the time modulo the duration says.
    CallNamed("game::SkeletonSetTime", {s, Word(1.5f)});
    // 1.5 + 1.25 = 2.75, less the duration of 2.0, leaves 0.75. These values are exact in binary,
    // so the time can be compared without a tolerance.
    ASSERT_EQ(CallNamed("game::SkeletonAdvance", {s, Word(1.25f)}), 1u);
    EXPECT_EQ(S(s).time(), 0.75f);
    CallNamed("game::SkeletonUpdateMatrices", {s});
    check(0.75f);
    // Back to the start, so that a further run of this body begins from the same time.
    CallNamed("game::SkeletonSetTime", {s, Word(0.0f)});
  });
  // The skeleton goes first, while the animation it was given still exists.
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {animation});
}

}  // namespace
}  // namespace qv::keyframe_playback_test
