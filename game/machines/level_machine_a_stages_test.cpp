// Level machine A's stages, carrier, slots and targets against the scene fakes: the entry
// box, the stage changes and their flags, the slot under the carrier, launches, hits on the
// stage object, the carrier's moves and the targets.

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_a.h"
#include "game/machines/testing/level_machine_a_stages_fixture.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"
#include "symbols/game/machines.h"
#include "symbols/table.h"

namespace qv::game::level_machine_a_stages_test {
namespace {

using namespace level_a_testing;

using LevelMachineAStages = LevelMachineAStagesFixture;

// Each of the six points lies on one face of the entry box, 0.0 or 10.0 on one axis and 5.0 on the
// others, so a compare that let an edge in would leave stage 6 on at least one of them. The zero
// counts that follow show that the update returns before the shake and the world changes while it
// waits.
TEST_F(LevelMachineAStages, LevelMachineAUpdateFrozenUntilTheStrictBoxIsEntered) {
  Env g = env();
  const u32 update = sym::game::LevelMachineAUpdate.address;
  for (const auto& p : std::vector<std::vector<f32>>{{0.0f, 5.0f, 5.0f},
                                                     {10.0f, 5.0f, 5.0f},
                                                     {5.0f, 0.0f, 5.0f},
                                                     {5.0f, 10.0f, 5.0f},
                                                     {5.0f, 5.0f, 0.0f},
                                                     {5.0f, 5.0f, 10.0f}}) {
    SetFocus(p[0], p[1], p[2]);
    CallThiscall<void>(update, self);
    EXPECT_EQ(u32{M().stage()}, 6u);
  }
  EXPECT_EQ(Count("ComponentShakeUpdate"), 0u);
  EXPECT_EQ(Count("HandleSetInWorld"), 0u);
  // The carrier's move sets bit 0 of this word even when nothing moves, so a clear bit means the
  // move was not reached.
  EXPECT_EQ(g[kCarrierStarted] & 1, 0u);
  SetFocus(5.0f, 5.0f, 5.0f);
  // The wait answers 1 once the focus is inside, and by then it has already changed to stage 0 and
  // shown that stage's object.
  EXPECT_EQ(LevelMachineAWaitEntry(g, Self()), 1u);
  EXPECT_EQ(u32{M().stage()}, 0u);
  EXPECT_EQ(Shown(), (std::vector<u32>{0}));
}

// Entering stage 0 gives the stage's object a linked value, 4.0 here with the speed at 20.0.
// Entering stage 3 gives none, so the count stays at 1, and sets pending instead, the mark that
// the stage step uses up for a single recoil.
TEST_F(LevelMachineAStages, LevelMachineASetStageShowsOneAndMarksTheRecoil) {
  Env g = env();
  M().speed() = 20.0f;
  LevelMachineASetStage(g, Self(), 0);
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_EQ(linked.size(), 1u);
  // Stage handles go up by two from 0x2000500, so stage 0 is 0x2000500 and stage 3 is 0x2000506.
  EXPECT_EQ(linked[0].words[1], 0x2000500u);
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), 4.0f);
  EXPECT_EQ(M().pending(), 0u);
  LevelMachineASetStage(g, Self(), 3);
  EXPECT_EQ(Shown(), (std::vector<u32>{3}));
  EXPECT_EQ(M().pending(), 1u);
  EXPECT_EQ(Count("HandleSetLinkedValue"), 1u);
  const auto matrix = CallsOf("HandleSetMatrix");
  EXPECT_EQ(matrix.back().words[1], 0x2000506u);
  // The new stage's object takes the carrier's matrix at self + 928, which puts it where the
  // carrier stands.
  EXPECT_EQ(matrix.back().words[2], self + 928);
}

