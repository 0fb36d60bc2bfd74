// The actor's off-path step on the actor of a scene: the pad word's row, the probe beside or
// ahead of the actor, and what is done with the node found: none, its own, a curve entry or
// a point table.

#include "game/machines/actor_off_path.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game::testing::actor_off_path_test {
namespace {

using CallList = std::vector<std::string>;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Stands both for a probe that finds no node and for the next_child value expected after a step
// onto a point table.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kHere = 0x4000002;
constexpr u32 kCurve = 0x4000003;
constexpr u32 kTable = 0x4000004;

// The tests start from an actor on kHere, with a curve entry and a point table it can step onto.
// Which of them the step meets is set through probe_found, probe_index and probe_parameter, so an
// outcome can be chosen without geometry that leads to it.
class OffPath : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    PlantControlMasks();
    LogActionSwitch();
    LogProbeAndEntryPoint();
    probe_index = 1;
    probe_parameter = 0.75f;
    PlantF32At(kFloatOne.address, 0.5f);
    PlantJumpTableAt(kOffPathMoveTable, {0xFCF7C, 0xFCFC0, 0xFCFEF, 0xFD01E});
    {
      FakeBatch batch(*this);
      Log<kThis, u32, u32>(sym::game::PadManagerHeldButtons.address, [](Env&, u32) { return 0u; });
      Log<kPlain, void, u32>(sym::game::AudioCommandScript.address, [](Env&, u32) {});
      // The answer 2 picks corner 2 of the point table, (2, 0, 0), which the child's matrix
      // carries to the (12, 20, 30) that OrientActorMatrix must receive.
      Log<kThis, u32, u32, u32, u32, u32>(sym::game::SelectVectorIndex.address,
                                          [](Env&, u32, u32, u32, u32) { return 2u; });
      Log<kThis, void, u32, f32, f32, f32, f32, f32, f32>(
          sym::game::OrientActorMatrix.address, [](Env&, u32, f32, f32, f32, f32, f32, f32) {});
      Log<kThis, u32, u32, f32, f32, f32, u32, u32>(
          sym::game::SetActorPositionAndAct.address,
          [](Env&, u32, f32, f32, f32, u32, u32) { return 1u; });
    }
    here = AddChild(kHere, 0xFFFFFFFF, 0);
    SetKind(here, 2, 0);
    curve = AddChild(kCurve, 0xFFFFFFFF, 5);
    SetKind(curve, 0, 0);
    table = AddMovedChild(kTable, 2);
    SetKind(table, 1, 0);
    // The corners run from (0, 0, 0) to (3, 0, 0), a different x for each, so a wrong corner index
    // shows as a wrong x.
    for (u32 k = 0; k < 4; ++k) StoreVector(PointOf(table, 1) + 4 + 12 * k, 1.0f * k, 0, 0);
    StoreVector(PointOf(table, 1) + 52, 0, 1, 0);
    StoreVector(PointOf(table, 1) + 64, 1, 2, 3);
    const ActorRecord a = Actor();
    a.id() = kHere;
    a.spot() = 7;
    a.index() = 3;
    // 0x55 is no node's id here, so finding it afterwards means the step left next_child alone.
    a.next_child() = 0x55;
    // Right along x, at along z, at (1, 2, 3).
    StoreVector(actor + 144, 2, 0, 0);
    StoreVector(actor + 176, 0, 0, 2);
    StoreVector(actor + 192, 1, 2, 3);
  }
  // The scene's point list holds only the array word: a whole header takes its place.
  void SetKind(u32 node, u32 kind, u32 step_kind) {
    const ChildMotion m = env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}];
    m.type() = kind;
    const ChildKeyBlock header = env()[PlantRecord<ChildKeyBlock>()];
    // The array word has to be read before data() is pointed at the new header, or the address of
    // the points would be lost.
    header.keys() = env().Load<u32>(m.data());
    header.step_kind() = step_kind;
    m.data() = header.Address();
  }
  void Step(u32 a) {
    // Earlier calls are dropped so that Effects and CallsOf see this step alone.
    log.clear();
    CallThiscall<void>(sym::game::ActorOffPathStep.address, actor, a);
  }
  // The scripts, actions and probes, as "script n", "action n" and "probe x y z o".
  CallList Effects() const {
    CallList out;
    // The log is walked in call order, so a comparison with the wanted list also checks the order
    // of scripts, probes and actions. Calls to other functions are left out and need their own
    // checks.
    for (const SceneCall& c : log) {
      if (c.name == "AudioCommandScript") out.push_back("script " + std::to_string(c.words[0]));
      if (c.name == "ApplyObjectAction") out.push_back("action " + std::to_string(c.words[1]));
      if (c.name == "ProbePathNodes") {
        std::string probe = "probe";
        // Word 0 is the object, so the arguments start at 1. The fourth is read as a float too:
        // spot 7 must arrive as 7.0f, since the bits of an integer 7 would print as 0. The cast to
        // int cuts off fractions, so 3.9 and 3 look alike here.
        for (u32 k = 1; k <= 4; ++k) {
          probe += " " + std::to_string(static_cast<int>(std::bit_cast<f32>(c.words[k])));
        }
        out.push_back(probe);
      }
    }
    return out;
  }
  u32 here = 0, curve = 0, table = 0;
};

