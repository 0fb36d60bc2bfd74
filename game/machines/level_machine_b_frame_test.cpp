// Level machine B's per-frame machines: the focus step and the picks, and the states and
// their clip windows.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/level_machine_b_frame_fixture.h"

namespace qv::game::level_b_testing::level_machine_b_frame_test {
namespace {

// Drives the focus step, the slot picks, the state setter, the child binding and the state step
// directly against guest memory that the fixture owns. A test plants fields through accessors such
// as M(), Slot() and Actor(), calls one routine, then reads back the fields and the log of faked
// engine calls. The routines feed each other: the focus step brings the machine to state 11, the
// state step moves it on, and entering state 0 picks the next slot. The log grows until ClearLog,
// so a count covers every call since then.
TEST_F(LevelMachineBFrame, LevelMachineBFocusStepStartsOnlyWithTheFocusWordFree) {
  Env g = env();
  SetFocus(20.0f, 5.0f, 5.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(Count("UpdateAudioState"), 0u);
  // The focus is now inside, but the marker holds 3, so the word is taken. Both frames ask for the
  // audio state, yet the countdown stays at -1 and no state is entered.
  SetFocus(5.0f, 5.0f, 5.0f);
  Actor().marker() = 3;
  for (u32 frame = 0; frame < 2; ++frame) EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(Count("UpdateAudioState"), 2u) << "audio state 6 on every frame inside";
  EXPECT_EQ(CallsOf("UpdateAudioState")[0].words[0], 6u);
  EXPECT_EQ(s32{M().countdown()}, -1);
  EXPECT_EQ(u32(s32{M().state()}), LevelMachineB::kNoState);
  Actor().marker() = 0;
  // Values left from an earlier round are planted here, so the checks below prove that the start
  // resets them: kind 5 becomes 3, count 2 becomes 0, and both words go from 7 to 0.
  M().pick_kind() = 5;
  M().pick_count() = 2;
  g[kLevelMachineBWordA] = 7;
  g[kLevelMachineBWordB] = 7;
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
  EXPECT_EQ(s32{M().countdown()}, 40);
  EXPECT_EQ(s32{M().state()}, 11);
  EXPECT_EQ(Shown(), (std::vector<u32>{11}));
  EXPECT_EQ(s32{M().pick_kind()}, 3);
  EXPECT_EQ(s32{M().pick_count()}, 0);
  // The height follows the countdown as 2 x countdown + 0.5, here 2 x 40 + 0.5 = 80.5. The next
  // test checks the same relation at 39 and 4.
  EXPECT_EQ(f32{M().position()[1]}, 80.5f);
  // The start claims the focus word itself. As the marker is no longer 0, the condition that
  // allowed this start no longer holds.
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  EXPECT_EQ(CallsOf("HandleParkAnimation")[0].words[1], kStateHandle + 22);
  EXPECT_EQ(CallsOf("ViewRecordB")[0].words[0], camera);
  EXPECT_EQ(g[kLevelMachineBWordA], 0u);
  EXPECT_EQ(g[kLevelMachineBWordB], 0u);
}

// Covers the frames after the start: the descent, the jump to the resting height, and the running
// phase once the countdown is 0. The step returns 0 while it counts down and 1 when the rest of
// the update may run.
TEST_F(LevelMachineBFrame, LevelMachineBFocusStepCountsDownToTheSettledPose) {
  Env g = env();
  struct Case {
    s32 countdown;
    s32 after;
    f32 y;
  };
  // From 40 the step leaves 39 and the height 2 x 39 + 0.5 = 78.5; from 5 it leaves 4 and 8.5.
  // From 3, 2 or 1 it goes straight to 0 and the resting height 66.0, so a countdown of 2 or 1 is
  // not left behind.
  for (const Case& c : {Case{40, 39, 78.5f}, Case{5, 4, 8.5f}, Case{3, 0, 66.0f}, Case{2, 0, 66.0f},
                        Case{1, 0, 66.0f}}) {
    M().countdown() = c.countdown;
    M().state() = 11;
    ClearLog();
    EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 0u);
    EXPECT_EQ(s32{M().countdown()}, c.after) << c.countdown;
    EXPECT_EQ(f32{M().position()[1]}, c.y) << c.countdown;
    EXPECT_EQ(f32{M().position()[0]}, 24.9f);
    EXPECT_EQ(f32{M().position()[2]}, -120.0f);
    const auto shake = CallsOf("SetMember1");
    // The shake belongs to the landing. It must come once, on the frame that reaches 0, and not
    // during the descent.
    EXPECT_EQ(shake.size(), c.after == 0 ? 1u : 0u) << c.countdown;
    if (!shake.empty()) {
      EXPECT_EQ(shake[0].words[1], 25u);
    }
    EXPECT_EQ(CallsOf("HandleSetMatrix").back().words[1], kStateHandle + 22);
  }
  // Running: the update goes on; the view vectors only past the depth and when not busy.
  SetFocus(5.0f, 5.0f, 4.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  focus_busy = 1;
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  focus_busy = 0;
  SetFocus(5.0f, 5.0f, 3.0f);
  EXPECT_EQ(LevelMachineBFocusStep(g, Self()), 1u);
  // The log was last cleared in the loop's final case, so this single call is the total for that
  // case and the three running steps together. Neither the depth condition nor the busy flag
  // changes the return value of 1.
  const auto view = CallsOf("UpdateViewVectors");
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0].words[0], actor + 944);
  EXPECT_EQ(view[0].words[1], 3u);
}

// With the countdown at 0 and the actor's index at 17, the step also computes motion vectors. An
// animation time of 0.5 lies before the end and 1.0 is the end itself, which takes the other path.
TEST_F(LevelMachineBFrame, LevelMachineBFocusStepFollowsInStateSeventeen) {
  Env g = env();
  M().countdown() = 0;
  Actor().index() = 17;
  for (const f64 extent : {0.5, 1.0}) {
    animation_time = extent;
    ClearLog();
    LevelMachineBFocusStep(g, Self());
    ASSERT_EQ(Count("ComputeMotionVectorsB"), 1u);
    // The vectors are the routine's own scratch, so their address is taken from the first logged
    // call and the later arguments are checked as offsets from it.
    const u32 v = CallsOf("ComputeMotionVectorsB")[0].words[1];
    const auto a = CallsOf("ComputeMotionVectorsA");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].words[0], actor + 944);
    EXPECT_EQ(a[0].words[2], v + 12);
    // Before the end, call C receives the machine's own vector at 3624 and call A works from the
    // scratch vector at v + 24. At the end C is skipped and A reads the machine's vector directly.
    if (extent < 1.0) {
      EXPECT_EQ(CallsOf("ComputeMotionVectorsC")[0].words[1], self + 3624);
      EXPECT_EQ(a[0].words[1], v + 24);
    } else {
      EXPECT_EQ(Count("ComputeMotionVectorsC"), 0u);
      EXPECT_EQ(a[0].words[1], self + 3624);
    }
  }
}

