// The save and load screen's state machine: the device watch, the selected device's check,
// the handler the image's tables give the state, and the message timer and help line.

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/options/image_data.h"
#include "game/options/menu_screen.h"
#include "game/options/save_load_screen.h"
#include "game/records/front_end_screen.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// The prompt kinds given to Prompt(), which prompt_count() is also compared with. 0xFF takes the
// prompt away, 0 is a message without an answer, and 1 and 2 offer that many choices.
constexpr u8 kNoPrompt = 0xFF;
constexpr u8 kMessage = 0;
constexpr u8 kOneChoice = 1;
constexpr u8 kTwoChoices = 2;
constexpr u8 kUnanswered = 0xFF;
constexpr u8 kLoadMode = 1;
constexpr u8 kLastSlot = DeviceScreen::kSlots - 1;
// Reaching this total is enough for a poll, whereas the message time below has to be exceeded: a
// timer at exactly 1000 still waits.
constexpr u32 kPollMs = 201;
constexpr u32 kMessageMs = 1000;
// A new save needs at least this many free blocks: 2 are refused and 3 are accepted.
constexpr u8 kFreeSpaceNeeded = 3;
constexpr s8 kMissingStep = 2;
// The case table is read at the state number, so a state above this must not reach RunHandler().
constexpr u8 kLastHandledState = 100;
constexpr s32 kLeaveFadeMs = 500;
constexpr u32 kRequestKind = 14;
// The message that replaces a prompt bounds its text: the prompt's title holds 255 bytes.
constexpr u32 kMessageBytes = 255;
constexpr u32 kFrameObjectWord = 4;
// Room for 35 characters and the terminator.
constexpr u32 kNameCopyBytes = 36;
// A save's name: the text from +1 of the progress record, 11 bytes.
constexpr u32 kSaveNameBytes = 11;

// The numbers are positions in the image's case table, so a state cannot be renumbered here alone.
// States that the handlers reach without a name, such as 5, are written as plain numbers.
enum State : u8 {
  kWaitAfterMessage = 4,
  kWaitNoDevice = 6,
  kUnusableShown = 9,
  kDeviceList = 15,
  kDeviceCheck = 16,
  kDeviceAnswered = 17,
  kFormatted = 19,
  kPrepare = 20,
  kPreparing = 22,
  kNothingThere = 24,
  kNewRecord = 25,
  kReadDevice = 30,
  kRecordMade = 34,
  kDeviceRead = 35,
  kSlideIn = 40,
  kSlideOut = 42,
  kSlotList = 45,
  kCheckSlot = 46,
  kSlotMessage = 47,
  kConfirmSlot = 48,
  kSlotAnswer = 49,
  kStartOperation = 50,
  kNoSpace = 52,
  kSave = 60,
  kSaveWait = 62,
  kLoad = 70,
  kLoadWait = 72,
  kFailed = 80,
  kLoadFailed = 82,
  kDone = 90,
  kBack = 98,
  kLeave = 100,
};

// The handlers in the order of the image's code; copies of one body share a case.
enum class Handler : u32 {
  // Each value is the position of a label in the array RunHandler() builds. Moving or inserting an
  // entry would send the labels after it to the wrong cases.
  kLeave,
  kLeaveAfterPrompt,
  kAcknowledgeTo100,
  kAcknowledgeTo98,
  kMarkSlotEmpty,
  kAcknowledgeTo45A,
  kAcknowledgeTo45B,
  kAcknowledgeTo45C,
  kSaveResult,
  kLoad,
  kLoadResult,
  kSave,
  kStartOperation,
  kOverwriteAnswer,
  kConfirmSlot,
  kCheckSlot,
  kSlotList,
  kSlideOut,
  kSlideIn,
  kAcknowledgeTo40,
  kAcknowledgeTo5A,
  kAcknowledgeTo5B,
  kPauseTo40,
  kGo22,
  kGo30,
  kGo5,
  kNewSlot,
  kAcknowledgeTo15A,
  kAcknowledgeTo15B,
  kAcknowledgeTo15ClearingA,
  kAcknowledgeTo15ClearingB,
  kReadDevice,
  kPrepareDevice,
  kTimeOut,
  kDeviceCheck,
  kDeviceList,
  kBackQuestion,
  kStartList,
  kAcknowledgeWithChoices,
  kIdle,
};
// Catches an added or dropped entry, but not two entries that changed places.
static_assert(static_cast<u32>(Handler::kIdle) + 1 == kSaveLoadHandlers);

