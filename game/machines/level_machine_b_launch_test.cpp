// Level machine B's per-frame machines: the carrier, the launches and hits, the targets
// and the entries scattered around the focus.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/level_machine_b_frame_fixture.h"

namespace qv::game::level_b_testing::level_machine_b_launch_test {
namespace {

// Drives the carrier, the slot launches, the hit checks, the targets and the scattered entries
// against the fixture's guest memory. A launch sets a slot to state 1, or 4 when all go at once; a
// target can then bring a slot in state 1 to 2, and a slot in state 2 can hit the machine, which
// raises the hit count and resets the slot. Rearming returns slots and entries to idle. A second
// fixture adds a child with 125 points, on which the entries are placed, shown when their start
// time has passed, and hidden again.
TEST_F(LevelMachineBFrame, LevelMachineBMoveCarrierTowardsTheTargetAndOntoIt) {
  Env g = env();
  ForEachPrecision([&] {
    // The body runs once per precision setting, so the started word, position, speed and time are
    // planted again inside it. With the started word at 0, the first call only records the time
    // and later calls have an interval to work with.
    g[kCarrierStartedB] = 0;
    M().state() = 0;
    M().picked() = 5;
    M().position()[0] = 0.0f;
    M().speed() = -3000.0f;
    SetTime(1000);
    LevelMachineBMoveCarrier(g, Self());
    EXPECT_EQ(g[kCarrierPreviousTimeB], 1000u);
    std::vector<f32> xs;
    // At 3.0 a frame the eighth frame ends at 24.0 and the ninth would reach 27.0, so it is set
    // onto slot 5 at 24.9. The limit of ten frames ends the loop even if the carrier never
    // arrives.
    for (u32 frame = 1; frame <= 10 && M().flag() == 0; ++frame) {
      SetTime(1000 + 1 * frame);
      LevelMachineBMoveCarrier(g, Self());
      xs.push_back(M().position()[0]);
    }
    // 3.0 a frame, passing slots 4 and 1 and stopping on slot 5.
    EXPECT_EQ(xs.back(), 24.9f);
    EXPECT_EQ(xs.size(), 9u);
    // The start speed of -3000 pointed away from slot 5, so the sign was turned towards the target
    // and the magnitude kept.
    EXPECT_EQ(f32{M().speed()}, 3000.0f);
    EXPECT_EQ(M().flag(), 1u);
  });
  struct Case {
    s32 picked;
    f32 x;
    f32 speed;
    f32 x_after;
    f32 speed_after;
    u8 arrived;
  };
  // Both ends clamp and turn back in the same frame; an end arrives only when it is the
  // target.
  for (const Case& c :
       {Case{7, 60.0f, 5000.0f, 64.9f, -5000.0f, 1}, Case{0, 0.0f, 9000.0f, -5.1f, 9000.0f, 1},
        Case{4, 10.0f, 20000.0f, -5.1f, 20000.0f, 0}}) {
    ForEachPrecision([&] {
      M().state() = 0;
      M().picked() = c.picked;
      M().position()[0] = c.x;
      M().speed() = c.speed;
      SetTime(time_ms + 1);
      // SetTime has already moved time_ms on, so this makes the interval exactly 1 ms whatever the
      // time was before.
      g[kCarrierPreviousTimeB] = time_ms - 1;
      LevelMachineBMoveCarrier(g, Self());
      EXPECT_EQ(f32{M().position()[0]}, c.x_after) << c.picked;
      EXPECT_EQ(f32{M().speed()}, c.speed_after) << c.picked;
      EXPECT_EQ(M().flag(), c.arrived) << c.picked;
    });
  }
  // A busy pick chooses again without moving.
  ScriptRandom({6});
  M().picked() = 5;
  Slot(5).state() = 1;
  M().position()[0] = 10.0f;
  LevelMachineBMoveCarrier(g, Self());
  EXPECT_EQ(f32{M().position()[0]}, 10.0f);
  EXPECT_EQ(s32{M().picked()}, 4);
  M().state() = 3;
  M().position()[0] = 10.0f;
  // Outside state 0 the carrier stands still, but the previous time is still brought up to date.
  // Otherwise the first moving frame after a pause would cover the whole pause in one jump.
  SetTime(time_ms + 100);
  LevelMachineBMoveCarrier(g, Self());
  EXPECT_EQ(f32{M().position()[0]}, 10.0f);
  EXPECT_EQ(g[kCarrierPreviousTimeB], time_ms);
}

// Code 12 is a pair around slot 2, so slots 5 and 6 are launched. When the launched picks reach
// pick_kind, the count returns to 0 and state 2 follows; before that the machine goes back to
// state 0.
TEST_F(LevelMachineBFrame, LevelMachineBLaunchPairCountsThePicks) {
  Env g = env();
  M().picked() = 12;
  M().count() = 3;
  M().pick_kind() = 2;
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(5).state(), 1u);
  EXPECT_EQ(Slot(6).state(), 1u);
  const u32 entry5 = g.Load<u32>(Slot(5).node() + 212);
  const u32 entry6 = g.Load<u32>(Slot(6).node() + 212);
  EXPECT_EQ(g.Load<f32>(entry5 + 48), 9.0f);   // 1 x 2.0 + 7.0
  EXPECT_EQ(g.Load<f32>(entry6 + 48), 20.0f);  // 1 x 10.0 + 10.0
  const auto linked = CallsOf("HandleSetLinkedValue");
  // Both values grow with the hit count of 3 but by different factors, so the two slots of a pair
  // do not move alike.
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), 10.0f);  // 3 x 3.0 + 1.0
  EXPECT_EQ(std::bit_cast<f32>(linked[1].words[3]), 2.5f);   // 3 x 0.5 + 1.0
  EXPECT_EQ(s32{M().pick_count()}, 0);
  EXPECT_EQ(s32{M().state()}, 2);
  // A single slot without its entry record, and one without a child: launched, nothing
  // of them written.
  M().picked() = 2;
  g.Store<u32>(Slot(2).node() + 212, 0);
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(2).state(), 1u);
  // One single launch does not fill a round of kind 2, so state 0 comes next. The launch of slot 3
  // below is the second and closes the round.
  EXPECT_EQ(s32{M().state()}, 0);
  M().picked() = 3;
  Slot(3).node() = 0;
  ClearLog();
  LevelMachineBLaunchPair(g, Self());
  EXPECT_EQ(Slot(3).state(), 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 0u);
  EXPECT_EQ(s32{M().pick_count()}, 0);
  EXPECT_EQ(s32{M().state()}, 2);
}

