#include "platform/testing/fake_window_system.h"

#include <cstdio>
#include <cstring>

// The Windows tree builds the fake without Dear ImGui, and draws no menu frames.
#if __has_include(<imgui.h>)
#include <imgui.h>
#define QV_FAKE_HAS_IMGUI 1
#endif

namespace qv::app::testing {
namespace {

std::string RectText(const platform::Rect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d %dx%d", r.left, r.top, r.width(), r.height());
  return text;
}

}  // namespace

FakeWindowSystem::FakeWindowSystem() {
  platform::SetWindowSystemForTest(this);
}

FakeWindowSystem::~FakeWindowSystem() {
  platform::SetWindowSystemForTest(nullptr);
}

FakeMonitor& FakeWindowSystem::AddMonitor(int n, platform::Rect rect, bool primary) {
  FakeMonitor monitor;
  monitor.handle = static_cast<platform::MonitorHandle>(100 + n);
  monitor.info.monitor = rect;
  monitor.info.work = rect;
  monitor.info.work.bottom -= 40;
  monitor.info.device_name = "\\\\.\\DISPLAY" + std::to_string(n);
  monitor.info.primary = primary;
  monitor.desktop = {static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height()), 32,
                     60};
  monitor.modes.push_back(monitor.desktop);
  monitors.push_back(monitor);
  return monitors.back();
}

platform::Window* FakeWindowSystem::CreateWindow(const platform::WindowSpec& spec) {
  auto* window = reinterpret_cast<platform::Window*>(next_window_++);
  windows_[window] = FakeWindow{spec.title, spec.procedure};
  windows_[window].width = spec.width;
  windows_[window].height = spec.height;
  calls.push_back("create " + spec.title + " " +
                  RectText({spec.x, spec.y, spec.x + spec.width, spec.y + spec.height}));
  return window;
}

platform::Window* FakeWindowSystem::CreateSplashWindow(const std::string& title, int32_t x,
                                                       int32_t y, uint32_t width, uint32_t height,
                                                       const std::vector<uint8_t>&) {
  auto* window = reinterpret_cast<platform::Window*>(next_window_++);
  FakeWindow fake{title};
  fake.visible = true;
  fake.splash = true;
  windows_[window] = fake;
  calls.push_back("splash " + RectText({x, y, x + static_cast<int32_t>(width),
                                        y + static_cast<int32_t>(height)}));
  return window;
}

void FakeWindowSystem::DestroyWindow(platform::Window* window) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return;
  calls.push_back(it->second.splash ? "destroy splash" : "destroy");
  if (it->second.procedure != nullptr) it->second.procedure(window, platform::kWmDestroy, 0, 0);
  it->second.destroyed = true;
}

void FakeWindowSystem::ShowWindow(platform::Window* window, platform::ShowCommand command) {
  FakeWindow& fake = Of(window);
  switch (command) {
    case platform::ShowCommand::kShow:
      fake.visible = true;
      calls.push_back("show");
      break;
    case platform::ShowCommand::kMinimize:
      fake.minimized = true;
      calls.push_back("minimize");
      break;
    case platform::ShowCommand::kRestore:
      fake.minimized = false;
      calls.push_back("restore window");
      break;
    case platform::ShowCommand::kHide:
      fake.visible = false;
      calls.push_back("hide");
      break;
  }
}

void FakeWindowSystem::ShowWindowAsync(platform::Window* window, platform::ShowCommand command) {
  ShowWindow(window, command);
}

bool FakeWindowSystem::IsWindowVisible(platform::Window* window) {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.visible;
}

bool FakeWindowSystem::IsWindowMinimized(platform::Window* window) {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.minimized;
}

void FakeWindowSystem::SetForegroundWindow(platform::Window* window) {
  foreground = window;
  calls.push_back("foreground");
}

void FakeWindowSystem::SetWindowTitle(platform::Window* window, const std::string& title) {
  Of(window).title = title;
}

