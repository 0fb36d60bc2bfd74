/*
 * Checks the menu's state, its window messages, its saving on close and the pause loop against a
 * fake window system, a captured log and a sleep function that returns at once. The state under
 * test is global, so the fixtures reset it around each test. Pause loop tests run on a single
 * thread for the most part: OnFrame calls the recorded sleep, and the step given to that sleep
 * closes the menu or moves the focus, which ends the loop. Such steps are plain function pointers
 * and cannot capture, so they share data through globals and statics.
 */
#include "menu/menu.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "base/hooks/fast_forward.h"
#include "base/hooks/imgui_mutex.h"
#include "base/main_window.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "netplay/netplay.h"
#include "platform/process.h"
#include "platform/testing/fake_window_system.h"
#include "runtime/kernel/clock.h"

namespace qv::menu::menu_test {
namespace {

using app::testing::FakeWindowSystem;
using app::testing::LogCapture;

// Set in lparam when the key was already down before the message, which is how a held key's
// repeats are told from a first press.
constexpr int64_t kRepeat = platform::kKeyWasDownBit;

// Base of all the tests here. The fake window system is a member, so it exists before SetUp
// creates the window and outlives TearDown.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    ResetForTest();
    input::ResetKeyboardForTest();
    netplay::SetPlayingForTest(false);
    clock::SetSpeed(1);
    clock::SetPaused(false);
    window_ = windows_.CreateWindow({.title = "main"});
  }
  void TearDown() override {
    ResetForTest();
    netplay::SetPlayingForTest(false);
    // SoundMuted calls whatever function is stored here, so a test that installs its own must not
    // leave it behind.
    hooks::FastForwardRunning.store([] { return false; });
  }

  // Presets the result to -1, a value the handler does not write itself, so a test can see whether
  // an unconsumed message left it alone.
  bool Send(uint32_t message, uint64_t wparam, int64_t lparam, int64_t* result) {
    *result = -1;
    return HandleWindowMessage(window_, message, wparam, lparam, result);
  }

  FakeWindowSystem windows_;
  platform::Window* window_ = nullptr;
  LogCapture log_{1};
};

TEST_F(MenuTest, StartsClosedInFrontAndJustOpened) {
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(app::WindowFocused());
  EXPECT_FALSE(GameWaiting());
  // True without any Open, since the state starts that way; the first take clears it and the
  // second finds it false.
  EXPECT_TRUE(TakeJustOpened());
  EXPECT_FALSE(TakeJustOpened());
}

