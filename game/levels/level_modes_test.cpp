// The lane levels' mode steps over frames: the two launch passes and the wait after them,
// the launch's and the drop's steps as signed bytes with the motion over the whole count,
// each mode's timeout, the drop at 50 and 51 ms, the rise and the sink to their clamps (a
// NaN clamping in neither), mode 2's slot and the mode advance, each with a level object
// missing.

#include "game/levels/level_modes.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/level_record_fixture.h"

namespace qv::game::level_modes_test {
namespace {

using testing::SceneCall;

class LevelModesTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    PlantDisplayTable();
    Env g = env();
    for (u32 m = 0; m < 3; ++m) {
      const u32 c = kLevelModeConstants + LevelModeConstants::kSize * m;
      g.Store<u32>(c, 100 + 10 * m);  // the wait
      g.Store<f32>(c + 16, 4.0f);     // the drop divisor
      g.Store<f32>(c + 20, 2.0f);     // the rise speed
      g.Store<f32>(c + 24, 3.0f);     // the sink speed
    }
    g[kGridPitchMargin] = 2.0f;
    g[kCameraOffsetDivisor] = 0.5f;
    g[kCameraTurnDivisor] = 1.0f;
    g[kMoverLowering] = 0.25f;
  }
  u32 Current() { return CurrentDisplayHandle(env(), Self()); }
  void Activate(u32 e, bool on) { env()[R().entry(e)].active() = on ? 1 : 0; }
  u32 Count(const char* name) const { return static_cast<u32>(CallsOf(name).size()); }
  // Each move of a level object: the object and the vector's three floats.
  std::vector<std::vector<u32>> Moves() const {
    std::vector<std::vector<u32>> moves;
    for (const SceneCall& c : CallsOf("LevelObjectMove")) {
      EXPECT_EQ(c.words[0], level_objects);
      moves.push_back({c.words[1], c.words[3], c.words[4], c.words[5]});
    }
    return moves;
  }
  void Run(u32 entry) {
    ClearLog();
    CallThiscall<void>(entry, record);
  }
};

TEST_F(LevelModesTest, LevelRunEntriesAndLaunchLaunchesTwiceThenWaitsForTheDisplayFlag) {
  Env g = env();
  for (u32 n = 1; n <= 2; ++n) {
    for (u32 k = 0; k < 15; ++k) g.Store<f32>(kLaunchTargets + 60 * n + 4 * k, 30.0f);
  }
  R().slot() = 3;
  // Pass 1 and pass 2 launch; while an entry is active only the entries are updated.
  for (u32 pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    Run(sym::game::LevelRunEntriesAndLaunch.address);
    EXPECT_EQ(R().launches(), pass);
    EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001F, 0}}}));
    Run(sym::game::LevelRunEntriesAndLaunch.address);
    EXPECT_EQ(Count("StageActorUpdateShot"), 5u);
    EXPECT_EQ(Count("PlaySoundCue"), 0u);
    for (u32 e = 0; e < 5; ++e) Activate(e, false);
  }
  // No third pass: the display object's flag switches to slot 0.
  Run(sym::game::LevelRunEntriesAndLaunch.address);
  EXPECT_EQ(R().launches(), 2u);
  EXPECT_TRUE(log == (std::vector<SceneCall>{{"HandleIsFlagSet", {table, 0x103}}}));
  flagged.insert(0x103);
  Run(sym::game::LevelRunEntriesAndLaunch.address);
  EXPECT_EQ(R().slot(), 0);
  EXPECT_EQ(Count("PlaySoundCue"), 0u);
}

