// The angle-slot level's stage set-up (the start angle's band, the heights, the last stage,
// the phase code that keeps the heights), the turn of the ring over the frame time, the
// reference test on the truncated angle and the arming of free stations (none left, fewer
// than the stages, the interpolated markers under both precision settings), the reference
// angles themselves and the gathering of the slots.

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/angle_slot_fixture.h"

namespace qv::game::angle_slot_stage_test {
namespace {

using testing::SceneCall;

// Bits 8 and 9 of the x87 control word set the precision: 0 rounds results to 24 significant bits,
// and 2, as in 0x27F, to 53.
constexpr u16 kSingle = 0x07F;
constexpr u16 kDouble = 0x27F;

// Wraps the guest calls under test and sets the two things they depend on most, the frame time and
// the stations' activity, in a form the cases can read easily.
class AngleSlotStageTest : public testing::AngleSlotFixture {
 protected:
  void SetupStage() { CallThiscall<void>(sym::game::AngleSlotRecordSetupStage.address, self); }
  void Turn(f32 rate) { CallThiscall<void>(sym::game::AngleSlotRecordTurn.address, self, rate); }
  u32 Near(f32 angle) {
    // The function does not use its object, so 0 can be passed for it.
    return CallThiscall(sym::game::AngleNearReferenceAngle.address, 0u, angle);
  }
  // The world clock advanced by dt ms.
  void Frame(u32 dt) {
    // The fixed start of 5000 makes the stamps predictable: a frame of 100 ms must leave 5100.
    World().previous_time() = 5000;
    World().time() = 5000 + dt;
  }
  u32 Armed() {
    u32 n = 0;
    // Counts activity 1 only, so stations that a test marks as taken with 2 are not mistaken for
    // armed ones.
    for (u32 s = 0; s < 8; ++s) n += env()[Guest<AngleSlotRecord>{self}].activity()[s] == 1;
    return n;
  }
};

TEST_F(AngleSlotStageTest, AngleSlotRecordSetupStageResetsTheRingInsideAndOutsideTheBand) {
  const AngleSlotRecord r = R();
  struct Case {
    f32 angle0;
    bool turned;
  };
  // The turned case must stay last, because the checks after the loop read the log and the record
  // it leaves.
  for (const Case& c : std::vector<Case>{{0.005f, false}, {-0.005f, false}, {0.02f, true}}) {
    for (u32 i = 0; i < 9; ++i) r.angles()[i] = c.angle0 + 10.0f * i;
    // Values other than 0 are planted in each round, so the resets checked below cannot pass by
    // themselves.
    r.phase() = 4;
    r.station_state() = 2;
    r.phase_code() = 9;
    ClearLog();
    SetupStage();
    EXPECT_EQ(r.angles()[0], c.turned ? 0.0f : c.angle0) << c.angle0;
    // The expected value repeats the float addition and subtraction, since rounding may leave it
    // slightly off 30.
    EXPECT_EQ(r.angles()[3], c.turned ? (30.0f + c.angle0) - c.angle0 : 30.0f + c.angle0);
    // Nine turns for table A and eight for table B, whose slot 0 is the object already turned.
    EXPECT_EQ(CallsOf("HandleRotateAboutUp").size(), c.turned ? 17u : 0u);
    EXPECT_EQ(r.phase(), 0);
    EXPECT_EQ(r.station_state(), 0);
    EXPECT_EQ(r.phase_code(), 0);
  }
  EXPECT_EQ(CallsOf("HandleRotateAboutUp")[1],
            (SceneCall{"HandleRotateAboutUp",
                       {table, u32{r.handles_a()[1]}, std::bit_cast<u32>(-0.02f)}}));
  // Slots 6 and 7 take mode 1, the rest 4, with the stage's linked value 0 x 2 + 1.
  for (u32 i = 1; i < 9; ++i) EXPECT_EQ(r.slot_modes()[i], i == 6 || i == 7 ? 1 : 4) << i;
  // The calls start at slot 1, so index 5 is slot 6.
  EXPECT_EQ(CallsOf("HandleSetAnimationModes")[5],
            (SceneCall{"HandleSetAnimationModes", {table, u32{r.handles_a()[6]}, 1}}));
  const std::vector<SceneCall> linked = CallsOf("HandleSetLinkedValue");
  // One value for the main object and two for each of the eight other slots.
  ASSERT_EQ(linked.size(), 17u);
  EXPECT_EQ(linked[0],
            (SceneCall{"HandleSetLinkedValue", {table, 0x20000CA, 0, std::bit_cast<u32>(10.0f)}}));
  EXPECT_EQ(linked[2], (SceneCall{"HandleSetLinkedValue",
                                  {table, u32{r.handles_a()[1]}, 1, std::bit_cast<u32>(1.0f)}}));
  EXPECT_FALSE(ObjectOf(r.handles_b()[3]).in_world());
  EXPECT_TRUE(ObjectOf(r.handles_a()[3]).in_world());
  EXPECT_EQ(r.base_handles()[7], 0x200017Au);
  EXPECT_EQ(r.base_ids()[7], 0x40000D7u);
  EXPECT_EQ(CallsOf("ModelTreeForAllParts").size(), 18u);
  EXPECT_EQ(CallsOf("ModelTreeForAllParts")[0].words[2], 0x1000004u);
  EXPECT_EQ(Names({}).back(), "GroupChallengeSetAllMembers");
  EXPECT_EQ(CallsOf("SimBodyRestartThunk"),
            (std::vector<SceneCall>{{"SimBodyRestartThunk", {body}}}));
}

// Each height is compared with its own rest value and reset only when it differs. The NaN row
// shows that an unusable height is repaired, and the code 21 row that both heights can be kept.
TEST_F(AngleSlotStageTest, AngleSlotRecordSetupStageResetsHeightsAwayFromRest) {
  const AngleSlotRecord r = R();
  struct Case {
    s32 code;
    f32 level, station;
    bool hook, placed;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  for (const Case& c : std::vector<Case>{{0, -8.0f, -40.0f, false, false},
                                         {0, -7.0f, -39.0f, true, true},
                                         {0, nan, nan, true, true},
                                         {21, -7.0f, -39.0f, false, false}}) {
    // The code is planted in each round because the set-up clears it to 0 while stages remain.
    r.phase_code() = c.code;
    r.level_height() = c.level;
    r.station_height() = c.station;
    // A probe for the placing of the stations, which clears the activity: 0 afterwards means the
    // placing ran, 1 that it did not.
    r.activity()[2] = 1;
    ClearLog();
    SetupStage();
    EXPECT_EQ(CallsOf("EmptyMethodWithArg").size(), c.hook ? 1u : 0u) << c.level;
    EXPECT_EQ(r.activity()[2], c.placed ? 0 : 1) << c.station;
    if (c.hook) {
      EXPECT_EQ(CallsOf("EmptyMethodWithArg")[0].words[1], std::bit_cast<u32>(-8.0f));
      EXPECT_EQ(r.level_height(), -8.0f);
      EXPECT_EQ(r.station_height(), -40.0f);
    }
  }
}

// With stage 3 of 3, the main object's value, the model parts and the final member call are still
// handled, while the rest of the ring must not change.
TEST_F(AngleSlotStageTest, AngleSlotRecordSetupStageAfterTheLastStageLeavesTheRing) {
  const AngleSlotRecord r = R();
  r.stage() = 3;
  r.phase() = 4;
  r.angles()[0] = 5.0f;
  // A handle found in none of the stage tables, so any write to the bases would show.
  r.base_handles()[0] = 0x2000999;
  SetupStage();
  EXPECT_EQ(r.phase(), 4);
  EXPECT_EQ(r.angles()[0], 5.0f);
  EXPECT_EQ(r.base_handles()[0], 0x2000999u) << "stage 3 has no base tables";
  EXPECT_TRUE(CallsOf("HandleSetAnimationModes").empty());
  EXPECT_EQ(CallsOf("HandleSetLinkedValue"),
            (std::vector<SceneCall>{
                {"HandleSetLinkedValue", {table, 0x20000CA, 0, std::bit_cast<u32>(19.0f)}}}));
  EXPECT_EQ(CallsOf("ModelTreeForAllParts")[0].words[2], 0x1000007u);
  EXPECT_EQ(CallsOf("GroupChallengeSetAllMembers").size(), 1u);
}

TEST_F(AngleSlotStageTest, AngleSlotRecordTurnScalesTheRateByTheFrameTime) {
  const AngleSlotRecord r = R();
  for (u32 i = 0; i < 9; ++i) r.angles()[i] = 10.0f * i;
  // A frame of no length still makes the rotation calls, each with a step of 0.
  Frame(0);
  Turn(10.0f);
  EXPECT_EQ(r.turn_factor(), 0.0f);
  EXPECT_EQ(r.angles()[4], 40.0f);
  EXPECT_EQ(CallsOf("HandleRotateAboutUp")[0].words[2], 0u);
  // 100 ms x 60 / 1000 = 6 per unit of rate.
  Frame(100);
  ClearLog();
  Turn(10.0f);
  EXPECT_EQ(r.turn_factor(), 6.0f);
  // A rate of 10 times the factor 6 adds 60 to the 40 that slot 4 started with.
  EXPECT_EQ(r.angles()[4], 100.0f);
  const std::vector<SceneCall> turns = CallsOf("HandleRotateAboutUp");
  ASSERT_EQ(turns.size(), 17u);
  EXPECT_EQ(turns[0],
            (SceneCall{"HandleRotateAboutUp", {table, 0x20000CA, std::bit_cast<u32>(60.0f)}}));
  // Each slot turns its A object and then its B object, and slot 0 has only the first. The third
  // call is therefore slot 1 of table B.
  EXPECT_EQ(turns[2].words[1], u32{r.handles_b()[1]});
  EXPECT_TRUE(CallsOf("PlaySoundCue").empty()) << "not in phase 4";
}

// Runs one frame that just misses the reference angle and one that reaches it, then repeats the
// start at a later stage without freeing the stations.
TEST_F(AngleSlotStageTest, AngleSlotRecordTurnStartsPhase1AtAReferenceAngleAndArms) {
  const AngleSlotRecord r = R();
  ScriptRandom({1});
  struct Case {
    f32 angle1;
    u32 dt;
    bool starts;
  };
  // 44.9 tests as 44; 39.2 turned by 6 comes to 45.2, which tests as 45.
  for (const Case& c : std::vector<Case>{{44.9f, 0, false}, {39.2f, 100, true}}) {
    r.phase() = 4;
    r.angles()[1] = c.angle1;
    Frame(c.dt);
    ClearLog();
    Turn(1.0f);
    EXPECT_EQ(r.phase(), c.starts ? 1 : 4) << c.angle1;
  }
  EXPECT_EQ(r.angles()[1], 39.2f + 6.0f);
  EXPECT_EQ(r.phase_code(), 11);
  EXPECT_EQ(r.phase_stamp(), 5100u);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000013, 0}}}));
  // Stage 0 of 3 leaves three to arm. With draws of 1 the search goes through the stations in
  // order, so they are 0, 1 and 2.
  EXPECT_EQ(Armed(), 3u);
  for (u32 s = 0; s < 3; ++s) {
    EXPECT_EQ(r.activity()[s], 1) << s;
    EXPECT_TRUE(ObjectOf(r.plate_handles()[s]).in_world());
    EXPECT_TRUE(ObjectOf(r.base_handles()[s]).in_world());
    EXPECT_TRUE(ObjectOf(r.marker_handles()[s]).in_world());
    EXPECT_EQ(NodeWord(r.marker_ids()[s], 224), 0u);
  }
  // A later stage gives code 13 and arms as many as remain.
  r.stage() = 2;
  r.phase() = 4;
  Frame(0);
  ClearLog();
  Turn(1.0f);
  EXPECT_EQ(r.phase_code(), 13);
  // Stage 2 of 3 asks for one more station, which joins the three still armed from before.
  EXPECT_EQ(Armed(), 4u);
}

