// The window system on SDL2: SDL windows, SDL's event queue read as window
// messages (private and sent messages travel as SDL user events), SDL's display
// list as the monitors with "\\.\DISPLAY<n>" device names.

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <SDL.h>
#include <SDL_vulkan.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/process.h"
#include "platform/sdl_main_window.h"
#include "platform/window_system.h"
#include "platform/x11_errors.h"

namespace qv::platform {

// The record behind a window handle. It outlives its SDL window: DestroyWindow sets `destroyed`
// and nulls `sdl` but does not free the record, so a method tests Alive before it touches `sdl`.
struct Window {
  SDL_Window* sdl = nullptr;
  WindowProcedure procedure = nullptr;
  uint32_t id = 0;
  // The creating thread. SendMessage and ShowWindowAsync compare it with the caller's to choose
  // between a direct call and the queue.
  uint32_t thread = 0;
  bool destroyed = false;
  // A splash window's pixels or a client picture, painted again when exposed.
  SDL_Surface* picture = nullptr;
  // Set by RequestMouseLeave and cleared by the next leave event, so one request yields at most
  // one kWmMouseLeave.
  std::atomic<bool> leave_requested{false};
};

namespace {

// A 1-based number follows it: display index 0 is "\\.\DISPLAY1".
constexpr char kDevicePrefix[] = "\\\\.\\DISPLAY";

// The answer to a message sent across threads, written by DispatchMessage and read by the waiting
// sender, both under send_mutex_. It is held by shared_ptr because the sender may give up, when
// the loop ends, while the message is still queued.
struct SentState {
  bool done = false;
  int64_t result = 0;
};

// What a posted or sent message carries through SDL's queue.
// A show command posted from another thread; outside the range of window messages.
constexpr uint32_t kShowCommandMessage = 0xFFFF0001;

// Allocated by the poster and carried as a raw pointer in the SDL event. One place deletes it:
// Push when queueing fails, Translate for show commands and the quit message, DispatchMessage for
// the others. A message taken with GetMessage must therefore be dispatched, or its Posted stays
// allocated.
struct Posted {
  Window* window = nullptr;
  uint32_t message = kWmNull;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  bool quit = false;
  std::shared_ptr<SentState> sent;
};

// Win32 virtual-key codes by key position (US layout).
uint32_t VirtualKey(SDL_Scancode code) {
  // Letters are consecutive in both numberings, so the distance from A carries over: C is two
  // after A and gives 0x43.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 0x41 + (code - SDL_SCANCODE_A);
  // SDL puts 0 after 9, while the virtual keys put it before 1; the zeros, here and on the keypad,
  // are therefore cases of the switch.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return 0x31 + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 0x70 + (code - SDL_SCANCODE_F1);
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return 0x61 + (code - SDL_SCANCODE_KP_1);
  switch (code) {
    case SDL_SCANCODE_0:
      return 0x30;
    case SDL_SCANCODE_KP_0:
      return 0x60;
    case SDL_SCANCODE_BACKSPACE:
      return 0x08;
    case SDL_SCANCODE_TAB:
      return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 0x0D;
    case SDL_SCANCODE_LSHIFT:
    // Left and right share one code here; SideKey tells them apart, and TranslateKey records both
    // codes.
    case SDL_SCANCODE_RSHIFT:
      return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return kVkMenu;
    case SDL_SCANCODE_PAUSE:
      return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x14;
    case SDL_SCANCODE_ESCAPE:
      return 0x1B;
    case SDL_SCANCODE_SPACE:
      return 0x20;
    case SDL_SCANCODE_PAGEUP:
      return 0x21;
    case SDL_SCANCODE_PAGEDOWN:
      return 0x22;
    case SDL_SCANCODE_END:
      return 0x23;
    case SDL_SCANCODE_HOME:
      return 0x24;
    case SDL_SCANCODE_LEFT:
      return 0x25;
    case SDL_SCANCODE_UP:
      return 0x26;
    case SDL_SCANCODE_RIGHT:
      return 0x27;
    case SDL_SCANCODE_DOWN:
      return 0x28;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0x2C;
    case SDL_SCANCODE_INSERT:
      return 0x2D;
    case SDL_SCANCODE_DELETE:
      return 0x2E;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
      return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x6F;
    case SDL_SCANCODE_SEMICOLON:
      return 0xBA;
    case SDL_SCANCODE_EQUALS:
      return 0xBB;
    case SDL_SCANCODE_COMMA:
      return 0xBC;
    case SDL_SCANCODE_MINUS:
      return 0xBD;
    case SDL_SCANCODE_PERIOD:
      return 0xBE;
    case SDL_SCANCODE_SLASH:
      return 0xBF;
    case SDL_SCANCODE_GRAVE:
      return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
      return kVkOem4;
    case SDL_SCANCODE_BACKSLASH:
      return kVkOem5;
    case SDL_SCANCODE_RIGHTBRACKET:
      return kVkOem6;
    case SDL_SCANCODE_APOSTROPHE:
      return 0xDE;
    default:
      // 0 stands for no virtual key; TranslateKey then records no state and sets no key message.
      return 0;
  }
}

// The side-specific codes of Shift, Ctrl and Alt; 0 for other keys.
uint32_t SideKey(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
      return 0xA0;
    case SDL_SCANCODE_RSHIFT:
      return 0xA1;
    case SDL_SCANCODE_LCTRL:
      return 0xA2;
    case SDL_SCANCODE_RCTRL:
      return 0xA3;
    case SDL_SCANCODE_LALT:
      return 0xA4;
    case SDL_SCANCODE_RALT:
      return 0xA5;
    default:
      return 0;
  }
}

// The inverse of the name GetMonitorInfo builds: "\\.\DISPLAY2" gives index 1. A name without the
// prefix, or with no number of at least 1 after it, gives -1. Whether the display exists is left
// to the SDL calls that take the index.
int DisplayIndex(const std::string& device) {
  const std::string prefix = kDevicePrefix;
  if (device.compare(0, prefix.size(), prefix) != 0) return -1;
  int number = std::atoi(device.c_str() + prefix.size());
  return number >= 1 ? number - 1 : -1;
}

// SDL_BITSPERPIXEL would say 24 for a format with a padding byte, and ChangeMode, which accepts
// only 32, would pass such a mode over.
DisplayMode ModeOf(const SDL_DisplayMode& mode) {
  // Bits per pixel as the desktop counts them: four bytes are 32 bits, padding included.
  return DisplayMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                     static_cast<uint32_t>(SDL_BYTESPERPIXEL(mode.format) * 8),
                     static_cast<uint32_t>(mode.refresh_rate)};
}

