// Clips by channel: channel modes and the clip sequence they order, the clip index table and
// its names, single-clip answers, play modes, starts and start times, and the seek, under
// both x87 precisions; and a channel sequence that the per-frame clip step plays through.

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/game/objects.h"

namespace qv::game::channel_clips_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Fn2 = Fake<u32(u32, u32)>;

// Calls the clip functions by their symbol addresses on one object planted in guest memory, then
// reads the object's fields back to see what changed. Functions beyond the code under test are
// replaced by fakes that return chosen lengths and times or log their arguments. The main witness
// is the fixture's hierarchy-start fake, whose log tells a clip that was bound to the model from
// one that was merely marked current. Within a test the calls build on each other: the current
// clip, play state and clip flags left by one step are often the precondition of the next, so
// reordering steps changes what is tested.
constexpr u32 kModes = sym::game::ObjectSetAnimationModes.address;
constexpr u32 kSetAnimation = sym::game::ObjectSetAnimation.address;
constexpr u32 kNext = sym::game::ObjectNextSlot.address;
constexpr u32 kCurrent = sym::game::ObjectCurrentSlot.address;
constexpr u32 kSeek = sym::game::ObjectSeekClip.address;
constexpr u32 kPlayMode = sym::game::ObjectGetClipPlayMode.address;
constexpr u32 kStart = sym::game::ObjectAfterInsertA.address;
constexpr u32 kStartTime = sym::game::ObjectSetClipStartTime.address;
constexpr u32 kApplyStartTime = sym::game::ObjectApplyClipStartTime.address;
constexpr u32 kModel = 0x6000;

// A channel-mode object in the world with a model, hierarchy clips and a usable animation
// record; slot i holds resource i, whose hierarchy animation is 0x7100 + i.
class ChannelClips : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Emplaced after the base SetUp and reset before the base TearDown, so the fake exists only
    // while the fixture's environment does. It answers 1, a successful start, and writes to the
    // same record that the object's anim_state() points at.
    start_hierarchy.emplace(sym::game::ModelStartHierarchyAnimation.address,
                            [this](Env& g, u32 model, u32 animation) {
                              EXPECT_EQ(model, kModel);
                              started.push_back(animation);
                              g[Guest<AnimState>{record}].time() = 0.0f;
                              return 1u;
                            });
    PlantTable({0, 1, 2, 3});
    object = PlantRecord<Object>().address;
    record = PlantRecord<AnimState>().address;
    // Together with the model, the in-world mark and the record address below, this lets the clips
    // start; single tests take one of these away to reach a refusal or an early answer.
    env()[Guest<AnimState>{record}].record_word() = 1;
    O().model() = kModel;
    O().in_world() = 1;
    O().kind() = kObjectKind2Clips;
    O().anim_state() = record;
    for (u32 i = 0; i < 3; ++i) {
      // Each slot gets its own resource, so a test can empty or change one clip without touching
      // the other two.
      const Resource r = env()[PlantRecord<Resource>()];
      r.kind2_object() = 0x7100 + i;
      Slot(i).resource() = r.Address();
      Slot(i).clip_flags() = kClipRepeatSet;
      // One play per clip: a finished clip gives way to its successor. A count of -1 would make it
      // endless and hold the sequence on it.
      Slot(i).repeat_count() = 1;
      Slot(i).speed() = 1.0f;
    }
  }
  void TearDown() override {
    start_hierarchy.reset();
    GameFixture::TearDown();
  }
  Object O() { return env()[Guest<Object>{object}]; }
  ClipEntry Slot(u32 i) { return O().clips()[i]; }
  void PlantTable(std::initializer_list<u32> words) { PlantVtableAt(kValueTableA, words); }
  // Writes the modes straight into the object, so unlike a call through kModes no clip starts and
  // the log of started animations stays as it was.
  void Modes(u32 a, u32 b, u32 c) {
    O().slot_modes()[0] = a;
    O().slot_modes()[1] = b;
    O().slot_modes()[2] = c;
  }
  // Bits 8 and 9 of the x87 control word select the precision; 00 is the 24-bit significand of a
  // single. Tests whose result depends on rounding ask this for the expected value.
  bool Single() const { return (ctx.fpu_control & 0x300) == 0; }

  // The hierarchy start binds an animation and sets its time back to 0.
  std::vector<u32> started;
  std::optional<Fn2> start_hierarchy;
  u32 object = 0;
  u32 record = 0;
};

