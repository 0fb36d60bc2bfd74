// The motion record's set-up and control step on the actor of a scene: the pad words turned
// into direction codes, the frame time, the first step and the hand-over, with the stages
// and steps they call faked into the scene's log.

#include "game/machines/actor_motion.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::testing::actor_motion_test {
namespace {

using CallList = std::vector<std::string>;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// As a table byte this picks the word 4 * 16 = 64 bytes into a jump table, where the fixtures
// plant Stray(), so a test can count how often a routine leaves through it.
constexpr u8 kStraySelector = 16;
using V3 = std::array<f32, 3>;

// Runs the motion record's constructor and destructor as built and swaps the routines that the
// steps call for logged fakes, so a test compares names, arguments and order of calls instead of
// their effects. Mode, action and tables get defaults here that single tests override.
class ActorMotionTest : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    {
      FakeBatch batch(*this);
      // The actor core's tests fake these two; here they run as built.
      InstallFakeOver(sym::game::ActorMotionInit.address, Thiscall<ActorMotionInit>);
      InstallFakeOver(sym::game::ActorMotionDtor.address, Thiscall<ActorMotionDtor>);
      for (const u32 entry :
           {sym::game::ActorMotionIntegrate.address, sym::game::ActorMotionPostStep.address,
            sym::game::ActorMotionMode1Step.address, sym::game::ActorMotionMode2Step.address,
            sym::game::ActorRestart.address}) {
        Log<kThis, void, u32>(entry, [](Env&, u32) {});
      }
      Log<kPlain, void, u32>(sym::game::AudioCommandScript.address, [](Env&, u32) {});
      Log<kPlain, void, u32>(sym::game::CrtOperatorDelete.address, [](Env&, u32) {});
      Log<kThis, void, u32, u32, u32>(sym::game::GetActorFacingMatrix.address,
                                      [this](Env& g, u32, u32 out, u32) {
                                        // With fill_facing off the fake leaves the out matrix as
                                        // it was, which lets a test plant its own at vector in the
                                        // actor's transform and find it intact after the call.
                                        if (!fill_facing) return;
                                        for (u32 i = 0; i < 16; ++i) {
                                          g.Store<f32>(out + 4 * i, facing[i]);
                                        }
                                      });
      Log<kThis, void, u32, u32, u32>(sym::game::ComponentRefCreate.address,
                                      [](Env&, u32, u32, u32) {});
      Log<kThis, void, u32, u32, u32>(sym::game::ComponentRefSetPosition.address,
                                      [](Env&, u32, u32, u32) {});
      Log<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address,
                                [this](Env&, u32, u32) { return flag_set; });
    }
    // The motion record lies inside the actor record, so offsets from actor and offsets from
    // motion reach into one block of guest memory.
    motion = actor + kActorMotionOffset;
    Env g = env();
    g.Store<u32>(kMotionActor, actor);
    g.Store<u32>(kMotionActorPlus32, actor + ActorRecord::kSnapshotFrom);
    // These are test values: with 0.5 here, a routine that reads the word gives another result
    // than one that uses a literal 1. The first-step test finds the 4.0 again as its speed factor.
    PlantF32At(kFloatOne.address, 0.5f);
    PlantF32At(kGroupDropA.address, 4.0f);
    // The byte table follows the two words at once; selector 16 reaches a stray word past
    // its end.
    PlantJumpTableAt(kActionSetTable, {0xF614A, 0xF614E});
    PlantByteTableAt(kActionSetBytes, {0, 1, kStraySelector});
    PlantJumpTableAt(kActionSetTable + 4 * kStraySelector, {Stray()});
    // Mode 1 picks ActorMotionMode1Step at the hand-over, and action 3 has selector 0, which the
    // planted table puts in the set.
    Motion().mode() = 1;
    Actor().index() = 3;
  }
  // The record is a view: an assignment such as Motion().mode() = 1 writes guest memory, and a
  // later Motion() reads it back.
  ActorMotion Motion() { return env()[Guest<ActorMotion>{motion}]; }
  // Both words are written each time, so no case inherits the pad state of the one before it.
  void Pads(u32 once, u32 held) {
    const Shell shell = env()[CurrentShell(env())];
    shell.buttons() = once;
    shell.held_buttons() = held;
  }
  u32 motion = 0;
  // Answer of the HandleIsFlagSet fake, which reads it at the time of the call, so a test can
  // change it per case after SetUp has run.
  u32 flag_set = 0;
  // The actor's facing matrix: right x, up y, at z.
  bool fill_facing = true;
  std::array<f32, 16> facing = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The two globals are cleared first, so finding the actor in them again shows that the call writes
