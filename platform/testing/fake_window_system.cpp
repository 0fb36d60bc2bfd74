/*
 * Plays the window system in memory: windows are entries in a map, monitors a list, and many
 * requests leave a line of text in calls. Posted messages go into queue, from which GetMessage
 * takes them and DispatchMessage hands them to the window's procedure; SendMessage and
 * DestroyWindow call the procedure directly. The procedure runs outside the lock these methods
 * take, so it may call back in while another thread reads the records. Window handles are only
 * numbers that serve as map keys and must not be dereferenced.
 */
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

// Gives position and size, not the right and bottom edges: {100, 50, 900, 650} becomes "100,50
// 800x600".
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
  // Fakes must not overlap in time: the first one destroyed puts the SDL system back for the other
  // as well.
  platform::SetWindowSystemForTest(nullptr);
}

FakeMonitor& FakeWindowSystem::AddMonitor(int n, platform::Rect rect, bool primary) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  FakeMonitor monitor;
  // Monitor 1 gets handle 101 and the name \\.\DISPLAY1. PrimaryMonitor answers 0 for no monitor,
  // so handles should differ from 0.
  monitor.handle = static_cast<platform::MonitorHandle>(100 + n);
  monitor.info.monitor = rect;
  monitor.info.work = rect;
  monitor.info.work.bottom -= 40;
  monitor.info.device_name = "\\\\.\\DISPLAY" + std::to_string(n);
  monitor.info.primary = primary;
  monitor.desktop = {static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height()), 32,
                     60};
  // The desktop mode is listed at index 0; a test can append more through the returned reference.
  monitor.modes.push_back(monitor.desktop);
  monitors.push_back(monitor);
  // The reference points into the vector, so a later AddMonitor may leave it dangling.
  return monitors.back();
}

platform::Window* FakeWindowSystem::CreateWindow(const platform::WindowSpec& spec) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Recorded before the refusal, so a refused attempt shows in calls too.
  calls.push_back("create " + spec.title + " " +
                  RectText({spec.x, spec.y, spec.x + spec.width, spec.y + spec.height}));
  if (refuse_windows) return nullptr;
  // Handles count up from 0x1000 and are not reused, so none is null and a destroyed window's
  // handle never names a newer one.
  auto* window = reinterpret_cast<platform::Window*>(next_window_++);
  FakeWindow fake;
  fake.title = spec.title;
  fake.procedure = spec.procedure;
  windows_[window] = fake;
  windows_[window].width = spec.width;
  windows_[window].height = spec.height;
  windows_[window].main_window = spec.main_window;
  return window;
}

platform::Window* FakeWindowSystem::CreateSplashWindow(const std::string& title, int32_t x,
                                                       int32_t y, uint32_t width, uint32_t height,
                                                       const std::vector<uint8_t>&) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto* window = reinterpret_cast<platform::Window*>(next_window_++);
  // A splash has no procedure, so destroying it sends no message. Its pixels are ignored and its
  // client size stays 0 x 0; the size asked for is seen only in calls.
  FakeWindow fake;
  fake.title = title;
  fake.visible = true;
  fake.splash = true;
  windows_[window] = fake;
  calls.push_back("splash " + RectText({x, y, x + static_cast<int32_t>(width),
                                        y + static_cast<int32_t>(height)}));
  return window;
}

void FakeWindowSystem::DestroyWindow(platform::Window* window) {
  platform::WindowProcedure procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = windows_.find(window);
    // An unknown window or a second destroy does nothing and leaves no record.
    if (it == windows_.end() || it->second.destroyed) return;
    calls.push_back(it->second.splash ? "destroy splash" : "destroy");
    procedure = it->second.procedure;
  }
  // The window is not yet marked destroyed here, so its procedure can still ask for things such as
  // ClientSize while it handles the message.
  if (procedure != nullptr) procedure(window, platform::kWmDestroy, 0, 0);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The entry is marked, not erased, so a test can still look at the window through Of.
  windows_[window].destroyed = true;
}

