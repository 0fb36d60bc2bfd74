// The clip player's per-frame step: its passes, chains and halts (and the chain that applies
// no time), backwards and in single-clip mode, under both x87 precisions.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/clips_fixture.h"

namespace qv::game::clips_testing::clip_advance_test {
namespace {

TEST_F(Clips, ObjectAdvanceClipLeavesAStepNotAboveTheFloorAndAnObjectNotRunning) {
  ForEachPrecision([&] {
    log.clear();
    Start(0, 3, 0, 0.25f);
    Slot(0).speed() = 0.5f;
    PlantF32At(kFloatZero.address, 0.1f);
    CallThiscall<void>(kAdvance, object, 0.2f);  // 0.2 x 0.5 is not above 0.1
    O().play_state() = kPlayHalted;
    CallThiscall<void>(kAdvance, object, 5.0f);
    EXPECT_TRUE(KeepsEax());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Time(), 0.25f);
    PlantF32At(kFloatZero.address, 0.0f);
  });
}

TEST_F(Clips, ObjectAdvanceClipOnARepeatForeverClipOnlyAppliesTheTime) {
  ForEachPrecision([&] {
    log.clear();
    Start(1, -1, 0, 0.5f);
    next_slots = {2};
    Slot(1).speed() = 2.0f;
    CallThiscall<void>(kAdvance, object, 3.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"pose 6.000000"}));
    EXPECT_EQ(Slot(1).passes(), 0);
    EXPECT_EQ(O().play_state(), kPlayRunning);
    EXPECT_EQ(O().end_mark(), 1u) << "6 steps past the end";
  });
}

TEST_F(Clips, ObjectAdvanceClipPlaysTheLastPassesThenTakesTheNextSlotOrHalts) {
  ForEachPrecision([&] {
    // Two passes from 0.25 into a clip of length 1: 1.75 end with the end flag, then
    // 0.25 on the next slot, which repeats for ever.
    log.clear();
    Start(0, 2, 0, 0.25f);
    Slot(1).repeat_count() = -1;
    next_slots = {1};
    CallThiscall<void>(kAdvance, object, 2.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"pose 1.749500", "start 1", "pose 0.250000"}));
    EXPECT_EQ(Slot(0).passes(), 2);
    EXPECT_EQ(O().current_clip(), SlotAddress(1));
    EXPECT_EQ(O().play_state(), kPlayRunning);
    EXPECT_EQ(O().end_mark(), 1u);

    // No next slot: the object halts, rewinding by the current clip's flag 0x200.
    log.clear();
    O().end_mark() = 0;
    Start(0, 2, 0, 0.25f);
    Slot(0).clip_flags() = kClipFlag200;
    CallThiscall<void>(kAdvance, object, 2.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"pose 1.749500", "halt 1"}));
    EXPECT_EQ(O().play_state(), kPlayHalted);
    Slot(0).clip_flags() = 0;
  });
}

TEST_F(Clips, ObjectAdvanceClipWithinThePassesCountsTheWholeLengthsPlayed) {
  struct Case {
    s32 repeat, passes;
    f32 time, dt;
    s32 passes_after;
  };
  const Case cases[] = {
      {3, 0, 0.25f, 0.5f, 0},  // 0.75 of the first pass
      {3, 1, 0.5f, 0.75f, 2},  // 1 + 0.5 + 0.75 lengths
      {5, 2, 0.0f, 1.5f, 3},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.dt);
      log.clear();
      Start(2, c.repeat, c.passes, c.time);
      CallThiscall<void>(kAdvance, object, c.dt);
      EXPECT_EQ(log, (std::vector<std::string>{"pose " + std::to_string(c.dt)}));
      EXPECT_EQ(Slot(2).passes(), c.passes_after);
      EXPECT_EQ(O().play_state(), kPlayRunning);
    }
  });
}