TEST_F(ChannelClips, ClipSequenceTablesReadInPlace) {
  // The words are out of order on purpose, so an answer that merely echoed its argument would
  // fail: channels 1 and 2 must give 2 and 1. In the ClipSequenceAfter rows, 9 stands at place 0
  // and the word three places on is 1, while 7 is not in the table and gives -1.
  PlantTable({9, 0, 2, 1});
  const struct {
    u32 entry;
    std::vector<u32> args;
    s32 expected;
  } cases[] = {
      {sym::game::CheckSlotIndex.address, {0}, 0},
      {sym::game::CheckSlotIndex.address, {1}, 2},
      {sym::game::CheckSlotIndex.address, {2}, 1},
      {sym::game::CheckSlotIndex.address, {3}, -1},
      {sym::game::ClipSequenceAfter.address, {9, 3}, 1},
      {sym::game::ClipSequenceAfter.address, {7, 0}, -1},
      {sym::game::ClipSequenceAt.address, {0}, 9},
      {sym::game::ClipSequenceAt.address, {0xFFFFFFFF}, -1},
  };
  for (const auto& c : cases) {
    // The argument count picks the call form, since ClipSequenceAfter takes two words and the
    // other two functions take one.
    const auto result = c.args.size() == 1 ? CallCdecl(c.entry, c.args[0])
                                           : CallCdecl(c.entry, c.args[0], c.args[1]);
    EXPECT_EQ(static_cast<s32>(result), c.expected) << c.entry << " " << c.args[0];
  }

  const u32 names[] = {PlantText("idle"), PlantText("walk"), PlantText("run"), PlantText("jump")};
  PlantVtableAt(kValueTableD, {names[0], names[1], names[2], names[3]});
  // Comparing two bytes is enough here because the planted names already differ within their first
  // two letters. As with a C string comparison, 0 means equal.
  Fake<s32(u32, u32)> compare([&](Env& g, u32 a, u32 b) {
    return g.Load<u8>(a) == g.Load<u8>(b) && g.Load<u8>(a + 1) == g.Load<u8>(b + 1) ? 0 : 1;
  });
  // The comparison is reached through a pointer kept in guest memory, so the fake's address is
  // stored there instead of the fake being installed at a symbol.
  env().Store<u32>(kStringFunctions + 0x24, compare.address());
  const u32 run = PlantText("run");
  EXPECT_EQ(static_cast<s32>(CallCdecl(sym::game::ClipIndexForName.address, run)), 2);
  EXPECT_EQ(static_cast<s32>(CallCdecl(sym::game::ClipIndexForName.address, PlantText("x"))), -1);
  // The search stops at the first match: "run" is compared with idle, walk and run, which makes 3
  // calls, and "x" fails against all 4 names.
  EXPECT_EQ(compare.calls().size(), 3u + 4u);
  EXPECT_THROW(CallCdecl(sym::game::ClipIndexForName.address, 0), GuestAssertion);
}

