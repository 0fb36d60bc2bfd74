// The trigger elements frame by frame: the animation windows, staying fired and re-arming,
// sequences, re-firing, the switch with its flag word, contact, the mover phase, and the
// cancel and clear-queue items.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/action_queue.h"
#include "game/commands/testing/action_fixture.h"
#include "game/common/image_data.h"

namespace qv::game::child_elements_test {
namespace {

using testing::ActionFixture;
using Texts = std::vector<std::string>;

// The handle SetUp gives to the child under test; the fake's log prints it in hex, as in "Clip?
// 2000001".
constexpr u32 kHandle = 0x2000001;
// As the index word of a switch or contact payload it means that the items are queued together
// instead of one per call.
constexpr u32 kAll = 0xFFFFFFFF;

class Elements : public ActionFixture {
 protected:
  // One call stands for one frame, so the tests count states and queue lengths in calls of this.
  void Frame() { Run<void>("game::RunChildElements"); }
  u32 child = 0;
  void SetUp() override {
    ActionFixture::SetUp();
    child = AddChild(0x4000001, kHandle);
  }
};

TEST_F(Elements, AnimationTimeConditionWindowsForTriggerTimes0And50And2000) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    u32 trigger;
    f32 scaled;
    u32 holds;
  };
  // The cases fix the edges. Trigger 2000 holds from 1900 to 2100, a margin of 100 either way;
  // trigger 50 holds from 0 to 150, its lower edge stopping at zero; trigger 0 has no lower edge,
  // so even -8 holds. NaN fails for each of the three triggers.
  const Case cases[] = {
      {0, 1000.0f, 1},     {0, 1000.25f, 0},   {0, -8.0f, 1},       {50, 0.0f, 1},
      {50, -0.25f, 0},     {50, 150.0f, 1},    {50, 150.25f, 0},    {2000, 1900.0f, 1},
      {2000, 1899.75f, 0}, {2000, 2100.0f, 1}, {2000, 2100.25f, 0}, {0, nan, 0},
      {50, nan, 0},        {2000, nan, 0},
  };
  const u32 e = AddElement(child, kElementAnimationTime, 2, {7, 0});
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      env().Store<u32>(E(e).payload() + 4, c.trigger);
      // The condition compares four times the clip's time, so the scaled value is divided back
      // here. Steps of a quarter stay exact in binary, which lets the cases sit right beside an
      // edge.
      animation_time = c.scaled / 4.0f;
      ClearLog();
      EXPECT_EQ(Run("game::AnimationTimeCondition", child, e), c.holds)
          << c.trigger << " " << c.scaled;
      // The clip is asked and not compared.
      EXPECT_EQ(Lines("Clip?"), Texts{"Clip? 2000001"});
      EXPECT_EQ(Run("game::ElementConditionMet", child, e), c.holds);
    }
  });
}

TEST_F(Elements, RunChildElementsKeepsAnAnimationElementFiredUntilTheClipChangesOrWraps) {
  const u32 e = AddElement(child, kElementAnimationTime, 2, {7, 100});
  AddItem(e, kNothing, 0, {});
  clip = 7;
  animation_time = 25.0f;  // scaled 100
  Frame();
  EXPECT_EQ(E(e).state(), kElementFiring);
  EXPECT_TRUE(Queue().empty());  // the items go in the next frame
  Frame();
  // Queued, started at once and running (the first element waits after firing).
  ASSERT_EQ(Queue().size(), 1u);
  EXPECT_EQ(Q(Queue()[0]).state(), kActionRunning);
  EXPECT_EQ(E(e).state(), kElementFired);
  Frame();
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(E(e).counters(), 1u);
  // Scaled this is 1200, far outside the firing window, yet the element stays fired: leaving the
  // window does not re-arm it while the clip is the same and the time is not below the trigger.
  animation_time = 300.0f;
  Frame();
  EXPECT_EQ(E(e).state(), kElementFired);
  clip = 8;
  Frame();
  EXPECT_EQ(E(e).state(), kElementArmed);
  clip = 7;
  animation_time = 25.0f;
  Frame();
  EXPECT_EQ(E(e).state(), kElementFiring);
  Frame();
  Frame();
  EXPECT_EQ(E(e).state(), kElementFired);
  // Scaled this is 96. That is less than 100 below the trigger, so the re-arming is measured
  // against the trigger itself and not against the window's edge.
  animation_time = 24.0f;  // the loop wrapped below the trigger
  Frame();
  EXPECT_EQ(E(e).state(), kElementArmed);
}

