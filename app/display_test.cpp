/*
 * Runs the display code against a fake window system that records each call as text, so the tests
 * can compare the exact calls and their order. They cover placing the window in the three modes,
 * changing and restoring the screen's mode as the window loses and regains focus, finding a
 * monitor by name, and the size, aspect and scale rules. Settings, display state and window state
 * are global, so the fixture resets them before and after each test.
 */
#include "app/display.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/testing/fake_window_system.h"

namespace qv::app::display_test {
namespace {

using testing::FakeWindowSystem;
using testing::LogCapture;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    ResetDisplayForTest();
    ResetWindowForTest();
    ws_.AddMonitor(1, {0, 0, 2560, 1440}, true);
    window_ = ws_.CreateWindow({"main", &WindowProc, 0, 0, 1280, 720});
    SetMainWindow(window_);
    // Drops the calls made by the set-up, so a test sees only its own.
    ws_.calls.clear();
  }
  void TearDown() override {
    // Runs while the fake window system is still alive, since members are destroyed after
    // TearDown.
    ResetWindowForTest();
    ResetDisplayForTest();
    settings::ResetForTest();
  }

  // Mode 0 is fullscreen, 1 borderless and 2 windowed. A width or height of 0 means the desktop
  // size, and a refresh of 0 leaves the rate to the code.
  static void Use(int32_t mode, int32_t width, int32_t height, int32_t refresh = 0) {
    settings::Settings& s = settings::Get();
    s.display_mode = mode;
    s.display_width = width;
    s.display_height = height;
    s.display_refresh = refresh;
  }

  // For 1920x1080 the answer must be 144: the 240 Hz mode has 16 bits and the 165 Hz mode has
  // another height, so neither may win.
  void AddFullHdModes() {
    ws_.monitors[0].modes = {{2560, 1440, 32, 60},  {1920, 1080, 32, 60},  {1920, 1080, 32, 144},
                             {1920, 1080, 16, 240}, {1920, 1200, 32, 165}, {1280, 720, 32, 60}};
  }

  LogCapture log_;
  FakeWindowSystem ws_;
  platform::Window* window_ = nullptr;
};

TEST_F(DisplayTest, BorderlessCoversTheMonitorWithoutAModeChange) {
  Use(1, 0, 0);
  ApplyDisplayMode();
  EXPECT_EQ(ws_.calls, std::vector<std::string>{"place popup 0,0 2560x1440"});
  EXPECT_FALSE(DisplayChanged());
}

TEST_F(DisplayTest, FullscreenTakesTheHighest32BitRefreshOfTheSizeAndComesBackAfterAltTab) {
  AddFullHdModes();
  ws_.ShowWindow(window_, platform::ShowCommand::kShow);
  Use(0, 1920, 1080);
  ApplyDisplayMode();
  EXPECT_TRUE(DisplayChanged());
  EXPECT_TRUE(log_.Has("display: \\\\.\\DISPLAY1 1920x1080 at 144 Hz\n"));

  // Away: the desktop mode comes back and the window is minimised.
  ws_.calls.clear();
  WindowProc(window_, platform::kWmActivate, platform::kWaInactive, 0);
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{"restore mode \\\\.\\DISPLAY1", "minimize"}));
  EXPECT_FALSE(DisplayChanged());

  // Back: one re-apply is posted, however often the window is activated meanwhile.
  ws_.calls.clear();
  WindowProc(window_, platform::kWmActivate, platform::kWaActive, 0);
  WindowProc(window_, platform::kWmActivate, platform::kWaActive, 0);
  EXPECT_EQ(ws_.calls, std::vector<std::string>{"post 8001"});
  ws_.calls.clear();
  // Handles the posted message. No "restore mode" call comes first, because leaving the window
  // already put the desktop mode back and cleared the flag.
  ws_.DispatchMessage(ws_.queue.front());
  EXPECT_EQ(ws_.calls,
            (std::vector<std::string>{"restore window", "change \\\\.\\DISPLAY1 1920x1080@144",
                                      "place popup visible 0,0 2560x1440"}));
  EXPECT_TRUE(DisplayChanged());
}

TEST_F(DisplayTest, FullscreenAtTheDesktopsOwnSizeChangesNothing) {
  AddFullHdModes();
  Use(0, 2560, 1440);
  ApplyDisplayMode();
  EXPECT_EQ(ws_.calls, std::vector<std::string>{"place popup 0,0 2560x1440"});
  // A size of 0x0 resolves to the desktop's, so nothing differs here either.
  Use(0, 0, 0);
  ApplyDisplayMode();
  EXPECT_FALSE(DisplayChanged());
}

TEST_F(DisplayTest, ARefusedRefreshIsTriedOnceWithoutAndARefusedModeKeepsTheDesktop) {
  AddFullHdModes();
  // The fake now refuses the change that names a rate, so only the second try, with rate 0,
  // succeeds.
  ws_.refuse_refresh = true;
  Use(0, 1920, 1080, 144);
  ApplyDisplayMode();
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{"change \\\\.\\DISPLAY1 1920x1080@144",
                                                 "change \\\\.\\DISPLAY1 1920x1080@0",
                                                 "place popup 0,0 2560x1440"}));
  EXPECT_TRUE(DisplayChanged());
  EXPECT_TRUE(log_.Has("display: \\\\.\\DISPLAY1 1920x1080 at 144 Hz\n"));

  // The mode set above is still active, so this apply restores the desktop first. Then both tries
  // fail and the flag stays false.
  ws_.refuse_all = true;
  ws_.calls.clear();
  ApplyDisplayMode();
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{
                           "restore mode \\\\.\\DISPLAY1", "change \\\\.\\DISPLAY1 1920x1080@144",
                           "change \\\\.\\DISPLAY1 1920x1080@0", "place popup 0,0 2560x1440"}));
  EXPECT_FALSE(DisplayChanged());
  EXPECT_TRUE(
      log_.Has("display: \\\\.\\DISPLAY1 1920x1080 at 144 Hz failed, the desktop mode kept\n"));
}

