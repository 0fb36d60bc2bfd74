// Level machine B's record and level cases: construction and its defaults, destruction,
// initialisation with and without the game context, the set-up's binds and poses, the
// create, tick, draw and destroy cases, and machine A's debug text.

#include "game/machines/level_machine_b.h"

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/records/world_root.h"
#include "game/testing/guest_throw.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::level_machine_b_test {
namespace {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// The value of a handle word that has not been bound.
constexpr u32 kNone = 0xFFFFFFFF;

// Bind index b of the level's id table is the child with id 0x4000800 + b and handle
// 0x2000800 + 2 b; the fake stands in for the bind routine of the machine's update module.
class LevelMachineBFixture : public testing::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    FakeBatch batch(*this);
    for (u32 b = 0; b < 62; ++b) {
      // Index 15 belongs to slot 3. Without this child the tests can see what set-up leaves behind
      // after a failed bind.
      if (b == kMissingBind) continue;
      AddObject(0x2000800 + 2 * b);
      children[b] = AddChild(0x4000800 + b, 0x2000800 + 2 * b);
    }
    for (u32 t = 0; t < 4; ++t) {
      // All four targets get ids but only the first three get children, so the fourth is looked up
      // and not found.
      env().Store<u32>(kLevelMachineBFirstTargetIds + 4 * t, 0x4000A00 + t);
      env().Store<u32>(kLevelMachineBSecondTargetIds + 4 * t, 0x4000A10 + t);
      if (t == 3) continue;
      AddObject(0x2000A00 + 2 * t);
      AddChild(0x4000A00 + t, 0x2000A00 + 2 * t);
      AddObject(0x2000A20 + 2 * t);
      second_targets[t] = AddChild(0x4000A10 + t, 0x2000A20 + 2 * t);
    }
    for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                             "ComponentShakeDtor"}) {
      // Each fake returns its own object pointer and logs it, so build and teardown order can be
      // read from the first word of the calls.
      Logged<kThis, u32, u32>(name, [](Env&, u32 s) { return s; });
    }
    Logged<kThis, void, u32>("ComponentShakeClear", [](Env&, u32) {});
    Logged<kThis, void, u32, u32, u32>("ComponentRefCreate", [](Env&, u32, u32, u32) {});
    Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
    Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
    // With the update faked, the tick test sees only that the call was made; none of the machine's
    // state logic runs.
    Logged<kThis, void, u32>("LevelMachineBUpdate", [](Env&, u32) {});
    Logged<kPlain, void>("CreateOptionsObject", [](Env&) {});
    Logged<kThis, u32, u32, u32, u32>("LevelMachineBBindChild",
                                      [this](Env& g, u32, u32 index, u32 out) {
                                        // Uses find because operator[] would add a zero node for a
                                        // missing index. A miss answers 0 and leaves the out word
                                        // alone, as the real bind routine does.
                                        const auto it = children.find(index);
                                        if (it == children.end()) return 0u;
                                        g.Store<u32>(out, 0x2000800 + 2 * index);
                                        return it->second;
                                      });
  }

  // Runs the constructor only, not the initialisation. Its member calls stay in the log, so a test
  // that compares the whole log has to clear it first.
  u32 Construct() {
    self = Allocate(LevelMachineB::kSize);
    CallThiscall(testing::SymbolNamed("game::LevelMachineBCtor"), self);
    return self;
  }
  Guest<LevelMachineB> Self() const { return {self}; }
  LevelMachineB M() { return env()[Self()]; }
  // Collects the first argument of each call in call order, which for a this-call is the object.
  // It needs calls with at least one argument.
  std::vector<u32> FirstWords(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[0]);
    return out;
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  void Case(std::string_view name) { CallCdecl(testing::SymbolNamed(name), 0u); }

  static constexpr u32 kMissingBind = 15;
  u32 self = 0;
  std::map<u32, u32> children;
  std::map<u32, u32> second_targets;
  std::vector<std::shared_ptr<void>> fakes;
};

using LevelMachineBLife = LevelMachineBFixture;