TEST_F(ChannelClips, ObjectSetAnimationModesStartsEveryModeOneChannel) {
  // Two bits per channel, channel 0 lowest: 1 + 8 + 16 = 0x19 gives modes 1, 2 and 1. Channels 0
  // and 2 are therefore bound, in that order, and channel 1 is only given its mode.
  EXPECT_EQ(CallThiscall(kModes, object, 0x1 | (0x2 << 2) | (0x1 << 4)), 1u);
  EXPECT_EQ(O().slot_modes()[0], 1u);
  EXPECT_EQ(O().slot_modes()[1], 2u);
  EXPECT_EQ(O().slot_modes()[2], 1u);
  EXPECT_EQ(started, (std::vector<u32>{0x7100, 0x7102}));
  EXPECT_EQ(O().current_clip(), Slot(2).Address()) << "the last that starts stays current";
  EXPECT_EQ(O().play_state(), kPlayHalted);

  // A negative argument: shifted arithmetically, then masked.
  EXPECT_EQ(CallThiscall(kModes, object, 0xFFFFFFFAu), 0u) << "no mode-1 channel";
  // The low six bits of 0xFFFFFFFA are 11 10 10, which read from the bottom give 2, 2 and 3. With
  // no channel in mode 1 nothing starts, and the earlier current clip is left in place.
  EXPECT_EQ(O().slot_modes()[0], 2u);
  EXPECT_EQ(O().slot_modes()[1], 2u);
  EXPECT_EQ(O().slot_modes()[2], 3u);
  EXPECT_EQ(O().current_clip(), Slot(2).Address());

  // All modes zero is a different case from having no mode-1 channel: here the current clip is
  // dropped as well.
  EXPECT_EQ(CallThiscall(kModes, object, 0), 0u);
  EXPECT_EQ(O().slot_modes()[0] | O().slot_modes()[1] | O().slot_modes()[2], 0u);
  EXPECT_EQ(O().current_clip(), 0u);
}

TEST_F(ChannelClips, ObjectNextSlotFollowsTheModes) {
  // Modes 1, 3, 0 without the loop bit: mode 2 is missing, the sequence ends.
  Modes(1, 3, 0);
  O().current_clip() = Slot(0).Address();
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), -1);
  O().current_clip() = Slot(1).Address();
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), -1) << "mode 3 is the highest";

  // Modes 1, 2, 0 with it: after mode 2, mode 1 again.
  Modes(1, 2, 0);
  // Bit 0 is the loop bit. With slot 1 current in mode 2, mode 3 is looked for and missing, so the
  // sequence returns to the channel in mode 1, which is slot 0.
  O().play_flags() = 1;
  O().current_clip() = Slot(0).Address();
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), 1);
  O().current_clip() = Slot(1).Address();
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), 0);
  // An endless clip is its own next.
  Slot(1).repeat_count() = -1;
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), 1);
  // A channel taking no part, and no current clip.
  O().current_clip() = Slot(2).Address();
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), -1);
  O().current_clip() = 0;
  EXPECT_EQ(static_cast<s32>(CallThiscall(kNext, object)), -1);
}

TEST_F(ChannelClips, ObjectSetAnimationRefusalsAndTheClear) {
  // A slot without a resource is refused with 0, and the start log checked below shows that
  // neither refusal got as far as binding an animation.
  Slot(2).resource() = 0;
  EXPECT_EQ(CallThiscall(kSetAnimation, object, 2), 0u);
  O().anim_state() = 0;
  EXPECT_EQ(CallThiscall(kSetAnimation, object, 1), 0u) << "hierarchy clips need the record";
  EXPECT_TRUE(started.empty());
  O().anim_state() = record;
  EXPECT_EQ(CallThiscall(kSetAnimation, object, 1), 1u);
  EXPECT_EQ(O().current_clip(), Slot(1).Address());
  O().play_state() = kPlayRunning;
  O().end_mark() = 1;
  // Index -1 is a request to clear, not an error, so it answers 1, unlike the refusals above.
  EXPECT_EQ(CallThiscall(kSetAnimation, object, 0xFFFFFFFF), 1u);
  EXPECT_EQ(O().current_clip(), 0u);
  EXPECT_EQ(O().play_state(), kPlayHalted) << "halted while the clip was valid";

  // Key-table clips bind through the key-table start.
  O().kind() = kObjectKind16Clips;
  // The resource has a separate field for each clip kind. Slot 0 still holds 0x7100 in its
  // hierarchy field, so seeing 0x7200 at the start proves the kind chose the field.
  env()[Guest<Resource>{Slot(0).resource()}].kind16_object() = 0x7200;
  Fn2 start_keys(sym::game::ModelStartKeyTableAnimation.address, [](u32, u32) { return 1u; });
  EXPECT_EQ(CallThiscall(kSetAnimation, object, 0), 1u);
  ASSERT_EQ(start_keys.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(start_keys.calls()[0].args), 0x7200u);
}

