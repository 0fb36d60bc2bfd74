/*
 * Runs a screen as a state machine held in guest memory: StorageCheckEnter rescans the devices and
 * sets state 0, and StorageCheckUpdate moves the state on. An update polls the devices, lets a few
 * rules overwrite the state, and then has RunHandler look the state up in the game's own tables to
 * pick one handler. The handlers build prompts through Prompt and Labels and read the player's
 * answer through Choice in later updates. State 100 posts the request that leaves the screen.
 * StorageCheckDraw draws while both the shown flag and the screen's own state are nonzero.
 */
#include "game/frontend/storage_check.h"

#include <array>

#include "engine/core/string_functions.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Update tests these numbers by range, so a state's value decides which rules reach it. 17 lies
// within 11 to 49 but below 20: a usable device ends that prompt, and the lack of one leaves it
// up. 20, 30, 32, 35, 37 and 40 lie within both ranges, so the lack of a usable device sends them
// back to 0. The value is also an offset into the byte table at kStorageStateCases.
enum CheckState : s8 {
  kCheckAgain = 0,
  kNoDevice = 5,
  kNoUsableDevice = 8,
  kDevicePrompt = 17,
  kTwoWayReport = 20,
  kThreeWayReport = 30,
  kConfirmPrompt = 32,
  kConfirmedMessage = 35,
  kTimedMessage = 37,
  kConfirmReport = 40,
  kDone = 100,
};

// The result is stored as an unsigned byte, so "no answer yet" is 255 there and -1 once Choice has
// cast it.
constexpr s8 kNoChoice = -1;
constexpr u8 kMessageShown = 255;
constexpr u32 kMessageTime = 2000;
constexpr s32 kFadeIn = 500;
constexpr u32 kTitleBytes = 1024;
constexpr u32 kReleasedSlot = 8;
constexpr u8 kClosed = 0xFF;

// The request that opens the name entry screen: from 17, go to (1), screen 3.
constexpr u32 kStorageCheck = 17;
constexpr u32 kGoTo = 1;
constexpr u32 kNameEntry = 3;

// The launch data for the Dashboard's memory management: show it (2), the hard disk's
// game data (U, 85), 10 blocks wanted; the rest of the block is not written.
constexpr u32 kLaunchDataBytes = 3072;
constexpr std::array<u32, 4> kLaunchData = {2, 0, 85, 10};

// The state handlers in the order the routine lists them.
enum Handler : u32 {
  kFirstCheck,
  kDevicePromptHandler,
  kDashboardPrompt,
  kThreeWay,
  kThreeWayConfirm,
  kTwoWayA,
  kTwoWayB,
  kConfirmed,
  kTimed,
  kCloseOnFirst,
  kDoneHandler,
  kReport,
  kNothing,
};
// JumpTableCase gives a position in this list and RunHandler switches on it as a Handler, so the
// two orders must match. A handler word of 0xCE2D4 is entry 2 and selects kDashboardPrompt.
constexpr std::array<u32, 13> kHandlerLabels = {0xCE911, 0xCE75D, 0xCE2D4, 0xCE0BA, 0xCE22E,
                                                0xCE29E, 0xCE8DE, 0xCE1D1, 0xCE12B, 0xCE0F0,
                                                0xCE0A3, 0xCE388, 0xCE940};

