// The angle-slot level's stations: the station machine over frames (the blink counter
// across stations, the waits, a stamp in the future, the resolution and the stage step), the
// phase machine (the fall with its 5000 ms extension, the lowering to its floor, the raise
// and the smallest station stood on, the idle and arming waits), the plate machine over the
// actor's steps on and off, and the placement of the stations.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/angle_slot_fixture.h"

namespace qv::game::angle_slot_stations_test {
namespace {

using testing::SceneCall;

// Parks the phase machine in idle phase 4, so a test sees the station machine alone unless it sets
// another phase. The clock stands at 100000 until a test moves it, so a stamp of 100000 - n means
// n ms have passed.
class AngleSlotStationsTest : public testing::AngleSlotFixture {
 protected:
  void SetUp() override {
    AngleSlotFixture::SetUp();
    // Phases 0 and 5 watch the fall, 1 raises, 2 waits for arming, 3 lowers, 4 idles.
    PlantJumpTableAt(kStationPhaseTable, {0xC0587, 0xC06D5, 0xC07BD, 0xC063B, 0xC07FA, 0xC0587});
    SetTime(100000);
    R().phase() = 4;
  }
  // Calls by guest address, so the registered entry is tested along with the function.
  void Step() { CallThiscall<void>(sym::game::AngleSlotRecordStepStations.address, self); }
  bool Shown(u32 handle) { return ObjectOf(handle).in_world() != 0; }
};

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsStartsAndBlinksTheStation) {
  const AngleSlotRecord r = R();
  r.station() = 2;
  r.station_state() = 1;
  Step();
  EXPECT_EQ(r.station_state(), 2);
  EXPECT_EQ(r.station_stamp(), 100000u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000014, 0}}}));

  // The counter goes on across frames and stations; visible while it is 0 to 2 modulo 6
  // (signed, so negative values show).
  const u32 marker2 = r.marker_handles()[2];
  const u32 marker5 = r.marker_handles()[5];
  env()[kAngleSlotBlinkCounter] = -2;
  // The counter runs from -2 to 6: -2 to 2 show, 3 to 5 hide, and 6 shows again.
  const std::vector<bool> shown = {true, true, true, true, true, false, false, false, true};
  for (u32 frame = 0; frame < shown.size(); ++frame) {
    // Changing the station in mid-cycle must not restart the cycle.
    if (frame == 4) r.station() = 5;
    // The last frame is at 100800, far below the resolve wait, so the state stays 2 throughout.
    SetTime(100000 + 100 * frame);
    Step();
    EXPECT_EQ(Shown(frame < 4 ? marker2 : marker5), shown[frame]) << frame;
    EXPECT_EQ(r.station_state(), 2);
  }
  EXPECT_EQ(env()[kAngleSlotBlinkCounter], 7);

  // In phase 3 a blink within 1799 ms returns the station to idle.
  r.phase() = 3;
  // Sends every phase to the idle handler. Otherwise phase 3 would also lower the stations in the
  // same step.
  PlantJumpTableAt(kStationPhaseTable, {0xC07FA, 0xC07FA, 0xC07FA, 0xC07FA, 0xC07FA, 0xC07FA});
  r.station_stamp() = 100000;
  // Exactly 1799 ms after the stamp, the last time that still returns to idle; the step at 1800
  // below must go on blinking.
  SetTime(101799);
  Step();
  EXPECT_EQ(r.station_state(), 0);
  r.station_state() = 2;
  SetTime(101800);
  Step();
  EXPECT_EQ(r.station_state(), 2);
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsResolvesAfter3001Ms) {
  const AngleSlotRecord r = R();
  r.station() = 3;
  r.station_state() = 2;
  r.activity()[3] = 1;
  // A second active station, to show that resolving station 3 shows the markers of all active
  // ones.
  r.activity()[6] = 1;
  r.stage() = 0;
  // Halfway between plate and main object lies (5, 10) in x and z. The plate's height of 4 must
  // leave no trace in the result: y comes from -3 plus a rise of 1.5.
  SetPosition(r.plate_handles()[3], 10.0f, 4.0f, 20.0f);
  SetPosition(r.handles_a()[0], 0.0f, 0.0f, 0.0f);
  struct Case {
    u32 stamp;
    bool resolved;
  };
  // 3000 ms keeps blinking, 3001 resolves, and a stamp in the future resolves at once.
  for (const Case& c : std::vector<Case>{{97000, false}, {96999, true}, {100005, true}}) {
    // A resolved case leaves state 3 and activity 2, so both are set back. The log is cleared as
    // well, and the checks after the loop see only the last case's calls.
    r.station_state() = 2;
    r.activity()[3] = 1;
    r.station_stamp() = c.stamp;
    ClearLog();
    Step();
    EXPECT_EQ(r.station_state(), c.resolved ? 3 : 2) << c.stamp;
  }
  EXPECT_EQ(r.activity()[3], 2);
  EXPECT_EQ(r.phase_code(), 17);
  EXPECT_EQ(r.station_stamp(), 100000u);
  EXPECT_EQ(r.body_position()[0], 5.0f);
  EXPECT_EQ(r.body_position()[1], -1.5f);
  EXPECT_EQ(r.body_position()[2], 10.0f);
  for (const u32 s : {3u, 6u}) {
    EXPECT_TRUE(Shown(r.marker_handles()[s]));
    EXPECT_EQ(NodeWord(r.marker_ids()[s], 224), 1u);
  }
  // The third word is the address of the body position inside the record, not of a copy.
  EXPECT_EQ(
      CallsOf("LevelObjectSetTransform"),
      (std::vector<SceneCall>{{"LevelObjectSetTransform", {level_objects, body, self + 588}}}));
  EXPECT_EQ(CallsOf("SimBodyClearThunk"), (std::vector<SceneCall>{{"SimBodyClearThunk", {body}}}));
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
            (std::vector<SceneCall>{
                {"HandleSetLinkedValue", {table, 0x20000CA, 0, std::bit_cast<u32>(200.0f)}}}));
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000015, 0}},
                                                             {"PlaySoundCue", {0x2000016, 0}}}));
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {3}}}));
  // The last stage gives the other cue.
  r.stage() = 3;
  r.station_state() = 2;
  // A stamp of 0 means 100000 ms have passed, well over the wait.
  r.station_stamp() = 0;
  ClearLog();
  Step();
  // The resolved cue is played first, so the stage cue is the second call.
  EXPECT_EQ(CallsOf("PlaySoundCue")[1], (SceneCall{"PlaySoundCue", {0x2000017, 0}}));
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsLowersThenStepsTheStage) {
  const AngleSlotRecord r = R();
  r.station_state() = 3;
  // Activity 2 is what a resolution leaves behind; such a station must still sink with the rest.
  r.activity()[1] = 2;
  // One millisecond short of the wait: the stations sink by 1 but the stage stays.
  r.station_stamp() = 100000 - 4300;
  r.station_height() = -30.0f;
  Step();
  EXPECT_EQ(r.station_height(), -31.0f);
  EXPECT_EQ(r.station_state(), 3);
  EXPECT_FALSE(Shown(r.marker_handles()[1]));
  EXPECT_EQ(Position(r.base_handles()[1])[1], -31.0f);
  EXPECT_TRUE(CallsOf("StopAllRumble").empty());
  r.station_stamp() = 100000 - 4301;
  ClearLog();
  Step();
  EXPECT_EQ(r.stage(), 1);
  EXPECT_EQ(r.station_state(), 4);
  EXPECT_EQ(CallsOf("StopAllRumble").size(), 1u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {body}}}));
  const std::vector<SceneCall> parts = CallsOf("ModelTreeForAllParts");
  // Nine objects with two handles each.
  ASSERT_EQ(parts.size(), 18u);
  // Calls alternate between the two handle lists, so the second call is for the first object's b
  // handle. Its value is the one for stage 1, which shows that the stage was stepped first.
  EXPECT_EQ(
      parts[1],
      (SceneCall{"ModelTreeForAllParts",
                 {World().model_trees().Get().address, u32{r.handles_b()[0]} + 1, 0x1000005}}));
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsClearsAndRewritesTheBases) {
  const AngleSlotRecord r = R();
  struct Case {
    s32 stage;
    u32 base0;
    u32 id0;
    s32 code;
  };
  // The order matters: stage 3 writes no bases, so it must still hold those of stage 2 from the
  // case before.
  for (const Case& c : std::vector<Case>{{1, 0x200017C, 0x40000D8, 12},
                                         {2, 0x200018C, 0x40000E1, 12},
                                         {3, 0x200018C, 0x40000E1, 18}}) {
    r.station_state() = 4;
    r.stage() = c.stage;
    r.activity()[4] = 2;
    // A value the clock cannot give, so it shows whether the stamp was rewritten.
    r.phase_stamp() = 5;
    ClearLog();
    Step();
    EXPECT_EQ(r.station_state(), 0);
    EXPECT_EQ(r.station_height(), -40.0f);
    EXPECT_EQ(r.activity()[4], 0);
    EXPECT_EQ(r.base_handles()[0], c.base0) << c.stage;
    EXPECT_EQ(r.base_handles()[7], c.base0 + 14);
    EXPECT_EQ(r.base_ids()[7], c.id0 + 7);
    EXPECT_EQ(r.phase_code(), c.code);
    // Gives 13, 16 and 19 for stages 1 to 3.
    EXPECT_EQ(CallsOf("HandleSetLinkedValue").back().words[3],
              std::bit_cast<u32>(static_cast<f32>(3 * c.stage + 10)));
    EXPECT_EQ(r.phase_stamp(), c.stage == 3 ? 100000u : 5u);
    EXPECT_EQ(CallsOf("SetFlagGroup").size(), c.stage == 3 ? 1u : 0u);
  }
  // The log is cleared for each case, so this is the call of stage 3.
  EXPECT_EQ(CallsOf("SetFlagGroup")[0], (SceneCall{"SetFlagGroup", {actor, 0, 1}}));
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsWatchesTheFall) {
  const AngleSlotRecord r = R();
  r.phase() = 0;
  // One below the fall height; -50 itself, tried at the end, does not count.
  Actor().position()[2] = -51.0f;
  Step();
  EXPECT_EQ(r.phase(), 5);
  EXPECT_EQ(r.phase_stamp(), 100000u);
  EXPECT_EQ(r.phase_code(), 24);
  // Each frame the actor stays below, the phase stamp moves 5000 ms on.
  Step();
  Step();
  EXPECT_EQ(r.phase_stamp(), 110000u);
  // Slot 1 holding the handle B gives code 23; an active station keeps the code.
  r.handles_a()[1] = 0x200013C;
  Step();
  EXPECT_EQ(r.phase_code(), 23);
  // A code the fall handler never writes, so finding it afterwards means neither branch ran.
  r.phase_code() = 7;
  r.handles_a()[1] = 0x2000202;
  // The station machine has no case for 9 and leaves it, but being nonzero it blocks code 24.
  r.station_state() = 9;
  Step();
  EXPECT_EQ(r.phase_code(), 7);
  Actor().position()[2] = -50.0f;
  const u32 stamp = r.phase_stamp();
  Step();
  EXPECT_EQ(r.phase_stamp(), stamp);
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsLowersToTheFloor) {
  const AngleSlotRecord r = R();
  r.phase() = 3;
  r.phase_code() = 13;
  r.station_height() = -39.0f;
  // Until the floor is reached only active stations move, so one has to be active for its base to
  // follow.
  r.activity()[0] = 1;
  Step();
  EXPECT_EQ(r.station_height(), -39.5f);
  EXPECT_EQ(r.phase(), 3);
  EXPECT_EQ(Position(r.base_handles()[0])[1], -39.5f);
  // From -39.5 to -40, where the tolerance test ends the lowering.
  Step();
  EXPECT_EQ(r.phase(), 5);
  EXPECT_EQ(r.phase_code(), 24);
  EXPECT_EQ(r.phase_stamp(), 100000u);
  EXPECT_EQ(r.activity()[0], 0) << "the floor's placement takes every station out";
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsRaisesAndFindsTheSmallestStation) {
  const AngleSlotRecord r = R();
  r.phase() = 1;
  r.phase_stamp() = 100000;
  r.station_height() = 3.0f;
  r.activity()[2] = 1;
  r.activity()[5] = 1;
  // Station 5 gets the same plate id as station 2, so two stations match the actor and the lower
  // index must win.
  r.plate_ids()[5] = 0x4000502;
  Actor().id() = 0x4000502;
  Step();
  EXPECT_EQ(r.station_height(), 3.5f);
  EXPECT_EQ(r.station_state(), 0);
  // The first of these two steps goes from 3.5 to 4. Only the second finds the height reached and
  // searches for a station.
  Step();
  Step();
  EXPECT_EQ(r.station_height(), 4.0f) << "within the tolerance the raising stops";
  // Still 1, because the station machine ran before the search in that step.
  EXPECT_EQ(r.station_state(), 1);
  EXPECT_EQ(r.station(), 2);
  // Idle over 18000 ms without an active station lowers again, unless the code is 18.
  r.station_state() = 0;
  // With no active station the search finds nothing and cannot set a state that would stop the
  // idle check.
  r.activity()[2] = 0;
  r.activity()[5] = 0;
  // The wait has to be exceeded, so exactly 18000 ms keeps phase 1.
  r.phase_stamp() = 100000 - 18000;
  Step();
  EXPECT_EQ(r.phase(), 1);
  r.phase_stamp() = 100000 - 18001;
  r.phase_code() = 18;
  Step();
  EXPECT_EQ(r.phase(), 1);
  r.phase_code() = 0;
  Step();
  EXPECT_EQ(r.phase(), 3);
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsWaitsForArming) {
  const AngleSlotRecord r = R();
  r.phase() = 2;
  r.stage() = 1;
  // Stage 1 waits 20000 + 1000 ms, and reaching that is not yet enough.
  r.phase_stamp() = 100000 - 21000;
  Step();
  EXPECT_EQ(r.phase(), 2);
  r.phase_stamp() = 100000 - 21001;
  Step();
  EXPECT_EQ(r.phase(), 4);
  EXPECT_EQ(r.phase_stamp(), 100000u);
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordStepStationsPressesAndReleasesThePlate) {
  const AngleSlotRecord r = R();
  r.phase() = 1;
  // A fresh stamp and a height already at its target keep the raise handler from changing the
  // phase or the plate.
  r.phase_stamp() = 100000;
  r.station_height() = 4.0f;
  r.station() = 6;
  // The plate's values by their handler: 0 waits for the actor, 2 presses, 3 waits for the
  // actor to leave, 1 releases.
  PlantJumpTableAt(kPlateStateTable, {0xC0873, 0xC0975, 0xC08DB, 0xC0A0C});
  const u32 plate = r.plate_handles()[6];
  SetPosition(plate, 10.0f, 1.0f, 10.0f);
  // A marked word in the plate's frame; the last check finds it in the plate's node, which shows
  // that the matrix was copied.
  env().Store<f32>(FrameOf(plate) + 16, 9.0f);
  struct Move {
    f32 x;
    s32 before, after;
    f32 y;
  };
  // On the plate (within 4 of it in x and z), pressed, held, off, released.
  for (const Move& f : std::vector<Move>{{20.0f, 0, 0, 1.0f},
                                         {13.0f, 0, 2, 1.0f},
                                         {13.0f, 2, 3, 0.75f},
                                         {13.0f, 3, 3, 0.75f},
                                         {14.0f, 3, 1, 0.75f},
                                         {14.0f, 1, 0, 1.0f},
                                         {14.0f, 7, 0, 1.0f}}) {
    Actor().position()[0] = f.x;
    Actor().position()[2] = 10.0f;
    r.plate_state() = f.before;
    Step();
    EXPECT_EQ(r.plate_state(), f.after) << f.x << " " << f.before;
    EXPECT_EQ(Position(plate)[1], f.y) << f.before;
  }
  EXPECT_EQ(NodeWord(r.plate_ids()[6], 80), std::bit_cast<u32>(9.0f));
}