TEST_F(Clips, ObjectAdvanceClipBackwardsTakesThePositionAsWhatIsLeft) {
  ForEachPrecision([&] {
    // 0.75 is left of the only pass: 0.5 plays backwards within it; the passes are counted
    // from the position forwards, as the step counts them.
    log.clear();
    Start(0, 1, 0, 0.75f);
    Slot(0).clip_flags() = kClipBackwards;
    CallThiscall<void>(kAdvance, object, 0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"pose -0.500000"}));
    EXPECT_EQ(Slot(0).passes(), 1);
    EXPECT_EQ(O().end_mark(), 0u);
    // 0.25 left: the start is crossed; the ending step, under the pose limit, poses nothing.
    log.clear();
    Start(0, 1, 0, 0.25f);
    CallThiscall<void>(kAdvance, object, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"halt 0"}));
    EXPECT_EQ(O().end_mark(), 1u);
    O().end_mark() = 0;
    Slot(0).clip_flags() = 0;
  });
}

TEST_F(Clips, ObjectAdvanceClipInSingleClipModeHaltsAtTheEndOfTheBuiltInClip) {
  Fake<void(u32, f32)> pose_single(
      sym::game::ModelAdvancePartInterpolators.address,
      [&](u32, f32 t) { log.push_back("single " + std::to_string(t)); });
  Fake<f64(u32, u32)> model_time(sym::game::ModelClipTime.address, [](u32, u32) { return 0.5; });
  O().kind() = kObjectSingleClip;
  O().play_state() = kPlayRunning;
  O().builtin_clip().repeat_count() = 1;
  next_slots = {0};
  CallThiscall<void>(kAdvance, object, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"single 0.499500", "halt 0"}));
  EXPECT_EQ(O().builtin_clip().passes(), 1);
  EXPECT_EQ(next_slots.size(), 1u) << "single-clip mode asks for no next slot";
}

TEST_F(Clips, ObjectAdvanceClipHaltsClipsThatChainWithoutApplyingTime) {
  ForEachPrecision([&] {
    // Zero-length clips of one pass looping over slots 0 and 1, and clips of no passes.
    for (const s32 repeat : {1, 0}) {
      SCOPED_TRACE(repeat);
      log.clear();
      length = 0.0f;
      Start(0, repeat, 0, 0.0f);
      Slot(1).repeat_count() = repeat;
      Slot(1).passes() = 0;
      next_slots = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
      CallThiscall<void>(kAdvance, object, 0.5f);
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "halt 0");
      EXPECT_EQ(O().play_state(), kPlayHalted);
      u32 starts = 0;
      for (const std::string& line : log) starts += line.rfind("start", 0) == 0 ? 1 : 0;
      EXPECT_EQ(starts, 4u);
    }
    length = 1.0f;
  });
}

TEST_F(Clips, ObjectAdvanceClipKeepsChainingWhileTheClipsApplyTime) {
  ForEachPrecision([&] {
    // Short clips in a row each take their share of the step: no halt before it is used.
    log.clear();
    length = 0.125f;
    Start(0, 1, 0, 0.0f);
    Slot(1).repeat_count() = 1;
    next_slots = {1, 0, 1, 0, 1, 0, 1};
    for (u32 i = 0; i < 2; ++i) Slot(i).passes() = 0;
    CallThiscall<void>(kAdvance, object, 0.8f);
    u32 starts = 0;
    for (const std::string& line : log) starts += line.rfind("start", 0) == 0 ? 1 : 0;
    EXPECT_EQ(starts, 6u);
    EXPECT_EQ(O().play_state(), kPlayRunning);
    length = 1.0f;
  });
}

TEST_F(Clips, ObjectAdvanceClipOfARunningObjectWithoutAClipAsserts) {
  O().play_state() = kPlayRunning;
  O().current_clip() = 0;
  EXPECT_THROW(CallThiscall<void>(kAdvance, object, 1.0f), GuestAssertion);
}

}  // namespace
}  // namespace qv::game::clips_testing::clip_advance_test