TEST_F(ChannelClips, SingleClipAnswers) {
  O().kind() = kObjectSingleClip;
  O().current_clip() = Slot(1).Address();
  // In single-clip mode the index is ignored: even -1, which clears the current clip in channel
  // mode, succeeds and changes neither the current clip nor the play state.
  for (const u32 index : {0u, 2u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CallThiscall(kSetAnimation, object, index), 1u);
  }
  EXPECT_EQ(O().current_clip(), Slot(1).Address());
  EXPECT_EQ(O().play_state(), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectCountClips.address, object), 0u);
  EXPECT_EQ(static_cast<s32>(CallThiscall(kCurrent, object)), -1);
  EXPECT_EQ(CallThiscall(sym::game::ObjectClipForSlot.address, object, 2),
            O().builtin_clip().Address());
  EXPECT_EQ(CallThiscall(sym::game::ObjectCurrentClipEntry.address, object),
            O().builtin_clip().Address());

  // Leaving single-clip mode brings the slots back. Only slots with a resource are counted, 2 of
  // 3, yet the current slot is still 1, because it is found from the current clip and not from
  // whether that slot holds a resource.
  O().kind() = 0;
  Slot(1).resource() = 0;
  EXPECT_EQ(CallThiscall(sym::game::ObjectCountClips.address, object), 2u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectClipForSlot.address, object, 0xFFFFFFFF), 0u);
  EXPECT_EQ(static_cast<s32>(CallThiscall(kCurrent, object)), 1);
}

TEST_F(ChannelClips, ObjectGetClipPlayModeAnswers) {
  const u32 out = Allocate(8);
  const struct {
    u32 index;
    u32 flags;
    s32 count;
    u32 mode;
    s32 count_out;
  } cases[] = {
      {0, 1, -1, 1, -1}, {0, 1, 1, 2, 1}, {0, 1, 5, 4, 5},
      {0, 1, 0, 4, 0},   {0, 0, 5, 0, 0}, {0xFFFFFFFF, 1, 5, 0, 0},
  };
  for (const auto& c : cases) {
    Slot(0).clip_flags() = c.flags;
    Slot(0).repeat_count() = c.count;
    // Both words are filled with a value that no case expects, so a case answering 0 passes only
    // if the function really wrote 0.
    env().Store<u32>(out, 0xAAAA);
    env().Store<u32>(out + 4, 0xAAAA);
    CallThiscall<void>(kPlayMode, object, c.index, out, out + 4);
    EXPECT_EQ(env().Load<u32>(out), c.mode) << c.index << " " << c.count;
    EXPECT_EQ(env().Load<s32>(out + 4), c.count_out);
  }
}

TEST_F(ChannelClips, ObjectAfterInsertAFirstAndLaterStarts) {
  O().kind() = kObjectSingleClip;
  Method0 restart(sym::game::ObjectRestartAnimation.address, [](u32) { return 1u; });
  EXPECT_EQ(CallThiscall(kStart, object), 1u);
  const ClipEntry single = O().builtin_clip();
  // The first start prepares the built-in clip: endless repeat, flag bits 0 and 31 set, and play
  // flags 2.
  EXPECT_EQ(single.repeat_count(), -1) << "endless";
  EXPECT_EQ(single.clip_flags() & 1, 1u);
  EXPECT_EQ(single.clip_flags() >> 31, 1u);
  EXPECT_EQ(O().play_flags(), 2u);
  EXPECT_EQ(O().play_state(), kPlayRunning);

  O().play_state() = 0;
  // A count changed after the first start must survive later ones. The second call keeps 3 and
  // only moves play state 0 to halted, and a state of 4 is not touched at all.
  single.repeat_count() = 3;
  EXPECT_EQ(CallThiscall(kStart, object), 1u);
  EXPECT_EQ(O().play_state(), kPlayHalted);
  EXPECT_EQ(single.repeat_count(), 3);
  O().play_state() = 4;
  CallThiscall(kStart, object);
  EXPECT_EQ(O().play_state(), 4u);

  // Channel mode: every mode-1 channel.
  O().kind() = kObjectKind2Clips;
  // Channel 0 takes no part. Channels 1 and 2 both start, and the later one remains current.
  Modes(0, 1, 1);
  EXPECT_EQ(CallThiscall(kStart, object), 1u);
  EXPECT_EQ(started, (std::vector<u32>{0x7101, 0x7102}));
  EXPECT_EQ(O().current_clip(), Slot(2).Address());
}

