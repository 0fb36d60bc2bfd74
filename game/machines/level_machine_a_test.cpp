// Level machine A's record: construction and its members' order, a member raising, the
// defaults, initialisation with and without the game context, the set-up's binds and
// missing children, and destruction.

#include "game/machines/level_machine_a.h"

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/records/world_root.h"
#include "game/testing/guest_throw.h"
#include "game/testing/scene_fakes.h"
#include "symbols/game/common.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::level_machine_a_test {
namespace {

using testing::Fake;
using testing::SceneCall;

// The conventions under which the fakes are registered. They have to match how the code under test
// calls each function, since a thiscall callee finds its first argument in a register and a cdecl
// callee finds it on the stack.
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Builds a scene with 14 children for the machine, six for the stages and then eight for the
// slots, and three children for its four targets. The component and handle calls are replaced by
// logging fakes, so the tests can compare call order and arguments.
class LevelMachineAFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    std::vector<u32> ids;
    for (u32 b = 0; b < 14; ++b) ids.push_back(0x4000300 + b);
    for (u32 b = 0; b < 14; ++b) env().Store<u32>(kLevelMachineAChildIds + 4 * b, ids[b]);
    for (u32 b = 0; b < 14; ++b) {
      // A different value for each child, so a bind that reads the wrong table entry shows up:
      // child 3 has to receive 1.5.
      env().Store<f32>(kLevelMachineALinkedValues + 4 * b, 0.5f * static_cast<f32>(b));
    }
    for (u32 t = 0; t < 4; ++t) env().Store<u32>(kLevelMachineATargetIds + 4 * t, 0x4000400 + t);
    for (u32 b = 0; b < 14; ++b) {
      // The ids are already in the table at this point, so a skipped child is one that the machine
      // looks up and does not find.
      if (missing.count(b) != 0) continue;
      AddObject(0x2000500 + 2 * b);
      children[b] = AddChild(ids[b], 0x2000500 + 2 * b);
    }
    // The table lists four target ids but only three children exist; the fourth tests the path
    // where the lookup fails.
    for (u32 t = 0; t < 3; ++t) targets[t] = AddChild(0x4000400 + t, 0x2000600 + 2 * t);
    for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                             "ComponentShakeDtor"}) {
      // These return their own argument because constructors under this convention hand back the
      // object's address.
      Logged<kThis, u32, u32>(name, [](Env&, u32 s) { return s; });
    }
    Logged<kThis, void, u32>("ComponentShakeClear", [](Env&, u32) {});
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
    Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
    Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue",
                                            [](Env&, u32, u32, u32, f32) {});
    Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                                [](Env&, u32, u32, u32, u32, u32) { return 1u; });
    Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
    Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
  }

  // Sets self before the constructor runs. Self, M and the offsets in the tests all depend on it,
  // so a test calls this, or assigns self, before using them.
  u32 Construct() {
    self = Allocate(LevelMachineA::kSize);
    CallThiscall(testing::SymbolNamed("game::LevelMachineACtor"), self);
    return self;
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  Guest<LevelMachineA> Self() const { return {self}; }
  LevelMachineA M() { return env()[Self()]; }
  // For the thiscall fakes the first word is the object's address, so the list gives the objects
  // in the order in which they were called on.
  std::vector<u32> FirstWords(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[0]);
    return out;
  }

  u32 self = 0;
  // Read during SetUp, so a derived fixture has to fill it in its constructor; a change in the
  // test body comes too late.
  std::set<u32> missing;
  std::map<u32, u32> children;
  std::map<u32, u32> targets;
  std::vector<std::shared_ptr<void>> fakes;
};

using LevelMachineALife = LevelMachineAFixture;

