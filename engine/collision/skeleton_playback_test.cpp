/*
 * Plays small hand-built animations on skeletons in guest memory and checks which keys, poses and
 * callbacks result. A fake keyframe kind stands in for real interpolation, blending and adding:
 * its functions log the addresses they are given, so a test can tell exactly which nodes were
 * worked on and in what order. Each key carries a tag that names its node and its place, and this
 * shows which keys the player has loaded. The expected values depend on the order of calls within
 * a test, since every advance starts from the time and keys the previous one left.
 */
#include "engine/collision/skeleton_playback.h"

#include <cstdint>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/keyframe_fixture.h"

namespace qv::skeleton_playback_test {
namespace {

using testing::HostKey;
using testing::Word;

// Kind 2: 12-byte keyframes {previous, time, tag}, whose functions record their calls.
constexpr uint32_t kTagKind = 2;
// The stride of an entry once this kind's animation is set. The helpers below write the same size
// as a plain 12, so both must change together.
constexpr uint32_t kTagSize = 12;

// One logged call. Callbacks reuse the fields: the skeleton goes in out, the data word in a, and
// the rest stay 0. Adds have no alpha and log 0 for it.
struct Seen {
  uint32_t out, a, b;
  float value;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// Must outlive the calls made through the planted functions, which hold its address. Blend and Add
// only log and write nothing to guest memory, so a changed tag after a partial blend can only come
// from the player's own copying.
struct Recorder {
  std::vector<Seen> interpolations, blends, adds, callbacks;
  uint32_t callback_result = 1;
  u32 Interpolate(Env& g, u32 out, u32 a, u32 b, f32 time) {
    interpolations.push_back({out, a, b, time});
    // Stamps the pose with its time as a real kind would. The player compares this stamp with the
    // current time to decide whether a pose is stale, so without it every pose would look old.
    g.Store<f32>(out + 4, time);
    return out;
  }
  u32 Blend(u32 out, u32 a, u32 b, f32 alpha) {
    blends.push_back({out, a, b, alpha});
    return out;
  }
  u32 Add(u32 out, u32 a, u32 b) {
    adds.push_back({out, a, b, 0});
    return out;
  }
  // The answer decides whether the callback stays installed: nonzero keeps it, 0 takes it off.
  u32 Callback(u32 skeleton, u32 data) {
    callbacks.push_back({skeleton, data, 0, 0});
    return callback_result;
  }
};

class Playback : public testing::KeyframeFixture {
 protected:
  void SetUp() override {
    KeyframeFixture::SetUp();
    // The words follow the layout of a kind record: id, keyframe size, then the functions, with
    // interpolate at byte 16. The to-matrix function is null because these tests build no
    // matrices.
    const uint32_t kind =
        PlantWords({kTagKind, kTagSize, 0, FakeMethod(&recorder, &Recorder::Blend),
                    FakeMethod(&recorder, &Recorder::Interpolate),
                    FakeMethod(&recorder, &Recorder::Add), 0, 0, 0, 0});
    ASSERT_EQ(CallNamed("game::KeyframeKindRegister", {kind}), 1u);
    callback_ = FakeMethod(&recorder, &Recorder::Callback);
  }