// The kind sets the round's pattern and the count tells how far the round has come. A code below 8
// is a single slot, 9 means none was free, and 10 + n is a pair around slot n, so 11 launches the
// neighbours of slot 1.
TEST_F(LevelMachineBFrame, LevelMachineBChooseRoundByKindAndCount) {
  Env g = env();
  for (u32 i = 0; i < 4; ++i) Slot(i).state() = 1;
  ScriptRandom({6});
  struct Case {
    s32 kind;
    s32 count;
    s32 code;
  };
  // Slots 0..3 busy: a first-half single pick finds none (9), the others slot 4, a pair
  // around slot 1 (11).
  for (const Case& c :
       {Case{5, 4, 9}, Case{5, 2, 11}, Case{5, 1, 11}, Case{4, 3, 9}, Case{4, 1, 11}, Case{4, 0, 4},
        Case{3, 0, 4}, Case{3, 2, 9}, Case{3, 1, 4}}) {
    M().pick_kind() = c.kind;
    M().pick_count() = c.count;
    LevelMachineBChooseRound(g, Self());
    EXPECT_EQ(s32{M().picked()}, c.code) << c.kind << " " << c.count;
  }
}

// Mode 1 picks from slots 0 to 3, mode 2 from slots 4 to 7, and mode 0 from all eight. The slot
// under the focus wins if it is free and the mode admits it; otherwise the shuffled order decides.
TEST_F(LevelMachineBFrame, LevelMachineBPickSlotTakesTheFocusSlotByMode) {
  Env g = env();
  ScriptRandom({6});
  // Slot positions indexed by slot number. Sorted by x the slots run 0, 4, 1, 5, 2, 6, 3, 7, ten
  // units apart, so the two halves interleave.
  const f32 x[] = {-5.1f, 14.9f, 34.9f, 54.9f, 4.9f, 24.9f, 44.9f, 64.9f};
  struct Case {
    u32 mode;
    u32 focus_slot;
    u32 pick;
  };
  // With focus slot 5, mode 1 cannot take it and falls back to slot 0, while mode 2 takes 5. With
  // focus slot 2, mode 2 falls back to 4. A constant script of 6 leaves the lowest allowed slot in
  // front.
  for (const Case& c :
       {Case{1, 2, 2}, Case{1, 5, 0}, Case{2, 5, 5}, Case{2, 2, 4}, Case{0, 6, 6}}) {
    SetFocus(x[c.focus_slot], 0.0f, 0.0f);
    EXPECT_EQ(LevelMachineBPickSlot(g, Self(), c.mode), c.pick) << c.mode << " " << c.focus_slot;
  }
  // One exchange brings entry 7 forward: slot 7 is picked before slot 1.
  SetFocus(500.0f, 0.0f, 0.0f);
  Slot(0).state() = 1;
  ScriptRandom({1, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 7u);
  ScriptRandom({6});
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 1u);
  // With all slots busy the pick ends with 9, which is no slot index. A caller has to tell it
  // apart from 0 to 7 before it touches a slot.
  AllSlots(1);
  EXPECT_EQ(LevelMachineBPickSlot(g, Self(), 0), 9u);
}