// One update of the screen. An object lives for a single call of Run(), so whatever must last
// until the next frame (state, selection, timers, the operation's result) is kept in guest memory,
// and only the buttons are held here.
class Machine {
 public:
  Machine(Env& g, Guest<DeviceScreen> self) : g_(g), self_(self) {}

  void Run();

 private:
  DeviceScreen S() const { return g_[self_]; }
  FrontEndScreen Base() const { return g_[Guest<FrontEndScreen>{self_.address}]; }
  u32 Panel() const { return self_.address + MenuScreen::kPanel; }
  bool Loading() const { return S().mode() == static_cast<s8>(kLoadMode); }
  // 0 is the acknowledgement or the first choice and 1 the second choice. Handlers treat other
  // values as no answer yet and are simply run again on the next update.
  u8 Answer() const { return Base().prompt_result(); }
  // RunHandler() reads the state once, so a state set by a handler gets its own handler on the
  // next update. One set by the device steps before it is handled in the same update.
  void Set(u8 state) { S().save_state() = state; }

  void Prompt(u8 kind, u32 text = 0) {
    g_.Call(sym::game::BuildQuitMenuLabels, self_.address, u32{kind}, text, 0u, 0u);
  }
  void Lines(u32 a, u32 b, u32 c) { g_.Call(sym::game::SetMenuItemLabels, self_.address, a, b, c); }
  void Help(u32 i, u32 j) { g_.Call(sym::game::FrontEndPlaceItems, Panel(), i, j); }
  void Hide(u32 i) { g_.Call(sym::game::ClearFlagBit, Panel(), i); }
  void Request(u32 a, u32 b, u32 c) {
    g_.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kRequestKind, a, b, c);
  }
  // prompt(1, text) with the acknowledge line.
  void Acknowledged(u32 text) {
    Prompt(kOneChoice, text);
    Lines(kAcknowledgeText, 0, 0);
  }
  // Device 0 is the hard disk and has its own wording; the other devices share the unit text.
  u32 ByDevice(u32 hard_disk, u32 unit) const { return S().device() == 0 ? hard_disk : unit; }
  // The selection can be -1: the list is started from there and stays there when no device can be
  // chosen.
  bool HasDevice() const {
    return S().device() >= 0 && S().device() < static_cast<s8>(DeviceScreen::kDevices);
  }
  // Call this only after HasDevice() holds, because a selection of -1 would become a huge unsigned
  // index.
  StorageDevice Device() const { return S().devices()[static_cast<u32>(s32{S().device()})]; }
  // Has no range test of its own. It relies on the slot being started at 0 and on SlotList()
  // wrapping it within 0 to 4.
  ShellState Slot() const { return S().save_records()[static_cast<u32>(s32{S().slot()})]; }

  void WatchDevices();
  void CheckSelectedDevice();
  void NameGoneDevice(u32 unnamed, u32 named);
  void RunHandler();
  void Leave(bool after_prompt);
  void AcknowledgeTo(u8 state, bool clear_lines = false);
  void AfterMessageTime(u8 state);
  void SaveResult();
  void LoadResult();
  void ConfirmSlot();
  void CheckSlot();
  void SlotList(u32 pressed);
  void Slide(bool out);
  void PrepareDevice();
  void TimeOut();
  void DeviceCheck();
  void DeviceList(u32 pressed);
  void BackQuestion();
  void AcknowledgeWithChoices();
  void HelpLine();

  Env& g_;
  Guest<DeviceScreen> self_;
  u32 pressed_ = 0;
};

