// The assembly controller: creation, set-up and destruction, the unwinding of a failed
// construction, the frame's update, the pose and the turns, and the box hits.

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/assembly_fixture.h"
#include "game/testing/guest_throw.h"

namespace qv::game::assembly_testing::assembly_controller_test {
namespace {

// Creation is checked from the call log and from the finished record. The log's first eight calls
// must be the seven reference components and then the shake, since a failed construction is undone
// in the reverse of this order.
TEST_F(AssemblyLifetime, AssemblyControllerCreateConstructsInOrderAndStarts) {
  Env g = env();
  CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
  self = g[Guest<u32>{kTrackGatedObject}];
  ASSERT_NE(self, 0u);
  created.push_back(self);
  EXPECT_EQ(BlockSize(self), AssemblyController::kSize);
  std::vector<SceneCall> built;
  for (const u32 at : AssemblyController::kRefs)
    built.push_back({"ComponentRefBaseCtor", {self + at}});
  built.push_back({"ComponentShakeCtor", {self + 1424}});
  const std::vector<SceneCall> head(log.begin(), log.begin() + 8);
  EXPECT_EQ(head, built);
  EXPECT_EQ(CallsOf("AudioLoadRequest"),
            (std::vector<SceneCall>{{"AudioLoadRequest", {0x2BB240, 0x334180}}}));
  // Reset, then the start's own reset and set-up.
  EXPECT_EQ(CallsOf("ComponentShakeClear").size(), 2u);
  const AssemblyController c = C();
  EXPECT_EQ(c.vtable(), kAssemblyVtable);
  EXPECT_EQ(c.finished(), 0);
  EXPECT_EQ(c.idle(), 1u);
  // Part 5 is current with no next move: the rig stands ready but is not engaged until the focus
  // record climbs high enough.
  EXPECT_EQ(c.current(), 5u);
  EXPECT_EQ(c.next_move(), 0u);
  EXPECT_EQ(c.moves(), 0u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(c.part_words()[i], 0xFFFFFFFFu);
  EXPECT_EQ(c.b_forward(), 34.0f);
  EXPECT_EQ(c.b_height(), 15.0f);
  EXPECT_EQ(c.b_limits()[4], 9u);
  EXPECT_EQ(c.c_forward(), 20.0f);
  EXPECT_EQ(c.c_height(), 14.0f);
  EXPECT_EQ(c.c_step_length(), 1.0f);
  const AssemblySlot b1 =
      SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsB, 1);
  EXPECT_EQ(b1.word(), 0xFFFFFFFFu);
  EXPECT_EQ(g.Load<f32>(b1.Address() + 16 + 20), 1.0f);
  // Three bits of the word must be set; the mask leaves the others unchecked.
  EXPECT_EQ(g.Load<u32>(b1.Address() + 16 + 12) & 0x20003u, 0x20003u);
  // Bound parts: handles and nodes, parts 8..11 in their slots.
  for (u32 part = 0; part < 8; ++part) {
    EXPECT_EQ(c.handles()[part], PartHandle(part));
    EXPECT_EQ(c.nodes()[part], nodes[part]);
  }
  // Parts 8 and up have no entry among the handles checked above: part 8 goes to section B's slot
  // 0 and part 11 to section C's slot 1.
  EXPECT_EQ(SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsB, 0).handle(),
            PartHandle(8));
  EXPECT_EQ(SlotOf(g, Guest<AssemblyController>{self}, AssemblyController::kSlotsC, 1).node(),
            nodes[11]);
  // The home matrix: part 5's, placed at the home point.
  EXPECT_EQ(c.home()[0], 1.0f);
  EXPECT_EQ(c.home()[12], -1136.0f);
  EXPECT_EQ(c.home()[13], 123.0f);
  EXPECT_EQ(c.home()[14], -31.0f);
  // The slots are set once, in mode 0, although the reset runs twice; a call added to the reset
  // would show up here.
  EXPECT_EQ(CallsOf("AssemblySetSlots"), (std::vector<SceneCall>{{"AssemblySetSlots", {self, 0}}}));
}

TEST_F(AssemblyLifetime, AssemblyControllerSetupSendsEachPartsCommandsInOrder) {
  Create();
  Method("game::AssemblyControllerSetup");
  std::vector<SceneCall> part3;
  // Picks one part's commands out of the whole log by the handle in the second word, after the
  // object table. The size test skips calls with fewer words, such as those that take the
  // controller alone.
  for (const SceneCall& call : log) {
    if (call.words.size() >= 2 && call.words[1] == PartHandle(3)) part3.push_back(call);
  }
  const u32 t = table;
  EXPECT_EQ(part3, (std::vector<SceneCall>{
                       {"HandleSetLinkedValue", {t, PartHandle(3), 0, std::bit_cast<u32>(0.8f)}},
                       {"HandleSetAnimationModes", {t, PartHandle(3), 1}},
                       {"HandleSetTimedMode", {t, PartHandle(3), 0, 2, 1}},
                       {"HandleSetFlag4", {t, PartHandle(3), 0}},
                       {"HandleSetInWorld", {t, PartHandle(3), 0, 0}},
                   }));
  // Play modes: 2 for parts 3..7, 1 otherwise.
  for (const SceneCall& call : CallsOf("HandleSetTimedMode")) {
    // Turns a handle back into its part number: handles start at 0x2000300 and go up by 2, so
    // 0x2000306 is part 3.
    const u32 part = (call.words[1] - 0x2000300) / 2;
    EXPECT_EQ(call.words[3], part >= 3 && part <= 7 ? 2u : 1u) << part;
  }
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 12u);
  // Section B's slot: the home matrix moved 15 up and 34 along its at row.
  const Env g = env();
  const u32 slot = self + AssemblyController::kSlotsB + AssemblySlot::kMatrix;
  // With the home point at (-1136, 123, -31) and 9 and 11 as the at row's x and z, the slot lands
  // at (-830, 138, 343). The expected height takes just the 15, with no share of the at row.
  EXPECT_EQ(g.Load<f32>(slot + 48), -1136.0f + 9.0f * 34.0f);
  EXPECT_EQ(g.Load<f32>(slot + 52), 123.0f + 15.0f);
  EXPECT_EQ(g.Load<f32>(slot + 56), -31.0f + 11.0f * 34.0f);
  std::vector<SceneCall> creates;
  // Listed in the order of the component offsets, so the comparison checks both which id goes to
  // which component and the order of creation.
  const u32 ids[] = {0x7100005, 0x7100004, 0x710000D, 0x7100002, 0x7100003, 0x7100007, 0x7100006};
  for (u32 i = 0; i < 7; ++i) {
    creates.push_back({"ComponentRefCreate", {self + AssemblyController::kRefs[i], ids[i], 1}});
  }
  EXPECT_EQ(CallsOf("ComponentRefCreate"), creates);
}

