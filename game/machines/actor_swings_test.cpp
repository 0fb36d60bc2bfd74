// The swing actions of levels 6 and 30 through the level step: the start from 35 by
// button, the rewind and hold while a button is held, the hold on release and the return
// to 35, the lunges, the action read again after a return, and a progress that is not a
// number.

#include "game/machines/actor_swings.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/actor_levels_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_swings_test {
namespace {

constexpr u32 kChild = 0x4000040;
constexpr f64 kNaN = std::numeric_limits<f64>::quiet_NaN();

class SwingTest : public ActorLevelsFixture {
 protected:
  void SetUp() override {
    ActorLevelsFixture::SetUp();
    SetLevel(6);
    for (u32 a : {35u, 36u, 37u}) NameAction(a);
  }
  void Step(u32 action, u32 buttons, f64 r) {
    StandOnStepChild(kChild);
    SetAction(action);
    Hold(buttons);
    SetProgress(r);
    ClearLog();
    CallThiscall<void>(sym::game::ActorLevel30Step.address, actor);
  }
  // The times the animation was held at (its float value 2 times the window).
  std::vector<f32> Holds() {
    std::vector<f32> times;
    for (const auto& c : CallsOf("HandleAnimate")) {
      EXPECT_EQ(c.words[1], HandleOf(static_cast<u32>(s32{Actor().index()})));
      times.push_back(std::bit_cast<f32>(c.words[3]));
    }
    EXPECT_EQ(CallsOf("HandlePauseAnimation").size(), times.size());
    return times;
  }
  // The box's move along z (the facing), from the widened box.
  f32 Lunged() { return Box()[2] - (kBox[2] + kWideByOther); }
};

TEST_F(SwingTest, ActorSwingStepStartsASwingFrom35ByButton) {
  struct Case {
    const char* name;
    u32 buttons;
    std::vector<u32> applied;
  };
  const Case cases[] = {
      {"button A", kButtonA, {37}},
      {"button B", kButtonB, {36}},
      {"both: A wins", kButtonA | kButtonB, {37}},
      {"none", 0, {}},
  };
  for (const Case& c : cases) {
    Step(35, c.buttons, 0.5);
    EXPECT_EQ(Applied(), c.applied) << c.name;
    // A start ends the call: no curve step, no placement.
    EXPECT_EQ(Placed().empty(), !c.applied.empty()) << c.name;
    EXPECT_TRUE(CallsOf("HandleGetFloatValue").empty()) << c.name;
  }
}

TEST_F(SwingTest, ActorSwingStepHoldsReturnsAndLunges) {
  struct Case {
    const char* name;
    u32 action, buttons;
    f64 r;
    bool ended;
    std::vector<f32> holds;
    std::vector<u32> applied;
    f32 lunge;
  };
  // Windows: lunge (0.1, 0.3), return (0.5, 0.7), rewind to 0.6 past 0.8, release [0.6, 0.8].
  const Case cases[] = {
      {"37 held past the limit rewinds", 37, kButtonA, 0.9, false, {1.2f}, {}, 0},
      {"37 held at the limit", 37, kButtonA, 0.8, false, {}, {}, 0},
      {"37 held near its end returns", 37, kButtonA, 0.65, false, {}, {35}, 0},
      {"37 released holds at the limit", 37, 0, 0.75, false, {1.6f}, {}, 0},
      {"37 released at the release window's start", 37, 0, f64{kFc}, false, {1.6f}, {}, 0},
      {"37 at its animation's end", 37, 0, 0.95, true, {}, {35}, 0},
      {"37 ignores B", 37, kButtonB, 0.9, false, {}, {}, 0},
      {"37 lunges back", 37, kButtonA, 0.2, false, {}, {}, -kLunge},
      {"37 returned does not lunge", 37, 0, 0.2, true, {}, {35}, 0},
      {"36 lunges forward", 36, kButtonB, 0.2, false, {}, {}, kLunge},
      {"36 held past the limit rewinds", 36, kButtonB, 0.9, false, {1.2f}, {}, 0},
      {"36 held near its end returns", 36, kButtonB, 0.65, false, {}, {35}, 0},
      {"36 ignores A", 36, kButtonA, 0.9, false, {}, {}, 0},
      {"36 released holds at the limit", 36, 0, 0.7, false, {1.6f}, {}, 0},
      {"36 at its animation's end", 36, 0, 0.95, true, {}, {35}, 0},
      {"37 held, progress not a number", 37, kButtonA, kNaN, false, {}, {}, 0},
      {"36 released, progress not a number", 36, 0, kNaN, false, {}, {}, 0},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      flagged.clear();
      if (c.ended) flagged.insert(HandleOf(c.action));
      Step(c.action, c.buttons, c.r);
      EXPECT_EQ(Applied(), c.applied) << c.name;
      EXPECT_EQ(Holds(), c.holds) << c.name;
      EXPECT_EQ(Lunged(), c.lunge) << c.name;
      EXPECT_EQ(Box()[5] - (kBox[5] - kWideByOther), c.lunge) << c.name;
      // The swing goes on to the placement.
      EXPECT_EQ(Placed().size(), 1u) << c.name;
    }
  });
}

TEST_F(SwingTest, ActorSwingStepKeeps37WhileAIsHeld) {
  flagged.insert(HandleOf(37));
  for (int frame = 0; frame < 3; ++frame) {
    Step(37, kButtonA, 0.85);
    EXPECT_EQ(s32{Actor().index()}, 37);
    EXPECT_EQ(Holds(), (std::vector<f32>{1.2f}));
    EXPECT_TRUE(Applied().empty());
  }
}

}  // namespace
}  // namespace qv::game::places_testing::actor_swings_test