TEST_F(LevelMachineAStages, LevelMachineASlotAtCarrierTakesTheFirstInSlotOrder) {
  Env g = env();
  struct Case {
    f64 window;
    f32 x;
    u32 slot;
  };
  // A wide window holds slots 1 and 4 at 10.0: slot order, not x order; 15.0 is exactly
  // slot 1's position plus the window.
  for (const Case& c : {Case{6.0, 10.0f, 1}, Case{0.1, 15.0f, kNone}, Case{0.5, 64.9f, 7},
                        Case{0.5, -5.1f, 0}, Case{0.5, 9.0f, kNone}}) {
    ForEachPrecision([&] {
      // The half-width is a global in guest memory, not an argument, so every case has to store
      // its own.
      g[kTargetWindowHalfWidth] = c.window;
      M().position()[0] = c.x;
      EXPECT_EQ(LevelMachineASlotAtCarrier(g, Self()), c.slot) << c.x;
    });
  }
}

// Arming needs an arrived carrier and a slot in state 0 under it. The test supplies these one at a
// time, so each refusal has a single cause. The check itself only changes the stage to 1; the
// launch waits for the stage step, which then returns the machine to stage 0.
TEST_F(LevelMachineAStages, LevelMachineAArmCheckAndLaunchSlot) {
  Env g = env();
  M().stage() = 0;
  M().position()[0] = 14.9f;
  M().hits() = 2;
  LevelMachineAArmCheck(g, Self());
  EXPECT_EQ(u32{M().stage()}, 0u) << "not arrived";
  M().arrived() = 1;
  Slot(1).state() = 3;
  LevelMachineAArmCheck(g, Self());
  EXPECT_EQ(u32{M().stage()}, 0u) << "busy slot";
  Slot(1).state() = 0;
  LevelMachineAArmCheck(g, Self());
  EXPECT_EQ(u32{M().stage()}, 1u);
  const u32 node = Slot(1).node();
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(node + 112 + 4 * k, 1.0f);
    g.Store<f32>(node + 128 + 4 * k, 10.0f);
  }
  // This is stage 1's handle, 0x2000500 + 2 * 1. Flagging it lets the stage step launch the slot.
  flagged.insert(0x2000502);
  // Slot 1's object starts outside the world, so the nonzero value checked below can only come
  // from the launch.
  ObjectOf(0x2000582).in_world() = 0;
  ClearLog();
  LevelMachineAStageStep(g, Self());
  EXPECT_EQ(u32{Slot(1).state()}, 1u);
  EXPECT_EQ(g.Load<u32>(node + 224), 1u);
  const u32 entry = EntryOfSlot(1);
  EXPECT_EQ(g.Load<u32>(entry + 4) & 1, 1u);
  EXPECT_EQ(g.Load<f32>(entry + 48), 207.0f);
  const auto linked = CallsOf("HandleSetLinkedValue");
  ASSERT_GE(linked.size(), 1u);
  EXPECT_EQ(linked[0].words[1], 0x2000582u);
  EXPECT_EQ(std::bit_cast<f32>(linked[0].words[3]), 4.0f);
  EXPECT_NE(u32{ObjectOf(0x2000582).in_world()}, 0u);
  const auto created = CallsOf("ComponentRefCreateAt");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].words[0], Slot(1).Address());
  EXPECT_EQ(created_at, (std::vector<f32>{8.0f, 8.0f, 8.0f}));
  EXPECT_EQ(u32{M().stage()}, 0u);
}

// A launch copes with both missing links. Without an entry record, the word at node + 212, the
// slot still goes to state 1 and its component is created. Without a node the state changes alone,
// so the create count stays at 1 after the second launch.
TEST_F(LevelMachineAStages, LevelMachineALaunchSlotWithoutAnEntryRecord) {
  Env g = env();
  M().position()[0] = 14.9f;
  g.Store<u32>(Slot(1).node() + 212, 0);
  LevelMachineALaunchSlot(g, Self());
  EXPECT_EQ(u32{Slot(1).state()}, 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 1u);
  Slot(1).node() = 0;
  // The state goes back to 0 so that the 1 expected next is written by the second launch and not
  // left by the first.
  Slot(1).state() = 0;
  LevelMachineALaunchSlot(g, Self());
  EXPECT_EQ(u32{Slot(1).state()}, 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 1u);
}

