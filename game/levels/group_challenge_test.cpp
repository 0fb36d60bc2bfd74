// The group challenge's frame step: the dispatch through the branch table (states outside
// it, a word matching no label), the cue the last selector of a frame posts, the wave timer
// (its window, margin and wrap), the side test and its precision; the turn towards the
// player and the value handed to every member.

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/group_challenge_fixture.h"

namespace qv::game::group_challenge_test {
namespace {

using testing::SceneCall;

class GroupChallengeTest : public testing::GroupChallengeFixture {};

TEST_F(GroupChallengeTest, StepGroupChallengeRunsNoBranchOutsideTheTable) {
  for (const u32 state : {0u, 1u, 25u, 0x80000000u}) {
    R().phase_code() = static_cast<s32>(state);
    Frame();
    EXPECT_TRUE(log.empty()) << state;
    EXPECT_EQ(R().phase_code(), static_cast<s32>(state));
  }
  // The idle branch does nothing either.
  Run(0xBF1B0);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(KeepsEax());
}

TEST_F(GroupChallengeTest, StepGroupChallengeJumpsToAWordMatchingNoLabel) {
  env().Store<u32>(kGroupChallengeBranchTable, stray_word);
  signalled.insert(Main(1));
  R().phase_code() = 2;
  Frame();
  EXPECT_EQ(Names(), std::vector<std::string>{"stray"});
  EXPECT_TRUE(Cues().empty());
}

TEST_F(GroupChallengeTest, StepGroupChallengePostsTheFramesLastSelector) {
  // The relight sets selector 3.
  signalled.insert(Main(4));
  Run(0xBDF44);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000011});

  // The clear sets 1 for a member it puts down, then the odd/even pattern 2: only 2 posts.
  ClearLog();
  signalled = {Main(2)};
  for (u32 i = 1; i < 9; ++i) SetModes(Main(i), i == 2 ? 1 : 4);
  R().stage() = 1;
  Run(0xBE29E);
  EXPECT_EQ(R().phase_code(), 15);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000010});
}

TEST_F(GroupChallengeTest, StepGroupChallengeWaveTimer) {
  // Three waves to go: P = 6000, wave A's window 200 and margin 2000.
  struct Case {
    u32 waves_done;
    u32 since;  // ms after the stamp, wrapping
    bool spins;
    bool event;
  };
  const Case cases[] = {
      {0, 1, true, false},
      {0, 6199, true, false},
      {0, 6200, false, false},
      {0, 8000, false, false},
      {0, 8001, false, true},
      {0, 0, true, true},
      // Five done of three: P wraps to 4294963296.
      {5, 4294965296u, false, false},
      {5, 4294965297u, false, true},
      {5, 4294963495u, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.waves_done << " done, " << c.since << " ms");
    ClearLog();
    R().stage() = static_cast<s32>(c.waves_done);
    R().wave_stamp() = 100000;
    SetTime(100000 + c.since);
    PlaceSide(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Run(0xBC747);
    EXPECT_EQ(Spins().size(), c.spins ? 1u : 0u);
    EXPECT_EQ(CallsOf("HandleGetMatrix").size(), c.event ? 1u : 0u);
    EXPECT_EQ(R().wave_stamp(), c.event ? 100000 + c.since : 100000u);
  }
}

TEST_F(GroupChallengeTest, StepGroupChallengeSideTest) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 px, pz;  // the player, the centre at the origin facing z
    f32 speed;
    f32 after;
  };
  // t = d.z a.x - d.x a.z with a = (1, 0, 0): t = d.z.
  const Case cases[] = {
      {0.0f, 0.0f, 0.2f, 0.2f},   {0.0f, 0.0f, -0.2f, 0.2f}, {0.0f, 1.0f, 0.2f, -0.2f},
      {0.0f, 1.0f, -0.2f, -0.2f}, {0.0f, -1.0f, 0.2f, 0.2f}, {0.0f, -1.0f, -0.2f, 0.2f},
      {0.0f, nan, 0.2f, 0.2f},    {0.0f, nan, -0.2f, 0.2f},  {0.0f, 1.0f, 0.0f, 0.0f},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.pz << " " << c.speed);
      PlaceSide(c.px, c.pz, 0.0f, 0.0f, 1.0f, 0.0f);
      R().spin_speed() = c.speed;
      R().wave_stamp() = 100000;
      Run(0xBC747);
      EXPECT_EQ(R().spin_speed(), c.after);
    }
  });
}

TEST_F(GroupChallengeTest, StepGroupChallengeSideTestAtThePrecisionInForce) {
  // d.z a.x = (1 + 2^-23)^2 and d.x a.z = 1 + 2^-22: t is 2^-46 in double precision and 0
  // once each product is rounded to single.
  const f32 e = 1.0f + std::ldexp(1.0f, -23);
  const f32 f = 1.0f + std::ldexp(1.0f, -22);
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single);
    SetPrecisionSingle(single);
    PlaceSide(f, e, 0.0f, 0.0f, e, 1.0f);
    R().spin_speed() = 0.2f;
    R().wave_stamp() = 100000;
    Run(0xBC747);
    EXPECT_EQ(R().spin_speed(), single ? 0.2f : -0.2f);
  }
}

TEST_F(GroupChallengeTest, TurnTowardsPlayerChoosesWhenDue) {
  struct Case {
    u32 since_turn;
    u32 since_sequence;
    f32 t;  // the player's z, the centre facing x
    f32 after;
  };
  const Case cases[] = {
      {4000, 0, 1.0f, 0.5f},    {4001, 0, 1.0f, -0.2f}, {4001, 6999, 1.0f, -0.2f},
      {4001, 7000, 1.0f, 0.5f}, {4001, 0, 0.0f, 0.2f},  {4001, 0, -1.0f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.since_turn << " " << c.since_sequence << " " << c.t);
    ClearLog();
    SetTime(200000);
    R().wave_stamp() = 200000 - c.since_turn;
    R().phase_stamp() = 200000 - c.since_sequence;
    R().spin_speed() = 0.5f;
    PlaceSide(0.0f, c.t, 0.0f, 0.0f, 1.0f, 0.0f);
    CallThiscall<void>(sym::game::TurnTowardsPlayer.address, self);
    EXPECT_EQ(R().spin_speed(), c.after);
    const bool chosen = c.after != 0.5f;
    EXPECT_EQ(R().wave_stamp(), chosen ? 200000u : 200000 - c.since_turn);
    // The spin runs in every call, with the speed as left.
    EXPECT_EQ(Spins(), std::vector<f32>{c.after});
  }
}

TEST_F(GroupChallengeTest, GroupChallengeSetAllMembersHandsTheValueToEach) {
  R().count() = 0;
  CallThiscall<void>(sym::game::GroupChallengeSetAllMembers.address, self, 7u);
  EXPECT_TRUE(log.empty());
  R().count() = 3;
  CallThiscall<void>(sym::game::GroupChallengeSetAllMembers.address, self, 7u);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(log, (std::vector<SceneCall>{{"AngleSlotRecordSetChainHit", {self, 7, 0}},
                                         {"AngleSlotRecordSetChainHit", {self, 7, 1}},
                                         {"AngleSlotRecordSetChainHit", {self, 7, 2}}}));
}

}  // namespace
}  // namespace qv::game::group_challenge_test
