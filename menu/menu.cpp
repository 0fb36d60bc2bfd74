/*
 * Keeps the menu's open, changed, waiting and focus states in atomics and runs the loop that holds
 * the game thread. HandleWindowMessage turns keys into Open and Close, and OnFocusChange records
 * whether the window is in front. OnFrame polls GameShouldPause on the game thread and returns
 * once neither the menu nor the background setting asks for a pause. Close writes changed settings
 * before it clears the open state, so a game thread held by the menu goes on waiting until they
 * are written.
 */
#include "menu/menu.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <imgui.h>

#include "base/game/game_info.h"
#include "base/hooks/fast_forward.h"
#include "base/hooks/imgui_mutex.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "base/settings/writer.h"
#include "input/keyboard.h"
#include "menu/controller.h"
#include "netplay/netplay.h"
#include "runtime/kernel/clock.h"

namespace qv::menu {
namespace {

// Start and end lines have a budget of this size each, and a pause takes once from both, so the
// logged lines stay in pairs.
constexpr uint32_t kPauseLines = 4;
constexpr uint32_t kFrontSleepMs = 8;
constexpr uint32_t kBackgroundSleepMs = 50;

std::atomic<bool> g_open{false};
std::atomic<bool> g_changed{false};
// Starts true because OpenAtStart does not set it: the first TakeJustOpened has to succeed for a
// menu opened that way too.
std::atomic<bool> g_just_opened{true};
// Differs from g_open: the menu can be open for a while before the game thread presents a frame
// and enters the loop.
std::atomic<bool> g_waiting{false};
std::atomic<bool> g_in_front{true};
log::LineBudget g_pause_start_lines{kPauseLines};
log::LineBudget g_pause_end_lines{kPauseLines};

void HostSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::atomic<SleepFunction> g_sleep{&HostSleep};

bool BackgroundPause() {
  return settings::Get().window_pause_unfocused && !g_in_front.load() && !netplay::IsPlaying();
}

void SaveSettings() {
  WriteSettings();
  log::SetLevel(settings::Get().log_level);
  // Also after a failed write, which the save has reported itself.
  log::Write(log::Severity::kAlways, "menu: settings saved");
}

void ToggleFromKey() {
  if (IsOpen()) {
    Close();
  } else {
    Open();
  }
}

// Only a fresh press with no popup open closes the menu; a key repeat or an open popup leaves it
// up. The context check covers messages that arrive before ImGui has started, and the lock is
// released before the caller goes on to Close.
bool EscapeClosesMenu(int64_t lparam) {
  bool popup = false;
  {
    std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
    if (ImGui::GetCurrentContext() != nullptr)
      popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  }
  return (lparam & platform::kKeyWasDownBit) == 0 && !popup;
}

}  // namespace

bool IsOpen() {
  return g_open.load();
}

void OpenAtStart() {
  g_open.store(true);
}

void Open() {
  // The exchange lets just one of several concurrent callers through, so one opening resets the
  // input and logs once.
  if (g_open.exchange(true)) return;
  ResetInput();
  g_just_opened.store(true);
  log::Write(log::Severity::kAlways, "menu: open");
}

void Close() {
  if (!g_open.load()) return;
  ResetInput();
  if (g_changed.exchange(false)) SaveSettings();
  g_open.store(false);
  log::Write(log::Severity::kAlways, "menu: closed");
}

void MarkSettingsChanged() {
  g_changed.store(true);
}

bool TakeSettingsChanged() {
  return g_changed.exchange(false);
}

void WriteSettings() {
  const GameInfo& game = GetGameInfo();
  if (game.settings_save != nullptr) {
    game.settings_save();
  } else {
    settings::Save();
  }
}

bool TakeJustOpened() {
  return g_just_opened.exchange(false);
}

bool GameShouldPause() {
  return g_open.load() || BackgroundPause();
}

bool GameWaiting() {
  return g_waiting.load();
}

bool SoundMuted() {
  if (g_waiting.load()) return true;
  // Loaded once into a local, so the pointer that is tested is also the one that is called.
  bool (*fast_forward)() = hooks::FastForwardRunning.load();
  if (fast_forward != nullptr && fast_forward()) return true;
  return settings::Get().window_mute_unfocused && !g_in_front.load();
}

void OnFocusChange(bool in_front) {
  // A repeated report of the same state stops here and neither drops held keys nor logs.
  if (g_in_front.exchange(in_front) == in_front) return;
  input::IgnoreHeldKeys();
  const settings::Settings& s = settings::Get();
  if (s.window_pause_unfocused || s.window_mute_unfocused || !s.window_background_input)
    log::Write(log::Severity::kAlways, "window: %s",
               in_front ? "back in front" : "in the background");
}

void OnFrame(hooks::Redraw redraw) {
  if (!GameShouldPause()) return;
  // The speed is not restored after the pause: a game running at speed 3 comes back at 1.
  clock::SetSpeed(1);
  clock::SetPaused(true);
  // Set after the clock has stopped and cleared before it runs again, so redraw and PadStep see
  // both states on.
  g_waiting.store(true);
  if (g_pause_start_lines.Take())
    log::Write(log::Severity::kInfo, "pause: the game waits (%s)",
               g_open.load() ? "menu" : "in the background");
  const auto start = std::chrono::steady_clock::now();
  while (GameShouldPause()) {
    // Read anew in each pass, so the sleep changes between 8 and 50 ms as the window comes and
    // goes while the menu is open.
    const bool in_front = g_in_front.load();
    if (g_open.load() && (in_front || settings::Get().window_background_input)) PadStep();
    // A missing redraw leaves the last picture up rather than crashing the game thread.
    if (redraw != nullptr) redraw();
    g_sleep.load()(in_front ? kFrontSleepMs : kBackgroundSleepMs);
  }
  g_waiting.store(false);
  clock::SetPaused(false);
  if (g_pause_end_lines.Take()) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    log::Write(log::Severity::kInfo, "pause: %.1f s", spent.count());
  }
}

