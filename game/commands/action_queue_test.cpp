// The action queue: delays, the approach's uniqueness, removal, clearing, the start, poll,
// free and undo cases through planted tables, a table word naming no case, and refused
// allocations.

#include "game/commands/action_queue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/testing/action_fixture.h"
#include "game/common/image_data.h"
#include "symbols/image.h"

namespace qv::game::action_queue_test {
namespace {

using testing::ActionFixture;
using testing::Fake;
using Texts = std::vector<std::string>;

constexpr u32 kHandle = 0x2000001;
constexpr u32 kAll = 0xFFFFFFFF;

// Gives each test one child with an object handle and one contact element; the child is made first
// because the element is attached to it. Items are added to that element and queued through the
// registered routines.
class ActionQueue : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    child = AddChild(0x4000001, kHandle);
    element = AddElement(child, kElementContact, 3, {0, 0, kAll});
  }
  // Queues a new item and returns the tail as the action it made. This does not work for the
  // clear-queue kind, which reports 1 but adds nothing, so the tail would be an older action or 0.
  u32 Put(u32 kind, u32 delay, std::initializer_list<u32> payload, u32 apply = 0) {
    const u32 t = AddItem(element, kind, delay, payload);
    EXPECT_EQ(Run("game::QueueItemAction", t, element, child, apply), 1u);
    return R().tail();
  }
  // One pass of the queue alone, without running the elements that would feed it.
  void Frame() { Run<void>("game::RunActionQueue"); }
  u32 child = 0, element = 0;
};

// The frame numbers count the passes before the one that starts the action. Delay 60 spends two
// passes reaching 0 and a third becoming due; delay 1 drops to -29 and becomes due on the second;
// delay 0 is due from the outset.
TEST_F(ActionQueue, RunActionQueueStartsDelays60And1And0AfterThreeTwoAndNoFrames) {
  for (const auto& [delay, frames] : {std::pair{60u, 3}, std::pair{1u, 2}, std::pair{0u, 0}}) {
    E(element).counters() = 0;
    Put(kNothing, delay, {});
    EXPECT_EQ(Q(R().tail()).state(), delay == 0 ? kActionDue : kActionWaiting);
    int frame = 0;
    // The limit of 10 ends the loop if an action never leaves the queue, so the test fails instead
    // of hanging.
    for (; frame < 10 && !Queue().empty(); ++frame) Frame();
    // The last pass both starts and removes the action, so it is subtracted.
    EXPECT_EQ(frame - 1, frames) << delay;
    EXPECT_EQ(E(element).counters(), 1u);
  }
}

// Checks the links, the copied fields and the payload block of two actions queued one after the
// other.
TEST_F(ActionQueue, QueueItemActionCopiesThePayloadAndAppendsAtTheTail) {
  const u32 a = Put(kMover, 30, {0x4000001, 0x8000, 1, 2, Bits(0.5f)}, 1);
  const u32 b = Put(kNothing, 0, {});
  EXPECT_EQ(Queue(), (std::vector<u32>{a, b}));
  EXPECT_EQ(Q(a).previous(), 0u);
  EXPECT_EQ(Q(b).previous(), a);
  EXPECT_EQ(Q(a).kind(), kMover);
  EXPECT_EQ(Q(a).element(), element);
  EXPECT_EQ(Q(a).delay(), 30u);
  EXPECT_EQ(Q(a).apply(), 1u);
  EXPECT_EQ(Q(a).wait(), 0u);
  // The size comes from the copy case and not from the item; the mover's case copies 20 bytes,
  // five words.
  EXPECT_EQ(BlockSize(Q(a).payload()), 20u);
  // Offset 16 is the last word of the block, so finding 0.5 there shows that the copy reached the
  // end.
  EXPECT_EQ(env().Load<f32>(Q(a).payload() + 16), 0.5f);
  EXPECT_EQ(Q(b).payload(), 0u);  // the kind without a copy
  // The child's first element's mode 2 makes actions wait.
  E(element).after_firing() = 2;
  // The wait byte is already set at queueing, before any start routine has had a chance to change
  // it.
  EXPECT_EQ(Q(Put(kNothing, 0, {})).wait(), 1u);
}

