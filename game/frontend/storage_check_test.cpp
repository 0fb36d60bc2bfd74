// The storage check screen: a usable disk at entry, one device present, the failing unit
// that names the device prompt, an insertion under the prompt, the range rules, the timed
// message's 2,000 ms, the Dashboard's refused launch, the report tables, and the drawing.

#include "game/frontend/storage_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/image_data.h"
#include "game/frontend/testing/storage_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::storage_check_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// The handlers by their position in the routine's list.
enum : u8 {
  // These are the bytes stored in the state table. Byte n leads to handler word n, which SetUp
  // fills with kLabels[n].
  kFirst,
  kDevice,
  kDashboard,
  kThreeWay,
  kThreeConfirm,
  kTwoA,
  kTwoB,
  kConfirmed,
  kTimed,
  kCloseFirst,
  kDone,
  kReport,
  kNothing,
};
// Has to equal kHandlerLabels in the code under test, entry for entry: the routine knows a handler
// by its word, and an unlisted word ends the update early.
const u32 kLabels[] = {0xCE911, 0xCE75D, 0xCE2D4, 0xCE0BA, 0xCE22E, 0xCE29E, 0xCE8DE,
                       0xCE1D1, 0xCE12B, 0xCE0F0, 0xCE0A3, 0xCE388, 0xCE940};
const u32 kFirstLabels[] = {0xCE41C, 0xCE45F, 0xCE49F, 0xCE4E2, 0xCE522, 0xCE55F, 0xCE59A};
const u32 kSecondLabels[] = {0xCE5DA, 0xCE61D, 0xCE65D, 0xCE6A0, 0xCE6E0, 0xCE71D, 0xCE758};