// A message loop alternates GetMessage and DispatchMessage. GetMessage waits on SDL's queue and
// has Translate turn the event into a Message; DispatchMessage calls the window's procedure and
// releases a waiting sender. Posted and sent messages enter the same queue through Push, so they
// keep their order among the input events. windows_mutex_ guards the window tables and send_mutex_
// the state of sent messages; neither is held while a window procedure runs, since a procedure may
// call back into this class.
class SdlWindowSystem final : public WindowSystem {
 public:
  Window* CreateWindow(const WindowSpec& spec) override {
    if (!StartVideo()) return nullptr;
    // A Vulkan surface needs a window made for it; without a loader the window is still made.
    uint32_t vulkan = 0;
    if (spec.main_window) {
      // The loader is tried once and the result kept. After a failure the Vulkan flag is left out,
      // because SDL would refuse to make a window with it.
      std::call_once(vulkan_once_, [this] { vulkan_ok_ = SDL_Vulkan_LoadLibrary(nullptr) == 0; });
      vulkan = vulkan_ok_ ? SDL_WINDOW_VULKAN : 0;
    }
    // Made hidden and without a frame; ShowWindow shows it and PlaceWindow gives it its style.
    SDL_Window* sdl = SDL_CreateWindow(spec.title.c_str(), spec.x, spec.y, spec.width, spec.height,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | vulkan);
    if (sdl == nullptr) return nullptr;
    Window* window = Register(sdl, spec.procedure);
    // Taken after Register has returned, since Register locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(windows_mutex_);
    if (spec.main_window) main_ = window;
    return window;
  }

