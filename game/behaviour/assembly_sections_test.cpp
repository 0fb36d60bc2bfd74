// The assembly controller's launches of sections B and C, its slots, and a scripted frame
// run from the engage to the launch.

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/testing/assembly_fixture.h"

namespace qv::game::assembly_testing::assembly_sections_test {
namespace {

TEST_F(AssemblySteps, AssemblyLaunchSectionBUsesUpTheMovesLaunches) {
  Create();
  PlaceFocus(-1136.0f, 138.0f, 100.0f);
  struct Case {
    u32 moves;
    u32 launches_before;
    u32 launches_after;
    u32 next;
  };
  // With moves 1 the first launch raises the count to 1 and keeps next_move at 1; the second is
  // the last, so the count returns to 0 and next_move becomes 2. With moves 0 a single launch is
  // already the last, and with moves 4 the ninth is.
  const Case cases[] = {{0, 0, 0, 2}, {1, 0, 1, 1}, {1, 1, 0, 2}, {4, 8, 0, 2}};
  for (const Case& k : cases) {
    C().moves() = k.moves;
    C().b_launches() = k.launches_before;
    C().next_move() = 1;
    // Each launch clears idle and sets slot 0 active, and either state blocks the next launch, so
    // both are reset for every case.
    C().idle() = 1;
    Slot(AssemblyController::kSlotsB, 0).active() = 0;
    ClearLog();
    Method("game::AssemblyLaunchSectionB");
    EXPECT_EQ(C().b_launches(), k.launches_after) << k.moves << " " << k.launches_before;
    EXPECT_EQ(C().next_move(), k.next) << k.moves << " " << k.launches_before;
    EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 1);
    EXPECT_EQ(C().idle(), 0u);
    EXPECT_EQ(Cues(), std::vector<u32>{0x200001D});
  }
  // Part handle 8 belongs to section B's slot 0, and handle 9 to its slot 1.
  EXPECT_TRUE(Shown(PartHandle(8)));
  EXPECT_EQ(C().b_values()[2], 1.0f);
  EXPECT_EQ(C().b_step_time(), time_ms);
  // Twice the growth divisor over the velocity's length.
  const f32 v[3] = {C().b_velocity()[0], C().b_velocity()[1], C().b_velocity()[2]};
  // The expected growth is half the length of the velocity: a velocity 1 unit long would grow the
  // scale by 0.5 a step.
  EXPECT_FLOAT_EQ(C().b_growth(), std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / 2.0f);
  ClearLog();
  // Idle is set again so that only the active slot can be what stops this launch.
  C().idle() = 1;
  Method("game::AssemblyLaunchSectionB");
  EXPECT_TRUE(log.empty()) << "slot 0 already flies";
}

TEST_F(AssemblySteps, AssemblyUpdateSectionBStepsAndLandsExactlyAtZero) {
  Create();
  const AssemblySlot flying = Slot(AssemblyController::kSlotsB, 0);
  flying.active() = 1;
  // Two steps let the test see one ordinary step and then the one that lands.
  C().b_steps() = 2;
  C().b_velocity()[0] = 1.0f;
  C().b_growth() = 0.5f;
  C().b_step_time() = time_ms;
  const Env g = env();
  const f32 x0 = g.Load<f32>(flying.Address() + AssemblySlot::kPosition);
  // Far from the slot, so that the flight ends by its step count and not by reaching the focus
  // record.
  PlaceFocus(1000.0f, 0.0f, 1000.0f);
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(CallsOf("HandleSetScale").size(), 0u) << "no step inside 30 ms";
  EXPECT_EQ(CallsOf("HandleSetModelPosition").size(), 1u) << "placed all the same";
  SetTime(time_ms + 31);
  // Two calls at the same time: the first takes the step that 31 ms allow and stores the time, the
  // second finds no time elapsed. The checks below therefore expect 2 - 1 = 1 step left, x moved
  // once by 1.0 and the scale at 1.0 + 0.5.
  Method("game::AssemblyUpdateSectionB");
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(C().b_steps(), 1u) << "one step a call";
  EXPECT_EQ(g.Load<f32>(flying.Address() + AssemblySlot::kPosition), x0 + 1.0f);
  EXPECT_EQ(C().b_values()[2], 1.5f);
  SetTime(time_ms + 31);
  ClearLog();
  // The last step and the landing belong to one call: the count reaches 0, slot 0 goes inactive
  // and slot 1 takes over in the same frame.
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(C().b_steps(), 0u);
  EXPECT_EQ(flying.active(), 0);
  const AssemblySlot landed = Slot(AssemblyController::kSlotsB, 1);
  EXPECT_EQ(landed.active(), 1);
  EXPECT_TRUE(Shown(PartHandle(9)));
  EXPECT_FALSE(Shown(PartHandle(8)));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001C});
  std::vector<std::string> tail;
  // Only these two calls matter for the order, so the rest of the log is left out of the
  // comparison.
  for (const std::string& n : Names()) {
    if (n == "HandleSetInWorld" || n == "HandleSetModelPosition") tail.push_back(n);
  }
  // Slot 1 shown, slot 0 hidden, then the model placed in the frame of the impact.
  EXPECT_EQ(tail, (std::vector<std::string>{"HandleSetInWorld", "HandleSetInWorld",
                                            "HandleSetModelPosition"}));
  // Slot 1 must take slot 0's whole matrix. Comparing the words as u32 asks for equal bits, not
  // just nearly equal floats.
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(g.Load<u32>(landed.Address() + 16 + 4 * i),
              g.Load<u32>(flying.Address() + 16 + 4 * i));
  }
  // Slot 1 ends with its clip.
  ended = {PartHandle(9)};
  ClearLog();
  Method("game::AssemblyUpdateSectionB");
  EXPECT_EQ(landed.active(), 0);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 2u);
}