TEST_F(AngleSlotStationsTest, AngleSlotRecordPlaceStationsWithAllMovesAndHidesEveryStation) {
  const AngleSlotRecord r = R();
  for (u32 s = 0; s < 8; ++s) {
    // Only station 3 is active, so the first call may move no other station.
    r.activity()[s] = s == 3 ? 1 : 0;
    SetPosition(r.base_handles()[s], 1.0f, 50.0f, 2.0f);
    SetPosition(r.plate_handles()[s], 1.0f, 50.0f, 2.0f);
    SetPosition(r.marker_handles()[s], 1.0f, 50.0f, 2.0f);
  }
  CallThiscall<void>(sym::game::AngleSlotRecordPlaceStations.address, self, -10.0f, 0u);
  EXPECT_EQ(Position(r.base_handles()[3]), (std::array<f32, 3>{1.0f, -10.0f, 2.0f}));
  EXPECT_EQ(Position(r.plate_handles()[3])[1], -9.0f);
  EXPECT_EQ(Position(r.marker_handles()[3])[1], -12.0f);
  EXPECT_EQ(Position(r.base_handles()[4])[1], 50.0f) << "an inactive station stays";
  EXPECT_EQ(r.station_height(), -10.0f);
  // The first call left seven stations at 50, so finding all of them at -20 shows that inactive
  // ones were moved as well.
  CallThiscall<void>(sym::game::AngleSlotRecordPlaceStations.address, self, -20.0f, 1u);
  for (u32 s = 0; s < 8; ++s) {
    EXPECT_EQ(Position(r.base_handles()[s])[1], -20.0f) << s;
    EXPECT_FALSE(Shown(r.base_handles()[s]));
    EXPECT_FALSE(Shown(r.plate_handles()[s]));
    EXPECT_FALSE(Shown(r.marker_handles()[s]));
    EXPECT_EQ(r.activity()[s], 0);
    EXPECT_EQ(NodeWord(r.base_ids()[s], 80),
              env().Load<u32>(FrameOf(r.base_handles()[s]) + Frame::kModelling));
  }
  // One for each station, all from the second call; placing without all resumes nothing.
  EXPECT_EQ(CallsOf("HandleResumeAnimation").size(), 8u);
}

}  // namespace
}  // namespace qv::game::angle_slot_stations_test