TEST_F(AngleSlotStageTest, AngleSlotRecordTurnArmsOnlyFreeStations) {
  const AngleSlotRecord r = R();
  ScriptRandom({1});
  Frame(0);
  r.angles()[1] = 45.0f;
  struct Case {
    s32 stage;
    u32 free;
    u32 armed;
  };
  // No stage left draws nothing; no free station or fewer than wanted stop the arming.
  for (const Case& c : std::vector<Case>{{3, 8, 0}, {0, 0, 0}, {0, 1, 1}, {1, 8, 2}}) {
    for (u32 s = 0; s < 8; ++s) r.activity()[s] = s < c.free ? 0 : 2;
    r.stage() = c.stage;
    r.phase() = 4;
    Turn(1.0f);
    // The phase moves on in each case, even when nothing could be armed.
    EXPECT_EQ(r.phase(), 1);
    EXPECT_EQ(Armed(), c.armed) << c.stage << " " << c.free;
  }
}

// Runs the same sums with the guest's floating-point unit set to single and to double precision,
// since the rounding between steps can change the last bits of a position.
class AngleSlotTurnPrecision : public AngleSlotStageTest,
                               public ::testing::WithParamInterface<u16> {};

TEST_P(AngleSlotTurnPrecision, AngleSlotRecordTurnPlacesTheMarkerTowardTheMainObject) {
  const AngleSlotRecord r = R();
  ctx.fpu_control = GetParam();
  // 0.3 has no exact binary form, so a rounding left out or added between the steps can show in
  // the result.
  PlantF64At(kGroupPadStep.address, 0.3);
  ScriptRandom({1});
  Frame(0);
  r.angles()[1] = 45.0f;
  r.phase() = 4;
  // Stage 2 leaves one station to arm, and the first draw takes station 0, the one whose plate is
  // placed here.
  r.stage() = 2;
  const f32 q[3] = {10.3f, 4.7f, 20.1f};
  const f32 m[3] = {0.7f, 0.1f, -3.3f};
  SetPosition(r.plate_handles()[0], q[0], q[1], q[2]);
  SetPosition(0x20000CA, m[0], m[1], m[2]);
  Turn(1.0f);
  const auto rounded = [&](f64 v) {
    return GetParam() == kSingle ? static_cast<f64>(static_cast<f32>(v)) : v;
  };
  f32 d[3];
  for (u32 k = 0; k < 3; ++k) {
    // Under single precision the difference, the product and the sum are each rounded. Under
    // double precision only the final store is.
    d[k] = static_cast<f32>(rounded(f64{q[k]} + rounded(rounded(f64{m[k]} - q[k]) * 0.3)));
  }
  // The drop of 6 is taken from the value already stored as single, so it comes as a separate
  // step.
  d[1] = static_cast<f32>(f64{d[1]} - 6.0);
  EXPECT_EQ(Position(r.marker_handles()[0]), (std::array<f32, 3>{d[0], d[1], d[2]}));
}