TEST_F(AssemblySteps, AssemblySetSlotActsOnlyInRange) {
  Create();
  ClearLog();
  // Each call breaks one bound: slot 4 is past the last slot 3, and states 3 and -3 lie just
  // outside -2 to 2. A single command from any of them would leave the log non-empty.
  Method2("game::AssemblySetSlot", 4, 1);
  Method2("game::AssemblySetSlot", 0, 3);
  Method2("game::AssemblySetSlot", 0, static_cast<u32>(-3));
  EXPECT_TRUE(log.empty());
  // States 1 and 2 work on the shared object whatever the slot.
  Method2("game::AssemblySetSlot", 3, 2);
  for (const SceneCall& c : log) {
    // Only the Handle calls are checked for the shared object; the log may hold other kinds of
    // call.
    if (c.name.starts_with("Handle")) {
      EXPECT_EQ(c.words[1], kSharedSlotObject) << c.name;
    }
  }
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 2u);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001B});
  // State -1 lights slot 1's lamp, -2 turns it off; state 0 closes its gate.
  struct Case {
    u32 state;
    u32 node_a;
    u32 node_b;
    bool lamp;
    u32 tree;
  };
  // The lamp object is shown for both -1 and -2. What differs is the texture, 0x1000007 against
  // 0x1000005, and that only -1 sets a channel. A tree of 0 means that no texture call is
  // expected.
  const Case cases[] = {{static_cast<u32>(-1), 1, 0, true, 0x1000007},
                        {static_cast<u32>(-2), 1, 0, true, 0x1000005},
                        {0, 0, 1, false, 0}};
  for (const Case& k : cases) {
    ClearLog();
    Method2("game::AssemblySetSlot", 1, k.state);
    const Env g = env();
    EXPECT_EQ(g.Load<u32>(slot_a[1] + 224), k.node_a);
    EXPECT_EQ(g.Load<u32>(slot_b[1] + 224), k.node_b);
    EXPECT_EQ(Shown(kLamps[1]), k.lamp);
    // Object 0x2000401 is shown exactly when the lamp is not.
    EXPECT_EQ(Shown(0x2000401), !k.lamp);
    EXPECT_TRUE(Shown(kGates[1]));
    EXPECT_EQ(CallsOf("HandleSetChannel").size(), k.tree == 0x1000007 ? 1u : 0u);
    const auto tree = CallsOf("HandleApplyEffectTexture");
    if (k.tree != 0) {
      ASSERT_EQ(tree.size(), 1u);
      EXPECT_EQ(tree[0].words,
                (std::vector<u32>{World().model_trees().Get().address, kLamps[1], k.tree}));
    } else {
      EXPECT_TRUE(tree.empty());
    }
  }
}