// them. Levels 8 and 7 get a component of their own, built in place at motion + 96; level 3 has
// none and must leave the log empty.
TEST_F(ActorMotionTest, ActorMotionInitSetsTheTuningTheActorWordsAndTheLevelsComponent) {
  struct Case {
    u32 level;
    u32 component;  // 0 none
  };
  for (const Case c : {Case{8, 0x710000B}, Case{7, 0x710005B}, Case{3, 0}}) {
    log.clear();
    Env g = env();
    g.Store<u32>(kCurrentLevelNumber, c.level);
    g.Store<u32>(kMotionActor, 0);
    g.Store<u32>(kMotionActorPlus32, 0);
    // Fills bytes 16 to 95 with a pattern, so a field the call skips shows up as 0xCDCDCDCD. The
    // loop stops before 96, where the component reference starts.
    for (u32 i = 16; i < 96; i += 4) g.Store<u32>(motion + i, 0xCDCDCDCD);
    CallThiscall<void>(sym::game::ActorMotionInit.address, motion);
    const ActorMotion m = Motion();
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 0}));
    // Push, gravity, walk speed, turn rate and jump impulse: the values that
    // ActorMotionIntegrateTest sets by field name.
    EXPECT_EQ(Floats(motion + 40, 5), (std::vector<f32>{0.07f, -3.0f, 1.0f, 1.2f, 2.0f}));
    EXPECT_EQ(f32{m.height()}, 0.0f);
    EXPECT_EQ(u32{m.mode()}, 0u);
    EXPECT_EQ(u32{m.code()}, 0u);
    // 5 ms is also the lowest frame time that ActorMotionStep lets through, so the record starts
    // within the step's range.
    EXPECT_EQ(u32{m.frame_time()}, 5u);
    EXPECT_EQ(g.Load<u32>(kMotionActor), actor);
    EXPECT_EQ(g.Load<u32>(kMotionActorPlus32), actor + 32);
    const std::vector<SceneCall> want =
        c.component == 0
            ? std::vector<SceneCall>{}
            : std::vector<SceneCall>{{"ComponentRefCreate", {motion + 96, c.component, 1}}};
    EXPECT_EQ(log, want) << c.level;
  }
}

// Bit 0 alone decides about the free: flags 2 destroys and keeps the memory, 3 destroys and frees.
// Both entries return the record's address either way, and the destructor runs before the free
// because it still works on the record.
TEST_F(ActorMotionTest, ActorMotionDeleteDestroysAndFreesOnlyForBitZero) {
  for (const u32 entry :
       {sym::game::ActorMotionDelete.address, sym::game::ActorMotionDeleteCopy.address}) {
    for (const u32 flags : {0u, 1u, 2u, 3u}) {
      log.clear();
      // Cleared so that the check below sees the destructor put its own vtable address back.
      Motion().vtable() = 0;
      EXPECT_EQ(CallThiscall<u32>(entry, motion, flags), motion);
      EXPECT_EQ(u32{Motion().vtable()}, kActorMotionVtable);
      CallList want = {"ComponentRefBaseDtor"};
      if ((flags & 1) != 0) want.push_back("CrtOperatorDelete");
      EXPECT_EQ(Names(), want) << flags;
    }
  }
}

