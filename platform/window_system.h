#pragma once
// The host's windows, their message queue, the monitors and their display modes,
// shaped as the window code expects them: numeric window messages with virtual-key
// codes, a window procedure per window, sent and posted messages. The SDL
// implementation serves the program; tests install a fake.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// Opaque: only the window system that made a window looks inside it.
struct Window;

using WindowProcedure = int64_t (*)(Window* window, uint32_t message, uint64_t wparam,
                                    int64_t lparam);

// Window messages and their parameters, with their numeric codes.
constexpr uint32_t kWmNull = 0x0000;
constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmSetCursor = 0x0020;
constexpr uint32_t kWmInput = 0x00FF;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmSysKeyDown = 0x0104;
constexpr uint32_t kWmSysKeyUp = 0x0105;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmXButtonDown = 0x020B;
constexpr uint32_t kWmXButtonUp = 0x020C;
// Sent once after RequestMouseLeave when the pointer leaves the window.
constexpr uint32_t kWmMouseLeave = 0x02A3;
// The high word of an X button message's wParam.
constexpr uint32_t kXButton1 = 1;
constexpr uint32_t kXButton2 = 2;
// WM_SETCURSOR's hit test (low word of lParam) over the client area.
constexpr uint32_t kHtClient = 1;
// WM_SYSCOMMAND's window-menu command from the keyboard.
constexpr uint32_t kScKeyMenu = 0xF100;
constexpr uint32_t kWaInactive = 0;
constexpr uint32_t kWaActive = 1;
// A key message's lParam: bit 30 is set when the key was already down (auto-repeat).
constexpr int64_t kKeyWasDownBit = int64_t{1} << 30;

// Virtual-key codes the program names.
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkF4 = 0x73;
constexpr uint32_t kVkF7 = 0x76;
constexpr uint32_t kVkF8 = 0x77;
constexpr uint32_t kVkF9 = 0x78;
constexpr uint32_t kVkF10 = 0x79;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12;  // Alt
constexpr uint32_t kVkC = 0x43;
constexpr uint32_t kVkM = 0x4D;
constexpr uint32_t kVkOem4 = 0xDB;  // [
constexpr uint32_t kVkOem5 = 0xDC;  // backslash
constexpr uint32_t kVkOem6 = 0xDD;  // ]

struct Message {
  Window* window = nullptr;
  uint32_t message = kWmNull;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  // The host event behind the message, for the menu library's own back end.
  const void* native = nullptr;
  // Set for a message another thread sent and waits for.
  void* sent = nullptr;
};

// Relative mouse motion as a WM_INPUT message carries it.
struct RawMouse {
  int32_t dx = 0;
  int32_t dy = 0;
  bool absolute = false;
};

// The lParam of a WM_INPUT with relative motion, as the window systems make it.
inline int64_t RawMouseParam(int32_t dx, int32_t dy) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(dy)) << 32) |
                              static_cast<uint32_t>(dx));
}

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

using MonitorHandle = uint64_t;  // 0: none

struct MonitorInfo {
  Rect monitor;
  Rect work;
  std::string device_name;  // "\\.\DISPLAY<n>"
  bool primary = false;
};

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_pixel = 0;
  uint32_t refresh = 0;  // Hz; 0 in a request: not given
};

// kFixedCaption: a caption with a close box, no minimise or maximise box, not resizable.
enum class WindowStyle { kPopup, kOverlappedWindow, kFixedCaption };
enum class ShowCommand { kShow, kMinimize, kRestore, kHide };

struct WindowSpec {
  std::string title;
  WindowProcedure procedure = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // False for a window of its own beside the program's (no Vulkan surface, never the owner
  // of message boxes).
  bool main_window = true;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // A hidden popup window; null when the host has no display. Loops end per thread: a
  // window's senders are let go when the loop of the thread that made it ends.
  virtual Window* CreateWindow(const WindowSpec& spec) = 0;
  // A borderless picture window (BGRA, premultiplied alpha, top row first),
  // shown above the others once and then left as a normal window.
  virtual Window* CreateSplashWindow(const std::string& title, int32_t x, int32_t y, uint32_t width,
                                     uint32_t height, const std::vector<uint8_t>& bgra) = 0;
  // Sends WM_DESTROY to the window's procedure, then destroys it.
  virtual void DestroyWindow(Window* window) = 0;
  virtual void ShowWindow(Window* window, ShowCommand command) = 0;
  // Never waits: on the window's own thread at once, from another thread when the window
  // thread next takes its messages.
  virtual void ShowWindowAsync(Window* window, ShowCommand command) = 0;
  virtual bool IsWindowVisible(Window* window) = 0;
  virtual bool IsWindowMinimized(Window* window) = 0;
  virtual void SetForegroundWindow(Window* window) = 0;
  virtual void SetWindowTitle(Window* window, const std::string& title) = 0;
  // The client area's size; false for no window or a destroyed one.
  virtual bool ClientSize(Window* window, int32_t* width, int32_t* height) = 0;
  // The outer rectangle whose client area is `client` for the style.
  virtual Rect WindowRectForClient(Window* window, const Rect& client, WindowStyle style) = 0;
  // Sets the style (visible or not) and the outer rectangle, not topmost.
  virtual void PlaceWindow(Window* window, WindowStyle style, bool visible, const Rect& rect) = 0;
  // The window's client area shows the picture (BGRA, top row first, width x height), painted
  // again whenever the host exposes it. Call it on the window's thread.
  virtual void SetClientPicture(Window* window, int32_t width, int32_t height,
                                const std::vector<uint8_t>& bgra) = 0;
  // Puts UTF-8 text on the clipboard; false when the host refused.
  virtual bool SetClipboardText(const std::string& text) = 0;
  // The next time the pointer leaves the window, its procedure gets one WM_MOUSELEAVE.
  virtual void RequestMouseLeave(Window* window) = 0;