// Covers the refusal both by a direct call and through a firing element, where the refused item
// must still be counted or the element would never finish.
TEST_F(ActionQueue, ItemMayQueueRefusesASecondApproachOfOneIdAndTheElementCountsIt) {
  const u32 first = AddItem(element, kBehind, 0, {0x4000002});
  const u32 same = AddItem(element, kBehind, 0, {0x4000002});
  const u32 other = AddItem(element, kBehind, 0, {0x4000003});
  EXPECT_EQ(Run("game::ItemMayQueue", first), 1u);
  Run("game::QueueItemAction", first, element, child, 0u);
  EXPECT_EQ(Run("game::ItemMayQueue", same), 0u);
  EXPECT_EQ(Run("game::ItemMayQueue", other), 1u);
  // A mover for the same child id is let through, since only approaches exclude each other.
  EXPECT_EQ(Run("game::ItemMayQueue", AddItem(element, kMover, 0, {0x4000002})), 1u);
  Run<void>("game::ClearActionQueue");
  // Fired together: the second of one id is counted instead of queued.
  E(element).counters() = 0;
  // With mode 0 the queued approach does not wait, so it counts as done in the pass that starts
  // it.
  E(element).after_firing() = 0;
  E(element).state() = kElementFiring;
  E(element).item_count() = 2;
  // Ends the item chain after the second approach, leaving the third item out to match the item
  // count of 2.
  env()[Guest<ChildItem>{same}].next() = 0;
  R().enabled() = 1;
  Run<void>("game::RunChildElements");
  EXPECT_EQ(E(element).counters(), 1u + 1u);  // one refused, one placed and done
  EXPECT_EQ(E(element).state(), kElementFinished);
}

// The removal order reaches each way of unlinking: b from the middle, a from the head, d from the
// tail, and c as the only action left. No pass is run, so the delay of 90 merely keeps the actions
// in place.
TEST_F(ActionQueue, RemoveQueuedActionUnlinksHeadMiddleTailAndTheOnlyAction) {
  const u32 a = Put(kNothing, 90, {});
  const u32 b = Put(kNothing, 90, {});
  const u32 c = Put(kNothing, 90, {});
  const u32 d = Put(kNothing, 90, {});
  EXPECT_EQ(Run("game::RemoveQueuedAction", b), 1u);
  EXPECT_EQ(Queue(), (std::vector<u32>{a, c, d}));
  EXPECT_EQ(Q(c).previous(), a);
  Run("game::RemoveQueuedAction", a);
  EXPECT_EQ(Queue(), (std::vector<u32>{c, d}));
  // The new head must lose its back link, or a later removal would write into the freed record.
  EXPECT_EQ(Q(c).previous(), 0u);
  Run("game::RemoveQueuedAction", d);
  EXPECT_EQ(R().tail(), c);
  EXPECT_EQ(Q(c).next(), 0u);
  Run("game::RemoveQueuedAction", c);
  EXPECT_EQ(R().head(), 0u);
  EXPECT_EQ(R().tail(), 0u);
}

// Clearing an empty queue comes first and must leave the head at 0. The live block count then
// shows that both the records and the one copied payload are released.
TEST_F(ActionQueue, ClearActionQueueFreesEveryActionWithoutCountingAndEmptiesAnEmptyQueue) {
  Run<void>("game::ClearActionQueue");
  EXPECT_EQ(R().head(), 0u);
  const u32 blocks = LiveBlocks();
  Put(kControl, 90, {0x4000001, 2});
  Put(kNothing, 90, {});
  Run<void>("game::ClearActionQueue");
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(R().head(), 0u);
  EXPECT_EQ(R().tail(), 0u);
  // Cleared actions did not complete, so the element's counters stay at 0.
  EXPECT_EQ(E(element).counters(), 0u);
}