  // A kind-2 animation of per-node key times; each key's tag is 100 n + k.
  uint32_t TagAnimation(const std::vector<std::vector<float>>& times) {
    std::vector<std::vector<HostKey>> nodes;
    for (const auto& list : times) {
      nodes.emplace_back();
      for (float t : list) nodes.back().push_back({t, {}, {}});
    }
    // The player takes keyframes strictly in array order, so the array has to be sorted by when
    // each key is needed, not node by node. Each element is a (node, key) pair.
    const auto order = PlayerOrder(nodes);
    // The duration is the last time of node 0, so node 0 must have a key at the very end of the
    // animation.
    const uint32_t a =
        CallNamed("game::AnimationCreate",
                  {kTagKind, static_cast<uint32_t>(order.size()), 0, Word(times[0].back())});
    const uint32_t array = Keys(a);
    // Maps (node, key) back to the keyframe's address. The inner size allows at most 8 keys per
    // node.
    std::vector<std::vector<uint32_t>> at(times.size(), std::vector<uint32_t>(8));
    for (uint32_t i = 0; i < order.size(); ++i)
      at[order[i].first][order[i].second] = array + 12 * i;
    for (uint32_t n = 0; n < times.size(); ++n) {
      for (uint32_t k = 0; k < times[n].size(); ++k) {
        // The link is an address within the same array. A first key links to itself, and a rewind
        // relies on that to stop.
        env().Store<u32>(at[n][k], k == 0 ? at[n][k] : at[n][k - 1]);
        env().Store<f32>(at[n][k] + 4, times[n][k]);
        env().Store<u32>(at[n][k] + 8, 100 * n + k);
      }
    }
    return a;
  }
  // Block 0 holds the current poses; the previous and next keys of each node follow in blocks 1
  // and 2.
  uint32_t Entry(uint32_t s, uint32_t block, uint32_t i) { return game::KeyEntry(S(s), block, i); }
  uint32_t Tag(uint32_t s, uint32_t block, uint32_t i) {
    return env().Load<u32>(Entry(s, block, i) + 8);
  }
  // The (previous, next) tags of every node.
  std::vector<std::pair<uint32_t, uint32_t>> Keys2(uint32_t s) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (uint32_t i = 0; i < static_cast<uint32_t>(int32_t{S(s).node_count()}); ++i) {
      keys.push_back({Tag(s, game::kPreviousBlock, i), Tag(s, game::kNextBlock, i)});
    }
    return keys;
  }
  // Turns the logged output addresses into node numbers, then empties the log, so each call
  // reports just the interpolations since the last one.
  std::vector<uint32_t> InterpolatedNodes(uint32_t s) {
    std::vector<uint32_t> nodes;
    for (const Seen& seen : recorder.interpolations)
      nodes.push_back((seen.out - Entry(s, 0, 0)) / 12);
    recorder.interpolations.clear();
    return nodes;
  }
  void Advance(uint32_t s, float dt) {
    EXPECT_EQ(CallNamed("game::SkeletonAdvance", {s, Word(dt)}), 1u);
  }
  void Rewind(uint32_t s, float dt) {
    EXPECT_EQ(CallNamed("game::SkeletonRewind", {s, Word(dt)}), 1u);
  }
  // Counts loop callbacks too, since both kinds run the same recorder function; a wrap with both
  // installed gives 2. The log is emptied for the next count.
  uint32_t TimeCallbacks() {
    const uint32_t n = static_cast<uint32_t>(recorder.callbacks.size());
    recorder.callbacks.clear();
    return n;
  }

  uint32_t callback_ = 0;
  Recorder recorder;
};

// Node 0 keys at 0, 1, 2, 4; node 1 at 0, 1, 4; node 2 at 0, 3, 4.
const std::vector<std::vector<float>> kTimes = {{0, 1, 2, 4}, {0, 1, 4}, {0, 3, 4}};

// The time is first set to 9 to show that setting an animation resets it. Slot 1 of the kind table
// is expected because one kind has to be registered before the one planted in SetUp.
TEST_F(Playback, SetAnimationLoadsTheFirstTwoKeysOfEveryNode) {
  const uint32_t a = TagAnimation(kTimes);
  const uint32_t s = CreateSkeleton(3, {}, {}, 0, 36);
  S(s).time() = 9.0f;
  EXPECT_EQ(CallNamed("game::SkeletonSetAnimation", {s, a}), 1u);
  EXPECT_EQ(S(s).animation(), a);
  EXPECT_EQ(S(s).time(), 0.0f);
  EXPECT_EQ(S(s).keyframe_size(), 12);
  EXPECT_EQ(S(s).interpolate().Get().address, env().Load<u32>(game::KindSlot(1).address + 16));
  // Two keys for each of three nodes are used up: 6 keyframes of 12 bytes, or 72.
  EXPECT_EQ(S(s).next_keyframe(), Keys(a) + 72);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {100, 101}, {200, 201}}));
  // The fake interpolation writes no tag, so a pose with the tag of its first key must have been
  // copied from that key.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Tag(s, 0, i), 100 * i);
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