// The text `format` gives with one name, taken at most to its field's end, held within the
// message's bytes; the caller's frame holds both.
u32 FormatName(Env& g, const GuestFrame& frame, u32 format, u32 name, u32 field) {
  // Each offset is the previous one plus the size of the new piece (40, then 295, then 299), so
  // the three pieces adjoin without overlapping. A change of one size has to be carried through
  // the later offsets and kFormatLocals.
  const u32 copy = frame.Local(kFrameObjectWord + kNameCopyBytes, kNameCopyBytes);
  const u32 message = frame.Local(kFrameObjectWord + kNameCopyBytes + kMessageBytes, kMessageBytes);
  const u32 argument = frame.Local(kFrameObjectWord + kNameCopyBytes + kMessageBytes + 4, 4);
  // The field may have no terminator, so its size bounds the read. A save name gives at most 11
  // characters, and a longer field is cut at 35 to fit the copy.
  const std::string text = ReadGuestCString(g.mem, name, std::min(field, kNameCopyBytes - 1));
  WriteGuestCString(g, copy, text);
  // The formatter takes its arguments from guest memory, so the name's address has to be stored
  // there as a one-word argument list.
  g.Store<u32>(argument, copy);
  std::string formatted;
  kernel::FormatGuestText(g.mem, formatted, format, argument, false);
  // At most 254 characters remain, which with the terminator fill the 255 bytes of the prompt's
  // title.
  formatted.resize(std::min<size_t>(formatted.size(), kMessageBytes - 1));
  WriteGuestCString(g, message, formatted);
  // The address points into the caller's frame, so the text has to be handed to the prompt while
  // that frame is still alive.
  return message;
}

// The sum of the three pieces, 36 + 255 + 4 = 295 bytes. The object's word is not part of it.
constexpr u32 kFormatLocals = kNameCopyBytes + kMessageBytes + 4;

// The order matters: the prompt is stepped before its answer is read, the device steps may replace
// the state before its handler runs, and the help line comes last so that it matches the prompt
// this update leaves behind.
void Machine::Run() {
  g_.Call(sym::game::StepPrompt, self_.address);
  pressed_ = g_[CurrentShell(g_)].buttons();
  WatchDevices();
  CheckSelectedDevice();
  // The state is read afresh because the two steps above may have changed it. A device lost in
  // state 62, for example, makes this the handler of state 4.
  if (S().save_state() <= kLastHandledState) RunHandler();
  // Added after the handler, so a timer that StartOperation clears already holds one frame's time
  // when the update ends. With frames of 16, the result handler passes once the timer stands at
  // 1008.
  g_[kSaveMessageTimer] += ScreenFrameTime(g_);
  HelpLine();
}

void Machine::WatchDevices() {
  const u8 state = S().save_state();
  // Polling is limited to states 4 and 6 and to those above 100, which have no handler.
  if (state != kWaitAfterMessage && state != kWaitNoDevice && state <= kLastHandledState) return;
  g_[kDevicePollTimer] += ScreenFrameTime(g_);
  // With frames of 16, twelve give 192 and the thirteenth 208, which polls. The 7 beyond the limit
  // are dropped, as the timer restarts from 0.
  if (g_[kDevicePollTimer] < kPollMs) return;
  g_[kDevicePollTimer] = 0;
  g_.Call(sym::game::StoragePollChanges, self_.address);
  // A prompt already on the screen is not replaced. The question waits until a later poll finds
  // neither a device nor a prompt.
  if (SaveLoadCountPresent(g_, self_) != 0 || Base().prompt_count() != kNoPrompt) return;
  Prompt(kTwoChoices, kNoDeviceQuestion);
  Lines(kNoDeviceLine1, kNoDeviceLine2, 0);
  Hide(1);
  S().devices_missing_step() = kMissingStep;
  Set(kWaitNoDevice);
}

void Machine::CheckSelectedDevice() {
  const u8 state = S().save_state();
  // From 16 to 90 the visit depends on the selected device, so its turning unusable ends the work.
  // Outside that range the selection is merely moved off a device that cannot be chosen.
  if (state < kDeviceCheck || state > kDone || SelectedDeviceKind(g_, self_) != kDeviceUnusable) {
    SaveLoadEnsureSelection(g_, self_);
    return;
  }
  // The old prompt and its lines go in each case. Only the two save states and the two load states
  // put up a message about the device instead.
  Prompt(kNoPrompt);
  Lines(0, 0, 0);
  if (state == kSave || state == kSaveWait) {
    NameGoneDevice(kSaveDeviceFormatUnnamed, kSaveDeviceFormatNamed);
  } else if (state == kLoad || state == kLoadWait) {
    NameGoneDevice(kLoadDeviceFormatUnnamed, kLoadDeviceFormatNamed);
  }
  // A wait this ends early (the preparing one) leaves its count part-way: the next wait of the
  // visit runs its full 501 calls only from a count started again.
  SaveLoadRearmTimeOut(g_, self_);
  Set(kWaitAfterMessage);
  // This has to follow the message: it may move the selection to another device, and the message
  // would then name the wrong one.
  SaveLoadEnsureSelection(g_, self_);
}

