// The actor's step in levels 6 and 30: the widened box and the placement on any child, a
// missing child, the jump in flight by its progress with its lifts, action 38's lift and
// end, the end of a jump with its landing, the curve step and its end, and every label of
// the step's class tables.

#include "game/machines/actor_level_steps.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_levels_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_level_steps_test {
namespace {

constexpr u32 kChild = 0x4000040;
constexpr u32 kLanding = 0x4000041;
constexpr u32 kNamed = 20;

class Level30StepTest : public ActorLevelsFixture {
 protected:
  void SetUp() override {
    ActorLevelsFixture::SetUp();
    SetLevel(30);
    node = StandOnStepChild(kChild);
    SetAction(kNamed);
    NameAction(kNamed);
  }
  void Step() {
    ClearLog();
    CallThiscall<void>(sym::game::ActorLevel30Step.address, actor);
  }
  // The box widened by w and raised, then lifted by `lift`.
  static std::vector<f32> Widened(f32 w, f32 lift = 0.0f) {
    return {kBox[0] + w, kBox[1] + kRaise + lift, kBox[2] + w,
            kBox[3] - w, kBox[4] + lift,          kBox[5] - w};
  }
  void Jump(f32 tx, f32 ty, f32 tz) {
    Actor().flags() = 1;
    Actor().next_child() = kLanding;
    StoreVector(actor + 128, 0, 0, 0);
    StoreVector(actor + 256, tx, ty, tz);
  }
  u32 node = 0;
};

TEST_F(Level30StepTest, ActorLevel30StepWidensTheBoxAndPlacesOnAnyChild) {
  struct Case {
    u32 action;
    f32 w;
  };
  for (const Case& c : {Case{18, kWideBy}, Case{10, kWideByOther}}) {
    StandOnStepChild(kChild, 1);
    SetAction(c.action);
    NameAction(c.action);
    Step();
    EXPECT_EQ(Box(), Widened(c.w)) << c.action;
    // A child of another sub-kind: nothing but the placement.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"HandleSetMatrix"})) << c.action;
    EXPECT_EQ(Placed(), (std::vector<u32>{HandleOf(c.action)})) << c.action;
  }
  // No child, or one without its attribute record: nothing at all.
  Actor().id() = 0x4000099;
  Step();
  AddBare(0x4000098);
  Actor().id() = 0x4000098;
  Step();
  EXPECT_EQ(Box(), Widened(kWideByOther));
  EXPECT_TRUE(CallNames().empty());
}

TEST_F(Level30StepTest, ActorLevel30StepMovesAJumpByItsProgressUnclamped) {
  struct Case {
    u32 action;
    f64 r;
    f32 lift;
  };
  const Case cases[] = {
      {1, 0.0, kLift}, {2, 0.5, kLift}, {3, 1.0, 0.0f}, {1, 1.5, kLift}, {3, -0.5, 0.0f}};
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      StandOnStepChild(kChild);
      SetAction(c.action);
      NameAction(c.action);
      Jump(10, 20, -30);
      SetProgress(c.r);
      Step();
      const f32 r = static_cast<f32>(c.r);
      EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{10 * r, 20 * r, -30 * r})) << c.r;
      EXPECT_EQ(Box(), Widened(kWideByOther, c.lift)) << c.action;
      // The jump's own animation gives the progress.
      EXPECT_EQ(CallsOf("HandleGetFloatValue").at(0).words,
                (std::vector<u32>{table, HandleOf(c.action), 0}));
      EXPECT_TRUE(CallsOf("EntryOperationB").empty());
      EXPECT_EQ(Placed(), (std::vector<u32>{HandleOf(c.action)}));
    }
  });
}