TEST_F(LevelModesTest, LevelLaunchEntriesStoresStepCountsAsSignedBytes) {
  Env g = env();
  const LevelRecord r = R();
  for (u32 k = 0; k < 3; ++k) r.display_position()[k] = 1.0f;
  for (u32 i = 0; i < 16; ++i) g.Store<u32>(r.display_matrix() + 4 * i, 0x40 + i);
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(r.display_matrix() + 48 + 4 * k, Bits(1.0f));
  r.clock() = 777;
  // Launch 1 divides by 2 + 1: entry 0 is 5 away (1 step), entry 1 is 600 away (200 steps,
  // stored as -56), entry 2 is 8 away (2 steps), entry 3 is 2 away (within the first step);
  // entries 3 and 4 have no level object.
  const f32 targets[5][3] = {{4.0f, 5.0f, 1.0f},
                             {601.0f, 1.0f, 1.0f},
                             {1.0f, 1.0f, 9.0f},
                             {1.0f, 1.0f, 3.0f},
                             {1.0f, 4.0f, 1.0f}};
  for (u32 e = 0; e < 5; ++e) {
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(kLaunchTargets + 60 + 12 * e + 4 * k, targets[e][k]);
    g[r.entry(e)].id() = e < 3 ? 0x7100020 + e : 0x7100099;
    g[r.entry(e)].state() = 9;
  }
  for (u32 e = 0; e < 3; ++e) AddLevelObject(0x7100020 + e);
  CallThiscall<void>(sym::game::LevelLaunchEntries.address, record, 1u);
  const s8 steps[5] = {1, -56, 2, 0, 1};
  // The motion of a step: the whole way over the whole count, at least one. Read as a signed
  // byte, entry 1's 200 steps would give 600 / -56, about -10.7 in x, away from its point.
  const f32 per[5][3] = {{3.0f, 4.0f, 0.0f},
                         {3.0f, 0.0f, 0.0f},
                         {0.0f, 0.0f, 4.0f},
                         {0.0f, 0.0f, 2.0f},
                         {0.0f, 3.0f, 0.0f}};
  for (u32 e = 0; e < 5; ++e) {
    SCOPED_TRACE(e);
    const LevelEntry entry = g[r.entry(e)];
    EXPECT_EQ(entry.strength(), 100);
    EXPECT_EQ(entry.active(), 1u);
    EXPECT_EQ(entry.launched(), 777u);
    EXPECT_EQ(entry.state(), 0u);
    EXPECT_EQ(entry.steps(), steps[e]);
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(g.Load<u32>(entry.matrix() + 4 * i), g.Load<u32>(r.display_matrix() + 4 * i));
    }
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(entry.target()[k], targets[e][k]);
      EXPECT_FLOAT_EQ(entry.step()[k], per[e][k]);
    }
    EXPECT_EQ(entry.object() != 0, e < 3);
  }
  EXPECT_EQ(Count("LevelObjectCloneById"), 5u);
  EXPECT_EQ(Count("LevelObjectSetTransform"), 3u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 3u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x200001F, 0}}}));
}

TEST_F(LevelModesTest, LevelStepAfterTimeoutActsByModeAfterTheWaitAndTheFlag) {
  struct Case {
    s32 mode;
    u32 elapsed;
    bool flag;
    s32 slot;
  } cases[] = {{0, 100, true, 3}, {0, 101, false, 3}, {0, 101, true, 1}, {1, 111, true, 2},
               {2, 121, true, 2}, {2, 120, true, 3},  {3, 131, true, 3}};
  AddLevelObject(0x7100020);
  // Mode 3's wait word is the first of the display's starting positions.
  env().Store<u32>(kLevelModeConstants + 3 * LevelModeConstants::kSize, 130);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mode) + " " + ::testing::PrintToString(c.elapsed));
    const LevelRecord r = R();
    r.mode() = c.mode;
    r.slot() = 3;
    r.drop_ready() = 0;
    r.wait_ended() = 0;
    r.restart_object() = 0;
    r.stamp() = 1000;
    r.clock() = 1000 + c.elapsed;
    Activate(1, true);
    env()[r.entry(1)].launched() = 5;
    flagged.clear();
    if (c.flag) flagged.insert(Current());
    Run(sym::game::LevelStepAfterTimeout.address);
    const bool acts = c.flag && c.elapsed > 100 + 10 * static_cast<u32>(c.mode);
    EXPECT_EQ(r.drop_ready(), acts ? 1 : 0);
    EXPECT_EQ(r.slot(), c.slot);
    EXPECT_EQ(r.wait_ended(), acts && c.mode == 0 ? 1000 + c.elapsed : 0u);
    EXPECT_EQ(env()[r.entry(1)].launched(), acts && (c.mode == 1 || c.mode == 2) ? r.clock() : 5u);
    EXPECT_EQ(r.restart_object() != 0, acts && c.mode == 1);
    EXPECT_EQ(Count("SimBodyClearThunk"), acts && c.mode == 1 ? 1u : 0u);
  }
}

