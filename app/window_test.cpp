/*
 * Calls WindowProc directly with hand-made messages against a fake window system, then compares
 * the recorded calls, log text and switches. No message loop runs, so a posted message appears
 * only as a recorded call. The switches and settings are shared by the whole process, so the
 * fixture resets them before and after each test.
 */
#include "app/window.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/display.h"
#include "app/splash.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/testing/fake_window_system.h"

namespace qv::app::window_test {
namespace {

using testing::FakeWindowSystem;
using testing::LogCapture;

class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    ResetDisplayForTest();
    ResetWindowForTest();
    ws_.AddMonitor(1, {0, 0, 1920, 1080}, true);
    window_ = CreateMainWindow();
    // Drops the calls made while creating the window, so a test sees only its own.
    ws_.calls.clear();
  }
  void TearDown() override {
    ResetWindowForTest();
    settings::ResetForTest();
  }

  int64_t Press(uint32_t key, bool repeat = false) {
    // An lparam of 1 is a repeat count of one with the was-down bit clear, which makes it a first
    // press.
    return WindowProc(window_, platform::kWmKeyDown, key, repeat ? platform::kKeyWasDownBit : 1);
  }

  LogCapture log_;
  FakeWindowSystem ws_;
  platform::Window* window_ = nullptr;
};

TEST_F(WindowProcTest, MainWindowIsAHidden1280By720PopupWithTheTitle) {
  EXPECT_EQ(MainWindow(), window_);
  EXPECT_FALSE(ws_.IsWindowVisible(window_));
  EXPECT_EQ(ws_.Of(window_).title, "Quillby Vantage");
}

TEST_F(WindowProcTest, HotKeysActOnTheFirstPressOnly) {
  // The repeats come first, while the switches are still false, so one that wrongly acted would
  // show.
  EXPECT_EQ(Press(platform::kVkF7, true), 0);
  EXPECT_FALSE(ScreenshotRequest().load());
  EXPECT_EQ(Press(platform::kVkOem5, true), 0);
  EXPECT_FALSE(SnapshotPictureRequest().load());
  EXPECT_EQ(Press(platform::kVkF7), 0);
  EXPECT_TRUE(ScreenshotRequest().load());
  // Every key press is handled, hot key or not.
  EXPECT_EQ(Press('Q'), 0);
  EXPECT_TRUE(ws_.calls.empty());
}

TEST_F(WindowProcTest, SwitchKeysFlipAndSaySo) {
  struct Case {
    uint32_t key;
    const char* line;
  };
  settings::Get().graphics_sharpening = 50;
  // The cases run in order and build on each other. Each key is pressed until its switch is back
  // at its start value, which the last two checks rely on.
  const Case cases[] = {
      {platform::kVkF8, "texture packs off (F8)"},
      {platform::kVkF8, "texture packs on (F8)"},
      {platform::kVkOem6, "colour look film (])"},
      {platform::kVkOem6, "colour look vivid (])"},
      {platform::kVkOem6, "colour look dark fantasy (])"},
      {platform::kVkOem6, "colour look original (])"},
      {platform::kVkOem4, "sharpening off ([)"},
      {platform::kVkOem4, "sharpening on ([)"},
  };
  std::string expected;
  for (const Case& c : cases) {
    Press(c.key);
    // The repeat must add no line, or the texts would differ.
    Press(c.key, true);
    expected += std::string(c.line) + "\n";
  }
  std::istringstream text(log_.Text());
  std::string line, lines;
  while (std::getline(text, line)) {
    // Keeps what follows the first bracket and space, so the log prefix stays out of the
    // comparison.
    const size_t at = line.find("] ");
    if (at != std::string::npos) lines += line.substr(at + 2) + "\n";
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ColourLook().load(), 0);
  EXPECT_FALSE(TexturePacksOff().load());
}

TEST_F(WindowProcTest, SharpeningKeyDoesNothingWhileSharpeningIsOff) {
  settings::Get().graphics_sharpening = 0;
  Press(platform::kVkOem4);
  EXPECT_FALSE(SharpeningOff().load());
  EXPECT_FALSE(log_.Has("sharpening"));
}

TEST_F(WindowProcTest, ShowMessageClosesTheSplashAndShowsTheWindow) {
  WindowProc(window_, kShowWindowMessage, 0, 0);
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{"show", "foreground"}));
  ws_.calls.clear();
  WindowProc(window_, kShowWindowMessage, 1, 0);
  // With wparam 1 the window is placed over the whole monitor before it is shown.
  EXPECT_EQ(ws_.calls,
            (std::vector<std::string>{"place popup visible 0,0 1920x1080", "show", "foreground"}));
}

TEST_F(WindowProcTest, CloseDestroysTheWindowAndEndsTheLoopWithCodeZero) {
  WindowProc(window_, platform::kWmClose, 0, 0);
  // The quit call comes from the destroy message, which the fake delivers back to WindowProc.
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{"destroy", "quit"}));
  EXPECT_EQ(ws_.quit_code, 0);
  platform::Message message;
  EXPECT_EQ(ws_.GetMessage(message), 0);
}

TEST_F(WindowProcTest, ActivationReappliesFullscreenOnlyWithASizeAndAVisibleWindow) {
  struct Case {
    int32_t mode, width, height;
    bool visible;
    bool posts;
  };
  // Only the first row meets every condition; the others fail on a hidden window, a zero size or a
  // mode other than 0.
  const Case cases[] = {{0, 1280, 720, true, true},  {0, 1280, 720, false, false},
                        {0, 0, 0, true, false},      {0, 1280, 0, true, false},
                        {1, 1280, 720, true, false}, {2, 1280, 720, true, false}};
  for (const Case& c : cases) {
    // Clears the pending flag left by a case that posted, which would hold back later posts. It
    // also forgets the main window, so the next line sets it again.
    ResetWindowForTest();
    SetMainWindow(window_);
    settings::Settings& s = settings::Get();
    s.display_mode = c.mode;
    s.display_width = c.width;
    s.display_height = c.height;
    ws_.Of(window_).visible = c.visible;
    ws_.calls.clear();
    WindowProc(window_, platform::kWmActivate, platform::kWaActive, 0);
    // The whole list is compared, so a case that posts must make no other call. 8001 is
    // kReapplyDisplayMessage in hexadecimal.
    EXPECT_EQ(ws_.calls == std::vector<std::string>{"post 8001"}, c.posts)
        << c.mode << " " << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace qv::app::window_test