INSTANTIATE_TEST_SUITE_P(Precision, AngleSlotTurnPrecision, ::testing::Values(kSingle, kDouble));

TEST_P(AngleSlotTurnPrecision, AngleSlotRecordTurnRoundsTheFactorAndTheStep) {
  const AngleSlotRecord r = R();
  ctx.fpu_control = GetParam();
  PlantF32At(kCameraFrameDeltaCap.address, 0.06f);
  PlantF32At(kClockDivisor.address, 0.7f);
  r.angles()[2] = 10.1f;
  Frame(7);
  Turn(0.3f);
  // The product is rounded to single before the division under both settings, so one expected
  // value serves both.
  const f32 factor = static_cast<f32>(f64{static_cast<f32>(7.0 * f64{0.06f})} / f64{0.7f});
  const f32 step = static_cast<f32>(f64{0.3f} * factor);
  EXPECT_EQ(r.turn_factor(), factor);
  EXPECT_EQ(r.angles()[2], static_cast<f32>(f64{10.1f} + step));
}

// The rows cover both sides of the strict bounds, angles more than a full turn away and the two
// infinities. For example, 810 comes down through 450 to 90, and -315 goes up to 45. The
// infinities must end the wrapping and return 0.
TEST_F(AngleSlotStageTest, AngleNearReferenceAngleIsStrictAndWrapsFullTurns) {
  struct Case {
    f32 angle;
    u32 near;
  };
  const f32 inf = std::numeric_limits<f32>::infinity();
  for (const Case& c : std::vector<Case>{{45.5f, 0},
                                         {44.5f, 0},
                                         {45.49f, 1},
                                         {44.51f, 1},
                                         {405.2f, 1},
                                         {-315.0f, 1},
                                         {810.0f, 1},
                                         {135.0f, 1},
                                         {180.4f, 1},
                                         {225.0f, 1},
                                         {270.0f, 1},
                                         {315.2f, 1},
                                         {359.0f, 1},
                                         {200.0f, 0},
                                         {0.0f, 0},
                                         {inf, 0},
                                         {-inf, 0}}) {
    EXPECT_EQ(Near(c.angle), c.near) << c.angle;
  }
}

TEST_F(AngleSlotStageTest, AngleSlotRecordGatherSlotsMovesTheSlotsBelowTheMainObject) {
  SetPosition(0x20000CA, 1.0f, 5.0f, 2.0f);
  CallThiscall<void>(sym::game::AngleSlotRecordGatherSlots.address, self);
  const AngleSlotRecord r = R();
  for (u32 i = 0; i < 9; ++i) {
    // The main object is slot 0, so it ends at 4.5 as well, half a unit below where it stood.
    EXPECT_EQ(Position(r.handles_a()[i]), (std::array<f32, 3>{1.0f, 4.5f, 2.0f})) << i;
  }
  // One move for each slot of table A; the objects of table B are not moved.
  EXPECT_EQ(CallsOf("HandleSetModelPosition").size(), 9u);
}

}  // namespace
}  // namespace qv::game::angle_slot_stage_test
