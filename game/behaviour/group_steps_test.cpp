// The group controller's per-frame steps: the lifts' limits and the lamp's rounding, the
// spinners' turns and light, the cycle's gather, grow, hold, decide and deal, and the pads'
// press and release.

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/group_steps_fixture.h"

namespace qv::game::group_steps_testing::group_steps_test {
namespace {

// The parameter is the FPU control word, so the lift test runs once per precision setting and its
// expected values must hold under both.
class GroupLiftPrecision : public GroupStepsFixture, public ::testing::WithParamInterface<u16> {};

TEST_P(GroupLiftPrecision, GroupControllerStepLiftsKeepsMovingAtTheLimitsAndRoundsTheLamp) {
  Env g = env();
  ctx.fpu_control = GetParam();
  struct Case {
    u32 state;
    f32 y;
    u32 state_after;
    f32 y_after;
  };
  // The first and third rows start one kStep short of a limit and land exactly on it without a
  // change of state: only going past the limit ends the move. The second row shows that, from 253
  // to state 3 at 255, and the fourth mirrors it, from 242 to state 0 at 240. State 4 does not
  // travel: 250 becomes 240 in one step.
  const Case cases[] = {
      {1, static_cast<f32>(f64{kTop} - kStep), 1, kTop},
      {1, 253.0f, 3, 255.0f},
      {2, static_cast<f32>(f64{kBottom} + kStep), 2, kBottom},
      {2, 242.0f, 0, 240.0f},
      {4, 250.0f, 0, 240.0f},
      {0, 250.0f, 0, 250.0f},
      {3, 250.0f, 3, 250.0f},
  };
  for (u32 i = 0; i < 7; ++i) {
    GroupLiftOf(g, Guest<GroupController>{self}, i).state() = cases[i].state;
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = cases[i].y;
  }
  GroupLiftOf(g, Guest<GroupController>{self}, 7).state() = 5;
  // Pads 1 and 3 start with the opposite of what their lifts bring about: lift 1 reaches state 3,
  // which must turn pad 1's word to 1 and put it in the world, and lift 3 reaches state 0, which
  // must undo both for pad 3.
  GroupPadOf(g, Guest<GroupController>{self}, 1).word() = 0;
  GroupPadOf(g, Guest<GroupController>{self}, 3).word() = 1;
  Method("game::GroupControllerStepLifts");
  for (u32 i = 0; i < 7; ++i) {
    const GroupLift lift = GroupLiftOf(g, Guest<GroupController>{self}, i);
    const Case& k = cases[i];
    EXPECT_EQ(lift.state(), k.state_after) << i;
    // These four moving cases place three objects apiece; with the two of state 4 that makes the
    // 14 placements counted at the end.
    if (k.state == 1 || k.state == 2) {
      // The lamp object stands above, and y is rounded on the way there and back.
      const f32 lamp = static_cast<f32>(f64{k.y_after} + f64{kLamp});
      EXPECT_EQ(g.Load<f32>(
                    PositionOf(GroupSpinnerOf(g, Guest<GroupController>{self}, i).object_c()) + 4),
                lamp)
          << i;
      // The lift's stored y is taken back from the lamp's rounded height, so it may miss y_after
      // in the last bits, while the placed object on the next line holds y_after itself.
      EXPECT_EQ(f32{lift.position()[1]}, static_cast<f32>(f64{lamp} - f64{kLamp})) << i;
      EXPECT_EQ(g.Load<f32>(PositionOf(lift.handle()) + 4), k.y_after) << i;
    } else {
      EXPECT_EQ(f32{lift.position()[1]}, k.y_after) << i;
    }
  }
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 1).word(), 1u);
  EXPECT_TRUE(InWorld(GroupPadOf(g, Guest<GroupController>{self}, 1).handle()));
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 3).word(), 0u);
  EXPECT_FALSE(InWorld(GroupPadOf(g, Guest<GroupController>{self}, 3).handle()));
  // State 4 places the lift and spinner B only; 0, 3 and 5 nothing.
  EXPECT_EQ(Count("HandleSetModelPosition"), 4u * 3 + 2);
}

// Single precision, then the 53-bit setting.
INSTANTIATE_TEST_SUITE_P(Precision, GroupLiftPrecision, ::testing::Values(kSingle, kDouble));