TEST_F(LevelMachineAStages, LevelMachineACheckHitsGrowsTheSpeedAndEndsOnTheSixth) {
  Env g = env();
  struct Case {
    f32 speed;
    u32 hits;
    f32 speed_after;
    u32 stage_after;
  };
  probe_answer = 1;
  for (const Case& c :
       {Case{20.0f, 0, 22.0f, 4}, Case{-20.0f, 4, -22.0f, 4}, Case{0.0f, 5, -2.0f, 5}}) {
    M().stage() = 0;
    M().speed() = c.speed;
    M().hits() = c.hits;
    // A counted hit leaves the slot in state 3, so it is armed again for each case.
    Slot(2).state() = 2;
    EXPECT_EQ(LevelMachineACheckHits(g, Self()), 1u);
    EXPECT_EQ(f32{M().speed()}, c.speed_after);
    EXPECT_EQ(u32{M().stage()}, c.stage_after);
    EXPECT_EQ(u32{M().hits()}, c.hits + 1);
    EXPECT_EQ(u32{Slot(2).state()}, 3u);
  }
  const auto probe = CallsOf("CollisionProbe");
  EXPECT_EQ(probe[0].words[0], World().child_list_owner().Get().address);
  EXPECT_EQ(probe[0].words[2], Slot(2).node() + 80);
  EXPECT_EQ(std::bit_cast<f32>(probe[0].words[6]), 5.0f);
  // Slot 2 is in state 3 by now, so this 1 comes from stage 5 and not from a new hit.
  EXPECT_EQ(LevelMachineACheckHits(g, Self()), 1u) << "stage 5";
}

// The check needs a box on the stage's object and on the slot before it probes. The boxes are
// taken away on one side and then the other, and the probe count is still zero after both. Only
// then does a probe that answers 0 run, and it leaves the hits alone.
TEST_F(LevelMachineAStages, LevelMachineACheckHitsWithoutABoxOrAHit) {
  Env g = env();
  M().stage() = 0;
  for (u32 c = 0; c < 8; ++c) Slot(c).state() = 2;
  probe_answer = 1;
  // The child of stage 0, without whose box there is nothing to test the slots against.
  boxless.insert(0x4000300);
  EXPECT_EQ(LevelMachineACheckHits(g, Self()), 0u);
  boxless.clear();
  // The children of slots 0 to 3. Slots 4 to 7 keep their boxes and are in state 2 too, yet they
  // cause no probe.
  boxless.insert(0x4000380);
  boxless.insert(0x4000381);
  boxless.insert(0x4000382);
  boxless.insert(0x4000383);
  EXPECT_EQ(LevelMachineACheckHits(g, Self()), 0u);
  EXPECT_EQ(Count("CollisionProbe"), 0u);
  boxless.clear();
  probe_answer = 0;
  EXPECT_EQ(LevelMachineACheckHits(g, Self()), 0u);
  EXPECT_EQ(Count("CollisionProbe"), 4u) << "slots 0 to 3 only";
  EXPECT_EQ(u32{M().hits()}, 0u);
}

// Setting stage 3 marks the recoil as pending and the first step uses the mark up, so two steps at
// the same clip time give one move. The component moved is the carrier's second, at self + 912 +
// 192.
TEST_F(LevelMachineAStages, LevelMachineAStageStepRecoilsOncePerEntry) {
  Env g = env();
  M().position()[0] = 1.0f;
  M().position()[1] = 2.0f;
  M().position()[2] = 3.0f;
  LevelMachineASetStage(g, Self(), 3);
  animation_time = 0.8;
  LevelMachineAStageStep(g, Self());
  LevelMachineAStageStep(g, Self());
  const auto moves = CallsOf("ComponentRefMoveTo");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].words[0], self + 912 + 192);
  EXPECT_EQ(std::bit_cast<f32>(moves[0].words[2]), 3.0f);
  EXPECT_EQ(std::bit_cast<f32>(moves[0].words[3]), 5.0f);
  EXPECT_EQ(moves[0].words[4], 1u);
  EXPECT_EQ(CallsOf("SetMember1")[0].words[1], 10u);
  // Flagging stage 3's own handle ends the stage: the step detaches the component and goes back to
  // stage 0.
  flagged.insert(0x2000506);
  LevelMachineAStageStep(g, Self());
  EXPECT_EQ(u32{M().stage()}, 0u);
  EXPECT_EQ(Count("ComponentRefDetach"), 1u);
}