// With these times the array goes on after the first six keys with the key at 2 of node 0, the key
// at 4 of node 1, the key at 4 of node 0 and the key at 4 of node 2.
TEST_F(Playback, FetchesEarliestKeysFirstAndInterpolatesOnlyStalePoses) {
  const uint32_t a = TagAnimation(kTimes);
  const uint32_t s = CreateSkeleton(3, {}, {}, 0, 36);
  CallNamed("game::SkeletonSetAnimation", {s, a});
  // Advancing by 0 does nothing, even with a pose older than the time.
  env().Store<f32>(Entry(s, 0, 1) + 4, -5.0f);
  Advance(s, 0.0f);
  // A negative step is ignored as well; moving back is left to the rewind.
  Advance(s, -1.0f);
  EXPECT_TRUE(InterpolatedNodes(s).empty());
  EXPECT_EQ(S(s).time(), 0.0f);

  // Nodes 0 and 1 both pass their key at 1: node 0 first takes the array's next keyframe.
  Advance(s, 1.5f);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {101, 102}, {200, 201}}));
  // The six keys loaded at the start plus one each for nodes 0 and 1. Node 2 has its next key at 3
  // and takes none.
  EXPECT_EQ(S(s).next_keyframe(), Keys(a) + 8 * 12);
  EXPECT_EQ(InterpolatedNodes(s), (std::vector<uint32_t>{0, 1, 2}));
  // Keys at exactly the time stay next keys; a pose already at the time is left.
  env().Store<f32>(Entry(s, 0, 2) + 4, 2.0f);
  // Reaches 2.0, exactly the next key of node 0. Node 2 was stamped 2.0 by hand above, so only
  // nodes 0 and 1 are interpolated.
  Advance(s, 0.5f);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {101, 102}, {200, 201}}));
  EXPECT_EQ(InterpolatedNodes(s), (std::vector<uint32_t>{0, 1}));
  // At 3.5 node 0 has passed its key at 2 and node 2 its key at 3, which uses up the last two
  // keyframes. Node 1 stays between 1 and 4.
  Advance(s, 1.5f);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {101, 102}, {201, 202}}));
  EXPECT_EQ(recorder.interpolations.size(), 3u);
  EXPECT_EQ(recorder.interpolations[0].a, Entry(s, 1, 0));
  EXPECT_EQ(recorder.interpolations[0].b, Entry(s, 2, 0));
  EXPECT_EQ(recorder.interpolations[0].value, 3.5f);
  // Set time to the current time changes nothing.
  recorder.interpolations.clear();
  EXPECT_EQ(CallNamed("game::SkeletonSetTime", {s, Word(3.5f)}), 1u);
  EXPECT_TRUE(recorder.interpolations.empty());
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

// The callback time of -1 lies below any time played here, yet the time callback still runs at a
// wrap, so the two callbacks can be checked together.
TEST_F(Playback, WrapsPastTheDurationAndRunsTheCallbacks) {
  const uint32_t a = TagAnimation(kTimes);
  const uint32_t s = CreateSkeleton(3, {}, {}, 0, 36);
  CallNamed("game::SkeletonSetAnimation", {s, a});
  CallNamed("game::SkeletonSetTimeCallback", {s, callback_, Word(-1.0f), 0x77});
  EXPECT_EQ(CallNamed("game::SkeletonSetLoopCallback", {s, callback_, 0x88}), s);
  // Exactly the duration does not wrap.
  Advance(s, 4.0f);
  EXPECT_EQ(S(s).time(), 4.0f);
  EXPECT_EQ(TimeCallbacks(), 0u);
  // Past it by more than two durations: the duration is taken off until the time fits, and
  // the time and loop callbacks run once each.
  Advance(s, 9.0f);
  // 4 + 9 = 13, and 13 - 4 - 4 - 4 = 1.
  EXPECT_EQ(S(s).time(), 1.0f);
  EXPECT_EQ(recorder.callbacks, (std::vector<Seen>{{s, 0x77, 0, 0}, {s, 0x88, 0, 0}}));
  recorder.callbacks.clear();
  // The wrap starts again from the first keys. Keys at exactly 1 are still next keys, so no node
  // has moved on.
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {100, 101}, {200, 201}}));
  Advance(s, 1.0f);
  EXPECT_EQ(TimeCallbacks(), 0u);
  // A NULL answer takes a callback off.
  recorder.callback_result = 0;
  // 2 + 3 = 5 wraps to 1. Both callbacks still run this once and are removed by their answer.
  Advance(s, 3.0f);
  EXPECT_EQ(TimeCallbacks(), 2u);
  EXPECT_EQ(S(s).time_callback().Get().address, 0u);
  EXPECT_EQ(S(s).loop_callback().Get().address, 0u);
  // 4.5 wraps to 0.5, so the silence comes from the removed callbacks and not from a missing wrap.
  Advance(s, 3.5f);
  EXPECT_EQ(TimeCallbacks(), 0u);

  // A time callback at 2.5: runs when an advance reaches it.
  recorder.callback_result = 1;
  CallNamed("game::SkeletonSetTimeCallback", {s, callback_, Word(2.5f), 0x99});
  CallNamed("game::SkeletonSetTime", {s, Word(2.0f)});
  EXPECT_EQ(TimeCallbacks(), 0u);
  Advance(s, 0.5f);
  EXPECT_EQ(TimeCallbacks(), 1u);
  // The step starts on the callback time instead of reaching it, so the callback does not run a
  // second time.
  Advance(s, 0.5f);
  EXPECT_EQ(TimeCallbacks(), 0u);
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