// Bit 0 gives the fixed 0.9 turn even when 0x100 is set too, as on spinner 0; 0x100 alone gives a
// random turn. Bit 0x10 records being lit: it appears when main 7 is faced (0x101 to 0x111) and
// goes when it is not (0x11 to 0x1).
TEST_F(GroupSlots, GroupControllerStepSpinnersTurnsByTheFlagWordAndLightsWhileFacing) {
  Env g = env();
  // Main 7 straight ahead of spinner 0's B (at row +z), behind spinner 2's.
  Place(C().mains()[7], 0.0f, 0.0f, 10.0f);
  Place(GroupSpinnerOf(g, Guest<GroupController>{self}, 2).object_b(), 0.0f, 0.0f, 20.0f);
  GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags() = 0x101;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 1).flags() = 0x100;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 2).flags() = 0x11;
  // Spinner 1 alone draws a random number, so one scripted value is enough.
  ScriptRandom({13});
  Method("game::GroupControllerStepSpinners");
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0].words[1], u32{GroupSpinnerOf(g, Guest<GroupController>{self}, 0).object_b()});
  EXPECT_EQ(F(turns[0].words[2]), 0.9f);
  EXPECT_EQ(turns[1].words[1], u32{GroupSpinnerOf(g, Guest<GroupController>{self}, 1).object_b()});
  EXPECT_EQ(F(turns[1].words[2]), static_cast<f32>(13.0 / (f64{kTurn} + 1.0)));
  EXPECT_EQ(F(turns[2].words[2]), 0.9f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0x111u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 2).flags(), 0x1u);
  // Only a change of the lit bit reaches the channel: the last word is 1 for spinner 0 lighting up
  // and 0 for spinner 2 going out.
  const std::vector<SceneCall> bits = CallsOf("HandleSetChannelBit2");
  ASSERT_EQ(bits.size(), 2u);
  EXPECT_EQ(
      bits[0],
      (SceneCall{"HandleSetChannelBit2",
                 {table, GroupSpinnerOf(g, Guest<GroupController>{self}, 0).object_c(), 1, 1}}));
  EXPECT_EQ(
      bits[1],
      (SceneCall{"HandleSetChannelBit2",
                 {table, GroupSpinnerOf(g, Guest<GroupController>{self}, 2).object_c(), 1, 0}}));
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001C, 0}}}));
}

// Gathering needs four lit spinners at levels 0 and 1 and eight at level 2, and the cue tells the
// two apart: 0x200001E for four, 0x2000016 for eight.
TEST_F(GroupSlots, GroupControllerStepCycleGathersFourLitSpinnersBelowCount2AndEightAt2) {
  Env g = env();
  struct Case {
    s32 level;
    u32 lit;
    u32 cycle_after;
    u32 cue;
  };
  // Case{2, 4} shows that four no longer do at level 2, and Case{0, 5} that five do not stand in
  // for four, so the number is not a mere minimum.
  for (const Case k : {Case{0, 4, 1, 0x200001E}, Case{1, 4, 1, 0x200001E}, Case{2, 4, 0, 0},
                       Case{2, 8, 1, 0x2000016}, Case{0, 5, 0, 0}}) {
    ClearLog();
    C().cycle() = 0;
    C().escalation() = k.level;
    for (u32 i = 0; i < 8; ++i) {
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = i < k.lit ? 0x10 : 0;
      // Even lifts are up and odd ones down, which leaves lifts 0, 2, 4 and 6 to account for the
      // four removals expected below.
      GroupLiftOf(g, Guest<GroupController>{self}, i).state() = i % 2 == 0 ? 3 : 0;
    }
    // A lit spinner with a level object does not count.
    GroupSpinnerOf(g, Guest<GroupController>{self}, 7).node() = k.lit == 5 ? 1 : 0;
    if (k.lit == 5) GroupSpinnerOf(g, Guest<GroupController>{self}, 7).flags() = 0x10;
    Method("game::GroupControllerStepCycle");
    EXPECT_EQ(C().cycle(), k.cycle_after) << k.level << " " << k.lit;
    if (k.cycle_after == 1) {
      EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {k.cue, 0}}}));
      EXPECT_EQ(Count("ObjectRemoveFromWorldWithParts"), 4u);
      EXPECT_TRUE(InWorld(GroupSlotOf(g, Guest<GroupController>{self}, 0).handle()));
    } else {
      EXPECT_EQ(Count("PlaySoundCue"), 0u);
    }
  }
}