// Builds the game's tables and texts in guest memory and replaces the routines the screen calls
// with fakes that write to one log. A test sets a state and an answer, runs Update and compares
// the log, so the order of the calls is checked along with their arguments.
class StorageCheckTest : public testing::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    screen = MakeRecord<StorageCheckScreen>();
    // StorageCheckDraw draws nothing while this is 0.
    S().base().state() = 1;
    // The states' handlers: the game's flow, and the report, the timed message and the
    // confirmation at states the range rules leave alone.
    const std::pair<u32, u8> cases[] = {
        {0, kFirst},         {8, kDevice},     {17, kDashboard}, {20, kTwoA},       {30, kThreeWay},
        {40, kThreeConfirm}, {32, kConfirmed}, {35, kTimed},     {37, kCloseFirst}, {100, kDone},
        {9, kReport},        {50, kTimed},     {60, kConfirmed}, {5, kTwoB}};
    // Fills the whole range first, so that a state without an entry in cases runs no handler; the
    // loop after it then overwrites the chosen ones.
    for (u32 s = 0; s <= 100; ++s) env().Store<u8>(kStorageStateCases + s, kNothing);
    for (const auto& [state, handler] : cases) env().Store<u8>(kStorageStateCases + state, handler);
    for (u32 i = 0; i < 13; ++i) env().Store<u32>(kStorageStateHandlers + 4 * i, kLabels[i]);
    // Index 6 is the seventh case, which shows nothing. The 51 bytes cover codes 10 to 60.
    for (u32 k = 0; k <= 50; ++k) {
      env().Store<u8>(kFirstReportCases + k, 6);
      env().Store<u8>(kSecondReportCases + k, 6);
    }
    // Offset 3 is code 13 and leads to the prompt titled A1; offset 50 in the second table is code
    // 60 and leads to B3.
    env().Store<u8>(kFirstReportCases + 3, 1);
    env().Store<u8>(kSecondReportCases + 50, 3);
    for (u32 i = 0; i < 7; ++i) {
      env().Store<u32>(kFirstReportHandlers + 4 * i, kFirstLabels[i]);
      env().Store<u32>(kSecondReportHandlers + 4 * i, kSecondLabels[i]);
    }
    const std::pair<u32, const char*> texts[] = {
        {kOneDeviceTitle, "ONE DEVICE"},
        {kUnitFullFormat, "FULL %c%c"},
        {kUnitFailingFormat, "FAIL %c%c"},
        {kStorageLabelContinue, "CONTINUE"},
        {kStorageLabelDashboard, "DASH"},
        {kStorageLabelRetry, "RETRY"},
        {kDefaultLabel2, "DEF2"},
        {kStorageConfirmTitle, "CONFIRM"},
        {kStorageConfirmedMessage, "DONE"},
        {kStorageTimedMessageA, "TIMED A"},
        {kStorageTimedMessageB, "TIMED B"},
        {kStorageTimedLabel, "OK"},
        {kNoDeviceTitle, "NO DEVICE"},
        {kReportTitleA1, "A1"},
        {kReportTitleB3, "B3"},
        {kReportLabelConfirmB, "LABEL B"},
    };
    for (const auto& [at, text] : texts) PlantTextAt(at, text);

    // The mode is printed as a signed byte, so the closing call with 0xFF reads as -1 in the log.
    Add<void(u32, u32, u32, u32, u32)>(
        sym::game::BuildQuitMenuLabels.address, [this](Env&, u32, u32 mode, u32 title, u32, u32) {
          log.push_back("Prompt:" + std::to_string(s32(s8(mode))) + "," + Name(title));
        });
    Add<void(u32, u32, u32, u32)>(
        sym::game::SetMenuItemLabels.address, [this](Env&, u32, u32 a, u32 b, u32 c) {
          log.push_back("Labels:" + Name(a) + "," + Name(b) + "," + Name(c));
        });
    Add<void(u32, u32, u32)>(
        sym::game::FrontEndPlaceItems.address, [this](Env&, u32 panels, u32 row, u32 colour) {
          EXPECT_EQ(panels, S().panels().Address());
          log.push_back("Row:" + std::to_string(row) + "," + std::to_string(colour));
        });
    Add<void(u32, u32)>(sym::game::ClearFlagBit.address, [this](Env&, u32, u32 row) {
      log.push_back("Clear:" + std::to_string(row));
    });
    Add<s32(s32, s32), kPlain>(sym::game::ScreenFadeStartMode10.address, [this](s32 ms, s32 level) {
      log.push_back("Fade:" + std::to_string(ms) + "," + std::to_string(level));
      return level;
    });
    // Stands for a refused launch by returning at all. It logs the state at the time of the call,
    // which shows that 100 was stored beforehand.
    Add<u32(u32, u32), Convention::kStdcall>(
        sym::game::SdkXLaunchNewImage.address, [this](Env& g, u32 path, u32 data) {
          std::string line = "Launch:" + std::to_string(path);
          for (u32 i = 0; i < 4; ++i) line += "," + std::to_string(g.Load<u32>(data + 4 * i));
          log.push_back(line + " state " + std::to_string(S().check_state()));
          return 2u;
        });
  }
  // The fakes are kept in storage_fakes so that they outlive this call and stay in place for the
  // test.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    storage_fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  // A zero address stands for no text and is printed as 0 instead of being read.
  std::string Name(u32 text) { return text == 0 ? "0" : Text(text); }
  StorageCheckScreen S() { return env()[screen]; }
  // Empties the log, so that a test's first check sees nothing from the entry itself.
  void Enter() {
    EXPECT_EQ(CallThiscall(sym::game::StorageCheckEnter.address, screen.address), screen.address);
    TakeLog();
  }
  void Update(u32 ms = 16) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::StorageCheckUpdate.address, screen.address);
  }
  s32 State() { return S().check_state(); }
  void SetState(s8 state) { S().check_state() = state; }
  // An item of -1 is stored as 255, the value for no answer yet.
  void Choose(s8 item) { S().base().prompt_result() = static_cast<u8>(item); }
  Guest<StorageCheckScreen> screen;
};

