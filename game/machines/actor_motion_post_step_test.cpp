// The motion record's post-step and its action changes on the actor of a scene: the fall,
// the landing from a jump, the direction switch, the audio scripts of each change, the
// jump start, the fall speed turned into ground speed, and the snap of the matrix copies.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/actor_motion.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/path_motion_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::testing::actor_motion_post_step_test {
namespace {

using CallList = std::vector<std::string>;

// Sets up a walking actor with a planted code table, runs one post-step at a time and reads the
// calls it made back as short strings, so a case can compare both which calls came and in what
// order.
class PostStep : public PathMotionFixture {
 protected:
  void SetUp() override {
    PathMotionFixture::SetUp();
    // Code i reaches the i-th label.
    PlantJumpTableAt(kPostStepCodeTable, {0xF791D, 0xF793D, 0xF7949, 0xF7955, 0xF7972, 0xF798F,
                                          0xF799B, 0xF79A7, 0xF79B3, 0xF79BF});
    // Action 10 lies outside both special ranges, 41 to 43 and 44 to 46, so neither gets in the
    // way unless a case asks for it.
    Actor().index() = 10;
    Motion().mode() = 1;
  }
  // The audio scripts and action changes logged, as "script n" and "action n".
  CallList Changes() const {
    CallList out;
    for (const SceneCall& c : log) {
      if (c.name == "AudioCommandScript") out.push_back("script " + std::to_string(c.words[0]));
      // The action is the second word of this call; the first is the actor.
      if (c.name == "ApplyObjectAction") out.push_back("action " + std::to_string(c.words[1]));
      if (c.name == "ComponentRefRelease") out.push_back("release");
      if (c.name == "ComponentRefSetPosition") out.push_back("placed");
    }
    return out;
  }
  // The log is emptied first, so Changes() covers this step alone. The value h is what the step
  // gets back as the measured height.
  void Run(u32 code, s32 action, f32 vy, f32 h) {
    log.clear();
    Motion().code() = code;
    Actor().index() = action;
    SetVelocity(0.1f, vy, 0.2f);
    height = h;
    CallThiscall<void>(sym::game::ActorMotionPostStep.address, motion);
  }
};

TEST_F(PostStep, ActorMotionPostStepFallsOnceWithNoDirectionActionThatFrame) {
  struct Case {
    const char* name;
    f32 vy, h;
    bool falls;
  };
  // The cases stand on either side of each limit: height without descent and descent without
  // height do not fall, and neither does a speed of exactly -10.
  const Case cases[] = {
      {"a fast descent", -10.5f, 0.0f, true},
      {"a slow descent far under the point", -0.1f, -2.5f, true},
      {"a slow descent near it", -0.1f, -1.5f, false},
      {"rising far under it", 0.1f, -2.5f, false},
      {"a descent at the fast limit", -10.0f, 0.0f, false},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      // Code 3 asks for a left turn, so a step that fell and still obeyed the code would show
      // action 5 after the fall.
      Run(3, 10, c.vy, c.h);
      EXPECT_EQ(f32{Motion().height()}, c.h) << c.name;
      const CallList want = c.falls ? CallList{"action 45", "release"}
                                    : CallList{"script 0", "script 6", "script 4", "action 5"};
      EXPECT_EQ(Changes(), want) << c.name;
    }
  });
}

TEST_F(PostStep, ActorMotionPostStepOnlyMeasuresInActions44To46) {
  for (const s32 action : {44, 45, 46}) {
    // Code 9 with this speed and height would fall in any action outside 44 to 46, so an empty
    // list shows that the action alone held everything back.
    Run(9, action, -20.0f, -5.0f);
    EXPECT_EQ(f32{Motion().height()}, -5.0f);
    EXPECT_EQ(CallsOf("ActorHeightAboveQuad").size(), 1u);
    EXPECT_EQ(Changes(), CallList{}) << action;
    EXPECT_EQ(s32{Actor().index()}, action);
  }
}