// A report prompt: its mode, title, the middle label of a three-item prompt (0 for two
// items) and its state; the seventh case of each table shows nothing.
struct ReportPrompt {
  u32 mode, title, middle_label;
  s8 state;
};
constexpr u32 kReportCases = 7;
constexpr u32 kReportNone = 6;
// Entry n belongs to label n of kFirstReportLabels, so a new order here has to be made there too.
// A handler word of 0xCE45F is label 1 and shows kReportTitleA1 with two items in state 20.
constexpr std::array<ReportPrompt, kReportNone> kFirstReports = {{
    {3, kReportTitleA0, kReportLabelThreeWay, kThreeWayReport},
    {2, kReportTitleA1, 0, kTwoWayReport},
    {3, kReportTitleA2, kReportLabelThreeWay, kThreeWayReport},
    {3, kReportTitleA3, kReportLabelConfirmA, kConfirmReport},
    {2, kReportTitleA4, 0, kTwoWayReport},
    {2, kReportTitleA5, 0, kTwoWayReport},
}};
constexpr std::array<ReportPrompt, kReportNone> kSecondReports = {{
    {3, kReportTitleB0, kReportLabelThreeWay, kThreeWayReport},
    {2, kReportTitleB1, 0, kTwoWayReport},
    {3, kReportTitleB2, kReportLabelThreeWay, kThreeWayReport},
    {3, kReportTitleB3, kReportLabelConfirmB, kConfirmReport},
    {2, kReportTitleB4, 0, kTwoWayReport},
    {2, kReportTitleB5, 0, kTwoWayReport},
}};
constexpr std::array<u32, kReportCases> kFirstReportLabels = {0xCE41C, 0xCE45F, 0xCE49F, 0xCE4E2,
                                                              0xCE522, 0xCE55F, 0xCE59A};
constexpr std::array<u32, kReportCases> kSecondReportLabels = {0xCE5DA, 0xCE61D, 0xCE65D, 0xCE6A0,
                                                               0xCE6E0, 0xCE71D, 0xCE758};
// Report codes 10 to 60 have a case.
constexpr s32 kReportBase = 10;
constexpr s32 kReportSpan = 50;

// Gives a reference into guest memory, so assigning to it writes the screen's record and reading
// it gives the present value. Update relies on this where a later rule must see what an earlier
// one stored.
Ref<s8> State(const StorageCheckScreen& s) {
  return s.check_state();
}
s8 Choice(const StorageCheckScreen& s) {
  return static_cast<s8>(s.base().prompt_result());
}
bool Within(s8 v, s8 low, s8 high) {
  return v >= low && v <= high;
}

void Prompt(Env& g, Guest<StorageCheckScreen> self, u32 mode, u32 title) {
  g.Call(sym::game::BuildQuitMenuLabels, self.address, mode, title, 0u, 0u);
}
void ClosePrompt(Env& g, Guest<StorageCheckScreen> self) {
  Prompt(g, self, kClosed, 0);
}
void Labels(Env& g, Guest<StorageCheckScreen> self, u32 a, u32 b, u32 c) {
  g.Call(sym::game::SetMenuItemLabels, self.address, a, b, c);
}

// A state stored by a handler takes effect in the next update, as RunHandler has already made its
// choice for this one.
void FirstCheck(Env& g, Guest<StorageCheckScreen> self) {
  if (CheckScreenCountUsable(g, self) > 0) {
    g[kStorageScreenShown] = 0;
    State(g[self]) = kDone;
  } else {
    State(g[self]) = kNoUsableDevice;
  }
}

void DevicePrompt(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  // title may point into this frame, so the frame has to outlast the Prompt call.
  GuestFrame frame(g, self.address, kTitleBytes);
  const u32 buffer = frame.Local(kTitleBytes + 4, kTitleBytes);
  u32 title = kOneDeviceTitle;
  if (CheckScreenCountPresent(g, self) != 1) {
    // The lowest failing unit wins; with none failing the first unit's slot is named.
    u8 state = 0;
    u32 device = 1;
    // Counting down lets a lower unit overwrite a higher one. Device 0 is left out, as the port
    // and slot sums below start at unit 1.
    for (u32 d = kLastDevice; d >= 1; --d) {
      const u8 st = s.devices()[d].state();
      if (st != kDeviceUsable && st != kDeviceAbsent) {
        state = st;
        device = d;
      }
    }
    const u32 format = state == kDeviceFull ? kUnitFullFormat : kUnitFailingFormat;
    // Units go two to a port: unit 3 gives '1' + 2 / 2, port 2, and 'A' + 2 % 2, slot A; unit 6
    // gives port 3, slot B.
    const u32 port = '1' + (device - 1) / 2;
    const u32 slot = 'A' + (device - 1) % 2;
    g.Call(GuestFn<s32(u32, u32, u32, u32)>{EngineStrings(g).format().Get().address}, buffer,
           format, port, slot);
    title = buffer;
  }
  Prompt(g, self, 3, title);
  Labels(g, self, kStorageLabelContinue, kStorageLabelDashboard, kStorageLabelRetry);
  g.Call(sym::game::FrontEndPlaceItems, s.panels().Address(), 0u, 0u);
  State(s) = kDevicePrompt;
}