void FakeWindowSystem::ShowWindow(platform::Window* window, platform::ShowCommand command) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Of throws std::out_of_range for a handle that was never created, whereas the queries below
  // answer false. Visible and minimized are separate flags: showing a minimized window doesn't
  // restore it.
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
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Takes effect before returning and is recorded just as the direct call is. Locking again inside
  // ShowWindow works because the mutex is recursive.
  ShowWindow(window, command);
}

bool FakeWindowSystem::IsWindowVisible(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.visible;
}

bool FakeWindowSystem::IsWindowMinimized(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.minimized;
}

void FakeWindowSystem::SetForegroundWindow(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The handle isn't looked up: whatever is passed, null included, becomes the foreground window.
  foreground = window;
  calls.push_back("foreground");
}

void FakeWindowSystem::SetWindowTitle(platform::Window* window, const std::string& title) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Of(window).title = title;
}

platform::Rect FakeWindowSystem::WindowRectForClient(platform::Window*,
                                                     const platform::Rect& client,
                                                     platform::WindowStyle style) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // A popup has no frame, so its window and client rectangles are equal. For the other styles
  // frame holds four margins: with the default 8, 31, 8, 8 a client of 0,0 800x600 gives a window
  // at -8,-31 of 816x639.
  if (style == platform::WindowStyle::kPopup) return client;
  // No minimise or maximise box: the frame is the same.
  return {client.left - frame.left, client.top - frame.top, client.right + frame.right,
          client.bottom + frame.bottom};
}

bool FakeWindowSystem::ClientSize(platform::Window* window, int32_t* width, int32_t* height) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return false;
  *width = it->second.width;
  *height = it->second.height;
  return true;
}

void FakeWindowSystem::PlaceWindow(platform::Window* window, platform::WindowStyle style,
                                   bool visible, const platform::Rect& rect) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (auto it = windows_.find(window); it != windows_.end()) {
    // The reverse of WindowRectForClient: a framed window of 816x639 gets a client area of 816 -
    // 16 = 800 by 639 - 39 = 600.
    const bool framed = style != platform::WindowStyle::kPopup;
    it->second.width = rect.width() - (framed ? frame.left + frame.right : 0);
    it->second.height = rect.height() - (framed ? frame.top + frame.bottom : 0);
  }
  const char* name = style == platform::WindowStyle::kPopup              ? "popup"
                     : style == platform::WindowStyle::kOverlappedWindow ? "overlapped"
                                                                         : "fixed";
  // Position and visibility go only into this text; the window's visible flag is left alone. An
  // unknown window is recorded as well.
  calls.push_back(std::string("place ") + name + (visible ? " visible " : " ") + RectText(rect));
}

void FakeWindowSystem::SetClientPicture(platform::Window* window, int32_t width, int32_t height,
                                        const std::vector<uint8_t>& bgra) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return;
  it->second.picture = bgra;
  it->second.picture_width = width;
  it->second.picture_height = height;
  // Counts the pictures accepted, so a test can tell a repeated picture from none; calls gets no
  // entry.
  ++it->second.pictures;
}

bool FakeWindowSystem::SetClipboardText(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  calls.push_back("clipboard " + text);
  // A refused attempt is recorded above but leaves the earlier clipboard text in place.
  if (refuse_clipboard) return false;
  clipboard = text;
  return true;
}

void FakeWindowSystem::RequestMouseLeave(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (auto it = windows_.find(window); it != windows_.end()) ++it->second.mouse_leave_requests;
}

bool FakeWindowSystem::PostMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                                   int64_t lparam) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  char text[48];
  // Four hex digits at least: message 0x10 is recorded as "post 0010".
  std::snprintf(text, sizeof text, "post %04X", message);
  calls.push_back(text);
  platform::Message entry;
  entry.window = window;
  entry.message = message;
  entry.wparam = wparam;
  entry.lparam = lparam;
  // The window isn't checked here; a message for an unknown or destroyed one is dropped by
  // DispatchMessage.
  queue.push_back(entry);
  ++posted;
  posted_.notify_all();
  return true;
}