TEST_F(AssemblySteps, AssemblySetSlotsByMode) {
  Create();
  std::vector<std::pair<u32, u32>> calls;
  // Replaces AssemblySetSlot for the rest of the test, so each case compares the plain list of
  // slot and state pairs, in call order.
  Fake<void(u32, u32, u32), kThis> set(sym::game::AssemblySetSlot.address,
                                       [&](Env&, u32, u32 i, u32 s) {
                                         calls.push_back({i, s});
                                       });
  const u32 m2 = static_cast<u32>(-2);
  struct Case {
    u32 mode;
    u32 moves;
    std::vector<std::pair<u32, u32>> calls;
  };
  // Mode 2 does what mode 1 does and then sets slot 0 again to -2. Mode 3 depends on moves: with
  // 2, slot 1 gets state 2, slot 2 gets state 1 and slot 3 gets 0. With moves 0 there is no
  // earlier slot, and slot 0 is left alone. Mode 4 sets nothing.
  const Case cases[] = {
      {0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {1, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}}},
      {2, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {0, m2}}},
      {3, 2, {{1, 2}, {2, 1}, {3, 0}}},
      {3, 0, {{1, 0}, {2, 0}, {3, 0}}},
      {4, 0, {}},
  };
  for (const Case& k : cases) {
    calls.clear();
    C().moves() = k.moves;
    Method("game::AssemblySetSlots", k.mode);
    EXPECT_EQ(calls, k.calls) << k.mode << " " << k.moves;
  }
}

TEST_F(AssemblySteps, AssemblyAfterStepHitsTheFocusRecordBySelector) {
  Create();
  const Env g = env();
  // Section B's slot 0 at x 10, z 20; the reach G is 2.0.
  g.Store<f32>(self + 640, 10.0f);
  g.Store<f32>(self + 648, 20.0f);
  struct Case {
    u32 selector;
    f32 x, z;
    bool box_hit;
    u32 mode;  // the word 0x32FE28
    u32 hit;
    u32 action;  // 0: none
  };
  // Selector 1 compares distances on x and z, strictly: 11.9 is 1.9 from the slot and hits, while
  // 12.0 is exactly 2.0 away and misses. Selectors 2 to 4 go by the box test instead, and selector
  // 5 finds nothing even with box_hit set. With the mode word at 2 a hit is still reported, but no
  // action is applied.
  const Case cases[] = {
      {1, 11.9f, 21.9f, false, 0, 1, 20}, {1, 12.0f, 20.0f, false, 0, 0, 0},
      {1, 10.0f, 18.0f, false, 0, 0, 0},  {1, 10.0f, 20.0f, false, 2, 1, 0},
      {2, 0.0f, 0.0f, true, 0, 1, 24},    {2, 0.0f, 0.0f, false, 0, 0, 0},
      {3, 0.0f, 0.0f, true, 0, 1, 26},    {4, 0.0f, 0.0f, true, 0, 1, 26},
      {5, 10.0f, 20.0f, true, 0, 0, 0},
  };
  for (const Case& k : cases) {
    PlaceFocus(k.x, 7.0f, k.z);
    // Starting from 4 shows how a hit writes the flags: the result is exactly 1, where merely
    // adding bit 0 would give 5.
    Actor().flags() = 4;
    g.Store<u32>(0x32FE28, k.mode);
    box_hit = k.box_hit;
    ClearLog();
    EXPECT_EQ(Ask("game::AssemblyAfterStep", k.selector), k.hit) << k.selector << " " << k.x;
    const auto actions = CallsOf("ApplyObjectAction");
    if (k.action != 0) {
      ASSERT_EQ(actions.size(), 1u) << k.selector;
      EXPECT_EQ(actions[0].words, (std::vector<u32>{actor, k.action}));
      EXPECT_EQ(Actor().flags(), 1u);
      EXPECT_EQ(g.Load<f32>(actor + 256), k.x);
      EXPECT_EQ(g.Load<f32>(actor + 136), k.z);
    } else {
      EXPECT_TRUE(actions.empty()) << k.selector << " " << k.x;
      EXPECT_EQ(Actor().flags(), 4u);
    }
  }
  // In the attack window: 1 and nothing else.
  Actor().marker() = -1;
  ClearLog();
  EXPECT_EQ(Ask("game::AssemblyAfterStep", 5), 1u);
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblySteps, AssemblyUpdateSlotFlagsMarksTheSlotTheCurrentPartTouches) {
  Create();
  box_hit = true;
  // `moves` is also the index of the slot to test, so 2 marks slot 2 and then points at slot 3.
  C().moves() = 2;
  C().current() = 3;
  ClearLog();
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_EQ(C().slot_flags()[2], 1);
  EXPECT_EQ(C().moves(), 3u);
  // The slot box: slot 2's first node, its y1 raised by G.
  const auto boxes = CallsOf("ChildGetBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].words[1], kNodeAIds[2]);
  const auto refresh = CallsOf("HandleRefreshNode");
  // The refreshed node belongs to part 3 because current is 3.
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].words[1], PartHandle(3));
  EXPECT_EQ(refresh[0].words[2], 11u);
  const auto tests = CallsOf("TriangleBoxTest");
  ASSERT_EQ(tests.size(), 1u);
  // The box's y1 of 2.0 plus G of 2.0 gives 4.0, while the first word stays at 2.0.
  EXPECT_EQ(env().Load<f32>(tests[0].words[0] + 4), 4.0f);
  EXPECT_EQ(env().Load<f32>(tests[0].words[0]), 2.0f);
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_EQ(C().slot_flags()[3], 1);
  EXPECT_EQ(C().moves(), 4u) << "the last slot";
  ClearLog();
  // With moves at 4 there is no slot left, and the call must return before it asks for any box.
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_TRUE(log.empty()) << "past the last slot";
  // A done slot is not tested again.
  C().moves() = 1;
  // The log is still empty from the check above, so it needs no clearing before this call.
  C().slot_flags()[1] = 1;
  Method("game::AssemblyUpdateSlotFlags");
  EXPECT_TRUE(log.empty());
}