TEST_F(Elements, QueueNextSequenceItemWalksTheItemsAndWrapsAndAllAtOnceGivesZero) {
  AddChild(0x4000002, 0x2000002);
  // The contact payload holds the other child's id, the re-arm word and, at +8, the index of the
  // next item to queue.
  const u32 e = AddElement(child, kElementContact, 2, {0x4000002, 0, 0});
  for (const u32 delay : {30u, 60u, 90u}) AddItem(e, kNothing, delay, {});
  std::vector<u32> delays;
  // Four calls over three items, so that the last one shows the wrap back to delay 30.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Run("game::QueueNextSequenceItem", e, child), 1u);
    delays.push_back(Q(R().tail()).delay());
  }
  EXPECT_EQ(delays, (std::vector<u32>{30, 60, 90, 30}));
  // An index past the items starts again at the first.
  env().Store<u32>(E(e).payload() + 8, 5);
  EXPECT_EQ(Run("game::QueueNextSequenceItem", e, child), 1u);
  EXPECT_EQ(Q(R().tail()).delay(), 30u);
  // The index was 5, item 0 was queued in its place, and the stored index now points to item 1.
  EXPECT_EQ(env().Load<u32>(E(e).payload() + 8), 1u);
  env().Store<u32>(E(e).payload() + 8, kAll);
  EXPECT_EQ(Run("game::QueueNextSequenceItem", e, child), 0u);
  EXPECT_EQ(Queue().size(), 5u);
  // Kinds other than switch and contact never sequence; an element without items queues
  // nothing.
  const u32 timed = AddElement(child, kElementAnimationTime, 2, {0, 0, 0, 0});
  AddItem(timed, kNothing, 0, {});
  EXPECT_EQ(Run("game::QueueNextSequenceItem", timed, child), 0u);
  const u32 empty = AddElement(child, kElementSwitch, 2, {0, 0, 0, 0});
  // The result is 1 although nothing is queued, so it tells that the element is a sequencing one
  // and not that an action was added.
  EXPECT_EQ(Run("game::QueueNextSequenceItem", empty, child), 1u);
  EXPECT_EQ(Queue().size(), 5u);
}

TEST_F(Elements, RunChildElementsQueuesAllItemsOfAnAllAtOnceFiringAndRefiresWhenReArmed) {
  AddChild(0x4000002, 0x2000002);
  // The third argument is 1 here and 2 in the other tests: with 1 the element goes back to armed
  // once its items are queued, with 2 it stays fired.
  const u32 e = AddElement(child, kElementContact, 1, {0x4000002, 0, kAll});
  // The delays are long enough to keep the actions waiting through the four frames, so the queue
  // can be counted as 3 and then 6.
  for (const u32 delay : {300u, 600u, 900u}) AddItem(e, kNothing, delay, {});
  boxes_touch = true;
  Frame();
  EXPECT_EQ(E(e).state(), kElementFiring);
  EXPECT_EQ(Lines("Box"), (Texts{"Box 4000001", "Box 4000002"}));
  EXPECT_EQ(Lines("Probe"), Texts{"Probe 5"});
  Frame();
  EXPECT_EQ(E(e).state(), kElementArmed);
  EXPECT_EQ(Queue().size(), 3u);
  Frame();
  // The boxes still touch, so the re-armed element fires again in the very next frame.
  EXPECT_EQ(E(e).state(), kElementFiring);
  Frame();
  EXPECT_EQ(Queue().size(), 6u);
}

TEST_F(Elements, ChildContactConditionNeedsBothBoxesTheProbeAndTheOtherChild) {
  AddChild(0x4000002, 0x2000002);
  const u32 e = AddElement(child, kElementContact, 2, {0x4000002, 1, kAll});
  EXPECT_EQ(Run("game::ChildContactCondition", child, e), 0u);
  boxes_touch = true;
  EXPECT_EQ(Run("game::ChildContactCondition", child, e), 1u);
  // A payload naming no child is no contact, and no box is asked for.
  env().Store<u32>(E(e).payload(), 0x4000099);
  ClearLog();
  EXPECT_EQ(Run("game::ChildContactCondition", child, e), 0u);
  EXPECT_TRUE(Lines("Box").empty());
}