// All eight slots go at once in state 4 rather than 1. Slot 2 has no child, which must not disturb
// the values of the slots after it.
TEST_F(LevelMachineBFrame, LevelMachineBLaunchAllSendsEverySlot) {
  Env g = env();
  ScriptRandom({0, 1, 2, 3, 4, 5, 6, 7});
  Slot(2).node() = 0;
  LevelMachineBLaunchAll(g, Self());
  const u32 ids[] = {0x8000024, 0x800001F, 0x8000021, 0x8000025,
                     0x800001E, 0x8000020, 0x8000022, 0x8000023};
  // The scripted numbers 0 to 7 give 4 + n mod 5: 4 gives 8.0, and 5 wraps round to 4.0. A slot
  // without a child still uses up its number, so slot 3 gets 7.0.
  const f32 values[] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 4.0f, 5.0f, 6.0f};
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_EQ(linked.size(), 8u);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(Slot(i).state(), 4u);
    EXPECT_EQ(std::bit_cast<f32>(linked[i].words[3]), values[i]) << i;
    if (i == 2) continue;
    const u32 entry = g.Load<u32>(Slot(i).node() + 212);
    EXPECT_EQ(g.Load<u32>(entry), ids[i]);
    EXPECT_EQ(g.Load<u32>(entry + 140), ids[i] + 1);
    EXPECT_EQ(g.Load<f32>(entry + 48), values[i] * 10.0f);
  }
  // Seven calls for eight slots, because the entry work is skipped for the slot without a child,
  // although its state and linked value are set.
  EXPECT_EQ(Count("EntryOperationB"), 7u);
  for (u32 t = 0; t < 4; ++t) EXPECT_EQ(g.Load<u32>(Target(t).node() + 232), 1u);
}