// The first case holds two bits, 0x1 and 0x4, yet shows no side step: the earlier row wins and the
// later one is not tried. Action 18 silences both the 0x4 and the 0x20 row.
TEST_F(OffPath, ActorOffPathStepTakesTheFirstRowThePadWordHolds) {
  struct Case {
    const char* name;
    u32 a;
    s32 action;
    u32 action_class;
    CallList want;
  };
  const Case cases[] = {
      {"right", 0x1 | 0x4, 3, 0, {}},
      {"left", 0x2, 3, 0, {}},
      {"a side step", 0x4, 3, 0, {"script 11", "probe -2 2 3 7"}},
      {"the other side step", 0x8, 3, 0, {"script 11", "probe 4 2 3 7"}},
      {"a side step in action 18", 0x4, 18, 0, {}},
      {"action 16's mask: no selector", 0x10, 3, 0, {}},
      {"action 2's mask", 0x20, 3, 0, {"script 9", "action 38"}},
      {"action 2's mask in action 18", 0x20, 18, 0, {}},
      {"the launch", 0x40, 3, 0, {}},
      {"the launch's own bit", 0x80, 3, 0, {}},
      {"actions 33 and 34", 0x300, 3, 0, {}},
      {"no command", 0, 3, 0, {"probe 1 2 3 7"}},
      {"no command in a turn", 0, 3, 6, {"script 10", "probe 1 2 3 7", "action 40"}},
      {"another bit: no selector", 0x1000, 3, 0, {}},
  };
  for (const Case& c : cases) {
    Actor().index() = c.action;
    SetClass(static_cast<u32>(c.action), c.action_class);
    Step(c.a);
    EXPECT_EQ(Effects(), c.want) << c.name;
    // The held buttons are read once per step whichever row is taken, even where nothing else
    // happens.
    EXPECT_EQ(CallsOf("PadManagerHeldButtons").size(), 1u) << c.name;
    // The class belongs to the action, not to the case. Left at 6, it would make the last case,
    // also in action 3, look like a turn.
    SetClass(static_cast<u32>(c.action), 0);
  }
}

// Tells apart the outcomes that leave the actor on its node, by the action applied, the copies at
// +80 and +208, flag bit 0 and next_child.
TEST_F(OffPath, ActorOffPathStepWithNothingBesideItOrItsOwnNode) {
  struct Case {
    const char* name;
    u32 a, action_class, found;
    f32 parameter;  // the actor's +72
    u32 step_kind;
    CallList want;
    bool copies, flag;
    u32 next;
  };
  const Case cases[] = {
      {"nothing, not turning",
       0x4,
       0,
       kNone,
       0,
       0,
       {"script 11", "probe -2 2 3 7"},
       true,
       true,
       0x55},
      {"nothing in a turn: the side step",
       0x4,
       6,
       kNone,
       0,
       0,
       {"script 11", "probe -2 2 3 7", "action 37"},
       true,
       true,
       kHere},
      {"its own node near the start",
       0x8,
       0,
       kHere,
       0.25f,
       0,
       {"script 11", "probe 4 2 3 7", "action 36"},
       false,
       true,
       0x55},
      {"its own node further on",
       0x8,
       0,
       kHere,
       0.5f,
       0,
       {"script 11", "probe 4 2 3 7", "action 22"},
       true,
       true,
       kHere},
      {"its own node, the other kind",
       0x8,
       0,
       kHere,
       0.5f,
       1,
       {"script 11", "probe 4 2 3 7", "action 39"},
       true,
       true,
       kHere},
  };
  for (const Case& c : cases) {
    Actor().index() = 3;
    // Bit 0x10 is set beforehand so that the expected 0x11 proves bit 0 is added and the other
    // flags are kept.
    Actor().flags() = 0x10;
    Actor().next_child() = 0x55;
    SetClass(3, c.action_class);
    env().Store<f32>(actor + 72, c.parameter);
    SetKind(here, 2, c.step_kind);
    probe_found = c.found;
    // The nines mark both blocks as unwritten. After a copy the first float is 2, the x of the
    // vector at +144.
    StoreVector(actor + 80, 9, 9, 9);
    StoreVector(actor + 208, 9, 9, 9);
    Step(c.a);
    EXPECT_EQ(Effects(), c.want) << c.name;
    EXPECT_EQ(Floats(actor + 80)[0], c.copies ? 2.0f : 9.0f) << c.name;
    EXPECT_EQ(Floats(actor + 208)[0], c.copies ? 2.0f : 9.0f) << c.name;
    EXPECT_EQ(u32{Actor().flags()}, c.flag ? 0x11u : 0x10u) << c.name;
    EXPECT_EQ(u32{Actor().next_child()}, c.next) << c.name;
  }
  // Its own node without an attribute record ends the step there.
  env()[Guest<ChildListNode>{here}].motion() = 0;
  // next_child is not reset here, so it must still hold the kHere of the last table case, while
  // bit 0 of the flags must stay clear.
  probe_found = kHere;
  Actor().flags() = 0x10;
  Step(0x8);
  EXPECT_EQ(u32{Actor().flags()}, 0x10u);
  EXPECT_EQ(u32{Actor().next_child()}, kHere);
}