// The result names the middle of a pair, and the slots launched are its two neighbours in x order.
// Slots 0 and 7 stand at the ends with one neighbour each, so a valid middle lies between 1 and 6.
TEST_F(LevelMachineBFrame, LevelMachineBPickPairSlotNeverGivesAnEnd) {
  Env g = env();
  ScriptRandom({6});
  const f32 x[] = {-5.1f, 14.9f, 34.9f, 54.9f, 4.9f, 24.9f, 44.9f, 64.9f};
  // The pair next to the free focus slot, in mode 0.
  const u32 next_to[] = {4, 4, 5, 6, 1, 1, 2, 3};
  // Focus slot 0 gives middle 4, whose neighbours are slots 0 and 1; focus slot 7 gives middle 3,
  // whose neighbours are 6 and 7. The focus slot is thus part of the pair, not its middle.
  for (u32 c = 0; c < 8; ++c) {
    SetFocus(x[c], 0.0f, 0.0f);
    EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), next_to[c]) << c;
    for (const u32 mode : {1u, 2u}) {
      const u32 h = LevelMachineBPickPairSlot(g, Self(), mode);
      EXPECT_TRUE(h >= 1 && h <= 6) << c << " " << mode;
    }
  }
  // Mode 2 wants both slots from 4 to 7. The focus on slot 0 would suggest middle 4, the pair 0
  // and 1, so it is passed over for middle 1, the pair 4 and 5.
  SetFocus(x[0], 0.0f, 0.0f);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 2), 1u) << "excluded, then the shuffle";
  SetFocus(x[4], 0.0f, 0.0f);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 1), 4u);
  // Slot 1's left neighbour busy: the pair to its right.
  SetFocus(x[1], 0.0f, 0.0f);
  Slot(0).state() = 1;
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 5u);
  SetFocus(500.0f, 0.0f, 0.0f);
  // Only slots 1, 2 and 3 stay free. Middle 5 still qualifies although slot 5 is busy itself,
  // because just its neighbours 1 and 2 have to be free.
  for (const u32 i : {4u, 5u, 6u, 7u}) Slot(i).state() = 1;
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 5u) << "slots 0 and 4..7 busy";
  AllSlots(1);
  EXPECT_EQ(LevelMachineBPickPairSlot(g, Self(), 0), 9u);
}

