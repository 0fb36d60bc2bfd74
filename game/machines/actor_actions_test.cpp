// The actor's action switching: the refused actions and what they still start, the rumble
// cases, the fallback objects of the current and the requested action, the continued
// animation of actions 0 and 38, the timed mode, the doubled float of mode 1 and the old
// object's part value of modes 2 and 3; the shown action's handle over the classes; and
// the binding of an entry by key.

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::actor_actions_test {
namespace {

using testing::Bits;
using testing::SceneCall;

constexpr u32 kApply = sym::game::ApplyObjectAction.address;
constexpr u32 kShown = sym::game::GetTableEntryWithFallback.address;
constexpr u32 kNoHandle = 0xFFFFFFFF;

// Builds the expected log from the two halves of a switch: the clip bound by key, then the six
// calls that exchange the objects.
class ActorActions : public testing::ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    // With this factor at 2, the 3.0 expected when action 0 is repeated comes from a float of 1.5
    // on the shown object.
    PlantF32At(kActionZeroFactor.address, 2.0f);
  }
  u32 Obj(u32 action) { return ObjectOf(HandleFor(action)).Address(); }
  // The calls of switching to `shown` from the object of `old`, after the entry started.
  std::vector<SceneCall> Switch(u32 shown, u32 old, u32 mode, f32 value) {
    return {{"HandleSetTimedMode", {table, HandleFor(shown), 0, mode, 1}},
            {"HandleSetLinkedValue", {table, HandleFor(shown), 0, Bits(value)}},
            {"HandleSetInWorld", {table, HandleFor(old), 0, 0}},
            {"HandleSetInWorld", {table, HandleFor(shown), 1, 0}},
            {"HandleSetAnimationModes", {table, HandleFor(shown), 1}},
            {"HandleStopAnimation", {table, HandleFor(shown)}}};
  }
  std::vector<SceneCall> Keyed(u32 action, u32 shown) {
    // The clip answered for a key is the key plus 0x10000, so the log proves that the lookup's
    // answer, not the key, is what gets bound.
    return {{"ObjectTableClipFromHandle", {table, KeyFor(action)}},
            {"ObjectSetClipResource", {Obj(shown), 0, KeyFor(action) + 0x10000, 0}}};
  }
  static std::vector<SceneCall> Join(std::vector<std::vector<SceneCall>> parts) {
    std::vector<SceneCall> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  // Differs for every action, so a float taken from the borrowed object's action would show:
  // action 7 has 2.0 where action 0 has 0.25.
  f32 FloatOf(u32 action) { return 0.25f * static_cast<f32>(action + 1); }
};

TEST_F(ActorActions, ApplyObjectActionOverItsCases) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    u32 action;
    u32 result;
    // Built after the tested call has run, since the mode 2 case takes a pointer out of the log.
    std::function<std::vector<SceneCall>()> calls;
    u32 previous, current;
  };
  // StartRumble shows in the log as this one device query.
  const SceneCall rumble{"SdkXGetDevices", {kGamepadDeviceType}};
  const auto cue = [](u32 n) { return SceneCall{"PlayActionCue", {n}}; };
  const Case cases[] = {
      {"53: refused silently", [] {}, 53, 0, [] { return std::vector<SceneCall>{}; }, 0, 10},
      {"no key: refused after its cue",
       [&] {
         // GiveAction sets a key as well, so it is taken away again; the object stays, and the
         // missing key alone causes the refusal.
         GiveAction(5);
         Actor().keys()[5] = kNoHandle;
       },
       5, 0, [&] { return std::vector<SceneCall>{cue(5)}; }, 0, 10},
      {"39 without key: its rumble is heard", [] {}, 39, 0,
       [&] {
         return std::vector<SceneCall>{cue(39), rumble};
       },
       0, 10},
      {"40: no rumble", [] {}, 40, 0, [&] { return std::vector<SceneCall>{cue(40)}; }, 0, 10},
      {"no object, class 0: action 0's object shown",
       [&] {
         GiveAction(10);
         GiveAction(0);
         // A key without an object; the class 0 left by the reset leads to action 0's object.
         GiveAction(7, false);
       },
       7, 1,
       [&] {
         return Join({{cue(7)}, Keyed(7, 0), Switch(0, 10, 2, FloatOf(7))});
       },
       10, 7},
      {"no object, class 3: action 3's object, the timed mode forward",
       [&] {
         GiveAction(10);
         GiveAction(3);
         GiveAction(8, false);
         // 0x13 is class 3 plus the 0x10 bit, which gives mode 1 where the other cases get 2.
         SetClass(8, 0x13);
       },
       8, 1,
       [&] {
         return Join({{cue(8)}, Keyed(8, 3), Switch(3, 10, 1, FloatOf(8))});
       },
       10, 8},
      {"current without object, class 4: action 49's object leaves",
       [&] {
         GiveAction(49);
         GiveAction(12);
         // Action 20 has no object, so class 4 names action 49's as the one to take out, while the
         // stored previous action is still 20.
         Actor().index() = 20;
         SetClass(20, 4);
       },
       12, 1,
       [&] {
         return Join({{cue(12)}, Keyed(12, 12), Switch(12, 49, 2, FloatOf(12))});
       },
       20, 12},
      {"0 again: the animation goes on scaled",
       [&] {
         GiveAction(0);
         Actor().index() = 0;
       },
       0, 1,
       [&] {
         // No clip is bound when the animation goes on, so the two animation calls stand where
         // Keyed would.
         return Join({{cue(0),
                       {"HandleGetFloatValue", {table, HandleFor(0), 0}},
                       {"HandleAnimate", {table, HandleFor(0), 0, Bits(3.0f), 1}}},
                      Switch(0, 0, 2, FloatOf(0))});
       },
       0, 0},
      {"38 again without its object: the fallback's animation goes on",
       [&] {
         GiveAction(10);
         GiveAction(38, false);
         // Class 1 leads to action 10 on both the old and the new side, so its handle appears
         // throughout; 1.5 times the factor 4 gives 6.
         SetClass(38, 1);
         Actor().index() = 38;
         PlantF32At(kRenderStatesMode8First.address, 4.0f);
       },
       38, 1,
       [&] {
         return Join({{cue(38),
                       {"HandleGetFloatValue", {table, HandleFor(10), 0}},
                       {"HandleAnimate", {table, HandleFor(10), 0, Bits(6.0f), 1}}},
                      Switch(10, 10, 2, FloatOf(38))});
       },
       38, 38},
      {"38 again with its object: keyed again",
       [&] {
         GiveAction(38);
         // Action 0 goes on with or without an object of its own, but 38 just without one, so here
         // the clip is bound anew.
         Actor().index() = 38;
       },
       38, 1,
       [&] {
         return Join({{cue(38)}, Keyed(38, 38), Switch(38, 38, 2, FloatOf(38))});
       },
       38, 38},
      {"mode 1 doubles action 2's float",
       [&] {
         GiveAction(10);
         GiveAction(2);
         Actor().effect_mode() = 1;
       },
       2, 1,
       [&] {
         // Action 2's float is 0.75, so 1.5 is expected.
         return Join({{cue(2)}, Keyed(2, 2), Switch(2, 10, 2, 2 * FloatOf(2))});
       },
       10, 2},
      {"mode 1 leaves action 3's float",
       [&] {
         GiveAction(10);
         GiveAction(3);
         Actor().effect_mode() = 1;
       },
       3, 1,
       [&] {
         return Join({{cue(3)}, Keyed(3, 3), Switch(3, 10, 2, FloatOf(3))});
       },
       10, 3},
      {"mode 3 marks the old object's parts",
       [&] {
         GiveAction(10);
         GiveAction(4);
         Actor().effect_mode() = 3;
       },
       4, 1,
       [&] {
         auto calls = Join({{cue(4)}, Keyed(4, 4), Switch(4, 10, 2, FloatOf(4))});
         // Two calls from the end is after the objects have changed places and before the
         // animation modes are set.
         calls.insert(calls.end() - 2,
                      SceneCall{"HandleSetPartValue", {child_owner, HandleFor(10), kNoHandle}});
         return calls;
       },
       10, 4},
      {"mode 2 visits the old object's parts with 0xFF",
       [&] {
         GiveAction(10);
         GiveAction(4);
         Actor().effect_mode() = 2;
       },
       4, 1,
       [&] {
         auto calls = Join({{cue(4)}, Keyed(4, 4), Switch(4, 10, 2, FloatOf(4))});
         const auto visits = CallsOf("ObjectForAllParts");
         // The 0xFF lies in a guest local whose address is not known beforehand, so the pointer is
         // read back from the log. An empty log gives 0, and the comparison fails instead of the
         // read.
         const u32 pointer = visits.empty() ? 0 : visits[0].words[2];
         calls.insert(calls.end() - 2,
                      SceneCall{"ObjectForAllParts", {child_owner, Obj(10), pointer, 0xFF}});
         return calls;
       },
       10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActorRecord a = Actor();
    // The cases share one actor, so keys, handles and classes left by the case before are wiped
    // ahead of the new arrangement.
    for (u32 i = 0; i < ActorRecord::kActions; ++i) {
      a.keys()[i] = kNoHandle;
      a.handles()[i] = kNoHandle;
      SetClass(i, 0);
    }
    a.index() = 10;
    a.previous_action() = 0;
    a.effect_mode() = 0;
    c.arrange();
    ClearLog();
    EXPECT_EQ(CallThiscall(kApply, actor, c.action), c.result);
    EXPECT_EQ(log, c.calls());
    EXPECT_EQ(a.previous_action(), c.previous);
    EXPECT_EQ(static_cast<u32>(s32{a.index()}), c.current);
  }
}