TEST_F(StorageCheckTest, StorageCheckUpdateWithAUsableDiskPassesOnInItsFirstUpdate) {
  storage->Unit(0, 10);
  Enter();
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(env()[kStorageScreenShown], 1u);
  EXPECT_EQ(env()[kStorageFadePending], 1u);
  // Nothing at all while a fade runs.
  fade_running = 1;
  Update();
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(TakeRequest().empty());
  EXPECT_EQ(env()[kStorageMessageClock], 0u);
  fade_running = 0;

  Update();
  EXPECT_EQ(State(), 100);
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{17, 1, 3, 0}));
  // The usable device sets state 100 before the dispatch, so the shown flag is still 1 and the
  // fade starts in the same update as the request.
  EXPECT_EQ(TakeLog(), "Fade:500,0");
  EXPECT_EQ(env()[kStorageFadePending], 0u);
  Update();
  // State 100 stays, so the same request comes again, while the cleared pending flag keeps the
  // fade from starting twice.
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{17, 1, 3, 0}));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(StorageCheckTest, StorageCheckUpdateWithOneDevicePresentPromptsWithTheFixedTitle) {
  // Too little room gives state 40. That counts as present but not usable, and as the sole device
  // present it gets the fixed title.
  storage->Unit(0, 5);
  Enter();
  EXPECT_EQ(S().devices()[0].state(), 40);
  Update();
  EXPECT_EQ(State(), 8);
  EXPECT_EQ(TakeLog(), "Fade:500,0");
  // The first update went from 0 to 8; it takes a second one to run the handler of state 8 and
  // build the prompt.
  Update();
  EXPECT_EQ(State(), 17);
  EXPECT_EQ(TakeLog(), "Prompt:3,ONE DEVICE Labels:CONTINUE,DASH,RETRY Row:0,0");

  // A usable unit inserted under the prompt ends the wait before the prompt's handler.
  storage->Insert(5);
  storage->Unit(5, 10);
  Update();
  EXPECT_EQ(State(), 100);
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{17, 1, 3, 0}));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(StorageCheckTest, StorageCheckUpdateNamesTheLowestFailingUnit) {
  storage->Unit(0, 5);
  // Devices 0, 3 and 6 are all present and not usable. Device 0 is outside the search and 3 is
  // lower than 6, so unit 3 is named: (3 - 1) / 2 is 1 for port 2, and (3 - 1) % 2 is 0 for slot
  // A.
  storage->Unit(3, 3);
  storage->Unit(6, 10).mount_status = 14;
  Enter();
  EXPECT_EQ(S().devices()[3].state(), 40);
  EXPECT_EQ(S().devices()[6].state(), 8);
  Update();
  Update();
  EXPECT_EQ(TakeLog(), "Fade:500,0 Prompt:3,FULL 2A Labels:CONTINUE,DASH,RETRY Row:0,0");
  // With no unit failing and not one device answering, the first unit's slot is named.
  for (u32 d = 0; d < 9; ++d) S().devices()[d].state() = 0;
  // The prompt is already up in state 17, so state 8 has to be set again to have it built anew.
  SetState(8);
  Update();
  EXPECT_EQ(TakeLog(), "Prompt:3,FAIL 1A Labels:CONTINUE,DASH,RETRY Row:0,0");
}

