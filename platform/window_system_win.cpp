// The Win32 window system: the window messages are the host's own, so a window procedure
// sees them unchanged.

#include "platform/window_system_win.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wide_text.h"

namespace qv::platform {

struct Window {
  HWND hwnd = nullptr;
  WindowProcedure procedure = nullptr;
  std::vector<uint8_t> picture;  // a splash window's or a client picture's BGRA
  uint32_t picture_width = 0, picture_height = 0;
};

namespace {

constexpr wchar_t kClassName[] = L"QuillbyVantageWindow";
std::atomic<WindowSystem*> g_override{nullptr};

Window* FromHandle(HWND hwnd) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void PaintPicture(Window* window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window->hwnd, &paint);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(window->picture_width);
  info.bmiHeader.biHeight = -static_cast<LONG>(window->picture_height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, window->picture_width, window->picture_height, 0, 0, 0,
                    window->picture_height, window->picture.data(), &info, DIB_RGB_COLORS);
  EndPaint(window->hwnd, &paint);
}

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Window*>(create->lpCreateParams);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  Window* window = FromHandle(hwnd);
  LRESULT result = 0;
  if (window && message == WM_PAINT && !window->picture.empty()) {
    PaintPicture(window);
  } else if (window && window->procedure) {
    result = static_cast<LRESULT>(window->procedure(window, message, wparam, lparam));
  } else {
    result = DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (window && message == WM_NCDESTROY) {
    // The record stays: callers may still hold it and ask about the window.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->hwnd = nullptr;
  }
  return result;
}

DWORD StyleBits(WindowStyle style) {
  switch (style) {
    case WindowStyle::kPopup:
      return WS_POPUP;
    case WindowStyle::kFixedCaption:
      return WS_CAPTION | WS_SYSMENU;
    case WindowStyle::kOverlappedWindow:
      break;
  }
  return WS_OVERLAPPEDWINDOW;
}

class Win32WindowSystem final : public WindowSystem {
 public:
  Window* CreateWindow(const WindowSpec& spec) override {
    auto* window = new Window();
    window->procedure = spec.procedure;
    if (!Create(window, spec.title, WS_POPUP, 0, spec.x, spec.y, spec.width, spec.height)) {
      delete window;
      return nullptr;
    }
    return window;
  }