bool HandleWindowMessage(platform::Window* window, uint32_t message, uint64_t wparam,
                         int64_t lparam, int64_t* result) {
  switch (message) {
    case platform::kWmCreate:
    case platform::kWmActivate:
    case platform::kWmInput:
    case platform::kWmMouseWheel:
      input::OnRawInputMessage(window, message, wparam, lparam);
      return false;
    case platform::kWmLButtonDown:
      input::LatchKeyDown(0x01);
      return false;
    case platform::kWmRButtonDown:
      input::LatchKeyDown(0x02);
      return false;
    case platform::kWmMButtonDown:
      input::LatchKeyDown(0x04);
      return false;
    case platform::kWmXButtonDown:
      // The high word of wparam tells which extra button went down; the low word holds other flags
      // and is shifted out.
      input::LatchKeyDown(((wparam >> 16) & 0xFFFF) == platform::kXButton2 ? 0x06 : 0x05);
      return false;
    case platform::kWmKeyDown:
    case platform::kWmSysKeyDown: {
      const auto vk = static_cast<uint32_t>(wparam);
      input::LatchKeyDown(vk);
      if (vk == platform::kVkEscape) {
        if (!IsOpen()) return false;
        if (EscapeClosesMenu(lparam)) Close();
        *result = 0;
        return true;
      }
      // Windows treats F10 as a system key that activates the window's menu bar, so its press, its
      // repeats and its release are all consumed; only the first press toggles.
      if (vk == platform::kVkF10) {
        if ((lparam & platform::kKeyWasDownBit) == 0) ToggleFromKey();
        *result = 0;
        return true;
      }
      return false;
    }
    case platform::kWmSysKeyUp:
      if (wparam != platform::kVkF10) return false;
      *result = 0;
      return true;
    case platform::kWmSysCommand:
      // The system uses the low four bits of the command itself, so they are masked off:
      // kScKeyMenu | 0x5 still matches. A non-zero lparam goes on to the default handling.
      if ((wparam & 0xFFF0) != platform::kScKeyMenu || lparam != 0) return false;
      *result = 0;
      return true;
    case platform::kWmSetCursor:
      // The low word of lparam is the hit-test code. Over the frame, or with the menu open, the
      // default handling picks the cursor.
      if ((lparam & 0xFFFF) != platform::kHtClient || IsOpen()) return false;
      platform::Windows().HideCursor();
      *result = 1;
      return true;
    default:
      return false;
  }
}

void ResetForTest() {
  g_open.store(false);
  g_changed.store(false);
  g_just_opened.store(true);
  g_waiting.store(false);
  g_in_front.store(true);
  g_pause_start_lines.ResetForTest();
  g_pause_end_lines.ResetForTest();
  g_sleep.store(&HostSleep);
  ResetControllerForTest();
}

void SetSleepForTest(SleepFunction sleep) {
  g_sleep.store(sleep != nullptr ? sleep : &HostSleep);
}

}  // namespace qv::menu

namespace qv::app {

bool WindowFocused() {
  // The unnamed namespace's variable can be reached through menu:: because this function is in the
  // same source file.
  return menu::g_in_front.load();
}

}  // namespace qv::app