// The gap is clamped to 5 to 40 ms: 3 becomes 5 and 100 becomes 40. A clock that runs back also
// gives 40, as 990 - 1000 taken unsigned is 4294967286. A tumble word of exactly 1 ends the step
// before it touches the frame time; 2 does not count.
TEST_F(ActorMotionTest, ActorMotionStepClampsTheFrameTimeAndStepsInOrder) {
  struct Case {
    const char* name;
    u32 previous, now, tumble;
    u32 frame_time;
    bool steps;
  };
  const Case cases[] = {
      {"no gap", 1000, 1000, 0, 5, true},
      {"3 ms", 1000, 1003, 0, 5, true},
      {"16 ms", 1000, 1016, 0, 16, true},
      {"100 ms", 1000, 1100, 0, 40, true},
      {"clock gone backwards", 1000, 990, 0, 40, true},
      {"tumbling", 1000, 1016, 1, 77, false},
      {"a tumble word other than 1", 1000, 1016, 2, 16, true},
  };
  for (const Case& c : cases) {
    log.clear();
    World().previous_time() = c.previous;
    World().time() = c.now;
    Actor().tumble() = c.tumble;
    // Lies outside the clamp's range, so a 77 left afterwards means the step did not write the
    // field.
    Motion().frame_time() = 77;
    CallThiscall<void>(sym::game::ActorMotionStep.address, motion);
    EXPECT_EQ(u32{Motion().frame_time()}, c.frame_time) << c.name;
    const CallList want =
        c.steps ? CallList{"ActorMotionIntegrate", "ActorMotionPostStep", "ActorMotionMode1Step"}
                : CallList{};
    EXPECT_EQ(Names(), want) << c.name;
  }
}

// The first step lifts the actor, gives it a flat velocity along its at vector and moves the mode
// from 0 to 1; that mode change is what makes a second call do nothing.
TEST_F(ActorMotionTest, ActorMotionFirstStepPlacesTheActorOnlyWhileTheModeIs0) {
  fill_facing = false;
  for (const u32 action : {3u, 4u}) {
    log.clear();
    Motion().mode() = 0;
    Actor().index() = static_cast<s32>(action);
    // The actor's transform starts at actor + 144, so 176 is its at vector and 192 its position.
    // The velocity takes x and z times the planted 4.0 and drops y: 0.6 * 4 = 2.4 and 0.8 * 4 =
    // 3.2.
    StoreVector(actor + 176, 0.6f, 0.5f, 0.8f);
    StoreVector(actor + 192, 1.0f, 2.0f, 3.0f);
    CallThiscall<void>(sym::game::ActorMotionFirstStep.address, motion);
    EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{1.0f, 2.5f, 3.0f}));
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{2.4f, 0.0f, 3.2f}));
    EXPECT_EQ(u32{Motion().mode()}, 1u);
    const u32 m = actor + 144;
    // Action 3 is in the planted set and faces without the turn.
    const std::vector<SceneCall> want = {
        {"MatrixMarkChanged", {m}},
        {"GetActorFacingMatrix", {motion, m, action == 3 ? 0u : 1u}},
        {"OrientActorMatrixFromVectors", {motion, m + 32, m + 16, 0}},
        {"ComponentRefSetPosition", {motion + 96, m + 48, 1}},
        {"AudioCommandScript", {0}},
    };
    EXPECT_EQ(log, want) << action;
    // The mode is 1 by now, so the second call must log nothing and leave y at 2.5 instead of
    // adding the rise again.
    log.clear();
    CallThiscall<void>(sym::game::ActorMotionFirstStep.address, motion);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Floats(actor + 192)[1], 2.5f);
  }
}