class AssemblyMissingPart : public AssemblyFixture {
 protected:
  // Set in the constructor so that it is in place before the test calls Create.
  AssemblyMissingPart() { missing_part = 6; }
};

TEST_F(AssemblyMissingPart, AssemblyBindPartLeavesAMissingPartUnbound) {
  Create();
  EXPECT_EQ(C().handles()[6], 0xFFFFFFFFu);
  EXPECT_EQ(C().nodes()[6], 0u);
  // Part 7 is still bound, which shows that a missing part does not end the binding of those after
  // it.
  EXPECT_EQ(C().handles()[7], PartHandle(7));
}

TEST_F(AssemblyLifetime, AssemblyControllerCreateWithARefusedBlockStartsNothing) {
  FailAllocation(1);
  // A stale value is planted so that the 0 found afterwards must have been written by the failed
  // creation. The frame routine relies on that 0 to do nothing.
  env()[Guest<u32>{kTrackGatedObject}] = 0x1234;
  CallCdecl<void>(sym::game::AssemblyControllerCreate.address);
  EXPECT_EQ(env()[Guest<u32>{kTrackGatedObject}], 0u);
  EXPECT_TRUE(log.empty());
  CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblyLifetime, AssemblyControllerStartWithoutTheObjectTableGivesZero) {
  Create();
  // Start must notice the empty table before it does anything: the log stays empty, so not even
  // the reset has run.
  World().object_table() = Guest<ObjectTable>{};
  EXPECT_EQ(CallThiscall(sym::game::AssemblyControllerStart.address, self, 1u), 0u);
  EXPECT_TRUE(log.empty());
}

