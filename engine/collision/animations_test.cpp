/*
 * Calls the animation functions by their registered names, as guest code would, and checks
 * records, stream bytes, failures and the conversion to deltas. The pool hooks are replaced by
 * wrappers that pass on to the real pool but log the animation records taken and given back, so a
 * leak on an error path shows up. Heap blocks are compared before and after for the same reason.
 * Written chunks are held against bytes built by hand from the two-node data below, and damaged
 * copies of them drive the refusals.
 */
#include "engine/collision/animations.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/skeletons.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/keyframe_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"

namespace qv::animations_test {
namespace {

using testing::ChunkBytes;
using testing::HostKey;
using testing::Word;

// Two nodes, two keys each and a third for node 1.
const std::vector<std::vector<HostKey>> kNodes = {
    {{0.0f, {0, 0, 0, 1}, {1, 2, 3}}, {2.0f, {0, 0.6f, 0, 0.8f}, {4, 5, 6}}},
    {{0.0f, {0.6f, 0, 0, 0.8f}, {0, 0, 0}},
     {0.5f, {0, 0, 0, 1}, {1, 0, 0}},
     {2.0f, {0, 0, 0.6f, 0.8f}, {0, 1, 0}}}};

struct PoolCalls {
  std::vector<uint32_t> taken, given;
  bool refuse = false;
  // Only the animation pool's records are counted; streams come from pools too.
  bool Ours(const Env& g, u32 pool) { return pool == g.Load<u32>(game::kAnimationPool); }
  u32 Take(Env& g, u32 pool) {
    // An empty pool is imitated by returning 0 before anything is logged, so `taken` lists just
    // the records that were handed out.
    if (refuse && Ours(g, pool)) return 0;
    const u32 slot = g.Call(sym::game::FixedPoolAlloc, pool);
    if (Ours(g, pool)) taken.push_back(slot);
    return slot;
  }
  u32 Give(Env& g, u32 pool, u32 slot) {
    if (Ours(g, pool)) given.push_back(slot);
    return g.Call(sym::game::FixedPoolFree, pool, slot);
  }
};

// A kind 2 whose stream write fails and whose payload is empty.
u32 RefusingWrite(u32, u32) {
  return 0;
}
s32 NoPayload(u32) {
  return 0;
}

class Animations : public testing::KeyframeFixture {
 protected:
  void SetUp() override {
    KeyframeFixture::SetUp();
    // The view writes into the engine's own table of memory functions, so the code under test
    // picks up the wrappers at its next pool call.
    const game::MemoryFunctions hooks = game::EngineMemory(env());
    hooks.pool_allocate() = {FakeMethod(&pool_calls, &PoolCalls::Take)};
    hooks.pool_free() = {FakeMethod(&pool_calls, &PoolCalls::Give)};
  }
  std::vector<uint8_t> WriteChunk(uint32_t animation) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::AnimationStreamWrite", {animation, stream}), 1u);
    return CloseMemory(stream);
  }
  // The payload after the chunk header, read.
  uint32_t ReadPayload(const std::vector<uint8_t>& chunk) {
    // Drops the three header words (chunk id, size, version), since the reader starts at the
    // format word.
    const std::vector<uint8_t> payload(chunk.begin() + 12, chunk.end());
    const uint32_t stream = OpenMemoryRead(payload);
    // 0 when the data is refused; the stream is closed in either case.
    const uint32_t a = CallNamed("game::AnimationStreamRead", {stream});
    Close(stream);
    return a;
  }
  void RegisterRefusingKind() {
    const Guest<game::KeyframeKind> kind = PlantRecord<game::KeyframeKind>();
    const game::KeyframeKind k = env()[kind];
    // Differs from the fixture's kind 1, so both can be registered together.
    k.id() = 2;
    k.keyframe_size() = 36;
    k.stream_write() = InstallFake(Cdecl<RefusingWrite>);
    k.stream_size() = InstallFake(Cdecl<NoPayload>);
    ASSERT_EQ(CallNamed("game::KeyframeKindRegister", {kind.address}), 1u);
  }
  static ChunkBytes Golden() {
    ChunkBytes bytes;
    // The size word is 20 + 5 x 36 = 200 and does not count the 12 bytes of the chunk header.
    bytes.Words({0x1B, 20 + 5 * 36, 0x0C02FFFF, 0x100, 1, 5, 0x40, Word(2.0f)});
    // The array: first keys of nodes 0 and 1, second keys, then node 1's third key.
    const std::pair<uint32_t, uint32_t> order[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 2}};
    // Links are stored as byte offsets into the array. First keys carry their own offset (0 and
    // 36), and the last entry, 108 = 3 x 36, names node 1's second key.
    const uint32_t previous[] = {0, 36, 0, 36, 108};
    for (uint32_t i = 0; i < 5; ++i) {
      const HostKey& k = kNodes[order[i].first][order[i].second];
      // In the stream the link is the last of the nine words, while in memory it is the first.
      bytes.Words({Word(k.time), Word(k.q[0]), Word(k.q[1]), Word(k.q[2]), Word(k.q[3]),
                   Word(k.t[0]), Word(k.t[1]), Word(k.t[2]), previous[i]});
    }
    return bytes;
  }