  Window* CreateSplashWindow(const std::string& title, int32_t x, int32_t y, uint32_t width,
                             uint32_t height, const std::vector<uint8_t>& bgra) override {
    auto* window = new Window();
    window->picture = bgra;
    window->picture_width = width;
    window->picture_height = height;
    if (!Create(window, title, WS_POPUP, WS_EX_TOOLWINDOW, x, y, static_cast<int32_t>(width),
                static_cast<int32_t>(height))) {
      delete window;
      return nullptr;
    }
    SetWindowPos(window->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetWindowPos(window->hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return window;
  }

  void DestroyWindow(Window* window) override {
    if (window && window->hwnd) ::DestroyWindow(window->hwnd);
  }

  void ShowWindow(Window* window, ShowCommand command) override {
    if (window && window->hwnd) ::ShowWindow(window->hwnd, ShowBits(command));
  }

  void ShowWindowAsync(Window* window, ShowCommand command) override {
    if (window && window->hwnd) ::ShowWindowAsync(window->hwnd, ShowBits(command));
  }

  bool IsWindowVisible(Window* window) override {
    return window && window->hwnd && ::IsWindowVisible(window->hwnd);
  }

  bool IsWindowMinimized(Window* window) override {
    return window && window->hwnd && ::IsIconic(window->hwnd);
  }

  void SetForegroundWindow(Window* window) override {
    if (window && window->hwnd) ::SetForegroundWindow(window->hwnd);
  }

  void SetWindowTitle(Window* window, const std::string& title) override {
    if (window && window->hwnd) ::SetWindowTextW(window->hwnd, WideFromUtf8(title).c_str());
  }

  bool ClientSize(Window* window, int32_t* width, int32_t* height) override {
    RECT rect;
    if (!window || !window->hwnd || !::GetClientRect(window->hwnd, &rect)) return false;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return true;
  }

  Rect WindowRectForClient(Window*, const Rect& client, WindowStyle style) override {
    RECT rect{client.left, client.top, client.right, client.bottom};
    ::AdjustWindowRectEx(&rect, StyleBits(style), FALSE, 0);
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
  }

  void PlaceWindow(Window* window, WindowStyle style, bool visible, const Rect& rect) override {
    if (!window || !window->hwnd) return;
    ::SetWindowLongPtrW(window->hwnd, GWL_STYLE,
                        static_cast<LONG_PTR>(StyleBits(style) | (visible ? WS_VISIBLE : 0)));
    ::SetWindowPos(window->hwnd, HWND_NOTOPMOST, rect.left, rect.top, rect.width(), rect.height(),
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }

  void SetClientPicture(Window* window, int32_t width, int32_t height,
                        const std::vector<uint8_t>& bgra) override {
    if (!window || !window->hwnd || width <= 0 || height <= 0 ||
        bgra.size() < uint64_t(width) * uint64_t(height) * 4)
      return;
    window->picture = bgra;
    window->picture_width = static_cast<uint32_t>(width);
    window->picture_height = static_cast<uint32_t>(height);
    ::InvalidateRect(window->hwnd, nullptr, FALSE);
  }

  bool SetClipboardText(const std::string& text) override {
    const std::wstring wide = WideFromUtf8(text);
    if (!::OpenClipboard(nullptr)) return false;
    ::EmptyClipboard();
    bool set = false;
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* locked = ::GlobalLock(memory)) {
        std::memcpy(locked, wide.c_str(), bytes);
        ::GlobalUnlock(memory);
        set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      if (!set) ::GlobalFree(memory);
    }
    ::CloseClipboard();
    return set;
  }

  void RequestMouseLeave(Window* window) override {
    if (!window || !window->hwnd) return;
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window->hwnd, 0};
    ::TrackMouseEvent(&track);
  }

  bool PostMessage(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) override {
    if (!window || !window->hwnd) return false;
    return ::PostMessageW(window->hwnd, message, static_cast<WPARAM>(wparam),
                          static_cast<LPARAM>(lparam));
  }

  int64_t SendMessage(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) override {
    if (!window || !window->hwnd) return 0;
    // From another thread: a window thread that no longer takes messages answers 0.
    DWORD_PTR result = 0;
    if (GetWindowThreadProcessId(window->hwnd, nullptr) == GetCurrentThreadId()) {
      return static_cast<int64_t>(::SendMessageW(window->hwnd, message, static_cast<WPARAM>(wparam),
                                                 static_cast<LPARAM>(lparam)));
    }
    for (;;) {
      if (::SendMessageTimeoutW(window->hwnd, message, static_cast<WPARAM>(wparam),
                                static_cast<LPARAM>(lparam), SMTO_NORMAL, 100, &result)) {
        return static_cast<int64_t>(result);
      }
      if (GetLastError() != ERROR_TIMEOUT || loop_ended_.load()) return 0;
    }
  }

  void PostQuitMessage(int32_t code) override { ::PostQuitMessage(code); }

  int GetMessage(Message& message) override {
    thread_local MSG host;
    BOOL got = ::GetMessageW(&host, nullptr, 0, 0);
    if (got == 0) loop_ended_.store(true);
    if (got <= 0) return got == 0 ? 0 : -1;
    message = Message{};
    message.window = host.hwnd ? FromHandle(host.hwnd) : nullptr;
    message.message = host.message;
    message.wparam = static_cast<uint64_t>(host.wParam);
    message.lparam = static_cast<int64_t>(host.lParam);
    message.native = &host;
    return 1;
  }

  int64_t DispatchMessage(const Message& message) override {
    if (message.native) {
      const MSG* host = static_cast<const MSG*>(message.native);
      ::TranslateMessage(host);
      return static_cast<int64_t>(::DispatchMessageW(host));
    }
    if (!message.window || !message.window->procedure) return 0;
    return message.window->procedure(message.window, message.message, message.wparam,
                                     message.lparam);
  }

  int64_t DefWindowProc(Window* window, uint32_t message, uint64_t wparam,
                        int64_t lparam) override {
    if (!window || !window->hwnd) return 0;
    return static_cast<int64_t>(::DefWindowProcW(window->hwnd, message, static_cast<WPARAM>(wparam),
                                                 static_cast<LPARAM>(lparam)));
  }

  bool AsyncKeyDown(uint32_t virtual_key) override {
    return (::GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000) != 0;
  }

  // The menu library has no Windows back end in this build.
  Window* ForegroundWindow() override {
    // Only a window of ours carries a record; another program's may be in front.
    HWND hwnd = ::GetForegroundWindow();
    wchar_t name[64] = {};
    if (hwnd == nullptr || ::GetClassNameW(hwnd, name, 64) == 0 ||
        std::wcscmp(name, kClassName) != 0) {
      return nullptr;
    }
    return FromHandle(hwnd);
  }

  bool CursorClientPosition(Window* window, int32_t* x, int32_t* y) override {
    POINT p;
    RECT client;
    if (window == nullptr || window->hwnd == nullptr || !::GetCursorPos(&p) ||
        !::ScreenToClient(window->hwnd, &p) || !::GetClientRect(window->hwnd, &client)) {
      return false;
    }
    if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) return false;
    *x = p.x;
    *y = p.y;
    return true;
  }