// Slots 4 to 7 are not even probed, though they are in state 2 here. In states 4 and 5 the routine
// returns 1 without probing, so one hit cannot be counted again while the machine reacts to it.
TEST_F(LevelMachineBFrame, LevelMachineBCheckHitsOnlyTheFirstFourSlots) {
  Env g = env();
  probe_answer = 1;
  M().state() = 0;
  for (u32 i = 4; i < 8; ++i) Slot(i).state() = 2;
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  EXPECT_EQ(Count("CollisionProbe"), 0u);
  for (const s32 state : {4, 5}) {
    M().state() = state;
    Slot(1).state() = 2;
    EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 1u);
    EXPECT_EQ(Count("CollisionProbe"), 0u);
  }
  struct Case {
    s32 hits;
    s32 state;
    f32 speed;
    s32 kind;
  };
  // The second hit takes -20.0 to -30.0 and kind 3 to 4; the fourth sets the speed to 40.0 and the
  // kind to 5. The speed keeps its direction. The sixth hit leads to state 9 instead of 4 or 5,
  // and one beyond it to state 0.
  for (const Case& c : {Case{0, 4, 20.0f, 3}, Case{1, 5, -30.0f, 4}, Case{3, 5, 40.0f, 5},
                        Case{5, 9, 20.0f, 3}, Case{6, 0, 20.0f, 3}}) {
    M().state() = 0;
    M().count() = c.hits;
    // The case with one earlier hit starts with a negative speed, to show that the new magnitude
    // does not lose the sign.
    M().speed() = c.hits == 1 ? -20.0f : 20.0f;
    M().pick_kind() = 3;
    M().anchor_word() = 0;
    Slot(1).state() = 2;
    ObjectOf(kAnchorHandle).in_world() = 0;
    ClearLog();
    EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 1u);
    EXPECT_EQ(s32{M().count()}, c.hits + 1);
    EXPECT_EQ(s32{M().state()}, c.state) << c.hits;
    EXPECT_EQ(f32{M().speed()}, c.speed) << c.hits;
    EXPECT_EQ(s32{M().pick_kind()}, c.kind) << c.hits;
    EXPECT_EQ(M().anchor_word(), 1u);
    EXPECT_NE(ObjectOf(kAnchorHandle).in_world(), 0u);
    EXPECT_EQ(Slot(1).state(), 0u) << "reset after the hit";
    EXPECT_EQ(CallsOf("ComponentRefCreateAt")[0].words[0], self + 928);
    EXPECT_EQ(Count("NoopC"), c.state == 9 ? 1u : 0u);
  }
  // A box the level lacks takes no hit.
  M().state() = 0;
  Slot(1).state() = 2;
  boxless.insert(kSlotId + 1);
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  // This replaces the set, so slot 1 has its box again and the machine's state object lacks one.
  // Either missing box is enough to prevent a hit, and slot 1 stays in state 2.
  boxless = {kStateId};
  EXPECT_EQ(LevelMachineBCheckHits(g, Self()), 0u);
  EXPECT_EQ(Slot(1).state(), 2u);
}

