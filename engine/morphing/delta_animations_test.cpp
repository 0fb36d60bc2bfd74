/*
 * Exercises the delta animation calls through their symbols: records and keys, the 0x1E chunk,
 * saving and loading by name, and playback on model parts. The DeltaAnimations fixture turns host
 * values into 32-bit call arguments, lists what a test makes and destroys the listed objects in
 * TearDown. A playback test builds an animation key by key, attaches it to a part, advances the
 * part and compares weights, key indexes and track times. Attaching has to come before Weight,
 * which reads the part's weights block directly. The compared times and weights are binary
 * fractions such as 0.5 and 0.25, so exact float comparison holds.
 */
#include "engine/morphing/delta_animations.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/morphing/delta_targets.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/morph_fixture.h"

namespace qv::delta_animations_test {
namespace {

using testing::Bits;
using testing::ChunkBytes;

// Serves as the loop callback. FakeMethod gives Loop an address that PartDeltaSetLoopCallback can
// take, and each call is kept as a pair of part and data, so a test can check both the number of
// wraps and the arguments passed.
struct Loops {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  u32 Loop(u32 part, u32 data) {
    calls.emplace_back(part, data);
    return 0;
  }
};

class DeltaAnimations : public testing::MorphFixture {
 protected:
  uint32_t Create(uint32_t tracks) { return CallNamed("game::DeltaAnimationCreate", {tracks}); }
  void Keys(uint32_t animation, uint32_t track, uint32_t count) {
    // A fatal assertion needs a function that returns void, and its failure leaves only this
    // helper, so the calling test goes on.
    ASSERT_EQ(CallNamed("game::DeltaAnimationAllocKeys", {animation, track, count}), animation);
  }
  void Key(uint32_t animation, uint32_t track, uint32_t key, float start, float end, float duration,
           int32_t next) {
    CallNamed("game::DeltaAnimationSetKey", {animation, track, key, Bits(start), Bits(end),
                                             Bits(duration), static_cast<uint32_t>(next)});
  }
  float KeyValue(const char* getter, uint32_t animation, uint32_t track, uint32_t key) {
    // A float result comes back in the x87 register st0, not in the integer result that CallNamed
    // gives, so the float getters go through CallSymbol.
    return static_cast<float>(CallSymbol(SymbolNamed(getter), {animation, track, key}).st0);
  }
  std::vector<uint8_t> Written(uint32_t animation) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::DeltaAnimationStreamWrite", {animation, stream}), stream);
    return CloseMemory(stream);
  }
  // Reads from just after the chunk header.
  uint32_t Read(const std::vector<uint8_t>& chunk) {
    const std::vector<uint8_t> body(chunk.begin() + 12, chunk.end());
    const uint32_t stream = OpenMemoryRead(body);
    const uint32_t animation = CallNamed("game::DeltaAnimationStreamRead", {stream});
    Close(stream);
    return animation;
  }
  // A part on a geometry of n targets, its weights as the playback writes them.
  uint32_t Part(uint32_t targets) {
    const uint32_t geometry = NewShape(2, 0);
    EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, targets}), geometry);
    geometries.push_back(geometry);
    const uint32_t part = DeltaPart(geometry);
    parts.push_back(part);
    return part;
  }
  float Weight(uint32_t part, uint32_t track) {
    // The weights are one float per target in a block the part owns. The block must exist before
    // this read, as it does after a successful PartDeltaSetAnimation.
    return env().Load<f32>(game::PartDeltaData(env(), part).weights() + 4 * track);
  }
  float TrackTime(uint32_t part, uint32_t track) {
    return static_cast<float>(
        CallSymbol(SymbolNamed("game::PartDeltaGetTrackTime"), {part, track}).st0);
  }
  int32_t KeyIndex(uint32_t part, uint32_t track) {
    return static_cast<int32_t>(CallNamed("game::PartDeltaGetKeyIndex", {part, track}));
  }
  void Advance(uint32_t part, float dt) {
    EXPECT_EQ(CallNamed("game::PartDeltaAdvance", {part, Bits(dt)}), part);
  }
  void TearDown() override {
    // Parts go first because they still point at their geometries and attached animations. The
    // base teardown runs last, when the test's own objects are gone.
    for (const uint32_t p : parts) CallNamed("game::ModelPartDestroy", {p});
    for (const uint32_t g : geometries) CallNamed("game::GeometryDestroy", {g});
    for (const uint32_t a : animations) CallNamed("game::DeltaAnimationDestroy", {a});
    MorphFixture::TearDown();
  }
  std::vector<uint32_t> parts, geometries, animations;

  Loops loops;
};