// Cycle 1 grows the raised lift's slot by a quarter per call, from 0.5 to 0.75, 1.0 and 1.25, and
// gives way to cycle 2 only at the third call, when growth has passed 1.0. By then the carried
// object has been handed back.
TEST_F(GroupSlots, GroupControllerStepCycleGrowsAndHandsBackTheCarriedObject) {
  Env g = env();
  C().cycle() = 1;
  C().state() = 5;
  C().carried() = 1;
  SetTime(7000);
  GroupLiftOf(g, Guest<GroupController>{self}, 2).state() = 3;
  GroupSlotOf(g, Guest<GroupController>{self}, 2).scale_base() = 6.0f;
  GroupSlotOf(g, Guest<GroupController>{self}, 2).growth() = 0.5f;
  Method("game::GroupControllerStepCycle");
  // s = base x growth / divisor, then the growth steps.
  const std::vector<SceneCall> scales = CallsOf("HandleSetScale");
  ASSERT_EQ(scales.size(), 1u);
  // Base 6 times growth 0.5 is 3, and the expected 1.5 puts the divisor at 2. Scaling after the
  // growth step would give 2.25 instead.
  EXPECT_EQ(scales[0].words,
            (std::vector<u32>{table, GroupSlotOf(g, Guest<GroupController>{self}, 2).handle(),
                              scales[0].words[2], Bits(1.0f), Bits(1.0f), Bits(1.5f)}));
  EXPECT_EQ(f32{GroupSlotOf(g, Guest<GroupController>{self}, 2).growth()}, 0.75f);
  EXPECT_EQ(C().cycle(), 1u);
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 1u) << "1.0 is not past full";
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 2u);
  EXPECT_EQ(C().state(), 8u);
  EXPECT_EQ(C().stage_time(), 7000u);
  EXPECT_EQ(C().carried(), 0);
  EXPECT_EQ(Count("ComponentRefDetach"), 30u);
  EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 1u);
  EXPECT_FALSE(InWorld(C().carried_a()));
}

// The hold must last strictly longer than a limit set by the level: 8000 at level 2, 5500 at
// levels 0 and 1. Past it the level rises and the new level picks the state, 12 for level 2 and 15
// for level 3.
TEST_F(GroupSlots, GroupControllerStepCycleHoldsMoreThanItsLimitThenEscalates) {
  Env g = env();
  struct Case {
    s32 level;
    u32 elapsed;
    s32 level_after;
    u32 state_after;
  };
  for (const Case k :
       {Case{2, 8000, 2, 9}, Case{2, 8001, 3, 15}, Case{0, 5500, 0, 9}, Case{1, 5501, 2, 12}}) {
    ClearLog();
    C().cycle() = 2;
    C().state() = 9;
    C().escalation() = k.level;
    SetTime(100000);
    C().stage_time() = 100000 - k.elapsed;
    // Pad 4 is planted as held; an escalation must then leave spinner 4 with flag word 0x100, the
    // one that makes it turn at random.
    GroupPadOf(g, Guest<GroupController>{self}, 4).word() = 4;
    Method("game::GroupControllerStepCycle");
    EXPECT_EQ(C().escalation(), k.level_after) << k.elapsed;
    EXPECT_EQ(C().state(), k.state_after) << k.elapsed;
    if (k.level_after != k.level) {
      EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags(), 0x100u);
      EXPECT_EQ(Count("ObjectAddToWorldWithParts"), 8u);
      EXPECT_EQ(Count("SimBodyRestartThunk"), 2u);
      EXPECT_EQ(f32{GroupSlotOf(g, Guest<GroupController>{self}, 0).growth()}, 0.1f);
    } else {
      EXPECT_EQ(Count("HandleSetScale"), 0u);
    }
  }
  // In state 11 the slots whose pads are up descend and the decision follows.
  C().state() = 11;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags() = 1;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, 4).state(), 2u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 4).flags(), 0u);
  EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, 3).state(), 0u);
  EXPECT_EQ(C().cycle(), 3u);
}

