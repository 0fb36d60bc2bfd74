// The actor's control step on the actor of a scene: the pad command handed to the control
// routine of the path underfoot through the lock bits, the forced control of actions 38 and
// 0, and the idle frames with their timer, idle action and companion.

#include "game/machines/actor_control.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::testing::actor_control_test {
namespace {

using CallList = std::vector<std::string>;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kPath = 0x4000005;

// Runs the real control step with everything it calls on replaced by logged fakes, so a test sets
// buttons, actor and path and then reads the log. The members at the end are the fakes' answers
// and may be changed between steps.
class ActorControl : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    PlantControlMasks();
    LogActionSwitch();
    // Thresholds for the forced control of action 38 and of action 0. Both are exact in binary, so
    // a case can sit right on the limit.
    PlantF32At(kCameraWindowFactor.address, 0.5f);
    PlantF32At(kRenderStatesColourScale.address, 0.25f);
    PlantF32At(kSpotEaseDivisor.address, 3.0f);
    {
      FakeBatch batch(*this);
      // The actor core's tests fake it; here it runs as built.
      InstallFakeOver(sym::game::ActorControlStep.address, Thiscall<ActorControlStep>);
      // Returns the member by reference to the fixture, so each case can set its own extent before
      // stepping.
      Log<kThis, f64, u32, u32>(sym::game::HandleGetAnimationTime.address,
                                [this](Env&, u32, u32) { return extent; });
      for (const u32 entry :
           {sym::game::ActorPadCommandStep.address, sym::game::ActorOffPathStep.address}) {
        Log<kThis, void, u32, u32>(entry, [](Env&, u32, u32) {});
      }
      Log<kThis, void, u32>(sym::game::ActorMotionStep.address, [](Env&, u32) {});
      Log<kThis, u32, u32, u32, u32>(sym::game::StepChildPointByButtons.address,
                                     [](Env&, u32, u32, u32) { return 1u; });
      Log<kPlain, u32, u32>(sym::game::SimBodyClearElementsThunk.address,
                            [](Env&, u32) { return 0u; });
      // The thunk answers with a guest address, which the step then reads the vector from.
      Log<kPlain, u32, u32>(sym::game::SimBodyPositionThunk.address,
                            [this](Env&, u32) { return body_position; });
      // The vector is read during the call because it lies in the caller's guest frame. Its words
      // are appended, so the entry holds companion, address, x, y, z.
      Log<kPlain, u32, u32, u32>(sym::game::SimBodyApplyMotionThunk.address,
                                 [this](Env& e, u32, u32 d) {
                                   for (u32 k = 0; k < 3; ++k) {
                                     log.back().words.push_back(e.Load<u32>(d + 4 * k));
                                   }
                                   return 0u;
                                 });
      // The default 0x7705 is a bare handle; the calls that receive it in the firing frame are
      // fakes that do not read through it.
      Log<kThis, u32, u32, u32>(sym::game::LevelObjectCloneById.address,
                                [this](Env&, u32, u32) { return new_companion; });
      Log<kThis, void, u32, u32, u32>(sym::game::LevelObjectSetTransform.address,
                                      [this](Env& e, u32, u32, u32 q) {
                                        for (u32 k = 0; k < 3; ++k) {
                                          log.back().words.push_back(e.Load<u32>(q + 4 * k));
                                        }
                                      });
      Log<kPlain, u32, u32, u32>(sym::game::SimBodySetEmittingThunk.address,
                                 [](Env&, u32, u32) { return 0u; });
      Log<kPlain, u32>(sym::game::CrtRand.address, [this](Env&) { return random; });
    }
    node = AddChild(kPath, 0xFFFFFFFF, 1);
    Path(1, 0);
    Actor().id() = kPath;
    // Action 3 is a neutral start: it triggers no ratio query, does not advance the timer and does
    // not move a companion.
    Actor().index() = 3;
    body_position = Allocate(12);
    StoreVector(body_position, 0.5f, 0.25f, 0.125f);
  }
  // Sets which routine the step should choose: kind is the record's type, 1 for a point table, and
  // style its word.
  void Path(u32 kind, u32 style) {
    const ChildMotion p = env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}];
    p.type() = kind;
    p.word() = style;
  }
  // Only stores the buttons; nothing runs until Step, so several steps may share one setting.
  void Pads(u32 a, u32 b) {
    const Shell shell = env()[CurrentShell(env())];
    shell.buttons() = a;
    shell.held_buttons() = b;
  }
  // Clears the log first, so each check covers a single step, and confirms the constant result of
  // 1 on every path a test takes.
  void Step() {
    log.clear();
    EXPECT_EQ(CallThiscall<u32>(sym::game::ActorControlStep.address, actor), 1u);
  }
  // The control routines run, each with its words.
  std::vector<SceneCall> Routines() const {
    std::vector<SceneCall> out;
    for (const SceneCall& c : log) {
      if (c.name == "ActorPadCommandStep" || c.name == "ActorOffPathStep" ||
          c.name == "ActorMotionStep" || c.name == "StepChildPointByButtons") {
        out.push_back(c);
      }
    }
    return out;
  }
  u32 node = 0;
  f64 extent = 1.0;
  u32 random = 0;
  u32 body_position = 0;
  u32 new_companion = 0x7705;
};