TEST_F(ChannelClips, ObjectSetClipStartTimeAndItsOneShotApplication) {
  // The lowest start time accepted. It is read from guest memory, so the test has to plant it
  // before the -1.0 case further down can count as too low.
  PlantF32At(kClipPoseLimit.address, 0.0f);
  Fake<void(u32, f32, u32), Convention::kThiscall> step(sym::game::ObjectApplyClipTime.address,
                                                        [](u32, f32, u32) {});
  EXPECT_EQ(CallThiscall(kStartTime, object, 1, 1, 0.5f, 1), 1u);
  // Arming sets bit 4 and the one-shot argument adds bit 5. Applying a one-shot start clears bit
  // 4, which is why the second application below makes no further call.
  EXPECT_EQ(Slot(1).clip_flags(), kClipRepeatSet | kClipFlagBit4 | kClipFlagBit5);
  EXPECT_EQ(Slot(1).start_time(), 0.5f);

  // Applied only while the animation is valid; the one-shot start loses bit 4 then.
  CallThiscall<void>(kApplyStartTime, object, 1);
  EXPECT_TRUE(step.calls().empty());
  // A valid animation needs a current clip and a play state; with neither set, the call above left
  // the start time armed and unused.
  O().current_clip() = Slot(1).Address();
  O().play_state() = kPlayHalted;
  CallThiscall<void>(kApplyStartTime, object, 1);
  ASSERT_EQ(step.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(step.calls()[0].args), 0.5f);
  EXPECT_EQ(std::get<2>(step.calls()[0].args), 0u);
  EXPECT_EQ(Slot(1).clip_flags() & kClipFlagBit4, 0u);
  CallThiscall<void>(kApplyStartTime, object, 1);
  EXPECT_EQ(step.calls().size(), 1u);

  // A rewind counts the plays from 0 and applies an armed start time that is kept.
  EXPECT_EQ(CallThiscall(kStartTime, object, 1, 1, 0.25f, 0), 1u);
  Slot(1).passes() = 3;
  // Rewinding goes through the same application of the start time, which makes the second logged
  // call. This time one_shot was 0, so bit 4 stays set for the next rewind.
  CallThiscall<void>(sym::game::ObjectRewindClip.address, object, 1);
  EXPECT_EQ(Slot(1).passes(), 0);
  EXPECT_EQ(step.calls().size(), 2u);
  EXPECT_EQ(Slot(1).clip_flags() & kClipFlagBit4, kClipFlagBit4);

  // Below the floor: no start time.
  EXPECT_EQ(CallThiscall(kStartTime, object, 1, 0, -1.0f, 0), 0u);
  EXPECT_EQ(Slot(1).start_time(), 0.0f);
  // A refused time also disarms the clip: bits 4 and 5 are gone and the stored time is 0, so the
  // earlier 0.25 cannot be applied later.
  EXPECT_EQ(Slot(1).clip_flags(), kClipRepeatSet);
  EXPECT_EQ(CallThiscall(kStartTime, object, 0xFFFFFFFF, 1, 1.0f, 0), 0u);
}