TEST_F(DeltaAnimations, NewRecordsHaveEmptyTracksAndDefaultKeys) {
  const uint32_t animation = Create(3);
  animations.push_back(animation);
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetTrackCount", {animation}), 3u);
  for (uint32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyCount", {animation, t}), 0u);
  }
  // The size is a 12-byte inner chunk header, four words, one key count per track and 20 bytes per
  // key. With three empty tracks that is 12 + 16 + 12 = 40; the outer chunk header is not counted.
  EXPECT_EQ(CallNamed("game::DeltaAnimationStreamSize", {animation}), 40u);
  Keys(animation, 1, 2);
  for (const char* getter : {"game::DeltaAnimationGetKeyStart", "game::DeltaAnimationGetKeyEnd",
                             "game::DeltaAnimationGetKeyDuration"}) {
    EXPECT_EQ(KeyValue(getter, animation, 1, 1), 0.0f) << getter;
  }
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyNext", {animation, 1, 1}), 0xFFFFFFFFu);
  CallNamed("game::DeltaAnimationSetKeyDuration", {animation, 1, 0, Bits(4.0f)});
  // The track records follow the 8-byte animation header, so track 1 starts at animation + 16 and
  // its keys pointer is 4 bytes further on. Offset 12 in the key is the inverse duration, which
  // setting the duration to 4 must have updated to 0.25.
  EXPECT_EQ(env().Load<f32>(env().Load<u32>(animation + 8 + 12) + 12), 0.25f);
  EXPECT_EQ(CallNamed("game::DeltaAnimationFreeKeys", {animation, 1}), animation);
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyCount", {animation, 1}), 0u);
  // Counts whose blocks do not fit 32 bits fail as failed allocations do.
  EXPECT_EQ(Create(0x20000000), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000013}));
  // 0x10000000 keys of 20 bytes need 0x140000000 bytes. Cut to 32 bits that would be 0x40000000,
  // which could pass for a real size.
  EXPECT_EQ(CallNamed("game::DeltaAnimationAllocKeys", {animation, 0, 0x10000000}), 0u);
  EXPECT_EQ(TakeError().second, 0x80000013u);
}

TEST_F(DeltaAnimations, ChunkHasItsHeadersAndKeysAndReadsBackAsStored) {
  const uint32_t animation = Create(2);
  animations.push_back(animation);
  Keys(animation, 0, 2);
  Keys(animation, 1, 1);
  Key(animation, 0, 0, 0.0f, 1.0f, 2.0f, 1);
  Key(animation, 0, 1, 1.0f, 0.5f, 4.0f, 0);
  Key(animation, 1, 0, 0.25f, 0.75f, 1.0f, -1);
  EXPECT_EQ(CallNamed("game::DeltaAnimationStreamSize", {animation}), 96u);
  ChunkBytes expected;
  // The last three words are the track count, the total of 3 keys and the key count of track 0.
  // Each track's count stands directly before its keys, so the count of track 1 is the final word
  // of the next row but one.
  expected.Open(0x1E).Open(1).Words({256, 0, 2, 3, 2});
  expected.Words({Bits(0), Bits(1), Bits(2), Bits(0.5f), 1});
  expected.Words({Bits(1), Bits(0.5f), Bits(4), Bits(0.25f), 0, 1});
  expected.Words({Bits(0.25f), Bits(0.75f), Bits(1), Bits(1), 0xFFFFFFFF}).Close().Close();
  const std::vector<uint8_t> chunk = Written(animation);
  ASSERT_EQ(chunk, expected.bytes());
  EXPECT_EQ(chunk.size(), 12u + 12u + 84u);

  // The inverse duration is read as stored.
  std::vector<uint8_t> changed = chunk;
  // The offset is made of two 12-byte chunk headers, four words, the key count of track 0 and the
  // key's inverse duration at 12. Only the lowest byte of the little-endian 0.5 changes, so a
  // reader that recomputed the inverse from the duration of 2 would write back different bytes.
  changed[24 + 16 + 4 + 12] = 1;  // track 0, key 0: inverse 0.5 -> a little more
  const uint32_t read = Read(changed);
  ASSERT_NE(read, 0u);
  animations.push_back(read);
  EXPECT_EQ(Written(read), changed);
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyNext", {read, 0, 0}), 1u);
}