TEST_F(DisplayTest, LeavingWhileARelaunchHandsTheScreenOverKeepsTheMode) {
  AddFullHdModes();
  Use(0, 1920, 1080);
  ApplyDisplayMode();
  // With this flag set, losing focus neither restores the mode nor minimises the window.
  RelaunchInProgress().store(true);
  ws_.calls.clear();
  WindowProc(window_, platform::kWmActivate, platform::kWaInactive, 0);
  EXPECT_TRUE(ws_.calls.empty());
  EXPECT_TRUE(DisplayChanged());
}

TEST_F(DisplayTest, WindowedCentresTheFrameInTheWorkAreaEvenWhenItIsLarger) {
  ws_.ShowWindow(window_, platform::ShowCommand::kShow);
  ws_.calls.clear();
  // The frame adds 16 x 39; the work area is 2560 x 1400.
  Use(2, 1280, 720);
  ApplyDisplayMode();
  // The client is now the full 2560x1440 and its frame 2576x1479. The offsets are (2560 - 2576) /
  // 2 = -8 and (1400 - 1479) / 2 = -39, as integer division rounds toward zero.
  Use(2, 0, 0);
  ApplyDisplayMode();
  EXPECT_EQ(ws_.calls, (std::vector<std::string>{"place overlapped visible 632,320 1296x759",
                                                 "place overlapped visible -8,-39 2576x1479"}));
}

TEST_F(DisplayTest, ScreenNamesIgnoreCaseButMainIsExact) {
  ws_.AddMonitor(2, {2560, 0, 4480, 1080}, false);
  // An unreadable monitor is left out of the list, so the name "DISPLAY3" finds nothing below and
  // gives the primary monitor.
  ws_.AddMonitor(3, {-1920, 0, 0, 1080}, false).readable = false;
  EXPECT_EQ(BuildScreenList(), (std::vector<std::string>{"main", "DISPLAY1", "DISPLAY2"}));

  struct Case {
    const char* screen;
    platform::MonitorHandle monitor;
  };
  // Handle 101 belongs to the primary monitor and 102 to the second. "MAIN" is not the exact word
  // "main", so it is searched for as a monitor name, matches none and ends at the primary one.
  const Case cases[] = {{"", 101},         {"main", 101}, {"display2", 102},
                        {"DISPLAY2", 102}, {"MAIN", 101}, {"DISPLAY3", 101}};
  for (const Case& c : cases) {
    settings::Get().display_screen = c.screen;
    EXPECT_EQ(ChosenMonitor(), c.monitor) << c.screen;
  }
  // The note comes once in the process, for the first name that matched nothing.
  EXPECT_EQ(log_.Count("is not connected"), 1u);
  EXPECT_TRUE(log_.Has("display: screen MAIN is not connected, using the main one\n"));
}

TEST_F(DisplayTest, PictureRules) {
  struct Case {
    bool widescreen;
    int32_t width, height;
    bool active;
    float aspect;
  };
  // In order: 4:3 is below the 3:2 limit; 1500x1000 lies exactly on it and counts as wide;
  // 3440x1440 is cut to 16:9; the switch turned off gives 4:3 whatever the size; and 0x0 uses the
  // 2560x1440 desktop.
  const Case cases[] = {{true, 1600, 1200, false, 4.0f / 3.0f},
                        {true, 1500, 1000, true, 16.0f / 9.0f},
                        {true, 3440, 1440, true, 16.0f / 9.0f},
                        {false, 1920, 1080, false, 4.0f / 3.0f},
                        {true, 0, 0, true, 16.0f / 9.0f}};
  for (const Case& c : cases) {
    settings::Get().graphics_widescreen = c.widescreen;
    Use(1, c.width, c.height);
    EXPECT_EQ(WidescreenActive(), c.active) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(GameAspect(), c.aspect) << c.width << "x" << c.height;
  }

  Use(1, 0, 0);
  EXPECT_EQ(OutputSize(), 2560u | (uint64_t{1440} << 32));
  EXPECT_EQ(DesktopSize(), OutputSize());
  Use(1, 1920, 1080);
  EXPECT_EQ(OutputSize(), 1920u | (uint64_t{1080} << 32));
  EXPECT_FLOAT_EQ(RenderScale(0), 1.0f);
  EXPECT_FLOAT_EQ(RenderScale(480), 2.25f);
  settings::Get().display_render_percent = 1;
  // 1 percent of 1080 over 4096 is about 0.003, so the floor applies.
  EXPECT_FLOAT_EQ(RenderScale(4096), 0.1f);
}

TEST_F(DisplayTest, UnreadableMonitorGivesThePrimaryScreensSize) {
  // Without the monitor's information, DesktopSize falls back to the primary screen's rectangle.
  ws_.monitors[0].readable = false;
  EXPECT_EQ(DesktopSize(), 2560u | (uint64_t{1440} << 32));
}

}  // namespace
}  // namespace qv::app::display_test