// Cycle 3 branches on the level: 3 moves the controller to stage 5 and raises the level to 4, so
// that a second call does nothing, while level 1 goes on to cycle 4. Cycle 4 deals the lifts their
// states and returns to cycle 0.
TEST_F(GroupSlots, GroupControllerStepCycleDecidesByCountAndDealsThePatterns) {
  Env g = env();
  C().cycle() = 3;
  C().escalation() = 3;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().stage(), 5u);
  EXPECT_EQ(C().escalation(), 4);
  EXPECT_EQ(Count("StopSoundHandle"), 21u);
  EXPECT_EQ(g.Load<u32>(0x334440 + 36 * 20), 0xFFFFFFFFu);
  ClearLog();
  Method("game::GroupControllerStepCycle");
  EXPECT_TRUE(log.empty()) << "count 4 does nothing";
  EXPECT_EQ(C().cycle(), 3u);
  C().escalation() = 1;
  Method("game::GroupControllerStepCycle");
  EXPECT_EQ(C().cycle(), 4u);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {34}}}));

  // Each row holds the states dealt at one level: 1 sends a lift up and 2 sends it down, so level
  // 1 reverses level 0 and level 2 raises all eight. Level 3 has no row; its lifts keep the 3
  // planted below.
  const std::vector<std::vector<u32>> patterns = {
      {1, 2, 1, 2, 1, 2, 1, 2}, {2, 1, 2, 1, 2, 1, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
  for (s32 level = 0; level < 4; ++level) {
    ClearLog();
    C().cycle() = 4;
    C().escalation() = level;
    for (u32 i = 0; i < 8; ++i) {
      GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
      GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags() = 0x11;
    }
    // Only spinner 5 holds a node, so exactly one body is restarted, and the node is given up at
    // each level, even the one without a pattern.
    GroupSpinnerOf(g, Guest<GroupController>{self}, 5).node() = spawn_node;
    Method("game::GroupControllerStepCycle");
    for (u32 i = 0; i < 8; ++i) {
      const u32 expected = level < 3 ? patterns[level][i] : 3;
      EXPECT_EQ(GroupLiftOf(g, Guest<GroupController>{self}, i).state(), expected)
          << level << " " << i;
      EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, i).flags(), 0u);
    }
    EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 5).node(), 0u);
    EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
              (std::vector<SceneCall>{{"SimBodyRestartThunk", {spawn_node}}}));
    EXPECT_EQ(Count("HandleSetChannelBit2"), 8u);
    EXPECT_EQ(C().cycle(), 0u);
  }
}

// A press needs the actor's spot to equal the pad's parameter, the lift to be in state 3 and the
// squared distance to be below 4. The four pads share one place, so pads 1 and 2 each fail on a
// single condition while 0 and 3 press.
TEST_F(GroupPads, GroupControllerStepPadsPressesOnlyStrictlyNearAMatchingPadWithItsLiftUp) {
  Env g = env();
  for (u32 i = 0; i < 4; ++i) {
    GroupPadOf(g, Guest<GroupController>{self}, i).word() = 1;
    GroupPadOf(g, Guest<GroupController>{self}, i).parameter() = 77;
    GroupPadOf(g, Guest<GroupController>{self}, i).position()[0] = 100.0f;
    GroupPadOf(g, Guest<GroupController>{self}, i).position()[2] = 100.0f;
    GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
    GroupLiftOf(g, Guest<GroupController>{self}, i).position()[1] = 255.0f;
  }
  Actor().spot() = 77;
  // q = dx^2: 4 (the nearness itself) does not press, 2.25 does.
  Box(102.0f, 0.0f, 100.0f);
  GroupLiftOf(g, Guest<GroupController>{self}, 1).state() = 1;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 1u);
  EXPECT_EQ(Count("LevelObjectCloneById"), 0u);
  Box(101.5f, 0.0f, 100.0f);
  GroupPadOf(g, Guest<GroupController>{self}, 2).parameter() = 78;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 3u);
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 1).word(), 1u) << "its lift is not up";
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 2).word(), 1u) << "its id differs";
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 3).word(), 3u);
  const u32 node = GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node();
  EXPECT_NE(node, 0u);
  const std::vector<SceneCall> placed = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].words[1], node);
  EXPECT_EQ(F(placed[0].words[4]), 255.0f + kPadLift);
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words, (std::vector<u32>{node, 1}));
}

