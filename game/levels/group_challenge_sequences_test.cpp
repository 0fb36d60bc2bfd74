// The group challenge's set swaps and sequences: the start delay's limit (and its wrap),
// the force down with its two cues, the swap back, the set-up, the rising sequence (its
// placements, the rise height exactly, the items) with the raised hold, the end of the cycle,
// the closing sequence's counting, camera event bytes, flag and refused shot record, what a
// level without its template or centre skips; and one whole cycle through a planted table.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/group_challenge_fixture.h"

namespace qv::game::group_challenge_sequences_test {
namespace {

using testing::SceneCall;

class GroupChallengeSequencesTest : public testing::GroupChallengeFixture {
 protected:
  std::vector<std::vector<u32>> InWorld() {
    std::vector<std::vector<u32>> calls;
    for (const SceneCall& c : CallsOf("HandleSetInWorld"))
      calls.push_back({c.words[1], c.words[2]});
    return calls;
  }
  std::vector<u32> Members(u32 base, u32 from) {
    std::vector<u32> handles;
    for (u32 i = from; i < 9; ++i) handles.push_back(base == 0 ? Main(i) : Second(i));
    return handles;
  }
};

TEST_F(GroupChallengeSequencesTest, StartDelayWaitsLessEachWave) {
  struct Case {
    u32 waves_done;
    u32 since;
    bool starts;
  };
  const Case cases[] = {{0, 2000, false}, {0, 2001, true},      {20, 0, false},
                        {20, 1, true},    {21, 1000000, false}, {21, 4294967197u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.waves_done << " " << c.since);
    ClearLog();
    R().stage() = static_cast<s32>(c.waves_done);
    R().phase_stamp() = 100000;
    R().spin_speed() = 9.0f;
    SetTime(100000 + c.since);
    Run(0xBE9F1);
    EXPECT_EQ(R().phase_code(), c.starts ? 2 : static_cast<s32>(StateOf(0xBE9F1)));
    if (!c.starts) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    EXPECT_EQ(R().spin_speed(), static_cast<f32>(c.waves_done * 0.125 + 0.3));
    const f32 value = static_cast<f32>(3 * c.waves_done + 10);
    EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
              (std::vector<SceneCall>{
                  {"HandleSetLinkedValue", {table, Main(0), 0, std::bit_cast<u32>(value)}}}));
  }
}

TEST_F(GroupChallengeSequencesTest, ForceDownSwapsInItsFirstFrame) {
  Run(0xBE01C);
  EXPECT_EQ(R().phase_code(), 22);
  EXPECT_EQ(Cues(), (std::vector<u32>{0x200000F, 0x200000F}));
  std::vector<std::vector<u32>> expected;
  for (const u32 h : Members(0, 1)) expected.push_back({h, 0});
  for (const u32 h : Members(1, 1)) expected.push_back({h, 1});
  EXPECT_EQ(InWorld(), expected);
  std::vector<u32> stopped = Members(0, 1);
  for (const u32 h : Members(1, 1)) stopped.push_back(h);
  EXPECT_EQ(HandlesOf("HandleStopAnimation"), stopped);

  // With eight members only seven are down: no swap, the selector's cue every frame.
  ClearLog();
  R().count() = 8;
  Run(0xBE01C);
  EXPECT_EQ(R().phase_code(), static_cast<s32>(StateOf(0xBE01C)));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
  EXPECT_TRUE(InWorld().empty());
}

TEST_F(GroupChallengeSequencesTest, SwapBackOnTheTrigger) {
  R().stage() = 2;
  Run(0xBE172);
  EXPECT_EQ(Names({"HandleIsFlagSet"}), std::vector<std::string>{});
  signalled = {Second(1)};
  Run(0xBE172);
  std::vector<std::vector<u32>> expected;
  for (const u32 h : Members(1, 1)) expected.push_back({h, 0});
  for (const u32 h : Members(0, 1)) expected.push_back({h, 1});
  EXPECT_EQ(InWorld(), expected);
  EXPECT_EQ(HandlesOf("HandleStopAnimation"), Members(0, 1));
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
            (std::vector<SceneCall>{
                {"HandleSetLinkedValue", {table, Main(0), 0, std::bit_cast<u32>(16.0f)}}}));
  EXPECT_EQ(R().phase_code(), 14);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
}