TEST_F(DeltaAnimations, FormatValuesAboveTheWrittenOneAreRefused) {
  // A format of 257 is one above the written 256 and must fail. The lower 100 still reads, and
  // yields the one empty track that the chunk describes.
  for (const uint32_t format : {257u, 100u}) {
    ChunkBytes chunk;
    chunk.Open(0x1E).Open(1).Words({format, 0, 1, 0, 0}).Close().Close();
    const uint32_t read = Read(chunk.bytes());
    if (format == 257) {
      EXPECT_EQ(read, 0u);
      EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000004}));
    } else {
      ASSERT_NE(read, 0u);
      EXPECT_EQ(CallNamed("game::DeltaAnimationGetTrackCount", {read}), 1u);
      animations.push_back(read);
    }
  }
}

TEST_F(DeltaAnimations, KeyLinksOutsideTheTrackReadAsTheEnd) {
  ChunkBytes chunk;
  chunk.Open(0x1E).Open(1).Words({256, 0, 1, 4, 4});
  // Key 1 linking to itself is in range and must be kept, while -7 has to come back as -1, the
  // only stored form of the end.
  for (const int32_t next : {2, 1, -1, -7}) {
    chunk.Words({Bits(0), Bits(1), Bits(1), Bits(1), static_cast<uint32_t>(next)});
  }
  chunk.Close().Close();
  // Four keys: 2 is in range there; in a two-key track it is not.
  const uint32_t four = Read(chunk.bytes());
  ASSERT_NE(four, 0u);
  animations.push_back(four);
  const int32_t nexts[] = {2, 1, -1, -1};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(static_cast<int32_t>(CallNamed("game::DeltaAnimationGetKeyNext", {four, 0, k})),
              nexts[k]);
  }
  ChunkBytes two;
  two.Open(0x1E).Open(1).Words({256, 0, 1, 2, 2});
  two.Words({Bits(0), Bits(1), Bits(1), Bits(1), 1});
  two.Words({Bits(1), Bits(0), Bits(1), Bits(1), 2}).Close().Close();
  const uint32_t read = Read(two.bytes());
  ASSERT_NE(read, 0u);
  animations.push_back(read);
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyNext", {read, 0, 0}), 1u);
  EXPECT_EQ(CallNamed("game::DeltaAnimationGetKeyNext", {read, 0, 1}), 0xFFFFFFFFu);
  // Played, the track stops at the end of key 1 instead of reading past its keys.
  const uint32_t part = Part(1);
  CallNamed("game::PartDeltaSetAnimation", {part, read});
  Advance(part, 2.5f);
  EXPECT_EQ(KeyIndex(part, 0), -1);
  EXPECT_EQ(Weight(part, 0), 0.0f);
}

