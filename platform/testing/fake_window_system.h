#pragma once
// A window system for tests: monitors with their desktop and listed modes, a
// record of every window and mode change in call order, and messages that run
// the procedure at once (sent) or wait in a queue (posted). Safe to use from a window
// thread of its own beside the test's: hold `mutex` to read the records meanwhile.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace qv::app::testing {

struct FakeMonitor {
  platform::MonitorHandle handle = 0;
  platform::MonitorInfo info;
  platform::DisplayMode desktop;
  std::vector<platform::DisplayMode> modes;
  bool readable = true;
};

class FakeWindowSystem final : public platform::WindowSystem {
 public:
  // Installs itself; the destructor puts the SDL one back.
  FakeWindowSystem();
  ~FakeWindowSystem() override;

  // A monitor at the rectangle, work area 40 pixels shorter, desktop mode 60 Hz.
  FakeMonitor& AddMonitor(int n, platform::Rect rect, bool primary);

  platform::Window* CreateWindow(const platform::WindowSpec& spec) override;
  platform::Window* CreateSplashWindow(const std::string& title, int32_t x, int32_t y,
                                       uint32_t width, uint32_t height,
                                       const std::vector<uint8_t>& bgra) override;
  void DestroyWindow(platform::Window* window) override;
  void ShowWindow(platform::Window* window, platform::ShowCommand command) override;
  void ShowWindowAsync(platform::Window* window, platform::ShowCommand command) override;
  bool IsWindowVisible(platform::Window* window) override;
  bool IsWindowMinimized(platform::Window* window) override;
  void SetForegroundWindow(platform::Window* window) override;
  void SetWindowTitle(platform::Window* window, const std::string& title) override;
  bool ClientSize(platform::Window* window, int32_t* width, int32_t* height) override;
  platform::Rect WindowRectForClient(platform::Window* window, const platform::Rect& client,
                                     platform::WindowStyle style) override;
  void PlaceWindow(platform::Window* window, platform::WindowStyle style, bool visible,
                   const platform::Rect& rect) override;
  void SetClientPicture(platform::Window* window, int32_t width, int32_t height,
                        const std::vector<uint8_t>& bgra) override;
  bool SetClipboardText(const std::string& text) override;
  void RequestMouseLeave(platform::Window* window) override;
  bool PostMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                   int64_t lparam) override;
  int64_t SendMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                      int64_t lparam) override;
  void PostQuitMessage(int32_t code) override;
  // -1 on an empty queue, unless wait_for_messages: then it waits for a message.
  int GetMessage(platform::Message& message) override;
  int64_t DispatchMessage(const platform::Message& message) override;
  int64_t DefWindowProc(platform::Window* window, uint32_t message, uint64_t wparam,
                        int64_t lparam) override;
  bool AsyncKeyDown(uint32_t virtual_key) override;
  platform::Window* ForegroundWindow() override;
  bool CursorClientPosition(platform::Window* window, int32_t* x, int32_t* y) override;
  void HideCursor() override;
  bool RegisterRawMouse(platform::Window* window) override;
  bool ReadRawMouse(int64_t lparam, platform::RawMouse* out) override;
  bool StartImGuiBackend(platform::Window* window) override;
  bool ImGuiHandleMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                          int64_t lparam) override;
  // As the SDL back end of Dear ImGui 1.86 does with no controller: the display size from
  // the window's client area, the navigation inputs cleared, and with gamepad navigation on
  // the gamepad flag dropped. Counted in imgui_frames.
  void ImGuiNewFrame(platform::Window* window) override;
  std::vector<std::string> VulkanSurfaceExtensions(platform::Window* window) override;
  bool CreateVulkanSurface(platform::Window* window, void* instance, uint64_t* surface,
                           std::string* error) override;
  std::vector<platform::MonitorHandle> EnumerateMonitors() override;
  bool GetMonitorInfo(platform::MonitorHandle monitor, platform::MonitorInfo& info) override;
  platform::MonitorHandle PrimaryMonitor() override;
  platform::MonitorHandle MonitorFromWindow(platform::Window* window) override;
  bool RegistryMode(const std::string& device, platform::DisplayMode& mode) override;
  bool EnumMode(const std::string& device, uint32_t index, platform::DisplayMode& mode) override;
  bool ChangeMode(const std::string& device, const platform::DisplayMode* mode,
                  platform::Window* window) override;
  platform::Rect PrimaryScreenRect() override;

  struct FakeWindow {
    std::string title;
    platform::WindowProcedure procedure = nullptr;
    bool visible = false;
    bool minimized = false;
    bool destroyed = false;
    bool splash = false;
    bool main_window = true;
    int32_t width = 0, height = 0;  // the client area
    // The last client picture (BGRA) and its size; how many were set.
    std::vector<uint8_t> picture;
    int32_t picture_width = 0, picture_height = 0;
    int pictures = 0;
    int mouse_leave_requests = 0;
  };
  FakeWindow& Of(platform::Window* window) { return windows_.at(window); }

  // Everything done, in order ("place popup 0,0 2560x1440", "change \\.\DISPLAY1 ...").
  std::vector<std::string> calls;
  std::vector<FakeMonitor> monitors;
  // Mode changes that name a refresh rate are refused (one retry without it follows).
  bool refuse_refresh = false;
  // Every mode change is refused.
  bool refuse_all = false;
  // What the frame adds around a client area: left, top, right, bottom.
  platform::Rect frame{8, 31, 8, 8};
  std::map<uint32_t, bool> keys_down;
  // The active window (SetForegroundWindow sets it) and the pointer over it.
  platform::Window* foreground = nullptr;
  bool cursor_over = false;
  int32_t cursor_x = 0, cursor_y = 0;
  bool cursor_hidden = false;
  // Raw-input registrations are refused while set; each accepted one is counted.
  bool refuse_raw_mouse = false;
  int raw_mouse_registrations = 0;
  int imgui_frames = 0;
  // What the Vulkan calls answer: the surface's extensions, and a surface refused with this
  // reason (the fake makes none).
  std::vector<std::string> vulkan_extensions{"VK_KHR_xlib_surface"};
  std::string vulkan_surface_error = "the fake window system makes no surfaces";
  std::deque<platform::Message> queue;
  int32_t quit_code = -1;
  // GetMessage waits for a posted message instead of answering -1 on an empty queue.
  bool wait_for_messages = false;
  // Messages posted (the quit message too), and those a loop has finished with: dispatched,
  // or the quit taken. Equal once the window thread has caught up.
  int posted = 0;
  int taken = 0;
  // Window creation is refused (null) while set.
  bool refuse_windows = false;
  // What the clipboard holds; refused while refuse_clipboard is set.
  std::string clipboard;
  bool refuse_clipboard = false;
  // Guards everything above against a window thread; procedures run without it.
  std::recursive_mutex mutex;

 private:
  FakeMonitor* Find(const std::string& device);

  std::condition_variable_any posted_;
  std::map<platform::Window*, FakeWindow> windows_;
  uintptr_t next_window_ = 0x1000;
};

}  // namespace qv::app::testing
