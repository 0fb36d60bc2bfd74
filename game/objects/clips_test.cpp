// The clip player: resources in slots and their use counts, the repeat modes, the queries,
// posing, the channel step and the group animation.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/clips_fixture.h"

namespace qv::game::clips_testing::clips_test {
namespace {

// Each row's result serves twice: as the expected return value and as the expected rise in the use
// count, since a refused resource must gain no use.
TEST_F(Clips, ObjectSetClipResourceTakesTheKindOfTheWholeWordAndCountsUses) {
  const Resource kind2 = PlantResource(kResourceKind2, 0x7000);
  // The zero second argument leaves this resource without an engine object, which is what the "no
  // engine object" row is refused for.
  const Resource empty2 = PlantResource(kResourceKind2, 0);
  const Resource kind16 = PlantResource(kResourceKind16, 0x7100);
  struct Case {
    const char* what;
    u32 kind_word;
    u32 model;
    s32 slot;
    u32 resource;
    u32 result;
  };
  const Case cases[] = {
      {"kind 2", kObjectKind2Clips, 0x6000, 1, kind2.Address(), 1},
      {"kind 16", kObjectKind16Clips, 0x6000, 2, kind16.Address(), 1},
      {"no model", kObjectKind2Clips, 0, 1, kind2.Address(), 0},
      {"single clip", kObjectSingleClip | kObjectKind2Clips, 0x6000, 1, kind2.Address(), 0},
      {"slot -1", kObjectKind2Clips, 0x6000, kNone, kind2.Address(), 0},
      {"kind word not 2 alone", kObjectKind2Clips | 1, 0x6000, 1, kind2.Address(), 0},
      {"no engine object", kObjectKind2Clips, 0x6000, 0, empty2.Address(), 0},
      {"other kind", kObjectKind16Clips, 0x6000, 0, kind2.Address(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    O().kind() = c.kind_word;
    O().model() = c.model;
    // With the slots empty there is no old use to drop, so the count changes by the added use
    // alone.
    for (u32 i = 0; i < 3; ++i) Slot(i).resource() = 0;
    const u32 uses = env()[Guest<Resource>{c.resource}].use_count();
    EXPECT_EQ(CallThiscall(kSetResource, object, c.slot, c.resource, 0u), c.result);
    EXPECT_EQ(env()[Guest<Resource>{c.resource}].use_count(), uses + c.result);
    if (c.result == 1) {
      EXPECT_EQ(Slot(static_cast<u32>(c.slot)).resource(), c.resource);
    }
  }
  // The last row left the kind 16 word in place, so the object is set up again for kind 2.
  O().kind() = kObjectKind2Clips;
  O().model() = 0x6000;
  Slot(0).resource() = 0;
  // The first row left a use behind when its slot was emptied by hand; starting from 0 makes the
  // counts below exact.
  kind2.use_count() = 0;
  ASSERT_EQ(CallThiscall(kSetResource, object, 0, kind2.Address(), 0u), 1u);
  ASSERT_EQ(CallThiscall(kSetResource, object, 0, kind2.Address(), 0u), 1u);
  EXPECT_EQ(kind2.use_count(), 1u) << "the same resource twice: one release, one add";
  const Resource other = PlantResource(kResourceKind2, 0x7200);
  // Replacing moves the use across: the old resource goes from 1 to 0 and the new one from 0 to 1.
  ASSERT_EQ(CallThiscall(kSetResource, object, 0, other.Address(), 0u), 1u);
  EXPECT_EQ(kind2.use_count(), 0u);
  EXPECT_EQ(other.use_count(), 1u);
  // The assertion on a zero resource comes before the checks that merely return 0.
  EXPECT_THROW(CallThiscall(kSetResource, object, 0, 0u, 0u), GuestAssertion);
}

TEST_F(Clips, ObjectClearClipSlotHaltsTheCurrentSlotAndDropsItsUse) {
  const Resource r = PlantResource(kResourceKind2, 0x7000);
  // The slots are filled directly, without ObjectSetClipResource, so the count is planted too. It
  // covers the two clears below: 2 to 1 for slot 1, then 1 to 0 for slot 2.
  r.use_count() = 2;
  Slot(1).resource() = r.Address();
  O().current_clip() = SlotAddress(1);
  EXPECT_EQ(CallThiscall(kClearSlot, object, 1), 1u);
  // The 0 is the second argument of ObjectHaltAnimation, which this path passes as a constant.
  EXPECT_EQ(log, (std::vector<std::string>{"halt 0"}));
  EXPECT_EQ(O().current_clip(), 0u);
  EXPECT_EQ(Slot(1).resource(), 0u);
  EXPECT_EQ(r.use_count(), 1u);

  log.clear();
  Slot(2).resource() = r.Address();
  O().current_clip() = SlotAddress(0);
  EXPECT_EQ(CallThiscall(kClearSlot, object, 2), 1u);
  EXPECT_TRUE(log.empty()) << "another slot than the current one plays on";
  EXPECT_EQ(O().current_clip(), SlotAddress(0));
  EXPECT_EQ(r.use_count(), 0u);
  EXPECT_EQ(CallThiscall(kClearSlot, object, kNone), 1u);

  // A single-clip object refuses the clear and its slot entry must stay as it was.
  O().kind() = kObjectSingleClip;
  Slot(0).resource() = r.Address();
  EXPECT_EQ(CallThiscall(kClearSlot, object, 0), 0u);
  EXPECT_EQ(Slot(0).resource(), r.Address());
}

TEST_F(Clips, ObjectSetClipRepeatModes) {
  struct Case {
    u32 mode;
    s32 count;
    u32 flag_bit0;
    s32 repeat;
  };
  const Case cases[] = {
      {0, 5, 0, 0}, {1, 5, 1, -1}, {2, 5, 1, 1}, {4, 5, 1, 5}, {4, -3, 1, 0}, {3, 5, 1, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Bit 0 starts opposite to what the mode should leave, so a mode that failed to touch it would
    // show. The upper four bits must survive.
    Slot(2).clip_flags() = c.mode == 0 ? 0xF1u : 0xF0u;
    // 77 is a marker for an untouched count: mode 3 sets the flag but has no count to store, so
    // its row expects 77 back.
    Slot(2).repeat_count() = 77;
    Slot(2).passes() = 9;
    EXPECT_EQ(CallThiscall(kSetRepeat, object, 2, c.mode, c.count), 1u);
    EXPECT_EQ(Slot(2).clip_flags(), 0xF0u | c.flag_bit0);
    EXPECT_EQ(Slot(2).repeat_count(), c.repeat);
    EXPECT_EQ(Slot(2).passes(), 0);
  }
  // Slot -1 finds no clip on this object, yet on a single-clip object the same slot reaches the
  // built-in clip.
  EXPECT_EQ(CallThiscall(kSetRepeat, object, kNone, 1u, 0), 0u);
  O().kind() = kObjectSingleClip;
  EXPECT_EQ(CallThiscall(kSetRepeat, object, kNone, 2u, 0), 1u);
  EXPECT_EQ(O().builtin_clip().repeat_count(), 1);
}

TEST_F(Clips, ObjectGetClipInfoAndTheClipTimes) {
  Method1 clip_for_slot(sym::game::ObjectClipForSlot.address,
                        [&](u32, u32 slot) { return slot == 1 ? SlotAddress(1) : 0u; });
  // 0x30 has bits 4 and 5 set, so both flag outputs must come back as 1 rather than as 0x10 and
  // 0x20.
  Slot(1).clip_flags() = 0x30;
  Slot(1).start_time() = 2.5f;
  const u32 out = Allocate(12);
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetClipInfo.address, object, 1, out, out + 4, out + 8),
            1u);
  EXPECT_EQ(env().Load<u32>(out), 1u);
  EXPECT_EQ(env().Load<f32>(out + 4), 2.5f);
  EXPECT_EQ(env().Load<u32>(out + 8), 1u);
  // The fake knows slot 1 only; slot 0 yields a zero clip and trips the assertion.
  EXPECT_THROW(CallThiscall(sym::game::ObjectGetClipInfo.address, object, 0, out, out + 4, out + 8),
               GuestAssertion);

  Fake<f64(u32, u32)> model_time(sym::game::ModelClipTime.address, [](u32 model, u32 key) {
    return model == 0x6000 && key == 0 ? 2.5 : -1.0;
  });
  // With 9 planted there, the fallback answer shows that the value is read from guest memory and
  // is not a literal 0.
  PlantF32At(kFloatZero.address, 9.0f);
  Time() = 1.25f;
  for (const u32 entry :
       {sym::game::ObjectGetClipTime.address, sym::game::ObjectCurrentTime.address}) {
    // Both kind bits are set on purpose. The animation state's 1.25 wins while there is one, and
    // the model's 2.5 takes over once anim_state is 0.
    O().kind() = kObjectKind2Clips | kObjectSingleClip;
    EXPECT_EQ(CallThiscall<f64>(entry, object), 1.25);
    O().anim_state() = 0;
    EXPECT_EQ(CallThiscall<f64>(entry, object), 2.5);
    O().kind() = kObjectKind16Clips;
    EXPECT_EQ(CallThiscall<f64>(entry, object), 9.0);
    // Put back so that the second entry point starts from the same object.
    O().anim_state() = state;
  }
}

TEST_F(Clips, ObjectPoseAtTimeRunsEachOfItsThreeTestsAndTheApplyHoldsBackAnEndingStep) {
  Fake<void(u32, f32)> pose_single(
      sym::game::ModelAdvancePartInterpolators.address,
      [&](u32, f32 t) { log.push_back("single " + std::to_string(t)); });
  Fake<void(u32, f32)> pose_16(sym::game::ModelAdvanceKeyTable.address,
                               [&](u32, f32 t) { log.push_back("16 " + std::to_string(t)); });
  // All three kind bits together must produce three calls, logged in the order ObjectPoseAtTime
  // makes them and with the same time.
  O().kind() = kObjectKind2Clips | kObjectSingleClip | kObjectKind16Clips;
  CallThiscall<void>(sym::game::ObjectPoseAtTime.address, object, 0.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"pose 0.500000", "single 0.500000", "16 0.500000"}));
  log.clear();
  O().kind() = 0;
  CallThiscall<void>(sym::game::ObjectPoseAtTime.address, object, 0.5f);
  EXPECT_TRUE(log.empty());