// Addresses of the sixteen component references in build order: eight slots of 112 bytes, the
// anchor, three in the stage block and one in each of four targets. The shake at 3600 is left out
// because it has its own constructor.
std::vector<u32> MembersInOrder(u32 self) {
  std::vector<u32> built;
  for (u32 i = 0; i < 8; ++i) built.push_back(self + 16 + 112 * i);
  built.push_back(self + 912 + 16);
  // The stage block starts at 2576, so these three are at 2688, 2784 and 2880.
  for (u32 k : {112u, 208u, 304u}) built.push_back(self + 2576 + k);
  for (u32 t = 0; t < 4; ++t) built.push_back(self + 3024 + 144 * t + 32);
  return built;
}

TEST_F(LevelMachineBLife, LevelMachineBCtorBuildsTheMembersInOrderWithTheDefaults) {
  Env g = env();
  Construct();
  EXPECT_EQ(FirstWords("ComponentRefBaseCtor"), MembersInOrder(self));
  EXPECT_EQ(FirstWords("ComponentShakeCtor"), (std::vector<u32>{self + 3600}));
  const LevelMachineB m = M();
  EXPECT_EQ(m.vtable(), 0x2BB974u);
  // No handle belongs to 999, as there are only twelve states. It is also above the last state
  // that can take a transition.
  EXPECT_EQ(m.state(), 999);
  EXPECT_EQ(m.countdown(), -1);
  EXPECT_EQ(m.pick_kind(), 3);
  EXPECT_EQ(m.pick_count(), 0);
  EXPECT_EQ(m.picked(), 0);
  EXPECT_EQ(m.sub_state(), 0);
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.flag(), 0);
  // These bits are 20.0.
  EXPECT_EQ(g.Load<u32>(self + 2604), 0x41A00000u);
  // The pose matrix starts at 2608 with rows 16 bytes apart. Its first three rows form an
  // identity, while the fourth, at 2656, holds the position and is not checked here.
  for (u32 row = 0; row < 3; ++row) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(g.Load<f32>(self + 2608 + 16 * row + 4 * k), row == k ? 1.0f : 0.0f);
    }
  }
  // Only bits 0, 1 and 17 are required; the other flag bits are left open.
  EXPECT_EQ(m.pose_flags() & 0x20003u, 0x20003u);
  for (u32 s = 0; s < 12; ++s) EXPECT_EQ(m.state_handles()[s], kNone) << "no state shown";
  for (u32 i = 0; i < 8; ++i) {
    const u32 slot = self + 16 + 112 * i;
    EXPECT_EQ(g.Load<u32>(slot + 96), kNone);
    EXPECT_EQ(g.Load<u32>(slot + 100), 0u);
    EXPECT_EQ(g.Load<u32>(slot + 104), 0u);
  }
}

TEST_F(LevelMachineBLife, LevelMachineBDeleteDestroysLastFirstAndFreesOnBit0) {
  // The block comes from the guest allocator rather than Construct, because a delete with bit 0
  // set hands it back and the live count has to show that.
  self = CallCdecl<u32>(testing::SymbolNamed("game::CrtOperatorNew"), LevelMachineB::kSize);
  CallThiscall(testing::SymbolNamed("game::LevelMachineBCtor"), self);
  ClearLog();
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBDelete"), self, 0u), self);
  EXPECT_EQ(LiveBlocks(), live);
  // Teardown mirrors construction: the shake was built last and goes first, then the references in
  // reverse.
  std::vector<SceneCall> order = {{"ComponentShakeDtor", {self + 3600}}};
  const std::vector<u32> built = MembersInOrder(self);
  for (auto it = built.rbegin(); it != built.rend(); ++it) {
    order.push_back({"ComponentRefBaseDtor", {*it}});
  }
  EXPECT_EQ(log, order);
  // Repeats the teardown on the same block, this time with bit 0 set, so exactly one block
  // disappears from the count.
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBDelete"), self, 1u), self);
  EXPECT_EQ(LiveBlocks(), live - 1);
}