TEST_F(StorageCheckTest, StorageCheckUpdateRangeRules) {
  // Every state 20..49 without a usable device is 0 before a handler runs.
  for (s8 s = 20; s <= 49; ++s) {
    SetState(s);
    Update();
    // State 20, for example, becomes 0 by the range rule, and the first check then finds no usable
    // device and stores 8. Ending in 8 with an empty log shows that the state's own handler did
    // not run.
    EXPECT_EQ(State(), 8) << int{s};
  }
  EXPECT_EQ(TakeLog(), "");
  SetState(5);
  Update();
  EXPECT_EQ(State(), 8);
  // States 35 and 37 with a usable device pass by the range rule.
  S().devices()[2].state() = 1;
  for (const s8 s : {s8{35}, s8{37}}) {
    SetState(s);
    Update();
    EXPECT_EQ(State(), 100);
    EXPECT_EQ(TakeRequest(), (std::vector<s32>{17, 1, 3, 0}));
  }
  // States outside 0..100 run no handler.
  S().devices()[2].state() = 0;
  SetState(-3);
  Update();
  EXPECT_TRUE(TakeRequest().empty());
  EXPECT_EQ(State(), -3);
}

TEST_F(StorageCheckTest, StorageCheckUpdateTimedMessageWaitsTwoSecondsOfFrontEndTime) {
  // The confirmation (at state 60 here) starts the clock.
  SetState(60);
  Choose(0);
  env()[kStorageMessageClock] = 1234;
  // A frame time of 0 leaves the clock where the handler put it.
  Update(0);
  EXPECT_EQ(State(), 35);
  EXPECT_EQ(S().message_kind(), 255);
  EXPECT_EQ(TakeLog(), "Prompt:0,DONE");

  struct Case {
    u8 kind;
    const char* shown;
  };
  for (const Case& c : {Case{1, "Prompt:1,TIMED A Labels:OK,0,0"},
                        Case{0, "Prompt:1,TIMED B Labels:OK,0,0"}, Case{255, ""}}) {
    SCOPED_TRACE(c.kind);
    SetState(50);
    S().message_kind() = c.kind;
    env()[kStorageMessageClock] = 0;
    // The clock reaches 1999 after these two updates, one short of the limit.
    Update(1000);
    Update(999);
    EXPECT_EQ(TakeLog(), "");
    fade_running = 1;
    // These 500 ms must not count: an update during a fade returns before it adds to the clock.
    Update(500);
    fade_running = 0;
    // The handler runs before the frame time is added, so it still sees 1999. The clock then
    // becomes 2000, and the next update is the first to show the message.
    Update(1);
    EXPECT_EQ(State(), 50);
    Update(1);
    EXPECT_EQ(TakeLog(), c.shown);
    // Kind 255 shows nothing and keeps the state, even with the time up.
    EXPECT_EQ(State(), c.kind == 255 ? 50 : 37);
  }
}

TEST_F(StorageCheckTest, StorageCheckUpdateDashboardLaunchIsRefused) {
  SetState(17);
  Choose(1);
  Update();
  // The launch comes before the closing calls, and because it returns, the prompt is still closed
  // and its flag cleared.
  EXPECT_EQ(TakeLog(), "Launch:0,2,0,85,10 state 100 Prompt:-1,0 Clear:0");
  EXPECT_EQ(State(), 100);
  struct Case {
    s8 item;
    s32 state;
    const char* log;
  };
  // Items 0 and 2 differ in the state alone, and with no answer the prompt stays up untouched.
  for (const Case& c :
       {Case{0, 100, "Prompt:-1,0 Clear:0"}, Case{2, 0, "Prompt:-1,0 Clear:0"}, Case{-1, 17, ""}}) {
    SetState(17);
    Choose(c.item);
    Update();
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(TakeLog(), c.log);
  }
}

