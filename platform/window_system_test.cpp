#include "platform/window_system.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl_main_window.h"

namespace qv::platform::window_system_test {
namespace {

struct Seen {
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
};
std::vector<Seen>* g_seen = nullptr;

int64_t Record(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (g_seen != nullptr && message != kWmNull) g_seen->push_back({message, wparam, lparam});
  if (message == kWmDestroy) Windows().PostQuitMessage(3);
  if (message == 0x8002) return 40 + static_cast<int64_t>(wparam);
  return Windows().DefWindowProc(window, message, wparam, lparam);
}

// Windows without a display: SDL's dummy video driver.
class SdlWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    g_seen = &seen_;
    window_ = Windows().CreateWindow({"test", &Record, 0, 0, 320, 200});
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { g_seen = nullptr; }

  // Dispatches messages until the loop ends; gives GetMessage's last answer.
  int RunLoop() {
    Message message;
    int got;
    while ((got = Windows().GetMessage(message)) > 0) Windows().DispatchMessage(message);
    return got;
  }

  std::vector<Seen> seen_;
  Window* window_ = nullptr;
};

// One process, one message loop: the steps run in order in one test.
TEST_F(SdlWindows, MessagesTravelTheQueueAndSendersAreReleasedWhenTheLoopEnds) {
  WindowSystem& ws = Windows();
  EXPECT_FALSE(ws.IsWindowVisible(window_));

  // Posted messages arrive in order with their numbers; a sent one from another
  // thread waits for the window thread and gets its result.
  ASSERT_TRUE(ws.PostMessage(window_, 0x8001, 5, -6));
  std::atomic<int64_t> sent_result{-1};
  std::thread sender([&] { sent_result = ws.SendMessage(window_, 0x8002, 2, 0); });
  while (sent_result.load() == -1) {
    Message message;
    ASSERT_EQ(ws.GetMessage(message), 1);
    ws.DispatchMessage(message);
    if (seen_.size() >= 2) break;
  }
  sender.join();
  EXPECT_EQ(sent_result.load(), 42);
  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].message, 0x8001u);
  EXPECT_EQ(seen_[0].wparam, 5u);
  EXPECT_EQ(seen_[0].lparam, -6);
  EXPECT_EQ(seen_[1].message, 0x8002u);

  // On the window thread itself a send runs the procedure at once.
  EXPECT_EQ(ws.SendMessage(window_, 0x8002, 1, 0), 41);

  // A show command from the window thread acts at once; from another thread it waits in
  // the queue, in order, and the procedure never sees it.
  ws.ShowWindowAsync(window_, ShowCommand::kShow);
  EXPECT_TRUE(ws.IsWindowVisible(window_));
  seen_.clear();
  std::thread([&] {
    ws.ShowWindowAsync(window_, ShowCommand::kHide);
    ws.PostMessage(window_, 0x8001, 9, 0);
  }).join();
  while (seen_.empty()) {
    Message message;
    ASSERT_EQ(ws.GetMessage(message), 1);
    ws.DispatchMessage(message);
  }
  EXPECT_FALSE(ws.IsWindowVisible(window_));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].message, 0x8001u);
  EXPECT_EQ(seen_[0].wparam, 9u);

  // Closing destroys the window, whose WM_DESTROY ends the loop; a thread still
  // sending is let go rather than left waiting for ever, and so is a later one.
  seen_.clear();
  ASSERT_TRUE(ws.PostMessage(window_, kWmClose, 0, 0));
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].message, kWmClose);
  EXPECT_EQ(seen_[1].message, kWmDestroy);

  Window* other = ws.CreateWindow({"other", &Record, 0, 0, 10, 10});
  ASSERT_NE(other, nullptr);
  std::atomic<bool> returned{false};
  std::thread late([&] {
    EXPECT_EQ(ws.SendMessage(other, 0x8002, 1, 0), 0);
    returned = true;
  });
  late.join();
  EXPECT_TRUE(returned.load());
}

TEST_F(SdlWindows, MonitorsAreNamedAsDisplays) {
  WindowSystem& ws = Windows();
  std::vector<MonitorHandle> monitors = ws.EnumerateMonitors();
  ASSERT_FALSE(monitors.empty());
  MonitorInfo info;
  ASSERT_TRUE(ws.GetMonitorInfo(monitors[0], info));
  EXPECT_EQ(info.device_name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(ws.PrimaryMonitor(), monitors[0]);
  DisplayMode desktop;
  EXPECT_TRUE(ws.RegistryMode(info.device_name, desktop));
  EXPECT_EQ(desktop.width, static_cast<uint32_t>(info.monitor.width()));
  EXPECT_FALSE(ws.RegistryMode("\\\\.\\DISPLAY9", desktop));
}

// Message boxes take the main window as their owner while it shows; a splash is never it.
TEST_F(SdlWindows, MessageBoxesOwnerIsTheShownMainWindow) {
  WindowSystem& ws = Windows();
  EXPECT_EQ(MainSdlWindow(), nullptr);
  ws.ShowWindow(window_, ShowCommand::kShow);
  ASSERT_NE(MainSdlWindow(), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(MainSdlWindow()), "test");

  Window* splash = ws.CreateSplashWindow("splash", 0, 0, 2, 2, std::vector<uint8_t>(16, 0xFF));
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(MainSdlWindow(), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(MainSdlWindow()), "test");
  ws.DestroyWindow(splash);

  ws.DestroyWindow(window_);
  EXPECT_EQ(MainSdlWindow(), nullptr);
}

}  // namespace
}  // namespace qv::platform::window_system_test