// Taking off such a duration never brings the time into range: 0 and -2 do not lower it, and 5 -
// 1e-10 rounds back to 5 in a float. A loop that only subtracts would not end.
TEST_F(Playback, AnAnimationOfNoLengthEndsTheWrapsInsteadOfNeverLeavingThem) {
  const struct {
    const char* name;
    float duration;
  } cases[] = {
      {"no length", 0.0f},
      {"a negative length", -2.0f},
      {"a length the time is too large to feel", 1e-10f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t a = TagAnimation({{0, 1}});
    // Overwritten after creation, when TagAnimation has already set it to 1 from the last key.
    env()[Guest<game::Animation>{a}].duration() = c.duration;
    const uint32_t s = CreateSkeleton(1, {}, {}, 0, 36);
    CallNamed("game::SkeletonSetAnimation", {s, a});
    CallNamed("game::SkeletonSetLoopCallback", {s, callback_, 3});
    // Forward, the time stays at the end, and the wrap counts as a loop.
    Advance(s, 5.0f);
    EXPECT_EQ(S(s).time(), c.duration);
    EXPECT_EQ(recorder.callbacks, (std::vector<Seen>{{s, 3, 0, 0}}));
    // Backward past the start, it goes to the start.
    Rewind(s, 10.0f);
    EXPECT_EQ(S(s).time(), 0.0f);
    recorder.callbacks.clear();
    CallNamed("game::SkeletonDestroy", {s});
    CallNamed("game::AnimationDestroy", {a});
  }
}

// Keyframes are stored for forward play, so a rewind follows the links to previous keys and gives
// up its place in the array. A null next keyframe marks that, and the next advance has to find its
// place anew.
TEST_F(Playback, RewindWalksKeysBackAndTheNextAdvanceRefetches) {
  const uint32_t a = TagAnimation(kTimes);
  const uint32_t s = CreateSkeleton(3, {}, {}, 0, 36);
  CallNamed("game::SkeletonSetAnimation", {s, a});
  Advance(s, 3.5f);
  recorder.interpolations.clear();
  Rewind(s, 2.0f);
  EXPECT_EQ(S(s).time(), 1.5f);
  EXPECT_EQ(S(s).next_keyframe(), 0u);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {101, 102}, {200, 201}}));
  EXPECT_EQ(InterpolatedNodes(s), (std::vector<uint32_t>{0, 1, 2}));
  // The advance restarts from the first keys and fetches forward to the new time.
  Advance(s, 1.0f);
  EXPECT_EQ(S(s).time(), 2.5f);
  // The six first keys, then three fetched on the way to 2.5; the key at 4 of node 2 is not needed
  // before 3.
  EXPECT_EQ(S(s).next_keyframe(), Keys(a) + 9 * 12);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {101, 102}, {200, 201}}));

  // Below 0 the time wraps from the end, with both callbacks; a rewind reaching the callback
  // time from above runs the time callback.
  CallNamed("game::SkeletonSetTimeCallback", {s, callback_, Word(-1.0f), 1});
  CallNamed("game::SkeletonSetLoopCallback", {s, callback_, 2});
  // 2.5 - 3 = -0.5, and adding the duration of 4 gives 3.5.
  Rewind(s, 3.0f);
  EXPECT_EQ(S(s).time(), 3.5f);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {101, 102}, {201, 202}}));
  EXPECT_EQ(recorder.callbacks.back(), (Seen{s, 2, 0, 0}));
  recorder.callbacks.clear();
  CallNamed("game::SkeletonSetTimeCallback", {s, callback_, Word(2.0f), 1});
  CallNamed("game::SkeletonSetLoopCallback", {s, 0, 0});
  // Goes from 3.5 to 2.5 and stays above the callback time of 2; the next rewind lands on it
  // exactly, which counts as reached.
  Rewind(s, 1.0f);
  EXPECT_EQ(TimeCallbacks(), 0u);
  Rewind(s, 0.5f);
  EXPECT_EQ(TimeCallbacks(), 1u);
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

