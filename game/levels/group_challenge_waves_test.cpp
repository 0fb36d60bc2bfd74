// The group challenge's wave branches: the two pattern set-ups and their speeds, the lit
// pair chase (a started clip clearing a signal), the flip on member 1, the counts of members
// down (seven and eight), the clears with their draws and second speeds, the spin-down's
// limit, the relight, the holds with their replay and toggle, the raise, and the waves'
// events; the float immediates bit for bit.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/group_challenge_fixture.h"

namespace qv::game::group_challenge_waves_test {
namespace {

using testing::SceneCall;

// The members are numbered 1 to 8 throughout these tests, so the helper loops start at 1 and stop
// before 9; entry 0 of the mode words is neither read nor set here.
class GroupChallengeWavesTest : public testing::GroupChallengeFixture {
 protected:
  std::vector<u32> ModeWords() {
    std::vector<u32> words;
    // The words come out in member order: place k of an expected list, counted from 0, stands for
    // member k + 1.
    for (u32 i = 1; i < 9; ++i) words.push_back(static_cast<u32>(s32{R().slot_modes()[i]}));
    return words;
  }
  void AllModes(u32 m) {
    for (u32 i = 1; i < 9; ++i) SetModes(Main(i), m);
  }
  // The linked values sent: handle, key and value bits.
  std::vector<std::vector<u32>> Linked() {
    std::vector<std::vector<u32>> sent;
    // Word 0 of the call is left out, so that a triple holds just the handle, the key and the
    // value bits. A pass that sends two values to eight members gives sixteen triples.
    for (const SceneCall& c : CallsOf("HandleSetLinkedValue")) {
      sent.push_back({c.words[1], c.words[2], c.words[3]});
    }
    return sent;
  }
  // Between events: seven seconds past the stamp, outside every window.
  void NoEvent() { R().wave_stamp() = 100000 - 7000; }
};

TEST_F(GroupChallengeWavesTest, PatternASetsTheModeWordsAndSpeed) {
  R().stage() = 2;
  // A time unlike the other tests' 100000 lets the stamp expectation show that the set-up writes
  // the current time into wave_stamp.
  SetTime(123456);
  Run(0xBC699);
  EXPECT_EQ(ModeWords(), (std::vector<u32>{4, 4, 4, 4, 4, 1, 1, 4}));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
  EXPECT_EQ(R().phase_code(), 3);
  EXPECT_EQ(R().wave_stamp(), 123456u);
  EXPECT_EQ(R().spin_speed(), 2.0f);  // 2 x 0.5 + 1.0
  // The set-up changes the mode words alone; no mode is sent to a handle in this pass.
  EXPECT_TRUE(HandlesOf("HandleSetAnimationModes").empty());

  // Six members: none becomes 1 and the selector stays 0.
  ClearLog();
  // The zeros show which words are left alone. With a count of 6 the set-up writes 4 to members 1
  // to 5 and stops, so words 6 to 8 stay 0 and no cue is played.
  SetModeWords({0, 0, 0, 0, 0, 0, 0, 0});
  R().count() = 6;
  Run(0xBC699);
  EXPECT_EQ(ModeWords(), (std::vector<u32>{4, 4, 4, 4, 4, 0, 0, 0}));
  EXPECT_TRUE(Cues().empty());
}

TEST_F(GroupChallengeWavesTest, PatternBSetsOddMembersLit) {
  R().stage() = 4;
  Run(0xBCEDD);
  EXPECT_EQ(ModeWords(), (std::vector<u32>{1, 4, 1, 4, 1, 4, 1, 4}));
  EXPECT_EQ(R().phase_code(), 5);
  EXPECT_EQ(R().spin_speed(), 4.0f);  // 4 x 0.25 + 3.0
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
}

TEST_F(GroupChallengeWavesTest, WaveAChasesTheLitPair) {
  struct Case {
    bool clip_clears;
    std::vector<u32> words;
    std::vector<u32> shown;
  };
  // Member 3 signals with 3 and 2 lit; member 6 signals too. Showing 1 on member 6 clears
  // its signal where clips do, and the pair stays at 6 and 7.
  const Case cases[] = {
      {true, {4, 4, 4, 4, 4, 1, 1, 4}, {6, 7, 3, 2}},
      {false, {4, 4, 4, 4, 1, 4, 4, 1}, {6, 7, 3, 2, 5, 6, 7, 8}},
  };
  // In the first case member 3 moves the lit pair from 3 and 2 to 6 and 7, which makes four shows.
  // In the second, member 6 still signals when the pass reaches it and is lit by then, so the pair
  // moves on to 5 and 8, and 6 and 7 go back to 4: eight shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip_clears);
    ClearLog();
    clip_clears_signal = c.clip_clears;
    signalled = {Main(3), Main(6)};
    SetModeWords({4, 1, 1, 4, 4, 4, 4, 4});
    // Without this the timed event could change the state in the same pass and mix its effects
    // with those of the chase.
    NoEvent();
    Run(0xBC747);
    EXPECT_EQ(ModeWords(), c.words);
    std::vector<u32> shown;
    for (const u32 i : c.shown) shown.push_back(Main(i));
    EXPECT_EQ(HandlesOf("HandleSetAnimationModes"), shown);
    EXPECT_EQ(HandlesOf("HandleStopAnimation"), shown);
    for (const u32 i : c.shown)
      EXPECT_EQ(Modes(Main(i)), static_cast<u32>(s32{R().slot_modes()[i]}));
    // One cue is expected even in the second case, where the pair moves twice within the pass.
    EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
  }
}

TEST_F(GroupChallengeWavesTest, WaveEventsMoveTheState) {
  // Stands for "the state does not change"; the check then expects the state that belongs to the
  // label itself.
  constexpr s32 kKept = -1;
  struct Case {
    u32 label;
    u32 waves_done;
    u32 draw;
    s32 state;
  };
  // The rows pin the choice on both the waves done and the draw. For 0xBCF92 a draw of 4 leads to
  // state 2 with no wave done but to state 6 with two done, and a draw of 5 with none done changes
  // nothing.
  const Case cases[] = {
      {0xBC747, 0, 0, kKept}, {0xBC747, 1, 0, 8}, {0xBCF92, 0, 4, 2}, {0xBCF92, 0, 5, kKept},
      {0xBCF92, 2, 4, 6},     {0xBD858, 0, 3, 4}, {0xBD858, 0, 6, 2}, {0xBD858, 2, 3, 6},
      {0xBDBBC, 1, 7, 4},     {0xBDBBC, 1, 8, 2}, {0xBDBBC, 3, 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.label << " " << c.waves_done);
    R().stage() = static_cast<s32>(c.waves_done);
    // NoEvent's stamp lies seven seconds before the clock, so this one, equal to the clock, puts
    // the run at the very start of the wave's time.
    R().wave_stamp() = 100000;
    ScriptRandom({c.draw});
    Run(c.label);
    EXPECT_EQ(R().phase_code(), c.state == kKept ? static_cast<s32>(StateOf(c.label)) : c.state);
  }
}

TEST_F(GroupChallengeWavesTest, WaveSpinsScaleTheSpeed) {
  const struct {
    u32 label;
    f32 spin;
  } cases[] = {{0xBC747, 0.2f}, {0xBCF92, 0.2f}, {0xBD858, 0.3f}, {0xBDBBC, 0.5f}};
  for (const auto& c : cases) {
    ClearLog();
    R().wave_stamp() = 100000 - 100;
    Run(c.label);
    EXPECT_EQ(Spins(), std::vector<f32>{c.spin}) << std::hex << c.label;
  }
}

TEST_F(GroupChallengeWavesTest, WaveBFlipsEveryMemberOnMemberOne) {
  NoEvent();
  SetModeWords({1, 4, 0, 1, 4, 1, 4, 1});
  Run(0xBCF92);
  // Without a signal from member 1 the pass sends no modes, although the words already hold a
  // pattern that could be flipped.
  EXPECT_TRUE(HandlesOf("HandleSetAnimationModes").empty());
  signalled = {Main(1)};
  Run(0xBCF92);
  // The flip swaps 1 and 4. Member 3 holds 0, which is neither, so it keeps its word and is
  // missing from the handles shown.
  EXPECT_EQ(ModeWords(), (std::vector<u32>{4, 1, 0, 4, 1, 4, 1, 4}));
  EXPECT_EQ(HandlesOf("HandleSetAnimationModes"),
            (std::vector<u32>{Main(1), Main(2), Main(4), Main(5), Main(6), Main(7), Main(8)}));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
}

TEST_F(GroupChallengeWavesTest, ClearsCompleteOnTheEighthMemberDown) {
  for (const u32 label : {0xBD67Fu, 0xBE29Eu, 0xBD30Fu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << label);
    ClearLog();
    // Seven members are down and member 8 is not, one short of the count that completes the
    // branch, so the first run must leave the state as it is.
    AllModes(4);
    SetModes(Main(8), 1);
    signalled.clear();
    compared.clear();
    R().wave_stamp() = 100000;
    Run(label);
    EXPECT_EQ(R().phase_code(), static_cast<s32>(StateOf(label)));
    EXPECT_TRUE(HandlesOf("HandleSetAnimationModes").empty());
    // The eighth member put down completes the count in the same pass.
    signalled = {Main(8)};
    compared = {Main(8)};
    SetTime(100500);
    Run(label);
    EXPECT_NE(R().phase_code(), static_cast<s32>(StateOf(label)));
    // The later clock tells the branches apart: 0xBE29E keeps the old stamp of 100000, while the
    // other two stamp the new time of 100500.
    EXPECT_EQ(R().wave_stamp(), label == 0xBE29E ? 100000u : 100500u);
    if (label == 0xBD30F) {
      EXPECT_EQ(R().phase_code(), 14);
    }
  }
  // The settle's compare is sent 0.1.
  EXPECT_EQ(CallsOf("HandleCompareValue")[0].words[2], 0x3DCCCCCDu);
}

TEST_F(GroupChallengeWavesTest, ClearNewPatternDrawsAgainstTheWaves) {
  struct Case {
    u32 waves_done;
    u32 draw;
    s32 state;
  };
  // A draw of 2 leads to state 9 with no wave done and to state 10 with three done, so the draw
  // alone does not decide. With one wave done a draw of 1 gives 9 and a draw of 3 gives 10.
  const Case cases[] = {{0, 0, 9}, {0, 2, 9}, {1, 3, 10}, {1, 1, 9}, {3, 2, 10}, {3, 5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.waves_done << " " << c.draw);
    ClearLog();
    AllModes(4);
    R().stage() = static_cast<s32>(c.waves_done);
    ScriptRandom({c.draw});
    Run(0xBD67F);
    EXPECT_EQ(R().phase_code(), c.state);
    // The odd/even pattern, with the second speeds in state 10.
    for (u32 i = 1; i < 9; ++i) EXPECT_EQ(Modes(Main(i)), i % 2 == 1 ? 16u : 4u);
    EXPECT_EQ(Linked().size(), c.state == 10 ? 16u : 0u);
    EXPECT_EQ(Cues(), std::vector<u32>{0x2000010});
  }
  // The log still holds the last case, which ended in state 10. Member 1 gets 0.4 under key 2
  // first and then 0.48 under key 1.
  EXPECT_EQ(Linked()[0], (std::vector<u32>{Main(1), 2, 0x3ECCCCCD}));
  EXPECT_EQ(Linked()[1], (std::vector<u32>{Main(1), 1, 0x3EF5C28F}));
}

TEST_F(GroupChallengeWavesTest, ClearSecondSpeedSetsTheHoldSpeed) {
  struct Case {
    u32 waves_done;
    u32 draw;
    s32 state;
    f32 hold;
  };
  // r x 0.125 + 0.0625, negated on an odd draw.
  const Case cases[] = {{2, 4, 15, 0.3125f}, {2, 3, 15, -0.3125f}, {3, 4, 16, 0.4375f}};
  // The r of the formula is the number of waves done: 2 x 0.125 + 0.0625 = 0.3125, and 3 gives
  // 0.4375. These fractions are exact in binary, so the floats can be compared with plain
  // equality.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waves_done);
    ClearLog();
    AllModes(4);
    R().stage() = static_cast<s32>(c.waves_done);
    ScriptRandom({c.draw});
    Run(0xBE29E);
    EXPECT_EQ(R().phase_code(), c.state);
    EXPECT_EQ(R().hold_speed(), c.hold);
    EXPECT_EQ(Linked().size(), c.state == 16 ? 16u : 0u);
  }
}