TEST_F(GroupChallengeSequencesTest, SetUpPutsTheSecondSetAndItemsInTheWorld) {
  SetPosition(Main(0), 1.0f, 2.0f, 3.0f);
  R().station_stamp() = 77;
  SetTime(555555);
  Run(0xBEF80);
  const AngleSlotRecord r = R();
  std::vector<std::vector<u32>> in_world;
  for (const u32 h : Members(1, 0)) in_world.push_back({h, 1});
  in_world.push_back({u32{r.marker_handles()[0]}, 1});
  for (const u32 item : {0u, 2u, 6u}) in_world.push_back({u32{r.base_handles()[item]}, 1});
  for (const u32 item : {0u, 2u, 6u}) in_world.push_back({u32{r.plate_handles()[item]}, 1});
  EXPECT_EQ(InWorld(), in_world);
  std::vector<SceneCall> linked = {{"HandleSetLinkedValue", {table, Second(0), 0, 0x42480000}}};
  for (const u32 h : Members(1, 1))
    linked.push_back({"HandleSetLinkedValue", {table, h, 0, 0x3EB33333}});
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"), linked);
  std::vector<u32> resumed = Members(1, 1);
  resumed.push_back(r.marker_handles()[0]);
  EXPECT_EQ(HandlesOf("HandleResumeAnimation"), resumed);
  // The marker 6.0 below the centre.
  EXPECT_EQ(Position(r.marker_handles()[0]), (std::array<f32, 3>{1.0f, -4.0f, 3.0f}));
  for (u32 item = 0; item < 8; ++item) {
    EXPECT_EQ(r.activity()[item], item == 0 || item == 2 || item == 6 ? 1 : 0) << item;
  }
  EXPECT_EQ(r.phase_code(), 19);
  EXPECT_EQ(r.phase_stamp(), 555555u);
  EXPECT_EQ(r.station_stamp(), 0u);
}

TEST_F(GroupChallengeSequencesTest, RisingPlacesRaisesAndHolds) {
  // The centre at 0: h = 10 above the level height -8; a draw of 14 places a clone halfway.
  const AngleSlotRecord r = R();
  SetPosition(Second(0), 1.0f, 0.0f, 3.0f);
  ScriptRandom({14});
  Run(0xBEA9D);
  const std::vector<SceneCall> transforms = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(transforms.size(), 1u);
  EXPECT_EQ(Names({"HandleGetPosition", "HandleSetModelPosition", "HandleIsFlagSet"}),
            (std::vector<std::string>{"LevelObjectCloneById", "LevelObjectSetTransform",
                                      "SimBodyClearThunk", "SimBodyClearIfRunningThunk"}));
  EXPECT_EQ(CallsOf("LevelObjectCloneById")[0].words[1], u32{r.template_ids()[1]});
  const u32 v = transforms[0].words[2];
  EXPECT_EQ(env().Load<f32>(v + 4), -4.0f);  // 0 + (-8 - 0) x 0.5
  EXPECT_EQ(Position(Second(0))[1], 0.5f);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), Members(1, 0));
  EXPECT_EQ(r.phase_code(), static_cast<s32>(StateOf(0xBEA9D)));

  // Within the band above the level height the second placement puts one at it; exactly
  // at the rise height the set still rises; the items rise past their height with room.
  ClearLog();
  r.level_height() = 4.5f;
  r.station_height() = 3.0f;
  SetPosition(Second(0), 1.0f, -5.0f, 3.0f);
  ScriptRandom({0});
  Run(0xBEA9D);
  ASSERT_EQ(CallsOf("LevelObjectSetTransform").size(), 1u);
  EXPECT_EQ(env().Load<f32>(CallsOf("LevelObjectSetTransform")[0].words[2] + 4), 4.5f);
  ClearLog();
  SetPosition(Second(0), 1.0f, 5.0f, 3.0f);
  Run(0xBEA9D);
  EXPECT_EQ(Position(Second(0))[1], 5.5f);
  EXPECT_EQ(r.station_height(), 3.5f);
  EXPECT_EQ(CallsOf("AngleSlotRecordPlaceStations"),
            (std::vector<SceneCall>{
                {"AngleSlotRecordPlaceStations", {self, std::bit_cast<u32>(3.5f), 0}}}));
  // No room left below the item limit (4.0 - 3.95 is not above 0.1).
  ClearLog();
  r.station_height() = 3.95f;
  SetPosition(Second(0), 1.0f, 4.0f, 3.0f);
  Run(0xBEA9D);
  EXPECT_TRUE(CallsOf("AngleSlotRecordPlaceStations").empty());

  // Above the rise height: state 20, the stamp, members shown lit; the hold then waits.
  ClearLog();
  SetPosition(Second(0), 1.0f, 5.5f, 3.0f);
  SetTime(200000);
  Run(0xBEA9D);
  EXPECT_EQ(r.phase_code(), 20);
  EXPECT_EQ(r.phase_stamp(), 200000u);
  for (const u32 h : Members(1, 1)) EXPECT_EQ(Modes(h), 1u);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200000F});
  // The hold: 16000 ms or the trigger.
  for (const u32 since : {16000u, 16001u}) {
    ClearLog();
    SetTime(200000 + since);
    Run(0xBEDB4);
    EXPECT_EQ(HandlesOf("HandleSetAnimationModes").size(), since == 16000 ? 0u : 8u);
  }
  EXPECT_EQ(r.phase_code(), 21);
  for (const u32 h : Members(1, 1)) EXPECT_EQ(Modes(h), 4u);
  ClearLog();
  SetTime(200001);
  signalled = {Second(1)};
  Run(0xBEDB4);
  EXPECT_EQ(HandlesOf("HandleSetAnimationModes"), Members(1, 1));
}