// Starts one action per row and checks the result and the wait byte. The rows share one child and
// run in order, so a row that moves the child can affect the ones after it.
TEST_F(ActionQueue, StartQueuedActionByEveryCaseAndItsWaitByte) {
  struct Case {
    u32 kind;
    std::vector<u32> payload;
    u32 started;
    u32 wait;
  };
  ObjectMatrix(kHandle);
  Write(child + 128, {0.0f, 10.0f, 0.0f});
  // The two mover rows with operations 0x8000 and 0x8001 carry the same wait bit, but only
  // operation 0 waits. The two fall rows lie on either side of the height at which a fall starts
  // here: 10.5 is refused and 10.4 starts and waits.
  const Case cases[] = {
      {kBody, {0x4000001, 0x7000005, 4}, 1, 0},  // restarts the level object
      {kAnimation, {0x4000001}, 1, 0},
      {kAnimation, {0x4000099}, 0, 0},  // no child
      {kControl, {0x4000001, 2}, 1, 0},
      {kMover, {0x4000001, 0x8000}, 1, 1},
      {kMover, {0x4000001, 0x8001}, 1, 0},
      {kMover, {0x4000099, 0x8000}, 0, 0},
      {kNothing, {}, 1, 0},
      {kRequest, {3}, 1, 0},
      {kRequest, {10}, 0, 0},
      {kPlace, {0x4000001, Bits(1.0f), Bits(10.0f), Bits(3.0f)}, 1, 0},
      {kBehind, {0x4000001, 0, 0}, 1, 0},
      {kFall, {0x4000001, 0, 0, 0, 0, Bits(10.5f)}, 0, 0},
      {kFall, {0x4000001, 0, 0, 0, 0, Bits(10.4f)}, 1, 1},
  };
  AddMover(child, 0, 0);
  for (const Case& c : cases) {
    const u32 t = AddItem(element, c.kind, 90, {});
    Env g = env();
    const u32 p = g[Guest<ChildItem>{t}].payload();
    // The words are written into the item after it is made, because the row holds a vector and
    // AddItem takes a braced list. This must happen before queueing, which copies the payload.
    for (u32 i = 0; i < c.payload.size(); ++i) g.Store<u32>(p + 4 * i, c.payload[i]);
    Run("game::QueueItemAction", t, element, child, 0u);
    const u32 q = R().tail();
    // Only the low byte is compared, as RunActionQueue does; the rest of the returned word is not
    // part of the answer.
    EXPECT_EQ(Run("game::StartQueuedAction", q) & 0xFF, c.started) << c.kind;
    EXPECT_EQ(Q(q).wait(), c.wait) << c.kind;
    // Empties the queue, so the next row's action is again the only one and a failed start leaves
    // nothing behind.
    Run<void>("game::ClearActionQueue");
  }
  // The case that never starts, and kinds past the table.
  const u32 q = Put(kNothing, 90, {});
  // Changing the kind on a queued action is the way to get these two there: the clear-queue kind
  // is never queued, and kind 10 is turned away before the table is read.
  for (const u32 kind : {kItemClearQueue, kItemKinds}) {
    Q(q).kind() = kind;
    EXPECT_EQ(Run("game::StartQueuedAction", q), 0u);
  }
  // Freeing chooses its case by the kind, so the original one is put back.
  Q(q).kind() = kNothing;
}