// The pad word walks 1, 3, 4, 2 and back to 1: ready, sinking, held, rising. The pad itself moves
// from 260 to 257 and back, and the second press must clone a new object instead of taking up the
// one it let go.
TEST_F(GroupPads, GroupControllerStepPadsRunsPressHoldReleaseAndPressesAFreshObject) {
  Env g = env();
  const GroupPad pad = GroupPadOf(g, Guest<GroupController>{self}, 0);
  pad.word() = 1;
  pad.parameter() = 77;
  pad.position()[1] = 260.0f;
  GroupLiftOf(g, Guest<GroupController>{self}, 0).state() = 3;
  Actor().spot() = 77;
  Box(0.0f, 0.0f, 0.0f);
  Method("game::GroupControllerStepPads");
  const u32 first = GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node();
  ASSERT_NE(first, 0u);
  // Six frames are a ceiling, so a pad that does not settle fails the check after the loop and
  // cannot hang the test.
  for (u32 frame = 0; frame < 6 && pad.word() == 3; ++frame)
    Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 4u);
  EXPECT_EQ(f32{pad.position()[1]}, 257.0f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 1u);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {35}}}));
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 4u) << "held while the id matches";
  Actor().spot() = 78;
  ClearLog();
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 2u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), 0u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {first}}}));
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001A, 0}}}));
  for (u32 frame = 0; frame < 6 && pad.word() == 2; ++frame)
    Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 1u);
  EXPECT_EQ(f32{pad.position()[1]}, 260.0f);
  Actor().spot() = 77;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(pad.word(), 3u);
  EXPECT_NE(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), first);
  // The log was cleared after the first press, so this one clone belongs to the second.
  EXPECT_EQ(Count("LevelObjectCloneById"), 1u);
}

// A press does not depend on getting an object: pad 0 still goes to 3 and one channel bit is still
// set, with the node left at 0.
TEST_F(GroupPads, GroupControllerStepPadsWithoutASpawnedObjectAndHiddenOnlyWhileDown) {
  Env g = env();
  // An id the level lacks: the press goes on without placing anything.
  C().level_ids()[3] = 0x7100099;
  GroupPadOf(g, Guest<GroupController>{self}, 0).word() = 1;
  GroupPadOf(g, Guest<GroupController>{self}, 0).parameter() = 77;
  GroupLiftOf(g, Guest<GroupController>{self}, 0).state() = 3;
  Actor().spot() = 77;
  Box(0.0f, 0.0f, 0.0f);
  // Pads 1 and 2 both have word 0 and differ only in the lift: one at the bottom (0) hides its
  // pad, one still descending (2) does not.
  GroupPadOf(g, Guest<GroupController>{self}, 1).word() = 0;
  GroupLiftOf(g, Guest<GroupController>{self}, 1).state() = 0;
  GroupPadOf(g, Guest<GroupController>{self}, 2).word() = 0;
  GroupLiftOf(g, Guest<GroupController>{self}, 2).state() = 2;
  GroupPadOf(g, Guest<GroupController>{self}, 3).word() = 6;
  for (u32 i = 4; i < 8; ++i) GroupLiftOf(g, Guest<GroupController>{self}, i).state() = 3;
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 3u);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).node(), 0u);
  EXPECT_EQ(Count("LevelObjectSetTransform"), 0u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
  EXPECT_EQ(Count("HandleSetChannelBit2"), 1u);
  EXPECT_EQ(HandlesOf("HandleSetInWorld"),
            (std::vector<u32>{GroupPadOf(g, Guest<GroupController>{self}, 1).handle()}));
}

// Word 5 lasts a single frame: the spinner turns by an amount drawn from two random numbers, here
// 25 and 3 for -105, its flags are cleared and the pad becomes held. A pressed pad is held at 257,
// but this one stays at 260.
TEST_F(GroupPads, GroupControllerStepPadsScrambledTurnsAtRandomAndHolds) {
  Env g = env();
  GroupPadOf(g, Guest<GroupController>{self}, 0).word() = 5;
  GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags() = 0x11;
  ScriptRandom({25, 3});
  Method("game::GroupControllerStepPads");
  EXPECT_EQ(F(CallsOf("HandleRotateAboutUp")[0].words[2]), -105.0f);
  EXPECT_EQ(GroupSpinnerOf(g, Guest<GroupController>{self}, 0).flags(), 0u);
  EXPECT_EQ(f32{GroupPadOf(g, Guest<GroupController>{self}, 0).position()[1]}, 260.0f);
  EXPECT_EQ(GroupPadOf(g, Guest<GroupController>{self}, 0).word(), 4u);
}

}  // namespace
}  // namespace qv::game::group_steps_testing::group_steps_test