TEST_F(GroupChallengeSequencesTest, EndOfCycleHandsBackToThePhase) {
  const AngleSlotRecord r = R();
  r.phase_stamp() = 100000;
  SetTime(126000);
  Run(0xBEE49);
  EXPECT_TRUE(InWorld().empty());
  SetTime(126001);
  SetPosition(Second(0), 7.0f, 8.0f, 9.0f);
  Run(0xBEE49);
  std::vector<std::vector<u32>> in_world;
  for (const u32 h : Members(1, 1)) in_world.push_back({h, 0});
  for (const u32 h : Members(0, 1)) in_world.push_back({h, 1});
  EXPECT_EQ(InWorld(), in_world);
  const u32 q = PositionOf(Second(0));
  for (const SceneCall& c : CallsOf("HandleSetModelPosition")) EXPECT_EQ(c.words[2], q);
  EXPECT_EQ(HandlesOf("HandleSetModelPosition"), Members(0, 1));
  EXPECT_EQ(CallsOf("AngleSlotRecordSetupStage").size(), 1u);
  EXPECT_EQ(r.state(), 2);
  EXPECT_EQ(r.phase_code(), 24);
  EXPECT_EQ(r.phase(), 3);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000012});
  EXPECT_EQ(r.phase_stamp(), 126001u);
}