// Held bits 1, 2, 4 and 8 are right, left, down and up; one alone gives codes 1 to 4, and one from
// each axis gives 5 to 8. Opposite bits cancel out, so 13, right with up and down, gives 1. Jump,
// 0x10, counts in the once word alone and wins with code 9 over held directions.
TEST_F(ActorMotionTest, ActorMotionReadInputGivesTheDirectionCodes) {
  struct Case {
    const char* name;
    u32 once, held;
    s32 disabled, action;
    u32 mode;
    u32 code;
  };
  // The disabled word takes bits away before the code is chosen: 0x20 drops right, so held 9
  // becomes 8 and gives code 4. Actions 41 and 43 strip 0x13, which is jump, left and right; mode
  // 2 strips right; actions 44 and 46 give 0 despite the pressed buttons.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 3, 1, 0},
      {"right", 0, 1, 0, 3, 1, 1},
      {"left", 0, 2, 0, 3, 1, 2},
      {"down", 0, 4, 0, 3, 1, 3},
      {"up", 0, 8, 0, 3, 1, 4},
      {"right and down", 0, 5, 0, 3, 1, 5},
      {"right and up", 0, 9, 0, 3, 1, 6},
      {"left and down", 0, 6, 0, 3, 1, 7},
      {"left and up", 0, 10, 0, 3, 1, 8},
      {"jump before the held bits", 0x10, 5, 0, 3, 1, 9},
      {"a held jump bit is no jump", 0, 0x10, 0, 3, 1, 0},
      {"left and right", 0, 3, 0, 3, 1, 0},
      {"up and down", 0, 12, 0, 3, 1, 0},
      {"right, up and down", 0, 13, 0, 3, 1, 1},
      {"all disabled keeps the jump out", 0x10, 1, -1, 3, 1, 0},
      {"bit 2 removes the jump", 0x10, 1, 4, 3, 1, 1},
      {"bit 0 removes the directions", 0, 15, 1, 3, 1, 0},
      {"bit 5 removes right", 0, 9, 0x20, 3, 1, 4},
      {"bit 3 removes down", 0, 5, 8, 3, 1, 1},
      {"jumping: 0x13 removed", 0x10, 1, 0, 41, 1, 0},
      {"jumping: down stays", 0x10, 4, 0, 43, 1, 3},
      {"free motion: right removed", 0, 9, 0, 3, 2, 4},
      {"action 44", 0x10, 1, 0, 44, 1, 0},
      {"action 46", 0, 1, 0, 46, 1, 0},
      {"action 47", 0, 1, 0, 47, 1, 1},
  };
  for (const Case& c : cases) {
    Pads(c.once, c.held);
    Actor().marker() = c.disabled;
    Actor().index() = c.action;
    Motion().mode() = c.mode;
    // No case expects 77, so even a code of 0 must have been written by the call.
    Motion().code() = 77;
    CallThiscall<void>(sym::game::ActorMotionReadInput.address, motion);
    EXPECT_EQ(u32{Motion().code()}, c.code) << c.name;
    // The masks are the pad's: the routine works on copies.
    const Shell shell = env()[CurrentShell(env())];
    EXPECT_EQ(u32{shell.buttons()}, c.once) << c.name;
    EXPECT_EQ(u32{shell.held_buttons()}, c.held) << c.name;
  }
}

// In the cases here, actions 41 to 43 answer 1 whatever the mode and argument, and ask for the
// script. Elsewhere the answer is 1 for mode 2 with a low argument byte of 1: 0x101 passes, 2 does
// not.
TEST_F(ActorMotionTest, ActorMotionTestModeAsksForScript1EachTimeInTheJumpActions) {
  struct Case {
    s32 action;
    u32 mode, arg;
    u8 answer;
    u32 scripts;
  };
  const Case cases[] = {
      {41, 0, 0, 1, 2}, {42, 1, 1, 1, 2},    {43, 2, 0, 1, 2}, {40, 2, 1, 1, 0},
      {44, 2, 1, 1, 0}, {3, 2, 0x101, 1, 0}, {3, 2, 2, 0, 0},  {3, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    log.clear();
    Actor().index() = c.action;
    Motion().mode() = c.mode;
    // Two calls in a row show that the request is not remembered: a jump action logs two scripts.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(CallThiscall<u8>(sym::game::ActorMotionTestMode.address, motion, c.arg), c.answer)
          << c.action << " " << c.mode;
    }
    EXPECT_EQ(Names(), CallList(c.scripts, "AudioCommandScript")) << c.action;
  }
}