TEST_F(GroupChallengeWavesTest, SpinDownReturnsPastItsLimit) {
  struct Case {
    u32 waves_done;
    u32 since;
    bool back;
  };
  // The limit that fits these rows is 8000 x (waves done - 1) in 32-bit unsigned arithmetic, and
  // the time must be above it. One wave gives 0, two give 8000, and none wraps to 4294967296 -
  // 8000 = 4294959296.
  const Case cases[] = {{1, 0, false},          {1, 1, true},     {0, 4294959296u, false},
                        {0, 4294959297u, true}, {2, 8000, false}, {2, 8001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.waves_done << " " << c.since);
    ClearLog();
    R().stage() = static_cast<s32>(c.waves_done);
    R().wave_stamp() = 100000;
    R().spin_speed() = 0.25f;
    // For the two huge values the sum itself wraps, to 92000 and 92001, so the branch has to take
    // the elapsed time as an unsigned difference.
    SetTime(100000 + c.since);
    Run(0xBD4EF);
    EXPECT_EQ(R().phase_code(), c.back ? 2 : static_cast<s32>(StateOf(0xBD4EF)));
    EXPECT_EQ(Spins(), std::vector<f32>{0.125f});
  }
}

TEST_F(GroupChallengeWavesTest, RelightShowsByTheDraw) {
  // The two draws are used in member order: 5 shows mode 1 on member 2, and 6 shows mode 4 on
  // member 5. Both together play one cue.
  signalled = {Main(2), Main(5)};
  ScriptRandom({5, 6});
  Run(0xBDF44);
  EXPECT_EQ(Modes(Main(2)), 1u);
  EXPECT_EQ(Modes(Main(5)), 4u);
  EXPECT_EQ(HandlesOf("HandleSetAnimationModes"), (std::vector<u32>{Main(2), Main(5)}));
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000011});
  // With fewer than two members nothing happens.
  ClearLog();
  R().count() = 1;
  Run(0xBDF44);
  EXPECT_TRUE(log.empty());
}