TEST_F(AssemblySteps, AssemblyHitTestsWithUnsetBoxesHitNothing) {
  Create();
  // With box_hit set, any triangle test that did run would hit, so a count still at 0 means that
  // the box was found missing first.
  box_hit = true;
  struct Case {
    bool node;
    u32 missing;
  };
  // Two ways to have no box: the node has none, or slot 0's first child is not found. The second
  // concerns only the slot, so the part's own hit test is asked only in the first case.
  const Case cases[] = {{false, 0}, {true, kNodeAIds[0]}};
  for (const Case& k : cases) {
    node_box = k.node;
    missing_child = k.missing;
    C().moves() = 0;
    C().slot_flags()[0] = 0;
    ClearLog();
    Method("game::AssemblyUpdateSlotFlags");
    EXPECT_EQ(C().moves(), 0u);
    EXPECT_EQ(CallsOf("TriangleBoxTest").size(), 0u);
    if (!k.node) {
      EXPECT_EQ(Ask("game::AssemblyAfterStep", 3), 0u);
      EXPECT_EQ(CallsOf("ApplyObjectAction").size(), 0u);
    }
  }
  // A slot without its children: the nodes' words skipped, the handles' commands sent.
  Fake<u32(u32, u32), kThis> none(sym::game::ChildListFindById.address,
                                  [](Env&, u32, u32) { return 0u; });
  ClearLog();
  Method2("game::AssemblySetSlot", 0, 0);
  EXPECT_EQ(CallsOf("HandleSetTimedMode").size(), 1u);
  Method("game::AssemblyBeginMoves");
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
}

TEST_F(AssemblySteps, AssemblyUpdateSectionCFliesOnceEvery30MsAndLands) {
  Create();
  const Env g = env();
  // The height of 500 matters later: it makes the new plan long enough to tell from the old one.
  PlaceFocus(-1136.0f, 500.0f, 400.0f);
  C().idle() = 1;
  Method("game::AssemblyLaunchSectionC");
  const AssemblySlot flying = Slot(AssemblyController::kSlotsC, 0);
  ASSERT_EQ(flying.active(), 1);
  const u32 position = flying.Address() + AssemblySlot::kPosition;
  // Replaces the planned flight with one that dips at once: 130 - 40 = 90, which is under the
  // floor of 100.
  C().c_steps() = 3;
  C().c_velocity()[0] = 0.0f;
  C().c_velocity()[1] = -40.0f;
  C().c_velocity()[2] = 1.0f;
  g.Store<f32>(position + 4, 130.0f);
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 0u) << "not more than 30 ms yet";
  // Sound and matrix are updated on every call, even when no step is due.
  EXPECT_EQ(CallsOf("UpdateSoundSource").size(), 1u);
  EXPECT_EQ(CallsOf("HandleSetMatrix").size(), 1u);
  SetTime(time_ms + 31);
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 1u) << "one step a call";
  EXPECT_EQ(g.Load<f32>(position + 4), 125.0f) << "below the floor 100: back to 125";
  // Without a new plan 2 steps would be left. From height 125 to the focus record at 500 is 375
  // units upward alone, and 375 / 0.7 is about 535 steps.
  EXPECT_GT(C().c_steps(), 100u) << "re-planned toward the focus record";
  EXPECT_EQ(C().c_step_length(), 0.7f);
  // Past the re-aim time the flight keeps its velocity and lands when the count runs out.
  SetTime(time_ms + 4000);
  C().c_steps() = 1;
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(flying.active(), 0);
  EXPECT_EQ(Slot(AssemblyController::kSlotsC, 1).active(), 1);
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001E});
  EXPECT_EQ(g.Load<u32>(kAssemblySound), 0xFFFFFFFFu);
  EXPECT_EQ(CallsOf("ComponentRefDetach").size(), 1u);
  // The flying slot hitting the focus record lands at once.
  Slot(AssemblyController::kSlotsC, 1).active() = 0;
  flying.active() = 1;
  box_hit = true;
  ClearLog();
  Method("game::AssemblyUpdateSectionC");
  EXPECT_EQ(flying.active(), 0);
  EXPECT_EQ(CallsOf("ComponentRefShiftTo").size(), 0u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").size(), 1u);
}

