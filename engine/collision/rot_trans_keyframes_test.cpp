/*
 * Exercises the keyframe functions through their registered names, so the rows and argument order
 * are tested along with the arithmetic. Keys are planted in guest memory with marker values in the
 * words a function must leave alone, and results are compared with host-side calculations. The
 * arithmetic tests run once for each precision setting of the fixture. The stream tests build the
 * bytes by hand, read them into an animation and check the links that come out.
 */
#include "engine/collision/rot_trans_keyframes.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "engine/testing/keyframe_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::rot_trans_keyframes_test {
namespace {

using testing::HostKey;
using testing::Word;

// Adds key allocation and a tolerant comparison to the shared keyframe fixture.
class RotTrans : public testing::KeyframeFixture {
 protected:
  // The default previous word is a marker, not a real link, so a test can tell whether a function
  // wrote to it.
  uint32_t Key(const HostKey& key, uint32_t previous = 0x5EED) {
    const uint32_t at = Allocate(36);
    PlantKey(at, key, previous);
    return at;
  }
  // Compares rotation and translation only; tests check the time separately. Quaternions are
  // compared by component, so q and -q count as different here.
  static void ExpectKeyNear(const HostKey& got, const HostKey& want, float tolerance = 2e-6f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.q[i], want.q[i], tolerance) << "q" << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.t[i], want.t[i], tolerance) << "t" << i;
  }
};

// A rotation of `angle` about the unit axis.
HostKey Turn(float time, std::array<float, 3> axis, float angle, std::array<float, 3> t) {
  // A quaternion carries half the angle, hence angle / 2 in both the sine and the cosine. The axis
  // must be of unit length, or the quaternion will not be.
  const float s = std::sin(angle / 2);
  return {time, {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)}, t};
}

// Covers the exact identity case first, then a general rotation against the host's matrix.
TEST_F(RotTrans, ToMatrixWritesTheRowsAndFlagsOnly) {
  ForEachPrecision([&] {
    const uint32_t key = Key({0, {0, 0, 0, 1}, {1, 2, 3}});
    const uint32_t m = Allocate(64);
    // Fills all 16 words with a pattern, so any word the function does not write can be recognised
    // afterwards.
    for (uint32_t w = 0; w < 16; ++w) env().Store<u32>(m + 4 * w, 0xABABABAB);
    EXPECT_EQ(CallNamed("game::RotTransToMatrix", {m, key}), m);
    EXPECT_EQ(Read(m), (testing::HostMatrix{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}}, 0}));
    // The flags word sits in the fourth word of the first row; the fourth words of the other three
    // rows must keep the pattern.
    EXPECT_EQ(env().Load<u32>(m + 12), 3u);
    for (uint32_t pad : {28u, 44u, 60u}) EXPECT_EQ(env().Load<u32>(m + pad), 0xABABABABu);

    // The axis is a unit vector, as 0.36 + 0.64 = 1, and has two non-zero components so that the
    // off-diagonal terms are exercised.
    const HostKey turn = Turn(0, {0.6f, 0.0f, 0.8f}, 1.1f, {-4, 5, 0.5f});
    CallNamed("game::RotTransToMatrix", {m, Key(turn)});
    ExpectNear(Read(m), testing::HostKeyMatrix(turn));
  });
}