// The action is looked at before the mode: 44 and 45 go to the entry check and run no step, and 42
// takes the mode 2 step although the record says mode 1. Action 3 follows the mode.
TEST_F(ActorMotionTest, ActorMotionHandOverChecksTheEntryOrPicksTheStep) {
  struct Case {
    const char* name;
    s32 action;
    u32 mode, flag;
    CallList calls;
  };
  const Case cases[] = {
      {"on a point", 3, 1, 0, {"ActorMotionMode1Step"}},
      {"free", 3, 2, 0, {"ActorMotionMode2Step"}},
      {"jumping", 42, 1, 0, {"AudioCommandScript", "ActorMotionMode2Step"}},
      {"entry flag clear", 45, 2, 0, {"HandleIsFlagSet"}},
      {"entry flag set", 44, 1, 1, {"HandleIsFlagSet", "ActorRestart"}},
  };
  for (const Case& c : cases) {
    log.clear();
    Actor().index() = c.action;
    Motion().mode() = c.mode;
    flag_set = c.flag;
    CallThiscall<void>(sym::game::ActorMotionHandOver.address, motion);
    EXPECT_EQ(Names(), c.calls) << c.name;
  }
  log.clear();
  Actor().index() = 44;
  flag_set = 1;
  // Called directly, the entry check shows its arguments: the flag test gets the world's object
  // table first, and the restart gets the actor, not the motion record.
  CallThiscall<void>(sym::game::ActorMotionCheckEntry.address, motion);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].words[0], World().object_table().Get().address);
  EXPECT_EQ(log[1].words, std::vector<u32>{actor});
}

TEST_F(ActorMotionTest, ActionInTableSetAndActionIs44To46ReadTheCurrentAction) {
  struct Case {
    s32 action;
    u8 in_set, is_44_to_46;
  };
  // Planted: action 3 in the set, 4 not, 5 a stray word whose code leaves kStrayResult.
  const Case cases[] = {{2, 0, 0},  {3, 1, 0},  {4, 0, 0},  {5, kStrayResult & 0xFF, 0},
                        {43, 1, 0}, {44, 1, 1}, {46, 1, 1}, {47, 0, 0},
                        {-1, 0, 0}};
  // The byte table starts at action 3, so offset 40 holds the selectors of actions 43 to 46.
  // Actions 2 and -1 lie below it and must answer 0.
  PlantByteTableAt(kActionSetBytes + 40, {0, 0, 0, 0});
  for (const Case& c : cases) {
    Actor().index() = c.action;
    stray_calls = 0;
    EXPECT_EQ(CallCdecl<u8>(sym::game::ActionInTableSet.address), c.in_set) << c.action;
    EXPECT_EQ(stray_calls, c.action == 5 ? 1u : 0u) << c.action;
    EXPECT_EQ(CallCdecl<u8>(sym::game::ActionIs44To46.address), c.is_44_to_46) << c.action;
  }
}

