#pragma once
// The co-op waiting window: a small window of online co-op's own, before the game's, with
// the setup's text, Copy address when the text shows an address to share, and Cancel. It
// runs on a thread of its own; the setup reaches it only through the three functions
// start-up hands over (show, cancelled, failed).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "netplay/coop_picture.h"
#include "platform/window_system.h"

namespace qv::netplay {

constexpr int32_t kCoopWindowWidth = 600;
constexpr int32_t kCoopWindowMinHeight = 178;
// Closes the window without setting cancelled.
constexpr uint32_t kWmCoopWindowClose = 0x8001;
// Sizes the window for the client height a show measured, centres it and paints it again.
// The window's thread does it: SDL's window calls are not safe from another thread.
constexpr uint32_t kWmCoopWindowPlace = 0x8002;

// The window's colours.
constexpr Rgb kCoopBackground = 0x18130E;
constexpr Rgb kCoopGold = 0xCEA64E;    // title, outer frame, button frame
constexpr Rgb kCoopBronze = 0x785F32;  // inner frame, separator, pressed button
constexpr Rgb kCoopText = 0xEADFC8;    // message and button labels
constexpr Rgb kCoopHoveredFill = 0x463722;
constexpr Rgb kCoopButtonFill = 0x2C2319;
constexpr Rgb kCoopHoveredGold = 0xE8C470;  // hovered button frame and label

// Buttons as the hit test names them.
constexpr int kNoButton = -1;
constexpr int kCancelButton = 0;
constexpr int kCopyButton = 1;

struct CoopWindow {
  std::mutex mutex;
  std::condition_variable changed;
  platform::Window* window = nullptr;  // none before the first show and after it closed
  bool running = false;                // the window's thread started and its loop not ended
  bool failed = false;                 // never cleared
  std::atomic<bool> cancelled{false};  // never cleared
  std::atomic<bool> copied{false};     // cleared when the address changes
  std::u16string message;
  std::u16string address;  // what Copy address copies; empty hides the button
  int32_t client_height = kCoopWindowMinHeight;
  // The window thread's own.
  int hovered = kNoButton;
  int pressed = kNoButton;
};

// The process's one window state.
CoopWindow& CoopWindowState();

// Shows or updates the window with a UTF-8 text; an empty text closes it. A show returns at
// once, waiting only for a new window to exist; a close returns once the window's loop has
// ended, so that a later loop of the process (the main window's) cannot take its quit
// message. Either waits at most kCoopWindowWaitSeconds.
constexpr int kCoopWindowWaitSeconds = 20;
void CoopWindowShow(const std::string& text);
bool CoopWindowCancelled();
bool CoopWindowFailed();

// The internet address player 1's waiting text gives player 2 to type: the first
// "a.b.c.d:port" before the home-network line; empty for any other text.
std::u16string CoopWindowAddress(std::u16string_view message);

void CoopWindowThread();
int64_t CoopWindowProc(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam);
// The button under the mouse message's point.
int CoopWindowHitTest(int64_t lparam);
void CopyToClipboard(const std::u16string& text);

// What a picture of the window shows.
struct CoopWindowLook {
  int32_t width = kCoopWindowWidth, height = kCoopWindowMinHeight;
  std::u16string message;
  bool has_address = false;
  bool copied = false;
  int hovered = kNoButton, pressed = kNoButton;
};
CoopPicture PaintCoopWindow(const CoopWindowLook& look);

// The buttons' rectangles in a client area of the size.
platform::Rect CoopCancelRect(int32_t width, int32_t height);
platform::Rect CoopCopyRect(int32_t width, int32_t height);

}  // namespace qv::netplay