// A first key names itself: a rewind to a time below it ends the walk there.
TEST_F(Playback, ARewindEndsAtAFirstKeyAboveTheTime) {
  const uint32_t a = TagAnimation({{0.5f, 1}, {0, 1}});
  const uint32_t s = CreateSkeleton(2, {}, {}, 0, 36);
  CallNamed("game::SkeletonSetAnimation", {s, a});
  Advance(s, 0.8f);
  Rewind(s, 0.6f);
  EXPECT_FLOAT_EQ(S(s).time(), 0.2f);
  EXPECT_EQ(Keys2(s), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {100, 101}}));
  CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

// Plays one animation on two skeletons and compares all three blocks byte for byte after every
// step, so the specialised advance must match in rounding too. The steps include a zero and add up
// to 3.35, past the last keys at 2.
TEST_F(Playback, RotTransAdvanceEqualsTheGeneralOne) {
  const std::vector<std::vector<HostKey>> nodes = {
      {{0, {0, 0, 0, 1}, {0, 0, 0}},
       {0.7f, {0, 0.6f, 0, 0.8f}, {1, 0, 0}},
       {2, {0.6f, 0, 0, 0.8f}, {2, 2, 0}}},
      {{0, {0, 0, 0.6f, 0.8f}, {0, 1, 0}}, {2, {0, 0, 0, 1}, {0, 3, 0}}}};
  const uint32_t a = CreateAnimation(nodes);
  const uint32_t s1 = CreateSkeleton(2, {}, {}), s2 = CreateSkeleton(2, {}, {});
  CallNamed("game::SkeletonSetAnimation", {s1, a});
  CallNamed("game::SkeletonSetAnimation", {s2, a});
  for (float dt : {0.25f, 0.5f, 0.0f, 0.9f, 1.7f}) {
    CallNamed("game::SkeletonAdvance", {s1, Word(dt)});
    CallNamed("game::SkeletonAdvanceRotTrans", {s2, Word(dt)});
    EXPECT_EQ(GuestBytes(S(s1).key_blocks(), 3 * 2 * 36),
              GuestBytes(S(s2).key_blocks(), 3 * 2 * 36));
    EXPECT_EQ(S(s1).time(), S(s2).time());
    EXPECT_EQ(S(s1).next_keyframe() - Keys(a), S(s2).next_keyframe() - Keys(a));
  }
  CallNamed("game::SkeletonDestroy", {s1});
  CallNamed("game::SkeletonDestroy", {s2});
  CallNamed("game::AnimationDestroy", {a});
}