TEST_F(PostStep, ActorMotionPostStepLandsAJumpConvertingTheFallSpeedWithinTheLimit) {
  ForEachPrecision([&] {
    // Landing: the speed limit caps the converted speed.
    Run(0, 41, -1.0f, 0.2f);
    // Script 1 comes once, from the test before the landing. Afterwards the action is 3, so code 0
    // finds no jump, and applying action 3 again logs nothing.
    EXPECT_EQ(Changes(), (CallList{"script 1", "script 6", "script 3", "action 3", "placed"}))
        << "the jump action's test mode asks for script 1 each time";
    std::vector<f32> v = Floats(motion + 16);
    EXPECT_EQ(v[1], 0.0f);
    // Uncapped, the speed would be about 0.22 + 1 = 1.22, so 0.35 can only come from the limit.
    EXPECT_NEAR(std::hypot(v[0], v[2]), 0.35, 1e-6);
    // The parts began as 0.1 and 0.2, and capping must keep their ratio of 2.
    EXPECT_NEAR(v[2] / v[0], 2.0, 1e-5);
    EXPECT_EQ(CallsOf("ComponentRefSetPosition")[0].words,
              (std::vector<u32>{motion + 96, actor + 192, 1}));
    // Not yet: at the height limit, or still rising.
    for (const auto& [vy, h] : {std::pair{-1.0f, 0.5f}, std::pair{0.0f, 0.2f}}) {
      // Each pair breaks just one of the two strict landing conditions, and the unchanged vertical
      // speed shows that no conversion ran.
      Run(0, 41, vy, h);
      EXPECT_EQ(s32{Actor().index()}, 41);
      EXPECT_EQ(Floats(motion + 16)[1], vy);
    }
  });
}

TEST_F(PostStep, ActorMotionConvertFallSpeedKeepsASlowResultAndALandingStraightDown) {
  ForEachPrecision([&] {
    // A limit far above the result leaves it whole: (3, 4) has length 5, the fall adds 5 more
    // along it, and (6, 8) comes out.
    PlantF32At(kActionUndoRise.address, 100.0f);
    SetVelocity(3, -5, 4);
    CallThiscall<void>(sym::game::ActorMotionConvertFallSpeed.address, motion);
    const std::vector<f32> v = Floats(motion + 16);
    EXPECT_NEAR(v[0], 6.0, 1e-5);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 8.0, 1e-5);
    // The same landing gives a speed of 10 against a limit of 5, so both parts are halved.
    PlantF32At(kActionUndoRise.address, 5.0f);
    SetVelocity(3, -5, 4);
    CallThiscall<void>(sym::game::ActorMotionConvertFallSpeed.address, motion);
    EXPECT_EQ(Floats(motion + 16)[1], 0.0f);
    EXPECT_NEAR(Floats(motion + 16)[0], 3.0, 1e-5);
    EXPECT_NEAR(Floats(motion + 16)[2], 4.0, 1e-5);
    // Straight down: nothing to carry the fall speed along, and no NaN.
    SetVelocity(0, -5, 0);
    CallThiscall<void>(sym::game::ActorMotionConvertFallSpeed.address, motion);
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 0}));
  });
}

TEST_F(PostStep, ActorMotionPostStepSwitchesOnTheDirectionCode) {
  struct Case {
    u32 code;
    s32 action;
    CallList want;
  };
  // Outside a jump script 0 comes first. In a jump the first script 1 is from the post-step's own
  // test, and a second one shows that the label asked again. Code 5 has no such test, so it ends
  // the jump with the leaving scripts 6 and 3. Code 11 lies past the table and applies nothing.
  const Case cases[] = {
      {0, 10, {"script 0", "action 3"}},
      {1, 10, {"script 0", "action 3"}},
      {2, 10, {"script 0", "script 5", "action 4"}},
      {3, 10, {"script 0", "script 6", "script 4", "action 5"}},
      {4, 10, {"script 0", "script 6", "script 4", "action 6"}},
      {5, 10, {"script 0", "script 6", "script 4", "action 5"}},
      {6, 10, {"script 0", "script 6", "script 4", "action 6"}},
      {7, 10, {"script 0", "script 6", "script 4", "action 5"}},
      {8, 10, {"script 0", "script 6", "script 4", "action 6"}},
      // A speed of |(0.1, 0.2)| is below the threshold: the slower jump.
      {9, 10, {"script 0", "action 42", "script 1", "release", "script 2"}},
      {11, 10, {"script 0"}},
      // In a jump the labels that ask the test mode apply nothing, the others do.
      {0, 43, {"script 1", "script 1"}},
      {3, 43, {"script 1", "script 1"}},
      {4, 43, {"script 1", "script 1"}},
      {5, 43, {"script 1", "script 6", "script 3", "action 5"}},
  };
  for (const Case& c : cases) {
    // Rising at 0.5 with a height of 2 neither falls nor lands, so what is logged comes from the
    // direction switch and the script before it.
    Run(c.code, c.action, 0.5f, 2.0f);
    EXPECT_EQ(Changes(), c.want) << c.code << " in " << c.action;
  }
  // Four bytes into the table is the entry of code 1; it now leads to a target that is none of the
  // labels.
  PlantJumpTableAt(kPostStepCodeTable + 4, {Stray()});
  Run(1, 10, 0.5f, 2.0f);
  // The stray target runs once and no action follows it.
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_EQ(Changes(), CallList{"script 0"});
}