TEST_F(LevelMachineBLife, LevelMachineBInitNeedsTheContextAndItsTableAndBindsOnlyOn1) {
  Env g = env();
  Construct();
  // These values differ from what a completed initialisation writes (999, 1 and 1), so finding
  // them unchanged proves that a refused call returned before touching anything.
  M().state() = 4;
  M().initialised() = 0;
  g[kZoneFlag] = 7;
  World().object_table() = Guest<ObjectTable>{};
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBInit"), self, 1u), 0u);
  // The table is put back before the context pointer is cleared, so the second refusal can come
  // only from the missing context.
  World().object_table() = Guest<ObjectTable>{table};
  const u32 context = CurrentWorldRoot(g).address;
  g.Store<u32>(kWorldRootPointer.address, 0);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBInit"), self, 1u), 0u);
  g.Store<u32>(kWorldRootPointer.address, context);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(M().state(), 4);
  EXPECT_EQ(M().initialised(), 0);
  EXPECT_EQ(g[kZoneFlag], 7u);

  g[kLevelMachineBWordA] = 5;
  g[kLevelMachineBWordB] = 6;
  // 0x100 is not zero, but its low byte is. Initialisation succeeds and resets the record without
  // a single bind, so testing the whole word for non-zero would fail here.
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBInit"), self, 0x100u), 1u);
  EXPECT_EQ(M().state(), 999);
  EXPECT_EQ(M().initialised(), 1);
  EXPECT_EQ(FirstWords("ComponentShakeClear"), (std::vector<u32>{self + 3600}));
  EXPECT_EQ(Count("LevelMachineBBindChild"), 0u);
  EXPECT_EQ(g[kZoneFlag], 1u);
  EXPECT_EQ(g[kLevelMachineBWordA], 0u);
  EXPECT_EQ(g[kLevelMachineBWordB], 0u);
}