// The message naming the selected device, with the first format for an empty name.
void Machine::NameGoneDevice(u32 unnamed, u32 named) {
  GuestFrame frame(g_, self_.address, kFormatLocals);
  // No device selected has no name.
  const u32 name = HasDevice() ? Device().name().Address() : 0;
  const u32 field = HasDevice() ? StorageDevice::kNameSize : 0;
  // The size is tested first, so that no byte is read at address 0 when no device is selected.
  const bool empty = field == 0 || g_.Load<u8>(name) == 0;
  Prompt(kOneChoice, FormatName(g_, frame, empty ? unnamed : named, name, field));
  Lines(kAcknowledgeText, 0, 0);
  Hide(1);
}

void Machine::RunHandler() {
  // A state finds its code in two steps: this byte gives a case number, and the handler table
  // turns that into an address, which is matched against the labels. States with the same case
  // number share a handler.
  const u8 index = g_.Load<u8>(kSaveLoadStateCases + S().save_state());
  std::array<u32, kSaveLoadHandlers> labels;
  for (u32 i = 0; i < kSaveLoadHandlers; ++i) {
    labels[i] = g_.Load<u32>(kSaveLoadHandlerLabels + 4 * i);
  }
  const u32 which = JumpTableCase(g_, kSaveLoadHandlerTable, index, labels);
  if (which == kJumpedAway) return;
  switch (static_cast<Handler>(which)) {
    case Handler::kLeave:
      return Leave(false);
    case Handler::kLeaveAfterPrompt:
      return Leave(true);
    case Handler::kAcknowledgeTo100:
      return AcknowledgeTo(kLeave);
    case Handler::kAcknowledgeTo98:
      return AcknowledgeTo(kBack);
    case Handler::kMarkSlotEmpty:
      // The emptied slot is the screen's copy. Nothing is written to the device here.
      if (Answer() != 0) return;
      Prompt(kNoPrompt);
      Slot().slot_state() = kSlotEmpty;
      return Set(kSlotList);
    case Handler::kAcknowledgeTo45A:
    case Handler::kAcknowledgeTo45B:
    case Handler::kAcknowledgeTo45C:
      return AcknowledgeTo(kSlotList);
    case Handler::kSaveResult:
      return SaveResult();
    case Handler::kLoad:
      // The result is kept as a signed byte, so 0xFF is stored as -1. It is reported by the next
      // state, after the message has had its time.
      g_[kSaveResult] = static_cast<s8>(SaveLoadFetchRecord(g_, self_));
      return Set(kLoadWait);
    case Handler::kLoadResult:
      return LoadResult();
    case Handler::kSave:
      g_[kSaveResult] = static_cast<s8>(SaveLoadStoreRecord(g_, self_));
      return Set(kSaveWait);
    case Handler::kStartOperation:
      // The message goes up one update before the operation itself runs. Clearing the timer here
      // makes the message time count from this moment.
      Prompt(kMessage, Loading() ? kLoadingText : kSavingText);
      Set(Loading() ? kLoad : kSave);
      g_[kSaveMessageTimer] = 0;
      return;
    case Handler::kOverwriteAnswer:
      // The second choice returns to the slot list and the first starts the operation. Until one
      // of them is given, the prompt stays.
      if (Answer() == 1) {
        Prompt(kNoPrompt);
        Set(kSlotList);
      } else if (Answer() == 0) {
        Prompt(kNoPrompt);
        Set(kStartOperation);
      }
      return;
    case Handler::kConfirmSlot:
      return ConfirmSlot();
    case Handler::kCheckSlot:
      return CheckSlot();
    case Handler::kSlotList:
      return SlotList(pressed_);
    case Handler::kSlideOut:
      return Slide(true);
    case Handler::kSlideIn:
      return Slide(false);
    case Handler::kAcknowledgeTo40:
      return AcknowledgeTo(kSlideIn);
    case Handler::kAcknowledgeTo5A:
    case Handler::kAcknowledgeTo5B:
      return AcknowledgeTo(5);
    case Handler::kPauseTo40:
      if (g_[kSaveMessageTimer] <= kMessageMs) return;
      Prompt(kNoPrompt);
      // The list's position is set to the left of its resting place, from where the slide-in state
      // moves it step by step.
      S().slot_list_x() = -0.6f;
      return Set(kSlideIn);
    case Handler::kGo22:
      return Set(kPreparing);
    case Handler::kGo30:
      return Set(kReadDevice);
    case Handler::kGo5:
      return Set(5);
    case Handler::kNewSlot:
      g_.Call(sym::game::CreateNewSaveRecord, self_.address, static_cast<u8>(s8{S().device()}));
      return Set(kRecordMade);
    case Handler::kAcknowledgeTo15A:
    case Handler::kAcknowledgeTo15B:
      return AcknowledgeTo(kDeviceList);
    case Handler::kAcknowledgeTo15ClearingA:
    case Handler::kAcknowledgeTo15ClearingB:
      return AcknowledgeTo(kDeviceList, true);
    case Handler::kReadDevice:
      // With nothing selected the device becomes 0xFF, which SaveLoadReadSlot() answers with 0
      // without asking the storage.
      g_[kSaveResult] =
          static_cast<s8>(SaveLoadReadSlot(g_, self_, static_cast<u8>(s8{S().device()})));
      return Set(kDeviceRead);
    case Handler::kPrepareDevice:
      return PrepareDevice();
    case Handler::kTimeOut:
      return TimeOut();
    case Handler::kDeviceCheck:
      return DeviceCheck();
    case Handler::kDeviceList:
      return DeviceList(pressed_);
    case Handler::kBackQuestion:
      return BackQuestion();
    case Handler::kStartList:
      g_.Call(sym::game::StorageRefreshAll, self_.address);
      // Starting before device 0 lets the search consider device 0 first. If no device can be
      // chosen, the selection remains -1.
      S().device() = -1;
      SaveLoadSelectNext(g_, self_);
      S().slot() = 0;
      return Set(kDeviceList);
    case Handler::kAcknowledgeWithChoices:
      return AcknowledgeWithChoices();
    case Handler::kIdle:
      return;
  }
}