TEST_F(LevelModesTest, LevelStartDropWaitsMoreThan50MsAndDropsTowardTheActorsPoint) {
  Env g = env();
  const LevelRecord r = R();
  r.slot() = 3;
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(r.display_matrix() + 4 * i, static_cast<f32>(i));
  actor_point = std::array<f32, 3>{48.0f, 13.5f, 14.0f};
  AddObject(0x2B0);
  r.drop_handles()[0] = 0x2B0;
  r.drop_state() = 4;
  const u32 landing = AddLevelObject(0x710001F);
  // At 50 ms the drop does not start; the display's flag then switches to slot 0.
  r.wait_ended() = 1000;
  r.clock() = 1050;
  r.drop_ready() = 1;
  Run(sym::game::LevelStartDrop.address);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleIsFlagSet", {table, 0x103}}}));
  flagged.insert(0x103);
  Run(sym::game::LevelStartDrop.address);
  EXPECT_EQ(r.slot(), 0);
  r.slot() = 3;
  flagged.clear();
  r.clock() = 1051;
  Run(sym::game::LevelStartDrop.address);
  // The drop matrix copies the display, lowered by 0.5 (position 12, 13, 14 -> y 12.5); the
  // point lies (36, 1, 0) away: 9 steps of 4 and 1 / 9.
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(g.Load<f32>(r.drop_matrix() + 4 * i), i == 13 ? 12.5f : static_cast<f32>(i)) << i;
  }
  EXPECT_EQ(r.drop_target()[0], 48.0f);
  EXPECT_EQ(r.drop_target()[1], 13.5f);
  EXPECT_EQ(r.drop_steps(), 9);
  EXPECT_FLOAT_EQ(r.drop_velocity()[0], 4.0f);
  EXPECT_FLOAT_EQ(r.drop_velocity()[1], 1.0f / 9.0f);
  EXPECT_EQ(r.drop_velocity()[2], 0.0f);
  EXPECT_EQ(r.drop_active(), 1);
  EXPECT_EQ(r.drop_state(), 0);
  EXPECT_EQ(r.drop_ready(), 0);
  const u32 at = r.drop_position().Address();
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"GetPlayerNodePosition", "HandleSetMatrix", "PlaySoundCue",
                                      "UpdateAudioState", "HandleSetInWorld", "LevelObjectFindById",
                                      "LevelObjectSetTransform", "SimBodyClearThunk",
                                      "SimBodyClearIfRunningThunk"}));
  // The matrix goes to the handle of the state before the drop (4: past the two handles).
  EXPECT_EQ(CallsOf("HandleSetMatrix")[0].words[1], g.Load<u32>(record + 640 + 16));
  EXPECT_EQ(CallsOf("HandleSetInWorld")[0], (SceneCall{"HandleSetInWorld", {table, 0x2B0, 1, 0}}));
  EXPECT_EQ(CallsOf("PlaySoundCue")[0].words, (std::vector<u32>{0x200001E, 0}));
  EXPECT_EQ(CallsOf("UpdateAudioState")[0].words, (std::vector<u32>{29}));
  EXPECT_EQ(CallsOf("SimBodyClearIfRunningThunk")[0].words, (std::vector<u32>{landing, 1}));
  EXPECT_EQ(CallsOf("LevelObjectSetTransform")[0].words[2], at);
  // No point for the actor: nothing after the query. A level without the landing object:
  // nothing after the search.
  r.drop_ready() = 1;
  actor_point.reset();
  Run(sym::game::LevelStartDrop.address);
  EXPECT_EQ(Names(), (std::vector<std::string>{"GetPlayerNodePosition"}));
  EXPECT_EQ(r.drop_ready(), 1);
}