// An odd count is stepped down to the even one below, and the kind follows as 3 + count / 2. A
// count of 5 becomes 4 and gives 3 + 2 = 5. The pick count, the flag, the slots and the entries
// are cleared as well.
TEST_F(LevelMachineBFrame, LevelMachineBRearmStepsOddCountsBack) {
  Env g = env();
  struct Case {
    s32 count;
    s32 after;
    s32 kind;
  };
  for (const Case& c :
       {Case{1, 0, 3}, Case{2, 2, 4}, Case{3, 2, 4}, Case{5, 4, 5}, Case{6, 6, 6}}) {
    M().count() = c.count;
    M().flag() = 1;
    M().pick_count() = 2;
    Slot(3).state() = 2;
    Bound(17).state() = 2;
    LevelMachineBRearm(g, Self());
    EXPECT_EQ(s32{M().count()}, c.after);
    EXPECT_EQ(s32{M().pick_kind()}, c.kind);
    EXPECT_EQ(s32{M().pick_count()}, 0);
    EXPECT_EQ(M().flag(), 0u);
    EXPECT_EQ(Slot(3).state(), 0u);
    EXPECT_EQ(Bound(17).state(), 0u);
  }
  // Rearming puts the slot's own id back into its entry record, so whatever a launch or a target
  // wrote there is gone.
  EXPECT_EQ(g.Load<u32>(g.Load<u32>(Slot(6).node() + 212)), 0x6000006u);
  EXPECT_EQ(ObjectOf(kEntryHandle + 2 * 39).in_world(), 0u);
  // A slot without its child is reset without it.
  Slot(4).node() = 0;
  Slot(4).state() = 1;
  LevelMachineBResetSlot(g, Self(), 4);
  EXPECT_EQ(Slot(4).state(), 0u);
}

// A target in state 1 arms the slot with its own index, from state 1 to 2. Slots 4 to 7 have no
// target and stay launched. Slot 2 is armed already, so it plays no second cue and three cues
// remain.
TEST_F(LevelMachineBFrame, LevelMachineBUpdateTargetsArmsOnlyItsOwnSlot) {
  Env g = env();
  probe_answer = 1;
  for (u32 t = 0; t < 4; ++t) Target(t).state() = 1;
  for (u32 i = 0; i < 8; ++i) Slot(i).state() = i == 2 ? 2 : 1;
  M().count() = 2;
  LevelMachineBUpdateTargets(g, Self());
  for (const u32 i : {0u, 1u, 3u}) EXPECT_EQ(Slot(i).state(), 2u) << i;
  EXPECT_EQ(Slot(2).state(), 2u);
  for (u32 i = 4; i < 8; ++i) EXPECT_EQ(Slot(i).state(), 1u) << i;
  const u32 entry = g.Load<u32>(Slot(1).node() + 212);
  EXPECT_EQ(g.Load<u32>(entry), 0x6000101u);
  EXPECT_EQ(g.Load<f32>(entry + 48), 9.0f);  // 1 x 4.0 + 5.0
  EXPECT_EQ(Cues(), (std::vector<u32>{0x200001D, 0x200001D, 0x200001D}));
  // Raising: only the target whose id the focus record carries.
  for (u32 t = 0; t < 4; ++t) Target(t).state() = 0;
  // An idle target is raised when the actor's id matches its own, here target 2. The others stay
  // at 0, and only one model is placed.
  Actor().id() = kFocusId + 2;
  ClearLog();
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 1u);
  EXPECT_EQ(Target(1).state(), 0u);
  EXPECT_EQ(g.Load<u32>(Target(2).node() + 232), 3u);
  const auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].words[1], kRaisedHandle + 4);
  EXPECT_EQ(g.Load<f32>(placed[0].words[2] + 4), 9.0f) << "lowered by [0x2BAEB0]";
  // Lowered, the deadline, and back once the focus record leaves.
  compare_answer = 1;
  // The deadline is 300 + 100 = 400. At 399 the target still waits and at 400 it moves on, so
  // reaching the deadline is enough here.
  SetTime(300);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 2u);
  EXPECT_EQ(Target(2).time(), 400u);
  SetTime(399);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 2u);
  SetTime(400);
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 4u);
  // State 4 holds for as long as the actor carries this id. Dropping to 0 at once would let the
  // same contact raise the target again.
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 4u);
  Actor().id() = 0;
  LevelMachineBUpdateTargets(g, Self());
  EXPECT_EQ(Target(2).state(), 0u);
}

