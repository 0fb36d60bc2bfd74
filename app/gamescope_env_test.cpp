// Runs with GAMESCOPE_WAYLAND_DISPLAY set (empty counts too).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/display.h"
#include "app/window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "platform/testing/fake_window_system.h"

namespace qv::app::gamescope_env_test {
namespace {

TEST(Gamescope, FullscreenKeepsTheScreensModeAndSaysSoEachTime) {
  testing::LogCapture log;
  testing::FakeWindowSystem ws;
  ws.AddMonitor(1, {0, 0, 1280, 800}, true).modes.push_back({1920, 1080, 32, 60});
  SetMainWindow(ws.CreateWindow({"main", &WindowProc, 0, 0, 1280, 720}));
  ws.calls.clear();
  EXPECT_TRUE(UnderGamescope());

  settings::Settings& s = settings::Get();
  s.display_mode = 0;
  s.display_width = 1920;
  s.display_height = 1080;
  ApplyDisplayMode();
  ApplyDisplayMode();
  // The desktop's own size wants no change, so no note.
  s.display_width = 1280;
  s.display_height = 800;
  ApplyDisplayMode();

  EXPECT_EQ(ws.calls, std::vector<std::string>(3, "place popup 0,0 1280x800"));
  EXPECT_EQ(log.Count("display: under gamescope (Steam Deck / Steam's Game Mode): the screen's "
                      "own mode is kept, gamescope scales\n"),
            2u);
  EXPECT_FALSE(DisplayChanged());
  ResetWindowForTest();
}

}  // namespace
}  // namespace qv::app::gamescope_env_test