// A guest exception raised by the n-th component constructor.
class AssemblyRaising : public AssemblyFixture, public ::testing::WithParamInterface<u32> {};

TEST_P(AssemblyRaising, AssemblyControllerCtorDestroysWhatWasBuiltLastFirst) {
  const u32 raising = GetParam();
  Env g = env();
  const u32 live = LiveBlocks();
  u32 made = 0;
  // Both fakes share this one count, so the parameter picks a constructor across the references
  // and the shake. The raise comes before the log entry, so the member that failed is not listed
  // as built and must not be destroyed.
  const auto raise = [&](Env& inner, u32 member) {
    if (made++ == raising) testing::RaiseGameThrow(inner);
    log.push_back({"built", {member}});
    return member;
  };
  Fake<u32(u32), kThis> ref(sym::game::ComponentRefBaseCtor.address, raise);
  Fake<u32(u32), kThis> shake(sym::game::ComponentShakeCtor.address, raise);
  testing::CatchFrame catching(g);
  g[Guest<u32>{kTrackGatedObject}] = 0;
  EXPECT_TRUE(
      catching.Catches([&] { CallCdecl<void>(sym::game::AssemblyControllerCreate.address); }));
  std::vector<u32> built, destroyed;
  for (const SceneCall& c : log) {
    if (c.name == "built") built.push_back(c.words[0]);
    if (c.name == "ComponentRefBaseDtor") destroyed.push_back(c.words[0]);
  }
  ASSERT_EQ(built.size(), raising);
  // With 4, the members at 208, 304, 400 and 768 are built and the one at 864 raises, so the
  // destructors run for 768, 400, 304 and 208. With 0 both lists are empty, and with 7 all the
  // references are undone.
  EXPECT_EQ(destroyed, std::vector<u32>(built.rbegin(), built.rend()));
  EXPECT_EQ(LiveBlocks(), live) << "the block is freed";
  EXPECT_EQ(g[Guest<u32>{kTrackGatedObject}], 0u);
}

// The first member, inside section B, and the shake after all seven.
INSTANTIATE_TEST_SUITE_P(Members, AssemblyRaising, ::testing::Values(0u, 4u, 7u));

TEST_F(AssemblyLifetime, AssemblyControllerDestroyGoesThroughSlot0InReverseOrder) {
  Create();
  Env g = env();
  // Slot 0 of the planted table: the deleting destructor.
  g.Store<u32>(kAssemblyVtable, sym::game::AssemblyControllerDeletingDtor.address);
  const u32 live = LiveBlocks();
  CallCdecl<void>(sym::game::AssemblyControllerDestroy.address);
  // The block is already freed by the destroy, so its address is dropped from the list.
  created.clear();
  EXPECT_EQ(g[Guest<u32>{kTrackGatedObject}], 0u);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(g.Load<u32>(kAssemblySound), 0xFFFFFFFFu);
  // The sound is stopped before any member goes, then the shake, then the references from the last
  // built to the first. The handle word reads -1 afterwards.
  std::vector<SceneCall> order = {{"StopSoundHandle", {kAssemblySound, 0}},
                                  {"ComponentShakeDtor", {self + 1424}}};
  for (const u32 at : {1296u, 1200u, 864u, 768u, 400u, 304u, 208u}) {
    order.push_back({"ComponentRefBaseDtor", {self + at}});
  }
  EXPECT_EQ(log, order);
  ClearLog();
  CallCdecl<void>(sym::game::AssemblyControllerDestroy.address);
  EXPECT_TRUE(log.empty()) << "no instance, nothing to do";
}