  Window* CreateSplashWindow(const std::string& title, int32_t x, int32_t y, uint32_t width,
                             uint32_t height, const std::vector<uint8_t>& bgra) override {
    // The size is computed in 64 bits: 65536 by 65536 pixels would wrap to 0 in 32 bits and let an
    // empty buffer pass.
    if (!StartVideo() || bgra.size() < uint64_t{width} * height * 4) return nullptr;
    SDL_Window* sdl =
        SDL_CreateWindow(title.c_str(), x, y, static_cast<int>(width), static_cast<int>(height),
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (sdl == nullptr) return nullptr;
    Window* window = Register(sdl, &SplashProcedure);
    // Premultiplied pixels are copied as they are: over black where the host has no
    // per-pixel transparent windows.
    window->picture = PictureSurface(static_cast<int>(width), static_cast<int>(height), bgra);
    // On top only while it is first shown, so that it appears above other windows without staying
    // there.
    SDL_SetWindowAlwaysOnTop(sdl, SDL_TRUE);
    SDL_ShowWindow(sdl);
    // Painted at once rather than at the first exposure, which is seen only when a loop reads
    // events. The picture has to be set by now, as Paint does nothing without one.
    Paint(window);
    SDL_SetWindowAlwaysOnTop(sdl, SDL_FALSE);
    return window;
  }

  void DestroyWindow(Window* window) override {
    // A second call does nothing, so both a close message and the owner may destroy the window.
    if (window == nullptr || window->destroyed) return;
    // The procedure gets kWmDestroy while the SDL window still exists and `destroyed` is false, so
    // it can still use the handle.
    Call(window, kWmDestroy, 0, 0);
    window->destroyed = true;
    {
      std::lock_guard<std::mutex> lock(windows_mutex_);
      // From here Find no longer knows the id, and Translate drops events still queued for the
      // window. Both tables change before `sdl` is nulled, so MainSdl, which takes the same lock,
      // cannot pick up the cleared pointer.
      windows_.erase(window->id);
      if (main_ == window) main_ = nullptr;
    }
    if (window->picture != nullptr) SDL_FreeSurface(window->picture);
    window->picture = nullptr;
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    // The record stays: other threads may still hold the handle.
  }

  void ShowWindow(Window* window, ShowCommand command) override {
    if (!Alive(window)) return;
    switch (command) {
      case ShowCommand::kShow:
        SDL_ShowWindow(window->sdl);
        break;
      case ShowCommand::kMinimize:
        SDL_MinimizeWindow(window->sdl);
        break;
      case ShowCommand::kRestore:
        SDL_RestoreWindow(window->sdl);
        break;
      case ShowCommand::kHide:
        SDL_HideWindow(window->sdl);
        break;
    }
  }

  // On the window's own thread the command is carried out at once. From another thread it travels
  // through the queue and Translate carries it out, so the caller returns before the window
  // changes.
  void ShowWindowAsync(Window* window, ShowCommand command) override {
    if (window == nullptr || window->destroyed) return;
    if (window->thread == CurrentThreadId()) {
      ShowWindow(window, command);
      return;
    }
    Push(
        new Posted{window, kShowCommandMessage, static_cast<uint64_t>(command), 0, false, nullptr});
  }

  bool IsWindowVisible(Window* window) override {
    return Alive(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
  }

  bool IsWindowMinimized(Window* window) override {
    return Alive(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
  }

  void SetForegroundWindow(Window* window) override {
    if (Alive(window)) SDL_RaiseWindow(window->sdl);
  }

  void SetWindowTitle(Window* window, const std::string& title) override {
    if (Alive(window)) SDL_SetWindowTitle(window->sdl, title.c_str());
  }

  bool ClientSize(Window* window, int32_t* width, int32_t* height) override {
    if (!Alive(window)) return false;
    int w = 0, h = 0;
    // The client area without the frame, in SDL's window coordinates.
    SDL_GetWindowSize(window->sdl, &w, &h);
    *width = w;
    *height = h;
    return true;
  }

  // Grows a client rectangle by the frame. With a 30-unit title bar and 4 units at the other
  // sides, {0, 0, 800, 600} becomes {-4, -30, 804, 604}. A popup, a gone window or a host that
  // cannot tell its borders gives the rectangle back unchanged.
  Rect WindowRectForClient(Window* window, const Rect& client, WindowStyle style) override {
    Rect rect = client;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (style != WindowStyle::kPopup && Alive(window) &&
        SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0) {
      rect.left -= left;
      rect.top -= top;
      rect.right += right;
      rect.bottom += bottom;
    }
    return rect;
  }

  // Takes the outer rectangle, frame included, and undoes WindowRectForClient, because SDL places
  // and sizes the client area. {-4, -30, 804, 604} with those same borders gives position 0, 0 and
  // size 800 by 600.
  void PlaceWindow(Window* window, WindowStyle style, bool, const Rect& rect) override {
    if (!Alive(window)) return;
    const bool framed = style != WindowStyle::kPopup;
    // The frame is set before the border sizes are asked for below, since they depend on it.
    SDL_SetWindowBordered(window->sdl, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdl,
                           style == WindowStyle::kOverlappedWindow ? SDL_TRUE : SDL_FALSE);
    // A window that holds a changed display mode covers its monitor already.
    if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (framed) SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right);
    SDL_SetWindowPosition(window->sdl, rect.left + left, rect.top + top);
    // SDL refuses a size below 1, which a rectangle smaller than its own frame would give.
    SDL_SetWindowSize(window->sdl, std::max(1, rect.width() - left - right),
                      std::max(1, rect.height() - top - bottom));
  }

  void SetClientPicture(Window* window, int32_t width, int32_t height,
                        const std::vector<uint8_t>& bgra) override {
    if (!Alive(window) || width <= 0 || height <= 0 ||
        bgra.size() < uint64_t(width) * uint64_t(height) * 4)
      return;
    // The new surface is made before the old one is freed, so a failed conversion leaves the
    // previous picture in place.
    SDL_Surface* picture = PictureSurface(width, height, bgra);
    if (picture == nullptr) return;
    if (window->picture != nullptr) SDL_FreeSurface(window->picture);
    window->picture = picture;
    Paint(window);
  }

  bool SetClipboardText(const std::string& text) override {
    // The clipboard belongs to SDL's video subsystem, which may not have been started by a window
    // yet.
    return StartVideo() && SDL_SetClipboardText(text.c_str()) == 0;
  }

  void RequestMouseLeave(Window* window) override {
    if (Alive(window)) window->leave_requested.store(true);
  }

  // True means that the message was queued, not that it was handled. The window is not checked
  // here; DispatchMessage skips one that is null or destroyed by then.
  bool PostMessage(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) override {
    return Push(new Posted{window, message, wparam, lparam, false, nullptr});
  }

  // Runs the procedure on the window's thread and returns its result, or 0 when the window is
  // gone, the message cannot be queued or the thread's loop ends first. A thread whose loop has
  // not begun yet is not in ended_loops_, so the sender waits for it to begin.
  int64_t SendMessage(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) override {
    if (window == nullptr || window->destroyed) return 0;
    // Called directly, since waiting on this thread would block the very loop that has to answer.
    if (window->thread == CurrentThreadId()) return Call(window, message, wparam, lparam);
    auto state = std::make_shared<SentState>();
    const uint32_t thread = window->thread;
    {
      std::lock_guard<std::mutex> lock(send_mutex_);
      if (ended_loops_.count(thread) != 0) return 0;
    }
    if (!Push(new Posted{window, message, wparam, lparam, false, state})) return 0;
    std::unique_lock<std::mutex> lock(send_mutex_);
    // The loop's end is part of the condition because a message left in the queue would otherwise
    // hold the sender for ever. The condition is tested under the lock before the first wait, so
    // an answer given since Push is not missed.
    send_done_.wait(lock, [&] { return state->done || ended_loops_.count(thread) != 0; });
    return state->done ? state->result : 0;
  }

  // Queued behind what is already there, so earlier messages are read first. The exit code travels
  // in wparam.
  void PostQuitMessage(int32_t code) override {
    Push(new Posted{nullptr, kWmQuit, static_cast<uint64_t>(code), 0, true, nullptr});
  }

  // Returns 1 for a message, 0 for the quit message and -1 when SDL fails. The last two go through
  // EndLoop, which releases the senders waiting for this thread.
  int GetMessage(Message& message) override {
    if (!StartEvents()) return EndLoop(-1);
    {
      std::lock_guard<std::mutex> lock(send_mutex_);
      // This thread answers sent messages again, even if an earlier loop of its own has ended.
      ended_loops_.erase(CurrentThreadId());
    }
    for (;;) {
      // Read into a member because Message::native points at it until DispatchMessage is done; the
      // next GetMessage overwrites it.
      if (SDL_WaitEvent(&event_) == 0) return EndLoop(-1);
      message = Message();
      // False means there is nothing to hand out: a show command already carried out, an unknown
      // window or an event without a counterpart.
      if (!Translate(event_, message)) continue;
      return message.message == kWmQuit ? EndLoop(0) : 1;
    }
  }

  int64_t DispatchMessage(const Message& message) override {
    int64_t result = 0;
    // Saved and put back, as a procedure may dispatch another message before it returns.
    const void* outer = dispatching_;
    dispatching_ = message.native;
    if (message.window != nullptr && !message.window->destroyed)
      result = Call(message.window, message.message, message.wparam, message.lparam);
    dispatching_ = outer;
    // Outside the test for a live window, so a sender whose target was destroyed in the meantime
    // is still released, with result 0.
    if (auto* posted = static_cast<Posted*>(message.sent)) {
      if (posted->sent) {
        std::lock_guard<std::mutex> lock(send_mutex_);
        posted->sent->done = true;
        posted->sent->result = result;
        // All are woken because senders with different states wait on the one condition variable;
        // each tests its own.
        send_done_.notify_all();
      }
      // The sender keeps its own reference to the SentState, so the answer survives this.
      delete posted;
    }
    return result;
  }

  int64_t DefWindowProc(Window* window, uint32_t message, uint64_t wparam,
                        int64_t lparam) override {
    // Closing destroys the window by default; a procedure that wants to keep it open must handle
    // kWmClose itself.
    if (message == kWmClose) {
      DestroyWindow(window);
    } else if (message == kWmSysKeyDown && wparam == kVkF4 && (lparam & (int64_t{1} << 29))) {
      // Bit 29 of lparam, set by TranslateKey while Alt is held, makes this Alt+F4. The close goes
      // through the procedure, which can refuse it, rather than straight to DestroyWindow.
      SendMessage(window, kWmClose, 0, 0);
    } else if (message == kWmSetCursor) {
      // Each mouse move posts a kWmSetCursor, so a cursor hidden by HideCursor comes back at the
      // next move unless the procedure handles that message.
      SDL_ShowCursor(SDL_ENABLE);
    }
    return 0;
  }

  bool AsyncKeyDown(uint32_t virtual_key) override {
    // The state as of the last event the loop has read, not a query of the keyboard. Codes from
    // 256 up count as released.
    return virtual_key < keys_.size() && keys_[virtual_key].load(std::memory_order_relaxed);
  }

  Window* ForegroundWindow() override { return foreground_.load(); }

  bool CursorClientPosition(Window* window, int32_t* x, int32_t* y) override {
    // The position is the last one seen in the window the pointer is in, so it says nothing about
    // another window.
    if (window == nullptr || pointer_window_.load() != window) return false;
    *x = pointer_x_.load(std::memory_order_relaxed);
    *y = pointer_y_.load(std::memory_order_relaxed);
    return true;
  }

  void HideCursor() override { SDL_ShowCursor(SDL_DISABLE); }

  bool RegisterRawMouse(Window* window) override {
    if (!Alive(window)) return false;
    // One window at a time: a later registration replaces the earlier one.
    raw_window_.store(window);
    return true;
  }

  bool ReadRawMouse(int64_t lparam, RawMouse* out) override {
    // The low 32 bits are dx and the high 32 bits dy, each read back with its sign:
    // 0xFFFFFFFE00000003 gives dx 3 and dy -2.
    const auto bits = static_cast<uint64_t>(lparam);
    out->dx = static_cast<int32_t>(static_cast<uint32_t>(bits));
    out->dy = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    out->absolute = false;
    return true;
  }

  bool StartImGuiBackend(Window* window) override {
    return Alive(window) && ImGui_ImplSDL2_InitForVulkan(window->sdl);
  }

  std::vector<std::string> VulkanSurfaceExtensions(Window* window) override {
    std::vector<std::string> names;
    if (!Alive(window) || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_VULKAN) == 0) return names;
    unsigned count = 0;
    // Asked twice: first with no array for the count, then with one of that size for the names.
    if (!SDL_Vulkan_GetInstanceExtensions(window->sdl, &count, nullptr)) return names;
    std::vector<const char*> raw(count);
    if (!SDL_Vulkan_GetInstanceExtensions(window->sdl, &count, raw.data())) return names;
    for (unsigned i = 0; i < count; ++i) {
      // Named by the caller itself, first.
      if (std::string(raw[i]) != "VK_KHR_surface") names.emplace_back(raw[i]);
    }
    return names;
  }

  bool CreateVulkanSurface(Window* window, void* instance, uint64_t* surface,
                           std::string* error) override {
    VkSurfaceKHR made{};
    if (!Alive(window)) {
      if (error != nullptr) *error = "the window is gone";
      return false;
    }
    // On failure `*surface` is left as it was; the caller should read it only after true.
    if (!SDL_Vulkan_CreateSurface(window->sdl, static_cast<VkInstance>(instance), &made)) {
      if (error != nullptr) *error = SDL_GetError();
      return false;
    }
    *surface = reinterpret_cast<uint64_t>(made);
    return true;
  }

  void ImGuiNewFrame(Window*) override { ImGui_ImplSDL2_NewFrame(); }

  bool ImGuiHandleMessage(Window*, uint32_t, uint64_t, int64_t) override {
    // Set only while a message made straight from an SDL event is dispatched. Posted and sent
    // messages have a null native pointer, so the back end is not given an event for them.
    if (dispatching_ != nullptr)
      ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(dispatching_));
    // The back end reads every input event it sees but keeps none of them from
    // the window: the menu decides what it swallows.
    return false;
  }