  // An ending step left at or under the pose limit after the margin poses nothing.
  O().kind() = kObjectKind2Clips;
  O().current_clip() = SlotAddress(0);
  // Raising the limit to 0.25 puts the ending step of 0.2 below it.
  PlantF32At(kClipPoseLimit.address, 0.25f);
  CallThiscall<void>(sym::game::ObjectApplyClipTime.address, object, 0.2f, 1u);
  EXPECT_TRUE(log.empty());
  // With end at 0 neither the margin nor the limit applies, so the full 0.2505 reaches the pose.
  CallThiscall<void>(sym::game::ObjectApplyClipTime.address, object, 0.2505f, 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"pose 0.250500"}));
}

TEST_F(Clips, ObjectPoseFlagsAndObjectHasPose) {
  Method0 record_word(sym::game::ObjectHasRecordWord.address, [](u32) { return 0u; });
  u32 marked = 0;
  Fake<u32(u32)> count_marked(sym::game::ModelCountMarkedParts.address,
                              [&](u32) { return marked; });
  u32 pose_test = 0x100;  // only the low byte counts
  Method0 test(sym::game::ObjectFlagsClear.address, [&](u32) { return pose_test; });
  const u32 flags = sym::game::ObjectPoseFlags.address;
  const u32 has = sym::game::ObjectHasPose.address;
  // The nonzero word decides by itself; the next call, with 0, depends on the kind and the record
  // word.
  EXPECT_EQ(CallThiscall(flags, object, 5u), 1u);
  EXPECT_EQ(CallThiscall(flags, object, 0u), 1u) << "kind 2 without a record word";
  O().kind() = 0;
  EXPECT_EQ(CallThiscall(flags, object, 0u), 0u);

  O().kind() = kObjectKind2Clips;
  EXPECT_EQ(CallThiscall(has, object), 1u) << "kind 2 without marked parts";
  // Marked parts remove the first reason for a pose, and 0x100 has a zero low byte, so nothing is
  // left to answer 1.
  marked = 3;
  EXPECT_EQ(CallThiscall(has, object), 0u);
  pose_test = 1;
  EXPECT_EQ(CallThiscall(has, object), 1u);
  pose_test = 0;
  O().kind() = kObjectSingleClip;
  EXPECT_EQ(CallThiscall(has, object), 1u);
  // The single-clip bit that has just given 1 is still set, so this 0 comes from the missing
  // model.
  O().model() = 0;
  EXPECT_EQ(CallThiscall(has, object), 0u);
}