TEST_F(RotTrans, InterpolationMeetsBothKeysAndSlerpsBetween) {
  const HostKey k1 = Turn(1.0f, {0, 0, 1}, 0.3f, {0, 0, 0});
  const HostKey k2 = Turn(3.0f, {0, 0, 1}, 1.9f, {2, -4, 8});
  ForEachPrecision([&] {
    const uint32_t a = Key(k1), b = Key(k2), out = Key({});
    for (float time : {1.0f, 1.5f, 2.2f, 3.0f}) {
      EXPECT_EQ(CallNamed("game::RotTransInterpolate", {out, a, b, Word(time)}), out);
      const HostKey got = ReadKey(out);
      EXPECT_EQ(got.time, time);
      // The marker from Key is still there: interpolation writes the time but not the link.
      EXPECT_EQ(env().Load<u32>(out), 0x5EEDu);
      HostKey want = testing::HostSlerp(k1, k2, (time - 1.0f) / 2.0f);
      // At the end times the expected value is the key itself, not the host's slerp of it.
      if (time == 1.0f) want = k1;
      if (time == 3.0f) want = k2;
      ExpectKeyNear(got, want);
    }
    // The ends are exact.
    CallNamed("game::RotTransInterpolate", {out, a, b, Word(1.0f)});
    EXPECT_EQ(ReadKey(out).q, k1.q);
    EXPECT_EQ(ReadKey(out).t, k1.t);
    CallNamed("game::RotTransInterpolate", {out, a, b, Word(3.0f)});
    // Exact because k1's translation is zero: 0 + (t2 - 0) * 1 involves no rounding.
    EXPECT_EQ(ReadKey(out).t, k2.t);
    // Blend leaves the time and the previous-keyframe word as they were.
    PlantKey(out, {7.0f, {}, {}}, 0x1234);
    // Both quaternions lie on the same side here, so the earlier calls have not flipped b and it
    // can be used again.
    CallNamed("game::RotTransBlend", {out, a, b, Word(0.25f)});
    EXPECT_EQ(ReadKey(out).time, 7.0f);
    EXPECT_EQ(env().Load<u32>(out), 0x1234u);
    ExpectKeyNear(ReadKey(out), testing::HostSlerp(k1, k2, 0.25f));
  });
}

TEST_F(RotTrans, OppositeQuaternionsTakeTheShortArcAndNegateTheSecondInPlace) {
  const HostKey k1 = Turn(0, {1, 0, 0}, 0.7f, {0, 0, 0});
  HostKey k2 = k1;
  k2.time = 1;
  // k2 becomes the same rotation with every sign reversed, so the dot product with k1 is about -1.
  for (float& c : k2.q) c = -c;
  ForEachPrecision([&] {
    const uint32_t a = Key(k1), b = Key(k2), out = Key({});
    for (float f : {0.0f, 0.3f, 1.0f}) {
      // After the flip both ends are equal, so every fraction must return k1.
      CallNamed("game::RotTransBlend", {out, a, b, Word(f)});
      ExpectKeyNear(ReadKey(out), k1);
      // Exact equality holds, since changing a sign does not round. This pins the write to the
      // second input.
      EXPECT_EQ(ReadKey(b).q, k1.q);
      // Puts the reversed quaternion back; otherwise the next fraction would start from one
      // already flipped and never reach the negating branch.
      PlantKey(b, k2, 0);
    }
  });
}

// Checks base * (inverse(base) * key) = key. For the translation, x goes 5 - 1 = 4 and then 1 + 4
// = 5.
TEST_F(RotTrans, AddUndoesMakeRelative) {
  const HostKey base = Turn(0, {0, 1, 0}, 0.9f, {1, 1, 1});
  const HostKey key = Turn(2, {0.6f, 0.8f, 0}, -1.3f, {5, -2, 0.25f});
  ForEachPrecision([&] {
    // k and out carry different times and links, so a copy from an input to the output would show.
    const uint32_t b = Key(base), k = Key(key, 0x77), out = Key({9, {}, {}}, 0x88);
    EXPECT_EQ(CallNamed("game::RotTransMakeRelative", {k, b}), k);
    EXPECT_EQ(ReadKey(k).time, 2.0f);
    EXPECT_EQ(env().Load<u32>(k), 0x77u);
    // The base goes first: with the operands swapped, the rotation would not cancel.
    EXPECT_EQ(CallNamed("game::RotTransAdd", {out, b, k}), out);
    ExpectKeyNear(ReadKey(out), {9, key.q, key.t}, 4e-6f);
    EXPECT_EQ(ReadKey(out).time, 9.0f);
    EXPECT_EQ(env().Load<u32>(out), 0x88u);
    // Relative to itself: the identity delta.
    const uint32_t self = Key(base);
    CallNamed("game::RotTransMakeRelative", {self, b});
    ExpectKeyNear(ReadKey(self), {0, {0, 0, 0, 1}, {0, 0, 0}});
    // Exact, unlike the rotation, because each component is subtracted from an equal value.
    EXPECT_EQ(ReadKey(self).t, (std::array<float, 3>{0, 0, 0}));
  });
}

