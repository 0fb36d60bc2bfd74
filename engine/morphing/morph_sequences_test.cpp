/*
 * Builds geometries with chains of morph segments in guest memory, calls the engine's morph
 * functions by name and checks the segment records, the stream bytes and the part's morph fields
 * they leave. A typical playback test makes a geometry with Sequence, hangs it on a part with
 * FramedPart, starts a segment, advances the time and compares Playback, Index and FieldsOf with
 * hand-worked values. Guest objects the helpers create are noted in the fixture's vectors, and a
 * test that makes its own adds them there, so that TearDown can destroy them while the environment
 * still runs.
 */
#include "engine/morphing/morph_sequences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/morph_fixture.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/transforms.h"

namespace qv::morph_sequences_test {
namespace {

using testing::Bits;
using testing::ChunkBytes;

// Takes the place of FrameMarkDirty and logs the frames it is given in call order, repeats
// included, so a test can count the marks as well as see which frame got them.
struct Dirty {
  std::vector<uint32_t> frames;
  u32 Mark(u32 frame) {
    frames.push_back(frame);
    return frame;
  }
};

// A segment-end function of the game's: always on to segment 1, keeping a tenth of the time.
struct CustomEnd {
  // Pairs of the part and the time handed to End, compared exactly by the test.
  std::vector<std::pair<uint32_t, float>> calls;
  uint32_t segment_word = 0;
  uint32_t segment = 0;
  f32 End(Env& g, u32 part, f32 time) {
    calls.emplace_back(part, time);
    // The function itself moves the part on: it stores a segment's guest address in the playback's
    // segment word, and the return value carries only the time left.
    g.Store<u32>(segment_word, segment);
    return time / 10;
  }
};

// The fakes dirty and custom_end are members, not locals of a test, because the environment calls
// them through their address and TearDown still destroys parts and frames after the test body has
// ended.
class MorphSequences : public testing::MorphFixture {
 protected:
  // Segments (first, second, duration) in their default loop.
  uint32_t Sequence(const std::vector<std::array<float, 3>>& segments) {
    const uint32_t geometry = NewGeometry(4);
    geometries.push_back(geometry);
    EXPECT_EQ(CallNamed("game::GeometryMorphSegmentsCreate",
                        {geometry, static_cast<uint32_t>(segments.size())}),
              geometry);
    // Targets pass through the float array unharmed, since a float holds whole numbers exactly up
    // to 2^24: 0x12345 casts back to 0x12345. The duration goes over as its bit pattern.
    for (uint32_t i = 0; i < segments.size(); ++i) {
      CallNamed("game::GeometrySetMorphSegment",
                {geometry, i, static_cast<uint32_t>(segments[i][0]),
                 static_cast<uint32_t>(segments[i][1]), Bits(segments[i][2])});
    }
    return geometry;
  }
  // The index is signed, so -1 travels as 0xFFFFFFFF; an index outside the sequence gives 0
  // instead of an address.
  uint32_t Segment(uint32_t geometry, int32_t index) {
    return CallNamed("game::GeometryGetMorphSegment", {geometry, static_cast<uint32_t>(index)});
  }
  game::MorphSegment SegmentRecord(uint32_t segment) {
    return env()[Guest<game::MorphSegment>{segment}];
  }
  // The playback block lies inside the part at an offset the module got when it registered, so the
  // offset is loaded from guest memory. The result is a view of that memory: assigning to one of
  // its fields changes the part.
  game::PartMorphPlayback Playback(uint32_t part) {
    return env()[Guest<game::PartMorphPlayback>{part +
                                                env().Load<u32>(game::kMorphSequencePartOffset)}];
  }
  // Gives the part a frame as well as a geometry, because starting and advancing a sequence mark
  // the part's frame. The part and frame are already listed for TearDown, so a test must not add
  // them again.
  uint32_t FramedPart(uint32_t geometry) {
    const uint32_t part = NewPart();
    CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
    const uint32_t frame = NewFrame();
    CallNamed("game::ModelPartSetFrame", {part, frame});
    parts.push_back(part);
    frames.push_back(frame);
    return part;
  }
  // Turns the guest's 0xFFFFFFFF into -1, the answer for a part that stands in no segment.
  int32_t Index(uint32_t part) {
    return static_cast<int32_t>(CallNamed("game::PartGetMorphSegmentIndex", {part}));
  }
  // Writes the plugin's data alone, without a chunk header. The 12 is the size of the
  // MorphSequence block in the geometry, and the length is passed as 0.
  std::vector<uint8_t> Payload(uint32_t geometry) {
    const uint32_t stream = OpenMemoryWrite();
    const uint32_t offset = env().Load<u32>(game::kMorphSequenceGeometryOffset);
    EXPECT_EQ(CallNamed("game::MorphSequenceStreamWrite", {stream, 0, geometry, offset, 12}),
              stream);
    return CloseMemory(stream);
  }
  // Answers 1 when the read returned its stream and 0 when it failed. The length is 0 here too, so
  // a successful read has to go by the segment count in the data. The stream is closed before the
  // answer, on failure as well.
  uint32_t ReadPayload(uint32_t geometry, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t offset = env().Load<u32>(game::kMorphSequenceGeometryOffset);
    const uint32_t result =
        CallNamed("game::MorphSequenceStreamRead", {stream, 0, geometry, offset, 12});
    Close(stream);
    return result == stream ? 1 : 0;
  }
  // Equality is generated and compares the floats exactly, so expected values should be ones a
  // float holds exactly, such as 0.5 or 0.25.
  struct Fields {
    uint16_t first, second;
    float duration, rate, position;
    friend bool operator==(const Fields&, const Fields&) = default;
  };
  Fields FieldsOf(uint32_t part) {
    const game::ModelPart p = PartAt(part);
    return {p.first_target(), p.second_target(), p.duration(), p.rate(), p.position()};
  }
  // Parts go first because they refer to the frames and geometries destroyed after them. The base
  // class comes last, since the destroy calls need its environment.
  void TearDown() override {
    for (const uint32_t p : parts) CallNamed("game::ModelPartDestroy", {p});
    for (const uint32_t f : frames) CallNamed("game::FrameDestroy", {f});
    for (const uint32_t g : geometries) CallNamed("game::GeometryDestroy", {g});
    MorphFixture::TearDown();
  }
  std::vector<uint32_t> parts, frames, geometries;
  Dirty dirty;
  CustomEnd custom_end;
};

TEST_F(MorphSequences, SegmentsLoopByDefaultAndKeepTheLowHalfOfTheirTargets) {
  // The third segment has targets at the edge of 16 bits: 0x12345 loses its top digit and becomes
  // 0x2345, while 0x8001 fits but reads as negative in the signed field, hence the casts to
  // uint16_t below.
  const uint32_t geometry = Sequence({{0, 1, 1.0f}, {1, 2, 2.0f}, {0x12345, 0x8001, 4.0f}});
  const uint32_t s0 = Segment(geometry, 0);
  EXPECT_EQ(SegmentRecord(s0).next(), Segment(geometry, 1));
  EXPECT_EQ(SegmentRecord(Segment(geometry, 1)).next(), Segment(geometry, 2));
  EXPECT_EQ(SegmentRecord(Segment(geometry, 2)).next(), s0);
  EXPECT_EQ(Segment(geometry, 3), 0u);
  EXPECT_EQ(Segment(geometry, -1), 0u);
  const game::MorphSegment s2 = SegmentRecord(Segment(geometry, 2));
  EXPECT_EQ(static_cast<uint16_t>(s2.first_target()), 0x2345u);
  EXPECT_EQ(static_cast<uint16_t>(s2.second_target()), 0x8001u);
  // The rate is the inverse of the duration: 1 / 4 = 0.25.
  EXPECT_EQ(s2.rate(), 0.25f);
  EXPECT_EQ(s2.reserved(), 0.0f);
  // A segment may follow itself. This also makes the last link differ from the default loop, so
  // the copy below shows that links are carried over and not rebuilt.
  CallNamed("game::GeometrySetMorphSegmentNext", {geometry, 2, 2});
  EXPECT_EQ(SegmentRecord(Segment(geometry, 2)).next(), Segment(geometry, 2));
  EXPECT_EQ(CallNamed("game::GeometryGetMorphSegmentEndFn", {geometry}),
            sym::game::MorphSegmentEndDefault.address);
  // The setter keeps the word as it is. Nothing in this test advances a part, so 0x1234 is never
  // called.
  EXPECT_EQ(CallNamed("game::GeometrySetMorphSegmentEndFn", {geometry, 0x1234}), 0x1234u);
  EXPECT_EQ(CallNamed("game::GeometryGetMorphSegmentEndFn", {geometry}), 0x1234u);
  // A copy has its own segments linked among themselves and the default end function.
  const uint32_t copy = NewGeometry(4);
  geometries.push_back(copy);
  Env g = env();
  // Copies through the geometry registry, the way plugin data is copied with its geometry, so the
  // module's registration is exercised along with its copy function.
  game::PluginsCopy(g, Guest<game::PluginRegistry>{game::kGeometryRegistry}, copy, geometry);
  EXPECT_NE(Segment(copy, 0), s0);
  EXPECT_EQ(SegmentRecord(Segment(copy, 0)).next(), Segment(copy, 1));
  EXPECT_EQ(SegmentRecord(Segment(copy, 2)).next(), Segment(copy, 2));
  EXPECT_EQ(SegmentRecord(Segment(copy, 2)).duration(), 4.0f);
  EXPECT_EQ(CallNamed("game::GeometryGetMorphSegmentEndFn", {copy}),
            sym::game::MorphSegmentEndDefault.address);
}

TEST_F(MorphSequences, PayloadHoldsTwentyBytesASegmentAndReadsBack) {
  const uint32_t geometry = Sequence({{0, 1, 1.0f}, {1, 2, 2.0f}, {0x12345, 0x8001, 4.0f}});
  CallNamed("game::GeometrySetMorphSegmentNext", {geometry, 2, 1});
  // A count word, then five words a segment: zero, first target, second target, duration and the
  // index of the next segment. Three segments make 4 + 3 * 20 = 64 bytes.
  ChunkBytes expected;
  expected.Word(3);
  expected.Words({0, 0, 1, Bits(1.0f), 1});
  expected.Words({0, 1, 2, Bits(2.0f), 2});
  // Targets are widened with their sign: 0x8001 is negative as 16 bits and is written as
  // 0xFFFF8001, while 0x2345 stays positive.
  expected.Words({0, 0x2345, 0xFFFF8001, Bits(4.0f), 1});
  const std::vector<uint8_t> payload = Payload(geometry);
  EXPECT_EQ(payload, expected.bytes());
  const uint32_t offset = env().Load<u32>(game::kMorphSequenceGeometryOffset);
  EXPECT_EQ(CallNamed("game::MorphSequenceStreamSize", {geometry, offset, 12}), 64u);
  const uint32_t copy = NewGeometry(4);
  geometries.push_back(copy);
  ASSERT_EQ(ReadPayload(copy, payload), 1u);
  const game::MorphSegment s2 = SegmentRecord(Segment(copy, 2));
  EXPECT_EQ(static_cast<uint16_t>(s2.first_target()), 0x2345u);
  EXPECT_EQ(static_cast<uint16_t>(s2.second_target()), 0x8001u);
  // The rate is not in the payload, so the read has to work it out again from the duration.
  EXPECT_EQ(s2.rate(), 0.25f);
  // The stored index 1 has become the guest address of the copy's own segment 1.
  EXPECT_EQ(s2.next(), Segment(copy, 1));
  EXPECT_EQ(Payload(copy), payload);
  // Without segments the payload is the count alone, and reads back with none.
  const uint32_t bare = NewGeometry(1);
  geometries.push_back(bare);
  EXPECT_EQ(Payload(bare), ChunkBytes().Word(0).bytes());
  ASSERT_EQ(ReadPayload(bare, ChunkBytes().Word(0).bytes()), 1u);
  EXPECT_EQ(Segment(bare, 0), 0u);
  // A last record short of twenty bytes fails the read.
  std::vector<uint8_t> short_payload = payload;
  // Cuts the payload from 64 bytes to 63, so the count and the first two records are still whole.
  short_payload.resize(payload.size() - 1);
  EXPECT_EQ(ReadPayload(bare, short_payload), 0u);
}

TEST_F(MorphSequences, StoredNextIndexesOutsideTheArrayWrapToTheFirst) {
  ChunkBytes bytes;
  bytes.Word(3);
  // One past the end, a valid index and one below zero: segments 0 and 2 fall back to the first
  // segment, and segment 1 keeps its link to segment 2.
  const int32_t nexts[] = {3, 2, -1};
  for (const int32_t next : nexts) bytes.Words({0, 0, 1, Bits(1.0f), static_cast<uint32_t>(next)});
  const uint32_t geometry = NewGeometry(2);
  geometries.push_back(geometry);
  ASSERT_EQ(ReadPayload(geometry, bytes.bytes()), 1u);
  EXPECT_EQ(SegmentRecord(Segment(geometry, 0)).next(), Segment(geometry, 0));
  EXPECT_EQ(SegmentRecord(Segment(geometry, 1)).next(), Segment(geometry, 2));
  EXPECT_EQ(SegmentRecord(Segment(geometry, 2)).next(), Segment(geometry, 0));
}

TEST_F(MorphSequences, AdvanceWalksTheLoopAndWritesTheFieldsOfTheSegmentReached) {
  const uint32_t geometry = Sequence({{0, 1, 1.0f}, {1, 2, 2.0f}, {2, 3, 1.0f}});
  const uint32_t part = FramedPart(geometry);
  FakeMethodAt(sym::game::FrameMarkDirty.address, &dirty, &Dirty::Mark);
  // Drops anything logged so far, so the counts below cover the start and the advance alone.
  dirty.frames.clear();
  ASSERT_EQ(CallNamed("game::PartStartMorphSegment", {part, 0}), part);
  EXPECT_EQ(dirty.frames.size(), 4u);
  // 3.5 runs through the segments of 1 and 2 and leaves 0.5 in the third, whose duration of 1 is
  // not used up.
  EXPECT_EQ(CallNamed("game::PartMorphAdvance", {part, Bits(3.5f)}), part);
  EXPECT_EQ(Index(part), 2);
  EXPECT_EQ(Playback(part).time(), 0.5f);
  EXPECT_EQ(FieldsOf(part), (Fields{2, 3, 1.0f, 1.0f, 0.5f}));
  EXPECT_EQ(PartAt(part).morph_flags() & 3u, 3u);
  // Four marks from the start and four from the advance, on the part's own frame.
  EXPECT_EQ(dirty.frames, std::vector<uint32_t>(8, PartAt(part).frame().Get().address));
  // Starting a segment leaves the time: the next advance goes on from it.
  CallNamed("game::PartSetMorphTime", {part, Bits(0.7f)});
  CallNamed("game::PartStartMorphSegment", {part, 1});
  // The position is back at 0 while the playback time stays at 0.7, so the two differ until the
  // next advance writes 0.7 + 0.1 = 0.8 as the position.
  EXPECT_EQ(FieldsOf(part), (Fields{1, 2, 2.0f, 0.5f, 0.0f}));
  EXPECT_EQ(Playback(part).time(), 0.7f);
  CallNamed("game::PartMorphAdvance", {part, Bits(0.1f)});
  EXPECT_FLOAT_EQ(PartAt(part).position(), 0.8f);
  // With bit 2 of the morph flags set the frame is left as it is.
  PartAt(part).morph_flags() = 4;
  dirty.frames.clear();
  CallNamed("game::PartMorphAdvance", {part, Bits(0.1f)});
  EXPECT_TRUE(dirty.frames.empty());
  EXPECT_EQ(PartAt(part).morph_flags(), 7u);
  // A new geometry restarts at its first segment before the time is added.
  const uint32_t other = Sequence({{3, 2, 5.0f}, {2, 1, 5.0f}});
  CallNamed("game::ModelPartSetGeometry", {part, other, 0});
  // The advance notices the change because the geometry noted in the playback is no longer the
  // part's. The time is kept: 0.7 + 0.1 + 0.1 + 0.5 = 1.4, still inside the first segment's 5.
  CallNamed("game::PartMorphAdvance", {part, Bits(0.5f)});
  EXPECT_EQ(Index(part), 0);
  EXPECT_EQ(Playback(part).geometry(), other);
  EXPECT_FLOAT_EQ(PartAt(part).position(), 1.4f);
  EXPECT_EQ(PartAt(part).first_target(), 3u);
}

// Going round such a cycle takes nothing off the time, so subtracting durations until the rest
// fits would never end; the advance has to recognise the cycle and stop.
TEST_F(MorphSequences, ACycleOfSegmentsThatTakesNoTimeHoldsThePartAtItsSegmentsEnd) {
  const struct {
    const char* name;
    std::vector<std::array<float, 3>> segments;  // in their default loop
    std::vector<std::pair<int32_t, int32_t>> links;
    // When set, the time must equal the duration of the segment reached, and the time member below
    // is not looked at.
    bool held;
    // The held cycles of two segments list both, since the test does not fix which of them the
    // part stops in.
    std::vector<int32_t> reached;  // where the part may stand after the advance
    float time;
  } cases[] = {
      {"one segment of no duration", {{0, 1, 0.0f}}, {}, true, {0}, 0.0f},
      {"a cycle of no duration after a timed segment",
       {{0, 1, 1.0f}, {1, 2, 0.0f}, {2, 3, 0.0f}},
       {{2, 1}},
       true,
       {1, 2},
       0.0f},
      {"a cycle of negative durations", {{0, 1, -1.0f}, {1, 2, -2.0f}}, {}, true, {0, 1}, 0.0f},
      {"a segment of no duration in a timed cycle",
       {{0, 1, 0.0f}, {1, 2, 1.0f}},
       {},
       false,
       {1},
       0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t geometry = Sequence(c.segments);
    for (const auto& [from, to] : c.links) {
      CallNamed("game::GeometrySetMorphSegmentNext",
                {geometry, static_cast<uint32_t>(from), static_cast<uint32_t>(to)});
    }
    const uint32_t part = FramedPart(geometry);
    CallNamed("game::PartStartMorphSegment", {part, 0});
    // In the timed cycle 2.5 passes the empty segment, loses 1, passes it again, loses 1 and ends
    // at 0.5 in segment 1. In the second case 1.5 is left when the part enters the cycle of
    // segments 1 and 2.
    EXPECT_EQ(CallNamed("game::PartMorphAdvance", {part, Bits(2.5f)}), part);
    const int32_t at = Index(part);
    EXPECT_NE(std::find(c.reached.begin(), c.reached.end(), at), c.reached.end()) << at;
    const float duration = c.segments[static_cast<size_t>(at)][2];
    EXPECT_EQ(Playback(part).time(), c.held ? duration : c.time);
    // The part's fields are those of the segment it stands in, at that time.
    EXPECT_EQ(PartAt(part).duration(), duration);
    EXPECT_EQ(PartAt(part).position(), Playback(part).time());
  }
}

TEST_F(MorphSequences, TheGeometrysSegmentEndFunctionIsCalledThroughTheDispatcher) {
  const uint32_t geometry = Sequence({{0, 1, 1.0f}, {1, 2, 2.0f}, {2, 3, 1.0f}});
  const uint32_t part = FramedPart(geometry);
  CallNamed("game::GeometrySetMorphSegmentEndFn",
            {geometry, FakeMethod(&custom_end, &CustomEnd::End)});
  // End writes through this address, so it has to be taken from the part under test before the
  // advance.
  custom_end.segment_word = Playback(part).segment().Address();
  custom_end.segment = Segment(geometry, 1);
  CallNamed("game::PartStartMorphSegment", {part, 0});
  // 5 exceeds segment 0's duration of 1, so End is called once; it gets the whole 5, with the
  // duration not yet taken off. Its 5 / 10 = 0.5 fits segment 1's duration of 2, so there is no
  // second call.
  CallNamed("game::PartMorphAdvance", {part, Bits(5.0f)});
  EXPECT_EQ(custom_end.calls, (std::vector<std::pair<uint32_t, float>>{{part, 5.0f}}));
  EXPECT_EQ(Index(part), 1);
  EXPECT_EQ(Playback(part).time(), 0.5f);
  EXPECT_EQ(PartAt(part).position(), 0.5f);
}

TEST_F(MorphSequences, PartsWithoutGeometryReportAndFail) {
  // Made without FramedPart because the part must have no geometry.
  const uint32_t part = NewPart();
  parts.push_back(part);
  struct Case {
    const char* name;
    std::vector<uint32_t> arguments;
    uint32_t result;
  };
  const Case cases[] = {
      {"game::PartStartMorphSegment", {part, 0}, 0},
      {"game::PartGetMorphSegmentIndex", {part}, 0xFFFFFFFF},
      {"game::PartGetMorphSegment", {part, 0}, 0},
      {"game::PartSetMorphTime", {part, Bits(1.0f)}, 0},
      {"game::PartMorphAdvance", {part, Bits(1.0f)}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallNamed(c.name, c.arguments), c.result) << c.name;
    // The error is taken after each call, so a function that raised nothing cannot pass on the
    // error of the one before.
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{game::kMorphSequencePlugin, 1}))
        << c.name;
  }
  // A part whose geometry has no segments plays nothing.
  const uint32_t bare = NewGeometry(1);
  geometries.push_back(bare);
  CallNamed("game::ModelPartSetGeometry", {part, bare, 0});
  // Having nothing to play is no failure: the advance still returns the part.
  EXPECT_EQ(CallNamed("game::PartMorphAdvance", {part, Bits(1.0f)}), part);
  EXPECT_EQ(Index(part), -1);
  EXPECT_EQ(Playback(part).segment(), 0u);
}

TEST_F(MorphSequences, ACloneTakesThePlaybackAndItsFields) {
  const uint32_t geometry = Sequence({{0, 1, 1.0f}, {1, 2, 2.0f}, {2, 3, 1.0f}});
  const uint32_t part = FramedPart(geometry);
  CallNamed("game::PartStartMorphSegment", {part, 1});
  // Setting the time writes the part's position too, which is why the clone's position is expected
  // to be 0.25.
  CallNamed("game::PartSetMorphTime", {part, Bits(0.25f)});
  const uint32_t clone = CallNamed("game::ModelPartClone", {part});
  ASSERT_NE(clone, 0u);
  parts.push_back(clone);
  EXPECT_EQ(Index(clone), 1);
  EXPECT_EQ(Playback(clone).time(), 0.25f);
  EXPECT_EQ(FieldsOf(clone), (Fields{1, 2, 2.0f, 0.5f, 0.25f}));
  // A playback left on another geometry is not carried.
  Playback(part).geometry() = 0x1234;
  const uint32_t second = CallNamed("game::ModelPartClone", {part});
  parts.push_back(second);
  EXPECT_EQ(Playback(second).segment(), 0u);
  EXPECT_EQ(Playback(second).geometry(), 0u);
}

}  // namespace
}  // namespace qv::morph_sequences_test