TEST_F(DeltaAnimations, FilesAreSavedAndLoadedByName) {
  const uint32_t animation = Create(1);
  animations.push_back(animation);
  Keys(animation, 0, 1);
  Key(animation, 0, 0, 0.0f, 1.0f, 2.0f, -1);
  const uint32_t name = Allocate(16);
  // Nine bytes are the eight characters and their terminator; the 16-byte buffer also has room for
  // the longer name used below.
  std::memcpy(env().mem + name, "face.anm", 9);
  const uint32_t saved = CallNamed("game::DeltaAnimationSave", {animation, name});
  EXPECT_NE(saved, 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
  EXPECT_EQ(files.Bytes("face.anm"), Written(animation));
  const uint32_t loaded = CallNamed("game::DeltaAnimationLoad", {name});
  ASSERT_NE(loaded, 0u);
  animations.push_back(loaded);
  EXPECT_EQ(Written(loaded), Written(animation));
  // A file without the chunk gives NULL and is closed.
  files.Put("other.anm", ChunkBytes().Open(0x1B).Word(0).Close().bytes());
  std::memcpy(env().mem + name, "other.anm", 10);
  EXPECT_EQ(CallNamed("game::DeltaAnimationLoad", {name}), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST_F(DeltaAnimations, PlaybackRampsWeightsCarriesTimeAndStopsOrLoops) {
  const uint32_t animation = Create(2);
  animations.push_back(animation);
  Keys(animation, 0, 1);
  Key(animation, 0, 0, 0.0f, 1.0f, 2.0f, -1);
  Keys(animation, 1, 2);
  Key(animation, 1, 0, 0.0f, 1.0f, 1.0f, 1);
  Key(animation, 1, 1, 1.0f, 0.0f, 1.0f, 0);
  const uint32_t part = Part(3);
  const uint32_t loop = FakeMethod(&loops, &Loops::Loop);
  ASSERT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, animation}), part);
  CallNamed("game::PartDeltaSetLoopCallback", {part, loop, 0x77});
  const uint32_t data = Allocate(4);
  EXPECT_EQ(CallNamed("game::PartDeltaGetLoopCallback", {part, data}), loop);
  EXPECT_EQ(env().Load<u32>(data), 0x77u);
  // The third target has no track: weight 0 and no key.
  EXPECT_EQ(KeyIndex(part, 2), -1);
  struct Step {
    float dt;
    float w0, w1;
    int32_t k0, k1;
    float t1;
    size_t loops;
  };
  // Track 1 shows the carry. After the first step its time equals the duration of key 0, and it
  // stays on that key. Adding 1.5 gives 2.5, less 1 for key 0 and 1 for key 1, which leaves 0.5 on
  // key 0 and one loop call for the step back from key 1. Track 0 passes its duration of 2 in the
  // same step and stops with the 0.5 it had, not with its end value.
  const Step steps[] = {
      {1.0f, 0.5f, 1.0f, 0, 0, 1.0f, 0},
      {1.5f, 0.5f, 0.5f, -1, 0, 0.5f, 1},
      {1.0f, 0.5f, 0.5f, -1, 1, 0.5f, 1},
      {2.5f, 0.5f, 0.0f, -1, 1, 1.0f, 2},
  };
  float total = 0;
  for (const Step& s : steps) {
    Advance(part, s.dt);
    total += s.dt;
    EXPECT_EQ(Weight(part, 0), s.w0) << total;
    EXPECT_EQ(Weight(part, 1), s.w1) << total;
    EXPECT_EQ(Weight(part, 2), 0.0f);
    EXPECT_EQ(KeyIndex(part, 0), s.k0) << total;
    EXPECT_EQ(KeyIndex(part, 1), s.k1) << total;
    EXPECT_EQ(TrackTime(part, 1), s.t1) << total;
    EXPECT_EQ(loops.calls.size(), s.loops) << total;
  }
  EXPECT_EQ(loops.calls.back(), (std::pair<uint32_t, uint32_t>{part, 0x77}));
  EXPECT_EQ(CallSymbol(SymbolNamed("game::PartDeltaGetTime"), {part}).st0, total);
  // A stopped track takes no time.
  EXPECT_EQ(CallNamed("game::PartDeltaSetTrackTime", {part, 0, Bits(1.0f)}), 0u);
  EXPECT_EQ(Weight(part, 0), 0.5f);
  CallNamed("game::PartDeltaSetKey", {part, 0, 0});
  // The time is not clamped to the key: 3 on a key that rises from 0 to 1 over 2 gives 1.5.
  EXPECT_EQ(CallNamed("game::PartDeltaSetTrackTime", {part, 0, Bits(3.0f)}), part);
  EXPECT_EQ(Weight(part, 0), 1.5f);
  CallNamed("game::PartDeltaSetKey", {part, 1, 0xFFFFFFFF});
  EXPECT_EQ(KeyIndex(part, 1), -1);
  // Detached, the weights stay.
  EXPECT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, 0}), part);
  EXPECT_EQ(CallNamed("game::PartDeltaGetAnimation", {part}), 0u);
  EXPECT_EQ(KeyIndex(part, 0), -1);
  EXPECT_EQ(Weight(part, 0), 1.5f);
}