// The expected addresses follow the record's layout. Eight slots of 112 bytes from 16 end at 912,
// where the carrier begins with its two components, and four targets of 128 bytes from 1232 end at
// 1744, where the shake component sits.
TEST_F(LevelMachineALife, LevelMachineACtorBuildsTheMembersInOrderWithTheDefaults) {
  Env g = env();
  Construct();
  std::vector<u32> built;
  for (u32 i = 0; i < 8; ++i) built.push_back(self + 16 + 112 * i);
  built.push_back(self + 912 + 96);
  built.push_back(self + 912 + 192);
  for (u32 t = 0; t < 4; ++t) built.push_back(self + 1232 + 128 * t + 16);
  EXPECT_EQ(FirstWords("ComponentRefBaseCtor"), built);
  EXPECT_EQ(FirstWords("ComponentShakeCtor"), (std::vector<u32>{self + 1744}));
  const LevelMachineA m = M();
  EXPECT_EQ(m.vtable(), 0x2BB868u);
  EXPECT_EQ(m.stage(), 6u);
  EXPECT_EQ(m.hits(), 0u);
  // The bits of the float 20.0, compared as a word so that the stored pattern itself is checked.
  EXPECT_EQ(g.Load<u32>(self + 916), 0x41A00000u);
  EXPECT_EQ(m.arrived(), 0);
  for (u32 row = 0; row < 3; ++row) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(g.Load<f32>(self + 928 + 16 * row + 4 * k), row == k ? 1.0f : 0.0f);
    }
  }
  // Only these bits are compared, so other bits in the word do not affect the test.
  EXPECT_EQ(m.pose_flags() & 0x20003u, 0x20003u);
  // All ones marks a handle that is not bound; zero is used for a missing node.
  for (u32 s = 0; s < 6; ++s) EXPECT_EQ(m.stage_handles()[s], 0xFFFFFFFFu);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(LevelSlotOf(g, Self(), i).handle(), 0xFFFFFFFFu);
    EXPECT_EQ(LevelSlotOf(g, Self(), i).state(), 0u);
    EXPECT_EQ(LevelSlotOf(g, Self(), i).node(), 0u);
  }
}

// Destruction mirrors construction: the shake component, targets 3 to 0, the carrier's two
// components in reverse, then slots 7 to 0. The argument's bit 0 decides whether the block is
// freed too, so with 0 the memory remains and the second call can still use it.
TEST_F(LevelMachineALife, LevelMachineADeleteDestroysLastFirstAndFreesOnBit0) {
  self = CallCdecl<u32>(sym::game::CrtOperatorNew.address, LevelMachineA::kSize);
  CallThiscall(testing::SymbolNamed("game::LevelMachineACtor"), self);
  ClearLog();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineADelete"), self, 0u), self);
  EXPECT_EQ(LiveBlocks(), live);
  std::vector<SceneCall> order = {{"ComponentShakeDtor", {self + 1744}}};
  // Comparing before decrementing lets an unsigned counter run from 3 down to 0 without wrapping
  // past the end condition.
  for (u32 t = 4; t-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 1232 + 128 * t + 16}});
  order.push_back({"ComponentRefBaseDtor", {self + 912 + 192}});
  order.push_back({"ComponentRefBaseDtor", {self + 912 + 96}});
  for (u32 i = 8; i-- > 0;) order.push_back({"ComponentRefBaseDtor", {self + 16 + 112 * i}});
  EXPECT_EQ(log, order);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineADelete"), self, 1u), self);
  EXPECT_EQ(LiveBlocks(), live - 1);
}

// A throw halfway through construction has to undo exactly what was finished. Target 2 raises, so
// targets 1 and 0, the carrier's components and the slots are destroyed, target 2 itself is not,
// and the shake component is never built.
TEST_F(LevelMachineALife, LevelMachineACtorRaisingInATargetDestroysTheBuiltMembersLastFirst) {
  Env g = env();
  self = Allocate(LevelMachineA::kSize);
  // This fake stands in for the fixture's own while it is in scope. It captures by reference and
  // compares with self, which therefore has to be assigned before the constructor runs.
  Fake<u32(u32), kThis> ctor(sym::game::ComponentRefBaseCtor.address, [&](Env& inner, u32 at) {
    if (at == self + 1232 + 128 * 2 + 16) testing::RaiseGameThrow(inner);
    return at;
  });
  testing::CatchFrame catching(g);
  EXPECT_TRUE(catching.Catches(
      [&] { CallThiscall(testing::SymbolNamed("game::LevelMachineACtor"), self); }));
  std::vector<u32> expected;
  for (u32 t = 2; t-- > 0;) expected.push_back(self + 1232 + 128 * t + 16);
  expected.push_back(self + 912 + 192);
  expected.push_back(self + 912 + 96);
  for (u32 i = 8; i-- > 0;) expected.push_back(self + 16 + 112 * i);
  EXPECT_EQ(FirstWords("ComponentRefBaseDtor"), expected);
  EXPECT_EQ(Count("ComponentShakeCtor"), 0u);
}