// The actor takes over the entry's id and the probe's parameter, and the point computed on the
// entry becomes its target.
TEST_F(OffPath, ActorOffPathStepOntoACurveEntrySetsTheTarget) {
  probe_found = kCurve;
  probe_parameter = 0.5f;
  Step(0x4);
  EXPECT_EQ(u32{Actor().id()}, kCurve);
  EXPECT_EQ(env().Load<f32>(actor + 72), 0.5f);
  const auto entry = CallsOf("EntryOperationA");
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0].words[0], World().path_list().Get().address);
  // 5 is the index given to the curve child in SetUp; the entry is looked up by it and not by the
  // child's id.
  EXPECT_EQ(entry[0].words[1], 5u);
  EXPECT_EQ(entry[0].words[2], Bits(0.5f));
  const auto placed = CallsOf("SetActorPositionAndAct");
  ASSERT_EQ(placed.size(), 1u);
  // The last two words are 1 and action 37, the action a 0x4 side step also gets when it finds
  // nothing in a turn. A point table passes 0 in the first of them.
  EXPECT_EQ(placed[0].words, (std::vector<u32>{actor, Bits(0.5f), Bits(1.0f), Bits(1.5f), 1, 37}));
}

TEST_F(OffPath, ActorOffPathStepOntoAPointTableSetsThePosition) {
  struct Case {
    const char* name;
    u32 a;
    u32 action;
    CallList scripts;
  };
  const Case cases[] = {
      {"a side step: action 0", 0x4, 0, {"script 11", "script 8"}},
      {"ahead: action 10", 0, 10, {}},
  };
  for (const Case& c : cases) {
    // Each step moves the actor to kTable and spot 1, so both are put back for the next case to
    // start from the same place.
    Actor().id() = kHere;
    Actor().spot() = 7;
    probe_found = kTable;
    probe_index = 1;
    Step(c.a);
    CallList scripts;
    // Just the scripts are compared; the probe is dropped because its position differs between a
    // side step and a step ahead.
    for (const std::string& e : Effects()) {
      if (e.starts_with("script")) scripts.push_back(e);
    }
    EXPECT_EQ(scripts, c.scripts) << c.name;
    EXPECT_EQ(u32{Actor().previous_spot()}, 7u);
    EXPECT_EQ(u32{Actor().spot()}, 1u);
    EXPECT_EQ(u32{Actor().id()}, kTable);
    EXPECT_EQ(u32{Actor().next_child()}, kNone);
    // Corner 2 and the point's up vector, moved by the child's matrix.
    const auto orient = CallsOf("OrientActorMatrix");
    ASSERT_EQ(orient.size(), 1u) << c.name;
    // Corner (2, 0, 0) becomes (12, 20, 30) under the child's translation, while the up vector
    // stays (0, 1, 0): a direction must not pick up the translation.
    EXPECT_EQ(orient[0].words,
              (std::vector<u32>{actor, Bits(12), Bits(20), Bits(30), Bits(0), Bits(1), Bits(0)}));
    const auto placed = CallsOf("SetActorPositionAndAct");
    ASSERT_EQ(placed.size(), 1u) << c.name;
    // The point's position (1, 2, 3) is moved by (10, 20, 30) to (11, 22, 33).
    EXPECT_EQ(placed[0].words,
              (std::vector<u32>{actor, Bits(11), Bits(22), Bits(33), 0, c.action}));
  }
  // A point past the table moves the point index and nothing more.
  Actor().id() = kHere;
  // The table has two points, 0 and 1, so 2 is the first index past its end.
  probe_index = 2;
  Step(0x4);
  EXPECT_EQ(u32{Actor().spot()}, 2u);
  EXPECT_EQ(u32{Actor().id()}, kHere);
  EXPECT_TRUE(CallsOf("SetActorPositionAndAct").empty());
}

// The stray word stands in entry 0, the one the 0x4 row jumps through. Script 11 comes before the
// jump and is still heard; the probe would come after it and must not run.
TEST_F(OffPath, ActorOffPathStepEndsAtAStrayMoveWord) {
  PlantJumpTableAt(kOffPathMoveTable, {Stray()});
  Step(0x4);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_EQ(Effects(), CallList{"script 11"});
}

}  // namespace
}  // namespace qv::game::testing::actor_off_path_test