// One message per row, each from a fresh state. Besides the return value and the result, a row
// checks that the menu is as open afterwards as it was before, so messages that toggle it on
// purpose have tests of their own.
TEST_F(MenuTest, MessageRows) {
  struct Row {
    const char* what;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    bool open;
    bool handled;
    int64_t result;
  };
  // The rows with -1 are messages that must reach the default handling. The "key menu" row adds
  // 0x5 to the command to show that the low four bits are ignored, and "cursor open" shows that an
  // open menu leaves the cursor to the system.
  const Row rows[] = {
      {"create", platform::kWmCreate, 0, 0, false, false, -1},
      {"activate", platform::kWmActivate, platform::kWaActive, 0, false, false, -1},
      {"raw input", platform::kWmInput, 0, 0, false, false, -1},
      {"wheel", platform::kWmMouseWheel, uint64_t{120} << 16, 0, false, false, -1},
      {"left button", platform::kWmLButtonDown, 0, 0, false, false, -1},
      {"right button", platform::kWmRButtonDown, 0, 0, false, false, -1},
      {"middle button", platform::kWmMButtonDown, 0, 0, false, false, -1},
      {"x button", platform::kWmXButtonDown, uint64_t{platform::kXButton2} << 16, 0, false, false,
       -1},
      {"other key", platform::kWmKeyDown, 0x41, 0, false, false, -1},
      {"esc closed", platform::kWmKeyDown, platform::kVkEscape, 0, false, false, -1},
      {"esc open repeat", platform::kWmKeyDown, platform::kVkEscape, kRepeat, true, true, 0},
      {"f10 repeat", platform::kWmSysKeyDown, platform::kVkF10, kRepeat, false, true, 0},
      {"f10 up", platform::kWmSysKeyUp, platform::kVkF10, 0, false, true, 0},
      {"other sys key up", platform::kWmSysKeyUp, 0x41, 0, false, false, -1},
      {"key menu", platform::kWmSysCommand, platform::kScKeyMenu | 0x5, 0, false, true, 0},
      {"key menu with mouse", platform::kWmSysCommand, platform::kScKeyMenu, 7, false, false, -1},
      {"other command", platform::kWmSysCommand, 0xF060, 0, false, false, -1},
      {"cursor open", platform::kWmSetCursor, 0, platform::kHtClient, true, false, -1},
      {"cursor on frame", platform::kWmSetCursor, 0, 2, false, false, -1},
      {"anything else", platform::kWmClose, 0, 0, false, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The "open" rows would otherwise leave the menu open for the rows after them.
    ResetForTest();
    if (row.open) Open();
    int64_t result = 0;
    EXPECT_EQ(Send(row.message, row.wparam, row.lparam, &result), row.handled);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(IsOpen(), row.open);
  }
}

// Consuming the message matters as much as hiding the cursor: the second half passes the same
// message to the default handling and sees the cursor come back.
TEST_F(MenuTest, CursorOverTheClientIsHiddenWhileTheMenuIsClosed) {
  int64_t result = 0;
  EXPECT_TRUE(Send(platform::kWmSetCursor, 0, platform::kHtClient, &result));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(windows_.cursor_hidden);
  // Left unhandled, the default handling shows it again.
  windows_.DefWindowProc(window_, platform::kWmSetCursor, 0, platform::kHtClient);
  EXPECT_FALSE(windows_.cursor_hidden);
}

TEST_F(MenuTest, F10HeldOpensOnceAndItsSecondPressCloses) {
  int64_t result = 0;
  EXPECT_TRUE(Send(platform::kWmSysKeyDown, platform::kVkF10, 0, &result));
  // Repeats are consumed as well, but toggle nothing: had each one toggled, three of them would
  // have left the menu closed.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Send(platform::kWmSysKeyDown, platform::kVkF10, kRepeat, &result));
  EXPECT_TRUE(Send(platform::kWmSysKeyUp, platform::kVkF10, kRepeat, &result));
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(log_.Count("menu: open"), 1u);
  EXPECT_TRUE(Send(platform::kWmSysKeyDown, platform::kVkF10, 0, &result));
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(log_.Count("menu: closed"), 1u);
}

TEST_F(MenuTest, EscClosesOnlyWithoutAPopup) {
  // EscapeClosesMenu locks the same mutex on this thread, which works because it is recursive.
  std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(640, 480);
  // Keeps ImGui from writing its layout file into the working directory.
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Builds the font atlas, which NewFrame needs when no renderer has done it.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  ImGui::NewFrame();
  ImGui::OpenPopup("Quit?");

  Open();
  int64_t result = -1;
  // Consumed with result 0 although the menu stays open: the key belongs to the popup and must not
  // go on to the default handling.
  EXPECT_TRUE(Send(platform::kWmKeyDown, platform::kVkEscape, 0, &result));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IsOpen());

  ImGui::EndFrame();
  ImGui::NewFrame();  // the popup was not drawn: it is gone
  EXPECT_TRUE(Send(platform::kWmKeyDown, platform::kVkEscape, 0, &result));
  EXPECT_FALSE(IsOpen());
  ImGui::EndFrame();
  ImGui::DestroyContext(context);
}

// The second Open and the second Close return early, so each line appears once, and a close with
// no changed setting writes no save line.
TEST_F(MenuTest, OpenAndCloseLinesAndTheirInputReset) {
  windows_.keys_down[0x41] = true;
  input::LatchKeyDown(0x42);
  Open();
  Open();
  EXPECT_EQ(log_.Count("menu: open"), 1u);
  EXPECT_TRUE(TakeJustOpened());
  Close();
  Close();
  EXPECT_EQ(log_.Count("menu: closed"), 1u);
  EXPECT_FALSE(log_.Has("menu: settings saved"));
}

// A key that was down during the open and close must read as idle until it has been seen released.
// The read in the middle, with the key up, is what lets the keyboard notice the release; only the
// press after it moves the stick.
TEST_F(MenuTest, AKeyHeldThroughAnOpenWaitsForItsRelease) {
  app::SetMainWindow(window_);
  windows_.foreground = window_;
  windows_.keys_down[0x57] = true;  // W: forward
  Open();
  Close();
  input::PadState pad;
  input::KeyboardPad(0, &pad);
  EXPECT_EQ(pad.left_y, 0);
  windows_.keys_down[0x57] = false;
  input::KeyboardPad(0, &pad);
  windows_.keys_down[0x57] = true;
  input::KeyboardPad(0, &pad);
  EXPECT_EQ(pad.left_y, 32767);
  app::SetMainWindow(nullptr);
}

// Points the program's folder at an empty temporary one, so that a test can tell a save from its
// absence by whether anything appears there.
class MenuSaveTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's folders; a
    // folder left by an earlier process with the same id is emptied first.
    folder_ = std::filesystem::temp_directory_path() /
              ("qv_menu_" + std::to_string(platform::CurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    app::SetExeFolderForTest(folder_);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the program lets go of the folder before it is
    // deleted.
    app::SetExeFolderForTest({});
    std::filesystem::remove_all(folder_);
    MenuTest::TearDown();
  }
  bool AnyFile() const { return !std::filesystem::is_empty(folder_); }

  std::filesystem::path folder_;
};