TEST_F(Elements, RunChildElementsUndoesAContactsItemsAndReArmsWhenTheContactEnds) {
  AddChild(0x4000002, 0x2000002);
  // The second payload word decides what the end of the contact does: 1 undoes the items and
  // re-arms, 0 leaves the element fired and the queue empty.
  for (const u32 rearm : {1u, 0u}) {
    const u32 e = AddElement(child, kElementContact, 2, {0x4000002, rearm, kAll});
    // An animation item: its undo queues it again with the apply flag.
    AddItem(e, kAnimation, 90, {0x4000001, 0, 0, 0, 0, 0, 0, 0});
    // Setting the state by hand skips the firing frames, so the one frame below sees a fired
    // element whose contact has ended.
    E(e).state() = kElementFired;
    boxes_touch = false;
    Frame();
    EXPECT_EQ(E(e).state(), rearm ? kElementArmed : kElementFired);
    EXPECT_EQ(Queue().size(), rearm ? 1u : 0u);
    if (rearm) {
      EXPECT_EQ(Q(Queue()[0]).apply(), 1u);
    }
    Run<void>("game::ClearActionQueue");
    // The element stays on the child into the next pass, so its state is overwritten to keep it
    // apart from the one added there.
    E(e).state() = 3;
  }
}

TEST_F(Elements, MoverPhaseConditionHoldsWithinOneFramesStepAndPlaysTheChildsSound) {
  AddMover(child, kMoverRunning, 0);
  path_length = 10.0f;
  Segment(child, 0, 0.0f, 1.0f, 0.01f, 0);
  Clock(1040, 1000);  // 40 / 4 x 0.01 / 10: 0.01 of the path this frame
  // The child's position, which the sound line further down repeats as "1,2,3".
  Write(child + 128, {1.0f, 2.0f, 3.0f});
  const u32 e = AddElement(child, kElementMoverPhase, 2, {Bits(0.5f)});
  struct Case {
    f32 time;
    u32 holds;
  };
  ForEachPrecision([&] {
    // The phase is time over path length, compared with 0.5 within the step of 0.01. Time 4.95
    // gives 0.495 and holds; 4.85 gives 0.485, which is 0.015 away, and fails.
    for (const Case c : {Case{5.0f, 1}, Case{4.95f, 1}, Case{5.05f, 1}, Case{4.85f, 0},
                         Case{5.2f, 0}, Case{std::nanf(""), 0}}) {
      M(child).time() = c.time;
      ClearLog();
      EXPECT_EQ(Run("game::MoverPhaseCondition", child, e), c.holds) << c.time;
      // The condition has a side effect: the sound is played in the same call when it holds, and
      // not when it fails.
      EXPECT_EQ(Lines("KindSound").size(), c.holds);
    }
  });
  EXPECT_EQ(Lines("KindSound"), Texts{});
  M(child).time() = 5.0f;
  EXPECT_EQ(Run("game::ElementConditionMet", child, e), 1u);
  EXPECT_EQ(Lines("KindSound"), Texts{"KindSound 4000001 1,2,3"});
  // A child without a mover has no phase.
  N(child).mover() = 0;
  EXPECT_EQ(Run("game::MoverPhaseCondition", child, e), 0u);
}

class Switches : public Elements {
 protected:
  // The payload words are the restore flag, the flag word to install, the slot for the old word
  // (which also carries the park bit 0x4000) and the item index. The controlled object starts with
  // 0x23, the word that must come back later.
  u32 Element(u32 park) {
    const u32 e = AddElement(child, kElementSwitch, 2, {1, 0x1FF, park, kAll});
    AddItem(e, kNothing, 0, {});
    env().Store<u32>(controlled + 300, 0x23);
    return e;
  }
};