TEST_F(GroupChallengeWavesTest, HoldsReplayAndToggle) {
  // The second-speed hold replays a raised member past the extent, with 0.19992 and 0.2.
  SetModes(Main(1), 16);
  SetModes(Main(2), 16);
  // An animation time of exactly 0.75 must not replay; the next run, a hair above it, must.
  animation_time = 0.75;
  R().hold_speed() = -0.375f;
  Run(0xBD3D8);
  EXPECT_EQ(Spins(), std::vector<f32>{-0.375f});
  EXPECT_TRUE(CallsOf("HandleAnimate").empty());
  ClearLog();
  animation_time = 0.7500001;
  Run(0xBD3D8);
  EXPECT_EQ(CallsOf("HandleAnimate"),
            (std::vector<SceneCall>{{"HandleAnimate", {table, Main(1), 2, 0x3E4CB7D4, 1}},
                                    {"HandleAnimate", {table, Main(2), 2, 0x3E4CB7D4, 1}}}));
  EXPECT_EQ(Linked(),
            (std::vector<std::vector<u32>>{{Main(1), 2, 0x3E4CCCCD}, {Main(2), 2, 0x3E4CCCCD}}));
  EXPECT_EQ(R().phase_code(), static_cast<s32>(StateOf(0xBD3D8)));
  // A phase of 3 ends the hold and returns to state 2, where the runs before it kept the hold's
  // own state.
  R().phase() = 3;
  Run(0xBD3D8);
  EXPECT_EQ(R().phase_code(), 2);

  // The first-speed hold toggles signalled members between raised and down.
  ClearLog();
  AllModes(0);
  SetModes(Main(1), 16);
  SetModes(Main(2), 4);
  // Member 3 starts down like member 2 but does not signal, so it shows that the toggle needs the
  // signal.
  SetModes(Main(3), 4);
  signalled = {Main(1), Main(2)};
  // The phase goes back to 0, since the 3 set above is what ended the other hold.
  R().phase() = 0;
  Run(0xBD544);
  EXPECT_EQ(Modes(Main(1)), 4u);
  EXPECT_EQ(Modes(Main(2)), 16u);
  EXPECT_EQ(Modes(Main(3)), 4u);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000010});
  EXPECT_EQ(R().phase_code(), static_cast<s32>(StateOf(0xBD544)));
}

TEST_F(GroupChallengeWavesTest, RaiseSetsTheChannelValues) {
  R().stage() = 3;
  SetModes(Main(2), 16);
  signalled = {Main(1), Main(2)};
  Run(0xBE4E8);
  // Member 2 is raised already; member 1 gets 2.0 and twice 3 x 2.0 + 1.0.
  EXPECT_EQ(Names({"HandleIsFlagSet"}),
            (std::vector<std::string>{"HandleSetAnimationModes", "HandleSetLinkedValue",
                                      "HandleSetLinkedValue", "HandleSetLinkedValue",
                                      "HandleStopAnimation", "PlaySoundCue"}));
  // The order counts as well: key 2 goes out first, then keys 0 and 1, all three to member 1.
  EXPECT_EQ(Linked(), (std::vector<std::vector<u32>>{{Main(1), 2, 0x40000000},
                                                     {Main(1), 0, std::bit_cast<u32>(7.0f)},
                                                     {Main(1), 1, std::bit_cast<u32>(7.0f)}}));
  EXPECT_EQ(Modes(Main(1)), 16u);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000010});
}

}  // namespace
}  // namespace qv::game::group_challenge_waves_test
