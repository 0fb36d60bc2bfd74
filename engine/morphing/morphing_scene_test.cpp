// A geometry with two delta targets and a morph sequence through its chunk, and a part that
// plays a delta animation and the sequence over it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/morphing/delta_animations.h"
#include "engine/morphing/delta_targets.h"
#include "engine/morphing/morph_sequences.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/morph_fixture.h"

namespace qv::morphing_scene_test {
namespace {

using testing::Bits;
using testing::ChunkBytes;

// The test destroys its own guest objects at its end, as this fixture adds no TearDown for them.
class MorphingScene : public testing::MorphFixture {
 protected:
  // Three vertices with prelit colours and three morph targets: the first delta target
  // lifts vertex 1 by one, the second takes byte 0 of vertex 2's colour from 2 to 200; the
  // segments blend 0 to 1 for 1, 1 to 2 for 2 and 2 to 0 for 1.
  uint32_t Scene() {
    const uint32_t geometry = NewShape(3, game::kFormatPrelight);
    EXPECT_NE(CallNamed("game::GeometryAddMorphTargets", {geometry, 2}), 0xFFFFFFFFu);
    EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
    EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 2}), geometry);
    // 36 bytes are three positions of 12. Offset 12 + 4 is the second float of vertex 1, raised
    // from 2 to 3; the 12 colour bytes are 4 a vertex, so offset 8 is byte 0 of vertex 2.
    const uint32_t lifted = CopyOf(BasePositions(geometry), 36);
    env().Store<f32>(lifted + 12 + 4, 3.0f);
    const uint32_t colours = CopyOf(BaseColours(geometry), 12);
    env().Store<u8>(colours + 8, 200);
    // Each build passes only the array it changes and 0 for the others: positions go with the flag
    // 0x02 here, colours with 0x08 below.
    EXPECT_EQ(CallNamed("game::GeometryDeltaTargetBuild", {geometry, 0, lifted, 0, 0, 0, 0x02}),
              geometry);
    EXPECT_EQ(CallNamed("game::GeometryDeltaTargetBuild", {geometry, 1, 0, 0, colours, 0, 0x08}),
              geometry);
    EXPECT_EQ(CallNamed("game::GeometryMorphSegmentsCreate", {geometry, 3}), geometry);
    const float segments[3][3] = {{0, 1, 1}, {1, 2, 2}, {2, 0, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
      CallNamed("game::GeometrySetMorphSegment",
                {geometry, i, static_cast<uint32_t>(segments[i][0]),
                 static_cast<uint32_t>(segments[i][1]), Bits(segments[i][2])});
    }
    return geometry;
  }
  // The sphere is read from the built target and not worked out here, so the chunk comparison
  // shows that it is carried over, not that its value is right.
  std::vector<uint8_t> Sphere(uint32_t geometry, uint32_t target) {
    return Bytes(env()[Guest<game::DeltaTarget>{Target(geometry, target)}].Sphere(), 16);
  }
};