TEST_F(PostStep, ActorMotionApplyActionPlaysTheScriptsOfEachChange) {
  struct Case {
    s32 current;
    u32 action;
    CallList want;
  };
  // The rows from 41 to 43 show that leaving a jump sets the scripts whatever comes next. From 42
  // to 41 the actor both leaves and enters one, so the leaving scripts, the test's script 1 and
  // the release appear together.
  const Case cases[] = {
      {10, 10, {}},
      {41, 41, {}},
      {41, 3, {"script 6", "script 3", "action 3"}},
      {43, 5, {"script 6", "script 3", "action 5"}},
      {42, 41, {"script 6", "script 3", "action 41", "script 1", "release"}},
      {10, 4, {"script 5", "action 4"}},
      {10, 5, {"script 6", "script 4", "action 5"}},
      {10, 6, {"script 6", "script 4", "action 6"}},
      {10, 3, {"action 3"}},
      {10, 42, {"action 42", "script 1", "release"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // The current action is set for each row, since the call before has changed it.
    Actor().index() = c.current;
    EXPECT_EQ(CallThiscall<u32>(sym::game::ActorMotionApplyAction.address, motion, c.action), 1u);
    // The current action again asks nothing, not even the test mode.
    EXPECT_EQ(Changes(), c.want) << c.current << " to " << c.action;
  }
}

TEST_F(PostStep, ActorMotionStartJumpTakesTheSlowerJumpAtTheThreshold) {
  struct Case {
    f32 x, z;
    u32 action;
  };
  ForEachPrecision([&] {
    // Lengths 1 and 0.5 take action 42 and 1.5 takes 41, so a speed equal to the threshold belongs
    // to the slower jump.
    for (const Case c : {Case{0.0f, 1.0f, 42}, Case{0.0f, 1.5f, 41}, Case{0.3f, 0.4f, 42}}) {
      log.clear();
      Actor().index() = 10;
      // With the -7 counted, each of these speeds would be above 7 and take the fast jump; action
      // 42 shows that only x and z matter.
      SetVelocity(c.x, -7.0f, c.z);
      CallThiscall<void>(sym::game::ActorMotionStartJump.address, motion);
      EXPECT_EQ(s32{Actor().index()}, static_cast<s32>(c.action)) << c.x << " " << c.z;
      // Script 2 has to come after everything the action change itself asks for.
      EXPECT_EQ(Changes().back(), "script 2");
    }
  });
}

TEST_F(PostStep, ActorSyncCopiesAndActSnapsTheCopiesOfTheCurrentActor) {
  // The motion code's actor word names another record: the routine takes the current actor.
  env().Store<u32>(kMotionActor, Allocate(1664));
  StoreVector(actor + 192, 1, 2, 3);
  // Bit 4 is set so that its clearing shows, and bit 8 so that an unrelated flag can be seen to
  // survive.
  Actor().flags() = 0x0C;
  CallStdcall<void>(sym::game::ActorSyncCopiesAndAct.address, 4u);
  // The two copies lie at +208 and +80, each with its position 48 bytes in, hence +256 and +128.
  EXPECT_EQ(Floats(actor + 256), (std::vector<f32>{1, 2, 3}));
  EXPECT_EQ(Floats(actor + 128), (std::vector<f32>{1, 2, 3}));
  // The whole log is compared, so the order counts too: both matrices are marked before the
  // action, and n = 4 gives action 19 + 4 = 23.
  const std::vector<SceneCall> want = {{"MatrixMarkChanged", {actor + 208}},
                                       {"MatrixMarkChanged", {actor + 80}},
                                       {"ApplyObjectAction", {actor, 23}}};
  EXPECT_EQ(log, want);
  EXPECT_EQ(u32{Actor().flags()}, 0x09u);
}

}  // namespace
}  // namespace qv::game::testing::actor_motion_post_step_test