// Stage 5 has no successor: with its handle flagged the step ends the focus but the stage stays 5.
// The focus ends through bit 0 of the actor's flags, the bit that stops LevelMachineAUpdateTargets
// from raising a target.
TEST_F(LevelMachineAStages, LevelMachineAStageStepFinalHitEndsTheFocus) {
  Env g = env();
  LevelMachineASetStage(g, Self(), 5);
  flagged.insert(0x200050A);
  LevelMachineAStageStep(g, Self());
  EXPECT_EQ(g.Load<u32>(self + 1744 + 12), 5u);
  EXPECT_EQ(CallsOf("SetMember1")[0].words[1], 5u);
  // self + 976 is the fourth 16-byte row of the matrix at self + 928, since 928 + 3 * 16 = 976.
  EXPECT_EQ(CallsOf("ComponentRefSetPosition")[0].words[1], self + 976);
  EXPECT_EQ(CallsOf("ApplyObjectAction")[0].words[1], 17u);
  EXPECT_EQ(Actor().flags() & 1, 1u);
  EXPECT_EQ(u32{M().stage()}, 5u);
}

TEST_F(LevelMachineAStages, LevelMachineAClipPastIsStrict) {
  Env g = env();
  ForEachPrecision([&] {
    // The float literal matches the threshold passed below, which makes the two exactly equal. A
    // plain 0.7 held as a double is slightly larger than 0.7f and would count as past.
    animation_time = 0.7f;
    clip_length = 1.0;
    EXPECT_EQ(LevelMachineAClipPast(g, Self(), 0x2000500, 0.7f), 0u);
    animation_time = 0.71;
    EXPECT_EQ(LevelMachineAClipPast(g, Self(), 0x2000500, 0.7f), 1u);
  });
}

// The step changes stage 1 to stage 2 when the focus is in range, and it also runs the carrier's
// move, as the started bit shows.
TEST_F(LevelMachineAStages, LevelMachineAStepGoesBusyOnTheFocusIndex) {
  Env g = env();
  LevelMachineASetStage(g, Self(), 1);
  focus_in_range = 1;
  LevelMachineAStep(g, Self());
  EXPECT_EQ(u32{M().stage()}, 2u);
  EXPECT_EQ(g[kCarrierStarted] & 1, 1u);
}

// Drives whole frames through the update, so the order of the steps within a frame matters here as
// it does not in the single-step tests. The stages run 6, 0, 1, 0, 4, 3 and back to 0.
TEST_F(LevelMachineAStages, LevelMachineAUpdateRunsALaunchToAHit) {
  Env g = env();
  const u32 update = sym::game::LevelMachineAUpdate.address;
  // The focus has to stand near slot 1 at 14.9, so the box is widened from 10.0 to let 14.95 in.
  g[kEntryHighX] = 20.0;
  SetFocus(14.95f, 5.0f, 5.0f);
  Actor().id() = 0x5001;
  M().position()[0] = 10.0f;
  probe_answer = 1;
  u32 now = 1000;
  const auto frame = [&] {
    SetTime(now);
    now += 100;
    CallThiscall<void>(update, self);
  };
  frame();
  EXPECT_EQ(u32{M().stage()}, 0u);
  EXPECT_EQ(u32{TargetSlotAOf(g, Self(), 1).state()}, 1u) << "raised by the focus id";
  // The limit of 10 frames keeps a carrier that never arrives from hanging the test.
  for (int i = 0; i < 10 && M().stage() == 0; ++i) frame();
  EXPECT_EQ(u32{M().stage()}, 1u);
  EXPECT_NEAR(f32{M().position()[0]}, 14.9f, 1e-5);
  // Assigning the set replaces the earlier flags, so only the current stage's handle is flagged.
  flagged = {0x2000502};
  frame();
  flagged.clear();
  // Every probe answers 1, yet the slot ends this frame in state 2 and not 3: the hit on the stage
  // object is found one frame after the arming.
  EXPECT_EQ(u32{Slot(1).state()}, 2u) << "launched, then armed by target 1";
  frame();
  EXPECT_EQ(u32{M().stage()}, 4u);
  EXPECT_EQ(u32{M().hits()}, 1u);
  EXPECT_EQ(u32{Slot(1).state()}, 3u);
  flagged = {0x2000508};
  frame();
  EXPECT_EQ(u32{M().stage()}, 3u);
  flagged = {0x2000506};
  frame();
  EXPECT_EQ(u32{M().stage()}, 0u);
  EXPECT_EQ(Count("ComponentShakeUpdate"), 9u);
}