// Adds a child with one list of 125 points. Each point's x is its own index, so the x of a placed
// entry tells which point it was given.
class LevelMachineBScatter : public LevelMachineBFrameFixture {
 protected:
  void SetUp() override {
    LevelMachineBFrameFixture::SetUp();
    Env g = env();
    tower = AddChild(kTower, 0xFFFFFFFF, 125);
    g.Store<u32>(tower + 224, 1);
    g.Store<u32>(tower + 232, 1);
    const u32 list = g.Load<u32>(tower + 236);
    g.Store<u32>(list, 1);
    const u32 first = g.Load<u32>(g.Load<u32>(list + 12));
    // Points are 172 bytes apart with x at offset 64. The list reaches them through two pointers,
    // the one at offset 12 and the one it leads to, and both have to be valid.
    for (u32 k = 0; k < 125; ++k) g.Store<f32>(first + 172 * k + 64, static_cast<f32>(k));
    SetTime(1000);
    ScriptRandom({0});
  }
  // Returns the x of the entries in state 1, in entry order, so the order of placement can be
  // compared too.
  std::vector<f32> Placed() {
    std::vector<f32> xs;
    for (u32 e = 0; e < 40; ++e) {
      if (Bound(e).state() == 1) xs.push_back(Bound(e).position()[0]);
    }
    return xs;
  }
  u32 tower = 0;
};

TEST_F(LevelMachineBScatter, LevelMachineBScatterEntriesAroundTheFocusCell) {
  Env g = env();
  Actor().id() = kTower;
  Actor().spot() = 104;  // row 2, cell 3
  focus_busy = 1;
  LevelMachineBScatterEntries(g, Self());
  // Around point 104 the neighbouring rows lie 8 points away: 104 + 7 to 104 + 9, then 103 and
  // 105, then 104 - 9 to 104 - 7. These eight are filled before any cell further out.
  std::vector<f32> block = {111, 112, 113, 103, 105, 95, 96, 97};
  std::vector<f32> placed = Placed();
  ASSERT_GE(placed.size(), 8u);
  EXPECT_EQ(std::vector<f32>(placed.begin(), placed.begin() + 8), block);
  for (const f32 x : placed) EXPECT_NE(x, 104.0f) << "the busy focus cell stays empty";
  EXPECT_EQ(Bound(0).position()[1], 1.5f);
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 0;
  // With the focus no longer busy its own cell is used as well, and it comes first: entry 0 takes
  // 104, and the block shifts by one entry.
  focus_busy = 0;
  LevelMachineBScatterEntries(g, Self());
  EXPECT_EQ(Bound(0).state(), 1u);
  EXPECT_EQ(Bound(0).position()[0], 104.0f);
  EXPECT_EQ(Bound(0).child_id(), kTower);
  EXPECT_EQ(Bound(0).point(), 104u);
  EXPECT_EQ(Bound(1).position()[0], 111.0f);
  // A focus record on no cell places nothing.
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 0;
  Actor().spot() = 7;
  LevelMachineBScatterEntries(g, Self());
  EXPECT_TRUE(Placed().empty());
}