TEST_F(LevelModesTest, LevelStartDropReachesAPointWithinOneStepOrABytesWorthAway) {
  Env g = env();
  const LevelRecord r = R();
  for (u32 i = 0; i < 16; ++i) g.Store<f32>(r.display_matrix() + 4 * i, 0.0f);
  AddObject(0x2B0);
  r.drop_handles()[0] = 0x2B0;
  AddLevelObject(0x710001F);
  struct Case {
    f32 away;  // in steps of 4, down and aside as (3, -4, 0) / 5
    s8 byte;
    f32 whole;
  };
  // Read as a signed byte, 200 steps would give the velocity 2.4 x 200 / -56, about -8.6 in
  // x, and +11.4 in y: the drop would fly up and away from its point.
  for (const Case& c : {Case{0.5f, 0, 1.0f}, Case{200.0f, -56, 200.0f}}) {
    SCOPED_TRACE(c.away);
    r.wait_ended() = 1000;
    r.clock() = 1051;
    r.drop_ready() = 1;
    // From (0, -0.5, 0), the drop matrix lowered by 0.5.
    actor_point = std::array<f32, 3>{2.4f * c.away, -0.5f - 3.2f * c.away, 0.0f};
    Run(sym::game::LevelStartDrop.address);
    EXPECT_EQ(r.drop_steps(), c.byte);
    EXPECT_NEAR(r.drop_velocity()[0], 2.4f * c.away / c.whole, 1e-4f);
    EXPECT_NEAR(r.drop_velocity()[1], -3.2f * c.away / c.whole, 1e-4f);
    EXPECT_EQ(r.drop_velocity()[2], 0.0f);
  }
}

TEST_F(LevelModesTest, LevelStartDropWithoutTheLandingObjectStopsAfterTheSearch) {
  R().clock() = 100;
  R().drop_ready() = 1;
  actor_point = std::array<f32, 3>{1.0f, 2.0f, 3.0f};
  Run(sym::game::LevelStartDrop.address);
  EXPECT_EQ(Names().back(), "LevelObjectFindById");
}

// Mode 1 rises 2 a frame (speed 2 over a 1000 ms frame and a divisor of 1000) from 15 to
// the mode's height 22, exactly, then resets and shows slot 0.
TEST_F(LevelModesTest, LevelRiseToModeHeightStopsExactlyAtTheModeHeight) {
  const LevelRecord r = R();
  r.mode() = 1;
  r.stage() = 13;
  r.slot() = 6;
  r.camera_step() = 4;
  const u32 mover = AddLevelObject(0x7100025);
  r.mover_object() = mover;
  r.display_position()[1] = 15.0f;
  Actor().marker() = 0;
  const f32 seen[] = {17.0f, 19.0f, 21.0f};
  for (u32 frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    SetClock(1000 * (frame + 1), 1000 * frame);
    Run(sym::game::LevelRiseToModeHeight.address);
    if (frame < 3) {
      EXPECT_EQ(r.display_position()[1], seen[frame]);
      EXPECT_EQ(Moves(),
                (std::vector<std::vector<u32>>{{mover, Bits(0.0f), Bits(2.0f), Bits(0.0f)}}));
      EXPECT_EQ(r.slot(), 6);
    }
  }
  EXPECT_EQ(r.display_position()[1], Height(1));
  EXPECT_EQ(r.slot(), 0);
  EXPECT_EQ(r.mover_object(), 0u);
  EXPECT_EQ(r.camera_step(), 0);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {mover}}}));
  EXPECT_EQ(Count("LevelResetLanes"), 1u);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  EXPECT_EQ(Count("LevelObjectCloneById"), 0u) << "mode 1";
}