int64_t FakeWindowSystem::SendMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                                      int64_t lparam) {
  char text[48];
  std::snprintf(text, sizeof text, "send %04X %llu", message,
                static_cast<unsigned long long>(wparam));
  platform::WindowProcedure procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    calls.push_back(text);
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.destroyed) return 0;
    // Copied out under the lock so that the call below can run without it. It runs on the caller's
    // thread, whichever thread takes messages from the queue.
    procedure = it->second.procedure;
  }
  return procedure != nullptr ? procedure(window, message, wparam, lparam) : 0;
}

void FakeWindowSystem::PostQuitMessage(int32_t code) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  calls.push_back("quit");
  quit_code = code;
  platform::Message quit;
  quit.message = platform::kWmQuit;
  quit.wparam = static_cast<uint64_t>(code);
  // The quit takes its place in the queue, so messages posted earlier are handed out first.
  queue.push_back(quit);
  ++posted;
  posted_.notify_all();
}

int FakeWindowSystem::GetMessage(platform::Message& message) {
  std::unique_lock<std::recursive_mutex> lock(mutex);
  // Waiting releases one level of the recursive mutex. A caller that already holds it would keep
  // PostMessage on another thread from ever getting in, so call this without the lock.
  if (wait_for_messages) posted_.wait(lock, [this] { return !queue.empty(); });
  if (queue.empty()) return -1;
  message = queue.front();
  queue.pop_front();
  // A quit ends the loop and isn't dispatched, so it is counted here; other messages are counted
  // in DispatchMessage.
  if (message.message == platform::kWmQuit) ++taken;
  return message.message == platform::kWmQuit ? 0 : 1;
}

int64_t FakeWindowSystem::DispatchMessage(const platform::Message& message) {
  platform::WindowProcedure procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = windows_.find(message.window);
    if (it == windows_.end() || it->second.destroyed) {
      // Dropped messages count too, or taken would never catch up with posted.
      ++taken;
      return 0;
    }
    procedure = it->second.procedure;
  }
  const int64_t result = procedure != nullptr ? procedure(message.window, message.message,
                                                          message.wparam, message.lparam)
                                              : 0;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Counted only after the procedure returns: a test that sees taken equal to posted knows the
  // handler's work is done. Messages the handler posts have raised posted by then.
  ++taken;
  return result;
}

int64_t FakeWindowSystem::DefWindowProc(platform::Window* window, uint32_t message, uint64_t,
                                        int64_t) {
  // Comes before the lock, because DestroyWindow runs the window's procedure, which must not be
  // called with the mutex held.
  if (message == platform::kWmClose) DestroyWindow(window);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (message == platform::kWmSetCursor) cursor_hidden = false;
  return 0;
}

platform::Window* FakeWindowSystem::ForegroundWindow() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return foreground;
}

bool FakeWindowSystem::CursorClientPosition(platform::Window* window, int32_t* x, int32_t* y) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // On false the outputs are left untouched. The position is one for the whole fake, not kept per
  // window.
  if (window == nullptr || !cursor_over) return false;
  *x = cursor_x;
  *y = cursor_y;
  return true;
}

void FakeWindowSystem::HideCursor() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  cursor_hidden = true;
}

bool FakeWindowSystem::RegisterRawMouse(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (window == nullptr || refuse_raw_mouse) return false;
  ++raw_mouse_registrations;
  return true;
}

bool FakeWindowSystem::ReadRawMouse(int64_t lparam, platform::RawMouse* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The movement itself is packed into lparam, dx in the low 32 bits and dy in the high ones.
  // 0xFFFFFFFD00000005 gives dx 5 and dy -3, the sign restored by the cast to int32_t.
  const auto bits = static_cast<uint64_t>(lparam);
  out->dx = static_cast<int32_t>(static_cast<uint32_t>(bits));
  out->dy = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
  out->absolute = false;
  return true;
}

bool FakeWindowSystem::AsyncKeyDown(uint32_t virtual_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // find adds no entry for a key that was never set; such a key counts as up.
  auto it = keys_down.find(virtual_key);
  return it != keys_down.end() && it->second;
}

bool FakeWindowSystem::StartImGuiBackend(platform::Window*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  calls.push_back("imgui backend");
  return true;
}

bool FakeWindowSystem::ImGuiHandleMessage(platform::Window*, uint32_t, uint64_t, int64_t) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Never claims a message, so the caller goes on to handle it itself.
  return false;
}