TEST_F(AssemblyFrame, AssemblyControllerUpdateRunsTheEngagedStepsInTheFrameOfTheEngage) {
  Create();
  PlaceFocus(0.0f, 150.0f, 0.0f);
  // The fake sets the next move as its one effect on the controller. The engaged steps then have
  // to appear in this same frame, which proves that the update reads the word after the engage and
  // not before it.
  Fake<void(u32), kThis> engage(sym::game::AssemblyEngage.address, [&](Env& g, u32 s) {
    log.push_back({"AssemblyEngage", {s}});
    g[Guest<AssemblyController>{s}].next_move() = 1;
  });
  CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  const std::vector<std::string> steps = {
      "AssemblyEngage",         "ComponentShakeUpdate",   "AssemblyControllerEngagedUpdate",
      "HandleSetMatrix",        "AssemblyStepHome",       "AssemblyUpdateSectionB",
      "AssemblyUpdateSectionC", "AssemblyUpdateCinematic"};
  std::vector<std::string> names;
  // Matrix reads and vector maths are left out, so the list holds just the order of the steps and
  // of the pose's one placement.
  for (const std::string& n : Names()) {
    if (n != "HandleGetMatrix" && n != "MatrixMarkChanged" && n != "Vec3Normalize") {
      names.push_back(n);
    }
  }
  EXPECT_EQ(names, steps);
  // Not engaged and below the height: only the pose and the cinematic.
  Create();
  C().next_move() = 0;
  // A height of exactly 100 does not engage, so this also tests the edge of the limit. The
  // cinematic still runs, as it has to in frames without a move.
  PlaceFocus(0.0f, 100.0f, 0.0f);
  ClearLog();
  Method("game::AssemblyControllerUpdate");
  EXPECT_EQ(CallsOf("AssemblyEngage").size(), 0u);
  EXPECT_EQ(CallsOf("AssemblyStepHome").size(), 0u);
  EXPECT_EQ(CallsOf("AssemblyUpdateCinematic").size(), 1u);
}

TEST_F(AssemblyFrame, AssemblyFocusAboveLimitNeedsHeightAndArea) {
  Create();
  struct Case {
    f32 y;
    u32 id;
    u32 above;
  };
  // The height must be strictly above 100. The id 0x4000061 blocks the engage even at 100.5, and a
  // height that is not a number gives 0 because its comparison is false.
  const Case cases[] = {{100.5f, 0, 1},
                        {100.0f, 0, 0},
                        {100.5f, 0x4000061, 0},
                        {std::numeric_limits<f32>::quiet_NaN(), 0, 0}};
  for (const Case& k : cases) {
    Actor().position()[1] = k.y;
    Actor().id() = k.id;
    EXPECT_EQ(CallThiscall(sym::game::AssemblyFocusAboveLimit.address, self), k.above) << k.y;
  }
}

TEST_F(AssemblyFrame, AssemblyUpdatePoseSinksAFinishedRigToTheFirstValueNotAbove) {
  Create();
  C().finished() = 1;
  C().home()[13] = 20.0f;
  // Each frame takes 4 off the height: 20 goes to 16, 12 and 8. At 12 the rig still sinks and at 8
  // it rests, so it may stop below the limit but never moves on from there.
  const f32 expected[] = {16.0f, 12.0f, 8.0f, 8.0f};
  for (const f32 y : expected) {
    Method("game::AssemblyUpdatePose");
    EXPECT_EQ(C().home()[13], y);
    EXPECT_EQ(C().next_move(), 99u);
  }
  // Placed in every frame.
  EXPECT_EQ(CallsOf("HandleSetMatrix").size(), 4u);
  EXPECT_EQ(CallsOf("HandleSetMatrix")[0].words,
            (std::vector<u32>{table, PartHandle(5), self + AssemblyController::kHome}));
}