// Initialisation tests its preconditions before it changes anything. Without the object table or
// the world root it answers 0, and the stage of 3 stored beforehand survives as the proof. The
// first failure is also checked to make no logged call.
TEST_F(LevelMachineALife, LevelMachineAInitNeedsTheContextAndItsTableAndBindsOnlyOn1) {
  Env g = env();
  Construct();
  M().stage() = 3;
  World().object_table() = Guest<ObjectTable>{};
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 1u), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(M().stage(), 3u);
  World().object_table() = Guest<ObjectTable>{table};
  const u32 context = CurrentWorldRoot(g).address;
  g.Store<u32>(kWorldRootPointer.address, 0);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 1u), 0u);
  // Put back before the next call, which needs both the root and its table to succeed.
  g.Store<u32>(kWorldRootPointer.address, context);
  EXPECT_EQ(M().stage(), 3u);
  // Only the low byte is the flag. The pose's flag word gains its bits, keeping the others.
  M().pose_flags() = 0x40;
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 0x100u), 1u);
  EXPECT_EQ(M().stage(), 6u);
  // 0x40 | 0x20003 gives 0x20043, so the bit that was there before is kept.
  EXPECT_EQ(M().pose_flags(), 0x20043u);
  EXPECT_EQ(FirstWords("ComponentShakeClear"), (std::vector<u32>{self + 1744}));
  EXPECT_EQ(Count("ChildListFindById"), 0u);
  EXPECT_EQ(M().stage_handles()[0], 0xFFFFFFFFu);
}