// Polls each kind that can be queued, then the two that finish by a condition: the mover when it
// stops and the fall when its counter reaches 0.
TEST_F(ActionQueue, PollQueuedActionByEveryCaseAndTheFallsEnd) {
  ObjectMatrix(kHandle);
  AddMover(child, kMoverRunning, 0);
  // Indexed by kind. Kind 3 gives 0 because the mover is still running, kind 7 because an approach
  // is not ended by its poll, and kind 9 because its counter is 1. The entry for kind 6 is not
  // used.
  const u32 expected[] = {1, 1, 1, 0, 1, 1, 0, 0, 1, 0};
  for (u32 kind = 0; kind < 10; ++kind) {
    if (kind == kItemClearQueue) continue;
    // One payload serves all kinds; its fifth word, at offset 16, is the fall counter, here 1 and
    // so still falling.
    const u32 q = Put(kind, 90, {0x4000001, 0x1000002, 0, 0, 1});
    EXPECT_EQ(Run("game::PollQueuedAction", q), expected[kind]) << kind;
  }
  // The mover's poll: done once stopped with no operation.
  const u32 mover = Put(kMover, 90, {0x4000001, 0x8000});
  M(child).flags() = 0;
  EXPECT_EQ(Run("game::PollQueuedAction", mover), 1u);
  // The fall ends when its counter is 0: the child lands with its appearance.
  const u32 fall = Put(kFall, 90, {0x4000001, 0x1000002, 0, 0, 0});
  // Set so that the check after the poll shows the landing clearing it.
  N(child).has_mover() = 1;
  ClearLog();
  EXPECT_EQ(Run("game::PollQueuedAction", fall), 1u);
  EXPECT_EQ(N(child).has_mover(), 0u);
  EXPECT_EQ(N(child).model_parameter(), 0x1000002u);
  EXPECT_EQ(Lines("Appearance"), Texts{"Appearance 7700 2000011 1000002"});
  // A child gone before landing lands nothing.
  env().Store<u32>(Q(fall).payload(), 0x4000099);
  ClearLog();
  // The poll still reports done, otherwise the action would stay in the queue for a child that no
  // longer exists.
  EXPECT_EQ(Run("game::PollQueuedAction", fall), 1u);
  EXPECT_TRUE(Lines("Appearance").empty());
}