// The start time depends on the entry's place within its group of ten. Entries 0, 10, 20 and 30
// start at once, while entry 9 starts 7200 ms later, which is 9 x 800.
TEST_F(LevelMachineBScatter, LevelMachineBPlaceEntryStartTimesAndThePointCount) {
  Env g = env();
  for (const u32 e : {0u, 9u, 10u, 20u, 30u}) LevelMachineBPlaceEntry(g, Self(), e, kTower, 5);
  for (const u32 e : {0u, 10u, 20u, 30u}) EXPECT_EQ(Bound(e).start(), 1000u) << e;
  EXPECT_EQ(Bound(9).start(), 8200u);
  // A point index at the list's count, and missing lists, leave the entry idle.
  LevelMachineBPlaceEntry(g, Self(), 3, kTower, 125);
  EXPECT_EQ(Bound(3).state(), 0u);
  // Point 124 is the last of the 125 and is accepted, which fixes the upper bound as exclusive.
  LevelMachineBPlaceEntry(g, Self(), 3, kTower, 124);
  EXPECT_EQ(Bound(3).state(), 1u);
  const u32 list = g.Load<u32>(tower + 236);
  g.Store<u32>(g.Load<u32>(list + 12), 0);
  LevelMachineBPlaceEntry(g, Self(), 4, kTower, 1);
  EXPECT_EQ(Bound(4).state(), 0u);
  g.Store<u32>(tower + 232, 3);
  LevelMachineBPlaceEntry(g, Self(), 5, kTower, 1);
  EXPECT_EQ(Bound(5).state(), 0u);
  // Entry 40 lies past the forty entries, whose indices end at 39. The call after it names an id
  // that no child has, which leaves entry 6 idle.
  LevelMachineBPlaceEntry(g, Self(), 40, kTower, 1);
  LevelMachineBPlaceEntry(g, Self(), 6, 0x4000FFF, 1);
  EXPECT_EQ(Bound(6).state(), 0u);
}

// An entry goes from 1, waiting, to 2, shown, and back to 0 when its handle is flagged. At 1001
// entry 0 is past its start of 1000, while entry 1 has a later start and keeps waiting.
TEST_F(LevelMachineBScatter, LevelMachineBUpdateLaunchedShowsAndHidesEntries) {
  Env g = env();
  LevelMachineBPlaceEntry(g, Self(), 0, kTower, 5);
  LevelMachineBPlaceEntry(g, Self(), 1, kTower, 6);
  SetTime(1001);
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Bound(0).state(), 2u);
  EXPECT_EQ(Bound(1).state(), 1u);
  EXPECT_NE(ObjectOf(kEntryHandle).in_world(), 0u);
  const auto post = CallsOf("PostSoundPosition");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].words[0], 0x200000Au);
  // The sound gets the address of the entry's position in guest memory, not a copy of the
  // coordinates.
  EXPECT_EQ(post[0].words[1], Bound(0).position().Address());
  EXPECT_EQ(post[0].words[2], 70u);
  ClearLog();
  LevelMachineBUpdateLaunched(g, Self());
  const auto marker = CallsOf("ChildPointMarker");
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(marker[0].words, (std::vector<u32>{kTower, 5}));
  flagged = {kEntryHandle};
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Bound(0).state(), 0u);
  EXPECT_EQ(ObjectOf(kEntryHandle).in_world(), 0u);
  for (u32 e = 0; e < 40; ++e) Bound(e).state() = 2;
  Bound(7).node() = 0;
  // The index 0xFFFFFFFF stands for all entries. Entry 7 has no node here and must still become
  // idle, or the check that all are idle would fail.
  LevelMachineBHideEntry(g, Self(), 0xFFFFFFFF);
  EXPECT_TRUE(LevelMachineBEntriesIdle(g, Self()));
  // Launched slots follow their path until their entry's time is over.
  Slot(2).state() = 1;
  ClearLog();
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 1u);
  // A limit of 0.0 makes the entry's time count as over, so the slot stops following its path and
  // returns to idle.
  limit = 0.0;
  LevelMachineBUpdateLaunched(g, Self());
  EXPECT_EQ(Slot(2).state(), 0u);
}

}  // namespace
}  // namespace qv::game::level_b_testing::level_machine_b_launch_test