// Entering a state shows that state's object alone, restarts its animation and poses it with the
// matrix at 2608. Cue and audio state depend on the state, and several states have neither.
TEST_F(LevelMachineBFrame, LevelMachineBSetStateShowsOnePlaysItsCueAndPoses) {
  Env g = env();
  struct Case {
    u32 state;
    std::vector<u32> cues;
    std::vector<u32> audio;
  };
  for (const Case& c : {Case{1, {0x2000013}, {}}, Case{3, {0x2000016}, {}},
                        Case{5, {0x2000018}, {8}}, Case{7, {0x200001A}, {}}, Case{8, {}, {9}},
                        Case{9, {}, {}}, Case{10, {}, {}}, Case{11, {}, {}}}) {
    ClearLog();
    LevelMachineBSetState(g, Self(), c.state);
    EXPECT_EQ(Shown(), (std::vector<u32>{c.state}));
    EXPECT_EQ(u32(s32{M().state()}), c.state);
    EXPECT_EQ(Cues(), c.cues) << c.state;
    std::vector<u32> audio;
    for (const auto& a : CallsOf("UpdateAudioState")) audio.push_back(a.words[0]);
    EXPECT_EQ(audio, c.audio) << c.state;
    EXPECT_EQ(Count("HandleSetLinkedValue"), 0u);
    // State handles are spaced two apart, so state 11 uses kStateHandle + 22.
    EXPECT_EQ(CallsOf("HandleStopAnimation").back().words[1], kStateHandle + 2 * c.state);
    EXPECT_EQ(CallsOf("HandleSetMatrix").back().words[2], self + 2608);
  }
  // State 0: no cue, the carrier's linked value, and a new slot code.
  ClearLog();
  ScriptRandom({6});
  // An old pair code is planted so that the check at the end can tell a new pick from a value left
  // alone. The negative speed shows that the linked value keeps the sign: -25.0 gives -5.0.
  M().picked() = 19;
  M().pick_count() = 0;
  M().speed() = -25.0f;
  LevelMachineBSetState(g, Self(), 0);
  EXPECT_TRUE(Cues().empty());
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].words[1], kStateHandle);
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), -5.0f);
  EXPECT_EQ(s32{M().picked()}, 4) << "kind 3, count 0: a second-half slot";
}

// Looks up the child's id by index, clears its word at 224, writes its second id to the out
// address, and sets its timed mode and linked value. The mode is 1 for indices 2 and 20 and 2 for
// the others tried.
TEST_F(LevelMachineBFrame, LevelMachineBBindChildModeByTable) {
  Env g = env();
  const u32 out = Allocate(4);
  struct Case {
    u32 index;
    u32 mode;
  };
  for (const Case& c :
       {Case{2, 1}, Case{3, 2}, Case{20, 1}, Case{21, 2}, Case{22, 2}, Case{40, 2}}) {
    g.Store<u32>(kChildIds + 4 * c.index, 0x4000A00 + c.index);
    g.Store<f32>(kLinkedValues + 4 * c.index, 1.5f);
    const u32 node = AddChild(0x4000A00 + c.index, 0x2000A00 + c.index);
    g.Store<u32>(node + 224, 9);
    ClearLog();
    EXPECT_EQ(LevelMachineBBindChild(g, Self(), c.index, out), node);
    EXPECT_EQ(g.Load<u32>(out), 0x2000A00 + c.index);
    EXPECT_EQ(g.Load<u32>(node + 224), 0u);
    const auto timed = CallsOf("HandleSetTimedMode");
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].words[3], c.mode) << c.index;
    EXPECT_EQ(std::bit_cast<f32>(CallsOf("HandleSetLinkedValue")[0].words[3]), 1.5f);
  }
  // The id at index 50 belongs to no child. The routine returns 0, leaves the 5 in the out word
  // and sets no mode, so a caller must check the result before it uses the out value.
  ClearLog();
  g.Store<u32>(out, 5);
  g.Store<u32>(kChildIds + 4 * 50, 0x4000FFF);
  EXPECT_EQ(LevelMachineBBindChild(g, Self(), 50, out), 0u);
  EXPECT_EQ(g.Load<u32>(out), 5u);
  EXPECT_EQ(Count("HandleSetTimedMode"), 0u);
}