// Puts the real ActorMotionIntegrate back and gives the constants, tables and tuning it reads
// fixed values. BlendDirectionFlat is faked without touching the velocity, so a turn shows in the
// log while walk, push and gravity can still be checked on the vector.
class ActorMotionIntegrateTest : public ActorMotionTest {
 protected:
  void SetUp() override {
    ActorMotionTest::SetUp();
    {
      FakeBatch batch(*this);
      // Must come after the base SetUp, which installs a logged fake at the same address.
      InstallFakeOver(sym::game::ActorMotionIntegrate.address, Thiscall<ActorMotionIntegrate>);
      Log<kPlain, void, u32, u32, u32, f32>(sym::game::BlendDirectionFlat.address,
                                            [](Env&, u32, u32, u32, f32) {});
    }
    Env g = env();
    // Turns the frame time from milliseconds into seconds: 40 / 1000 = 0.04.
    g[kRoamTimeScale] = 1000.0;
    g[kCameraShakeAtFraction] = 0.5;
    g[Guest<f32>{kSplitSpreadFactor}] = 0.5f;
    g[kFacingLowThreshold] = -0.5f;
    g[kFloatZero] = 0.0f;
    // Replaces the base fixture's 4.0. ActorMotionClampSpeed takes this word as the lowest flat
    // speed and the next one, 10, as the highest.
    g[kGroupDropA] = 0.1f;
    g[kActionUndoRise] = 10.0f;
    // Codes 1 to 8 walk forward, backward, not at all, in turn; code 3 turns left, then
    // right and left alternately.
    PlantJumpTableAt(kWalkTable, {0xF5961, 0xF59BA, 0xF5A17});
    PlantByteTableAt(kWalkBytes, {0, 1, 2, 0, 1, 2, 0, 1});
    PlantJumpTableAt(kWalkTable + 4 * kStraySelector, {Stray()});
    PlantJumpTableAt(kTurnTable, {0xF5D30, 0xF5D82, 0xF5D30, 0xF5D82, 0xF5D30, 0xF5D82});
    const ActorMotion m = Motion();
    m.push_along() = 0.07f;
    m.gravity() = -3.0f;
    m.walk_speed() = 1.0f;
    m.turn_rate() = 1.2f;
    m.jump_impulse() = 2.0f;
  }
  void SetVelocity(f32 x, f32 y, f32 z) { StoreVector(motion + 16, x, y, z); }
};

TEST_F(ActorMotionIntegrateTest, ActorMotionIntegrateOverTheCodesFacingsModesAndFrameTimes) {
  // Both arrays are indexed by code and mirror the tables planted in SetUp, so a change there
  // needs the same change here. Codes 0 and 9 neither walk nor turn.
  constexpr s32 kWalk[10] = {0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
  constexpr s32 kTurn[10] = {0, 0, 0, -1, 1, -1, 1, -1, 1, 0};
  ForEachPrecision([&] {
    for (u32 code = 0; code <= 9; ++code) {
      for (const f32 along : {2.0f, -2.0f}) {
        for (const u32 mode : {1u, 2u}) {
          for (const u32 ms : {5u, 40u}) {
            log.clear();
            SetVelocity(0.0f, 0.0f, along);
            Motion().code() = code;
            Motion().mode() = mode;
            Motion().frame_time() = ms;
            CallThiscall<void>(sym::game::ActorMotionIntegrate.address, motion);
            const f64 k = ms / 1000.0;
            const bool free = mode == 2;
            // Along the forward direction the push adds, against it it takes away.
            const f64 push = free ? 0.0 : along > 0 ? 0.07 : -0.07;
            f64 z = along + (kWalk[code] + push) * k;
            f64 y = free ? -3.0 * k : 0.0;
            // The jump comes last: the flat speed is halved with the push already in it, then the
            // impulse is added to y. In mode 2 at 40 ms, speed 2 becomes 1 and y is -0.12 + 2 =
            // 1.88.
            if (code == 9) {
              z *= 0.5;
              y += 2.0;
            }
            const std::vector<f32> v = Floats(motion + 16);
            const std::string name = std::to_string(code) + " " + std::to_string(along) + " " +
                                     std::to_string(mode) + " " + std::to_string(ms);
            EXPECT_NEAR(v[0], 0.0, 1e-6) << name;
            EXPECT_NEAR(v[1], y, 1e-5) << name;
            EXPECT_NEAR(v[2], z, 1e-5) << name;
            const auto turns = CallsOf("BlendDirectionFlat");
            ASSERT_EQ(turns.size(), kTurn[code] == 0 ? 0u : 1u) << name;
            if (kTurn[code] != 0) {
              // The velocity is both input and output of the blend. The turn amount is logged as
              // raw float bits, hence the bit_cast; a left turn over 40 ms is -1.2 * 0.04 =
              // -0.048.
              EXPECT_EQ(turns[0].words[0], motion + 16);
              EXPECT_EQ(turns[0].words[2], motion + 16);
              EXPECT_NEAR(std::bit_cast<f32>(turns[0].words[3]), kTurn[code] * 1.2 * k, 1e-6)
                  << name;
            }
          }
        }
      }
    }
  });
}

// A walk word that is none of the known labels ends the routine at once, so not even the push
// reaches the velocity.
TEST_F(ActorMotionIntegrateTest, ActorMotionIntegrateEndsAtAStrayWordAndLeavesActions44To46) {
  PlantByteTableAt(kWalkBytes, {kStraySelector});
  Motion().code() = 1;
  SetVelocity(0.0f, 0.0f, 2.0f);
  CallThiscall<void>(sym::game::ActorMotionIntegrate.address, motion);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 2}));
  for (const s32 action : {44, 45, 46}) {
    log.clear();
    Actor().index() = action;
    // Code 9 would halve the speed and add the impulse, so an unchanged vector shows that the
    // routine left before the jump.
    Motion().code() = 9;
    CallThiscall<void>(sym::game::ActorMotionIntegrate.address, motion);
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 2})) << action;
    EXPECT_TRUE(log.empty()) << action;
  }
}

