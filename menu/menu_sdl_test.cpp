// The menu's keys and the raw mouse motion through the SDL window system (its dummy video
// driver): SDL events in, window messages to the procedure, the menu and keyboard play out.

#include <SDL.h>
#include <gtest/gtest.h>

#include "base/main_window.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "menu/menu.h"
#include "platform/sdl_main_window.h"
#include "platform/window_system.h"

namespace qv::menu::menu_sdl_test {
namespace {

constexpr uint32_t kSentinel = 0x8001;
int g_sentinels = 0;

int64_t Procedure(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  platform::WindowSystem& ws = platform::Windows();
  if (message == kSentinel) {
    // Messages the window system posts while translating arrive before the second one.
    if (++g_sentinels == 1) {
      ws.PostMessage(window, kSentinel, 0, 0);
    } else {
      ws.PostQuitMessage(0);
    }
    return 0;
  }
  int64_t result = 0;
  if (HandleWindowMessage(window, message, wparam, lparam, &result)) return result;
  return ws.DefWindowProc(window, message, wparam, lparam);
}

void Drain(platform::Window* window) {
  platform::WindowSystem& ws = platform::Windows();
  g_sentinels = 0;
  ws.PostMessage(window, kSentinel, 0, 0);
  platform::Message message;
  while (ws.GetMessage(message) > 0) ws.DispatchMessage(message);
}

void PushKey(SDL_Window* sdl, SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = SDL_GetWindowID(sdl);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  SDL_PushEvent(&event);
}

void PushWindowEvent(SDL_Window* sdl, SDL_WindowEventID id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(sdl);
  event.window.event = static_cast<Uint8>(id);
  SDL_PushEvent(&event);
}

void PushMotion(SDL_Window* sdl, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = SDL_GetWindowID(sdl);
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = dx;
  event.motion.yrel = dy;
  SDL_PushEvent(&event);
}

// One process, one message loop: the steps run in order in one test.
TEST(MenuSdl, F10OpensTheMenuAndRawMotionAims) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  settings::ResetForTest();
  ResetForTest();
  input::ResetKeyboardForTest();
  app::testing::LogCapture log;
  platform::WindowSystem& ws = platform::Windows();
  platform::Window* window = ws.CreateWindow({"main", &Procedure, 0, 0, 320, 200});
  ASSERT_NE(window, nullptr);
  app::SetMainWindow(window);
  ws.ShowWindow(window, platform::ShowCommand::kShow);
  SDL_Window* sdl = platform::MainSdlWindow();
  ASSERT_NE(sdl, nullptr);

  PushWindowEvent(sdl, SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(sdl, SDL_WINDOWEVENT_ENTER);
  PushKey(sdl, SDL_SCANCODE_F10, true);
  PushKey(sdl, SDL_SCANCODE_F10, false);
  Drain(window);
  EXPECT_TRUE(IsOpen());
  EXPECT_TRUE(log.Has("menu: open"));
  EXPECT_EQ(ws.ForegroundWindow(), window);
  PushKey(sdl, SDL_SCANCODE_F10, true);
  PushKey(sdl, SDL_SCANCODE_F10, false);
  Drain(window);
  EXPECT_FALSE(IsOpen());

  // The left Shift plays the left trigger, which holds mouse aiming.
  PushKey(sdl, SDL_SCANCODE_LSHIFT, true);
  PushMotion(sdl, 100, 100, 40, 0);
  Drain(window);
  EXPECT_TRUE(ws.AsyncKeyDown(0xA0));
  input::PadState pad;
  input::KeyboardPad(0, &pad);
  EXPECT_EQ(pad.analog[input::kLeftTrigger], 255);
  EXPECT_EQ(pad.left_x, 32767);
  ws.DestroyWindow(window);
  app::SetMainWindow(nullptr);
}

}  // namespace
}  // namespace qv::menu::menu_sdl_test