// Items 0, 1 and 2 each set the next state, and the last step then takes the prompt down for
// whichever was chosen. With no answer yet nothing changes and state 17 waits.
void DashboardPrompt(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  if (Choice(s) == 0) State(s) = kDone;
  if (Choice(s) == 1) {
    GuestFrame frame(g, self.address, kLaunchDataBytes);
    const u32 block = frame.Local(kLaunchDataBytes + 4, kLaunchDataBytes);
    for (u32 i = 0; i < kLaunchData.size(); ++i) g.Store<u32>(block + 4 * i, kLaunchData[i]);
    // Stored before the launch, so that if the call returns, the screen is already set to move on.
    State(s) = kDone;
    g.Call(sym::game::SdkXLaunchNewImage, 0u, block);
  }
  if (Choice(s) == 2) State(s) = kCheckAgain;
  if (Choice(s) != kNoChoice) {
    ClosePrompt(g, self);
    g.Call(sym::game::ClearFlagBit, s.panels().Address(), 0u);
  }
}

void ThreeWayConfirm(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  if (Choice(s) == 0) {
    State(s) = kDone;
  } else if (Choice(s) == 1) {
    Prompt(g, self, 2, kStorageConfirmTitle);
    Labels(g, self, 0, 0, 0);
    State(s) = kConfirmPrompt;
  } else if (Choice(s) == 2) {
    State(s) = kCheckAgain;
  }
}

void Confirmed(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  if (Choice(s) == 0) {
    // Update adds to the clock whatever the state, so without this reset Timed could find the two
    // seconds already over.
    g[kStorageMessageClock] = 0;
    Prompt(g, self, 0, kStorageConfirmedMessage);
    s.message_kind() = kMessageShown;
    State(s) = kConfirmedMessage;
  } else if (Choice(s) == 1) {
    State(s) = kCheckAgain;
  }
}

// After the wait, message_kind chooses: 1 and 0 put up a one-item prompt and move to state 37.
// 255, which Confirmed stores, leaves the state alone, so the kind is tested again in the next
// update.
void Timed(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  if (g[kStorageMessageClock] < kMessageTime) return;
  if (s.message_kind() == 1) {
    Prompt(g, self, 1, kStorageTimedMessageA);
    Labels(g, self, kStorageTimedLabel, 0, 0);
    State(s) = kTimedMessage;
  }
  if (s.message_kind() == 0) {
    Prompt(g, self, 1, kStorageTimedMessageB);
    Labels(g, self, kStorageTimedLabel, 0, 0);
    State(s) = kTimedMessage;
  }
  if (s.message_kind() == kMessageShown) EmptyRoutine124F0(g);
}

// kDefaultLabel2 lands on the last item, 2 of three or 1 of two. Those are the answers that send
// states 30 and 40, or state 20, back to 0, so labels and choices have to change together.
void ShowReport(Env& g, Guest<StorageCheckScreen> self, const ReportPrompt& r, u8 table) {
  const StorageCheckScreen s = g[self];
  Prompt(g, self, r.mode, r.title);
  if (r.middle_label != 0) {
    Labels(g, self, kStorageLabelContinue, r.middle_label, kDefaultLabel2);
  } else {
    Labels(g, self, kStorageLabelContinue, kDefaultLabel2, 0);
  }
  s.report_table() = table;
  State(s) = r.state;
}