TEST_F(LevelModesTest, LevelRiseToModeHeightInModes2And3AndWithANaN) {
  const LevelRecord r = R();
  AddLevelObject(0x7100020);
  // Mode 2 arrives (speed 2 from 41 past 42) and renames the entries.
  r.mode() = 2;
  r.display_position()[1] = 41.0f;
  Actor().marker() = 5;
  SetClock(2000, 1000);
  Run(sym::game::LevelRiseToModeHeight.address);
  EXPECT_EQ(Count("LevelObjectMove"), 0u) << "no mover";
  EXPECT_EQ(env()[r.entry(0)].id(), 0x7100020u);
  for (u32 e = 1; e < 5; ++e) EXPECT_EQ(env()[r.entry(e)].id(), 0x7100001u);
  EXPECT_NE(r.restart_object(), 0u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 1u);
  EXPECT_EQ(Actor().marker(), 5);
  // Mode 3 lands the actor and restarts the kept object.
  const u32 kept = r.restart_object();
  r.mode() = 3;
  Actor().flags() = 0x10;
  Run(sym::game::LevelRiseToModeHeight.address);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ApplyObjectAction", {actor, 17}},
                                         {"SimBodyRestartThunk", {kept}}}));
  EXPECT_EQ(Actor().flags(), 0x11u);
  EXPECT_EQ(r.slot(), 10);
  EXPECT_EQ(r.restart_object(), 0u);
  // A NaN height never clamps.
  r.mode() = 0;
  r.slot() = 6;
  r.display_position()[1] = std::numeric_limits<f32>::quiet_NaN();
  Run(sym::game::LevelRiseToModeHeight.address);
  EXPECT_TRUE(std::isnan(f32{r.display_position()[1]}));
  EXPECT_EQ(r.slot(), 6);
}

// The sink goes 3 a frame from mode 1's height down to mode 0's height less 1 (1.0) and
// parks in slot 4; from mode 3 on it only parks.
TEST_F(LevelModesTest, LevelSinkToPreviousModeClampsBelowThePreviousHeight) {
  const LevelRecord r = R();
  r.mode() = 3;
  r.slot() = 6;
  Run(sym::game::LevelSinkToPreviousMode.address);
  EXPECT_EQ(r.slot(), 4);
  EXPECT_EQ(Count("LevelObjectMove"), 0u);
  r.mode() = 1;
  r.slot() = 6;
  r.display_position()[1] = 8.0f;
  const u32 mover = AddLevelObject(0x7100025);
  r.mover_object() = mover;
  SetClock(1000, 0);
  Run(sym::game::LevelSinkToPreviousMode.address);
  EXPECT_EQ(r.display_position()[1], 5.0f);
  EXPECT_EQ(Moves(), (std::vector<std::vector<u32>>{{mover, Bits(0.0f), Bits(-3.0f), Bits(0.0f)}}));
  EXPECT_EQ(r.slot(), 6);
  Run(sym::game::LevelSinkToPreviousMode.address);
  EXPECT_EQ(r.display_position()[1], 2.0f);
  EXPECT_EQ(r.slot(), 6) << "not above 1.0 yet";
  Run(sym::game::LevelSinkToPreviousMode.address);
  EXPECT_EQ(r.display_position()[1], Height(0) - 1.0f);
  EXPECT_EQ(r.slot(), 4);
  r.slot() = 6;
  r.display_position()[1] = std::numeric_limits<f32>::quiet_NaN();
  Run(sym::game::LevelSinkToPreviousMode.address);
  EXPECT_EQ(r.slot(), 6);
}

TEST_F(LevelModesTest, LevelCheckModeTwoSlotParksOnTheModeTwoObjectsFlag) {
  const LevelRecord r = R();
  r.slot() = 3;
  flagged.insert(0x123);
  r.mode() = 1;
  Run(sym::game::LevelCheckModeTwoSlot.address);
  EXPECT_TRUE(log.empty());
  r.mode() = 2;
  Run(sym::game::LevelCheckModeTwoSlot.address);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleIsFlagSet", {table, 0x123}},
                                         {"HandleSetInWorld", {table, 0x123, 0, 0}},
                                         {"StageActorSetSequence", {record, 5}}}));
  EXPECT_EQ(r.slot(), 10);
}

