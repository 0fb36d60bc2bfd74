// The timed triggers: the three stages over planted action tables, each table case and the
// fall-through, a foreign table word, and the children that are never advanced.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_motion.h"
#include "game/commands/testing/motion_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/commands.h"

namespace qv::game::child_triggers_test {
namespace {

using testing::Fake;
using testing::MotionFixture;
using Texts = std::vector<std::string>;

constexpr u32 kHandle = 0x2000040;

// Plants both action tables and a clock step of 3, then drives the update through its registered
// address. Each test reads the calls it made from the log and the new stage from the trigger
// record.
class Triggers : public MotionFixture {
 protected:
  void SetUp() override {
    MotionFixture::SetUp();
    // These words have to match the case lists the routine compares against; a word outside them
    // is taken as a jump, as the foreign word test shows.
    PlantJumpTableAt(kTriggerFirstActions, {0x5DAD6, 0x5DAF8, 0x5DB1A, 0x5DB3C});
    PlantJumpTableAt(kTriggerSecondActions, {0x5DBCE, 0x5DBF0, 0x5DC12, 0x5DC34, 0x5DC54});
    Clock(13, 10);
  }
  // A child of motion kind 1 with an armed trigger.
  ChildTrigger Add(u32 stage) {
    const u32 c = AddChild(0x4000010, kHandle);
    // The sound call is handed the address of these words, and the log shows the first of them,
    // hence the 7 in LevelSound 7 0.
    Write(c + 128, {7, 8, 9});
    const u32 motion = Allocate(ChildMotion::kSize);
    const u32 r = Allocate(ChildTrigger::kSize);
    env()[Guest<ChildMotion>{motion}].data() = r;
    env()[Guest<ChildMotion>{motion}].type() = 5;  // never looked at
    const ChildListNode n = N(c);
    n.motion_flag() = 1;
    n.motion_kind() = kMotionKeyed;
    n.motion() = motion;
    const ChildTrigger t = env()[Guest<ChildTrigger>{r}];
    t.armed() = 1;
    t.stage() = stage;
    // Kept so that a test can reach the node of the child it has just added through
    // children.back().
    children.push_back(c);
    return t;
  }
  void Run() {
    // The log is emptied first, so each expectation covers one update only.
    ClearLog();
    CallThiscall<void>(sym::game::UpdateChildTriggers.address, owner);
  }
  std::vector<u32> children;
};

TEST_F(Triggers, UpdateChildTriggersRunsTheThreeStages) {
  const ChildTrigger t = Add(1);
  t.first_duration() = 5;
  t.first_action() = 2;
  t.second_duration() = 2;
  t.second_action() = 1;
  t.third_duration() = 3;
  t.restore_modes() = 9;
  Run();  // 3, not above 5
  // The log prints in hexadecimal: 46 and 32 are the rumble strengths 70 and 50.
  EXPECT_EQ(log, Texts{"Rumble 46 32 0"});
  EXPECT_EQ(u32{t.stage_time()}, 3u);
  Run();  // 6: stage 2
  // The rumble starts once more in the update that ends stage 1, because the call comes before the
  // time test. Action 2 then gives modes 4.
  EXPECT_EQ(log, (Texts{"Rumble 46 32 0", "LevelSound 7 0", "Modes 2000040 4", "Pause 2000040"}));
  EXPECT_EQ(u32{t.stage()}, 2u);
  EXPECT_EQ(u32{t.stage_time()}, 0u);
  Run();  // 3 above 2: stage 3
  EXPECT_EQ(log, (Texts{"StopRumble", "Modes 2000040 1", "Pause 2000040"}));
  EXPECT_EQ(u32{t.stage()}, 3u);
  Run();  // 3, at the duration
  // Time 3 equals duration 3, and a stage ends only above it, so nothing is called until the next
  // update brings the time to 6.
  EXPECT_TRUE(log.empty());
  Run();
  EXPECT_EQ(log, (Texts{"StopRumble", "Modes 2000040 9", "Pause 2000040", "InWorld 2000040 1 0"}));
  EXPECT_EQ(u32{t.stage()}, 0u);
  EXPECT_EQ(u32{t.stage_time()}, 0u);
  EXPECT_EQ(u32{t.restore_modes()}, 0u);
  Run();  // idle
  EXPECT_TRUE(log.empty());
}

// With no saved modes the end of stage 3 takes the other branch: clip 0 is set between the modes
// and the pause, and the resume follows with restart 1.
TEST_F(Triggers, UpdateChildTriggersRestoresClipZeroWithoutModes) {
  const ChildTrigger t = Add(3);
  t.third_duration() = 0;
  Run();
  EXPECT_EQ(log, (Texts{"StopRumble", "Modes 2000040 0", "Clip 2000040 0", "Pause 2000040",
                        "Resume 2000040 1", "InWorld 2000040 1 0"}));
}

TEST_F(Triggers, UpdateChildTriggersEndsAStageOnlyStrictlyAboveItsSignedDuration) {
  const struct {
    u32 duration, now;
    bool ends;
  } kCases[] = {{0, 10, false}, {0, 11, true},          {5, 15, false},
                {5, 16, true},  {0xFFFFFFFF, 10, true}, {0, 9, false}};
  for (const auto& c : kCases) {
    const ChildTrigger t = Add(2);
    t.second_duration() = c.duration;
    // Value 9 lies past the second table, so the stage still ends but no action runs.
    t.second_action() = 9;
    Clock(c.now, 10);
    Run();
    EXPECT_EQ(u32{t.stage()}, c.ends ? 3u : 2u) << c.duration << " " << c.now;
    // Children stay in the list from case to case; disarming this one keeps it from adding to
    // later updates.
    t.armed() = 0;
  }
}

// Covers each entry of both tables and values just past their ends. Modes 10 is 16 in hexadecimal,
// and in the second table entry 3 gives both the modes and the removal from the world.
TEST_F(Triggers, UpdateChildTriggersActionsByTable) {
  const struct {
    u32 stage, value;
    Texts actions;
  } kCases[] = {
      {1, 0, {"Modes 2000040 0", "Pause 2000040"}},
      {1, 1, {"Modes 2000040 1", "Pause 2000040"}},
      {1, 2, {"Modes 2000040 4", "Pause 2000040"}},
      {1, 3, {"Modes 2000040 10", "Pause 2000040"}},
      {1, 4, {}},
      {2, 0, {"Modes 2000040 0", "Pause 2000040"}},
      {2, 1, {"Modes 2000040 1", "Pause 2000040"}},
      {2, 2, {"Modes 2000040 4", "Pause 2000040"}},
      {2, 3, {"Modes 2000040 10", "Pause 2000040", "InWorld 2000040 0 0"}},
      {2, 4, {"InWorld 2000040 0 0"}},
      {2, 5, {}},
      {2, 0xFFFFFFFF, {}},
  };
  for (const auto& c : kCases) {
    const ChildTrigger t = Add(c.stage);
    t.first_action() = c.value;
    t.second_action() = c.value;
    t.first_duration() = 0;
    t.second_duration() = 0;
    Run();
    // Only the action calls are kept; rumble and sound lines belong to the stage change and would
    // differ between stages 1 and 2.
    Texts actions;
    for (const std::string& line : log) {
      if (line.rfind("Modes", 0) == 0 || line.rfind("Pause", 0) == 0 ||
          line.rfind("InWorld", 0) == 0) {
        actions.push_back(line);
      }
    }
    EXPECT_EQ(actions, c.actions) << c.stage << " " << c.value;
    t.armed() = 0;
  }
}

TEST_F(Triggers, UpdateChildTriggersJumpsThroughAForeignTableWord) {
  u32 jumped = 0;
  Fake<void(), Convention::kCdecl> foreign([&] { ++jumped; });
  // Entry 0 now holds the address of a fake routine, and both triggers have first action 0, so the
  // first one to end its stage jumps there.
  PlantJumpTableAt(kTriggerFirstActions, {foreign.address(), 0x5DAF8, 0x5DB1A, 0x5DB3C});
  const ChildTrigger first = Add(1);
  first.first_duration() = 0;
  const ChildTrigger second = Add(1);
  second.first_duration() = 0;
  Run();
  EXPECT_EQ(jumped, 1u);
  // The stage was stored before the jump, so the first trigger has moved on even though the update
  // ended there.
  EXPECT_EQ(u32{first.stage()}, 2u);
  EXPECT_EQ(u32{second.stage()}, 1u);  // the routine went away before it
}

TEST_F(Triggers, UpdateChildTriggersSkipsUnarmedAndOtherKinds) {
  const ChildTrigger unarmed = Add(1);
  // Armed is compared with exactly 1, so another nonzero value such as 2 does not run the trigger.
  unarmed.armed() = 2;
  const ChildTrigger other = Add(1);
  N(children.back()).motion_kind() = 4;
  const ChildTrigger flagless = Add(1);
  N(children.back()).motion_flag() = 0;
  Run();
  EXPECT_TRUE(log.empty());
  // An advanced trigger would have added the step of 3 to its time.
  EXPECT_EQ(u32{unarmed.stage_time()} + other.stage_time() + flagless.stage_time(), 0u);
}

}  // namespace
}  // namespace qv::game::child_triggers_test
