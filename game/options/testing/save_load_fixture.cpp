/*
 * Runs the game's save and load screen frame by frame against scripted storage, prompts and
 * drawing. SetUp plants a screen record, its texts and its state tables, and fakes what the screen
 * calls; the fakes write what they were asked to do into calls, or into help for the help items. A
 * test links states to handlers with Pair, describes devices with Device, advances with Frame and
 * collects the log with Take. Results of reading, writing and preparing come from fixture fields,
 * so a test can make any of these fail.
 */
#include "game/options/testing/save_load_fixture.h"

#include <algorithm>
#include <array>
#include <utility>

#include <gtest/gtest.h>

#include "game/frontend/front_end_controller.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::testing {
namespace {

// The handlers in the order the screen's tables list them.
constexpr std::array<std::string_view, kSaveLoadHandlers> kHandlers = {
    "leave",
    "leave after a prompt",
    "acknowledge 100",
    "acknowledge 98",
    "mark slot empty",
    "acknowledge 45 a",
    "acknowledge 45 b",
    "acknowledge 45 c",
    "save result",
    "load",
    "load result",
    "save",
    "start operation",
    "overwrite answer",
    "confirm slot",
    "check slot",
    "slot list",
    "slide out",
    "slide in",
    "acknowledge 40",
    "acknowledge 5 a",
    "acknowledge 5 b",
    "pause 40",
    "go 22",
    "go 30",
    "go 5",
    "new slot",
    "acknowledge 15 a",
    "acknowledge 15 b",
    "acknowledge 15 clearing a",
    "acknowledge 15 clearing b",
    "read device",
    "prepare device",
    "time-out",
    "device check",
    "device list",
    "back question",
    "start list",
    "acknowledge with choices",
    "idle",
};
// Handler i gets the label kLabelBase + i, so labels are distinct and never 0.
constexpr u32 kLabelBase = 0x1E0000;
// Idle must stay the last name in the list for this to hold.
constexpr u8 kIdleIndex = kSaveLoadHandlers - 1;

struct Text {
  u32 at;
  std::string_view text;
};
// Each text is short and unlike the others, so a log line shows which one the screen chose. The
// entries with %s leave room for a name to be filled in.
const Text kTexts[] = {
    {kNoDeviceQuestion, "no device?"},
    {kNoDeviceLine1, "line 1"},
    {kNoDeviceLine2, "line 2"},
    {kSaveDeviceFormatUnnamed, "save gone"},
    {kSaveDeviceFormatNamed, "save gone: %s"},
    {kLoadDeviceFormatUnnamed, "load gone"},
    {kLoadDeviceFormatNamed, "load gone: %s"},
    {kAcknowledgeText, "ok"},
    {kSaveFailedText, "save failed"},
    {kSavedText, "saved"},
    {kLoadFailedText, "load failed"},
    {kLoadedText, "loaded"},
    {kSavingText, "saving"},
    {kLoadingText, "loading"},
    {kOverwriteQuestion, "overwrite?"},
    {kNoSpaceHardDiskText, "no space on the disk"},
    {kNoSpaceUnitText, "no space on the unit"},
    {kSaveQuestion, "save?"},
    {kLoadQuestionFormat, "load %s?"},
    {kEmptySlotMessage, "empty slot"},
    {kUnreadableSlotFormat, "unreadable %s"},
    {kPreparingText, "preparing"},
    {kNothingToLoadText, "nothing to load"},
    {kTimedOutText, "timed out"},
    {kUnusableDeviceText, "unusable"},
    {kMountFailedHardDiskText, "disk mount failed"},
    {kMountFailedUnitText, "unit mount failed"},
    {kFormatQuestion, "format?"},
    {kFullHardDiskText, "disk full"},
    {kFullUnitText, "unit full"},
};

}  // namespace

struct SaveLoadFixture::Fakes {
  FakeSet set;
};

// Defaulted here, where Fakes is a complete type.
SaveLoadFixture::SaveLoadFixture() = default;
SaveLoadFixture::~SaveLoadFixture() = default;