// Loading starts the screen fade and then posts its request; saving posts without a fade. When
// both front-end words are 0 a save leaves by request 102, otherwise by step 1 or 2 with 18 or 15
// as the target, depending on the save byte.
void Machine::Leave(bool after_prompt) {
  if (after_prompt) Prompt(kNoPrompt);
  if (Loading()) {
    g_.Call(sym::game::SetTransitionState, kLeaveFadeMs, 0);
    return after_prompt ? Request(2, 1, 1) : Request(1, 1, 2);
  }
  const u32 step = after_prompt ? 2 : 1;
  if (g_[kFrontEndSaveWordA] == 0 && g_[kFrontEndSaveWordB] == 0) return Request(102, 0, 0);
  Request(step, g_[kFrontEndSaveByte] == 1 ? 18 : 15, 0);
}

// Runs on each update while the prompt is up and does nothing until the answer is 0. The prompt is
// taken away before the state changes, so the next handler starts without it.
void Machine::AcknowledgeTo(u8 state, bool clear_lines) {
  if (Answer() != 0) return;
  Prompt(kNoPrompt);
  if (clear_lines) Lines(0, 0, 0);
  Set(state);
}

void Machine::SaveResult() {
  // Keeps the saving message up for more than a second even when the write has long finished.
  if (g_[kSaveMessageTimer] <= kMessageMs) return;
  // A write that could not mount the device gives -1: it failed as surely as 0, and waiting
  // for another result would hold the saving message for ever.
  if (g_[kSaveResult] == 1) {
    Acknowledged(kSavedText);
    return Set(kDone);
  }
  Acknowledged(kSaveFailedText);
  Set(kFailed);
}