// Word 4 of the shake record acts as a latch: it is 15 after a fire, and the window fires again
// only once it is back at 0. Without it, every frame inside the window would fire.
TEST_F(LevelMachineBFrame, LevelMachineBStateStepWindowOncePerShakeWithStrictBounds) {
  Env g = env();
  M().state() = 11;
  const u32 shake = self + LevelMachineB::kShake;
  // 0.5 itself is outside; just above it fires once, then waits for the shake to decay.
  SetClip(0.5f);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 0u);
  // The smallest float above 0.5, which pins the lower bound as strict.
  SetClip(std::bit_cast<f32>(0x3F000001));
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(g.Load<u32>(shake + 4), 15u);
  g.Store<u32>(shake + 4, 1);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 1u);
  g.Store<u32>(shake + 4, 0);
  // About 0.8143 still fires, while about 0.8214 below does not. The latch is cleared before both
  // steps, so the clip position alone decides.
  SetClip(std::bit_cast<f32>(0x3F507508));
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 2u);
  SetClip(std::bit_cast<f32>(0x3F524925));
  g.Store<u32>(shake + 4, 0);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("SetMember1"), 2u) << "the upper bound is outside";
}

// State 3 has two separate stretches of its clip that move a component and a late one that
// releases it. Between them, as at 0.5 and 0.7, nothing happens.
TEST_F(LevelMachineBFrame, LevelMachineBStateStepRecoilWindowsAndRelease) {
  Env g = env();
  M().state() = 3;
  M().position()[0] = 1.0f;
  M().position()[1] = 2.0f;
  M().position()[2] = 3.0f;
  const u32 shake = self + LevelMachineB::kShake;
  struct Case {
    f32 q;
    u32 moves;
    u32 releases;
  };
  for (const Case& c : {Case{0.36f, 1, 0}, Case{0.61f, 1, 0}, Case{0.5f, 0, 0}, Case{0.7f, 0, 0},
                        Case{0.9f, 0, 1}}) {
    ClearLog();
    g.Store<u32>(shake + 4, 0);
    SetClip(c.q);
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(Count("ComponentRefMoveTo"), c.moves) << c.q;
    EXPECT_EQ(Count("ComponentRefRelease"), c.releases) << c.q;
  }
  ClearLog();
  g.Store<u32>(shake + 4, 0);
  SetClip(0.36f);
  LevelMachineBStateStep(g, Self());
  const auto move = CallsOf("ComponentRefMoveTo")[0];
  EXPECT_EQ(move.words[0], self + 2784);
  EXPECT_EQ(std::bit_cast<f32>(move.words[2]), 3.0f);
  EXPECT_EQ(std::bit_cast<f32>(move.words[3]), 5.0f);
  EXPECT_EQ(move.words[4], 0u);
  // The shake word is deliberately not cleared here, so the move just made still holds the latch.
  ClearLog();
  SetClip(0.36f);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Count("ComponentRefMoveTo") + Count("ComponentRefRelease"), 0u)
      << "inside a window with the shake busy: no release either";
}

// Inside the window of state 8 the sub-state becomes the hit count less one and selects the
// handler. With no hits, 0 - 1 wraps to 0xFFFFFFFF, which must match no handler.
TEST_F(LevelMachineBFrame, LevelMachineBStateStepVolleyBySubState) {
  Env g = env();
  M().state() = 8;
  SetClip(0.56f);
  const u32 shake = self + LevelMachineB::kShake;
  // No hits: the sub-state wraps and no handler runs.
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(u32(s32{M().sub_state()}), 0xFFFFFFFFu);
  EXPECT_TRUE(Cues().empty());
  EXPECT_EQ(Slot(0).state(), 0u);
  struct Case {
    s32 hits;
    bool volley;
  };
  // Counts 2, 3 and 5 give sub-states 1, 2 and 4, which launch all slots. Count 4 gives sub-state
  // 3, which plays the cue but launches nothing.
  for (const Case& c : {Case{2, true}, Case{3, true}, Case{4, false}, Case{5, true}}) {
    ClearLog();
    AllSlots(0);
    M().sub_state() = 0;
    M().count() = c.hits;
    g.Store<u32>(shake + 4, 0);
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(s32{M().sub_state()}, c.hits - 1);
    EXPECT_EQ(Cues(), (std::vector<u32>{0x2000015}));
    EXPECT_EQ(Slot(7).state(), c.volley ? 4u : 0u) << c.hits;
  }
}