TEST_F(RotTrans, StreamOffsetsRoundDownToTheirKeyframe) {
  testing::ChunkBytes bytes;
  // Offsets 40 and 71 are not multiples of 36; both fall within key 1, which covers bytes 36 to
  // 71.
  for (uint32_t offset : {0u, 40u, 71u}) {
    // Eight words and the offset make one 36-byte key in stream order: time, quaternion,
    // translation, link.
    bytes.Words({Word(0.5f), Word(0), Word(0), Word(0), Word(1), Word(1), Word(2), Word(3)});
    bytes.Word(offset);
  }
  const uint32_t animation = CallNamed("game::AnimationCreate", {1, 3, 0, Word(1.0f)});
  EXPECT_EQ(CallNamed("game::RotTransStreamSize", {animation}), 108u);
  // The read attaches a new array without freeing the old one, so the array made by
  // AnimationCreate is released first.
  env().Call(game::EngineMemory(env()).free(), Keys(animation));
  const uint32_t stream = OpenMemoryRead(bytes.bytes());
  EXPECT_EQ(CallNamed("game::RotTransStreamRead", {stream, animation}), animation);
  Close(stream);
  const uint32_t array = Keys(animation);
  EXPECT_EQ(BlockSize(array), 108u);
  EXPECT_EQ(env().Load<u32>(array), array);
  // Key 1 names itself, which is accepted because key 0 did too.
  EXPECT_EQ(env().Load<u32>(array + 36), array + 36);
  EXPECT_EQ(env().Load<u32>(array + 72), array + 36);
  EXPECT_EQ(ReadKey(array + 72).t, (std::array<float, 3>{1, 2, 3}));
  // A short read fails with the array attached.
  const uint32_t again =
      OpenMemoryRead(std::vector<uint8_t>(bytes.bytes().begin(), bytes.bytes().begin() + 50));
  // The 50 bytes hold key 0 whole and 14 bytes of key 1, so the read fails at the second key. The
  // array from the first read is released beforehand.
  env().Call(game::EngineMemory(env()).free(), Keys(animation));
  EXPECT_EQ(CallNamed("game::RotTransStreamRead", {again, animation}), 0u);
  EXPECT_NE(Keys(animation), 0u);
  Close(again);
  CallNamed("game::AnimationDestroy", {animation});
}

// The rewind follows the links back: a link that is no earlier key of its node (past the first
// keys, which name themselves) would walk it without end or out of the array.
TEST_F(RotTrans, PreviousLinksThatAreNoEarlierKeyOfTheNodeAreRefused) {
  // Each case is decided at the first key that breaks the rule: key 2 for the later key naming
  // itself and for the link past the array, key 1 for the cycle and the link ahead, both of which
  // point forward there.
  const struct {
    const char* name;
    std::vector<uint32_t> links;  // by keyframe index
    bool read;
  } cases[] = {
      {"first keys naming themselves, the rest earlier keys", {0, 1, 0, 1}, true},
      {"a later key naming itself", {0, 0, 2, 1}, false},
      {"a cycle", {0, 2, 1, 3}, false},
      {"a link ahead", {0, 3, 1, 0}, false},
      {"a link past the array", {0, 0, 9, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ChunkBytes bytes;
    for (uint32_t i = 0; i < c.links.size(); ++i) {
      bytes.Words({Word(0.5f * i), Word(0), Word(0), Word(0), Word(1), Word(1), Word(2), Word(3)});
      // The stream holds byte offsets, so the index is scaled by the key size.
      bytes.Word(36 * c.links[i]);
    }
    const uint32_t animation = CallNamed("game::AnimationCreate",
                                         {1, static_cast<uint32_t>(c.links.size()), 0, Word(1.5f)});
    env().Call(game::EngineMemory(env()).free(), Keys(animation));
    const uint32_t stream = OpenMemoryRead(bytes.bytes());
    EXPECT_EQ(CallNamed("game::RotTransStreamRead", {stream, animation}), c.read ? animation : 0u);
    Close(stream);
    if (c.read) {
      for (uint32_t i = 0; i < c.links.size(); ++i) {
        // After a good read each link is an address again, the array start plus the offset that
        // was streamed.
        EXPECT_EQ(env().Load<u32>(Keys(animation) + 36 * i), Keys(animation) + 36 * c.links[i]);
      }
    }
    // Runs for refused animations as well, since a failed read leaves its array attached.
    CallNamed("game::AnimationDestroy", {animation});
  }
}

}  // namespace
}  // namespace qv::rot_trans_keyframes_test