TEST_F(Level30StepTest, ActorLevel30StepLiftsAction38ByItsWindows) {
  struct Case {
    f64 r;
    f32 lift;
  };
  const Case cases[] = {{0.1, kRaise},
                        {0.25, kLift},
                        {0.5, kLift},
                        {0.75, 0.0f},
                        {std::numeric_limits<f64>::quiet_NaN(), 0.0f}};
  for (const Case& c : cases) {
    StandOnStepChild(kChild);
    SetAction(38);
    NameAction(38);
    SetProgress(c.r);
    Step();
    EXPECT_EQ(Box(), Widened(kWideByOther, c.lift)) << c.r;
    EXPECT_TRUE(Applied().empty());
  }
  // Its end: action 35 and script 10.
  StandOnStepChild(kChild);
  SetAction(38);
  flagged.insert(HandleOf(38));
  Step();
  EXPECT_EQ(Applied(), (std::vector<u32>{35}));
  EXPECT_EQ(CallsOf("AudioCommandScript").at(0).words, (std::vector<u32>{10}));
}

TEST_F(Level30StepTest, ActorLevel30StepEndsAJumpByClassAndLands) {
  const u32 landing = StandOnStepChild(kLanding);
  apply_sets_action = false;
  flagged = {HandleOf(kNamed)};
  const auto land = [&](u32 flags) {
    StandOnStepChild(kChild);
    SetAction(kNamed);
    Jump(1, 2, 3);
    Actor().flags() = flags;
    Step();
  };
  struct Case {
    u32 klass;
    std::vector<u32> applied;
    bool restarted;
  };
  // The end action by the class alone (the action has a name), then the landing's 18.
  const Case cases[] = {
      {1, {10, 18}, false}, {2, {18, 18}, false}, {3, {3, 18}, false}, {4, {}, true},
      {5, {35, 18}, false}, {6, {18}, false},     {0, {18}, false},    {7, {18}, false},
  };
  for (const Case& c : cases) {
    SetClass(kNamed, c.klass);
    land(0x1F);
    EXPECT_EQ(Applied(), c.applied) << c.klass;
    EXPECT_EQ(CallsOf("ActorRestart").size(), c.restarted ? 1u : 0u) << c.klass;
    if (c.restarted) {
      EXPECT_TRUE(Placed().empty());
      continue;
    }
    EXPECT_EQ(u32{Actor().id()}, kLanding) << c.klass;
    EXPECT_EQ(u32{Actor().next_child()}, kNone) << c.klass;
    EXPECT_EQ(u32{Actor().flags()}, 0x10u) << c.klass;
    EXPECT_EQ(Placed(), (std::vector<u32>{HandleOf(kNamed)})) << c.klass;
  }
  // A landing child whose table's kind word is set: script 10 and action 35.
  env()[Guest<ChildKeyBlock>{Attr(landing).data()}].step_kind() = 1;
  SetClass(kNamed, 1);
  land(1);
  EXPECT_EQ(Applied(), (std::vector<u32>{10, 35}));
  EXPECT_EQ(CallsOf("AudioCommandScript").at(0).words, (std::vector<u32>{10}));
  // A landing child of another sub-kind keeps the actor where it is.
  Attr(landing).type() = 1;
  land(1);
  EXPECT_EQ(u32{Actor().id()}, kChild);
  EXPECT_EQ(u32{Actor().next_child()}, kLanding);
  EXPECT_EQ(u32{Actor().flags()}, 0u);
  EXPECT_EQ(Placed().size(), 1u);
  // A missing landing child ends the call after the end action, placing nothing.
  StandOnStepChild(kChild);
  SetAction(kNamed);
  Jump(1, 2, 3);
  Actor().next_child() = 0x4000099;
  Step();
  EXPECT_EQ(Applied(), (std::vector<u32>{10}));
  EXPECT_EQ(u32{Actor().flags()}, 0u);
  EXPECT_TRUE(Placed().empty());
}