void SaveLoadFixture::SetUp() {
  GameFixture::SetUp();
  screen = PlantRecord<DeviceScreen>();
  Base().state() = 1;
  // 0xFF stands for no prompt in the count and for no answer in the result, so the screen starts
  // with neither.
  Base().prompt_count() = 0xFF;
  Base().prompt_result() = 0xFF;
  for (const Text& t : kTexts) PlantTextAt(t.at, t.text);
  env()[kSlotSlideStep] = 0.25f;
  env()[kSlotSlideLowerBound] = -0.5f;
  env()[kSlotSlideUpperBound] = 0.05f;
  // Both tables get the same label at the same index, so handler i is found under number i in
  // either.
  for (u32 i = 0; i < kSaveLoadHandlers; ++i) {
    env().Store<u32>(kSaveLoadHandlerLabels + 4 * i, kLabelBase + i);
    env().Store<u32>(kSaveLoadHandlerTable + 4 * i, kLabelBase + i);
  }
  // All states from 0 to 100 start out idle; a test then pairs just the ones it needs, and a move
  // to any other state does nothing of its own.
  for (u32 state = 0; state <= 100; ++state)
    env().Store<u8>(kSaveLoadStateCases + state, kIdleIndex);
  const Shell shell = env()[CurrentShell(env())];
  // Equal times mean that nothing has elapsed before the first Frame.
  shell.frame_time() = now;
  shell.previous_frame_time() = now;

  fakes_ = std::make_unique<Fakes>();
  FakeBatch batch(*this);
  FakeSet& f = fakes_->set;
  // Address 0 is written as "0" instead of being read, so a line left out of a prompt still shows
  // in the log.
  const auto text = [this](u32 at) {
    return at == 0 ? std::string("0") : ReadGuestCString(mem, at, 300);
  };
  const auto log = [this](std::string line) {
    calls.push_back(std::move(line));
    return 0u;
  };
  f.At<void(u32, u32, u32, u32, u32), Convention::kThiscall>(
      sym::game::BuildQuitMenuLabels.address,
      [this, text, log](u32 self, u32 kind, u32 title, u32, u32) {
        const FrontEndScreen s = env()[Guest<FrontEndScreen>{self}];
        // The fake leaves the prompt as opened: its kind stored and the previous answer wiped, so
        // an old answer cannot be taken for a new one.
        s.prompt_count() = static_cast<u8>(kind);
        s.prompt_result() = 0xFF;
        // Kind 0xFF closes the prompt, so its title is not read.
        log(static_cast<u8>(kind) == 0xFF ? std::string("prompt -1")
                                          : "prompt " + std::to_string(kind) + " " + text(title));
      });
  f.At<void(u32, u32, u32, u32), Convention::kThiscall>(
      sym::game::SetMenuItemLabels.address, [text, log](u32, u32 a, u32 b, u32 c) {
        log("lines " + text(a) + " | " + text(b) + " | " + text(c));
      });
  // As the prompt's own update: the answer while a prompt is open, whose presses it takes.
  f.At<u8(u32), Convention::kThiscall>(sym::game::StepPrompt.address, [this](u32) {
    // An answer is given once. Any further step in the same frame, or a frame without an answer,
    // yields 0xFF.
    const u8 result = answer_.value_or(0xFF);
    answer_.reset();
    Base().prompt_result() = result;
    // Kinds 0 to 3 count as an open prompt. Clearing the buttons keeps the press that answered it
    // from also acting on the screen behind.
    if (Base().prompt_count() <= 3) env()[CurrentShell(env())].buttons() = 0;
    return result;
  });
  f.At(sym::game::FrontEndPlaceItems, [this](u32, u32 i, u32 j) {
    // Kept apart from calls, so tests of the main sequence need not list the help items.
    help.push_back("help " + std::to_string(i) + " " + std::to_string(j));
  });
  f.At<void(u32, u32), Convention::kThiscall>(sym::game::ClearFlagBit.address, [this](u32, u32 i) {
    help.push_back("hide " + std::to_string(i));
  });
  f.At<u8(u32), Convention::kThiscall>(sym::game::StoragePollChanges.address, [this, log](u32) {
    log("poll");
    // The hook runs inside the poll, so a test can change the devices at the very moment the
    // screen looks for changes.
    if (on_poll) on_poll();
    return u8{1};
  });
  f.At<u8(u32), Convention::kThiscall>(sym::game::StorageRefreshAll.address, [this, log](u32) {
    log("refresh");
    if (on_refresh) on_refresh();
    return u8{1};
  });
  f.At<u8(u32, u8), Convention::kThiscall>(sym::game::StorageLoadDeviceSaves.address,
                                           [this, log](u32, u8 d) {
                                             log("read " + std::to_string(d));
                                             return read_result;
                                           });
  f.At<u8(u32, u8, u8, u32), Convention::kThiscall>(
      sym::game::StorageWriteSave.address, [this, log](u32, u8 d, u8 s, u32 data) {
        log("write " + std::to_string(d) + " " + std::to_string(s) + " +" +
            std::to_string(data - screen.address));
        // The bytes are copied during the write, so the test sees what was saved even if the
        // screen's record changes later. The log gives the data's place as an offset into the
        // screen.
        written.assign(mem + data, mem + data + ShellState::kSize);
        return write_result;
      });
  f.At<u8(u32, u8), Convention::kThiscall>(sym::game::PrepareDevice.address,
                                           [this, log](u32, u8 d) {
                                             log("prepare " + std::to_string(d));
                                             return prepare_result;
                                           });
  f.At<u8(u32, u8), Convention::kThiscall>(sym::game::CreateNewSaveRecord.address,
                                           [log](u32, u8 d) {
                                             log("new record " + std::to_string(d));
                                             return u8{1};
                                           });
  f.At<u32(u32, u32, u32, u32, u32), Convention::kThiscall>(
      sym::game::PostFrontEndRequest.address, [log](u32 at, u32 a, u32 b, u32 c, u32 d) {
        // The request must go to the one front-end controller; its address is checked here and
        // left out of the line.
        EXPECT_EQ(at, kFrontEndController.address);
        return log("request " + std::to_string(a) + " " + std::to_string(b) + " " +
                   std::to_string(c) + " " + std::to_string(d));
      });
  f.At<s32(s32, s32)>(sym::game::SetTransitionState.address, [log](s32 d, s32 l) {
    log("transition " + std::to_string(d) + " " + std::to_string(l));
    return l;
  });
  for (const auto& [entry, name] :
       {std::pair{sym::game::DrawDeviceGrid.address, "grid"},
        std::pair{sym::game::DrawCommonPrompt.address, "common"},
        std::pair{sym::game::DrawDeviceInfoBox.address, "info box"},
        std::pair{sym::game::DrawDeviceCursor.address, "cursor"},
        std::pair{sym::game::DrawBusyPicture.address, "busy"},
        std::pair{sym::game::DrawSaveSlotList.address, "slot list"},
        std::pair{sym::game::DrawPrompt.address, "prompt drawing"},
        std::pair{sym::game::BuildDeviceScreenLayout.address, "layout"}}) {
    // Each fake gets its own copy of the name, as it runs long after this loop has ended.
    const std::string n = name;
    f.At<void(u32), Convention::kThiscall>(entry, [this, log, n](u32 self) {
      EXPECT_EQ(self, screen.address) << n;
      log(n);
    });
  }
  f.At<void(u32), Convention::kThiscall>(sym::game::FrontEndDrawPanels.address, [this, log](u32 p) {
    // Panels are objects inside the screen, so the offset tells which was drawn.
    log("panels +" + std::to_string(p - screen.address));
  });
}