TEST_F(ActorControl, ActorControlStepHandsTheMaskedCommandToThePathsRoutine) {
  struct Case {
    const char* name;
    u32 a;
    s32 locks;
    u32 kind, style;
    std::vector<SceneCall> want;
  };
  const u32 s = 0;  // the actor, filled in below
  // With 0x1FF all nine bits are pressed, so each missing bit in the result was cleared by a lock.
  // Locks 0x7C set bits 2 to 6, which clear 0x20 and the four directions: 0x1FF less 0x2F is
  // 0x1D0.
  const Case cases[] = {
      {"style 0", 0x1FF, 0, 1, 0, {{"ActorPadCommandStep", {s, 0x1FF}}}},
      {"style 2", 0x1, 0, 1, 2, {{"ActorPadCommandStep", {s, 0x1}}}},
      {"style 1", 0x1, 0, 1, 1, {{"ActorMotionStep", {s + kActorMotionOffset}}}},
      {"style 3", 0x1, 0, 1, 3, {}},
      {"another style", 0x1, 0, 1, 9, {}},
      {"off the path", 0x1, 0, 0, 0, {{"ActorOffPathStep", {s, 0x1}}}},
      {"all locked", 0x1FF, -1, 1, 0, {}},
      {"the directions locked", 0x1FF, 0x1, 1, 0, {{"ActorPadCommandStep", {s, 0x1F0}}}},
      {"action 16 and the launch locked", 0x1FF, 0x82, 1, 0, {{"ActorPadCommandStep", {s, 0x1AF}}}},
      {"each lock bit", 0x1FF, 0x7C, 1, 0, {{"ActorPadCommandStep", {s, 0x1D0}}}},
      {"the own bit", 0x1FF, 0x100, 1, 0, {{"ActorPadCommandStep", {s, 0x17F}}}},
  };
  for (const Case& c : cases) {
    Path(c.kind, c.style);
    Actor().marker() = c.locks;
    // The held word is filled as well to show that it never reaches a routine in a command frame.
    Pads(c.a, 0x77);
    Step();
    std::vector<SceneCall> want = c.want;
    // The table gives the first word relative to the actor, which also suits the motion record's
    // offset; adding the address makes it absolute.
    for (SceneCall& call : want) call.words[0] += actor;
    EXPECT_EQ(Routines(), want) << c.name;
  }
}

TEST_F(ActorControl, ActorControlStepStopsWhereControlIsBlockedOrNoPathIsUnderfoot) {
  Pads(0x1, 0);
  SetClass(3, 0xE0);
  Step();
  EXPECT_EQ(Routines(), std::vector<SceneCall>{}) << "a blocked control class";
  // Each obstacle is lifted before the next is set, so every empty result has one cause.
  SetClass(3, 0);
  Actor().tumble() = 2;
  Step();
  EXPECT_EQ(Routines(), std::vector<SceneCall>{}) << "tumbling";
  Actor().tumble() = 0;
  // Kept so that the record can be put back; the case after it must fail on the missing child
  // alone.
  const u32 attribute = env()[Guest<ChildListNode>{node}].motion();
  env()[Guest<ChildListNode>{node}].motion() = 0;
  Step();
  EXPECT_EQ(Routines(), std::vector<SceneCall>{}) << "no attribute record";
  // A child the level does not have ends the step the same way.
  env()[Guest<ChildListNode>{node}].motion() = attribute;
  Actor().id() = 0x4000999;
  Step();
  EXPECT_EQ(Routines(), std::vector<SceneCall>{}) << "no child";
  Pads(0, 0);
  // Style 3 would run the button routine on an idle frame, so the empty log shows that the missing
  // child stopped it.
  Path(1, 3);
  Step();
  EXPECT_EQ(Routines(), std::vector<SceneCall>{}) << "no child, idle";
}