// Gives false when the table's word was none of its cases (the routine has jumped away).
bool ReportFrom(Env& g, Guest<StorageCheckScreen> self, s8 code, u32 cases, u32 handlers,
                const std::array<u32, kReportCases>& labels,
                const std::array<ReportPrompt, kReportNone>& prompts, u8 table) {
  // Code 13 gives offset 3; the byte there is the index of a handler word, and the word's position
  // in labels picks the prompt. The signed type keeps codes below 10 negative, so the range test
  // stops them before the load.
  const s32 k = s32{code} - kReportBase;
  if (k < 0 || k > kReportSpan) return true;
  const u32 index = g.Load<u8>(cases + static_cast<u32>(k));
  const u32 which = JumpTableCase(g, handlers, index, labels);
  if (which == kJumpedAway) return false;
  if (which < kReportNone) ShowReport(g, self, prompts[which], table);
  return true;
}

// If both reports have a prompt, both are shown in turn and the second one's calls and stores
// stand, so its state is the one that remains.
void Report(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  // 5 is compared as a report code here and stored as a state below. Being under 10, it has no
  // case in either table.
  if (s.second_report() == kNoDevice && s.first_report() == kNoDevice) {
    Prompt(g, self, 2, kNoDeviceTitle);
    Labels(g, self, kStorageLabelContinue, kDefaultLabel2, 0);
    State(s) = kNoDevice;
    return;
  }
  if (!ReportFrom(g, self, s.first_report(), kFirstReportCases, kFirstReportHandlers,
                  kFirstReportLabels, kFirstReports, 1)) {
    return;
  }
  ReportFrom(g, self, s.second_report(), kSecondReportCases, kSecondReportHandlers,
             kSecondReportLabels, kSecondReports, 0);
}