  std::vector<MonitorHandle> EnumerateMonitors() override {
    std::vector<MonitorHandle> monitors;
    if (!StartVideo()) return monitors;
    int count = SDL_GetNumVideoDisplays();
    // Handles are display index plus one, which leaves 0 to mean no monitor.
    for (int i = 0; i < count; ++i) monitors.push_back(static_cast<MonitorHandle>(i + 1));
    return monitors;
  }

  bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo& info) override {
    if (!StartVideo() || monitor == 0) return false;
    int index = static_cast<int>(monitor - 1);
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = bounds;
    // SDL gives position and size, the Rect wants edges: a 1920 by 1080 display at x 1920 becomes
    // {1920, 0, 3840, 1080}.
    info.monitor = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    info.work = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    info.device_name = kDevicePrefix + std::to_string(index + 1);
    info.primary = monitor == PrimaryMonitor();
    return true;
  }

  MonitorHandle PrimaryMonitor() override {
    if (!StartVideo()) return 0;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
      SDL_Rect bounds;
      // The primary monitor is the one that contains the point 0, 0. A 1920-wide display at x
      // -1920 ends at 0 and does not; its neighbour at 0 does. When none contains it, the first
      // display is taken.
      if (SDL_GetDisplayBounds(i, &bounds) == 0 && bounds.x <= 0 && bounds.y <= 0 &&
          bounds.x + bounds.w > 0 && bounds.y + bounds.h > 0)
        return static_cast<MonitorHandle>(i + 1);
    }
    return count > 0 ? 1 : 0;
  }

  MonitorHandle MonitorFromWindow(Window* window) override {
    int index = Alive(window) ? SDL_GetWindowDisplayIndex(window->sdl) : -1;
    return index >= 0 ? static_cast<MonitorHandle>(index + 1) : PrimaryMonitor();
  }

  bool RegistryMode(const std::string& device, DisplayMode& mode) override {
    int index = DisplayIndex(device);
    SDL_DisplayMode desktop;
    // The desktop's own mode, which SDL reports unchanged while a fullscreen window has another
    // mode set.
    if (!StartVideo() || index < 0 || SDL_GetDesktopDisplayMode(index, &desktop) != 0) return false;
    mode = ModeOf(desktop);
    return true;
  }

  bool EnumMode(const std::string& device, uint32_t index, DisplayMode& mode) override {
    int display = DisplayIndex(device);
    SDL_DisplayMode found;
    // SDL returns a negative count on failure; without the max it would turn into a huge unsigned
    // number and let every index through. A false return also marks the end of the list for a
    // caller counting up from 0.
    if (!StartVideo() || display < 0 ||
        index >= static_cast<uint32_t>(std::max(0, SDL_GetNumDisplayModes(display))) ||
        SDL_GetDisplayMode(display, static_cast<int>(index), &found) != 0)
      return false;
    mode = ModeOf(found);
    return true;
  }

  bool ChangeMode(const std::string& device, const DisplayMode* mode, Window* window) override {
    if (!Alive(window)) return false;
    // No mode means back to the desktop's: leaving fullscreen restores it.
    if (mode == nullptr) return SDL_SetWindowFullscreen(window->sdl, 0) == 0;
    // SDL changes a monitor's mode only for a fullscreen window on it.
    int display = DisplayIndex(device);
    int count = display >= 0 ? SDL_GetNumDisplayModes(display) : 0;
    SDL_DisplayMode chosen{};
    bool found = false;
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode candidate;
      if (SDL_GetDisplayMode(display, i, &candidate) != 0) continue;
      DisplayMode m = ModeOf(candidate);
      // The size must match exactly and the depth be 32 bits. A refresh rate of 0 accepts every
      // rate, and the highest wins: of 60 and 144 Hz, 144 is chosen.
      if (m.width != mode->width || m.height != mode->height || m.bits_per_pixel != 32) continue;
      if (mode->refresh != 0 && m.refresh != mode->refresh) continue;
      if (!found || candidate.refresh_rate > chosen.refresh_rate) chosen = candidate;
      found = true;
    }
    if (!found) return false;
    // Moved first, because SDL goes fullscreen on the display the window is on.
    SDL_SetWindowPosition(window->sdl, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    // The mode is set before fullscreen is entered, so that the switch uses it.
    return SDL_SetWindowDisplayMode(window->sdl, &chosen) == 0 &&
           SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) == 0;
  }

  SDL_Window* MainSdl() {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    // Some window managers keep a box owned by an unmapped window out of sight.
    if (main_ == nullptr || (SDL_GetWindowFlags(main_->sdl) & SDL_WINDOW_SHOWN) == 0)
      return nullptr;
    return main_->sdl;
  }

  Rect PrimaryScreenRect() override {
    MonitorInfo info;
    if (!GetMonitorInfo(PrimaryMonitor(), info)) return Rect{};
    // Moved to the origin: only the size of the primary monitor is kept.
    return Rect{0, 0, info.monitor.width(), info.monitor.height()};
  }

 private:
  static int64_t SplashProcedure(Window* window, uint32_t message, uint64_t wparam,
                                 int64_t lparam) {
    // A static function has no object to call, so it goes through Windows(), and a system set for
    // a test answers instead of this one.
    return Windows().DefWindowProc(window, message, wparam, lparam);
  }

  // Runs once; a failure is remembered and not tried again. The hints come before the first
  // SDL_InitSubSystem because SDL reads some of them while it starts.
  bool StartEvents() {
    std::call_once(events_once_, [this] {
      // Signals end the process as they would without SDL.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
      SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
      // Pictures go to the window through the host's own framebuffer: an accelerated one
      // would make the window again under a new id for its renderer.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      events_ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
      // SDL returns the largest 32-bit value when it has no event type left. Push and Translate
      // rely on a type of their own, so that counts as a failed start.
      if (events_ok_) user_event_ = SDL_RegisterEvents(1);
      events_ok_ = events_ok_ && user_event_ != static_cast<uint32_t>(-1);
    });
    return events_ok_;
  }

  bool StartVideo() {
    // Events first, so that the hints set there are in place before the video subsystem starts.
    if (!StartEvents()) return false;
    std::call_once(video_once_, [this] {
      video_ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
      const char* driver = SDL_GetCurrentVideoDriver();
      if (video_ok_ && driver != nullptr && std::string_view(driver) == "x11")
        TolerateMessagesToGoneWindows();
    });
    return video_ok_;
  }

  Window* Register(SDL_Window* sdl, WindowProcedure procedure) {
    auto* window = new Window();
    window->sdl = sdl;
    window->procedure = procedure;
    // SDL events name their window by this id, which Find turns back into the record.
    window->id = SDL_GetWindowID(sdl);
    window->thread = CurrentThreadId();
    std::lock_guard<std::mutex> lock(windows_mutex_);
    // The record enters the table once its fields are filled, so Find never returns a half-made
    // one.
    windows_[window->id] = window;
    made_.push_back(window);
    return window;
  }

  Window* Find(uint32_t id) {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
  }

  static bool Alive(Window* window) { return window != nullptr && !window->destroyed; }

  static int64_t Call(Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
    return window->procedure != nullptr ? window->procedure(window, message, wparam, lparam) : 0;
  }

  // ARGB8888 is B, G, R, A in memory on this byte order; copied as it is.
  static SDL_Surface* PictureSurface(int width, int height, const std::vector<uint8_t>& bgra) {
    // This surface only borrows the caller's pixels, hence the const_cast. The conversion below
    // makes a copy that owns its memory, so the picture stays valid once the vector is gone.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(bgra.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (view == nullptr) return nullptr;
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(view, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(view);
    // Without blending a blit copies the pixels as they are instead of mixing them with what the
    // window held.
    if (picture != nullptr) SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    return picture;
  }

  static void Paint(Window* window) {
    if (window->picture == nullptr) return;
    // Fetched again for each painting, because SDL invalidates a window's surface when the window
    // is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    if (surface == nullptr) return;
    SDL_BlitSurface(window->picture, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window->sdl);
  }

  // Takes ownership of `posted` whether it succeeds or not. After true the loop's thread may
  // already have deleted it, so the caller must not touch it again.
  bool Push(Posted* posted) {
    if (!StartEvents()) {
      delete posted;
      return false;
    }
    SDL_Event event{};
    event.type = user_event_;
    event.user.data1 = posted;
    // 0 means that an event filter dropped it and a negative value that the push failed; either
    // way no loop will read it.
    if (SDL_PushEvent(&event) != 1) {
      delete posted;
      return false;
    }
    return true;
  }

  // Only the windows of this thread stop answering: another thread's loop may come later
  // (the co-op window's loop ends before the main window's begins).
  int EndLoop(int result) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    ended_loops_.insert(CurrentThreadId());
    // Wakes the senders in SendMessage, which see the thread in ended_loops_ and return 0. The
    // insertion is made under the same lock as their test, so none goes to sleep having missed it.
    send_done_.notify_all();
    return result;
  }

  // Fills `message` from one SDL event. False makes GetMessage wait for the next one.
  bool Translate(const SDL_Event& event, Message& message) {
    message.native = &event;
    if (event.type == user_event_) {
      auto* posted = static_cast<Posted*>(event.user.data1);
      // Carried out here: the window procedure never sees it.
      if (posted->message == kShowCommandMessage) {
        ShowWindow(posted->window, static_cast<ShowCommand>(posted->wparam));
        delete posted;
        return false;
      }
      // A private event is nothing the ImGui back end should read, so the pointer set above is
      // cleared.
      message.native = nullptr;
      message.window = posted->window;
      message.message = posted->message;
      message.wparam = posted->wparam;
      message.lparam = posted->lparam;
      // The quit message ends the loop and has no window to be dispatched to, so its Posted is
      // deleted here.
      if (posted->quit) {
        delete posted;
        return true;
      }
      message.sent = posted;
      return true;
    }
    switch (event.type) {
      case SDL_WINDOWEVENT:
        message.window = Find(event.window.windowID);
        // Events can still be queued for a window destroyed since, or come from one this class did
        // not make.
        if (message.window == nullptr) return false;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            message.message = kWmClose;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            foreground_.store(message.window);
            message.message = kWmActivate;
            message.wparam = kWaActive;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: {
            Window* expected = message.window;
            // Cleared only if this window still holds the focus: when the gain of window B is read
            // before the loss of A, B stays the foreground window. The pointer's leave below works
            // the same way.
            foreground_.compare_exchange_strong(expected, nullptr);
            message.message = kWmActivate;
            message.wparam = kWaInactive;
            break;
          }
          case SDL_WINDOWEVENT_ENTER:
            pointer_window_.store(message.window);
            break;
          case SDL_WINDOWEVENT_LEAVE: {
            Window* expected = message.window;
            pointer_window_.compare_exchange_strong(expected, nullptr);
            if (message.window->leave_requested.exchange(false)) message.message = kWmMouseLeave;
            break;
          }
          case SDL_WINDOWEVENT_EXPOSED:
            Paint(message.window);
            break;
          default:
            break;
        }
        // True even where no window message was set, so that the procedure still sees the native
        // event and can pass it to ImGuiHandleMessage.
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        return TranslateKey(event.key, message);
      case SDL_MOUSEMOTION:
        message.window = Find(event.motion.windowID);
        message.message = kWmMouseMove;
        // x in the low 16 bits and y in the next 16: 10, 20 becomes 0x14000A. A negative
        // coordinate, as when a drag leaves the window, keeps its two's complement bits.
        message.lparam = (event.motion.x & 0xFFFF) | ((event.motion.y & 0xFFFF) << 16);
        if (message.window == nullptr) return false;
        pointer_x_.store(event.motion.x, std::memory_order_relaxed);
        pointer_y_.store(event.motion.y, std::memory_order_relaxed);
        pointer_window_.store(message.window);
        // The pointer-shape question and the raw motion follow as messages of their own.
        PostMessage(message.window, kWmSetCursor, 0, kHtClient | (int64_t{kWmMouseMove} << 16));
        if (raw_window_.load() == message.window)
          PostMessage(message.window, kWmInput, 0,
                      RawMouseParam(event.motion.xrel, event.motion.yrel));
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        message.window = Find(event.button.windowID);
        switch (event.button.button) {
          case SDL_BUTTON_LEFT:
            message.message = down ? kWmLButtonDown : kWmLButtonUp;
            // Mouse buttons have virtual-key codes too and share keys_ with the keyboard, so
            // AsyncKeyDown answers for them. They are recorded even when the window is unknown.
            keys_[0x01].store(down, std::memory_order_relaxed);
            break;
          case SDL_BUTTON_RIGHT:
            message.message = down ? kWmRButtonDown : kWmRButtonUp;
            keys_[0x02].store(down, std::memory_order_relaxed);
            break;
          case SDL_BUTTON_MIDDLE:
            message.message = down ? kWmMButtonDown : kWmMButtonUp;
            keys_[0x04].store(down, std::memory_order_relaxed);
            break;
          case SDL_BUTTON_X1:
          case SDL_BUTTON_X2: {
            const bool first = event.button.button == SDL_BUTTON_X1;
            message.message = down ? kWmXButtonDown : kWmXButtonUp;
            // Both extra buttons share one message; the high word of wparam says which it is.
            message.wparam = uint64_t{first ? kXButton1 : kXButton2} << 16;
            keys_[first ? 0x05 : 0x06].store(down, std::memory_order_relaxed);
            break;
          }
          default:
            break;
        }
        message.lparam = (event.button.x & 0xFFFF) | ((event.button.y & 0xFFFF) << 16);
        return message.window != nullptr;
      }
      case SDL_MOUSEWHEEL:
        message.window = Find(event.wheel.windowID);
        message.message = kWmMouseWheel;
        // One notch counts 120 in the high word. A notch towards the user is -120, whose 16 bits
        // are 0xFF88, giving 0xFF880000; the cast to 16 bits keeps the sign out of the bits above.
        message.wparam = static_cast<uint64_t>(static_cast<uint16_t>(event.wheel.y * 120)) << 16;
        return message.window != nullptr;
      case SDL_TEXTINPUT:
        message.window = Find(event.text.windowID);
        // Typed text gets no window message of its own; it is passed along for the ImGui back end
        // to read from the native event.
        return message.window != nullptr;
      default:
        return false;
    }
  }

  bool TranslateKey(const SDL_KeyboardEvent& key, Message& message) {
    const bool down = key.type == SDL_KEYDOWN;
    const uint32_t vk = VirtualKey(key.keysym.scancode);
    // Recorded before the window is looked up, so a release still counts when its window is gone.
    if (vk != 0) keys_[vk].store(down, std::memory_order_relaxed);
    const uint32_t side = SideKey(key.keysym.scancode);
    if (side != 0) keys_[side].store(down, std::memory_order_relaxed);
    message.window = Find(key.windowID);
    if (message.window == nullptr) return false;
    // A key without a virtual code still goes out, with no key message set, for the back end to
    // read.
    if (vk == 0) return true;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // F10 and Alt combinations are the system keys of a window.
    const bool system = alt || vk == kVkF10 || vk == kVkMenu;
    message.message =
        down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp);
    message.wparam = vk;
    // Laid out as Win32 does: a repeat count of 1 in the low word and the scan code in bits 16 to
    // 23. The code is SDL's own number, so A, which is 4 there, gives 0x00040001.
    int64_t lparam = 1 | (int64_t{key.keysym.scancode & 0xFF} << 16);
    if (alt) lparam |= int64_t{1} << 29;
    // A repeat and a release both come from a key that was already down; a first press leaves the
    // bit clear.
    if (!down || key.repeat != 0) lparam |= kKeyWasDownBit;
    // Bit 31 marks a release.
    if (!down) lparam |= int64_t{1} << 31;
    message.lparam = lparam;
    return true;
  }

  // Each guards one start. The flags and the event type below are written inside call_once and
  // read after it, so they need no lock.
  std::once_flag events_once_, video_once_, vulkan_once_;
  bool events_ok_ = false;
  bool video_ok_ = false;
  bool vulkan_ok_ = false;
  uint32_t user_event_ = 0;

  // Guards windows_, made_ and main_.
  std::mutex windows_mutex_;
  std::unordered_map<uint32_t, Window*> windows_;
  // Every record ever made, destroyed ones too: handles outlive their windows.
  std::vector<Window*> made_;
  // The newest window made with main_window set, null once it is destroyed; MainSdl reads it.
  Window* main_ = nullptr;

  // Guards ended_loops_ and the contents of each SentState.
  std::mutex send_mutex_;
  std::condition_variable send_done_;
  std::set<uint32_t> ended_loops_;  // threads whose message loop has ended

  // Indexed by virtual-key code. The loop's thread writes it as it translates events; atomics let
  // other threads read it without a lock.
  std::array<std::atomic<bool>, 256> keys_{};
  // Kept by the window thread for the guest threads' questions.
  std::atomic<Window*> foreground_{nullptr};
  std::atomic<Window*> pointer_window_{nullptr};
  std::atomic<int32_t> pointer_x_{0}, pointer_y_{0};
  // The window that gets kWmInput on mouse motion, null until RegisterRawMouse.
  std::atomic<Window*> raw_window_{nullptr};

  // Window thread only: the event being read and the one being dispatched.
  SDL_Event event_{};
  const void* dispatching_ = nullptr;
};

// Null means the SDL system. The object it points to is not owned here and must outlive its use.
std::atomic<WindowSystem*> g_override{nullptr};

SdlWindowSystem& SdlWindows() {
  // Never deleted, so that threads still running at process exit do not find it destroyed.
  static auto* sdl = new SdlWindowSystem();
  return *sdl;
}

}  // namespace

WindowSystem& Windows() {
  // Looked up at each call, so a change takes effect at once; while an override is set, this call
  // does not create the SDL system.
  if (WindowSystem* system = g_override.load()) return *system;
  return SdlWindows();
}

SDL_Window* MainSdlWindow() {
  // Asks the SDL system even when an override is set, since the result has to be a real SDL
  // window.
  return SdlWindows().MainSdl();
}

void SetWindowSystemForTest(WindowSystem* system) {
  // Null goes back to the SDL system.
  g_override.store(system);
}

}  // namespace qv::platform