// The carrier, the slots and the targets.

TEST_F(LevelMachineAStages, LevelMachineANextSlotAndNearestFreeSlot) {
  Env g = env();
  // The slot index is written at out and the focus x at out + 4, which is why eight bytes are
  // allocated.
  ForEachPrecision([&] {
    const u32 out = Allocate(8);
    struct Case {
      f32 x;
      f32 result;
      u32 slot;
    };
    // The result is the distance to the first slot at or beyond x: 4.9 is on slot 4 and gives 0.0,
    // and 6.9 is 8.0 short of slot 1 at 14.9. Left of slot 0 gives -1.0 and right of slot 7 gives
    // -2.0, both with kNone, so a caller has to test the sign before using the distance.
    for (const Case& c : {Case{-6.0f, -1.0f, kNone}, Case{65.0f, -2.0f, kNone}, Case{4.9f, 0.0f, 4},
                          Case{6.9f, 8.0f, 1}, Case{64.0f, 0.9f, 7}}) {
      const f32 r = static_cast<f32>(LevelMachineANextSlot(g, Self(), c.x, out));
      EXPECT_NEAR(r, c.result, 1e-5) << c.x;
      EXPECT_EQ(g.Load<u32>(out), c.slot) << c.x;
    }
    g[kFocusNearSlot] = 6.0;
    // This focus is about 5.0 from both slot 0 at -5.1 and slot 4 at 4.9, inside the reach of 6.0.
    // Slot 0 is the answer, and the 99 stored first proves that its index 0 was really written.
    SetFocus(-0.1f, 0.0f, 0.0f);
    g.Store<u32>(out, 99);
    Slot(4).state() = 1;
    EXPECT_EQ(LevelMachineANearestFreeSlot(g, Self(), out + 4, out), 1u);
    EXPECT_EQ(g.Load<u32>(out), 0u);
    EXPECT_EQ(g.Load<f32>(out + 4), -0.1f);
    SetFocus(4.0f, 0.0f, 0.0f);
    EXPECT_EQ(LevelMachineANearestFreeSlot(g, Self(), out + 4, out), 0u);
    EXPECT_EQ(g.Load<u32>(out), 4u) << "the busy nearest slot is written";
    Slot(4).state() = 0;
    // Both output pointers may be zero; the answer is then all the caller gets.
    EXPECT_EQ(LevelMachineANearestFreeSlot(g, Self(), 0, 0), 1u);
    // Nothing within 10.0 with a reach above it: nothing written.
    g[kFocusNearSlot] = 20.0;
    SetFocus(100.0f, 0.0f, 0.0f);
    g.Store<u32>(out, 99);
    EXPECT_EQ(LevelMachineANearestFreeSlot(g, Self(), out + 4, out), 0u);
    EXPECT_EQ(g.Load<u32>(out), 99u);
    g[kFocusNearSlot] = 4.0;
  });
}