TEST_F(Clips, ObjectStepChannelsScalesTheTimedEnabledChannels) {
  // Stands in for the step set-up: the set number, then the channel's four words. Channel offsets
  // 8 and 12 therefore land at step offsets 12 and 16, where the scaled pair is read.
  Fake<u32(u32, u32, u32), Convention::kThiscall> step_init(
      sym::game::UvScrollStepSet.address, [](Env& g, u32 step, u32 set, u32 channel) {
        g.Store<u32>(step, set);
        for (u32 i = 0; i < 4; ++i) g.Store<u32>(step + 4 + 4 * i, g.Load<u32>(channel + 4 * i));
        return step;
      });
  Method0 frozen(sym::game::ObjectUvScrollFrozen.address, [&](u32) { return 1u; });
  std::vector<std::string> visits;
  Fake<void(u32, u32, u32)> visit(
      sym::game::ModelVisitTexCoordRequest.address, [&](Env& g, u32 model, u32 step, u32 flag) {
        visits.push_back(std::to_string(model) + " " + std::to_string(g.Load<u32>(step)) + " " +
                         std::to_string(g.Load<f32>(step + 12)) + " " +
                         std::to_string(g.Load<f32>(step + 16)) + " " + std::to_string(flag));
      });
  // The two channels lie 16 bytes apart from offset 460: flags, last_dt, then the two rates.
  const u32 channels = object + 460;
  env().Store<u32>(channels, kChannelEnabled);  // not timed
  // The required bits are compared under a mask, so another bit such as 0x100 does not keep the
  // channel out.
  env().Store<u32>(channels + 16, kChannelEnabled | kChannelTimed | 0x100);
  env().Store<f32>(channels + 16 + 8, 2.0f);
  env().Store<f32>(channels + 16 + 12, -4.0f);
  // The rates are planted once, outside the runs. If scaling were written back to the channel, a
  // second run would see 0.5 and produce 0.125 instead of 0.5.
  ForEachPrecision([&] {
    visits.clear();
    CallThiscall<void>(sym::game::ObjectStepChannels.address, object, 0.25f);
    // 24576 is the model address 0x6000, 2 is the set number of the second channel, and the last 1
    // comes from the frozen fake.
    EXPECT_EQ(visits, (std::vector<std::string>{"24576 2 0.500000 -1.000000 1"}));
    EXPECT_EQ(env().Load<f32>(channels + 16 + 4), 0.25f);
    // The untimed channel is skipped before last_dt is stored, so it still holds 0.
    EXPECT_EQ(env().Load<f32>(channels + 4), 0.0f);
  });
  O().model() = 0;
  visits.clear();
  CallThiscall<void>(sym::game::ObjectStepChannels.address, object, 0.25f);
  EXPECT_TRUE(visits.empty());
}