  PoolCalls pool_calls;
};

TEST_F(Animations, CreateFillsTheRecordAndDestroyGivesItBack) {
  const uint32_t a = CallNamed("game::AnimationCreate", {1, 4, 0x40, Word(2.5f)});
  ASSERT_NE(a, 0u);
  const game::Animation r = env()[Guest<game::Animation>{a}];
  EXPECT_EQ(r.kind().Get().address, game::kKeyframeKindTable);
  EXPECT_EQ(r.keyframe_count(), 4);
  EXPECT_EQ(r.flags(), 0x40u);
  EXPECT_EQ(r.duration(), 2.5f);
  // 4 keyframes of 36 bytes.
  EXPECT_EQ(BlockSize(r.keyframes()), 144u);
  EXPECT_EQ(CallNamed("game::AnimationStreamSize", {a}), 20u + 144);
  const uint32_t live = LiveBlocks();
  EXPECT_NE(CallNamed("game::AnimationDestroy", {a}), 0u);
  // One heap block less, for the array; the record itself goes back to the pool and is checked
  // next.
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(pool_calls.given, std::vector<uint32_t>{a});

  // A failed array leaves the pointer 0; an unknown kind or an empty pool gives NULL.
  FailAllocation(1);
  const uint32_t bare = CallNamed("game::AnimationCreate", {1, 4, 0, Word(1.0f)});
  FailAllocation(0);
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(Keys(bare), 0u);
  // Clears the error left by the failed allocation, so that the check for the unknown kind sees
  // its own.
  TakeError();
  // Destroying must also work with no array to free.
  CallNamed("game::AnimationDestroy", {bare});
  EXPECT_EQ(CallNamed("game::AnimationCreate", {3, 4, 0, Word(1.0f)}), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 2u));
  pool_calls.refuse = true;
  EXPECT_EQ(CallNamed("game::AnimationCreate", {1, 4, 0, Word(1.0f)}), 0u);
}

TEST_F(Animations, ChunkBytesAreTheGoldenAndReadBack) {
  const uint32_t a = CreateAnimation(kNodes, 0x40);
  const std::vector<uint8_t> chunk = WriteChunk(a);
  EXPECT_EQ(chunk, Golden().bytes());
  const uint32_t b = ReadPayload(chunk);
  ASSERT_NE(b, 0u);
  const game::Animation r = env()[Guest<game::Animation>{b}];
  EXPECT_EQ(r.kind().Get().address, game::kKeyframeKindTable);
  EXPECT_EQ(r.keyframe_count(), 5);
  EXPECT_EQ(r.flags(), 0x40u);
  EXPECT_EQ(r.duration(), 2.0f);
  // The previous-keyframe words point into the new array as they did into the old one.
  for (uint32_t i = 0; i < 5; ++i) {
    // The two arrays lie at different addresses, so links are compared as offsets from their own
    // array.
    EXPECT_EQ(env().Load<u32>(Keys(b) + 36 * i) - Keys(b),
              env().Load<u32>(Keys(a) + 36 * i) - Keys(a));
    // The 32 bytes behind the link are eight floats: time, rotation and translation.
    EXPECT_EQ(GuestBytes(Keys(b) + 36 * i + 4, 32), GuestBytes(Keys(a) + 36 * i + 4, 32));
  }
  EXPECT_EQ(WriteChunk(b), chunk);
  CallNamed("game::AnimationDestroy", {a});
  CallNamed("game::AnimationDestroy", {b});
}

