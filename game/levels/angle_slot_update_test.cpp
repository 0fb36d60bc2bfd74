// The angle-slot level's update: the state switch over states 0 to 7 through the planted
// table (7 reaching a stray word), the actor's drop onto the fixed point with and without
// the level's child, the point index changes and the set-up the actions 19 to 32 run, the
// distance threshold of the contact state, the camera mode that keeps state 3, the two state
// setters and the main position.

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/angle_slot_fixture.h"

namespace qv::game::angle_slot_update_test {
namespace {

using testing::SceneCall;

// Fixture for one update call at a time: a test plants the record, the actor and the level's
// child, runs Update through the guest address and reads the call log.
class AngleSlotUpdateTest : public testing::AngleSlotFixture {
 protected:
  void Update() { CallThiscall<void>(sym::game::AngleSlotRecordUpdate.address, self); }
  // Narrows the log to calls the state handlers make, so that calls the update makes outside the
  // switch, such as ComponentShakeUpdate or the drop's, do not disturb the comparison. A call
  // newly made by a handler stays unseen until its name is listed here.
  std::vector<std::string> SwitchCalls() const {
    return Only({"CameraGetFrame", "SetSelectionWordThunk", "ApplyFlagGroupA", "UpdateAudioState",
                 "StepGroupChallenge", "HandleGetMember182", "CameraGetMode",
                 "CameraControllerUpdate", "CopyTransformState", "GroupChallengeSetAllMembers",
                 "stray"});
  }
  // The drop child with 40 points, point 39 at (1, 2, 3).
  void PlantDropChild(u32 points = 40) {
    const u32 node = AddChild(0x4000001, 0, points);
    // With 39 points the last index is 38, so there is no point 39 to write; returning here keeps
    // the stores below inside the list.
    if (points <= 39) return;
    const u32 list = env()[Guest<testing::SceneChild>{node}].points();
    const u32 first = env().Load<u32>(env()[Guest<testing::ScenePointList>{list}].first());
    for (u32 c = 0; c < 3; ++c) {
      // A point takes 172 bytes and its position starts at byte 64, so x of point 39 lies at first
      // + 6708 + 64 = first + 6772, with y and z 4 and 8 bytes further on.
      env().Store<f32>(first + 172 * 39 + 64 + 4 * c, static_cast<f32>(c + 1));
    }
  }
};

// Each row gives the state before one update, the handler calls in order and the state after it.
// States 1, 3 and 6 move on to 3, 4 and 0; the others keep their value.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateRunsTheHandlerOfEachState) {
  struct Case {
    s32 state;
    std::vector<std::string> calls;
    s32 after;
  };
  const std::vector<Case> cases = {
      {0, {}, 0},
      {1, {"CameraGetFrame", "SetSelectionWordThunk", "ApplyFlagGroupA", "UpdateAudioState"}, 3},
      {2, {"StepGroupChallenge", "HandleGetMember182"}, 2},
      {3,
       {"CameraGetMode", "CameraGetFrame", "ApplyFlagGroupA", "SetSelectionWordThunk",
        "CameraControllerUpdate", "CopyTransformState", "UpdateAudioState"},
       4},
      {4, {"StepGroupChallenge"}, 4},
      {5, {"StepGroupChallenge"}, 5},
      {6, {"GroupChallengeSetAllMembers"}, 0},
      {7, {}, 7},
      {-1, {}, -1},
  };
  R().count() = 2;
  for (const Case& c : cases) {
    R().state() = c.state;
    // State 1 leaves 0xFFFF in the marker, so it is cleared for each row to keep a row from
    // depending on the one before.
    Actor().marker() = 0;
    ClearLog();
    Update();
    EXPECT_EQ(SwitchCalls(), c.calls) << c.state;
    EXPECT_EQ(R().state(), c.after) << c.state;
    // The shake update is expected once in every row, including those whose state makes no handler
    // call.
    EXPECT_EQ(CallsOf("ComponentShakeUpdate").size(), 1u) << c.state;
  }
  // A word of the table that is none of the handlers is called.
  env().Store<u32>(kAngleSlotStateTable + 4 * 4, Stray("stray"));
  // The table counts from state 1, so state 5 takes word 4, the one just replaced.
  R().state() = 5;
  ClearLog();
  Update();
  EXPECT_EQ(SwitchCalls(), (std::vector<std::string>{"stray"}));
  EXPECT_EQ(R().state(), 5);
}

// The log keeps arguments as 32-bit words, so float arguments are compared by their bit patterns.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateAimsTheCameraFromItsFrame) {
  R().state() = 1;
  Update();
  EXPECT_EQ(CallsOf("ApplyFlagGroupA"),
            (std::vector<SceneCall>{{"ApplyFlagGroupA",
                                     {camera, std::bit_cast<u32>(89.0f), std::bit_cast<u32>(23.0f),
                                      std::bit_cast<u32>(-1.0f), std::bit_cast<u32>(20.0f)}}}));
  // StepGroupChallenge subtracts 2 from this code, so 23 selects word 21 of its own branch table
  // on the next step.
  EXPECT_EQ(R().phase_code(), 23);
  EXPECT_EQ(Actor().marker(), 0xFFFF);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {1}}}));

  ClearLog();
  R().state() = 3;
  // A start value of 5 proves that the 0 expected below was written by state 3 and was not simply
  // left over.
  Actor().marker() = 5;
  Update();
  EXPECT_EQ(CallsOf("ApplyFlagGroupA"),
            (std::vector<SceneCall>{{"ApplyFlagGroupA",
                                     {camera, 0, std::bit_cast<u32>(28.0f),
                                      std::bit_cast<u32>(-1.0f), std::bit_cast<u32>(20.0f)}}}));
  EXPECT_EQ(CallsOf("SetSelectionWordThunk")[0].words[1], 1u);
  EXPECT_EQ(CallsOf("CopyTransformState")[0], (SceneCall{"CopyTransformState", {actor, 39}}));
  EXPECT_EQ(Actor().marker(), 0);
  EXPECT_EQ(CallsOf("UpdateAudioState"), (std::vector<SceneCall>{{"UpdateAudioState", {2}}}));
}