TEST_F(Level30StepTest, ActorLevel30StepFollowsTheCurveToItsEnd) {
  curve_length = 96.0;
  SetFrame(3);
  struct Case {
    const char* name;
    u32 action;
    u32 klass;
    bool target;
    f32 t, t_after;
    bool stepped_off;
  };
  // The rate is n / 96 x 3 / 3 (12, or 6 in action 18), or 9 / 96 x 3 / 2 with a target set.
  const Case cases[] = {
      {"on the curve", 10, 0, false, 0.5f, 0.625f, false},
      {"in action 18", 18, 0, false, 0.5f, 0.5625f, false},
      {"past the end", 10, 0, false, 0.9375f, 1.0625f, true},
      {"past the end falling", 10, 4, false, 0.9375f, 1.0625f, false},
      {"exactly at the end", 10, 0, false, 1.0f, 1.0f, false},
      // Past the end before the frame: the step off is tried again on every frame.
      {"starting past the end", 10, 0, false, 1.0625f, 1.0625f, true},
      {"starting past the end falling", 10, 4, false, 1.0625f, 1.0625f, false},
      {"starting past the end with a target set", 10, 0, true, 1.0625f, 1.0625f, false},
      {"with a target set", 10, 0, true, 0.9375f, 1.078125f, false},
      {"with a target set in action 39", 39, 0, true, 0.5f, 0.5f, false},
      {"with a target set in action 40", 40, 0, true, 0.5f, 0.5f, false},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      StandOnStepChild(kChild);
      SetAction(c.action);
      NameAction(c.action);
      SetClass(c.action, c.klass);
      env().Store<f32>(actor + 72, c.t);
      if (c.target) Actor().flags() = 1;
      StoreVector(actor + 192, 4, 5, 6);
      Step();
      EXPECT_EQ(env().Load<f32>(actor + 72), c.t_after) << c.name;
      EXPECT_EQ(CallsOf("ActorOffPathStep").size(), c.stepped_off ? 1u : 0u) << c.name;
      const auto on_curve = CallsOf("EntryOperationB");
      ASSERT_EQ(on_curve.size(), c.t_after != c.t ? 1u : 0u) << c.name;
      if (!on_curve.empty()) {
        EXPECT_EQ(on_curve[0].words, (std::vector<u32>{World().path_list().Get().address, kCurveId,
                                                       Bits(c.t), actor + 144}));
        // The matrix is turned upright about its own position.
        EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{4, 5, 6})) << c.name;
      }
      EXPECT_EQ(Placed().size(), 1u) << c.name;
    }
  });
}

TEST_F(Level30StepTest, ActorLevel30StepTurnsTheCurveMatrixUprightAboutItsUpRow) {
  // The engine's routines run as built behind fakes that log what they are given.
  const auto with_vector = [this](u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(env().Load<u32>(at + 4 * k));
  };
  Logged<Convention::kCdecl, f32, u32, u32>("Vec3Normalize", [&](Env& e, u32 out, u32 in) {
    const f32 length = Vec3Normalize(e, Guest<Vec3>{out}, Guest<Vec3>{in});
    with_vector(out);
    return length;
  });
  Logged<Convention::kCdecl, u32, u32, u32, u32>(
      "MatrixScale", [&](Env& e, u32 m, u32 scale, u32 op) {
        with_vector(scale);
        return MatrixScale(e, Guest<Matrix>{m}, Guest<Vec3>{scale}, op).address;
      });
  Logged<Convention::kCdecl, u32, u32, u32, f32, u32>(
      "MatrixRotate", [&](Env& e, u32 m, u32 axis, f32 degrees, u32 op) {
        with_vector(axis);
        return MatrixRotate(e, Guest<Matrix>{m}, Guest<Vec3>{axis}, degrees, op).address;
      });
  SetFrame(3);
  SetAction(10);
  env().Store<f32>(actor + 72, 0.5f);
  StoreVector(actor + 160, 0, 3, 0);
  StoreVector(actor + 192, 4, 5, 6);
  Step();
  const auto normalised = CallsOf("Vec3Normalize");
  ASSERT_EQ(normalised.size(), 1u);
  const u32 axis = normalised[0].words[0];
  EXPECT_EQ(normalised[0].words, (std::vector<u32>{axis, actor + 160, Bits(0), Bits(1), Bits(0)}));
  const auto scaled = CallsOf("MatrixScale");
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].words,
            (std::vector<u32>{actor + 144, scaled[0].words[1], 2, Bits(2), Bits(2), Bits(2)}));
  EXPECT_EQ(
      CallsOf("MatrixRotate"),
      (std::vector<testing::SceneCall>{
          {"MatrixRotate", {actor + 144, axis, Bits(-90.0f), 2, Bits(0), Bits(1), Bits(0)}}}));
  // Doubled and turned a quarter clockwise about the up row, about its own position.
  const std::vector<std::vector<f32>> rows = {{0, 0, 2}, {0, 6, 0}, {-2, 0, 0}, {4, 5, 6}};
  for (u32 r = 0; r < 4; ++r) {
    const std::vector<f32> row = Floats(actor + 144 + 16 * r);
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(row[k], rows[r][k], 1e-5) << r << " " << k;
  }
}