TEST_F(Switches, SwitchChildElementsTurnsGroupZeroOnRestoresTheWordAndReArmsOrParks) {
  for (const u32 park : {0u, 0x4000u}) {
    const u32 e = Element(park);
    ClearLog();
    EXPECT_EQ(Run("game::SwitchChildElements", child, 1u), 0u);
    EXPECT_EQ(E(e).state(), kElementFiring);
    // Bit 24 of the counters marks that an old word is remembered; the low bits count finished
    // actions.
    EXPECT_EQ(E(e).counters(), 0x1000000u);
    // The old word is merged into the slot beside the park bit: with park 0x4000 the slot reads
    // 0x4023.
    EXPECT_EQ(env().Load<u32>(E(e).payload() + 8), park | 0x23);
    EXPECT_EQ(Lines("FlagGroup"), Texts{"FlagGroup 0 1"});
    EXPECT_EQ(Lines("SwitchSound"), Texts{"SwitchSound 4000001"});
    Frame();  // queued, started, running
    EXPECT_EQ(E(e).state(), kElementFired);
    Frame();  // completed after the element's test
    EXPECT_EQ(env().Load<u32>(controlled + 300), 0x1FFu | 0x23u);
    Frame();  // all done: the old word comes back
    EXPECT_EQ(env().Load<u32>(controlled + 300), 0x23u);
    // Restoring cleared bit 24, and the 1 left over is the single finished item.
    EXPECT_EQ(E(e).counters(), 1u);
    EXPECT_EQ(E(e).state(), kElementFired);
    EXPECT_EQ(Run("game::SwitchChildElements", child, 0u), 1u);
    // Bit 20 is the request to switch off, set on top of the finished count. The next frame acts
    // on it.
    EXPECT_EQ(E(e).counters(), 0x100001u);
    Frame();
    // The park bit in the payload picks the state after switching off: 4 when it is set, armed
    // when it is not.
    EXPECT_EQ(E(e).state(), park ? 4u : kElementArmed);
    EXPECT_EQ(E(e).counters(), 0u);
    // Switching off again finds nothing fired.
    EXPECT_EQ(Run("game::SwitchChildElements", child, 0u), 0u);
    E(e).state() = 3;
  }
}

TEST_F(Switches, SwitchChildElementsOffMarksOnlyWhenItsPayloadSaysSoAndCountsAllWhenItRestores) {
  const u32 e = Element(0);
  E(e).state() = kElementFired;
  // With the first word 0, switching off adds the mark 0x100000 and leaves the finished count at
  // 0.
  env().Store<u32>(E(e).payload(), 0);
  E(e).counters() = 0x1000000;
  EXPECT_EQ(Run("game::SwitchChildElements", child, 0u), 1u);
  EXPECT_EQ(E(e).counters(), 0x1100000u);
  env().Store<u32>(E(e).payload(), 1);
  E(e).counters() = 0x1000000;
  EXPECT_EQ(Run("game::SwitchChildElements", child, 0u), 1u);
  // With the first word 1 the count is also raised to the number of items, here one, as if they
  // had finished.
  EXPECT_EQ(E(e).counters(), 0x1100001u);
  // A word already installed is not remembered.
  E(e).state() = kElementArmed;
  E(e).counters() = 0;
  // The controlled word already equals the payload's 0x1FF, so bit 24 stays clear and the slot
  // keeps its plain 0x4000.
  env().Store<u32>(controlled + 300, 0x1FF);
  env().Store<u32>(E(e).payload() + 8, 0x4000);
  Run("game::SwitchChildElements", child, 1u);
  EXPECT_EQ(E(e).counters(), 0u);
  EXPECT_EQ(env().Load<u32>(E(e).payload() + 8), 0x4000u);
}

TEST_F(Switches, SwitchChildElementsInLevelFourWaitsForTheChildOfTheFirstItem) {
  env().Store<u32>(kCurrentLevelNumber, 4);
  // The wait is tied to this child id together with level number 4, so both are set before the
  // element is added.
  N(child).id() = 0x40000E8;
  const u32 e = AddElement(child, kElementSwitch, 2, {1, 0, 0, kAll});
  // The first payload word of the item names the child that must exist before the element may
  // fire.
  const u32 t = AddItem(e, kNothing, 0, {0x4000077});
  Run("game::SwitchChildElements", child, 1u);
  EXPECT_EQ(E(e).state(), kElementArmed);
  AddChild(0x4000077, 0x2000077);
  Run("game::SwitchChildElements", child, 1u);
  EXPECT_EQ(E(e).state(), kElementFiring);
  // An element whose item has no payload waits too.
  E(e).state() = kElementArmed;
  env()[Guest<ChildItem>{t}].payload() = 0;
  Run("game::SwitchChildElements", child, 1u);
  EXPECT_EQ(E(e).state(), kElementArmed);
}