TEST_F(LevelMachineAStages, LevelMachineAMoveCarrierSnapsAndClamps) {
  Env g = env();
  struct Case {
    f32 x;
    f32 v;
    f32 focus;
    u32 dt;
    f32 x_after;
    f32 v_after;
    u8 arrived;
  };
  const std::vector<Case> cases = {
      // Towards the focus near free slot 1: crossing slot 4 does not stop it, 1 does.
      {3.0f, 20.0f, 15.0f, 100, 5.0f, 20.0f, 0},
      {14.0f, -20.0f, 15.0f, 100, 14.9f, 20.0f, 1},
      // The ends, clamped and reversed in the same frame; arrived only at the target.
      {64.0f, 20.0f, 65.0f, 100, 64.9f, -20.0f, 1},
      {-4.0f, -20.0f, -5.0f, 100, -5.1f, 20.0f, 1},
      {64.0f, 20.0f, 100.0f, 100, 64.9f, -20.0f, 1},
      // No free slot near the focus: any free crossed slot stops it.
      {3.0f, 20.0f, 100.0f, 100, 4.9f, 20.0f, 1},
      // A frame of no time moves nothing.
      {3.0f, 20.0f, 100.0f, 0, 3.0f, 20.0f, 1},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      M().stage() = 0;
      M().position()[0] = c.x;
      M().speed() = c.v;
      SetFocus(c.focus, 0.0f, 0.0f);
      SetTime(1000);
      // With the started bit set the move trusts the stored previous time, so the difference from
      // 1000 is exactly the case's dt.
      g[kCarrierStarted] = 1;
      g[kCarrierPreviousTime] = 1000 - c.dt;
      LevelMachineAMoveCarrier(g, Self());
      EXPECT_NEAR(f32{M().position()[0]}, c.x_after, 1e-5) << c.x << " " << c.focus;
      EXPECT_EQ(f32{M().speed()}, c.v_after) << c.x << " " << c.focus;
      // The loop does not reset arrived between cases, so the order of the rows matters: the row
      // with no elapsed time starts with the 1 left by the row before it.
      EXPECT_EQ(u8{M().arrived()}, c.arrived) << c.x << " " << c.focus;
      EXPECT_EQ(u32{g[kCarrierPreviousTime]}, 1000u);
    }
  });
}

// Storing the time while another stage runs keeps the next step short: on return to stage 0 the
// elapsed time is counted from the last frame, not from the last movement.
TEST_F(LevelMachineAStages, LevelMachineAMoveCarrierOutsideStageZeroStoresTheTime) {
  Env g = env();
  M().stage() = 1;
  M().position()[0] = 3.0f;
  SetTime(500);
  LevelMachineAMoveCarrier(g, Self());
  EXPECT_EQ(g[kCarrierStarted] & 1, 1u);
  EXPECT_EQ(u32{g[kCarrierPreviousTime]}, 500u);
  EXPECT_EQ(f32{M().position()[0]}, 3.0f);
  EXPECT_EQ(u8{M().arrived()}, 0u);
}

// The word at entry + 28 is compared with the limit and reaching it is enough: 50.0 of 100.0 keeps
// the slot in state 2, and exactly 100.0 ends it. Ending puts back the entry's two ids, zeroes the
// word, clears the running bit and detaches the component, leaving the slot free for another
// launch.
TEST_F(LevelMachineAStages, LevelMachineAUpdateLaunchedEndsTheEntry) {
  Env g = env();
  Slot(3).state() = 2;
  const u32 entry = EntryOfSlot(3);
  g.Store<u32>(entry + 4, 1);
  g.Store<f32>(entry + 28, 50.0f);
  Slot(5).state() = 1;
  g.Store<u32>(Slot(5).node() + 212, 0);
  limit = 100.0;
  LevelMachineAUpdateLaunched(g, Self());
  EXPECT_EQ(u32{Slot(3).state()}, 2u);
  EXPECT_EQ(Count("ComponentRefBodyToPoint"), 1u) << "slot 5 has no entry record";
  g.Store<f32>(entry + 28, 100.0f);
  LevelMachineAUpdateLaunched(g, Self());
  EXPECT_EQ(u32{Slot(3).state()}, 0u);
  EXPECT_EQ(g.Load<u32>(entry), 0x6000003u);
  EXPECT_EQ(g.Load<f32>(entry + 28), 0.0f);
  EXPECT_EQ(g.Load<u32>(entry + 4) & 1, 0u);
  EXPECT_EQ(g.Load<u32>(entry + 140), 0x6000004u);
  EXPECT_EQ(Count("ComponentRefDetach"), 1u);
  EXPECT_EQ(u32{Slot(5).state()}, 1u);
}