TEST_F(LevelModesTest, LevelAdvanceModeEndsOnVariant2AndAdvancesModes0And1) {
  const LevelRecord r = R();
  r.slot() = 3;
  r.finale_objects()[1] = 0x4440;
  r.finale_objects()[3] = 0x4450;
  for (u32 k = 0; k < 3; ++k) r.display_position()[k] = 2.0f * static_cast<f32>(k + 1);
  AddLevelObject(0x7100024);
  // Mode 2 with another variant, and mode 3: nothing beyond the flag queries.
  for (const s32 mode : {2, 3}) {
    r.mode() = mode;
    r.variant() = 0;
    flagged = {Current()};
    Run(sym::game::LevelAdvanceMode.address);
    EXPECT_EQ(Names(), std::vector<std::string>{}) << mode;
    EXPECT_EQ(r.mode(), mode);
  }
  // Variant 2 with the flag: the end.
  r.mode() = 2;
  r.variant() = 2;
  flagged = {Current()};
  Run(sym::game::LevelAdvanceMode.address);
  EXPECT_EQ(r.slot(), 8);
  EXPECT_NE(r.stage_object(), 0u);
  EXPECT_EQ(CallsOf("SimBodyRestartThunk").size(), 2u);
  EXPECT_EQ(CallsOf("PlaySoundCue")[0].words, (std::vector<u32>{0x200001B, 0}));
  EXPECT_EQ(CallsOf("UpdateAudioState")[0].words, (std::vector<u32>{30}));
  EXPECT_EQ(log.back(), (SceneCall{"StopSoundHandle", {0x335960, 0}}));
  EXPECT_EQ(r.mode(), 2);
  // Mode 0 with the mover missing from the level: its 0 kept and no body calls.
  r.mode() = 0;
  r.variant() = 0;
  r.slot() = 3;
  flagged = {Current()};
  Run(sym::game::LevelAdvanceMode.address);
  EXPECT_EQ(r.mode(), 1);
  EXPECT_EQ(r.slot(), 5);
  EXPECT_EQ(r.mover_object(), 0u);
  EXPECT_EQ(CallsOf("PlaySoundCue")[0].words, (std::vector<u32>{0x2000019, 0}));
  EXPECT_EQ(Names().back(), "LevelObjectFindById");
  // Mode 1 with the flag: slot 5 shows mode 2's object, cue 0x200001A, the mover placed 0.25
  // below the display.
  r.slot() = 3;
  flagged = {Current()};
  const u32 mover = AddLevelObject(0x7100025);
  Run(sym::game::LevelAdvanceMode.address);
  EXPECT_EQ(r.mode(), 2);
  EXPECT_EQ(r.slot(), 5);
  EXPECT_EQ(r.mover_object(), mover);
  EXPECT_EQ(CallsOf("PlaySoundCue")[0].words, (std::vector<u32>{0x200001A, 0}));
  const auto placed = CallsOf("LevelObjectSetTransform");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(std::vector<u32>(placed[0].words.begin() + 3, placed[0].words.end()),
            (std::vector<u32>{Bits(2.0f), Bits(3.75f), Bits(6.0f)}));
  EXPECT_EQ(CallsOf("SimBodyZeroVectorThunk").size(), 1u);
  EXPECT_EQ(CallsOf("SetMember106Thunk")[0].words, (std::vector<u32>{mover, 1}));
  EXPECT_EQ(log.back(), (SceneCall{"SimBodyClearThunk", {mover}}));
}

// The end's object and the restart object of modes 1 and 2 missing from the level: their 0
// is kept and no body or transform call follows.
TEST_F(LevelModesTest, LevelObjectsMissingFromTheLevelGetNoBodyCalls) {
  const LevelRecord r = R();
  r.slot() = 3;
  r.mode() = 2;
  r.variant() = 2;
  flagged = {Current()};
  Run(sym::game::LevelAdvanceMode.address);
  EXPECT_EQ(r.stage_object(), 0u);
  EXPECT_EQ(Count("LevelObjectSetTransform"), 0u);
  EXPECT_EQ(Count("LevelObjectCloneById"), 1u);
  r.mode() = 1;
  r.slot() = 3;
  r.stamp() = 0;
  r.clock() = 1000;
  r.restart_object() = 0x999;
  flagged = {Current()};
  Run(sym::game::LevelStepAfterTimeout.address);
  EXPECT_EQ(r.restart_object(), 0u);
  EXPECT_EQ(r.slot(), 2);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
  r.mode() = 2;
  r.display_position()[1] = 50.0f;
  Run(sym::game::LevelRiseToModeHeight.address);
  EXPECT_EQ(r.slot(), 0) << "arrived";
  EXPECT_EQ(Count("LevelObjectCloneById"), 1u);
  EXPECT_EQ(Count("SimBodyClearThunk"), 0u);
}

}  // namespace
}  // namespace qv::game::level_modes_test