TEST_F(ActorControl, ActorControlStepForcesControlByTheRatioAndTheFollowUpsClass) {
  struct Case {
    const char* name;
    s32 action;
    u32 a;
    f64 extent;  // over the float value 1.5
    u32 follow_up_class;
    bool queries, runs;
  };
  // The ratios are the extent over 1.5: 0.8 gives 0.533 and 0.75 exactly 0.5 against the limit
  // 0.5; 0.4 gives 0.267 and 0.3 gives 0.2 against 0.25.
  const Case cases[] = {
      {"38, above its ratio", 38, 0x10, 0.8, 0, true, true},
      {"38, at its ratio", 38, 0x10, 0.75, 0, true, false},
      {"38, a held follow-up", 38, 0x10, 0.8, 0x24, true, false},
      {"0 with a direction", 0, 0x4, 0.4, 0, true, true},
      {"0 below its ratio", 0, 0x4, 0.3, 0, true, false},
      {"0 without a direction", 0, 0x10, 0.4, 0, false, false},
      {"another action", 3, 0x1, 0.8, 0, false, false},
  };
  for (const Case& c : cases) {
    Actor().index() = c.action;
    Actor().pending_action() = 7;
    // The current action is blocked in each case, so a routine can run only if control was forced.
    SetClass(static_cast<u32>(c.action), 0xE0);
    // The follow-up's class counts by its low three bits: 0x24 leaves 4, the held class, which
    // refuses the force.
    SetClass(7, c.follow_up_class);
    extent = c.extent;
    Pads(c.a, 0);
    Step();
    EXPECT_EQ(CallsOf("HandleGetAnimationTime").size(), c.queries ? 1u : 0u) << c.name;
    EXPECT_EQ(CallsOf("HandleGetFloatValue").size(), c.queries ? 1u : 0u) << c.name;
    EXPECT_EQ(Routines().size(), c.runs ? 1u : 0u) << c.name;
    // Actions repeat in the table, so the blocked class is taken back before the next case sets
    // its own.
    SetClass(static_cast<u32>(c.action), 0);
  }
}

TEST_F(ActorControl, ActorControlStepOnACommandResetsTheTimerAndReleasesTheCompanion) {
  // Any nonzero handle will do, since releasing only passes it to a faked call.
  env()[kActorCompanion] = 0x7702;
  Actor().timer() = 12345;
  Pads(0x1, 0);
  Step();
  EXPECT_EQ(u32{Actor().timer()}, 0u);
  EXPECT_EQ(env()[kActorCompanion], 0u);
  EXPECT_EQ(CallsOf("SimBodyClearElementsThunk"),
            (std::vector<SceneCall>{{"SimBodyClearElementsThunk", {0x7702}}}));
}

TEST_F(ActorControl, ActorControlStepFiresTheIdleActionOncePastTheDelay) {
  struct Case {
    s32 action;
    u32 timer, gap;
    u32 after;
    bool fires;
  };
  // Only action 10 adds the gap, so 19990 reaches 20000 or 20001 around the strict limit. Action 3
  // fires from 20001 without adding its gap of 50, and 600001 does not fire again while it stands
  // still.
  const Case cases[] = {
      {10, 19990, 10, 20000, false},  {10, 19990, 11, 20001, true},   {3, 20001, 50, 20001, true},
      {10, 600001, 0, 600001, false}, {3, 600001, 50, 600001, false},
  };
  for (const Case& c : cases) {
    Actor().index() = c.action;
    Actor().timer() = c.timer;
    Actor().completions() = 4;
    World().previous_time() = 1000;
    World().time() = 1000 + c.gap;
    random = 7;  // 11 + 7 mod 5: action 13
    // Action 13 makes a companion; a clone result of 0 leaves the global empty, so no case
    // inherits one.
    new_companion = 0;
    Pads(0, 0);
    Step();
    EXPECT_EQ(u32{Actor().timer()}, c.fires ? 600001u : c.after) << c.timer << " " << c.gap;
    EXPECT_EQ(s32{Actor().index()}, c.fires ? 13 : c.action);
    EXPECT_EQ(u32{Actor().completions()}, c.fires ? 0u : 4u);
    EXPECT_EQ(CallsOf("CrtRand").size(), c.fires ? 1u : 0u);
  }
}