TEST_F(LevelMachineAStages, LevelMachineAUpdateTargetsRaisesArmsAndCools) {
  Env g = env();
  // Two hits make the cooling time 3000 + 2 * 1000 ms, so a target cooled at 10000 gets the
  // deadline 15000.
  M().hits() = 2;
  Actor().id() = 0x5001;
  ObjectOf(0x2000602).in_world() = 0;
  LevelMachineAUpdateTargets(g, Self());
  // A view onto guest memory and not a copy, so the later checks read what each update has just
  // written.
  const TargetSlotA target = TargetSlotAOf(g, Self(), 1);
  EXPECT_EQ(u32{target.state()}, 1u);
  EXPECT_EQ(u32{TargetSlotAOf(g, Self(), 0).state()}, 0u);
  EXPECT_EQ(g.Load<u32>(target.node() + 232), 3u);
  EXPECT_NE(u32{ObjectOf(0x2000602).in_world()}, 0u);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt")[0].words[1], target.node() + 128);
  // A launched slot touching the raised target is armed and restarted.
  Slot(1).state() = 1;
  probe_answer = 1;
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{Slot(1).state()}, 2u);
  const u32 entry = EntryOfSlot(1);
  EXPECT_EQ(g.Load<u32>(entry), 0x6000101u);
  EXPECT_EQ(g.Load<u32>(entry + 140), 0x6000102u);
  EXPECT_EQ(g.Load<f32>(entry + 48), 25.0f);
  EXPECT_EQ(g.Load<u32>(entry + 4) & 1, 1u);
  EXPECT_EQ(std::bit_cast<f32>(CallsOf("HandleSetLinkedValue").back().words[3]), 21.0f);
  // The clip compare cools it for 3 s plus 1 s a hit.
  compare_answer = 1;
  SetTime(10000);
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{target.state()}, 2u);
  EXPECT_EQ(u32{target.deadline()}, 15000u);
  EXPECT_EQ(g.Load<u32>(target.node() + 232), 1u);
  // The deadline itself counts as passed: 14999 still cools and 15000 frees the target.
  SetTime(14999);
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{target.state()}, 2u);
  SetTime(15000);
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{target.state()}, 0u);
  // The update that ends the cooling leaves the target at 0 although the id still matches; raising
  // it takes one more update.
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{target.state()}, 1u) << "raised again by the same id";
}

// A target without a node is still raised, but nothing is created for it and launched slots are
// not probed against it, so slot 2 stays in state 1 even though a probe would answer 1.
TEST_F(LevelMachineAStages, LevelMachineAUpdateTargetsWithoutATargetChild) {
  Env g = env();
  Actor().id() = 0x5002;
  const TargetSlotA target = TargetSlotAOf(g, Self(), 2);
  target.node() = 0;
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{target.state()}, 1u);
  EXPECT_EQ(Count("ComponentRefCreateAt"), 0u);
  Slot(2).state() = 1;
  probe_answer = 1;
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{Slot(2).state()}, 1u);
  EXPECT_EQ(Count("CollisionProbe"), 0u);
  // The same bit that the final hit sets in LevelMachineAStageStep.
  Actor().flags() = 1;
  Actor().id() = 0x5003;
  LevelMachineAUpdateTargets(g, Self());
  EXPECT_EQ(u32{TargetSlotAOf(g, Self(), 3).state()}, 0u) << "an ended focus raises nothing";
}

}  // namespace
}  // namespace qv::game::level_machine_a_stages_test