TEST_F(Level30StepTest, ActorLevel30StepReachesEveryLabelOfItsClassTables) {
  struct Case {
    const char* name;
    u32 klass;
    std::vector<u32> placed;
    u32 strays;
  };
  // The placed index by class (the action has no name).
  const Case placed[] = {
      {"class 1", 1, {HandleOf(10)}, 0},
      {"class 2", 2, {HandleOf(35)}, 0},
      {"class 3", 3, {HandleOf(3)}, 0},
      {"class 4 gives none", 4, {}, 0},
      {"a stray word", 5, {}, 1},
      {"class 7 is past the table", 7, {}, 0},
      {"class 0", 0, {}, 0},
  };
  for (const Case& c : placed) {
    StandOnStepChild(kChild, 1);
    SetAction(21);
    SetClass(21, c.klass);
    stray_calls = 0;
    Step();
    EXPECT_EQ(Placed(), c.placed) << c.name;
    EXPECT_EQ(stray_calls, c.strays) << c.name;
  }
  // The jump-end index, the jump's and action 38's animation by class: the handle whose
  // flag or progress is read, and the script of the end index's second label.
  struct Read {
    const char* name;
    u32 klass;
    u32 end_handle;
    u32 progress_handle;
    bool scripted;
  };
  const Read reads[] = {
      {"class 1", 1, HandleOf(10), HandleOf(10), false},
      {"class 2", 2, HandleOf(35), HandleOf(35), true},
      {"class 3", 3, HandleOf(3), HandleOf(3), false},
      {"class 4 gives none", 4, 0, 0, false},
  };
  for (const Read& r : reads) {
    StandOnStepChild(kChild);
    SetAction(22);
    SetClass(22, r.klass);
    Jump(1, 1, 1);
    Step();
    const auto flags = CallsOf("HandleIsFlagSet");
    const auto progress = CallsOf("HandleGetFloatValue");
    if (r.end_handle == 0) {
      EXPECT_TRUE(flags.empty()) << r.name;
      EXPECT_TRUE(progress.empty()) << r.name;
    } else {
      EXPECT_EQ(flags.at(0).words[1], r.end_handle) << r.name;
      EXPECT_EQ(progress.at(0).words[1], r.progress_handle) << r.name;
    }
    EXPECT_EQ(CallsOf("AudioCommandScript").size(), r.scripted ? 1u : 0u) << r.name;
    // Action 38's animation (its class set alone).
    StandOnStepChild(kChild);
    PlantTextAt(kActionObjectNames + 40 * 38, "");
    SetAction(38);
    SetClass(38, r.klass);
    Step();
    const auto lifted = CallsOf("HandleGetFloatValue");
    if (r.progress_handle == 0) {
      EXPECT_TRUE(lifted.empty()) << r.name;
    } else {
      EXPECT_EQ(lifted.at(0).words[1], r.progress_handle) << r.name;
    }
  }
  // A stray word of the end-index table ends the call.
  StandOnStepChild(kChild);
  SetAction(22);
  SetClass(22, 5);
  stray_calls = 0;
  Step();
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_TRUE(Placed().empty());
}

}  // namespace
}  // namespace qv::game::places_testing::actor_level_steps_test