TEST_F(ChannelClips, ObjectSeekClipWrapsOnceOverTheLength) {
  PlantF32At(kClipPoseLimit.address, 0.0f);
  PlantF32At(kSeekWrapTolerance.address, 0.001f);
  ForEachPrecision([&] {
    f32 current = 0.0f;
    Fake<f64(u32), Convention::kThiscall> length(sym::game::ObjectClipFloat.address,
                                                 [](u32) { return 2.0; });
    // Captures the local by reference, so each case sets the object's present time just by
    // assigning to current.
    Fake<f64(u32), Convention::kThiscall> time(sym::game::ObjectCurrentTime.address,
                                               [&](u32) { return f64{current}; });
    Fake<void(u32, f32), Convention::kThiscall> advance(sym::game::ObjectPoseAtTime.address,
                                                        [](u32, f32) {});
    O().current_clip() = Slot(1).Address();
    O().play_state() = kPlayHalted;
    const struct {
      f32 current;
      f32 time;
      u32 keep;
      f32 delta;
      u32 state;
    } cases[] = {
        {0.5f, 0.5f, 0, 0.0f, 4},    // to the current time
        {1.5f, 0.25f, 1, 0.75f, 2},  // earlier: through the end
        {0.5f, 1.5f, 0, 1.0f, 4},    // later: wrapped once
    };
    for (const auto& c : cases) {
      current = c.current;
      // The previous case left state 2 or 4, so each seek is put back to the same starting state.
      O().play_state() = kPlayHalted;
      EXPECT_EQ(CallThiscall(kSeek, object, 1, c.time, c.keep), 1u);
      ASSERT_FALSE(advance.calls().empty());
      EXPECT_EQ(std::get<1>(advance.calls().back().args), c.delta) << c.time;
      EXPECT_EQ(O().play_state(), c.state);
    }
    const size_t advanced = advance.calls().size();
    EXPECT_EQ(CallThiscall(kSeek, object, 1, -0.5f, 1), 0u) << "below the floor";
    EXPECT_EQ(advance.calls().size(), advanced);
    EXPECT_TRUE(started.empty()) << "the current clip was not set again";

    // Another clip is made current first; an object that cannot animate answers 1 at once.
    O().in_world() = 0;
    EXPECT_EQ(CallThiscall(kSeek, object, 2, 0.5f, 1), 1u);
    EXPECT_EQ(O().current_clip(), Slot(2).Address());
    EXPECT_EQ(advance.calls().size(), advanced);
    O().in_world() = 1;
    // The body runs again for the next precision and expects an empty start log there, so the
    // start of slot 2 has to be forgotten.
    started.clear();
  });
}

TEST_F(ChannelClips, HandleAnimateResolvesTheHandle) {
  PlantF32At(kClipPoseLimit.address, 0.0f);
  Fake<u32(u32, u32), Convention::kThiscall> from_handle(
      sym::game::ObjectFromHandle.address,
      [&](u32, u32 handle) { return handle == 0x2000002 ? object : 0u; });
  EXPECT_EQ(CallThiscall(sym::game::HandleAnimate.address, 0x9000, 0x2000004, 1, 0.5f, 1), 0u);
  // Being out of the world ends the seek early with 1, so no length or time fakes are needed; the
  // current clip shows that the handle's object and the index were passed on.
  O().in_world() = 0;
  EXPECT_EQ(CallThiscall(sym::game::HandleAnimate.address, 0x9000, 0x2000002, 1, 0.5f, 1), 1u);
  EXPECT_EQ(O().current_clip(), Slot(1).Address());
}