void Machine::LoadResult() {
  if (g_[kSaveMessageTimer] <= kMessageMs) return;
  switch (s8{g_[kSaveResult]}) {
    case 0:
      Acknowledged(kLoadFailedText);
      return Set(kLoadFailed);
    case -1:
      NameGoneDevice(kSaveDeviceFormatUnnamed, kSaveDeviceFormatNamed);
      return Set(kLoadFailed);
    case 1:
      Acknowledged(kLoadedText);
      return Set(kDone);
    default:
      return;
  }
}

void Machine::ConfirmSlot() {
  const ShellState record = Slot();
  if (Loading()) {
    GuestFrame frame(g_, self_.address, kFormatLocals);
    // The frame holding the text is declared outside this call, so it outlives the prompt's use of
    // the address.
    Prompt(kTwoChoices,
           FormatName(g_, frame, kLoadQuestionFormat, record.text().Address(), kSaveNameBytes));
    return Set(kSlotAnswer);
  }
  // The space test is for new saves. Overwriting a slot that holds one goes to the question
  // without it, and so does a missing selection, which has no free blocks to read.
  if (record.slot_state() == kSlotHoldsSave) {
    Prompt(kTwoChoices, kOverwriteQuestion);
  } else if (HasDevice() && Device().free_blocks() < kFreeSpaceNeeded) {
    Prompt(kOneChoice, ByDevice(kNoSpaceHardDiskText, kNoSpaceUnitText));
    return Set(kNoSpace);
  } else {
    Prompt(kTwoChoices, kSaveQuestion);
  }
  Set(kSlotAnswer);
}

void Machine::CheckSlot() {
  // Saving accepts a slot in any condition. The tests below are for loading, so that the load
  // question is reached just for slots that are neither empty nor unreadable.
  if (!Loading()) return Set(kConfirmSlot);
  const ShellState record = Slot();
  if (record.slot_state() == kSlotEmpty) {
    Acknowledged(kEmptySlotMessage);
    return Set(kSlotMessage);
  }
  if (record.slot_state() == kSlotUnreadable) {
    GuestFrame frame(g_, self_.address, kFormatLocals);
    Acknowledged(
        FormatName(g_, frame, kUnreadableSlotFormat, record.text().Address(), kSaveNameBytes));
    return Set(kSlotMessage);
  }
  Set(kConfirmSlot);
}

void Machine::SlotList(u32 pressed) {
  // This refers to the field in guest memory, so the assignments below change the screen's
  // selection directly.
  const auto slot = S().slot();
  if ((pressed & kPadUp) != 0) slot = static_cast<s8>(slot - 1);
  if ((pressed & kPadDown) != 0) slot = static_cast<s8>(slot + 1);
  // Up from slot 0 gives -1 and wraps to 4; down from slot 4 gives 5 and wraps to 0. The slot is
  // back in range before the update ends.
  if (slot < 0) slot = static_cast<s8>(kLastSlot);
  if (slot > static_cast<s8>(kLastSlot)) slot = 0;
  if ((pressed & kPadConfirm) != 0) Set(kCheckSlot);
  // Tested after confirm, so with both buttons pressed in one frame the list slides out.
  if ((pressed & kPadB) != 0) Set(kSlideOut);
}

void Machine::Slide(bool out) {
  const auto offset = S().slot_list_x();
  const f64 step = f64{g_[kSlotSlideStep]};
  // The step is applied in double precision and the result brought back to the field's float by
  // MenuFloat().
  offset = MenuFloat(g_, out ? f64{offset} - step : f64{offset} + step);
  // The bound has to be passed, not just reached. The position is then set to a fixed value, so
  // that overshoot from the last step does not add up over repeated slides.
  if (out && offset < g_[kSlotSlideLowerBound]) {
    offset = -0.8f;
    Set(kDeviceList);
  } else if (!out && offset > g_[kSlotSlideUpperBound]) {
    offset = 0.065f;
    Set(kSlotList);
  }
}