TEST_F(LevelMachineBLife, LevelMachineBSetUpBindsEverythingAndPlacesThePose) {
  Env g = env();
  Construct();
  for (u32 i = 0; i < 8; ++i) {
    // The skip matters: children[15] would insert a zero node, after which the bind fake would
    // find the index and store a handle for the missing child.
    if (i + 12 == kMissingBind) continue;
    const u32 node = children[i + 12];
    // All three low bits are set; set-up should clear bit 0 alone and leave 6.
    g.Store<u32>(g[Guest<testing::SceneChild>{node}].entry() + 4, 0x7);
    g.Store<u32>(node + 144, 0x55);
  }
  // A slot child without an entry record: bound, its word cleared.
  g[Guest<testing::SceneChild>{children[18]}].entry() = 0;
  // Dirties the word at offset 12 of entry 5, so the later zero check cannot pass merely because
  // the memory was fresh.
  g.Store<u32>(self + 1136 + 36 * 5 + 12, 9);
  // 0x2000A02 is the first handle of target 1. Its position becomes 1.5, 2.5, 3.5, which set-up
  // must copy into that target.
  const u32 at = CallThiscall(testing::SymbolNamed("game::HandleGetPosition"), table, 0x2000A02u);
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(at + 4 * k, 1.5f + static_cast<f32>(k));
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LevelMachineBInit"), self, 1u), 1u);

  std::vector<u32> indexes;
  for (const SceneCall& c : CallsOf("LevelMachineBBindChild")) indexes.push_back(c.words[1]);
  std::vector<u32> expected;
  // The 62 binds are 12 states, 8 slots, the anchor, one more bound child and 40 entries. Index 15
  // is still asked for although its child is missing.
  for (u32 b = 0; b < 62; ++b) expected.push_back(b);
  EXPECT_EQ(indexes, expected);
  for (u32 s = 0; s < 12; ++s) EXPECT_EQ(M().state_handles()[s], 0x2000800 + 2 * s);
  // The stage block components are created in the order 2784, 2688, 2880, which is not their
  // construction order.
  EXPECT_EQ(CallsOf("ComponentRefCreate"),
            (std::vector<SceneCall>{{"ComponentRefCreate", {self + 2784, 0x7100019, 1}},
                                    {"ComponentRefCreate", {self + 2688, 0x7100018, 1}},
                                    {"ComponentRefCreate", {self + 2880, 0x7100021, 1}}}));
  // 2656 is 48 bytes into the matrix, the start of its position row. The bits are 24.9 and, in the
  // next word, 66.0.
  EXPECT_EQ(g.Load<u32>(self + 2656), 0x41C73333u);
  EXPECT_EQ(g.Load<u32>(self + 2660), 0x42840000u);
  EXPECT_EQ(g.Load<u32>(self + 2664), 0xC2F60000u) << "z -123.0";
  EXPECT_EQ(FirstWords("MatrixMarkChanged"), (std::vector<u32>{self + 2608}));

  for (u32 i = 0; i < 8; ++i) {
    const u32 slot = self + 16 + 112 * i;
    // A failed bind must leave slot 3 as the constructor made it, with no node and an unbound
    // handle.
    if (i + 12 == kMissingBind) {
      EXPECT_EQ(g.Load<u32>(slot + 104), 0u) << "the missing child";
      EXPECT_EQ(g.Load<u32>(slot + 96), kNone);
      continue;
    }
    const u32 node = children[i + 12];
    EXPECT_EQ(g.Load<u32>(slot + 96), 0x2000800 + 2 * (i + 12));
    EXPECT_EQ(g.Load<u32>(slot + 104), node);
    EXPECT_EQ(g.Load<u32>(node + 144), 0u);
    const u32 entry = g[Guest<testing::SceneChild>{node}].entry();
    if (entry != 0) {
      EXPECT_EQ(g.Load<u32>(entry + 4), 0x6u) << "the running bit cleared";
    }
  }
  const std::vector<SceneCall> members = CallsOf("SetMember4");
  // Eight slots, the anchor and four targets make 13. The fourth target is counted although its
  // children are missing; the stage block's three components go through ComponentRefCreate
  // instead.
  ASSERT_EQ(members.size(), 13u);
  EXPECT_EQ(members[0], (SceneCall{"SetMember4", {self + 16, 0x710000B}}));
  EXPECT_EQ(members[8], (SceneCall{"SetMember4", {self + 928, 0x7100020}}));
  EXPECT_EQ(members[9], (SceneCall{"SetMember4", {self + 3024 + 32, 0x7100017}}));
  // The anchor is bind 20 and the bound child bind 21, and handles go up by 2 per bind, which
  // gives the offsets 40 and 42.
  EXPECT_EQ(M().anchor_handle(), 0x2000800u + 40);
  EXPECT_EQ(M().anchor_node(), children[20]);
  EXPECT_EQ(M().bound_handle(), 0x2000800u + 42);
  EXPECT_EQ(M().bound_node(), children[21]);
  // Entry c takes bind 22 + c, so the last one, 39, takes bind 61.
  for (u32 c = 0; c < 40; ++c) {
    const u32 entry = LevelMachineBEntry(Self(), c);
    EXPECT_EQ(g.Load<u32>(entry), 0x2000800 + 2 * (22 + c));
    EXPECT_EQ(g.Load<u32>(entry + 12), 0u);
    EXPECT_EQ(g.Load<u32>(entry + 32), children[22 + c]);
  }
  for (u32 t = 0; t < 3; ++t) {
    const TargetSlotB target = TargetSlotBOf(g, Self(), t);
    EXPECT_EQ(target.first_handle(), 0x2000A00 + 2 * t);
    // The node kept is that of the second child, while handles are kept for both.
    EXPECT_EQ(target.node(), second_targets[t]);
    EXPECT_EQ(target.second_handle(), 0x2000A20 + 2 * t);
  }
  EXPECT_EQ(TargetSlotBOf(g, Self(), 1).first_position()[0], 1.5f);
  EXPECT_EQ(TargetSlotBOf(g, Self(), 1).first_position()[2], 3.5f);
  // The fourth target's children are missing: no node, its handle words left.
  EXPECT_EQ(TargetSlotBOf(g, Self(), 3).node(), 0u);

  ClearLog();
  CallThiscall(testing::SymbolNamed("game::LevelMachineBResetPose"), self);
  // The reset pose lies 2 further along negative z than the set-up pose and keeps the same x.
  EXPECT_EQ(g.Load<u32>(self + 2664), 0xC2FA0000u) << "z -125.0";
  EXPECT_EQ(g.Load<u32>(self + 2656), 0x41C73333u);
  EXPECT_EQ(FirstWords("MatrixMarkChanged"), (std::vector<u32>{self + 2608}));
}