void FakeWindowSystem::ImGuiNewFrame(platform::Window* window) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ++imgui_frames;
#ifdef QV_FAKE_HAS_IMGUI
  // GetIO needs a current Dear ImGui context, so one must exist before the first frame. An unknown
  // window leaves DisplaySize as it was.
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
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return vulkan_extensions;
}

bool FakeWindowSystem::CreateVulkanSurface(platform::Window*, void*, uint64_t*,
                                           std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  calls.push_back("vulkan surface");
  // The surface output is never written; callers must go by the false result.
  if (error != nullptr) *error = vulkan_surface_error;
  return false;
}

std::vector<platform::MonitorHandle> FakeWindowSystem::EnumerateMonitors() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  std::vector<platform::MonitorHandle> handles;
  // Lists monitors in the order they were added, unreadable ones included, so a handle from here
  // can still fail in GetMonitorInfo.
  for (const FakeMonitor& monitor : monitors) handles.push_back(monitor.handle);
  return handles;
}

bool FakeWindowSystem::GetMonitorInfo(platform::MonitorHandle handle, platform::MonitorInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (const FakeMonitor& monitor : monitors) {
    if (monitor.handle == handle && monitor.readable) {
      info = monitor.info;
      return true;
    }
  }
  return false;
}

platform::MonitorHandle FakeWindowSystem::PrimaryMonitor() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (const FakeMonitor& monitor : monitors) {
    // The first monitor marked primary wins; with none the answer is 0.
    if (monitor.info.primary) return monitor.handle;
  }
  return 0;
}

platform::MonitorHandle FakeWindowSystem::MonitorFromWindow(platform::Window*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The window's position plays no part: windows count as being on the primary monitor.
  return PrimaryMonitor();
}

// Takes no lock, so the caller must hold the mutex. The pointer is good only until monitors
// changes.
FakeMonitor* FakeWindowSystem::Find(const std::string& device) {
  for (FakeMonitor& monitor : monitors) {
    if (monitor.info.device_name == device) return &monitor;
  }
  return nullptr;
}

bool FakeWindowSystem::RegistryMode(const std::string& device, platform::DisplayMode& mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  FakeMonitor* monitor = Find(device);
  if (monitor == nullptr) return false;
  mode = monitor->desktop;
  return true;
}

bool FakeWindowSystem::EnumMode(const std::string& device, uint32_t index,
                                platform::DisplayMode& mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  FakeMonitor* monitor = Find(device);
  // An index past the end answers false, which is how a caller counting up from 0 finds the end of
  // the list.
  if (monitor == nullptr || index >= monitor->modes.size()) return false;
  mode = monitor->modes[index];
  return true;
}

bool FakeWindowSystem::ChangeMode(const std::string& device, const platform::DisplayMode* mode,
                                  platform::Window*) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // No mode means going back to the desktop's. This succeeds even under refuse_all or for an
  // unknown device.
  if (mode == nullptr) {
    calls.push_back("restore mode " + device);
    return true;
  }
  char text[96];
  std::snprintf(text, sizeof text, "change %s %ux%u@%u", device.c_str(), mode->width, mode->height,
                mode->refresh);
  calls.push_back(text);
  // A refresh of 0 names no rate: under refuse_refresh 1920x1080@60 fails and 1920x1080@0 passes.
  // Either way the attempt is already in calls.
  if (refuse_all || (refuse_refresh && mode->refresh != 0)) return false;
  // An accepted change isn't stored or checked against the listed modes, so RegistryMode goes on
  // answering the desktop mode.
  return Find(device) != nullptr;
}

platform::Rect FakeWindowSystem::PrimaryScreenRect() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (const FakeMonitor& monitor : monitors) {
    // Only the size is taken and the origin is set to 0,0: a primary monitor spanning 1920,0 to
    // 4480,1440 gives 0,0 2560x1440.
    if (monitor.info.primary)
      return {0, 0, monitor.info.monitor.width(), monitor.info.monitor.height()};
  }
  return {};
}

}  // namespace qv::app::testing

#undef QV_FAKE_HAS_IMGUI
