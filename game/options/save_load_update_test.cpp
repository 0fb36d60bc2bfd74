// The save and load screen's state machine: a whole save walked from state 0, the device
// watch and the selected device's check (a device pulled out mid-operation named, an
// emptied list asked about once), the handlers' branches, the message timer's 1000 ms, the
// states above 100, the help line, and names and formats cut to their fields and buffer.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/save_load_screen.h"
#include "game/options/testing/save_load_fixture.h"
#include "game/shell/shell.h"

namespace qv::game::save_load_update_test {
namespace {

using Lines = std::vector<std::string>;

// Shared footing for the screen's tests. Frame runs one update with a time step, the buttons
// pressed and, if given, the answer to an open prompt. The fixture logs the screen's requests in
// calls and its help line in help. Take hands back the logged calls and empties the log, so a bare
// Take throws away what the set-up or an earlier case left there.
class SaveLoadUpdateTest : public testing::SaveLoadFixture {
 protected:
  // The state machine in `state` with `handler` serving it.
  void At(u8 state, const char* handler) {
    // The handler is named separately from the state, so a test can put a handler under a state it
    // does not normally serve, as the pulled-out device cases do with "save result" under 45.
    S().save_state() = state;
    Pair(state, handler);
  }
  u8 State() { return S().save_state(); }
};

// The test never sets a state here. Each one is reached by the handler before it, so one wrong
// transition stops the walk at the next State() check.
TEST_F(SaveLoadUpdateTest, ASaveWalkedFromTheStartLeavesTheRecordInTheSlot) {
  const struct {
    u8 state;
    const char* handler;
  } flow[] = {{0, "start list"},        {15, "device list"},     {16, "device check"},
              {20, "prepare device"},   {25, "new slot"},        {34, "go 30"},
              {30, "read device"},      {35, "pause 40"},        {40, "slide in"},
              {45, "slot list"},        {46, "check slot"},      {48, "confirm slot"},
              {49, "overwrite answer"}, {50, "start operation"}, {60, "save"},
              {62, "save result"},      {90, "acknowledge 100"}, {100, "leave"}};
  for (const auto& f : flow) Pair(f.state, f.handler);
  // The refresh puts an unusable device first and the usable one at 3, so the start has to pass
  // over entry 0 to select a device.
  on_refresh = [this] {
    Device(0, kDeviceUnusable);
    Device(3, kDeviceUsable, "Unit A", 50);
  };
  // Planted values make the progress record differ from a blank slot. Without them the byte
  // compare at the end could pass with nothing copied.
  Progress().slot_state() = 1;
  Progress().text()[0] = 'Z';
  Progress().save_count() = 6;
  Progress().entries()[40].minutes() = 33;

  Frame(16);
  EXPECT_EQ(State(), 15);
  EXPECT_EQ(S().device(), 3);
  Frame(16, 0x10);
  EXPECT_EQ(State(), 16);
  // One frame per state. The device needs no preparing work here, so the walk goes from 20
  // straight to 25 and never enters the waiting state 22.
  for (const u8 next : {20, 25, 34, 30, 35}) {
    Frame(16);
    EXPECT_EQ(State(), next);
  }
  EXPECT_EQ(Take(), (Lines{"refresh", "prepare 3", "new record 3", "read 3"}));
  // The pause is not over on the long frame itself. The following frame is the one that sees
  // enough time gone and moves on to 40.
  Frame(1000);
  EXPECT_EQ(State(), 35);
  Frame(16);
  EXPECT_EQ(State(), 40);
  EXPECT_EQ(f32{S().slot_list_x()}, -0.6f);
  // Three frames bring the list from -0.6 to its resting place. The last one must land on 0.065
  // exactly, as the compare has no tolerance.
  for (u32 i = 0; i < 3; ++i) Frame(16);
  EXPECT_EQ(State(), 45);
  EXPECT_EQ(f32{S().slot_list_x()}, 0.065f);
  // 0x2 moves the selection from slot 0 to 1, then 0x1000 confirms it.
  Frame(16, 0x2);
  Frame(16, 0x1000);
  EXPECT_EQ(S().slot(), 1);
  EXPECT_EQ(State(), 46);
  // One frame checks the slot (46 to 48), the next asks about it (48 to 49). State 49 then waits
  // for an answer.
  Frame(16);
  Frame(16);
  EXPECT_EQ(State(), 49);
  Frame(16, 0, u8{0});
  EXPECT_EQ(State(), 50);
  Frame(16);
  const u32 saving_at = now;
  EXPECT_EQ(State(), 60);
  Frame(300);
  EXPECT_EQ(State(), 62);
  u32 saved_at = 0;
  // The loop is bounded at ten frames of 300 ms, so a result that never arrives fails the State()
  // check below instead of hanging the test.
  for (u32 i = 0; i < 10 && State() == 62; ++i) {
    Frame(300);
    saved_at = now;
  }
  EXPECT_EQ(State(), 90);
  // The write itself is instant in the fixture, so this shows that the "saving" notice is kept up
  // for at least a second before the result replaces it.
  EXPECT_GE(saved_at - saving_at, 1000u);
  Frame(16, 0, u8{0});
  Frame(16);
  // The order matters: the "saving" notice goes up before the write, and the result replaces it
  // without a "prompt -1" between them, while an answered prompt is closed with one. The write
  // names device 3 and slot 1, with 3688 + 1628 = 5316 as its last figure.
  EXPECT_EQ(Take(), (Lines{"prompt -1", "prompt 2 save?", "prompt -1", "prompt 0 saving",
                           "write 3 1 +" + std::to_string(3688 + 1628), "prompt 1 saved",
                           "lines ok | 0 | 0", "prompt -1", "request 14 102 0 0"}));
  EXPECT_EQ(State(), 100);
  const ShellState slot = S().save_records()[1];
  // The compare covers the whole record, so the slot must also hold the raised save count, 7 and
  // not 6.
  for (u32 i = 0; i < ShellState::kSize; ++i) {
    ASSERT_EQ(env().Load<u8>(slot.Address() + i), env().Load<u8>(Progress().Address() + i)) << i;
  }
  EXPECT_EQ(slot.slot_state(), kSlotHoldsSave);
  EXPECT_EQ(Progress().save_count(), 7u);
}

// The usual message of a finished save or load must not appear when the device has gone. The
// wording follows the mode, and the name is left out when the device has none. State 45 is the
// contrast: no operation is under way there, so the device is dropped without a message.
TEST_F(SaveLoadUpdateTest, ADevicePulledOutMidOperationIsNamedInPlaceOfTheResult) {
  struct Case {
    u8 state;
    s8 mode;
    const char* name;
    Lines messages;
  };
  const Case cases[] = {
      {60, 0, "Unit A", {"prompt 1 save gone: Unit A", "lines ok | 0 | 0"}},
      {62, 0, "", {"prompt 1 save gone", "lines ok | 0 | 0"}},
      {70, 1, "Pad 2", {"prompt 1 load gone: Pad 2", "lines ok | 0 | 0"}},
      {72, 1, "", {"prompt 1 load gone", "lines ok | 0 | 0"}},
      {45, 0, "Unit A", {}},
  };
  for (const Case& c : cases) {
    At(c.state, "save result");
    S().mode() = c.mode;
    // The timer is well past the 1000 ms that results wait for, so a result message would be due
    // on this very frame. The expected log shows that the device check comes first.
    env()[kSaveMessageTimer] = 5000;
    Device(3, kDeviceUnusable, c.name);
    // A second usable device gives the selection somewhere to go: it moves from 3 to 6 while the
    // state falls back to 4.
    Device(6, kDeviceUsable);
    S().device() = 3;
    Take();
    Frame(16);
    // In each case the open prompt and its lines are cleared first. The "gone" message, if there
    // is one, follows.
    Lines expected{"prompt -1", "lines 0 | 0 | 0"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(calls, expected) << int{c.state};
    EXPECT_EQ(State(), 4) << int{c.state};
    EXPECT_EQ(S().device(), 6);
    if (!c.messages.empty()) {
      EXPECT_EQ(help.front(), "hide 1");
    }
  }
}

TEST_F(SaveLoadUpdateTest, AnEmptiedListIsAskedAboutOnceAndOnlyWithNoPromptOpen) {
  S().save_state() = 4;
  Device(3, kDeviceUsable);
  S().device() = 3;
  // The devices vanish during the poll itself, so the screen first learns of the empty list on a
  // polling frame.
  on_poll = [this] {
    for (u32 d = 0; d < 9; ++d) Device(d, kDeviceUnusable);
  };
  // A prompt count other than 0xFF means a prompt is open. 0xFF is the byte form of the -1 that
  // closes one.
  Base().prompt_count() = 1;
  // The poll comes only after more than 200 ms: 200 stays silent and one more millisecond sets it
  // off.
  Frame(200);
  EXPECT_TRUE(Take().empty());
  Frame(1);
  EXPECT_EQ(Take(), Lines{"poll"});
  EXPECT_EQ(State(), 4);
  // With the prompt closed, the next poll is free to ask, and the state moves from 4 to 6.
  Base().prompt_count() = 0xFF;
  Frame(200);
  help.clear();
  Frame(1);
  EXPECT_EQ(help.front(), "hide 1");
  EXPECT_EQ(Take(), (Lines{"poll", "prompt 2 no device?", "lines line 1 | line 2 | 0"}));
  EXPECT_EQ(State(), 6);
  EXPECT_EQ(S().devices_missing_step(), 2);
  // Three further polls find the list still empty. The step left at 2 goes with the question not
  // being asked again.
  for (u32 i = 0; i < 3; ++i) Frame(201);
  EXPECT_EQ(Take(), (Lines{"poll", "poll", "poll"}));
}

TEST_F(SaveLoadUpdateTest, TheSlotListWrapsOverFiveSlots) {
  struct Case {
    s8 from;
    u32 pressed;
    s8 to;
    u8 state;
  };
  // 0x1 goes up and 0x2 down, so 0 up gives 4 and 4 down gives 0. 0x10 and 0x1000 both confirm
  // (46) and 0x80 backs out (42). The last row presses three at once: 0x92 is 0x80 + 0x10 + 0x2,
  // so the slot still moves from 4 to 0, and backing out wins over confirming.
  const Case cases[] = {
      {0, 0x1, 4, 45},  {4, 0x2, 0, 45},    {2, 0x2, 3, 45},  {3, 0x1, 2, 45},
      {1, 0x10, 1, 46}, {1, 0x1000, 1, 46}, {1, 0x80, 1, 42}, {4, 0x92, 0, 42},
  };
  for (const Case& c : cases) {
    At(45, "slot list");
    S().slot() = c.from;
    Frame(16, c.pressed);
    EXPECT_EQ(S().slot(), c.to) << int{c.from} << " " << c.pressed;
    EXPECT_EQ(State(), c.state) << int{c.from} << " " << c.pressed;
  }
}

TEST_F(SaveLoadUpdateTest, ResultsWaitForTheMessageTimerAndAFailedWriteEndsAsAFailure) {
  struct Case {
    u8 state;
    s8 result;
    Lines messages;
    u8 next;
  };
  // Only a result of 1 is a success. A save treats 0 and -1 alike, but a load answers -1 with the
  // message for a missing device, even though the device is still listed as usable.
  const Case cases[] = {
      {62, 1, {"prompt 1 saved", "lines ok | 0 | 0"}, 90},
      {62, 0, {"prompt 1 save failed", "lines ok | 0 | 0"}, 80},
      // A write that could not mount the device.
      {62, -1, {"prompt 1 save failed", "lines ok | 0 | 0"}, 80},
      {72, 1, {"prompt 1 loaded", "lines ok | 0 | 0"}, 90},
      {72, 0, {"prompt 1 load failed", "lines ok | 0 | 0"}, 82},
      {72, -1, {"prompt 1 save gone: Unit A", "lines ok | 0 | 0"}, 82},
  };
  for (const Case& c : cases) {
    At(c.state, c.state == 62 ? "save result" : "load result");
    Device(3, kDeviceUsable, "Unit A");
    S().device() = 3;
    env()[kSaveResult] = c.result;
    env()[kSaveMessageTimer] = 0;
    Take();
    // The frame's time is added after the handler has run. The handler sees 0 on the first frame,
    // 1000 on the second and 1016 on the third, and only the last is above the limit of 1000.
    Frame(1000);
    Frame(16);
    EXPECT_TRUE(Take().empty()) << int{c.state} << " " << int{c.result};
    Frame(16);
    EXPECT_EQ(Take(), c.messages) << int{c.state} << " " << int{c.result};
    EXPECT_EQ(State(), c.next);
  }
}

// No handler is paired for these states. What is left is the poll, the move off an unusable device
// (2 to 7) and the help line, and the state itself must stay as it was.
TEST_F(SaveLoadUpdateTest, StatesAbove100RunOnlyTheWatchTheCheckAndTheTail) {
  for (const u8 state : {u8{101}, u8{200}, u8{255}}) {
    S().save_state() = state;
    Device(2, kDeviceUnusable);
    Device(7, kDeviceUsable);
    S().device() = 2;
    // Starting the poll timer from 0 gives exactly one poll for the 250 ms frame in each round,
    // whatever the round before left in it.
    env()[kDevicePollTimer] = 0;
    Take();
    Frame(250);
    EXPECT_EQ(calls, Lines{"poll"}) << int{state};
    EXPECT_EQ(help, (Lines{"help 0 0", "help 1 1"}));
    EXPECT_EQ(S().device(), 7);
    EXPECT_EQ(State(), state);
  }
}

TEST_F(SaveLoadUpdateTest, ConfirmingASlotAsksAsTheSlotAndTheSpaceAllow) {
  struct Case {
    s8 mode;
    u8 slot_state;
    s8 device;
    u32 free_space;
    std::string prompt;
    u8 next;
  };
  // Overwriting asks even with no free space, because the slot already has its room. An empty slot
  // needs at least 3: 2 is refused and 3 is accepted. Device 0 is worded as the disk and other
  // devices as the unit. Loading ignores free space and puts the slot's own text in the question.
  const Case cases[] = {
      {0, kSlotHoldsSave, 3, 0, "prompt 2 overwrite?", 49},
      {0, kSlotEmpty, 0, 2, "prompt 1 no space on the disk", 52},
      {0, kSlotEmpty, 3, 2, "prompt 1 no space on the unit", 52},
      {0, kSlotEmpty, 3, 3, "prompt 2 save?", 49},
      {1, kSlotHoldsSave, 3, 0, "prompt 2 load Amy?", 49},
  };
  for (const Case& c : cases) {
    At(48, "confirm slot");
    S().mode() = c.mode;
    Device(static_cast<u32>(c.device), kDeviceUsable, "", c.free_space);
    S().device() = c.device;
    S().slot() = 2;
    const ShellState slot = S().save_records()[2];
    slot.slot_state() = c.slot_state;
    slot.text()[0] = 'A';
    slot.text()[1] = 'm';
    slot.text()[2] = 'y';
    Take();
    Frame(16);
    EXPECT_EQ(Take(), Lines{c.prompt});
    EXPECT_EQ(State(), c.next) << c.prompt;
  }
  // Answer 0 is yes and goes on to 50. Answer 1 returns to the slot list. Until one is given the
  // prompt stays open in state 49.
  for (const auto& [answer, next] : {std::pair{u8{1}, u8{45}}, std::pair{u8{0}, u8{50}}}) {
    At(49, "overwrite answer");
    Base().prompt_count() = 2;
    Frame(16);
    EXPECT_EQ(State(), 49);
    Frame(16, 0, answer);
    EXPECT_EQ(Take(), Lines{"prompt -1"});
    EXPECT_EQ(State(), next);
  }
}

TEST_F(SaveLoadUpdateTest, CheckingASlotToLoadStopsAtEmptyAndUnreadableSlots) {
  struct Case {
    s8 mode;
    u8 slot_state;
    Lines messages;
    u8 next;
  };
  // Saving passes an empty slot, since it is about to be filled. Loading passes only a slot that
  // holds a save, and an unreadable one is still named by its text.
  const Case cases[] = {
      {0, kSlotEmpty, {}, 48},
      {1, kSlotHoldsSave, {}, 48},
      {1, kSlotEmpty, {"prompt 1 empty slot", "lines ok | 0 | 0"}, 47},
      {1, kSlotUnreadable, {"prompt 1 unreadable Bo", "lines ok | 0 | 0"}, 47},
  };
  for (const Case& c : cases) {
    At(46, "check slot");
    S().mode() = c.mode;
    S().slot() = 0;
    S().save_records()[0].slot_state() = c.slot_state;
    S().save_records()[0].text()[0] = 'B';
    S().save_records()[0].text()[1] = 'o';
    Take();
    Frame(16);
    EXPECT_EQ(Take(), c.messages);
    EXPECT_EQ(State(), c.next);
  }
}

TEST_F(SaveLoadUpdateTest, TheDeviceCheckAnswersByKind) {
  struct Case {
    s8 mode;
    s8 device;
    u8 kind;
    Lines messages;
    u8 next;
  };
  // A full device stops a save but not a load, which needs no room. Kinds 0, 10, 25 and 30 all
  // lead to the format question, in the modes tried here. Device 0 again has the disk's wording.
  const Case cases[] = {
      {0, 3, kDeviceUsable, {}, 20},
      {0, 0, kDeviceMountFailed, {"prompt 1 disk mount failed", "lines ok | 0 | 0"}, 17},
      {0, 3, kDeviceMountFailed, {"prompt 1 unit mount failed", "lines ok | 0 | 0"}, 17},
      {0, 3, 0, {"prompt 2 format?"}, 17},
      {1, 3, 10, {"prompt 2 format?"}, 17},
      {0, 3, 25, {"prompt 2 format?"}, 17},
      {0, 3, 30, {"prompt 2 format?"}, 17},
      {1, 3, kDeviceFull, {}, 20},
      {0, 0, kDeviceFull, {"prompt 1 disk full", "lines ok | 0 | 0"}, 24},
      {0, 4, kDeviceFull, {"prompt 1 unit full", "lines ok | 0 | 0"}, 24},
      // A kind the check does not name is shown as unusable rather than waited on.
      {0, 3, 2, {"prompt 1 unusable", "lines ok | 0 | 0"}, 9},
  };
  for (const Case& c : cases) {
    At(16, "device check");
    S().mode() = c.mode;
    // All nine entries are emptied first, or the device of the case before would still be listed.
    for (u32 d = 0; d < 9; ++d) Device(d, kDeviceNone);
    Device(static_cast<u32>(c.device), c.kind);
    S().device() = c.device;
    Take();
    Frame(16);
    EXPECT_EQ(Take(), c.messages) << int{c.kind};
    EXPECT_EQ(State(), c.next) << int{c.kind};
  }
}

TEST_F(SaveLoadUpdateTest, TheDeviceListMovesConfirmsAndBacksOut) {
  Device(1, kDeviceUsable);
  Device(4, 6);
  Device(6, kDeviceUnusable);
  At(15, "device list");
  S().device() = 1;
  // 0x8 moves on to the next listed device, passing over the empty entries 2 and 3, and 0x4 moves
  // back.
  Frame(16, 0x8);
  EXPECT_EQ(S().device(), 4);
  Frame(16, 0x4);
  EXPECT_EQ(S().device(), 1);
  EXPECT_EQ(State(), 15);
  Frame(16, 0x10);
  EXPECT_EQ(State(), 16);
  At(15, "device list");
  Frame(16, 0x80);
  EXPECT_EQ(State(), 98);
  // With nothing to choose there is no device to confirm.
  for (u32 d = 0; d < 9; ++d) Device(d, kDeviceNone);
  At(15, "device list");
  S().device() = -1;
  Frame(16, 0x10);
  EXPECT_EQ(State(), 15);
}

TEST_F(SaveLoadUpdateTest, PreparingAndTimingOut) {
  struct Case {
    s8 mode;
    u8 work;
    Lines log;
    u8 next;
  };
  // Work to do leads to the waiting state 22. Without work a save goes on to make a new record,
  // while a load has nothing to read and stops with a message.
  const Case cases[] = {
      {0, 1, {"prepare 3", "prompt 0 preparing"}, 22},
      {0, 0, {"prepare 3"}, 25},
      {1, 0, {"prepare 3", "prompt 1 nothing to load", "lines ok | 0 | 0"}, 24},
  };
  for (const Case& c : cases) {
    At(20, "prepare device");
    S().mode() = c.mode;
    Device(3, kDeviceUsable);
    S().device() = 3;
    prepare_result = c.work;
    env()[kSaveResult] = 1;
    // Stale values are planted to show the reset. The timer goes from 700 to 0 when the wait
    // begins, then gains this frame's 16 ms.
    env()[kSaveMessageTimer] = 700;
    Take();
    Frame(16);
    EXPECT_EQ(Take(), c.log);
    EXPECT_EQ(State(), c.next);
    if (c.work != 0) {
      EXPECT_EQ(s8{env()[kSaveResult]}, 0);
      EXPECT_EQ(u32{env()[kSaveMessageTimer]}, 16u);
    }
  }
  At(22, "time-out");
  // The limit is counted in calls, whatever time they take. From 499 the two frames reach 501 and
  // raise the flag, and the handler acts on it only on the frame after.
  env()[kSaveTickCount] = 499;
  Frame(16);
  Frame(16);
  EXPECT_EQ(S().timed_out(), 1);
  EXPECT_TRUE(Take().empty());
  Frame(16);
  EXPECT_EQ(Take(), (Lines{"prompt 1 timed out", "lines ok | 0 | 0"}));
  EXPECT_EQ(State(), 19);
}

// However the visit's first "preparing" wait ends, by its own time-out or by the device turning
// unusable part-way through it, the next one runs its full 501 calls.
TEST_F(SaveLoadUpdateTest, EachWaitOfAVisitTimesOutOnItsOwn501stCall) {
  struct Case {
    const char* first_wait_ends;
    // The calls of the first wait after which the device cannot be used; 0 for none.
    u32 unusable_after;
  };
  const Case cases[] = {{"by its time-out", 0}, {"by the device turning unusable", 200}};
  // The wait in state 22 from a fresh entry into it: the calls until it times out, at most 1000.
  const auto wait = [this] {
    // Pairing the state again does not touch the tick count, so anything a former wait left there
    // would shorten this one.
    At(22, "time-out");
    u32 ticks = 0;
    // The cap of 1000 ends the loop if the flag is never raised, and the 501 compare then fails.
    while (S().timed_out() == 0 && ticks < 1000) {
      Frame(16);
      ++ticks;
    }
    return ticks;
  };
  const auto expect_timed_out = [this] {
    EXPECT_TRUE(Take().empty());
    Frame(16);
    EXPECT_EQ(Take(), (Lines{"prompt 1 timed out", "lines ok | 0 | 0"}));
    EXPECT_EQ(State(), 19);
    // Flag and count are both cleared as the time-out is taken. A flag left up would end the next
    // wait on its first call.
    EXPECT_EQ(S().timed_out(), 0) << "taken";
    EXPECT_EQ(u32{env()[kSaveTickCount]}, 0u);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_wait_ends);
    Device(3, kDeviceUsable);
    S().device() = 3;
    if (c.unusable_after == 0) {
      EXPECT_EQ(wait(), 501u);
      expect_timed_out();
    } else {
      At(22, "time-out");
      // These 200 calls must not carry over. If they did, the second wait would end after 301
      // calls instead of 501.
      for (u32 i = 0; i < c.unusable_after; ++i) Frame(16);
      Device(3, kDeviceUnusable);
      Take();
      Frame(16);
      // No "gone" message appears, because state 22 is not one of the saving or loading states.
      EXPECT_EQ(Take(), (Lines{"prompt -1", "lines 0 | 0 | 0"}));
      EXPECT_EQ(State(), 4);
      EXPECT_EQ(S().timed_out(), 0);
      Device(3, kDeviceUsable);
      S().device() = 3;
    }
    EXPECT_EQ(wait(), 501u) << "the second wait";
    expect_timed_out();
  }
}

TEST_F(SaveLoadUpdateTest, TheSlotListSlidesOutToTheDeviceList) {
  At(42, "slide out");
  S().slot_list_x() = 0.065f;
  // The list must stay in state 42 for two frames. The third sets it to exactly -0.8 and hands
  // over to the device list in the same frame.
  Frame(16);
  Frame(16);
  EXPECT_EQ(State(), 42);
  Frame(16);
  EXPECT_EQ(State(), 15);
  EXPECT_EQ(f32{S().slot_list_x()}, -0.8f);
}

TEST_F(SaveLoadUpdateTest, LeavingPostsTheRequestOfTheModeAndTheFrontEndsWords) {
  struct Case {
    s8 mode;
    const char* handler;
    u32 word_a, word_b;
    u8 byte;
    Lines log;
  };
  // Loading starts a transition before its request; saving does not. For a save with both words
  // zero the request is 102. With either word set, byte 1 gives 18 and the other bytes tried, 0
  // and 3, give 15. Leaving after a prompt closes it first and, outside the 102 rows, turns the
  // request's 1 into a 2.
  const Case cases[] = {
      {1, "leave", 0, 0, 0, {"transition 500 0", "request 14 1 1 2"}},
      {1, "leave after a prompt", 0, 0, 0, {"prompt -1", "transition 500 0", "request 14 2 1 1"}},
      {0, "leave", 0, 0, 1, {"request 14 102 0 0"}},
      {0, "leave", 1, 0, 1, {"request 14 1 18 0"}},
      {0, "leave", 0, 2, 0, {"request 14 1 15 0"}},
      {0, "leave after a prompt", 0, 0, 1, {"prompt -1", "request 14 102 0 0"}},
      {0, "leave after a prompt", 1, 1, 1, {"prompt -1", "request 14 2 18 0"}},
      {0, "leave after a prompt", 1, 0, 3, {"prompt -1", "request 14 2 15 0"}},
  };
  for (const Case& c : cases) {
    At(100, c.handler);
    S().mode() = c.mode;
    env()[kFrontEndSaveWordA] = c.word_a;
    env()[kFrontEndSaveWordB] = c.word_b;
    env()[kFrontEndSaveByte] = c.byte;
    Take();
    Frame(16);
    EXPECT_EQ(Take(), c.log) << c.handler;
  }
}

TEST_F(SaveLoadUpdateTest, TheHelpLineFollowsThePrompt) {
  struct Case {
    u8 count;
    Lines help;
  };
  // With no prompt both help entries show. A notice without answers (0) hides both, and a question
  // with two answers keeps the first and hides the second.
  const Case cases[] = {
      {0xFF, {"help 0 0", "help 1 1"}},
      {0, {"hide 0", "hide 1"}},
      {2, {"help 0 0", "hide 1"}},
  };
  for (const Case& c : cases) {
    S().save_state() = 30;  // idle
    Base().prompt_count() = c.count;
    help.clear();
    Frame(16);
    EXPECT_EQ(help, c.help) << int{c.count};
  }
}

TEST_F(SaveLoadUpdateTest, NamesAreCutAtTheirFieldsAndMessagesAtTheirBuffer) {
  At(60, "save");
  S().device() = 3;
  Device(3, kDeviceUnusable);
  std::string long_name;
  for (u32 i = 0; i < 51; ++i) {
    long_name += static_cast<char>('A' + i % 26);
    // The bytes are stored by address because the name is meant to run past its field without a
    // terminator. It starts one byte into the device's record, and 33 of the 51 letters may show.
    env().Store<u8>(S().devices()[3].Address() + 1 + i, static_cast<u8>(long_name.back()));
  }
  Frame(16);
  // Entry 2 is the message, after the "prompt -1" and the cleared lines.
  EXPECT_EQ(calls.at(2), "prompt 1 save gone: " + long_name.substr(0, 33));

  At(48, "confirm slot");
  Device(3, kDeviceUsable);
  S().mode() = 1;
  S().slot() = 3;
  S().save_records()[3].slot_state() = kSlotHoldsSave;
  std::string save_name;
  for (u32 i = 0; i < 20; ++i) {
    save_name += static_cast<char>('a' + i);
    // The same for the save's text: 20 letters are stored from byte 1 of the record, and only 11
    // reach the question.
    env().Store<u8>(S().save_records()[3].Address() + 1 + i, static_cast<u8>(save_name.back()));
  }
  Take();
  Frame(16);
  EXPECT_EQ(Take(), Lines{"prompt 2 load " + save_name.substr(0, 11) + "?"});

  // The format alone is longer than the message buffer. The text ends after 254 characters, so the
  // "%s" is never reached and the name "U" does not show.
  const std::string long_format = std::string(300, 'x') + "%s";
  PlantTextAt(kSaveDeviceFormatNamed, long_format);
  At(62, "save result");
  Device(3, kDeviceUnusable, "U");
  Take();
  Frame(16);
  EXPECT_EQ(calls.at(2), "prompt 1 " + std::string(254, 'x'));
}

}  // namespace
}  // namespace qv::game::save_load_update_test