TEST_F(GroupChallengeSequencesTest, ClosingCountsPlacesAndActs) {
  const AngleSlotRecord r = R();
  r.stage() = 6;
  camera_frame[6] = 33.0f;
  Actor().position()[0] = 100.0f;
  Actor().position()[1] = 200.0f;
  Actor().position()[2] = 300.0f;
  Actor().flags() = 0x40;
  Run(0xBE650);
  EXPECT_EQ(r.stage(), 7);
  EXPECT_TRUE(CallsOf("LevelObjectFindById").empty());
  // The camera event, once: the frame read before the shot record is taken.
  EXPECT_EQ(Only({"CameraGetFrame", "ShotAllocate", "BoxFromPoints", "ViewRecordB", "AddCameraZone",
                  "UpdateAudioState"}),
            (std::vector<std::string>{"CameraGetFrame", "ShotAllocate", "ViewRecordB",
                                      "AddCameraZone", "UpdateAudioState"}));
  EXPECT_EQ(CallsOf("UpdateAudioState")[0].words, std::vector<u32>{4});
  EXPECT_EQ(env()[kChallengeViewFlag], 1u);
  ASSERT_EQ(views.size(), 1u);
  const std::vector<u32>& d = views[0];
  EXPECT_EQ(d[0], 0x8FFFFFFu);
  EXPECT_EQ(d[1], 5u);
  for (u32 k = 2; k < 13; ++k) EXPECT_EQ(d[k], 0u) << k;
  EXPECT_EQ(d[13], 10000u);
  EXPECT_EQ(d[17], 1u);
  // The box around the player: 60 in x and z, 7 in y.
  const f32 box[] = {160.0f, 207.0f, 360.0f, 40.0f, 193.0f, 240.0f};
  for (u32 k = 0; k < 6; ++k) EXPECT_EQ(std::bit_cast<f32>(d[20 + k]), box[k]) << k;
  for (const u32 k : {28u, 33u, 38u}) EXPECT_EQ(std::bit_cast<f32>(d[k]), 1.0f) << k;
  EXPECT_EQ(d[31] & 0x20003u, 0x20003u);
  EXPECT_EQ(d[44], 0u);
  EXPECT_EQ(shots[0], (std::vector<u32>{1, std::bit_cast<u32>(27.0f), std::bit_cast<u32>(-5.0f),
                                        std::bit_cast<u32>(-1454.0f), std::bit_cast<u32>(33.0f),
                                        std::bit_cast<u32>(25.0f), std::bit_cast<u32>(180.0f),
                                        std::bit_cast<u32>(60.0f), 0, 0}));

  // The second frame: r = 8 places the template at the centre; no second event.
  ClearLog();
  Run(0xBE650);
  EXPECT_EQ(r.stage(), 8);
  EXPECT_EQ(Names({"HandleGetPosition"}),
            (std::vector<std::string>{"AngleSlotRecordGatherSlots", "LevelObjectFindById",
                                      "LevelObjectSetTransform", "SimBodyClearThunk"}));
  EXPECT_EQ(CallsOf("LevelObjectSetTransform")[0].words[2], PositionOf(Main(0)));
  // The player's action on the frame r becomes 150.
  r.stage() = 148;
  Run(0xBE650);
  EXPECT_TRUE(CallsOf("ApplyObjectAction").empty());
  Run(0xBE650);
  EXPECT_EQ(CallsOf("ApplyObjectAction"),
            (std::vector<SceneCall>{{"ApplyObjectAction", {actor, 17}}}));
  EXPECT_EQ(Actor().flags(), 0x41u);
  EXPECT_EQ(views.size(), 1u);
}

TEST_F(GroupChallengeSequencesTest, ClosingWithoutCameraOrShotRecord) {
  // The flag already set: no allocation, no camera calls, no audio state.
  env()[kChallengeViewFlag] = 1;
  Run(0xBE650);
  EXPECT_EQ(Names(), std::vector<std::string>{"AngleSlotRecordGatherSlots"});
  // No camera record: the same, the flag clear.
  env()[kChallengeViewFlag] = 0;
  RemoveCamera();
  ClearLog();
  Run(0xBE650);
  EXPECT_EQ(Names(), std::vector<std::string>{"AngleSlotRecordGatherSlots"});
  EXPECT_EQ(env()[kChallengeViewFlag], 0u);
}

TEST_F(GroupChallengeSequencesTest, ClosingRetriesARefusedShotRecord) {
  shot_refused = true;
  Run(0xBE650);
  EXPECT_EQ(Names(), (std::vector<std::string>{"AngleSlotRecordGatherSlots", "CameraGetFrame",
                                               "ShotAllocate"}));
  EXPECT_EQ(env()[kChallengeViewFlag], 0u);
  EXPECT_TRUE(views.empty());
  shot_refused = false;
  Run(0xBE650);
  EXPECT_EQ(views.size(), 1u);
  EXPECT_EQ(env()[kChallengeViewFlag], 1u);
  EXPECT_EQ(R().stage(), 2);
}