// Gives false when the handler word was none of the thirteen (the routine has jumped away).
bool RunHandler(Env& g, Guest<StorageCheckScreen> self, s8 state) {
  const StorageCheckScreen s = g[self];
  // The caller has to keep state within 0 to 100, since a negative one would become a huge offset
  // here.
  const u32 index = g.Load<u8>(kStorageStateCases + static_cast<u32>(state));
  switch (JumpTableCase(g, kStorageStateHandlers, index, kHandlerLabels)) {
    case kFirstCheck:
      FirstCheck(g, self);
      break;
    case kDevicePromptHandler:
      DevicePrompt(g, self);
      break;
    case kDashboardPrompt:
      DashboardPrompt(g, self);
      break;
    case kThreeWay:
      if (Choice(s) == 0) State(s) = kDone;
      if (Choice(s) == 2) State(s) = kCheckAgain;
      break;
    case kThreeWayConfirm:
      ThreeWayConfirm(g, self);
      break;
    case kTwoWayA:
    case kTwoWayB:
      if (Choice(s) == 0) State(s) = kDone;
      if (Choice(s) == 1) State(s) = kCheckAgain;
      break;
    case kConfirmed:
      Confirmed(g, self);
      break;
    case kTimed:
      Timed(g, self);
      break;
    case kCloseOnFirst:
      if (Choice(s) == 0) {
        ClosePrompt(g, self);
        Labels(g, self, 0, 0, 0);
        State(s) = kCheckAgain;
      }
      break;
    case kDoneHandler:
      // State 100 is kept, so the request is posted again in each update that still runs.
      g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kStorageCheck, kGoTo,
             kNameEntry, 0u);
      break;
    case kReport:
      Report(g, self);
      break;
    case kNothing:
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

// Update needs both flags at 1 to start the fade-in. The message clock is not touched here;
// Confirmed resets it when it is needed.
u32 StorageCheckEnter(Env& g, Guest<StorageCheckScreen> self) {
  CheckScreenRefreshAll(g, self);
  State(g[self]) = kCheckAgain;
  g[kStorageScreenShown] = 1;
  g[kStorageFadePending] = 1;
  return self.address;
}

// The rules run in order on the stored state and come before the dispatch, so the handler of a
// state they replace does not run.
void StorageCheckUpdate(Env& g, Guest<StorageCheckScreen> self) {
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
  const StorageCheckScreen s = g[self];
  const u32 changes = CheckScreenPollChanges(g, self);
  if (State(s) == kDevicePrompt && changes == 1) State(s) = kCheckAgain;
  if (State(s) != kConfirmedMessage && State(s) != kTimedMessage &&
      CheckScreenCountUsable(g, self) > 0) {
    State(s) = kDone;
  }
  // With no usable device, state 5 becomes 0 here and the handler for state 0 is looked up in this
  // same update.
  if (State(s) == kNoDevice && CheckScreenCountUsable(g, self) == 0) State(s) = kCheckAgain;
  if (Within(State(s), 11, 49) && CheckScreenCountUsable(g, self) != 0) State(s) = kDone;
  if (Within(State(s), 20, 49) && CheckScreenCountUsable(g, self) == 0) State(s) = kCheckAgain;
  const s8 state = State(s);
  // A state outside 0 to 100 skips the tables but still gets the clock and the fade; an unlisted
  // handler word ends the update before both.
  if (Within(state, 0, kDone) && !RunHandler(g, self, state)) return;
  g[kStorageMessageClock] = g[kStorageMessageClock] + ScreenFrameTime(g);
  if (g[kStorageFadePending] != 0 && g[kStorageScreenShown] != 0) {
    g.Call(sym::game::ScreenFadeStartMode10, kFadeIn, 0);
    g[kStorageFadePending] = 0;
  }
}

void StorageCheckDraw(Env& g, Guest<StorageCheckScreen> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0 || g[kStorageScreenShown] == 0) return;
  const StorageCheckScreen s = g[self];
  {
    // The inner block closes the frame with the colours and the rectangle before the prompt and
    // the panels are drawn.
    GuestFrame frame(g, self.address, CornerColours::kSize + WidgetRect::kSize);
    const Guest<CornerColours> colours{frame.Local(4 + CornerColours::kSize, CornerColours::kSize)};
    const u32 rect = frame.Local(4 + CornerColours::kSize + WidgetRect::kSize, WidgetRect::kSize);
    DrawScreenGradient(g, rect, colours);
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, s.panels().Address());
}

u8 StorageCheckRunPrompt(Env& g, Guest<StorageCheckScreen> self) {
  g.Call(sym::game::ScreenGetState, self.address);
  return g.Call(sym::game::StepPrompt, self.address);
}

u32 StorageCheckReleaseSlot8(Env& g, Guest<StorageCheckScreen>) {
  return g.Call(sym::game::TexSlotRelease, static_cast<s32>(kReleasedSlot));
}

// Device 0 counts here, unlike in DevicePrompt's search. A full or failing unit is present too, so
// this count can be above zero while the usable count is zero.
u8 CheckScreenCountPresent(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  u8 n = 0;
  for (u32 d = 0; d <= kLastDevice; ++d) {
    const u8 st = s.devices()[d].state();
    if (st != 0 && st != kDeviceAbsent) ++n;
  }
  return n;
}

u8 CheckScreenCountUsable(Env& g, Guest<StorageCheckScreen> self) {
  const StorageCheckScreen s = g[self];
  u8 n = 0;
  for (u32 d = 0; d <= kLastDevice; ++d) {
    if (s.devices()[d].state() == kDeviceUsable) ++n;
  }
  return n;
}

void EmptyRoutine124F0(Env&) {}

namespace {

// Each row gives the convention its routine is called by: Thiscall where the screen comes in as
// self, Cdecl for EmptyRoutine124F0, which takes nothing from the guest.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckEnter),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckUpdate),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckDraw),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckRunPrompt),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdG),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckReleaseSlot8),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenCountPresent),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenCountUsable),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine124F0),
};

}  // namespace
}  // namespace qv::game