platform::Rect FakeWindowSystem::WindowRectForClient(platform::Window*,
                                                     const platform::Rect& client,
                                                     platform::WindowStyle style) {
  if (style == platform::WindowStyle::kPopup) return client;
  return {client.left - frame.left, client.top - frame.top, client.right + frame.right,
          client.bottom + frame.bottom};
}

bool FakeWindowSystem::ClientSize(platform::Window* window, int32_t* width, int32_t* height) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return false;
  *width = it->second.width;
  *height = it->second.height;
  return true;
}

void FakeWindowSystem::PlaceWindow(platform::Window* window, platform::WindowStyle style,
                                   bool visible, const platform::Rect& rect) {
  if (auto it = windows_.find(window); it != windows_.end()) {
    const bool framed = style == platform::WindowStyle::kOverlappedWindow;
    it->second.width = rect.width() - (framed ? frame.left + frame.right : 0);
    it->second.height = rect.height() - (framed ? frame.top + frame.bottom : 0);
  }
  calls.push_back(std::string("place ") +
                  (style == platform::WindowStyle::kPopup ? "popup" : "overlapped") +
                  (visible ? " visible " : " ") + RectText(rect));
}

bool FakeWindowSystem::PostMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                                   int64_t lparam) {
  char text[48];
  std::snprintf(text, sizeof text, "post %04X", message);
  calls.push_back(text);
  platform::Message posted;
  posted.window = window;
  posted.message = message;
  posted.wparam = wparam;
  posted.lparam = lparam;
  queue.push_back(posted);
  return true;
}

int64_t FakeWindowSystem::SendMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                                      int64_t lparam) {
  char text[48];
  std::snprintf(text, sizeof text, "send %04X %llu", message,
                static_cast<unsigned long long>(wparam));
  calls.push_back(text);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed || it->second.procedure == nullptr) return 0;
  return it->second.procedure(window, message, wparam, lparam);
}

void FakeWindowSystem::PostQuitMessage(int32_t code) {
  calls.push_back("quit");
  quit_code = code;
  platform::Message quit;
  quit.message = platform::kWmQuit;
  quit.wparam = static_cast<uint64_t>(code);
  queue.push_back(quit);
}

int FakeWindowSystem::GetMessage(platform::Message& message) {
  if (queue.empty()) return -1;
  message = queue.front();
  queue.pop_front();
  return message.message == platform::kWmQuit ? 0 : 1;
}

int64_t FakeWindowSystem::DispatchMessage(const platform::Message& message) {
  auto it = windows_.find(message.window);
  if (it == windows_.end() || it->second.destroyed || it->second.procedure == nullptr) return 0;
  return it->second.procedure(message.window, message.message, message.wparam, message.lparam);
}

int64_t FakeWindowSystem::DefWindowProc(platform::Window* window, uint32_t message, uint64_t,
                                        int64_t) {
  if (message == platform::kWmClose) DestroyWindow(window);
  if (message == platform::kWmSetCursor) cursor_hidden = false;
  return 0;
}

platform::Window* FakeWindowSystem::ForegroundWindow() {
  return foreground;
}

bool FakeWindowSystem::CursorClientPosition(platform::Window* window, int32_t* x, int32_t* y) {
  if (window == nullptr || !cursor_over) return false;
  *x = cursor_x;
  *y = cursor_y;
  return true;
}

void FakeWindowSystem::HideCursor() {
  cursor_hidden = true;
}

bool FakeWindowSystem::RegisterRawMouse(platform::Window* window) {
  if (window == nullptr || refuse_raw_mouse) return false;
  ++raw_mouse_registrations;
  return true;
}

bool FakeWindowSystem::ReadRawMouse(int64_t lparam, platform::RawMouse* out) {
  const auto bits = static_cast<uint64_t>(lparam);
  out->dx = static_cast<int32_t>(static_cast<uint32_t>(bits));
  out->dy = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
  out->absolute = false;
  return true;
}