TEST_F(ChannelClips, ClipBoundaryCrossedUnderBothPrecisions) {
  const f32 y = std::bit_cast<f32>(0x3F800001u);    // 1 + 2^-23
  const f32 tol = std::bit_cast<f32>(0x33FE0000u);  // 2^-23 - 2^-30
  ForEachPrecision([&] {
    const u32 entry = sym::game::ClipBoundaryCrossed.address;
    // y - tol is exactly 1 + 2^-30. Single precision rounds it to 1, which is <= 1 and answers 1;
    // wider precision keeps the excess and answers 0.
    EXPECT_EQ(CallCdecl(entry, 1.0f, y, tol), Single() ? 1u : 0u);
    EXPECT_EQ(CallCdecl(entry, 2.0f, 2.5f, 0.5f), 1u);
    EXPECT_EQ(CallCdecl(entry, 1.9f, 2.5f, 0.5f), 0u);
    // A quiet NaN for x: the comparison is unordered, so the answer is 0.
    EXPECT_EQ(CallCdecl(entry, std::bit_cast<f32>(0x7FC00000u), 2.5f, 0.5f), 0u);
  });
}

TEST_F(ChannelClips, ObjectSlotFloatByMode) {
  // Deliberately not zero, so that an answer read from this guest constant can be told from a zero
  // written in the code.
  PlantF32At(kFloatZero.address, 0.125f);
  Fake<f64(u32), Convention::kThiscall> resource_length(sym::game::ClipResourceLength.address,
                                                        [](u32) { return 3.0; });
  Fake<f64(u32)> span(sym::game::ModelPartSpan.address, [](u32) { return 7.0; });
  const u32 entry = sym::game::ObjectSlotFloat.address;
  EXPECT_EQ(CallThiscall<f64>(entry, object, 1), 3.0);
  EXPECT_EQ(CallThiscall<f64>(entry, object, 0xFFFFFFFF), 0.125);
  Slot(1).resource() = 0;
  EXPECT_EQ(CallThiscall<f64>(entry, object, 1), 0.125);
  // Slot 1 has no resource at this point, but a single-clip object takes its length from the model
  // part span and so still answers 7.
  O().kind() = kObjectSingleClip;
  EXPECT_EQ(CallThiscall<f64>(entry, object, 1), 7.0);
}

// Clips in modes 1 and 2 with the loop bit, chained by the per-frame clip step: the mode-1
// clip, the mode-2 clip, then the mode-1 clip again.
TEST_F(ChannelClips, AChannelSequencePlaysThroughThePerFrameStep) {
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF32At(kClipPoseLimit.address, 0.0f);
  Fake<f64(u32), Convention::kThiscall> resource_length(sym::game::ClipResourceLength.address,
                                                        [](u32) { return 1.0; });
  Fake<f64(f32, f32)> margin(sym::game::FloatMin.address, [](f32, f32) { return 0.0; });
  // Adds the step to the record's time, and the start fake sets that time to 0. Between them the
  // clock runs as the per-frame step needs in order to notice the end of a clip.
  Fake<void(u32, f32, u32)> pose(sym::game::HierarchyAdvanceTime.address,
                                 [](Env& g, u32 state, f32 t, u32) {
                                   const AnimState s = g[Guest<AnimState>{state}];
                                   s.time() = s.time() + t;
                                 });
  Fake<u32(u32)> skeleton(sym::game::SkeletonUpdateMatrices.address, [](u32) { return 0u; });
  O().play_flags() = 1;
  EXPECT_EQ(CallThiscall(kModes, object, 0x1 | (0x2 << 2)), 1u);
  CallThiscall<void>(sym::game::ObjectPlayAnimation.address, object);
  ASSERT_EQ(O().play_state(), kPlayRunning);
  // Eleven steps of 0.25 cover 2.75 clip lengths of 1.0. That crosses two clip ends, so there are
  // three starts counting the one made by setting the modes, and the third clip is still playing
  // when the loop stops.
  for (u32 frame = 0; frame < 11; ++frame) {
    CallThiscall<void>(sym::game::ObjectUpdate.address, object, 1, 0.25f);
    EXPECT_EQ(O().play_state(), kPlayRunning) << frame;
  }
  EXPECT_EQ(started, (std::vector<u32>{0x7100, 0x7101, 0x7100}));
  EXPECT_EQ(O().current_clip(), Slot(0).Address());
}

}  // namespace
}  // namespace qv::game::channel_clips_test