void Machine::PrepareDevice() {
  const u8 work =
      g_.Call(sym::game::PrepareDevice, self_.address, static_cast<u8>(s8{S().device()}));
  // Nonzero means that preparing has begun: the timer and the result start afresh and state 22
  // waits. With 0, saving goes on to make a new record, while loading has nothing to read and says
  // so.
  if (work != 0) {
    g_[kSaveMessageTimer] = 0;
    g_[kSaveResult] = 0;
    Prompt(kMessage, kPreparingText);
    return Set(kPreparing);
  }
  if (!Loading()) return Set(kNewRecord);
  Acknowledged(kNothingToLoadText);
  Set(kNothingThere);
}

void Machine::TimeOut() {
  // Each update counts one call until the flag is set. The 501st call sets it, and the update
  // after that shows the message.
  if (S().timed_out() == 0) return SaveLoadTick(g_, self_);
  SaveLoadRearmTimeOut(g_, self_);
  Acknowledged(kTimedOutText);
  Set(kFormatted);
}

void Machine::DeviceCheck() {
  switch (SelectedDeviceKind(g_, self_)) {
    case kDeviceUsable:
      return Set(kPrepare);
    case kDeviceMountFailed:
      Acknowledged(ByDevice(kMountFailedHardDiskText, kMountFailedUnitText));
      return Set(kDeviceAnswered);
    // These kinds share the format question; its answer is dealt with in the next state.
    case kDeviceNone:
    case 10:
    case 25:
    case 30:
      Prompt(kTwoChoices, kFormatQuestion);
      return Set(kDeviceAnswered);
    case kDeviceFull:
      // A full device can still be loaded from, so only saving stops here.
      if (Loading()) return Set(kPrepare);
      Acknowledged(ByDevice(kFullHardDiskText, kFullUnitText));
      return Set(kNothingThere);
    default:
      // A kind the check does not name (5 among them) cannot be used: without this the
      // screen would wait in the check for ever.
      Acknowledged(kUnusableDeviceText);
      return Set(kUnusableShown);
  }
}

void Machine::DeviceList(u32 pressed) {
  // The check reads the device selected before left or right is applied. As the new state is
  // handled on the next update, a direction pressed in the same frame means that the check works
  // on the device moved to.
  if ((pressed & kPadConfirm) != 0 && SelectedDeviceKind(g_, self_) != kDeviceUnusable) {
    Set(kDeviceCheck);
  }
  if ((pressed & kPadLeft) != 0) SaveLoadSelectPrevious(g_, self_);
  if ((pressed & kPadRight) != 0) SaveLoadSelectNext(g_, self_);
  // Comes last, so going back wins over a confirm pressed in the same frame.
  if ((pressed & kPadB) != 0) Set(kBack);
}

void Machine::BackQuestion() {
  const u8 answer = Answer();
  // Other values mean no answer yet. The first choice (0) returns to the device list and the
  // second (1) leaves by way of state 98.
  if (answer != 0 && answer != 1) return;
  Prompt(kNoPrompt);
  Lines(0, 0, 0);
  Help(1, 1);
  Set(answer == 1 ? kBack : kDeviceList);
}

void Machine::AcknowledgeWithChoices() {
  // Only a prompt with one choice has to be answered. Another kind is taken away at once, and both
  // ways go on to state 5.
  if (Base().prompt_count() == kOneChoice) {
    if (Answer() != 0) return;
    Prompt(kNoPrompt);
    Lines(0, 0, 0);
    Help(1, 1);
  } else {
    Prompt(kNoPrompt);
  }
  Set(5);
}

// Redone on each update from the prompt now showing: without a prompt both help items are placed,
// with a plain message neither is, since there is nothing to answer, and with choices just item 0.
void Machine::HelpLine() {
  const u8 count = Base().prompt_count();
  if (count == kNoPrompt) {
    Help(0, 0);
    Help(1, 1);
  } else if (count == kMessage) {
    Hide(0);
    Hide(1);
  } else {
    Help(0, 0);
    Hide(1);
  }
}

}  // namespace

void SaveLoadUpdate(Env& g, Guest<DeviceScreen> self) {
  Machine(g, self).Run();
}

namespace {

// Ties the routine to its guest symbol under the thiscall convention, with the screen arriving as
// the this pointer.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadUpdate),
};

}  // namespace
}  // namespace qv::game