TEST_F(MenuSaveTest, CloseWithoutAChangeWritesNothing) {
  Open();
  Close();
  EXPECT_FALSE(AnyFile());
  EXPECT_TRUE(log_.Has("menu: closed"));
  EXPECT_FALSE(log_.Has("menu: settings saved"));
}

TEST_F(MenuSaveTest, CloseAfterAChangeSavesAndAppliesTheLogLevel) {
  // Changing the record alone does not touch the logger; the level takes effect when Close saves.
  settings::Get().log_level = 0;
  Open();
  MarkSettingsChanged();
  Close();
  EXPECT_TRUE(AnyFile());
  const std::string text = log_.Text();
  // Checks the order of the two lines. If the save line were missing, find would return npos, the
  // largest value, and the comparison would fail too.
  EXPECT_LT(text.find("menu: settings saved"), text.find("menu: closed"));
  // Level 0 keeps only errors and the lines written always.
  log::Write(log::Severity::kInfo, "an info line");
  EXPECT_FALSE(log_.Has("an info line"));
}

TEST_F(MenuSaveTest, AFailedSaveStillClosesAndLogs) {
  app::SetExeFolderForTest(folder_ / "missing" / "deeper");
  // A plain file takes the name of the parent folder, so "deeper" cannot be created beneath it and
  // the save has to fail. The temporary stream closes the file at the end of the statement.
  std::ofstream(folder_ / "missing") << "a file where a folder should be";
  Open();
  MarkSettingsChanged();
  Close();
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(log_.Has("menu: settings saved"));
  EXPECT_TRUE(log_.Has("menu: closed"));
}

// The pause loop's sleeps, recorded; each runs the step the test gives it.
std::vector<uint32_t> g_sleeps;
// Receives the number of the current sleep, counted from 1, because RecordSleep adds the entry
// before it calls this.
void (*g_during_sleep)(size_t pass) = nullptr;
int g_redraws = 0;
// Does not wait at all, so the loop spins at full speed and the step has to end the pause, or
// OnFrame would not return.
void RecordSleep(uint32_t ms) {
  g_sleeps.push_back(ms);
  if (g_during_sleep != nullptr) g_during_sleep(g_sleeps.size());
}
// Runs inside the loop, so it can check that the game counts as waiting and the clock stands still
// whenever the picture is drawn again.
void CountRedraw() {
  ++g_redraws;
  EXPECT_TRUE(GameWaiting());
  EXPECT_TRUE(clock::IsPaused());
}

class PauseLoopTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_sleeps.clear();
    g_redraws = 0;
    g_during_sleep = nullptr;
    // Has to come after the base SetUp, whose ResetForTest puts the host's sleep back.
    SetSleepForTest(&RecordSleep);
  }
};

TEST_F(PauseLoopTest, NothingToWaitForReturnsAtOnce) {
  OnFrame(&CountRedraw);
  EXPECT_EQ(g_redraws, 0);
  EXPECT_FALSE(log_.Has("pause: "));
}

// The join makes the close complete before the sleep returns, so the loop's next check sees it.
// Each pass redraws and then sleeps, so closing in the third sleep gives three redraws and three
// sleeps of 8 ms.
TEST_F(PauseLoopTest, MenuClosedFromAnotherThreadEndsTheLoop) {
  clock::SetSpeed(3);
  Open();
  g_during_sleep = [](size_t pass) {
    if (pass == 3) std::thread([] { Close(); }).join();
  };
  OnFrame(&CountRedraw);
  EXPECT_EQ(g_redraws, 3);
  EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{8, 8, 8}));
  // The loop set the speed to 1 and leaves it there, so the 3 from before the pause is gone.
  EXPECT_EQ(clock::Speed(), 1u);
  EXPECT_FALSE(clock::IsPaused());
  EXPECT_FALSE(GameWaiting());
  EXPECT_TRUE(log_.Has("pause: the game waits (menu)"));
  // One start line and one end line.
  EXPECT_EQ(log_.Count("pause: "), 2u);
}

// With nothing to draw, the loop still sleeps and still ends when the menu closes.
TEST_F(PauseLoopTest, AMissingRedrawStillWaits) {
  Open();
  g_during_sleep = [](size_t) { Close(); };
  OnFrame(nullptr);
  EXPECT_EQ(g_sleeps.size(), 1u);
  EXPECT_FALSE(GameWaiting());
}

// Each of the six rounds is a full pause with one redraw. The first four log a start and an end
// line, eight in all; the last two are silent.
TEST_F(PauseLoopTest, PauseLinesOnlyForTheFirstFourPauses) {
  g_during_sleep = [](size_t) { Close(); };
  for (int i = 0; i < 6; ++i) {
    Open();
    OnFrame(&CountRedraw);
  }
  EXPECT_EQ(g_redraws, 6);
  EXPECT_EQ(log_.Count("pause: the game waits (menu)"), 4u);
  EXPECT_EQ(log_.Count("pause: "), 8u);
}