  void HideCursor() override { ::SetCursor(nullptr); }

  bool RegisterRawMouse(Window* window) override {
    if (window == nullptr || window->hwnd == nullptr) return false;
    RAWINPUTDEVICE device{};
    device.usUsagePage = 0x01;  // generic desktop
    device.usUsage = 0x02;      // mouse
    device.hwndTarget = window->hwnd;
    return ::RegisterRawInputDevices(&device, 1, sizeof device) != FALSE;
  }

  bool ReadRawMouse(int64_t lparam, RawMouse* out) override {
    RAWINPUT input;
    UINT size = sizeof input;
    if (::GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size,
                          sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1) ||
        input.header.dwType != RIM_TYPEMOUSE) {
      return false;
    }
    out->dx = input.data.mouse.lLastX;
    out->dy = input.data.mouse.lLastY;
    out->absolute = (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0;
    return true;
  }

  // This build draws through Direct3D 12 only.
  std::vector<std::string> VulkanSurfaceExtensions(Window*) override { return {}; }
  bool CreateVulkanSurface(Window*, void*, uint64_t*, std::string* error) override {
    if (error != nullptr) *error = "this build has no Vulkan";
    return false;
  }

  bool StartImGuiBackend(Window*) override { return false; }
  bool ImGuiHandleMessage(Window*, uint32_t, uint64_t, int64_t) override { return false; }
  // No back end runs in this build yet: nothing to prepare.
  void ImGuiNewFrame(Window*) override {}

  std::vector<MonitorHandle> EnumerateMonitors() override {
    std::vector<MonitorHandle> monitors;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
          reinterpret_cast<std::vector<MonitorHandle>*>(list)->push_back(
              reinterpret_cast<MonitorHandle>(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
  }

  bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo& info) override {
    MONITORINFOEXW host{};
    host.cbSize = sizeof(host);
    if (!monitor || !::GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), &host)) return false;
    info.monitor =
        Rect{host.rcMonitor.left, host.rcMonitor.top, host.rcMonitor.right, host.rcMonitor.bottom};
    info.work = Rect{host.rcWork.left, host.rcWork.top, host.rcWork.right, host.rcWork.bottom};
    info.device_name = Utf8FromWide(host.szDevice);
    info.primary = (host.dwFlags & MONITORINFOF_PRIMARY) != 0;
    return true;
  }