TEST_F(ActorActions, ApplyObjectActionEndsAtAStrayTableWord) {
  GiveAction(10);
  GiveAction(41);
  // The first word keeps its real label; action 41 selects the second.
  PlantJumpTableAt(kActionRumbleTable, {0xFACC7, Stray()});
  EXPECT_EQ(CallThiscall(kApply, actor, 41u), kStrayResult);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"PlayActionCue"}));
  EXPECT_EQ(Actor().index(), 10) << "nothing switched";

  // A requested action of class 6 reaches the stray word of its fallback table.
  GiveAction(9, false);
  // Kind 6 reads word 5, one past the five labelled ones, and the call ends before any object is
  // touched.
  SetClass(9, 6);
  ClearLog();
  EXPECT_EQ(CallThiscall(kApply, actor, 9u), kStrayResult);
  EXPECT_EQ(stray_calls, 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"PlayActionCue"}));
}

TEST_F(ActorActions, GetTableEntryWithFallbackOverTheClasses) {
  const u32 fallbacks[] = {0, 10, 35, 49, 3, 0};
  // Handles without keys are enough, because the lookup reads just the index, the handles and the
  // class table.
  for (u32 action : {0u, 10u, 35u, 49u, 3u}) Actor().handles()[action] = HandleFor(action);
  Actor().index() = 20;
  for (u32 kind = 0; kind < 6; ++kind) {
    // The 0x10 bit is set to show that it takes no part in the choice.
    SetClass(20, 0x10 | kind);
    EXPECT_EQ(CallThiscall(kShown, actor), HandleFor(fallbacks[kind])) << "class " << kind;
  }
  SetClass(20, 7);
  EXPECT_EQ(CallThiscall(kShown, actor), HandleFor(10)) << "class 7: the table's first label";
  SetClass(20, 6);
  CallThiscall(kShown, actor);
  EXPECT_EQ(stray_calls, 1u) << "class 6: the stray word";
  // An object of its own is shown without a table read.
  Actor().handles()[20] = 0x2000999;
  // The class is still 6, so a table read would raise stray_calls to 2.
  EXPECT_EQ(CallThiscall(kShown, actor), 0x2000999u);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_TRUE(log.empty()) << "the record is only read";
}

TEST_F(ActorActions, HandleSetEntryByKeyBindsOnlyWhatItFinds) {
  constexpr u32 kBind = sym::game::HandleSetEntryByKey.address;
  GiveAction(4);
  // Slot 2 goes through unchanged, and the result is that of ObjectSetClipResource.
  EXPECT_EQ(CallThiscall(kBind, table, HandleFor(4), 2u, 0x55u), 1u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ObjectTableClipFromHandle", {table, 0x55}},
                                         {"ObjectSetClipResource", {Obj(4), 2, 0x10055, 0}}}));
  ClearLog();
  EXPECT_EQ(CallThiscall(kBind, table, 0x2000777u, 2u, 0x55u), 0u) << "no object";
  EXPECT_TRUE(log.empty());
  // The lookup finds no clip for this key, and the log stops before the binding.
  EXPECT_EQ(CallThiscall(kBind, table, HandleFor(4), 2u, kNoHandle), 0u) << "no entry";
  EXPECT_EQ(Names(), (std::vector<std::string>{"ObjectTableClipFromHandle"}));
}

}  // namespace
}  // namespace qv::game::actor_actions_test