// The level's run: the focus record climbs, the rig engages, part 5 plays and ends, the rig
// idles in part 0 and, its next move 2, plays part 2, whose clip launches section B.
TEST_F(AssemblySteps, AssemblyControllerFrameScriptedRunEngagesAndLaunchesSectionB) {
  Create();
  SetStep(1);
  env()[kAssemblyCinematicStamp] = 0;
  PlaceFocus(-1136.0f, 150.0f, 200.0f);
  // Advances the clock by `ms` and then runs one whole frame through the registered guest
  // function, so the parts work together as they do in play.
  const auto frame = [&](u32 ms) {
    SetTime(time_ms + ms);
    CallCdecl<void>(sym::game::AssemblyControllerFrame.address);
  };
  frame(0);
  EXPECT_EQ(StepNow(), 3);
  EXPECT_EQ(C().next_move(), 0u);
  std::vector<std::string> order;
  for (const std::string& n : Names()) {
    // Keeps just the fade, audio, camera and flag group calls, whose order is what the next check
    // fixes.
    if (n == "ScreenFadeStartMode1" || n == "UpdateAudioState" || n == "AudioFrameAndClock" ||
        n.starts_with("Camera") || n == "ApplyFlagGroupB")
      order.push_back(n);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ScreenFadeStartMode1", "UpdateAudioState",
                                             "AudioFrameAndClock", "ApplyFlagGroupB", "CameraStep",
                                             "CameraGetFrame", "CameraApplyValueB",
                                             "CameraApplyValueA", "CameraControllerZoom"}));
  frame(1001);
  EXPECT_EQ(StepNow(), 4);
  EXPECT_EQ(C().next_move(), 1u);
  EXPECT_EQ(C().current(), 5u);
  EXPECT_TRUE(Shown(PartHandle(5)));
  // Part 5 ends: part 0; an earlier move's last launch has left the next move 2.
  ended = {PartHandle(5)};
  frame(10);
  EXPECT_EQ(C().current(), 0u);
  // Set by hand, which skips the launches that would normally lead to move 2.
  C().next_move() = 2;
  ended = {PartHandle(0)};
  // Part 0 is left only when its clip has ended and the clock has reached next_time; the 2000 ms
  // take care of the second.
  frame(2000);
  EXPECT_EQ(C().current(), 2u);
  EXPECT_TRUE(Shown(PartHandle(2)));
  // Part 2 must count as still playing, because section B is launched from the running table and
  // not from the ended one.
  ended.clear();
  animation_time = 0.6;
  ClearLog();
  frame(10);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0) << "short of two thirds";
  // The launch threshold is 0.6666667: 0.6 falls short of it and 0.67 is just past.
  animation_time = 0.67;
  frame(10);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 1);
  EXPECT_TRUE(Shown(PartHandle(8)));
  EXPECT_EQ(Cues(), std::vector<u32>{0x200001D});
  EXPECT_EQ(C().next_move(), 2u);
  // The flight steps once a frame until it lands.
  const u32 steps = C().b_steps();
  ASSERT_GT(steps, 0u);
  for (u32 i = 0; i < steps; ++i) frame(31);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 0).active(), 0);
  EXPECT_EQ(Slot(AssemblyController::kSlotsB, 1).active(), 1);
  EXPECT_TRUE(Shown(PartHandle(9)));
}

}  // namespace
}  // namespace qv::game::assembly_testing::assembly_sections_test