// The menu stays closed, so the focus alone holds the loop. The window returns during the second
// sleep, which is why both entries are still the longer background sleep.
TEST_F(PauseLoopTest, BackgroundPauseHoldsUntilTheWindowIsBack) {
  settings::Get().window_pause_unfocused = true;
  OnFocusChange(false);
  EXPECT_TRUE(log_.Has("window: in the background"));
  g_during_sleep = [](size_t pass) {
    if (pass == 2) OnFocusChange(true);
  };
  OnFrame(&CountRedraw);
  EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{50, 50}));
  EXPECT_TRUE(log_.Has("pause: the game waits (in the background)"));
  EXPECT_TRUE(log_.Has("window: back in front"));
  EXPECT_FALSE(GameWaiting());
}

// An online game lifts only the background pause: the same state that returns at once with the
// menu closed waits as soon as it opens.
TEST_F(PauseLoopTest, AnOnlineGameNeverPausesInTheBackgroundButTheMenuStillHolds) {
  settings::Get().window_pause_unfocused = true;
  netplay::SetPlayingForTest(true);
  OnFocusChange(false);
  EXPECT_FALSE(GameShouldPause());
  OnFrame(&CountRedraw);
  EXPECT_EQ(g_redraws, 0);
  Open();
  EXPECT_TRUE(GameShouldPause());
  g_during_sleep = [](size_t) { Close(); };
  OnFrame(&CountRedraw);
  EXPECT_EQ(g_redraws, 1);
}

// Read by the function stored in FastForwardRunning, which cannot capture the row.
bool g_fast_forward = false;

TEST_F(MenuTest, SoundMutedAndGameShouldPause) {
  struct Row {
    bool waiting_menu;  // the menu open: GameShouldPause; inside the loop: waiting
    bool fast_forward;
    bool pause_unfocused;
    bool mute_unfocused;
    bool in_front;
    bool should_pause;
    bool muted;
  };
  // The rows start with nothing set and then try each cause alone. The third has both unfocused
  // settings on with the window in front, where they must have no effect; the last sets everything
  // at once.
  const Row rows[] = {
      {false, false, false, false, true, false, false},
      {false, true, false, false, true, false, true},
      {false, false, true, true, true, false, false},
      {false, false, true, false, false, true, false},
      {false, false, false, true, false, false, true},
      {false, false, false, false, false, false, false},
      {true, false, false, false, true, true, true},
      {true, true, true, true, false, true, true},
  };
  hooks::FastForwardRunning.store([] { return g_fast_forward; });
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.waiting_menu << row.fast_forward << row.pause_unfocused
                                      << row.mute_unfocused << row.in_front);
    // Puts the window back in front, so that OnFocusChange(false) counts as a change in each row,
    // and removes the sleep function of a row before.
    ResetForTest();
    settings::Get().window_pause_unfocused = row.pause_unfocused;
    settings::Get().window_mute_unfocused = row.mute_unfocused;
    g_fast_forward = row.fast_forward;
    OnFocusChange(row.in_front);
    if (row.waiting_menu) Open();
    EXPECT_EQ(GameShouldPause(), row.should_pause);
    // These rows ask from outside the loop. That is why the row that should pause in the
    // background still expects sound: muting follows the waiting state, which OnFrame sets, and
    // not the wish to pause.
    if (!row.waiting_menu) {
      EXPECT_EQ(SoundMuted(), row.muted);
      continue;
    }
    // Static, so that the lambda without captures can write to it; cleared per row, so that an
    // earlier row's answer does not count.
    static bool muted_inside;
    muted_inside = false;
    SetSleepForTest([](uint32_t) {
      muted_inside = SoundMuted();
      Close();
      // Closing the menu is not enough for the last row, where the background pause would keep the
      // loop going until the window is back in front.
      OnFocusChange(true);
    });
    OnFrame([] {});
    EXPECT_EQ(muted_inside, row.muted);
  }
}

// A focus change is logged only while a setting makes it matter, and the defaults have none that
// does. Once background input is off, the first loss of focus logs a line and the repeated one
// adds nothing.
TEST_F(MenuTest, FocusChangeWithHarmlessSettingsLogsNothing) {
  OnFocusChange(false);
  OnFocusChange(true);
  EXPECT_FALSE(log_.Has("window: "));
  settings::Get().window_background_input = false;
  OnFocusChange(false);
  OnFocusChange(false);
  EXPECT_EQ(log_.Count("window: in the background"), 1u);
  EXPECT_FALSE(app::WindowFocused());
}

}  // namespace
}  // namespace qv::menu::menu_test