TEST_F(GroupChallengeSequencesTest, SequencesSkipWhatTheLevelLacks) {
  // No template level object: the rising sequence's placement and the closing sequence's
  // eighth frame place nothing.
  const AngleSlotRecord r = R();
  r.template_ids()[1] = 0x7FFFFFF;
  SetPosition(Second(0), 1.0f, 0.0f, 3.0f);
  ScriptRandom({14});
  Run(0xBEA9D);
  EXPECT_EQ(CallsOf("LevelObjectCloneById").size(), 1u);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());
  EXPECT_TRUE(CallsOf("SimBodyClearThunk").empty());
  EXPECT_EQ(Position(Second(0))[1], 0.5f);
  r.stage() = 7;
  env()[kChallengeViewFlag] = 1;
  Run(0xBE650);
  EXPECT_EQ(r.stage(), 8);
  EXPECT_TRUE(CallsOf("LevelObjectSetTransform").empty());

  // No centre object: the set-up leaves the marker where it is, the side test the speed.
  ClearLog();
  const u32 marker = r.marker_handles()[0];
  SetPosition(marker, 5.0f, 6.0f, 7.0f);
  r.handles_a()[0] = 0x2FFFFFE;
  Run(0xBEF80);
  EXPECT_TRUE(CallsOf("HandleSetModelPosition").empty());
  EXPECT_EQ(Position(marker), (std::array<f32, 3>{5.0f, 6.0f, 7.0f}));
  EXPECT_EQ(r.phase_code(), 19);
  r.spin_speed() = -0.2f;
  r.wave_stamp() = 100000;
  Run(0xBC747);
  EXPECT_EQ(r.spin_speed(), -0.2f);
  EXPECT_EQ(r.wave_stamp(), 100000u);
}

TEST_F(GroupChallengeSequencesTest, StepGroupChallengeRunsOneCycle) {
  // A table of our own: 23 sets up, 19 waits, 2 patterns, 3 waves, 8 forces down, 22
  // rises, 20 holds, 21 ends the cycle, 24 idles.
  std::vector<u32> words(23, 0xBF1B0);
  const auto at = [&](u32 state, u32 label) { words[state - 2] = label; };
  at(23, 0xBEF80);
  at(19, 0xBE9F1);
  at(2, 0xBC699);
  at(3, 0xBC747);
  at(8, 0xBE01C);
  at(22, 0xBEA9D);
  at(20, 0xBEDB4);
  at(21, 0xBEE49);
  for (u32 i = 0; i < words.size(); ++i)
    env().Store<u32>(kGroupChallengeBranchTable + 4 * i, words[i]);
  const AngleSlotRecord r = R();
  r.stage() = 1;
  r.phase_code() = 23;
  SetPosition(Second(0), 0.0f, 0.0f, 0.0f);
  u32 now = 100000;
  const auto at_time = [&](u32 ms) {
    now = ms;
    SetTime(ms);
    Frame();
  };
  at_time(now);
  EXPECT_EQ(r.phase_code(), 19);
  at_time(now + 1900);
  EXPECT_EQ(r.phase_code(), 19);
  at_time(now + 1);
  EXPECT_EQ(r.phase_code(), 2);
  at_time(now);
  EXPECT_EQ(r.phase_code(), 3);
  // Member 6 of the lit pair signals; the event comes more than 6000 ms after the pattern.
  signalled = {Main(6)};
  clip_clears_signal = true;
  at_time(now + 6000);
  EXPECT_EQ(r.phase_code(), 3);
  at_time(now + 1);
  EXPECT_EQ(r.phase_code(), 8);
  at_time(now + 20);
  EXPECT_EQ(r.phase_code(), 22);
  for (u32 frame = 0; frame < 12 && r.phase_code() == 22; ++frame) at_time(now + 20);
  EXPECT_EQ(r.phase_code(), 20);
  EXPECT_EQ(Position(Second(0))[1], 5.5f);
  signalled = {Second(1)};
  at_time(now + 20);
  EXPECT_EQ(r.phase_code(), 21);
  // Showing the set down started the trigger's clip; it signals again.
  signalled = {Second(1)};
  ClearLog();
  at_time(now + 20);
  EXPECT_EQ(r.state(), 2);
  EXPECT_EQ(r.phase_code(), 24);
  EXPECT_EQ(r.phase(), 3);
  EXPECT_EQ(Cues(), std::vector<u32>{0x2000012});
  ClearLog();
  at_time(now + 20);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv::game::group_challenge_sequences_test