  virtual bool PostMessage(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) = 0;
  // Runs the procedure at once on the window thread; from another thread waits
  // until the window thread has handled it, or returns 0 once the message loop
  // has ended, since nobody would handle it any more.
  virtual int64_t SendMessage(Window* window, uint32_t message, uint64_t wparam,
                              int64_t lparam) = 0;
  virtual void PostQuitMessage(int32_t code) = 0;
  // 1 with a message, 0 for WM_QUIT, -1 on failure; waits for the next one.
  virtual int GetMessage(Message& message) = 0;
  virtual int64_t DispatchMessage(const Message& message) = 0;
  // The default handling: WM_CLOSE destroys the window, Alt+F4 closes it.
  virtual int64_t DefWindowProc(Window* window, uint32_t message, uint64_t wparam,
                                int64_t lparam) = 0;
  // Whether the key is down now, whatever any window procedure does with it: also the
  // side-specific Shift, Ctrl and Alt codes (0xA0 to 0xA5) and the mouse buttons (1, 2, 4,
  // 5, 6). Readable from any thread.
  virtual bool AsyncKeyDown(uint32_t virtual_key) = 0;
  // The active window; null when none of ours is. Readable from any thread.
  virtual Window* ForegroundWindow() = 0;
  // The pointer's last position in the window's client coordinates; false while the
  // pointer is not over the window. Readable from any thread.
  virtual bool CursorClientPosition(Window* window, int32_t* x, int32_t* y) = 0;
  // Hides the pointer until the default handling of a WM_SETCURSOR shows it again.
  virtual void HideCursor() = 0;
  // Relative mouse motion arrives as WM_INPUT for the window; false when refused.
  virtual bool RegisterRawMouse(Window* window) = 0;
  // The motion a WM_INPUT carries; false when it holds no mouse data.
  virtual bool ReadRawMouse(int64_t lparam, RawMouse* out) = 0;

  // The menu library's back end on the window, and its look at the message
  // being dispatched; true when it consumed the message.
  virtual bool StartImGuiBackend(Window* window) = 0;
  virtual bool ImGuiHandleMessage(Window* window, uint32_t message, uint64_t wparam,
                                  int64_t lparam) = 0;
  // The back end's share of a new menu-library frame (display size, time, mouse), with the
  // library's lock held; the menu's frame start calls it.
  virtual void ImGuiNewFrame(Window* window) = 0;

  // The instance extensions a Vulkan surface of the window needs besides "VK_KHR_surface"
  // ("VK_KHR_xlib_surface" on X11); empty when the host gives the window no Vulkan.
  virtual std::vector<std::string> VulkanSurfaceExtensions(Window* window) = 0;
  // A VkSurfaceKHR of the window on the VkInstance `instance`; false with the host's reason.
  virtual bool CreateVulkanSurface(Window* window, void* instance, uint64_t* surface,
                                   std::string* error) = 0;

  virtual std::vector<MonitorHandle> EnumerateMonitors() = 0;
  virtual bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo& info) = 0;
  // The monitor holding the point 0,0.
  virtual MonitorHandle PrimaryMonitor() = 0;
  // The monitor holding most of the window, else the primary one.
  virtual MonitorHandle MonitorFromWindow(Window* window) = 0;
  // The mode the desktop keeps for the device.
  virtual bool RegistryMode(const std::string& device, DisplayMode& mode) = 0;
  virtual bool EnumMode(const std::string& device, uint32_t index, DisplayMode& mode) = 0;
  // Switches the device to the mode for the window's fullscreen use (refresh 0:
  // any); a null mode puts the desktop mode back. False when refused.
  virtual bool ChangeMode(const std::string& device, const DisplayMode* mode, Window* window) = 0;
  // The primary screen's size, width and height.
  virtual Rect PrimaryScreenRect() = 0;
};

// The SDL window system unless a test installed another.
WindowSystem& Windows();
// Test hook: null restores the SDL one.
void SetWindowSystemForTest(WindowSystem* system);

}  // namespace qv::platform