// The mode is asked for before anything else, and mode 3 ends the handler there. Since the state
// stays 3, the question is put again on the next update.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateKeepsState3WhileTheCameraIsInMode3) {
  R().state() = 3;
  camera_mode = 3;
  Update();
  EXPECT_EQ(SwitchCalls(), (std::vector<std::string>{"CameraGetMode"}));
  EXPECT_EQ(R().state(), 3);
}

// The drop replaces the actor's id with the child's, sets point 39 and turns state 5 into 1. It
// happens although word 326 is zero, so that word guards the switch and not the drop.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateDropsTheActorOntoTheFixedPoint) {
  PlantDropChild();
  R().state() = 5;
  const ActorRecord a = Actor();
  a.id() = 0x40000AF;
  a.position()[2] = -101.0f;
  a.word326() = 0;
  Update();
  EXPECT_EQ(CallsOf("SetActorPositionAndAct"),
            (std::vector<SceneCall>{{"SetActorPositionAndAct",
                                     {actor, std::bit_cast<u32>(1.0f), std::bit_cast<u32>(2.0f),
                                      std::bit_cast<u32>(3.0f), 1, 0}}}));
  EXPECT_EQ(a.id(), 0x4000001u);
  EXPECT_EQ(a.spot(), 39u);
  EXPECT_EQ(a.marker(), 0xFFFF);
  EXPECT_EQ(R().state(), 1);
  EXPECT_EQ(CallsOf("PlaySoundCue"), (std::vector<SceneCall>{{"PlaySoundCue", {0x2000028, 0}}}));
  EXPECT_TRUE(SwitchCalls().empty()) << "a zero word 326 skips the switch";

  // With the word set the switch runs the state the drop gave.
  a.id() = 0x40000AF;
  // The state is still 1 from the drop, so the first switch call is CameraGetFrame; state 5 would
  // have begun with StepGroupChallenge.
  a.word326() = 1;
  ClearLog();
  Update();
  EXPECT_EQ(SwitchCalls().front(), "CameraGetFrame");
}

TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateSkipsTheDropWithoutThePoint) {
  // The pass without a child has to come first, because the child planted for the second pass
  // stays in the level.
  for (const bool with_child : {false, true}) {
    if (with_child) PlantDropChild(39);
    R().state() = 5;
    const ActorRecord a = Actor();
    a.id() = 0x40000AF;
    a.marker() = 1;
    a.position()[2] = -101.0f;
    // With the word set the switch runs, and its single StepGroupChallenge call shows that state 5
    // was kept.
    a.word326() = 1;
    ClearLog();
    Update();
    EXPECT_TRUE(CallsOf("SetActorPositionAndAct").empty()) << with_child;
    EXPECT_EQ(a.id(), 0x40000AFu);
    EXPECT_EQ(R().state(), 5);
    EXPECT_EQ(SwitchCalls(), (std::vector<std::string>{"StepGroupChallenge"}));
  }
}

// Points 125 and 126 each go down by 86, to 39 and 40, when z is -101. Point 124 stays, and so
// does 125 at z = -99, so the height limit lies between those two values.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateMovesPoints125And126) {
  struct Case {
    u32 spot, after;
    f32 z;
  };
  for (const Case& c : std::vector<Case>{
           {125, 39, -101.0f}, {126, 40, -101.0f}, {124, 124, -101.0f}, {125, 125, -99.0f}}) {
    Actor().spot() = c.spot;
    Actor().position()[2] = c.z;
    Update();
    EXPECT_EQ(Actor().spot(), c.after) << c.spot << " " << c.z;
  }
}

// Both ends of the range count: 19 and 32 set the stage up, 18 and 33 do not. Action 25 is inside
// the range but its flag answers 0, so the flag is needed as well.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateSetsTheStageUpInActions19To32) {
  struct Case {
    s32 action;
    u32 flag;
    bool set_up;
  };
  for (const Case& c : std::vector<Case>{
           {19, 1, true}, {32, 1, true}, {18, 1, false}, {33, 1, false}, {25, 0, false}}) {
    // State 6 also calls GroupChallengeSetAllMembers. State 0 makes no such call, so one found in
    // the log can come from the set-up alone.
    R().state() = 0;
    const ActorRecord a = Actor();
    a.index() = c.action;
    // The handle is planted at the action's own index, which shows that the flag question uses
    // handles()[action].
    a.handles()[static_cast<u32>(c.action)] = 0x2000777;
    a.position()[2] = -101.0f;
    a.word326() = 1;
    flag_answer = c.flag;
    ClearLog();
    Update();
    EXPECT_EQ(CallsOf("GroupChallengeSetAllMembers").size(), c.set_up ? 1u : 0u) << c.action;
    // Taking element 0 of an empty list would be undefined, so the check is limited to rows that
    // are expected to have asked for the flag.
    if (c.action >= 19 && c.action <= 32) {
      EXPECT_EQ(CallsOf("HandleIsFlagSet")[0], (SceneCall{"HandleIsFlagSet", {table, 0x2000777}}));
    }
  }
}

// The limit is strict: at x = 60 no chain is tested, at 61 one is. The group step runs once in
// both cases, so the distance decides about the chain test and not about the whole state.
TEST_F(AngleSlotUpdateTest, AngleSlotRecordUpdateTestsChainsOnlyBeyondTheDistance) {
  R().state() = 4;
  SetPosition(0x20000CA, 0.0f, 0.0f, 0.0f);
  for (const f32 x : {60.0f, 61.0f}) {
    Actor().position()[0] = x;
    ClearLog();
    Update();
    EXPECT_EQ(CallsOf("HandleGetMember182").empty(), x == 60.0f) << x;
    EXPECT_EQ(CallsOf("StepGroupChallenge").size(), 1u) << x;
  }
}

TEST_F(AngleSlotUpdateTest, AngleSlotRecordGetMainPositionNeedsAState) {
  // The object has a position before either call, so the 0 returned in state 0 comes from the
  // state and not from a missing object. Callers have to expect that 0 in place of an address.
  SetPosition(0x20000CA, 1.0f, 2.0f, 3.0f);
  R().state() = 0;
  EXPECT_EQ(CallThiscall(sym::game::AngleSlotRecordGetMainPosition.address, self), 0u);
  R().state() = 2;
  EXPECT_EQ(CallThiscall(sym::game::AngleSlotRecordGetMainPosition.address, self),
            PositionOf(0x20000CA));
}

}  // namespace
}  // namespace qv::game::angle_slot_update_test