TEST_F(MorphingScene, TheGeometryChunkCarriesBothPayloadsAndPlaysBackAsTheFormulasSay) {
  const uint32_t geometry = Scene();
  ChunkBytes expected;
  expected.Open(game::kDeltaTargetPlugin).Words({2, 0, 0x02, 0x02, 4, 1});
  expected.Bytes(std::vector<uint8_t>{0x80, 0x01, 0x81, 0x01}).Words({Bits(0), Bits(1), Bits(0)});
  expected.Bytes(Sphere(geometry, 0)).Words({0, 0x08, 0x08, 3, 1});
  // The target stores differences from the base: 200 - 2 = 198 in the first colour byte and 0 in
  // the other three.
  expected.Bytes(std::vector<uint8_t>{0x80, 0x02, 0x81, 198, 0, 0, 0}).Bytes(Sphere(geometry, 1));
  expected.Close().Open(game::kMorphSequencePlugin).Words({3, 0, 0, 1, Bits(1), 1});
  expected.Words({0, 1, 2, Bits(2), 2, 0, 2, 0, Bits(1), 0}).Close();
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::GeometryStreamWrite", {geometry, stream}), geometry);
  const std::vector<uint8_t> chunk = CloseMemory(stream);
  // Guards the subtraction below, which would step before the start of a shorter chunk. Only the
  // tail is compared, because the plugin data comes last in the geometry's chunk.
  ASSERT_GE(chunk.size(), expected.bytes().size());
  EXPECT_TRUE(std::equal(expected.bytes().begin(), expected.bytes().end(),
                         chunk.end() - static_cast<long>(expected.bytes().size())));

  const uint32_t in = OpenMemoryRead(chunk);
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 15, 0, 0}), 0u);
  // From here on the test plays the geometry that was read back, so a fault in either payload also
  // shows in the playback.
  const uint32_t read = CallNamed("game::GeometryStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  ASSERT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {read}), 2u);
  ASSERT_NE(CallNamed("game::GeometryGetMorphSegment", {read, 2}), 0u);

  const uint32_t animation = CallNamed("game::DeltaAnimationCreate", {2});
  CallNamed("game::DeltaAnimationAllocKeys", {animation, 0, 1});
  CallNamed("game::DeltaAnimationAllocKeys", {animation, 1, 1});
  // The last argument links a key to the one that follows: 0 sends this single key back to itself,
  // and 0xFFFFFFFF below leaves the other without a successor.
  CallNamed("game::DeltaAnimationSetKey", {animation, 0, 0, Bits(0), Bits(1), Bits(2), 0});
  CallNamed("game::DeltaAnimationSetKey", {animation, 1, 0, Bits(1), Bits(0), Bits(4), 0xFFFFFFFF});
  const uint32_t part = DeltaPart(read);
  ASSERT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, animation}), part);
  ASSERT_EQ(CallNamed("game::PartStartMorphSegment", {part, 0}), part);
  // The render callback writes its result into these base arrays, so the addresses are taken once
  // and read again after each step.
  const uint32_t positions = BasePositions(read);
  const uint32_t colours = BaseColours(read);
  const float durations[] = {1, 2, 1};
  const uint16_t firsts[] = {0, 1, 2};
  const uint16_t seconds[] = {1, 2, 0};
  float total = 0;
  // The totals are 0.5, 1.5, 2.5, 4.5 and 4.75, which take both the 2 second key and the 4 second
  // sequence past their wrap and the fading key past its end.
  for (const float dt : {0.5f, 1.0f, 1.0f, 2.0f, 0.25f}) {
    total += dt;
    CallNamed("game::PartDeltaAdvance", {part, Bits(dt)});
    CallNamed("game::PartMorphAdvance", {part, Bits(dt)});
    EXPECT_EQ(CallNamed("game::DeltaTargetRenderCallback", {part}), part);
    // The looping key ramps 0 to 1 over 2; the other 1 to 0 over 4 and then holds.
    const float lift = std::fmod(total, 2.0f) / 2;
    const float fade = 1 - std::min(total, 4.0f) / 4;
    // Past its end the fade stays at the last value it was given inside the key, at total 2.5, and
    // does not drop to 0: 1 - 2.5 / 4 = 0.375. The colour is then 2 + 74 = 76, as 198 * 0.375 =
    // 74.25 is cut to a whole number.
    const float held = total > 4 ? 1 - 2.5f / 4 : fade;
    EXPECT_FLOAT_EQ(env().Load<f32>(positions + 12 + 4), 2 + lift) << total;
    EXPECT_EQ(env().Load<u8>(colours + 8), static_cast<uint8_t>(2 + static_cast<int>(198 * held)))
        << total;
    // The morph time walks the 1, 2, 1 loop.
    float time = total;
    uint32_t segment = 0;
    // Works out the expected segment independently of the engine: 4.5 loses 1, 2 and 1 and is back
    // in segment 0 at 0.5. No total lands exactly on a segment's end, so that case is not tested
    // here.
    while (time > durations[segment]) {
      time -= durations[segment];
      segment = (segment + 1) % 3;
    }
    const game::ModelPart p = PartAt(part);
    EXPECT_EQ(p.first_target(), firsts[segment]) << total;
    EXPECT_EQ(p.second_target(), seconds[segment]) << total;
    EXPECT_EQ(p.duration(), durations[segment]) << total;
    EXPECT_EQ(p.rate(), 1 / durations[segment]) << total;
    EXPECT_FLOAT_EQ(p.position(), time) << total;
  }
  // One render for each of the five callback calls.
  EXPECT_EQ(renders.size(), 5u);
  // The part goes first because it still refers to the animation and the geometry that was read.
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::DeltaAnimationDestroy", {animation});
  CallNamed("game::GeometryDestroy", {read});
  CallNamed("game::GeometryDestroy", {geometry});
}

}  // namespace
}  // namespace qv::morphing_scene_test