TEST_F(Elements, StartChildElementClearsTheWholeQueueAndStopsAtTheClearItem) {
  const u32 other = AddChild(0x4000002, 0x2000002);
  const u32 busy = AddElement(other, kElementContact, 2, {0, 0, kAll});
  const u32 t = AddItem(busy, kControl, 60, {0x4000002, 2});
  // The same item is queued twice, so the counters below show that an owner is credited per action
  // and not per item.
  Run("game::QueueItemAction", t, busy, other, 0u);
  Run("game::QueueItemAction", t, busy, other, 0u);
  const u32 e = AddElement(child, kElementContact, 2, {0x4000002, 0, kAll});
  AddItem(e, kItemClearQueue, 0, {});
  const u32 blocks = LiveBlocks();
  EXPECT_EQ(Run("game::StartChildElement", e), 1u);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(R().head(), 0u);
  EXPECT_EQ(R().tail(), 0u);
  // Each action thrown away counts as finished on the element that queued it; otherwise that
  // element would wait for actions that no longer exist.
  EXPECT_EQ(E(busy).counters(), 2u);
  EXPECT_EQ(E(e).counters(), 1u);
  EXPECT_EQ(LiveBlocks(), blocks - 4);  // two actions and their payloads
  // The clear item is never queued.
  EXPECT_EQ(Run("game::QueueItemAction", u32{E(e).first_item()}, e, child, 0u), 1u);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(Elements, StartChildElementCancelsTheApproachesOfItsIdAndReArmsTheirElements) {
  const u32 other = AddChild(0x4000002, 0x2000002);
  const u32 busy = AddElement(other, kElementContact, 2, {0, 0, kAll});
  E(busy).state() = kElementFired;
  const u32 near = AddItem(busy, kBehind, 60, {0x4000002});
  const u32 far = AddItem(busy, kBehind, 60, {0x4000003});
  const u32 anim = AddItem(busy, kAnimation, 60, {0x4000002});
  // Two approaches name the cancelled id, one names another id, and the animation shares the id
  // but is of another kind. Just the first two may go.
  for (const u32 t : {near, far, near, anim}) Run("game::QueueItemAction", t, busy, other, 0u);
  const u32 e = AddElement(child, kElementContact, 2, {0x4000002, 0, kAll});
  AddItem(e, kItemCancel, 0, {0x4000002});
  EXPECT_EQ(Run("game::StartChildElement", e), 0u);
  ASSERT_EQ(Queue().size(), 2u);
  EXPECT_EQ(Q(Queue()[0]).kind(), kBehind);
  EXPECT_EQ(env().Load<u32>(Q(Queue()[0]).payload()), 0x4000003u);
  EXPECT_EQ(Q(Queue()[1]).kind(), kAnimation);
  EXPECT_EQ(E(busy).counters(), 2u);
  // The element is re-armed although two of its actions are still queued.
  EXPECT_EQ(E(busy).state(), kElementArmed);
}

TEST_F(Elements, RunChildElementsDoesNothingWhileDisabledAndSkipsChildrenWithoutElements) {
  // Trigger 0 at time 0 meets the condition, so nothing but the two switches below can hold the
  // element back.
  const u32 e = AddElement(child, kElementAnimationTime, 2, {0, 0});
  AddItem(e, kNothing, 0, {});
  animation_time = 0.0f;
  R().enabled() = 0;
  Frame();
  EXPECT_EQ(E(e).state(), kElementArmed);
  R().enabled() = 1;
  // The element is still linked to the child; the flag alone makes the frame pass over it.
  N(child).has_elements() = 0;
  Frame();
  EXPECT_EQ(E(e).state(), kElementArmed);
  N(child).has_elements() = 1;
  Frame();
  EXPECT_EQ(E(e).state(), kElementFiring);
}

}  // namespace
}  // namespace qv::game::child_elements_test