// A state is left when its own handle is in flagged. The byte at kTransitionIndex + state then
// selects a word in kTransitionTable, the handler to run.
TEST_F(LevelMachineBFrame, LevelMachineBStateStepTransitions) {
  Env g = env();
  struct Case {
    u32 state;
    u32 next;
  };
  // State 10 stays put even with its handle flagged, because it waits for a deadline instead, as
  // checked further down.
  for (const Case& c :
       {Case{2, 0}, Case{3, 0}, Case{4, 3}, Case{7, 8}, Case{9, 0}, Case{10, 10}, Case{11, 0}}) {
    M().state() = static_cast<s32>(c.state);
    flagged = {kStateHandle + 2 * c.state};
    LevelMachineBStateStep(g, Self());
    EXPECT_EQ(u32(s32{M().state()}), c.next) << c.state;
  }
  // The two handlers no planted state runs: state 2, and the third component's move.
  M().state() = 11;
  flagged = {kStateHandle + 22};
  g.Store<u8>(kTransitionIndex + 11, 8);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 2);
  M().state() = 11;
  g.Store<u8>(kTransitionIndex + 11, 9);
  M().position()[0] = 1.0f;
  M().position()[1] = 2.5f;
  M().position()[2] = 3.0f;
  ClearLog();
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 11);
  const auto moved = CallsOf("ComponentRefMoveTo");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].words[0], self + 2880);
  EXPECT_EQ(std::bit_cast<f32>(moved[0].words[2]), 0.5f);
  EXPECT_EQ(std::bit_cast<f32>(moved[0].words[3]), 5.0f);
  // State 5: one second's wait in state 10, then state 7.
  SetTime(5000);
  M().state() = 5;
  flagged = {kStateHandle + 10};
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 10);
  EXPECT_EQ(M().deadline(), 6000u);
  flagged.clear();
  // The deadline is 5000 + 1000 = 6000, and reaching it is not enough: the state changes at 6001.
  // The flags are empty here, so time alone drives the change.
  SetTime(6000);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 10);
  SetTime(6001);
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 7);
  // The sub-state end: busy slots cue, idle ones go on.
  M().state() = 8;
  flagged = {kStateHandle + 16};
  // The end of state 8's clip is held back while a slot is busy: a cue plays instead. State 8 is
  // not planted again before the second step, which leaves it once slot 3 is idle.
  M().sub_state() = 2;
  Slot(3).state() = 1;
  ClearLog();
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(Cues(), (std::vector<u32>{0x2000016}));
  Slot(3).state() = 0;
  M().count() = 4;
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(s32{M().state()}, 0);
  EXPECT_EQ(s32{M().sub_state()}, 0);
  EXPECT_EQ(Count("NoopB"), 1u);
  // A handler word the routine does not list goes to the dispatcher.
  Fake<void()> foreign([] {});
  // Table entry 8 now holds the address of a host-side fake, and state 6 is pointed at it. The
  // fake must outlive the step, since guest memory holds nothing but its address.
  g.Store<u32>(kTransitionTable + 4 * 8, foreign.address());
  g.Store<u8>(kTransitionIndex + 6, 8);
  M().state() = 6;
  flagged = {kStateHandle + 12};
  LevelMachineBStateStep(g, Self());
  EXPECT_EQ(foreign.calls().size(), 1u);
  EXPECT_EQ(s32{M().state()}, 6);
}

}  // namespace
}  // namespace qv::game::level_b_testing::level_machine_b_frame_test