TEST_F(Clips, ObjectTableAnimateGroupGivesItsThreeAnswers) {
  const u32 table = 0x5000;
  const u32 leader_handle = Plant<u32>(0x2000004).address;
  const u32 handles = PlantWords({0x2000006, 0x2000008, 0x200000A});
  Method1 from_handle(sym::game::ObjectFromHandle.address,
                      [&](u32, u32 handle) { return handle == 0x2000004 ? object : 0u; });
  std::vector<u32> animated;
  // The third parameter is declared f32 here although the code passes an integer word; the bits
  // arrive unchanged and read as 3.0.
  Fake<u32(u32, u32, f32, f32, u32), Convention::kThiscall> animate(
      sym::game::HandleAnimate.address, [&](u32, u32 handle, f32 x, f32 t, u32 flag) {
        EXPECT_EQ(x, 3.0f);
        EXPECT_EQ(t, 1.5f) << "the leader's time";
        EXPECT_EQ(flag, 1u);
        animated.push_back(handle);
        // The middle handle fails so that the run of three must both return 0 and still reach the
        // last handle.
        return handle == 0x2000008 ? 0u : 1u;
      });
  Time() = 1.5f;
  const u32 entry = sym::game::ObjectTableAnimateGroup.address;
  EXPECT_EQ(CallThiscall(entry, table, leader_handle, handles, 0xFFFFFFFFu, 3.0f), 0u);
  EXPECT_EQ(CallThiscall(entry, table, leader_handle, handles, 1u, 3.0f), 1u);
  EXPECT_EQ(CallThiscall(entry, table, leader_handle, handles, 3u, 3.0f), 0u);
  // One entry from the run with count 1, then all three from the run with count 3. The refused
  // count of 0xFFFFFFFF added none.
  EXPECT_EQ(animated, (std::vector<u32>{0x2000006, 0x2000006, 0x2000008, 0x200000A}));
  // No object belongs to this handle, so the call returns 0 before the loop and the list stays at
  // four.
  env().Store<u32>(leader_handle, 0x2000010);
  EXPECT_EQ(CallThiscall(entry, table, leader_handle, handles, 3u, 3.0f), 0u);
  EXPECT_EQ(animated.size(), 4u);
  // A zero leader address asserts, unlike a leader handle that finds no object.
  EXPECT_THROW(CallThiscall(entry, table, 0u, handles, 3u, 3.0f), GuestAssertion);
}

}  // namespace
}  // namespace qv::game::clips_testing::clips_test