using LevelMachineBCases = LevelMachineBFixture;

TEST_F(LevelMachineBCases, LevelMachineBStartTickDrawAndStopRunTheRecord) {
  Env g = env();
  // Stop deletes the record through its method table, so the first word of the table has to name
  // the delete routine.
  g.Store<u32>(kLevelMachineBTable, testing::SymbolNamed("game::LevelMachineBDelete"));
  const u32 live = LiveBlocks();
  Case("game::LevelMachineBStart");
  self = g[kLevelMachineBPointer];
  ASSERT_NE(self, 0u);
  EXPECT_EQ(LiveBlocks(), live + 1);
  EXPECT_EQ(M().initialised(), 1);
  EXPECT_EQ(Count("LevelMachineBBindChild"), 62u);
  EXPECT_EQ(g[kZoneFlag], 1u);

  ClearLog();
  // The frame time is passed as its bits, since the argument goes over as a 32-bit word.
  CallCdecl(testing::SymbolNamed("game::LevelMachineBTick"), std::bit_cast<u32>(0.016f));
  Case("game::LevelMachineBDrawCase");
  // Comparing the whole log shows that the tick hands on only the record, without the frame time,
  // and that drawing makes no logged call.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelMachineBUpdate", {self}}}));

  Case("game::LevelMachineBStop");
  EXPECT_EQ(g[kLevelMachineBPointer], 0u);
  EXPECT_EQ(LiveBlocks(), live);
  // The block has been freed by now; self serves only as a number to compare with the log.
  EXPECT_EQ(FirstWords("ComponentShakeDtor"), (std::vector<u32>{self + 3600}));
  // A second stop, and the tick and draw without a record, do nothing.
  ClearLog();
  Case("game::LevelMachineBStop");
  CallCdecl(testing::SymbolNamed("game::LevelMachineBTick"), std::bit_cast<u32>(0.016f));
  Case("game::LevelMachineBDrawCase");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(LiveBlocks(), live);
  // The destroy case of the other level names the same routine.
  bool aliased = false;
  for (const SymbolAlias& a : SymbolAliases()) {
    aliased |= a.alias == "game::LevelEndDeleteObjectD" && a.name == "game::LevelMachineBStop";
  }
  EXPECT_TRUE(aliased);
}

TEST_F(LevelMachineBCases, LevelMachineBStartWithARefusedAllocationStoresNothing) {
  Env g = env();
  // This local fake replaces the allocator until the test ends, so the start case gets a null
  // block.
  Fake<u32(u32), kPlain> refuse(testing::SymbolNamed("game::CrtOperatorNew"),
                                [](Env&, u32) { return 0u; });
  g[kLevelMachineBPointer] = 0;
  Case("game::LevelMachineBStart");
  EXPECT_EQ(g[kLevelMachineBPointer], 0u);
  EXPECT_TRUE(log.empty()) << "neither constructed nor initialised";
  // Initialisation sets this flag to 1, so a 0 shows that it did not run.
  EXPECT_EQ(g[kZoneFlag], 0u);
}

// A guest exception raised by the n-th member constructor.
class LevelMachineBRaising : public LevelMachineBFixture,
                             public ::testing::WithParamInterface<u32> {};