// Steers the same action through three table words in turn: one that leads to the fake, one whose
// case frees nothing, and one whose case frees the payload. The freeing word comes last because
// the payload can be released only once.
TEST_F(ActionQueue, FreeActionPayloadFreesByItsCaseAndATableWordNamingNoCaseJumpsAway) {
  const u32 q = Put(kControl, 90, {0x4000001, 2});
  const u32 blocks = LiveBlocks();
  Fake<u32(), Convention::kCdecl> elsewhere([] { return 0u; });
  // The kind's word names no case: the routine goes there.
  PlantJumpTableAt(kActionFrees, {0x52F09, 0x52F24, elsewhere.address()});
  // The result is 1 even after jumping away; the call count and the unchanged block count tell
  // what happened.
  EXPECT_EQ(Run("game::FreeActionPayload", q), 1u);
  EXPECT_EQ(elsewhere.calls().size(), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
  PlantJumpTableAt(kActionFrees, {0x52F09, 0x52F24, 0x52FE8});
  Run("game::FreeActionPayload", q);
  EXPECT_EQ(LiveBlocks(), blocks);
  PlantJumpTableAt(kActionFrees, {0x52F09, 0x52F24, 0x52F3F});
  Run("game::FreeActionPayload", q);
  EXPECT_EQ(LiveBlocks(), blocks - 1);
  Q(q).kind() = kNothing;  // its payload is gone
}

// The fake returns 1, yet the start must report 0, so the jumped-to code's result is not mistaken
// for a successful start.
TEST_F(ActionQueue, StartQueuedActionWithATableWordNamingNoCaseJumpsAwayAndDoesNotStart) {
  const u32 q = Put(kNothing, 90, {});
  Fake<u32(), Convention::kCdecl> elsewhere([] { return 1u; });
  // Table entries are four bytes wide, so this replaces only the word for the one kind.
  PlantJumpTableAt(kActionStarts + 4 * kNothing, {elsewhere.address()});
  EXPECT_EQ(Run("game::StartQueuedAction", q), 0u);
  EXPECT_EQ(elsewhere.calls().size(), 1u);
  // The entry must not go on naming the fake, which is gone when the test returns.
  PlantJumpTableAt(kActionStarts + 4 * kNothing, {0x5138D});
}

// Checks one fall step, then an approach without its child in growing stages: another level, level
// 4 without the fixed child, that child not yet fired, and fired. Only the last stage removes the
// approach.
TEST_F(ActionQueue, StepQueuedActionStepsFallsAndApproachesAndEndsLevelFourApproaches) {
  const u32 m = ObjectMatrix(kHandle);
  Write(m + 48, {0.0f, 5.0f, 0.0f});
  const u32 fall = Put(kFall, 90, {0x4000001, 0, 0, 0, 3});
  EXPECT_EQ(Run("game::StepQueuedAction", fall), 1u);
  // The counter goes from 3 to 2 in the action's own payload while the object sinks by 0.7.
  EXPECT_EQ(env().Load<u32>(Q(fall).payload() + 16), 2u);
  EXPECT_EQ(Read(m + 48).y, 5.0f - 0.7f);
  // An approach whose child is gone stays, unless in level 4 the switch child's first
  // element is fired: then that switch counts as complete and off.
  const u32 gone = Put(kBehind, 90, {0x4000099});
  Run("game::StepQueuedAction", gone);
  EXPECT_EQ(Queue().size(), 2u);
  env().Store<u32>(kCurrentLevelNumber, 4);
  Run("game::StepQueuedAction", gone);  // no child 0x40000E8
  EXPECT_EQ(Queue().size(), 2u);
  const u32 special = AddChild(0x40000E8, 0x20000E8);
  const u32 sw = AddElement(special, kElementSwitch, 2, {1, 0, 0, kAll});
  AddItem(sw, kNothing, 0, {});
  E(sw).counters() = 0x1000000;
  Run("game::StepQueuedAction", gone);
  // The fixed child and its element now exist, but the element is not in the fired state, so the
  // approach remains.
  EXPECT_EQ(Queue().size(), 2u);
  E(sw).state() = kElementFired;
  Run("game::StepQueuedAction", gone);
  EXPECT_EQ(Queue().size(), 1u);
  // From 0x1000000 the count rises by one and the bit 0x100000 is set.
  EXPECT_EQ(E(sw).counters(), 0x1100001u);
}

// Queues two approaches for one id by calling QueueItemAction directly, which does not refuse
// duplicates, to show that the undo handles more than one.
TEST_F(ActionQueue, UpdateAttachedEffectsPutsEveryApproachOfTheIdBackAndStopsItsSound) {
  const u32 m = ObjectMatrix(kHandle);
  const u32 near = AddItem(element, kBehind, 90, {0x4000001});
  for (const f32 x : {1.0f, 2.0f}) {
    Run("game::QueueItemAction", near, element, child, 0u);
    // Offset 16 is the saved position; different x values make the order of the two undos visible.
    Write(Q(R().tail()).payload() + 16, {x, 0.5f, 0.25f});
  }
  const u32 kept = Put(kBehind, 90, {0x4000002});
  ClearLog();
  Run<void>("game::UpdateAttachedEffects", near, element, child);
  // The approach for the other id is neither undone nor removed.
  EXPECT_EQ(Queue(), std::vector<u32>{kept});
  EXPECT_EQ(Lines("SetMatrix"),
            (Texts{"SetMatrix 2000001 1,0.5,0.25", "SetMatrix 2000001 2,0.5,0.25"}));
  EXPECT_EQ(Lines("StopSound"), (Texts{"StopSound 0", "StopSound 0"}));
  EXPECT_EQ(V(child).voice(), 0xFFFFFFFFu);
  // The newer approach is undone last, so its saved x of 2 is what the object keeps.
  EXPECT_EQ(Read(m + 48).x, 2.0f);
}

// Takes the undo cases in an order that matters: the rise starts from the position that the drop
// has left.
TEST_F(ActionQueue, UpdateAttachedEffectsRequeuesDropsRaisesOrDoesNothingByItsByte) {
  const u32 m = ObjectMatrix(kHandle);
  Write(m + 48, {1.0f, 2.0f, 3.0f});
  // The requeue, with the apply flag.
  const u32 anim = AddItem(element, kAnimation, 90, {0x4000001});
  Run<void>("game::UpdateAttachedEffects", anim, element, child);
  ASSERT_EQ(Queue().size(), 1u);
  EXPECT_EQ(Q(R().tail()).apply(), 1u);
  // The drop: the payload's point lowered by the constant.
  const u32 drop = AddItem(element, kPlace, 0, {0x4000001, Bits(4.0f), Bits(5.0f), Bits(6.0f)});
  ClearLog();
  Run<void>("game::UpdateAttachedEffects", drop, element, child);
  // The payload's height of 5 becomes 2, while x and z are taken over unchanged.
  EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000001 4,2,6"});
  // The rise: the object's position raised, the placed matrix kept and the appearance set.
  const u32 rise = AddItem(element, kFall, 0, {0x4000001, 0, 0x1000003});
  ClearLog();
  Run<void>("game::UpdateAttachedEffects", rise, element, child);
  // The payload holds no position here: x 4 and z 6 come from the dropped object, and its height
  // goes from 2 to 3.5.
  EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000001 4,3.5,6"});
  // The child's own matrix must follow the object's; its height is read at child + 128.
  EXPECT_EQ(Read(child + 128).y, 3.5f);
  EXPECT_EQ(N(child).model_parameter(), 0x1000003u);
  EXPECT_EQ(Lines("Appearance"), Texts{"Appearance 7700 2000011 1000003"});
  // Nothing, a kind past the table, and a missing child.
  ClearLog();
  Run<void>("game::UpdateAttachedEffects", AddItem(element, kNothing, 0, {}), element, child);
  const u32 past = AddItem(element, kNothing, 0, {});
  env()[Guest<ChildItem>{past}].kind() = 10;
  Run<void>("game::UpdateAttachedEffects", past, element, child);
  Run<void>("game::UpdateAttachedEffects", AddItem(element, kPlace, 0, {0x4000099}), element,
            child);
  Run<void>("game::UpdateAttachedEffects", AddItem(element, kFall, 0, {0x4000099}), element, child);
  EXPECT_TRUE(log.empty());
  // The one action left is the requeued animation from the start of the test; the later calls
  // added nothing.
  EXPECT_EQ(Queue().size(), 1u);
}

// Refuses first the record and then the payload. In the second case the record already exists and
// has to be given back, which the unchanged block count proves.
TEST_F(ActionQueue, QueueItemActionQueuesNothingWhenTheRecordOrThePayloadIsRefused) {
  const u32 t = AddItem(element, kControl, 0, {0x4000001, 2});
  const u32 blocks = LiveBlocks();
  for (const u32 refused : {1u, 2u}) {
    FailAllocation(refused);
    EXPECT_EQ(Run("game::QueueItemAction", t, element, child, 0u), 0u) << refused;
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  FailAllocation(0);
}

// Works on a separate 16-byte block, the size of a runner, so that the fixture's own runner is not
// freed.
TEST_F(ActionQueue, ActionRunnerDeleteStoresItsTableAndFreesOnlyWithBitZero) {
  const u32 copy = CallCdecl(sym::game::CrtOperatorNew.address, 16u);
  const u32 blocks = LiveBlocks();
  for (const char* name : {"game::ActionRunnerDelete", "game::ActionRunnerDeleteCopy"}) {
    // Zeroed for each name, so the check below sees a table stored by that very call.
    env()[Guest<ActionRunner>{copy}].vtable() = 0;
    EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), copy, 0u), copy);
    EXPECT_EQ(env()[Guest<ActionRunner>{copy}].vtable(), kActionRunnerVtable);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ActionRunnerDestruct"), copy), copy);
  // Compares only the returned address; the block behind it has been freed by then and is not read
  // again.
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ActionRunnerDelete"), copy, 1u), copy);
  EXPECT_EQ(LiveBlocks(), blocks - 1);
}

}  // namespace
}  // namespace qv::game::action_queue_test