// Children 0 to 5 become the stages and children 6 to 13 become slots 0 to 7, hence the offset of
// 6 in the slot checks. The fixture's values differ per child, so binding one to the wrong place
// fails.
TEST_F(LevelMachineALife, LevelMachineASetUpBindsEachStageAndSlotHiddenAndTheTargets) {
  Env g = env();
  Construct();
  for (u32 b = 6; b < 14; ++b) {
    const u32 entry = g[Guest<testing::SceneChild>{children[b]}].entry();
    // Three bits are set so that the expected 0x6 shows bit 0 cleared and the other two left
    // alone.
    g.Store<u32>(entry + 4, 0x7);
  }
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 1u), 1u);
  for (u32 s = 0; s < 6; ++s) {
    EXPECT_EQ(M().stage_handles()[s], 0x2000500 + 2 * s);
    EXPECT_FALSE(ObjectOf(0x2000500 + 2 * s).in_world() != 0) << s;
    EXPECT_EQ(g[Guest<testing::SceneChild>{children[s]}].parked(), 0u);
  }
  const std::vector<SceneCall> timed = CallsOf("HandleSetTimedMode");
  ASSERT_EQ(timed.size(), 14u);
  for (u32 b = 0; b < 14; ++b) {
    // The child of the last stage, index 5, gets 2 in the fourth word where the other thirteen get
    // 1.
    EXPECT_EQ(timed[b].words, (std::vector<u32>{table, 0x2000500 + 2 * b, 0, b == 5 ? 2u : 1u, 1}));
  }
  EXPECT_EQ(CallsOf("HandleSetLinkedValue")[3].words[3], std::bit_cast<u32>(1.5f));
  const std::vector<SceneCall> modes = CallsOf("HandleSetAnimationModes");
  const std::vector<SceneCall> flags = CallsOf("HandleSetFlag4");
  ASSERT_EQ(modes.size(), 14u);
  ASSERT_EQ(flags.size(), 14u);
  for (u32 b = 0; b < 14; ++b) {
    EXPECT_EQ(modes[b].words, (std::vector<u32>{table, 0x2000500 + 2 * b, 1}));
    EXPECT_EQ(flags[b].words, (std::vector<u32>{table, 0x2000500 + 2 * b, 1}));
  }
  // The carrier's second component, at self + 1104, is created before the first at self + 1008,
  // the reverse of their construction order.
  EXPECT_EQ(CallsOf("ComponentRefCreate"),
            (std::vector<SceneCall>{{"ComponentRefCreate", {self + 1104, 0x7100019, 1}},
                                    {"ComponentRefCreate", {self + 1008, 0x7100018, 1}}}));
  // The starting position as float bits: 24.9, 66.0 and -125.0.
  EXPECT_EQ(g.Load<u32>(self + 976), 0x41C73333u);
  EXPECT_EQ(g.Load<u32>(self + 980), 0x42840000u);
  EXPECT_EQ(g.Load<u32>(self + 984), 0xC2FA0000u);
  EXPECT_EQ(FirstWords("MatrixMarkChanged"), (std::vector<u32>{self + 928}));
  for (u32 i = 0; i < 8; ++i) {
    const LevelSlot slot = LevelSlotOf(g, Self(), i);
    EXPECT_EQ(slot.handle(), 0x2000500 + 2 * (i + 6));
    EXPECT_EQ(slot.node(), children[i + 6]);
    const u32 entry = g[Guest<testing::SceneChild>{children[i + 6]}].entry();
    EXPECT_EQ(g.Load<u32>(entry + 4), 0x6u) << "the running bit cleared";
  }
  const std::vector<SceneCall> members = CallsOf("SetMember4");
  // Eight slots and four targets make twelve, with index 8 the first target. The fourth target is
  // counted although its child is missing, so this call does not depend on the lookup.
  ASSERT_EQ(members.size(), 12u);
  EXPECT_EQ(members[0], (SceneCall{"SetMember4", {self + 16, 0x710000B}}));
  EXPECT_EQ(members[8], (SceneCall{"SetMember4", {self + 1232 + 16, 0x7100017}}));
  for (u32 t = 0; t < 3; ++t) {
    EXPECT_EQ(TargetSlotAOf(g, Self(), t).node(), targets[t]);
    EXPECT_EQ(TargetSlotAOf(g, Self(), t).handle(), 0x2000600 + 2 * t);
  }
  // The fourth target's child is missing: no node, its handle word left.
  EXPECT_EQ(TargetSlotAOf(g, Self(), 3).node(), 0u);
}

// Leaves out child 2, which is stage 2, and child 9, which is slot 3 because slots start at child
// 6. Filling the set in the constructor puts it in place before SetUp creates the children.
class LevelMachineAMissing : public LevelMachineAFixture {
 protected:
  LevelMachineAMissing() { missing = {2, 9}; }
};

// A missing child leaves its own place unbound and does not shift the later ones: stage 3 still
// gets 0x2000506. Two of the 14 children are absent, so 12 timed mode calls remain.
TEST_F(LevelMachineAMissing, LevelMachineASetUpSkipsAStageOrSlotChildTheLevelLacks) {
  Env g = env();
  Construct();
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 1u), 1u);
  EXPECT_EQ(M().stage_handles()[2], 0xFFFFFFFFu);
  EXPECT_EQ(M().stage_handles()[3], 0x2000506u);
  EXPECT_EQ(LevelSlotOf(g, Self(), 3).node(), 0u);
  EXPECT_EQ(LevelSlotOf(g, Self(), 3).handle(), 0xFFFFFFFFu);
  EXPECT_EQ(Count("HandleSetTimedMode"), 12u);
  // A slot child without an entry record is bound; nothing is cleared.
  const u32 bare = children[10];
  // Child 10 is slot 4. The second initialisation runs on the same record and has to test for the
  // zero before it clears the running bit at entry + 4.
  g[Guest<testing::SceneChild>{bare}].entry() = 0;
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineAInit"), self, 1u), 1u);
  EXPECT_EQ(LevelSlotOf(g, Self(), 4).node(), bare);
}

}  // namespace
}  // namespace qv::game::level_machine_a_test