void SaveLoadFixture::TearDown() {
  fakes_.reset();
  GameFixture::TearDown();
}

ShellState SaveLoadFixture::Progress() {
  return env()[CurrentShell(env())].state();
}

// Sends one state to the named handler: Pair(40, "slot list") stores 16, that name's position
// counted from 0. An unknown name fails the test and leaves the table alone.
void SaveLoadFixture::Pair(u8 state, std::string_view handler) {
  const auto at = std::find(kHandlers.begin(), kHandlers.end(), handler);
  ASSERT_NE(at, kHandlers.end()) << handler;
  env().Store<u8>(kSaveLoadStateCases + state, static_cast<u8>(at - kHandlers.begin()));
}

void SaveLoadFixture::Device(u32 d, u8 kind, std::string_view name, u32 free_space) {
  const StorageDevice e = S().devices()[d];
  e.state() = kind;
  // The whole field is written, zeros after the name, so a shorter name leaves nothing of a longer
  // one. The name must be shorter than the field to end in a zero.
  for (u32 i = 0; i < StorageDevice::kNameSize; ++i) {
    e.name()[i] = i < name.size() ? name[i] : char{0};
  }
  e.free_blocks() = free_space;
}

void SaveLoadFixture::Frame(u32 ms, u32 pressed, std::optional<u8> answer) {
  const Shell shell = env()[CurrentShell(env())];
  // The old time becomes the previous one before the clock moves on, so the update sees exactly ms
  // elapsed: from 1000, Frame(16) gives 1000 and 1016.
  shell.previous_frame_time() = now;
  now += ms;
  shell.frame_time() = now;
  shell.buttons() = pressed;
  // Replaced on every frame, so an answer no prompt took does not carry over into the next.
  answer_ = answer;
  CallThiscall<void>(sym::game::SaveLoadUpdate.address, screen.address);
}

// Hands over the calls since the last Take and leaves the log empty. The help lines are dropped
// without being returned, so a test that wants them must read help first.
std::vector<std::string> SaveLoadFixture::Take() {
  std::vector<std::string> out;
  out.swap(calls);
  help.clear();
  return out;
}

}  // namespace qv::game::testing