// The parameter is a zero-based position in construction order: 3 is the fourth slot, 8 the anchor
// and 16 the shake, which follows all sixteen references.
TEST_P(LevelMachineBRaising, LevelMachineBStartResumedThroughConstructionFreesTheBlock) {
  const u32 raising = GetParam();
  Env g = env();
  const u32 live = LiveBlocks();
  u32 made = 0;
  std::vector<u32> built;
  const auto raise = [&](Env& inner, u32 member) {
    // Both fakes count through the same captured variable, so numbering continues from the
    // references into the shake. The raising member is not added to built: its constructor did not
    // finish, so no destructor call is expected for it.
    if (made++ == raising) testing::RaiseGameThrow(inner);
    built.push_back(member);
    return member;
  };
  Fake<u32(u32), kThis> ref(testing::SymbolNamed("game::ComponentRefBaseCtor"), raise);
  Fake<u32(u32), kThis> shake(testing::SymbolNamed("game::ComponentShakeCtor"), raise);
  testing::CatchFrame catching(g);
  g[kLevelMachineBPointer] = 0;
  EXPECT_TRUE(catching.Catches([&] { Case("game::LevelMachineBStart"); }));
  ASSERT_EQ(built.size(), raising);
  // Exactly the finished members are destroyed, last first. For 3 these are slots 2, 1 and 0.
  EXPECT_EQ(FirstWords("ComponentRefBaseDtor"), std::vector<u32>(built.rbegin(), built.rend()));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g[kLevelMachineBPointer], 0u);
  // The exception left the start case before initialisation, so neither the record pointer nor
  // this flag was set.
  EXPECT_EQ(g[kZoneFlag], 0u);
}

// A slot, the anchor, a stage block component, a target and the shake.
INSTANTIATE_TEST_SUITE_P(Members, LevelMachineBRaising, ::testing::Values(3u, 8u, 9u, 13u, 16u));

TEST_F(LevelMachineBCases, LevelOptionsObjectStartCreatesTheOptionsObject) {
  Case("game::LevelOptionsObjectStart");
  EXPECT_EQ(log, (std::vector<SceneCall>{{"CreateOptionsObject", {}}}));
}

TEST_F(LevelMachineBCases, LevelMachineADebugTextSetsAndRestoresTheDrawingState) {
  Logged<kPlain, void>("OptionsApplyValues", [](Env&) {});
  Logged<kPlain, void>("OptionsSetDefaults", [](Env&) {});
  Logged<kPlain, void, u32, u32, u32, u32>("SetDrawColour", [](Env&, u32, u32, u32, u32) {});
  Logged<kPlain, void, u32, u32, u32, u32>("SetGlobalColour", [](Env&, u32, u32, u32, u32) {});
  Logged<kPlain, u32, u32>("SelectSlotIfPresent", [](Env&, u32) { return 1u; });
  Logged<kPlain, void, u32, u32, u32>("DebugPrint", [](Env&, u32, u32, u32) {});
  // Compared again after the call, so an unbalanced push or pop in the text routine shows up.
  const u32 esp = ctx.esp;
  const u32 machine = Allocate(LevelMachineA::kSize);
  CallThiscall(testing::SymbolNamed("game::LevelMachineADebugText"), machine);
  EXPECT_EQ(ctx.esp, esp);
  std::vector<std::string> names;
  for (const SceneCall& c : log) names.push_back(c.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"OptionsApplyValues", "SetDrawColour", "SetGlobalColour",
                                      "SelectSlotIfPresent", "DebugPrint", "DebugPrint",
                                      "SetGlobalColour", "OptionsSetDefaults"}));
  // The indexes follow the name list above: 1 is SetDrawColour, while 2 and 6 are the two
  // SetGlobalColour calls, the second of which sets all four words to 0.
  EXPECT_EQ(log[1].words, (std::vector<u32>{127, 255, 255, 255}));
  EXPECT_EQ(log[2].words, (std::vector<u32>{50, 50, 50, 120}));
  EXPECT_EQ(log[3].words, (std::vector<u32>{1}));
  EXPECT_EQ(log[6].words, (std::vector<u32>{0, 0, 0, 0}));
  EXPECT_EQ(log[4].words[0], log[5].words[0]) << "one text buffer";
}

}  // namespace
}  // namespace qv::game::level_machine_b_test