TEST_F(ActorControl, ActorControlStepMakesAndMovesTheIdleCompanion) {
  const u32 manager = World().level_objects().Get().address;
  StoreVector(actor + 192, 1, 2, 3);
  // Draws of 5 and 2 leave remainders 0 and 2 of five, picking actions 11 and 13, the two that
  // have a companion.
  for (const auto& [r, action, id] :
       {std::tuple{5u, 11, 0x7F0000Du}, std::tuple{2u, 13, 0x7F0000Cu}}) {
    env()[kActorCompanion] = 0x7701;
    // Starting in action 3 keeps the old handle from being followed, as it has no body behind it;
    // it should only be released.
    Actor().index() = 3;
    Actor().timer() = 30000;
    random = r;
    Pads(0, 0);
    Step();
    EXPECT_EQ(s32{Actor().index()}, action);
    EXPECT_EQ(env()[kActorCompanion], 0x7705u);
    // The order matters: the old companion goes before the clone is made, and the clone is placed
    // before it starts emitting. Its y is the actor's 2 plus the planted 3.
    const std::vector<SceneCall> want = {
        {"CrtRand", {}},
        {"ApplyObjectAction", {actor, static_cast<u32>(action)}},
        {"SimBodyClearElementsThunk", {0x7701}},
        {"LevelObjectCloneById", {manager, id}},
        {"LevelObjectSetTransform", {manager, 0x7705, 0, Bits(1), Bits(5), Bits(3)}},
        {"SimBodySetEmittingThunk", {0x7705, 1}},
    };
    std::vector<SceneCall> got;
    for (const SceneCall& c : log) {
      // The path lookup follows the firing in the same step and has no part in this sequence.
      if (c.name != "ChildListFindById") got.push_back(c);
    }
    // The transform's vector word is a frame local: compare the rest.
    ASSERT_EQ(got.size(), want.size()) << action;
    got[4].words[2] = 0;
    EXPECT_EQ(got, want) << action;
  }
  // In actions 11 and 13 it follows the actor: the position less its vector and position.
  const u32 body = Allocate(432);
  const u32 companion = Allocate(16);
  // Following reads the body through the companion's first word, so real memory is needed here
  // instead of a bare handle.
  env().Store<u32>(companion, body);
  StoreVector(body + 68, 0.25f, 0.5f, 1.0f);
  // Action 12 lies between the two companion actions and checks that a companion present is not
  // moved in it.
  for (const s32 action : {11, 13, 12}) {
    env()[kActorCompanion] = companion;
    Actor().index() = action;
    // The fired mark stops the step from drawing a new action, which would replace the companion
    // under test.
    Actor().timer() = 600001;
    Step();
    const auto moves = CallsOf("SimBodyApplyMotionThunk");
    ASSERT_EQ(moves.size(), action == 12 ? 0u : 1u) << action;
    if (action == 12) continue;
    EXPECT_EQ(moves[0].words[0], companion);
    // Skips the companion and the frame address. The expected words are (1, 2, 3) less the sum of
    // (0.25, 0.5, 1) and (0.5, 0.25, 0.125).
    EXPECT_EQ(std::vector<u32>(moves[0].words.begin() + 2, moves[0].words.end()),
              (std::vector<u32>{Bits(0.25f), Bits(1.25f), Bits(1.875f)}));
  }
}

TEST_F(ActorControl, ActorControlStepRunsThePathsIdleRoutine) {
  struct Case {
    u32 kind, style, flags;
    std::vector<SceneCall> want;
  };
  // An idle frame does nothing for style 0 or for a record that is no point table, though both run
  // a routine on a command. Flag 0x1 silences even style 3.
  const Case cases[] = {
      {1, 3, 0, {{"StepChildPointByButtons", {0, 0x66, 0}}}},
      {1, 1, 0, {{"ActorMotionStep", {kActorMotionOffset}}}},
      {1, 0, 0, {}},
      {0, 3, 0, {}},
      {1, 3, 0x1, {}},
  };
  for (const Case& c : cases) {
    Path(c.kind, c.style);
    Actor().flags() = c.flags;
    Actor().timer() = 600001;
    Pads(0, 0x66);
    Step();
    std::vector<SceneCall> want = c.want;
    for (SceneCall& call : want) call.words[0] += actor;
    EXPECT_EQ(Routines(), want) << c.kind << " " << c.style << " " << c.flags;
  }
}

TEST_F(ActorControl, SimBodyGetVectorThunkCopiesTheBodysVector) {
  const u32 body = Allocate(432);
  const u32 object = Allocate(16);
  const u32 out = Allocate(12);
  env().Store<u32>(object, body);
  // These are NaN patterns with differing payloads: a copy through floating point could alter
  // them, and a mixed-up order would show.
  for (u32 k = 0; k < 3; ++k) env().Store<u32>(body + 68 + 4 * k, 0x7FC00001u + k);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetVectorThunk.address, out, object), out);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(env().Load<u32>(out + 4 * k), 0x7FC00001u + k);
}

}  // namespace
}  // namespace qv::game::testing::actor_control_test