// Node i of a sub-skeleton stands for node first + i of the full one, so entry 0 of sub pairs with
// entry 1 of the others. The logged addresses show that each argument is offset on its own.
TEST_F(Playback, PosesCombineNodeByNodeAndOverRangesOfSubSkeletons) {
  const uint32_t a = TagAnimation({{0, 1}, {0, 1}, {0, 1}, {0, 1}});
  const uint32_t full1 = CreateSkeleton(4, {2, 0, 1, 1}, {5, 6, 6, 7}, 0, 12);
  const uint32_t full2 = CreateSkeleton(4, {2, 0, 1, 1}, {}, 0, 12);
  const uint32_t out = CreateSkeleton(4, {}, {}, 0, 12);
  for (uint32_t s : {full1, full2, out}) CallNamed("game::SkeletonSetAnimation", {s, a});
  // Node 1 has no flags and node 2 ends the branch, so the sub-skeleton covers nodes 1 and 2. The
  // last argument is -1, which takes the keyframe sizes of the parent.
  const uint32_t sub = CallNamed("game::SkeletonCreateSub", {full1, 1, 0xFFFFFFFF});
  CallNamed("game::SkeletonSetAnimation", {sub, a});
  const auto pose = [&](uint32_t s, uint32_t i) { return S(s).key_blocks() + 12 * i; };

  EXPECT_EQ(CallNamed("game::SkeletonBlend", {out, full1, full2, Word(0.25f)}), 1u);
  ASSERT_EQ(recorder.blends.size(), 4u);
  EXPECT_EQ(recorder.blends[3], (Seen{pose(out, 3), pose(full1, 3), pose(full2, 3), 0.25f}));
  EXPECT_EQ(CallNamed("game::SkeletonAdd", {out, full1, full2}), 1u);
  EXPECT_EQ(recorder.adds.size(), 4u);
  recorder.blends.clear();
  recorder.adds.clear();

  // out full, in1 a sub-skeleton of nodes 1 and 2: the rest copied from in2.
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(pose(full2, i) + 8, 500 + i);
  CallNamed("game::SkeletonBlendPartial", {out, sub, full2, Word(0.5f)});
  EXPECT_EQ(recorder.blends,
            (std::vector<Seen>{{pose(out, 1), pose(sub, 0), pose(full2, 1), 0.5f},
                               {pose(out, 2), pose(sub, 1), pose(full2, 2), 0.5f}}));
  EXPECT_EQ(Tag(out, 0, 0), 500u);
  EXPECT_EQ(Tag(out, 0, 3), 503u);
  recorder.blends.clear();
  // out and in1 full, in2 the sub-skeleton: the rest copied from in1.
  for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(pose(full1, i) + 8, 600 + i);
  CallNamed("game::SkeletonBlendPartial", {out, full1, sub, Word(0.5f)});
  EXPECT_EQ(recorder.blends,
            (std::vector<Seen>{{pose(out, 1), pose(full1, 1), pose(sub, 0), 0.5f},
                               {pose(out, 2), pose(full1, 2), pose(sub, 1), 0.5f}}));
  EXPECT_EQ(Tag(out, 0, 0), 600u);
  EXPECT_EQ(Tag(out, 0, 3), 603u);
  recorder.blends.clear();
  // out the sub-skeleton: its own range.
  CallNamed("game::SkeletonBlendPartial", {sub, full1, full2, Word(0.5f)});
  EXPECT_EQ(recorder.blends,
            (std::vector<Seen>{{pose(sub, 0), pose(full1, 1), pose(full2, 1), 0.5f},
                               {pose(sub, 1), pose(full1, 2), pose(full2, 2), 0.5f}}));
  // Add of a sub-skeleton's pose onto a base, into a full or a sub-skeleton.
  CallNamed("game::SkeletonAddPartial", {out, full1, sub});
  // The output is also the delta here, so each node is read and written at the same address.
  CallNamed("game::SkeletonAddPartial", {sub, full1, sub});
  EXPECT_EQ(recorder.adds, (std::vector<Seen>{{pose(out, 1), pose(full1, 1), pose(sub, 0), 0},
                                              {pose(out, 2), pose(full1, 2), pose(sub, 1), 0},
                                              {pose(sub, 0), pose(full1, 1), pose(sub, 0), 0},
                                              {pose(sub, 1), pose(full1, 2), pose(sub, 1), 0}}));
  // Copy of a pose, and nodes found by id.
  CallNamed("game::SkeletonCopyPose", {out, full1});
  EXPECT_EQ(GuestBytes(pose(out, 0), 48), GuestBytes(pose(full1, 0), 48));
  // Nodes 1 and 2 both have id 6, and the first one is returned. An unknown id, or a skeleton
  // without nodes, gives -1.
  EXPECT_EQ(CallNamed("game::SkeletonFindNode", {full1, 6}), 1u);
  EXPECT_EQ(CallNamed("game::SkeletonFindNode", {full1, 8}), 0xFFFFFFFFu);
  const uint32_t empty = CreateSkeleton(0, {}, {}, 2, 12);
  EXPECT_EQ(CallNamed("game::SkeletonFindNode", {empty, 0}), 0xFFFFFFFFu);
  for (uint32_t s : {sub, full1, full2, out, empty}) CallNamed("game::SkeletonDestroy", {s});
  CallNamed("game::AnimationDestroy", {a});
}

}  // namespace
}  // namespace qv::skeleton_playback_test