TEST_F(AssemblyFrame, AssemblyUpdatePoseRunsTheBlockTheTableNames) {
  Create();
  PlaceFocus(10.0f, 0.0f, 0.0f);
  struct Case {
    u32 part;
    u32 turns;  // ComputeMotionVectorsC
    u32 faces;  // MatrixMarkChanged without a turn
  };
  // Part 2 (face late) faces while its clip is short of the fraction.
  animation_time = 0.5;
  // Part 0 makes one call of each kind, parts 1 and 2 face without turning, and parts 3 and 7 keep
  // the home matrix's direction. Whatever the row, the current part is placed exactly once.
  const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {7, 0, 0}};
  for (const Case& k : cases) {
    C().current() = k.part;
    // Back to the identity, whose ones sit at 0, 5, 10 and 15, because the case before may have
    // turned the matrix.
    for (u32 i = 0; i < 16; ++i) C().home()[i] = i % 5 == 0 ? 1.0f : 0.0f;
    ClearLog();
    Method("game::AssemblyUpdatePose");
    EXPECT_EQ(CallsOf("ComputeMotionVectorsC").size(), k.turns) << k.part;
    EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), k.faces) << k.part;
    ASSERT_EQ(CallsOf("HandleSetMatrix").size(), 1u) << k.part;
    EXPECT_EQ(CallsOf("HandleSetMatrix")[0].words[1], PartHandle(k.part));
  }
  // Past the fraction, face late holds.
  animation_time = 0.72;
  C().current() = 2;
  ClearLog();
  Method("game::AssemblyUpdatePose");
  EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), 0u);
}

TEST_F(AssemblyFrame, TheTurnsGuardsDiffer) {
  Create();
  Env g = env();
  const u32 m = Allocate(64);
  const auto reset = [&] {
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g.Store<f32>(m + 48, 3.0f);
    g.Store<f32>(m + 52, 4.0f);
    g.Store<f32>(m + 56, 5.0f);
  };
  struct Case {
    const char* routine;
    f32 y;  // the focus at (3, y, 5)
    u32 changed;
  };
  // The matrix stands at (3, 4, 5). MatrixFaceFocus gives up only when all three coordinates
  // match, so a focus straight above still changes it. The other two give up when the focus is
  // level in x and z, whatever its height, as there is no flat direction to turn to.
  const Case cases[] = {{"game::MatrixFaceFocus", 4.0f, 0},
                        {"game::MatrixFaceFocus", 9.0f, 1},
                        {"game::MatrixTurnTowardFocus", 9.0f, 0},
                        {"game::MatrixAimAtFocus", 9.0f, 0}};
  for (const Case& k : cases) {
    reset();
    PlaceFocus(3.0f, k.y, 5.0f);
    ClearLog();
    CallThiscall<void>(testing::SymbolNamed(k.routine), self, m);
    EXPECT_EQ(CallsOf("MatrixMarkChanged").size(), k.changed) << k.routine << " " << k.y;
  }
  // Aimed: at along the focus with the rise, right flat.
  reset();
  PlaceFocus(3.0f, 4.0f, 9.0f);
  CallThiscall<void>(sym::game::MatrixAimAtFocus.address, self, m);
  // The focus is 4 away along z and at the matrix's own height, yet the expected direction rises
  // by 2, so the aim adds that itself. The length is the root of 20, about 4.472, which gives
  // 0.447 for y and 0.894 for z.
  const f32 len = std::sqrt(2.0f * 2.0f + 4.0f * 4.0f);
  EXPECT_NEAR(g.Load<f32>(m + 36), 2.0f / len, 1e-6);
  EXPECT_NEAR(g.Load<f32>(m + 40), 4.0f / len, 1e-6);
  EXPECT_EQ(g.Load<f32>(m + 4), 0.0f);
  EXPECT_NEAR(g.Load<f32>(m + 0), 1.0f, 1e-6);
}