bool FakeWindowSystem::AsyncKeyDown(uint32_t virtual_key) {
  auto it = keys_down.find(virtual_key);
  return it != keys_down.end() && it->second;
}

bool FakeWindowSystem::StartImGuiBackend(platform::Window*) {
  calls.push_back("imgui backend");
  return true;
}

bool FakeWindowSystem::ImGuiHandleMessage(platform::Window*, uint32_t, uint64_t, int64_t) {
  return false;
}

void FakeWindowSystem::ImGuiNewFrame(platform::Window* window) {
  ++imgui_frames;
#ifdef QV_FAKE_HAS_IMGUI
  ImGuiIO& io = ImGui::GetIO();
  if (auto it = windows_.find(window); it != windows_.end())
    io.DisplaySize =
        ImVec2(static_cast<float>(it->second.width), static_cast<float>(it->second.height));
  std::memset(io.NavInputs, 0, sizeof(io.NavInputs));
  if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0)
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
#else
  (void)window;
#endif
}

std::vector<std::string> FakeWindowSystem::VulkanSurfaceExtensions(platform::Window*) {
  return vulkan_extensions;
}

bool FakeWindowSystem::CreateVulkanSurface(platform::Window*, void*, uint64_t*,
                                           std::string* error) {
  calls.push_back("vulkan surface");
  if (error != nullptr) *error = vulkan_surface_error;
  return false;
}

std::vector<platform::MonitorHandle> FakeWindowSystem::EnumerateMonitors() {
  std::vector<platform::MonitorHandle> handles;
  for (const FakeMonitor& monitor : monitors) handles.push_back(monitor.handle);
  return handles;
}

bool FakeWindowSystem::GetMonitorInfo(platform::MonitorHandle handle, platform::MonitorInfo& info) {
  for (const FakeMonitor& monitor : monitors) {
    if (monitor.handle == handle && monitor.readable) {
      info = monitor.info;
      return true;
    }
  }
  return false;
}

platform::MonitorHandle FakeWindowSystem::PrimaryMonitor() {
  for (const FakeMonitor& monitor : monitors) {
    if (monitor.info.primary) return monitor.handle;
  }
  return 0;
}

platform::MonitorHandle FakeWindowSystem::MonitorFromWindow(platform::Window*) {
  return PrimaryMonitor();
}

FakeMonitor* FakeWindowSystem::Find(const std::string& device) {
  for (FakeMonitor& monitor : monitors) {
    if (monitor.info.device_name == device) return &monitor;
  }
  return nullptr;
}

bool FakeWindowSystem::RegistryMode(const std::string& device, platform::DisplayMode& mode) {
  FakeMonitor* monitor = Find(device);
  if (monitor == nullptr) return false;
  mode = monitor->desktop;
  return true;
}

bool FakeWindowSystem::EnumMode(const std::string& device, uint32_t index,
                                platform::DisplayMode& mode) {
  FakeMonitor* monitor = Find(device);
  if (monitor == nullptr || index >= monitor->modes.size()) return false;
  mode = monitor->modes[index];
  return true;
}

bool FakeWindowSystem::ChangeMode(const std::string& device, const platform::DisplayMode* mode,
                                  platform::Window*) {
  if (mode == nullptr) {
    calls.push_back("restore mode " + device);
    return true;
  }
  char text[96];
  std::snprintf(text, sizeof text, "change %s %ux%u@%u", device.c_str(), mode->width, mode->height,
                mode->refresh);
  calls.push_back(text);
  if (refuse_all || (refuse_refresh && mode->refresh != 0)) return false;
  return Find(device) != nullptr;
}

platform::Rect FakeWindowSystem::PrimaryScreenRect() {
  for (const FakeMonitor& monitor : monitors) {
    if (monitor.info.primary)
      return {0, 0, monitor.info.monitor.width(), monitor.info.monitor.height()};
  }
  return {};
}

}  // namespace qv::app::testing