TEST_F(StorageCheckTest, StorageCheckUpdateReportTables) {
  S().second_report() = 5;
  S().first_report() = 5;
  SetState(9);
  Update();
  EXPECT_EQ(TakeLog(), "Prompt:2,NO DEVICE Labels:CONTINUE,DEF2,0");
  EXPECT_EQ(State(), 5);

  // Code 13 first shows A1 and stores state 20 and table 1. Code 60 then shows B3 and stores 40
  // and 0, and these are the values left at the end.
  S().first_report() = 13;
  S().second_report() = 60;
  SetState(9);
  Update();
  EXPECT_EQ(TakeLog(),
            "Prompt:2,A1 Labels:CONTINUE,DEF2,0 Prompt:3,B3 Labels:CONTINUE,LABEL B,DEF2");
  EXPECT_EQ(S().report_table(), 0);
  EXPECT_EQ(State(), 40);

  // Codes outside 10..60 and the tables' last cases show nothing.
  S().first_report() = 9;
  // 9 gives offset -1 and 61 gives 51, the nearest codes outside the tables on either side.
  S().second_report() = 61;
  SetState(9);
  Update();
  // 14 and 10 are within range, at offsets 4 and 0, but both bytes hold 6. The state is still 9
  // from before, as nothing was shown.
  S().first_report() = 14;
  S().second_report() = 10;
  Update();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(State(), 9);
}

TEST_F(StorageCheckTest, StorageCheckDrawAndTheSmallOperations) {
  std::vector<std::string> colours;
  Add<void(u32, u32, f32), kPlain>(sym::game::DrawWidgetGraphics.address,
                                   [&](Env& g, u32, u32 c, f32) {
                                     std::string line;
                                     // Four corners of four bytes each: the first two are white,
                                     // the last two 136, 196, 239, all with 255 as the fourth
                                     // byte.
                                     for (u32 i = 0; i < 16; ++i) {
                                       line += std::to_string(g.Load<u8>(c + i)) + " ";
                                     }
                                     colours.push_back(line);
                                   });
  Add<void(u32)>(sym::game::DrawPrompt.address, [this](Env&, u32) { log.push_back("Prompt"); });
  Add<void(u32)>(sym::game::FrontEndDrawPanels.address,
                 [this](Env&, u32) { log.push_back("Panels"); });
  // Each condition is tried alone: first the flag is 0 with the screen's state at 1, then the
  // state is 0 with the flag at 1.
  env()[kStorageScreenShown] = 0;
  CallThiscall<void>(sym::game::StorageCheckDraw.address, screen.address);
  env()[kStorageScreenShown] = 1;
  S().base().state() = 0;
  CallThiscall<void>(sym::game::StorageCheckDraw.address, screen.address);
  EXPECT_EQ(TakeLog(), "");
  S().base().state() = 1;
  CallThiscall<void>(sym::game::StorageCheckDraw.address, screen.address);
  EXPECT_EQ(TakeLog(), "Prompt Panels");
  EXPECT_EQ(colours, (std::vector<std::string>{
                         "255 255 255 255 255 255 255 255 136 196 239 255 136 196 239 255 "}));

  Add<u8(u32)>(sym::game::StepPrompt.address, [](Env&, u32) { return u8{2}; });
  EXPECT_EQ(CallThiscall<u8>(sym::game::StorageCheckRunPrompt.address, screen.address), 2);
  Add<u32(s32), kPlain>(sym::game::TexSlotRelease.address,
                        [](s32 slot) { return static_cast<u32>(slot) + 100; });
  // 8 + 100 shows both that slot 8 was passed and that the release routine's result is handed
  // back.
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckReleaseSlot8.address, screen.address), 108u);
  // The 0 and the two 5s (absent) drop out, which leaves six present; the two 1s are the usable
  // ones.
  const u8 states[] = {1, 5, 0, 40, 1, 2, 5, 8, 10};
  for (u32 d = 0; d < 9; ++d) S().devices()[d].state() = states[d];
  EXPECT_EQ(CallThiscall<u8>(sym::game::CheckScreenCountPresent.address, screen.address), 6);
  EXPECT_EQ(CallThiscall<u8>(sym::game::CheckScreenCountUsable.address, screen.address), 2);
  CallCdecl<void>(sym::game::EmptyRoutine124F0.address);
  // The empty routine gives no value, so a call to it has to leave the register eax as it was.
  EXPECT_TRUE(KeepsEax());
}

}  // namespace
}  // namespace qv::game::storage_check_test