TEST_F(ActorMotionIntegrateTest, ActorMotionClampSpeedKeepsTheFlatSpeedBetweenTheLimits) {
  struct Case {
    const char* name;
    V3 before, after;
  };
  const Case cases[] = {
      {"still: forward at the lowest speed", {0, 5, 0}, {0, 0, 0.1f}},
      {"slow", {0.03f, 5, 0.04f}, {0.06f, 5, 0.08f}},
      {"fast", {30, 1, 40}, {6, 1, 8}},
      {"in range", {3, 1, 4}, {3, 1, 4}},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SetVelocity(c.before[0], c.before[1], c.before[2]);
      CallThiscall<void>(sym::game::ActorMotionClampSpeed.address, motion);
      const std::vector<f32> v = Floats(motion + 16);
      for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.after[i], 1e-6) << c.name << " " << i;
    }
  });
}

// The measure is sqrt(|a|^2 + |b|^2) - |a + b|, negative when the vectors point the same way. For
// velocity (0, 0, 2) and forward (0, 0, 1) it is 2.24 - 3 = -0.76, below the planted -0.5; for (0,
// 0, -2) it is 2.24 - 1 = 1.24, and across it is 0.
TEST_F(ActorMotionIntegrateTest, HypotMinusSumLengthAndActorMotionFacingTellTheWayApart) {
  struct Case {
    const char* name;
    V3 velocity;
    u32 facing;
  };
  const Case cases[] = {
      {"along", {0, 0, 2}, 0xFFFFFFFF},
      {"against", {0, 0, -2}, 1},
      {"across", {3, 0, 0}, 0},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SetVelocity(c.velocity[0], c.velocity[1], c.velocity[2]);
      EXPECT_EQ(CallThiscall<u32>(sym::game::ActorMotionFacing.address, motion), c.facing)
          << c.name;
    }
    // Perpendicular: |(3, 4, 0)| - |(3, 4, 0)|.
    SetVelocity(3, 0, 0);
    const u32 up = Allocate(12);
    StoreVector(up, 0, 4, 0);
    EXPECT_NEAR(CallStdcall<f64>(sym::game::HypotMinusSumLength.address, motion + 16, up), 0.0,
                1e-6);
  });
}

}  // namespace
}  // namespace qv::game::testing::actor_motion_test