TEST_F(DeltaAnimations, TheTwoKeyCycleAdvancedByTwoAndAHalfWrapsOnce) {
  const uint32_t animation = Create(1);
  animations.push_back(animation);
  Keys(animation, 0, 2);
  Key(animation, 0, 0, 0.0f, 1.0f, 1.0f, 1);
  Key(animation, 0, 1, 1.0f, 0.0f, 1.0f, 0);
  const uint32_t part = Part(1);
  const uint32_t loop = FakeMethod(&loops, &Loops::Loop);
  CallNamed("game::PartDeltaSetAnimation", {part, animation});
  CallNamed("game::PartDeltaSetLoopCallback", {part, loop, 5});
  // The 2.5 is spent as 1 on key 0 and 1 on key 1, and the remaining 0.5 falls on key 0 again,
  // halfway up its ramp.
  Advance(part, 2.5f);
  EXPECT_EQ(KeyIndex(part, 0), 0);
  EXPECT_EQ(TrackTime(part, 0), 0.5f);
  EXPECT_EQ(Weight(part, 0), 0.5f);
  EXPECT_EQ(loops.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{part, 5}}));
}

TEST_F(DeltaAnimations, ACycleOfKeysThatTakesNoTimeEndsItsTrack) {
  struct KeyRow {
    float duration;
    int32_t next;
  };
  // A track ends when a round of its cycle uses up no time. That covers zero and negative sums,
  // and also 1e-10, since 2.5 less 1e-10 is still 2.5 in single precision. One key of no duration
  // is fine if another in the cycle takes time.
  const struct {
    const char* name;
    std::vector<KeyRow> keys;
    bool ends;
    int32_t key;  // the key reached when the track goes on
    float time;
  } cases[] = {
      {"a key of no duration that follows itself", {{0.0f, 0}}, true, 0, 0},
      {"a cycle of no duration after a timed key", {{1.0f, 1}, {0.0f, 2}, {0.0f, 1}}, true, 0, 0},
      {"a cycle of negative durations", {{-1.0f, 1}, {-2.0f, 0}}, true, 0, 0},
      {"a duration the time is too large to feel", {{1e-10f, 0}}, true, 0, 0},
      {"a key of no duration in a timed cycle", {{0.0f, 1}, {1.0f, 0}}, false, 1, 0.5f},
      {"a cycle of time against time", {{2.0f, 1}, {-1.0f, 0}}, false, 0, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t animation = Create(2);
    animations.push_back(animation);
    const uint32_t count = static_cast<uint32_t>(c.keys.size());
    Keys(animation, 0, count);
    for (uint32_t k = 0; k < count; ++k)
      Key(animation, 0, k, 0.25f, 0.75f, c.keys[k].duration, c.keys[k].next);
    // A second track of a timed cycle plays on beside it.
    Keys(animation, 1, 1);
    Key(animation, 1, 0, 0.0f, 1.0f, 1.0f, 0);
    const uint32_t part = Part(2);
    ASSERT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, animation}), part);
    // In the last case 2.5 less 2 leaves 0.5 on key 1, whose duration of -1 raises it to 1.5 on
    // key 0, where it fits. A round there takes 1 in total, so the track goes on.
    Advance(part, 2.5f);
    EXPECT_EQ(KeyIndex(part, 0), c.ends ? -1 : c.key);
    if (c.ends) {
      // 0.25 is the start value of key 0, the weight the track had before this advance.
      EXPECT_EQ(Weight(part, 0), 0.25f) << "the weight keeps its last value";
    } else {
      EXPECT_EQ(TrackTime(part, 0), c.time);
    }
    EXPECT_EQ(KeyIndex(part, 1), 0);
    EXPECT_EQ(TrackTime(part, 1), 0.5f);
    EXPECT_EQ(Weight(part, 1), 0.5f);
  }
}

TEST_F(DeltaAnimations, AttachFailuresAndTheStateAreFreedWithThePart) {
  const uint32_t animation = Create(1);
  animations.push_back(animation);
  const uint32_t part = Part(2);
  // The failed attach must leave the part without an animation, so that the same call can succeed
  // straight afterwards.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, animation}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000013}));
  EXPECT_EQ(CallNamed("game::PartDeltaGetAnimation", {part}), 0u);
  ASSERT_EQ(CallNamed("game::PartDeltaSetAnimation", {part, animation}), part);
  const game::PartDeltaWeights w = game::PartDeltaData(env(), part);
  EXPECT_EQ(BlockSize(w.animation_state()), 24u + 16u);
  EXPECT_NE(w.weights(), 0u);
  // The fixture's teardown destroys the part: neither block may leak.
}

}  // namespace
}  // namespace qv::delta_animations_test