TEST_F(Animations, ReadsRefuseBadDataAndGiveBackWhatTheyTook) {
  const uint32_t a = CreateAnimation(kNodes);
  const std::vector<uint8_t> chunk = WriteChunk(a);
  CallNamed("game::AnimationDestroy", {a});
  // Forgets the record of the animation just used to make the chunk; the counts below concern the
  // reads alone.
  pool_calls.taken.clear();
  pool_calls.given.clear();

  // Another format is refused before a record is taken, and so is an unknown kind.
  std::vector<uint8_t> other = chunk;
  // The low byte of the format word, which turns 0x100 into 0x1FF.
  other[12] = 0xFF;
  EXPECT_EQ(ReadPayload(other), 0u);
  std::vector<uint8_t> unknown = chunk;
  // The low byte of the kind id, which becomes 9.
  unknown[16] = 9;
  EXPECT_EQ(ReadPayload(unknown), 0u);
  EXPECT_EQ(TakeError(), std::make_pair(0x11Eu, 2u));
  EXPECT_TRUE(pool_calls.taken.empty());
  pool_calls.refuse = true;
  EXPECT_EQ(ReadPayload(chunk), 0u);
  pool_calls.refuse = false;

  // Cut inside the header, inside the keyframes, and a count no allocation holds.
  const uint32_t live = LiveBlocks();
  // 10 payload bytes end halfway through the keyframe count, after a record was taken. 20 + 50
  // bytes end inside the second keyframe, when the header has been read in full.
  for (size_t size : {size_t{12 + 10}, size_t{12 + 20 + 50}}) {
    EXPECT_EQ(ReadPayload(std::vector<uint8_t>(chunk.begin(), chunk.begin() + size)), 0u);
  }
  std::vector<uint8_t> huge = chunk;
  // The top byte of the count, making 5 into 0x40000005. Times 36 that wraps to exactly 180 in 32
  // bits, the true size of the array, so just a 64-bit product can tell that the count is
  // impossible.
  huge[12 + 8 + 3] = 0x40;
  EXPECT_EQ(ReadPayload(huge), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  // Two cut streams and the huge count each took a record; the earlier refusals took none.
  EXPECT_EQ(pool_calls.taken.size(), 3u);
  EXPECT_EQ(pool_calls.given, pool_calls.taken);
}

TEST_F(Animations, AnEmptyAnimationWritesTheHeaderAlone) {
  const uint32_t a = CallNamed("game::AnimationCreate", {1, 0, 0, Word(0.0f)});
  ASSERT_NE(a, 0u);
  // No keyframes, so nothing is added to the five header words.
  EXPECT_EQ(CallNamed("game::AnimationStreamSize", {a}), 20u);
  EXPECT_EQ(WriteChunk(a),
            ChunkBytes().Words({0x1B, 20, 0x0C02FFFF, 0x100, 1, 0, 0, Word(0.0f)}).bytes());
  CallNamed("game::AnimationDestroy", {a});
}

TEST_F(Animations, SaveAndLoadByName) {
  const uint32_t a = CreateAnimation(kNodes, 0x40);
  const uint32_t name = PlantString("walk.anm");
  EXPECT_EQ(CallNamed("game::AnimationSave", {a, name}), 1u);
  EXPECT_EQ(files.Bytes("walk.anm"), Golden().bytes());
  const uint32_t b = CallNamed("game::AnimationLoad", {name});
  ASSERT_NE(b, 0u);
  // The link in front is skipped, as it holds an address that differs between the two arrays.
  EXPECT_EQ(GuestBytes(Keys(b) + 4, 32), GuestBytes(Keys(a) + 4, 32));
  EXPECT_EQ(files.OpenHandles(), 0u);

  // No chunk 0x1B: NULL, and the stream is closed.
  files.Put("other.anm", ChunkBytes().Chunk(0x1E, std::vector<uint8_t>(8, 0)).bytes());
  EXPECT_EQ(CallNamed("game::AnimationLoad", {PlantString("other.anm")}), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
  TakeError();
  EXPECT_EQ(CallNamed("game::AnimationLoad", {PlantString("missing.anm")}), 0u);
  TakeError();
  files.RefuseOpen("locked.anm");
  EXPECT_EQ(CallNamed("game::AnimationSave", {a, PlantString("locked.anm")}), 0u);
  TakeError();

  // A kind whose keyframe write fails: the chunk write says so, the save does not.
  RegisterRefusingKind();
  // No keyframes are needed: the kind's write function returns 0 whatever it is given.
  const uint32_t c = CallNamed("game::AnimationCreate", {2, 0, 0, Word(1.0f)});
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::AnimationStreamWrite", {c, stream}), 0u);
  CloseMemory(stream);
  EXPECT_EQ(CallNamed("game::AnimationSave", {c, PlantString("c.anm")}), 1u);
  for (uint32_t x : {a, b, c}) CallNamed("game::AnimationDestroy", {x});
}

TEST_F(Animations, MakeRelativeGivesDeltasAgainstThePoseAtTheTime) {
  const uint32_t a = CreateAnimation(kNodes);
  // The conversion works in place, so the original keys are copied first for the comparisons.
  const std::vector<uint8_t> before = GuestBytes(Keys(a), 5 * 36);
  const uint32_t live = LiveBlocks();
  // At time 0 the pose equals each node's first key, so those keys are measured against
  // themselves.
  EXPECT_EQ(CallNamed("game::AnimationMakeRelative", {a, 2, Word(0.0f)}), 1u);
  // The temporary skeleton is gone again.
  EXPECT_EQ(LiveBlocks(), live);
  // The first keys become the identity delta; the others compose back with the pose.
  for (uint32_t i = 0; i < 2; ++i) {
    const HostKey k = ReadKey(Keys(a) + 36 * i);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(k.q[c], 0.0f, 1e-6f);
    EXPECT_NEAR(k.q[3], 1.0f, 1e-6f);
    EXPECT_EQ(k.t, (std::array<float, 3>{0, 0, 0}));
  }
  for (uint32_t i : {2u, 3u, 4u}) {
    // Array entry 2 is node 0's second key; entries 3 and 4 are node 1's second and third.
    const uint32_t node = i == 2 ? 0 : 1;
    // The original first key stands in for the pose, which is the same at time 0.
    const uint32_t first = PlantBytes(before.data() + 36 * node, 36);
    const uint32_t out = Allocate(36);
    // Pose plus delta must give back the key as it was before the conversion.
    CallNamed("game::RotTransAdd", {out, first, Keys(a) + 36 * i});
    const HostKey want = kNodes[node][i == 4 ? 2 : 1];
    const HostKey got = ReadKey(out);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.q[c], want.q[c], 2e-6f) << i;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.t[c], want.t[c], 2e-6f) << i;
    // Times and previous-keyframe words stay.
    EXPECT_EQ(GuestBytes(Keys(a) + 36 * i, 8),
              std::vector<uint8_t>(before.begin() + 36 * i, before.begin() + 36 * i + 8));
  }
  FailAllocation(1);
  // The failed allocation leaves no skeleton to take the pose from, which is reported as 0.
  EXPECT_EQ(CallNamed("game::AnimationMakeRelative", {a, 2, Word(0.0f)}), 0u);
  FailAllocation(0);
  CallNamed("game::AnimationDestroy", {a});
}

}  // namespace
}  // namespace qv::animations_test