  MonitorHandle PrimaryMonitor() override {
    return reinterpret_cast<MonitorHandle>(
        ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  }

  MonitorHandle MonitorFromWindow(Window* window) override {
    if (!window || !window->hwnd) return PrimaryMonitor();
    return reinterpret_cast<MonitorHandle>(
        ::MonitorFromWindow(window->hwnd, MONITOR_DEFAULTTOPRIMARY));
  }

  bool RegistryMode(const std::string& device, DisplayMode& mode) override {
    return ReadMode(device, ENUM_REGISTRY_SETTINGS, mode);
  }

  bool EnumMode(const std::string& device, uint32_t index, DisplayMode& mode) override {
    return ReadMode(device, index, mode);
  }

  bool ChangeMode(const std::string& device, const DisplayMode* mode, Window*) override {
    const std::wstring name = WideFromUtf8(device);
    if (!mode) {
      return ::ChangeDisplaySettingsExW(name.c_str(), nullptr, nullptr, 0, nullptr) ==
             DISP_CHANGE_SUCCESSFUL;
    }
    DEVMODEW host{};
    host.dmSize = sizeof(host);
    host.dmPelsWidth = mode->width;
    host.dmPelsHeight = mode->height;
    host.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (mode->bits_per_pixel) {
      host.dmBitsPerPel = mode->bits_per_pixel;
      host.dmFields |= DM_BITSPERPEL;
    }
    if (mode->refresh) {
      host.dmDisplayFrequency = mode->refresh;
      host.dmFields |= DM_DISPLAYFREQUENCY;
    }
    return ::ChangeDisplaySettingsExW(name.c_str(), &host, nullptr, CDS_FULLSCREEN, nullptr) ==
           DISP_CHANGE_SUCCESSFUL;
  }

  Rect PrimaryScreenRect() override {
    return Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }

 private:
  static int ShowBits(ShowCommand command) {
    switch (command) {
      case ShowCommand::kMinimize:
        return SW_MINIMIZE;
      case ShowCommand::kRestore:
        return SW_RESTORE;
      case ShowCommand::kHide:
        return SW_HIDE;
      default:
        return SW_SHOW;
    }
  }

  static bool ReadMode(const std::string& device, DWORD index, DisplayMode& mode) {
    DEVMODEW host{};
    host.dmSize = sizeof(host);
    if (!::EnumDisplaySettingsW(WideFromUtf8(device).c_str(), index, &host)) return false;
    mode = DisplayMode{host.dmPelsWidth, host.dmPelsHeight, host.dmBitsPerPel,
                       host.dmDisplayFrequency};
    return true;
  }

  bool Create(Window* window, const std::string& title, DWORD style, DWORD ex_style, int32_t x,
              int32_t y, int32_t width, int32_t height) {
    std::call_once(class_once_, [] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof(cls);
      cls.style = CS_HREDRAW | CS_VREDRAW;
      cls.lpfnWndProc = &HostProcedure;
      cls.hInstance = ::GetModuleHandleW(nullptr);
      cls.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      cls.lpszClassName = kClassName;
      ::RegisterClassExW(&cls);
    });
    return ::CreateWindowExW(ex_style, kClassName, WideFromUtf8(title).c_str(), style, x, y, width,
                             height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                             window) != nullptr;
  }

  std::once_flag class_once_;
  std::atomic<bool> loop_ended_{false};
};

Win32WindowSystem& Win32Windows() {
  static auto* windows = new Win32WindowSystem();
  return *windows;
}

}  // namespace

WindowSystem& Windows() {
  if (WindowSystem* system = g_override.load()) return *system;
  return Win32Windows();
}

void SetWindowSystemForTest(WindowSystem* system) {
  g_override.store(system);
}

void* NativeWindowHandle(Window* window) {
  return window ? static_cast<void*>(window->hwnd) : nullptr;
}

}  // namespace qv::platform

#include "platform/window_system_win_end.h"
