#include "platform/window_system_win.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::platform::window_system_win_test {
namespace {

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

int g_destroyed = 0;
int g_custom = 0;

int64_t Procedure(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  if (message == kWmDestroy) ++g_destroyed;
  if (message == WM_APP + 1) {
    ++g_custom;
    return 7;
  }
  return Windows().DefWindowProc(window, message, wparam, lparam);
}

TEST(Win32Window, HasANativeHandleAndTheClientSizeAsked) {
  WindowSpec spec;
  spec.title = "Quillby test";
  spec.procedure = &Procedure;
  spec.width = 320;
  spec.height = 240;
  Window* window = Windows().CreateWindow(spec);
  ASSERT_NE(window, nullptr);
  auto hwnd = static_cast<HWND>(NativeWindowHandle(window));
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(ClassOf(hwnd), L"QuillbyVantageWindow");
  EXPECT_FALSE(Windows().IsWindowVisible(window));

  int32_t width = 0, height = 0;
  ASSERT_TRUE(Windows().ClientSize(window, &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  EXPECT_EQ(Windows().SendMessage(window, WM_APP + 1, 0, 0), 7);
  EXPECT_EQ(g_custom, 1);

  g_destroyed = 0;
  Windows().DestroyWindow(window);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(NativeWindowHandle(window), nullptr);
  EXPECT_FALSE(Windows().ClientSize(window, &width, &height));
}

TEST(Win32Window, PostedMessagesComeThroughTheLoopUntilQuit) {
  WindowSpec spec;
  spec.procedure = &Procedure;
  spec.width = 64;
  spec.height = 64;
  Window* window = Windows().CreateWindow(spec);
  ASSERT_NE(window, nullptr);
  g_custom = 0;
  ASSERT_TRUE(Windows().PostMessage(window, WM_APP + 1, 0, 0));
  Windows().PostQuitMessage(3);
  Message message;
  int got = 0;
  while ((got = Windows().GetMessage(message)) > 0) {
    if (message.window == window) Windows().DispatchMessage(message);
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(g_custom, 1);
  Windows().DestroyWindow(window);
}

TEST(Win32Window, TheOuterRectangleOfAPopupIsItsClientArea) {
  Rect client{10, 20, 650, 500};
  EXPECT_EQ(Windows().WindowRectForClient(nullptr, client, WindowStyle::kPopup), client);
  Rect framed = Windows().WindowRectForClient(nullptr, client, WindowStyle::kOverlappedWindow);
  EXPECT_LT(framed.top, client.top);
  EXPECT_GT(framed.width(), client.width());
}

TEST(Win32Window, ThePrimaryMonitorIsListed) {
  MonitorHandle primary = Windows().PrimaryMonitor();
  ASSERT_NE(primary, 0u);
  MonitorInfo info;
  ASSERT_TRUE(Windows().GetMonitorInfo(primary, info));
  EXPECT_TRUE(info.primary);
  EXPECT_EQ(info.device_name.rfind("\\\\.\\DISPLAY", 0), 0u) << info.device_name;
  EXPECT_GT(info.monitor.width(), 0);
  bool listed = false;
  for (MonitorHandle m : Windows().EnumerateMonitors()) listed |= m == primary;
  EXPECT_TRUE(listed);
}

TEST(Win32Process, TheExecutablePathAndIdsAreThisProcesses) {
  const std::filesystem::path exe = ExecutablePath();
  EXPECT_EQ(exe.filename(), "platform_tests.exe");
  EXPECT_TRUE(std::filesystem::exists(exe));
  EXPECT_EQ(CurrentProcessId(), GetCurrentProcessId());
  EXPECT_EQ(CurrentThreadId(), GetCurrentThreadId());
}

}  // namespace
}  // namespace qv::platform::window_system_win_test

#include "platform/window_system_win_end.h"
