// The actor's main update past its effects: the level hooks, the movement along the point
// tables (placed on points, continuous, the target branch), the arrival at a node with its
// repetitions, signal, follow-up actions and box lifts, and the entry rides.

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/image_data.h"
#include "game/machines/testing/actor_main_fixture.h"

namespace qv::game::testing::actor_main_movement_test {
namespace {

using Strings = std::vector<std::string>;
using Floats3 = std::vector<f32>;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPath = 0x4000030;
// The two ids stand for the path the actor is on and a second node that the probe can answer; the
// entry path of the outcome test takes the id after this one.
constexpr u32 kOther = 0x4000031;

// Recorded calls are compared as text with their words in decimal, so expected integers are
// written the same way.
std::string W(u32 v) {
  return std::to_string(v);
}
// A float argument is recorded as its bit pattern. Comparing the bits makes the expectation exact,
// with no tolerance.
std::string F(f32 v) {
  return std::to_string(Bits(v));
}

// Builds on the shared fixture: a test sets the actor's record, the nodes and the answers of the
// stubbed calls, runs one frame with Run, and reads back the recorded calls and the actor's
// memory.
class ActorMove : public ActorMainFixture {
 protected:
  // Keeps the name of each recorded call and cuts off its arguments, for tests where only the
  // order of the calls matters.
  Strings Seen(std::initializer_list<const char*> names) const {
    Strings out;
    for (const std::string& c : Calls(names)) out.push_back(c.substr(0, c.find(' ')));
    return out;
  }
  // The actions applied this frame.
  std::vector<u32> Applied() const {
    std::vector<u32> out;
    // The action is the second word of the recorded call.
    for (const SceneCall& c : CallsOf("ApplyObjectAction")) out.push_back(c.words[1]);
    return out;
  }
  // A recorded HandleSetMatrix shows that the frame went on to place the model. Frames that end as
  // handled or failed leave none.
  bool Placed() const { return !CallsOf("HandleSetMatrix").empty(); }
  // The actor on a continuous path of three points with speed 4 (a step of 4 a frame at
  // 16 ms), standing on point `spot`.
  void OnPath(u32 spot) {
    path = AddNode(kPath, 1, 2, 3);
    // Offset 156 of a point holds its speed as a signed integer.
    for (u32 i = 0; i < 3; ++i) env().Store<s32>(PointOf(path, i) + 156, 4);
    Actor().id() = kPath;
    Actor().spot() = spot;
    // The points lie 10 apart along z starting at 30, so spot 0 stands at z 30 and spot 1 at z 40.
    StoreVector(actor + 192, 10, 20, 30 + 10.0f * static_cast<f32>(spot));
  }
  // Reads entry k of the actor's box, six floats from offset 272. Entries 1 and 4 are the two y
  // values.
  f32 BoxY(u32 k) { return env().Load<f32>(actor + 272 + 4 * k); }
  u32 path = 0;
};

// Checks which frames a level's own step takes over and which go on to the movement. Result 0
// means that the actor's node was not found; RideRail and ActorLevel30Step must leave no ambient
// loop and no placed model behind them.
TEST_F(ActorMove, ActorMainStateMachineHandsFramesToTheLevelHooks) {
  struct Case {
    const char* name;
    u32 level;
    u32 kind, movement;
    bool node;
    u32 result;
    Strings calls;
    u32 respawned;
  };
  const Case cases[] = {
      {"level 12, the rail", 12, 1, 3, true, 1, {"RideRail"}, 0},
      {"level 12, other kinds", 12, 1, 0, true, 1, {"SetAmbientLoop", "HandleSetMatrix"}, 1},
      {"level 12 without the node", 12, 1, 0, false, 0, {}, 0},
      {"level 30, an entry path", 30, 0, 0, true, 1, {"ActorLevel30Step"}, 0},
      {"level 30, a point table",
       30,
       1,
       0,
       true,
       1,
       {"AudioCommandScript", "SetAmbientLoop", "HandleSetMatrix"},
       0},
      {"level 6, a point table",
       6,
       1,
       0,
       true,
       1,
       {"AudioCommandScript", "SetAmbientLoop", "HandleSetMatrix"},
       0},
      {"other levels", 20, 0, 3, true, 1, {"HandleSetMatrix"}, 0},
  };
  for (const Case& c : cases) {
    env().Store<u32>(kCurrentLevelNumber, c.level);
    // The type decides on levels 30 and 6, the movement word on level 12. The level 20 case
    // carries word 3 as well, which shows that the rail word means nothing there.
    AttributeOf(home).type() = c.kind;
    AttributeOf(home).word() = c.movement;
    // No node was added under 0x4000999, so the lookup ends without an attribute.
    Actor().id() = c.node ? kHome : 0x4000999;
    // A level 12 case sets this to 1, so it is cleared to keep one case from leaking into the
    // next.
    Actor().respawned() = 0;
    EXPECT_EQ(Run(), c.result) << c.name;
    Strings seen = Seen({"RideRail", "ActorLevel30Step", "AudioCommandScript", "SetAmbientLoop",
                         "HandleSetMatrix"});
    // An entry path's ride is not under test here.
    if (c.level == 20) seen = {seen.back()};
    EXPECT_EQ(seen, c.calls) << c.name;
    EXPECT_EQ(u32{Actor().respawned()}, c.respawned) << c.name;
    if (!CallsOf("AudioCommandScript").empty()) {
      // The first word is the script: 8 for a point table on levels 30 and 6.
      EXPECT_EQ(CallsOf("AudioCommandScript")[0].words[0], 8u) << c.name;
    }
  }
}

// Follows one actor over four frames without resetting it, so the positions add up: 30, 34, 38,
// 42, 46. The spot changes as soon as the probe answers a new point, before the actor has reached
// that point's own z.
TEST_F(ActorMove, ActorMainStateMachineMovesAlongAContinuousPathIntoTheNextPoint) {
  ForEachPrecision([&] {
    // The path is set up anew inside the lambda, so a run in another precision starts at z 30
    // again.
    OnPath(0);
    // A value that no frame should leave behind: the first frame has to replace it with the old
    // spot, 0.
    Actor().previous_spot() = 7;
    struct Frame {
      f32 z;
      u32 probed;  // the point the probe ahead answers
      u32 spot, previous;
    };
    // Each frame steps 4 along +z and probes 3 further on.
    const Frame frames[] = {{34, 1, 1, 0}, {38, 1, 1, 1}, {42, 1, 1, 1}, {46, 2, 2, 1}};
    for (const Frame& f : frames) {
      probe_found = kPath;
      probe_index = f.probed;
      // Starts from another action each time, so the 10 expected below must have been written in
      // this frame.
      Actor().pending_action() = 3;
      EXPECT_EQ(Run(), 1u);
      const Floats3 at{10, 20, f.z};
      EXPECT_EQ(Floats(actor + 192), at) << f.z;
      const auto probe = CallsOf("ProbePathNodes");
      ASSERT_EQ(probe.size(), 1u);
      // Skips the first word, the actor, and compares the probed point and the radius. In the
      // first frame the actor steps to 34 and the probe lies at 34 + 3 = 37.
      EXPECT_EQ((std::vector<u32>(probe[0].words.begin() + 1, probe[0].words.begin() + 5)),
                (std::vector<u32>{Bits(10), Bits(20), Bits(f.z + kLookAhead), Bits(5.0f)}));
      EXPECT_EQ(u32{Actor().spot()}, f.spot) << f.z;
      EXPECT_EQ(u32{Actor().previous_spot()}, f.previous) << f.z;
      EXPECT_EQ(u32{Actor().previous_id()}, kPath) << f.z;
      EXPECT_EQ(u32{Actor().pending_action()}, 10u) << f.z;
      // The model stands at the position plus the turned offset.
      EXPECT_EQ(ModelPosition(), (Floats3{10 + kModelDistance, 20, f.z})) << f.z;
      EXPECT_EQ(Calls({"SetAmbientLoop"}), Strings{"SetAmbientLoop 1"});
      // The saved and the target matrix must both carry the new position in their translation, 48
      // bytes into each.
      EXPECT_EQ(Floats(actor + 208 + 48), at);
      EXPECT_EQ(Floats(actor + 80 + 48), at);
    }
  });
}

// Gives the probe a different answer in each case and checks what the continuous step does with
// it: leave the path, stop, go to another node, or fail.
TEST_F(ActorMove, ActorMainStateMachineTakesTheContinuousStepsOutcome) {
  struct Case {
    const char* name;
    u32 step;
    u32 found, index;
    u8 edge_flag;
    u32 spot;
    u32 result;
    Strings calls;
  };
  const Case cases[] = {
      {"nothing ahead across an open edge",
       16,
       kNone,
       kNone,
       0,
       0,
       1,
       {"SetActorPositionAndAct 0 " + F(10) + " " + F(20) + " " + F(37) + " 1 22"}},
      {"nothing ahead across a marked edge", 16, kNone, kNone, 1, 0, 1, {}},
      {"still, the probe ahead runs", 0, kPath, 0, 0, 0, 1, {}},
      {"a point table ahead",
       16,
       kOther,
       2,
       0,
       0,
       1,
       {"PlaceActorAtChildPoint 0 " + W(kOther) + " 2"}},
      {"an entry path ahead",
       16,
       kOther + 1,
       3,
       0,
       0,
       1,
       {"EntryOperationA 0 9 " + F(0.25f),
        "SetActorPositionAndAct 0 " + F(0.25f) + " " + F(0.5f) + " " + F(0.75f) + " 1 0",
        "AudioCommandScript 1"}},
      {"a node ahead that is not there", 16, 0x4000999, 0, 0, 0, 0, {}},
      {"a point past the count", 16, kPath, 0, 0, 3, 0, {}},
  };
  for (const Case& c : cases) {
    OnPath(0);
    AddNode(kOther, 1, 0, 3);
    const u32 entry = AddNode(kOther + 1, 0, 0, 1);
    // On an entry path this field is the number of the entry, so 9 has to turn up as an argument
    // of EntryOperationA.
    AttributeOf(entry).count() = 9;
    // Overrides the spot set by OnPath. Spot 3 on a path of 3 points is the first index outside it
    // and must fail.
    Actor().spot() = c.spot;
    // Byte 148 of a point is the flag of its first edge; 1 closes it.
    env().Store<u8>(PointOf(path, 0) + 148, c.edge_flag);
    // Gives the saved matrix a position found nowhere else, so a restored matrix can be told from
    // a step that never happened.
    StoreVector(actor + 80 + 48, 7, 7, 7);
    SetFrameStep(c.step);
    probe_found = c.found;
    probe_index = c.index;
    EXPECT_EQ(Run(), c.result) << c.name;
    Strings calls = Calls({"SetActorPositionAndAct", "PlaceActorAtChildPoint", "EntryOperationA",
                           "AudioCommandScript"});
    // The actor and the manager in the first word.
    for (std::string& s : calls) {
      if (s.starts_with("AudioCommandScript")) continue;
      // The local the entry's point is written to.
      if (s.starts_with("EntryOperationA")) s = s.substr(0, s.rfind(' '));
      const size_t first = s.find(' ');
      const size_t second = s.find(' ', first + 1);
      s = s.substr(0, first) + " 0" + s.substr(second);
    }
    EXPECT_EQ(calls, c.calls) << c.name;
    if (c.spot != 0) continue;
    // A frame time of 0 leaves the actor at 30; 16 moves it by 4.
    const f32 z = c.step == 0 ? 30 : 34;
    if (c.edge_flag == 1) {
      // The saved matrix replaced the actor's, then both copies took it.
      EXPECT_EQ(Floats(actor + 192), (Floats3{7, 7, 7})) << c.name;
    } else if (c.result == 1) {
      // The stubbed SetActorPositionAndAct is recorded without moving the actor, so the position
      // shows the step alone: z 34, not the probed 37.
      EXPECT_EQ(Floats(actor + 192), (Floats3{10, 20, z})) << c.name;
    }
    if (c.found == kOther + 1) {
      // The parameter found by the probe arrives unchanged at offset 72, where the ride starts
      // from it. The frame ends there, without a placed model or an ambient loop.
      EXPECT_EQ(env().Load<f32>(actor + 72), 0.25f);
      EXPECT_FALSE(Placed());
      EXPECT_TRUE(CallsOf("SetAmbientLoop").empty());
    }
  }
}

// Separates the two branches by the flags: 4 puts the actor on the point at once, 5 writes the
// point as target and leaves the actor to the arrival code. Being blocked, having a still action
// or lacking the bit moves nothing.
TEST_F(ActorMove, ActorMainStateMachinePlacesTheActorOnPointsAndTargets) {
  constexpr u32 kEntryNext = 0x4000040;
  struct Case {
    const char* name;
    u32 flags;
    s32 action;
    u32 handle;
    u32 movement;
    bool blocked;
    u32 spot;
    u32 result;
    Floats3 position, target;
    u32 orients;
  };
  const Floats3 start{1, 2, 3};
  // Point 1 of the home node, at z 30 + 10 x 1.
  const Floats3 on1{10, 20, 40};
  const Floats3 none{0, 0, 0};
  const Case cases[] = {
      {"placed on the point", 4, 10, 0x2000077, 0, false, 1, 1, on1, on1, 1},
      {"an entry path next blocks it", 4, 10, 0x2000077, 0, true, 1, 1, start, none, 0},
      {"a node without object: -1 places", 4, 10, kNone, 0, false, 1, 1, on1, on1, 1},
      {"a node with handle 0 stays", 4, 10, 0, 0, false, 1, 1, start, none, 0},
      {"only with bit 2", 0, 10, 0x2000077, 0, false, 1, 1, start, none, 0},
      {"past the count", 4, 10, 0x2000077, 0, false, 3, 0, start, none, 0},
      {"the target branch", 5, 10, 0x2000077, 0, false, 1, 1, start, on1, 0},
      {"the target branch on a continuous node", 5, 10, 0x2000077, 2, false, 1, 1, start, on1, 1},
      {"the target branch, blocked", 5, 10, 0x2000077, 0, true, 1, 1, start, none, 0},
      {"waiting in action 9 takes the path branch", 5, 9, 0x2000077, 0, false, 1, 1, on1, on1, 1},
      {"neither branch", 1, 10, 0x2000077, 0, false, 1, 1, start, none, 0},
      {"a still action does not move", 4, 20, 0x2000077, 0, false, 1, 1, start, none, 0},
  };
  AddNode(kEntryNext, 0, 0, 1);
  // Class 4 is the still class, used by the last case.
  SetClass(20, 4);
  for (const Case& c : cases) {
    // Offset 52 of the node is the target that OnPoints compares with 0; 0xFFFFFFFF passes that
    // test.
    env().Store<u32>(home + 52, c.handle);
    AttributeOf(home).word() = c.movement;
    Actor().flags() = c.flags;
    Actor().index() = c.action;
    Actor().spot() = c.spot;
    // An entry path as next node is what makes the actor count as blocked.
    Actor().next_child() = c.blocked ? kEntryNext : kNone;
    StoreVector(actor + 192, 1, 2, 3);
    // The target is cleared before each run, so (0, 0, 0) afterwards proves that nothing was
    // written to it.
    StoreVector(actor + 256, 0, 0, 0);
    EXPECT_EQ(Run(), c.result) << c.name;
    // While waiting, the arrival's interpolation moves the actor on.
    if ((c.flags & 1) == 0) {
      EXPECT_EQ(Floats(actor + 192), c.position) << c.name;
    }
    if (c.flags != 5 || c.action == 9) {
      // A direct placement copies the matrix into the target too, so both hold the point or
      // neither does.
      EXPECT_EQ(Floats(actor + 256), c.position == on1 ? on1 : none) << c.name;
    } else {
      EXPECT_EQ(Floats(actor + 256), c.target) << c.name;
    }
    EXPECT_EQ(CallsOf("OrientActorMatrix").size(), c.orients) << c.name;
    // A failed frame ends before SetAmbientLoop. On the others the argument stays 0, because
    // placing on a point does not count as a continuous step.
    if (c.result == 1) {
      EXPECT_EQ(Calls({"SetAmbientLoop"}), Strings{"SetAmbientLoop 0"}) << c.name;
    }
  }
}

// The ribbon moves the actor only in state 2. State 1 runs first, while the ribbon's model
// position is still zero, so that the second half of the loop cannot hide a wrong move in the
// first.
TEST_F(ActorMove, ActorMainStateMachineMovesTheRibbonInAction9) {
  for (const u32 state : {1u, 2u}) {
    RibbonRecord().state() = state;
    Actor().index() = 9;
    // With no flags set the point table does not place the actor, so a changed position can come
    // only from the ribbon.
    Actor().flags() = 0;
    StoreVector(actor + 192, 1, 2, 3);
    Run();
    const bool moved = state == 2;
    EXPECT_EQ(Seen({"RibbonCurvePoint", "GetMoveDirection"}),
              moved ? (Strings{"RibbonCurvePoint", "GetMoveDirection"}) : Strings{})
        << state;
    // The actor is raised by kRibbonLift, and the ribbon's model lies kRibbonLead further along z.
    EXPECT_EQ(Floats(actor + 192), (Floats3{1, moved ? 2 + kRibbonLift : 2, 3})) << state;
    EXPECT_EQ(Floats(RibbonRecord().model_position().Address()),
              moved ? (Floats3{1, 2 + kRibbonLift, 3 + kRibbonLead}) : (Floats3{0, 0, 0}))
        << state;
  }
}

// Tries actions 11, 13 and 15 one short of the limit and exactly on it: with 11, 8 becomes 9 and
// nothing happens, 9 becomes 10 and action 10 follows. The last case is on the brink too, but its
// animation has not finished, so it does not count.
TEST_F(ActorMove, ActorMainStateMachineCountsRepetitionsOfActions11To15) {
  struct Case {
    s32 action;
    u8 before;
    bool finished;
    bool limit;
  };
  const Case cases[] = {{11, 8, true, false},  {11, 9, true, true},  {12, 0, true, true},
                        {13, 38, true, false}, {13, 39, true, true}, {14, 0, true, true},
                        {15, 0, true, false},  {15, 1, true, true},  {11, 9, false, false}};
  for (const Case& c : cases) {
    Env g = env();
    const u32 body = AddLevelObject(0x7F00050);
    // The companion is set again for each case, since reaching the limit clears it.
    g[kActorCompanion] = body;
    Actor().index() = c.action;
    Actor().completions() = c.before;
    // A timer of 5 differs from the 14000 written at the limit, so an unwanted write would show.
    Actor().timer() = 5;
    finished.clear();
    if (c.finished) Finish(static_cast<u32>(c.action));
    Run();
    EXPECT_EQ(Applied(), c.limit ? std::vector<u32>{10} : std::vector<u32>{}) << c.action;
    EXPECT_EQ(u32{Actor().completions()}, c.limit ? 0u : c.before + (c.finished ? 1u : 0u));
    EXPECT_EQ(u32{Actor().timer()}, c.limit ? 14000u : 5u);
    EXPECT_EQ(g[kActorCompanion], c.limit ? 0u : body);
  }
}

// Checks which model is asked whether it has finished, and when the arrival rumbles and fades. The
// second case differs from the first only in the class of the previous action: class 4 keeps the
// rumble and drops the fade.
TEST_F(ActorMove, ActorMainStateMachineSignalsTheArrival) {
  struct Case {
    const char* name;
    u32 action_class;
    bool named;
    u32 previous_class;
    u32 model;  // the handle the finish test asks about; 0 none
    bool rumble, fade;
    u32 result;
  };
  const Case cases[] = {
      {"a model of its own", 0, true, 0, HandleFor(24), true, true, 1},
      {"a model of its own after a still action", 0, true, 4, HandleFor(24), true, false, 1},
      {"class 1: the standing model", 1, false, 0, HandleFor(10), false, false, 1},
      {"class 2: the standing model with the signal", 2, false, 0, HandleFor(10), true, true, 1},
      {"class 3: the turning model", 3, false, 0, HandleFor(35), false, false, 1},
      {"class 4: the start model", 4, false, 0, HandleFor(3), false, false, 1},
      // The placement's switch takes class 5 to its stray word.
      {"class 5: none", 5, false, 0, 0, false, false, kStrayResult},
      {"class 6: the standing model again", 6, false, 0, HandleFor(10), false, false, 1},
      {"class 7: outside", 7, false, 0, 0, false, false, 1},
  };
  // Gives action 24 a model of its own, so its class is not used to choose one.
  NameAction(24);
  for (const Case& c : cases) {
    const u32 action = c.named ? 24 : 20;
    SetClass(action, c.action_class);
    SetClass(31, c.previous_class);
    Actor().index() = static_cast<s32>(action);
    Actor().previous_action() = 31;
    Actor().flags() = 1;
    EXPECT_EQ(Run(), c.result) << c.name;
    const auto asked = CallsOf("HandleIsFlagSet");
    // The first finish test names the model in its second word. Where no model is picked there is
    // no such call, and 0 stands for that.
    EXPECT_EQ(asked.empty() ? 0u : asked[0].words[1], c.model) << c.name;
    EXPECT_EQ(!CallsOf("StartRumble").empty(), c.rumble) << c.name;
    const auto fade = Calls({"ScreenFadeStartMode1"});
    // G + F x 1.5 = 16 + 4 x 1.5.
    EXPECT_EQ(fade, c.fade ? Strings{"ScreenFadeStartMode1 22 0"} : Strings{}) << c.name;
    // The previous action is replaced only together with the fade, otherwise 31 stays.
    EXPECT_EQ(u32{Actor().previous_action()}, c.fade ? action : 31u) << c.name;
  }
}

TEST_F(ActorMove, ActorMainStateMachineTurnsAtTheEndOfActions9_47And48) {
  struct Case {
    s32 action;
    Floats3 along;  // empty: not turned
  };
  // SelectVectorIndex answers 1; the node's matrix doubles the up row.
  const Case cases[] = {{9, {}}, {47, {0, 0, -1}}, {48, {0, 0, 1}}};
  // Doubles the y of the node's up row, so the normal (0, 1, 0) comes out as (0, 2, 0). The 2
  // expected below proves that the normal was turned by the node's matrix.
  env().Store<f32>(home + 80 + 16 + 4, 2.0f);
  // From direction 1, action 47 goes to 2, which is (0, 0, -1), and action 48 to 0, which is (0,
  // 0, 1). Action 9 does not turn.
  select = 1;
  for (const Case& c : cases) {
    NameAction(static_cast<u32>(c.action));
    Actor().index() = c.action;
    Actor().flags() = 1;
    finished = {HandleFor(static_cast<u32>(c.action))};
    EXPECT_EQ(Run(), 1u) << c.action;
    EXPECT_EQ(Applied(), std::vector<u32>{10}) << c.action;
    EXPECT_FALSE(Placed());
    EXPECT_EQ(u32{Actor().flags()}, 0u);
    EXPECT_EQ(CallsOf("StopAllRumble").size(), 1u);
    const auto orient = CallsOf("OrientActorMatrix");
    ASSERT_EQ(orient.size(), c.along.empty() ? 0u : 1u) << c.action;
    if (!c.along.empty()) {
      // Leaves out the actor in the first word; the other six are the direction and the normal.
      EXPECT_EQ((std::vector<u32>(orient[0].words.begin() + 1, orient[0].words.end())),
                (std::vector<u32>{Bits(c.along[0]), Bits(c.along[1]), Bits(c.along[2]), Bits(0),
                                  Bits(2), Bits(0)}));
    }
  }
}

// Follows a fall through its stages: a point under the actor first moves it there and keeps 21
// pending, with nothing under it 22 is applied instead, and once the probe has run 21 itself is
// applied and its object appears.
TEST_F(ActorMove, ActorMainStateMachineAppliesTheQueuedStillAction) {
  struct Case {
    const char* name;
    u32 queued;
    u32 probe;
    bool probed;
    u32 result;
    std::vector<u32> applied;
    // 0x9 is the waiting bit together with the probed bit. In the applied cases the probed bit is
    // gone and the waiting bit remains.
    u32 flags_after;
    u32 queued_after;
    bool fall_object;
  };
  const Case cases[] = {
      {"21 with a point under the actor", 21, kHome, false, 1, {}, 0x9, 21, false},
      {"21 with nothing under it", 21, kNone, false, 1, {22}, 0x1, 10, false},
      {"21 after the probe moved it", 21, kHome, true, 1, {21}, 0x1, 10, true},
      {"another still action", 23, kNone, false, 1, {23}, 0x1, 10, false},
  };
  SetClass(21, 4);
  SetClass(22, 4);
  SetClass(23, 4);
  // The object that a fall clones has to exist, otherwise the clone gives nothing to place.
  AddLevelObject(0x7F00007);
  for (const Case& c : cases) {
    Actor().index() = 10;
    Actor().flags() = 0x1 | (c.probed ? 0x8u : 0u);
    Actor().pending_action() = c.queued;
    // The target differs from the actor's position, so the checks below can see it being taken
    // over.
    StoreVector(actor + 256, 4, 5, 6);
    probe_found = c.probe;
    probe_index = 2;
    finished = {HandleFor(10)};
    EXPECT_EQ(Run(), c.result) << c.name;
    EXPECT_EQ(Applied(), c.applied) << c.name;
    EXPECT_EQ(u32{Actor().flags()}, c.flags_after) << c.name;
    EXPECT_EQ(u32{Actor().pending_action()}, c.queued_after) << c.name;
    EXPECT_EQ(!CallsOf("LevelObjectSetTransform").empty(), c.fall_object) << c.name;
    // No applied action marks the case where the actor is moved to the point the stub answers, (7,
    // 8, 9), with action 0.
    if (c.applied.empty()) {
      EXPECT_EQ(Calls({"SetActorPositionAndAct"}),
                Strings{"SetActorPositionAndAct " + W(actor) + " " + F(7) + " " + F(8) + " " +
                        F(9) + " 1 0"});
    } else {
      EXPECT_EQ(Floats(actor + 192), (Floats3{4, 5, 6})) << c.name;
      // Offset 128 is the saved position: it takes the target as well, ready for the next
      // interpolation.
      EXPECT_EQ(Floats(actor + 128), (Floats3{4, 5, 6})) << c.name;
    }
    EXPECT_FALSE(Placed()) << c.name;
  }
}

// Ends an animation with no still action pending, so the class of the action picks the follow-up.
// An entry path as next node then adds a second action, 18 or, if its header asks for a turn, 35.
TEST_F(ActorMove, ActorMainStateMachineFollowsUpAtTheEndOfAnAnimation) {
  constexpr u32 kNext = 0x4000050;
  struct Case {
    const char* name;
    u32 action_class;
    s32 action;
    u32 next_kind;  // kNone: no next node
    u32 header_flag;
    u32 result;
    std::vector<u32> applied;
    Strings calls;
    bool placed;
    u32 id_after;
  };
  const Case cases[] = {
      {"class 1 stands, no next node", 1, 20, kNone, 0, 1, {10}, {}, false, kHome},
      {"class 2 rides", 2, 20, kNone, 0, 1, {18}, {}, false, kHome},
      {"class 3 starts", 3, 20, kNone, 0, 1, {3}, {}, false, kHome},
      {"class 4 restarts", 4, 20, kNone, 0, 1, {}, {"ActorRestart"}, false, kHome},
      {"class 0 picks none", 0, 20, kNone, 0, 1, {}, {}, false, kHome},
      {"action 17 fades", 1, 17, kNone, 0, 1, {10}, {"StartActorFade"}, false, kHome},
      {"a point-table node next", 1, 20, 1, 0, 1, {10}, {}, true, kHome},
      {"an entry path next", 1, 20, 0, 0, 1, {10, 18}, {}, true, kNext},
      {"an entry path next that turns",
       1,
       20,
       0,
       1,
       1,
       {10, 35},
       {"AudioCommandScript"},
       true,
       kNext},
  };
  SetClass(18, 1);
  SetClass(35, 1);
  u32 n = 0;
  for (const Case& c : cases) {
    // Each case gets its own id, so a node left by an earlier case is not found again. An expected
    // kNext stands for that id.
    const u32 next_id = kNext + 0x100 * n++;
    if (c.next_kind != kNone) {
      const u32 node = AddNode(next_id, c.next_kind, 0, 1);
      // A step_kind other than 0 makes the actor turn before it rides, and plays the script.
      HeaderOf(node).step_kind() = c.header_flag;
    }
    SetClass(static_cast<u32>(c.action), c.action_class);
    NameAction(static_cast<u32>(c.action));
    Actor().id() = kHome;
    Actor().index() = c.action;
    // 0xB has the waiting bit and two others set. Leaving only the wait gives 0xA; changing the
    // node clears the low four bits and gives 0.
    Actor().flags() = 0xB;
    // Action 10 is not of the still class here, which steers the frame past the queued branch.
    Actor().pending_action() = 10;
    Actor().next_child() = c.next_kind == kNone ? kNone : next_id;
    StoreVector(actor + 256, 4, 5, 6);
    finished = {HandleFor(static_cast<u32>(c.action)), HandleFor(10), HandleFor(18), HandleFor(35),
                HandleFor(3)};
    EXPECT_EQ(Run(), c.result) << c.name;
    EXPECT_EQ(Applied(), c.applied) << c.name;
    EXPECT_EQ(Seen({"ActorRestart", "StartActorFade", "AudioCommandScript"}), c.calls) << c.name;
    EXPECT_EQ(Placed(), c.placed) << c.name;
    const u32 id_want = c.id_after == kNext ? next_id : kHome;
    EXPECT_EQ(u32{Actor().id()}, id_want) << c.name;
    // The restart returns before the target is taken and the flags are changed, so the checks
    // below do not apply to it.
    if (c.action_class == 4) continue;
    EXPECT_EQ(u32{Actor().flags()}, c.id_after == kNext ? 0u : 0xAu) << c.name;
    EXPECT_EQ(Floats(actor + 192), (Floats3{4, 5, 6})) << c.name;
    // Oriented with the element's normal as it is stored.
    const auto orient = CallsOf("OrientActorMatrix");
    ASSERT_EQ(orient.size(), 1u) << c.name;
    // Word 5 is the y of the normal. It is 1 as stored in the element.
    EXPECT_EQ(orient[0].words[5], Bits(1)) << c.name;
  }
}

// Checks the two y values of the box and the actor's position at one moment of the animation. The
// cases for action 16 sit on both sides of its two thresholds and exactly on them.
TEST_F(ActorMove, ActorMainStateMachineLiftsTheBoxWhileTheAnimationPlays) {
  struct Case {
    const char* name;
    s32 action;
    f64 progress;
    f64 lift;  // of both y corners
    bool interpolated;
  };
  // The angle is multiplied in single precision before the sine is taken in double, to match the
  // rounding of the code under test.
  const f64 arc = std::sin(static_cast<f64>(kArcScale * 0.25f)) * kArcHeight;
  const Case cases[] = {
      {"16 below T1", 16, 0.25, 8 * 0.25 / 0.5, true},
      {"16 at exactly T1 descends", 16, 0.5, 8 * 0.5 / 0.5, true},
      {"16 between T1 and T2", 16, 0.625, 8, true},
      {"16 at T2", 16, 0.75, 8 * 0.25 / 0.5, true},
      {"16 past T2", 16, 0.875, 8 * 0.125 / 0.5, true},
      {"0 along the arc", 0, 0.25, arc, true},
      {"1 by K", 1, 0.25, kRise, true},
      {"2 by K", 2, 0.25, kRise, true},
      {"47 stays", 47, 0.25, 0, false},
      {"other actions", 20, 0.25, 0, true},
  };
  for (const Case& c : cases) {
    SetClass(static_cast<u32>(c.action), 1);
    NameAction(static_cast<u32>(c.action));
    Actor().index() = c.action;
    Actor().flags() = 1;
    Actor().previous_action() = static_cast<u32>(c.action);
    StoreVector(actor + 192, 0, 0, 0);
    StoreVector(actor + 128, 0, 0, 0);
    StoreVector(actor + 256, 4, 8, 12);
    finished.clear();
    float_value = 2.0;
    // A length of 2 and a time of 2 x progress give the wanted progress, for example 0.5 / 2 =
    // 0.25.
    animation_time = 2.0 * c.progress;
    EXPECT_EQ(Run(), 1u) << c.name;
    EXPECT_FLOAT_EQ(BoxY(1), static_cast<f32>(kLift + 4 + c.lift)) << c.name;
    EXPECT_FLOAT_EQ(BoxY(4), static_cast<f32>(2 * kLift - 4 + c.lift)) << c.name;
    const f32 r = static_cast<f32>(c.progress);
    // The actor starts at 0 and heads for (4, 8, 12), so its position is the target times the
    // progress. Action 47 is left out of the interpolation and stays at 0.
    EXPECT_EQ(Floats(actor + 192),
              c.interpolated ? (Floats3{4 * r, 8 * r, 12 * r}) : (Floats3{0, 0, 0}))
        << c.name;
    EXPECT_TRUE(Placed()) << c.name;
  }
}

// Covers the parameter below, at and past 1. At 1 nothing is called, above it ActorOffPathStep is,
// unless the action is still. While waiting, the ride uses its own slower rate, and action 39
// stops it.
TEST_F(ActorMove, ActorMainStateMachineRidesEntryPaths) {
  struct Case {
    const char* name;
    s32 action;
    u32 flags;
    f32 parameter;
    u32 next;
    f32 parameter_after;
    Strings calls;
    std::vector<u32> applied;
  };
  const Strings ride{"EntryOperationB", "MatrixMultiply", "MatrixRotate", "EntryGetFloats"};
  // (R0 / 2) x 16 / 4 and (R18 / 2) x 16 / 4; waiting: (E1 / 2) x 16 / E2.
  const Case cases[] = {
      {"below the end", 10, 0, 0.5f, kNone, 2.5f, ride, {}},
      {"below the end in action 18", 18, 0, 0.5f, kNone, 4.5f, ride, {}},
      {"at the end: still", 10, 0, 1.0f, kNone, 1.0f, {}, {}},
      {"past the end: off the path", 10, 0, 1.5f, kNone, 1.5f, {"ActorOffPathStep"}, {}},
      {"past the end in a still action", 20, 0, 1.5f, kNone, 1.5f, {}, {}},
      {"waiting at its start",
       10,
       1,
       0.5f,
       kNone,
       static_cast<f32>(0.5 + 1.5 * 16 / 1000.0),
       ride,
       {}},
      {"waiting in action 39", 39, 1, 0.5f, kNone, 0.5f, {}, {}},
  };
  SetClass(20, 4);
  SetClass(18, 1);
  SetClass(39, 1);
  AttributeOf(home).type() = 0;
  // 9 is the entry's number, which EntryOperationB must receive as its second word.
  AttributeOf(home).count() = 9;
  for (const Case& c : cases) {
    Actor().index() = c.action;
    Actor().flags() = c.flags;
    Actor().next_child() = c.next;
    env().Store<f32>(actor + 72, c.parameter);
    finished.clear();
    EXPECT_EQ(Run(), 1u) << c.name;
    EXPECT_FLOAT_EQ(env().Load<f32>(actor + 72), c.parameter_after) << c.name;
    Strings seen = Seen({"EntryOperationB", "MatrixMultiply", "MatrixRotate", "EntryGetFloats",
                         "ActorOffPathStep"});
    // The placement's quarter turn comes last.
    if (Placed()) seen.pop_back();
    EXPECT_EQ(seen, c.calls) << c.name;
    if (!c.calls.empty() && c.calls[0] == "EntryOperationB") {
      const auto turn = CallsOf("MatrixRotate");
      EXPECT_EQ(std::bit_cast<f32>(turn[0].words[2]), 180.0f) << c.name;
      EXPECT_EQ(CallsOf("EntryOperationB")[0].words[1], 9u) << c.name;
      // The actor's matrix at offset 144 is both the result and the first factor; the base matrix
      // at offset 1152 comes second.
      EXPECT_EQ(CallsOf("MatrixMultiply")[0].words,
                (std::vector<u32>{actor + 144, actor + 144, actor + 1152}))
          << c.name;
    }
  }
}

// The end of a wait on an entry path uses a longer table than the one on a point table: class 5
// turns the actor and class 6 picks nothing. Except for the restart, the model is placed in these
// frames, even when there is no next node.
TEST_F(ActorMove, ActorMainStateMachineEndsTheWaitAtAnEntryPath) {
  constexpr u32 kNext = 0x4000060;
  struct Case {
    const char* name;
    u32 action_class;
    bool with_next;
    std::vector<u32> applied;
    bool restarted;
    bool placed;
  };
  const Case cases[] = {
      {"class 1 stands", 1, false, {10}, false, true},
      {"class 2 rides", 2, false, {18}, false, true},
      {"class 3 starts", 3, false, {3}, false, true},
      {"class 4 restarts", 4, false, {}, true, false},
      {"class 5 turns", 5, false, {35}, false, true},
      {"class 6 picks none", 6, false, {}, false, true},
      {"an entry path next", 1, true, {10, 18}, false, true},
  };
  AttributeOf(home).type() = 0;
  AddNode(kNext, 0, 0, 1);
  SetClass(3, 1);
  SetClass(18, 1);
  SetClass(35, 1);
  for (const Case& c : cases) {
    SetClass(20, c.action_class);
    NameAction(20);
    Actor().id() = kHome;
    Actor().index() = 20;
    Actor().flags() = 1;
    Actor().next_child() = c.with_next ? kNext : kNone;
    // Action 10 counts as finished as well, since it replaces action 20 in some of the cases.
    finished = {HandleFor(20), HandleFor(10)};
    EXPECT_EQ(Run(), 1u) << c.name;
    EXPECT_EQ(Applied(), c.applied) << c.name;
    EXPECT_EQ(!CallsOf("ActorRestart").empty(), c.restarted) << c.name;
    EXPECT_EQ(Placed(), c.placed) << c.name;
    EXPECT_EQ(u32{Actor().id()}, c.with_next ? kNext : kHome) << c.name;
    // Coming from an entry path, EnterNext is told not to play a script.
    EXPECT_TRUE(CallsOf("AudioCommandScript").empty()) << c.name;
  }
}

// Runs four separate class switches over the same classes and expects the same choice from each: 1
// gives the model of action 10, 2 that of 35, 3 that of 3, and 4 and 7 none.
TEST_F(ActorMove, ActorMainStateMachinePicksEachSectionsModelByClass) {
  enum Section { kTumble, kInterpolation, kEntryModel, kEntryInterpolation };
  struct Case {
    Section section;
    const char* name;
    // Each section is recognized by a different call, whose second word is the model's handle.
    const char* asked;  // the call that names the model
  };
  const Case sections[] = {
      {kTumble, "the tumble's placement", "HandleSetMatrix"},
      {kInterpolation, "the interpolation", "HandleGetAnimationTime"},
      {kEntryModel, "the entry path's model", "HandleIsFlagSet"},
      {kEntryInterpolation, "the entry path's interpolation", "HandleGetAnimationTime"},
  };
  // Classes 1 to 4 pick the standing, turning and start models and none; 7 lies outside.
  const std::pair<u32, u32> picks[] = {
      {1, HandleFor(10)}, {2, HandleFor(35)}, {3, HandleFor(3)}, {4, 0}, {7, 0}};
  for (const Case& c : sections) {
    for (const auto& [action_class, handle] : picks) {
      SetClass(20, action_class);
      Actor().index() = 20;
      Actor().tumble() = c.section == kTumble ? 1 : 0;
      Actor().tumble_time() = 1500;
      AttributeOf(home).type() =
          c.section == kEntryModel || c.section == kEntryInterpolation ? 0 : 1;
      Actor().flags() = 1;
      // A next node sends a waiting entry path into its interpolation; without one the same frame
      // would go on riding. The home node itself is enough for that, since it need only differ
      // from kNone.
      Actor().next_child() = c.section == kEntryInterpolation ? kHome : kNone;
      EXPECT_EQ(Run(), 1u) << c.name << " " << action_class;
      const auto asked = CallsOf(c.asked);
      // A missing call reads as 0, which is also the handle listed for the classes that pick no
      // model.
      EXPECT_EQ(asked.empty() ? 0u : asked[0].words[1], handle) << c.name << " " << action_class;
    }
  }
}

}  // namespace
}  // namespace qv::game::testing::actor_main_movement_test