TEST_F(AssemblyFrame, AssemblyPartProgressReachedWithAZeroTotal) {
  Create();
  struct Case {
    f64 total;
    f64 now;
    u32 reached;
  };
  // With a total of 1, the fraction 0.714 lies between 0.5 and 0.75. The zero totals follow
  // floating-point division: 0.5 / 0 is infinite and counts as reached, while 0 / 0 is not a
  // number and does not.
  const Case cases[] = {{1.0, 0.5, 0}, {1.0, 0.75, 1}, {0.0, 0.5, 1}, {0.0, 0.0, 0}};
  for (const Case& k : cases) {
    clip_total = k.total;
    animation_time = k.now;
    EXPECT_EQ(CallThiscall(sym::game::AssemblyPartProgressReached.address, self, PartHandle(2),
                           0.71428573f),
              k.reached)
        << k.total << " " << k.now;
  }
}

TEST_F(AssemblyHits, AssemblyBoxHitsBoxTestsTheTablesTrianglesUntilTheFirstHit) {
  Create();
  Env g = env();
  // Triangle f: corners (f % 8, 7 - f % 8, 5).
  for (u32 f = 0; f < 12; ++f) {
    // Each triangle is three 16-bit corner numbers, 6 bytes in all. Triangle 1 becomes corners 1,
    // 6 and 5, the one checked in full below.
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f, static_cast<u16>(f % 8));
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f + 2, static_cast<u16>(7 - f % 8));
    g.Store<u16>(kAssemblyBoxTriangles + 6 * f + 4, 5);
  }
  const u32 box = Allocate(24);
  // The low corner (1, 2, 3) comes first, then the high corner (10, 20, 30). All six values
  // differ, so a mixed-up side shows in the corners.
  const f32 sides[] = {1, 2, 3, 10, 20, 30};
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, sides[i]);
  // Beyond the twelve triangles, so the first run finds no hit and has to test them all.
  u32 hit_at = 99;
  std::vector<std::vector<f32>> seen;
  std::vector<u32> targets;
  Fake<u32(u32, u32, u32, u32)> test(sym::game::TriangleBoxTest.address,
                                     [&](Env& e, u32 target, u32 a, u32 b, u32 c) {
                                       targets.push_back(target);
                                       std::vector<f32> corners;
                                       for (const u32 p : {a, b, c}) {
                                         for (u32 k = 0; k < 3; ++k)
                                           corners.push_back(e.Load<f32>(p + 4 * k));
                                       }
                                       seen.push_back(corners);
                                       // The size is taken after the push, so size - 1 is the
                                       // index of the triangle being tested.
                                       return seen.size() - 1 == hit_at ? 1u : 0u;
                                     });
  const u32 other = Allocate(24);
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, box, other), 0u);
  ASSERT_EQ(seen.size(), 12u);
  // Corner 1: x1, y2, z2; corner 6: x2, y1, z1; corner 5: x1, y2, z1.
  EXPECT_EQ(seen[1], (std::vector<f32>{1, 20, 30, 10, 2, 3, 1, 20, 3}));
  EXPECT_EQ(targets[0], other);
  seen.clear();
  targets.clear();
  // A hit at index 3 ends the run after four tests, for 0 to 3.
  hit_at = 3;
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, box, 0u), 1u);
  EXPECT_EQ(seen.size(), 4u) << "the first hit ends the test";
  EXPECT_EQ(targets[0], actor + 272) << "target 0 is the focus record's box";
  seen.clear();
  // A box address of 0 gives no hit and tests no triangle.
  EXPECT_EQ(CallThiscall(sym::game::AssemblyBoxHitsBox.address, self, 0u, 0u), 0u);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace qv::game::assembly_testing::assembly_controller_test
