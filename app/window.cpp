/*
 * Creates the main window and runs its procedure. A message goes to the menu library, the menu and
 * the game's hook in turn, and the first to take it ends its path; the rest drive focus, hot keys
 * and display changes. Hot keys leave most of their results in the atomics of one shared state,
 * which the accessors hand out by reference. CreateMainWindow must run before StartImGui and
 * RequestShowWindow, as both use the window it records.
 */
#include "app/window.h"

#include <imgui.h>

#include "app/capture_folder.h"
#include "app/display.h"
#include "app/snapshot.h"
#include "app/splash.h"
#include "base/game/game_info.h"
#include "base/log.h"
#include "base/settings/settings.h"
#include "menu/menu.h"

namespace qv::app {
namespace {

constexpr int32_t kMainWidth = 1280;
constexpr int32_t kMainHeight = 720;
// Indexed by ColourLook, so the number of names must agree with the modulus in OnHotKey.
constexpr const char* kColourLookNames[] = {"original", "film", "vivid", "dark fantasy"};

struct WindowState {
  bool reapply_pending = false;  // window thread only
  std::atomic<bool> snapshot_picture{false};
  std::atomic<bool> screenshot{false};
  std::atomic<bool> comparison{false};
  std::atomic<bool> texture_packs_off{false};
  std::atomic<int32_t> colour_look{0};
  std::atomic<bool> sharpening_off{false};
};

// The state is never freed, so threads still running at exit can go on using its atomics.
WindowState& State() {
  static auto* state = new WindowState();
  return *state;
}

// Flips a switch shared with other threads; gives the new state.
bool Flip(std::atomic<bool>& flag) {
  const bool now = !flag.load();
  flag.exchange(now);
  return now;
}

void OnHotKey(uint32_t key) {
  switch (key) {
    case platform::kVkOem5:
      // Raised before TakeSnapshot, so the request already stands when the snapshot begins.
      SnapshotPictureRequest().store(true);
      TakeSnapshot();
      break;
    case platform::kVkM:
      if (!CaptureFolder().empty()) TakeSnapshot();
      break;
    case platform::kVkF7:
      ScreenshotRequest().store(true);
      break;
    case platform::kVkF8:
      // Flip runs as an argument of the log call, so this statement both changes the switch and
      // reports it.
      log::Write(log::Severity::kAlways, "texture packs %s (F8)",
                 Flip(TexturePacksOff()) ? "off" : "on");
      break;
    case platform::kVkOem6: {
      // Steps 0, 1, 2, 3 and back to 0. The unsigned arithmetic keeps the index in range even for
      // a negative stored value: -1 gives 0.
      const uint32_t look = (static_cast<uint32_t>(ColourLook().load()) + 1) % 4;
      ColourLook().store(static_cast<int32_t>(look));
      log::Write(log::Severity::kAlways, "colour look %s (])", kColourLookNames[look]);
      break;
    }
    case platform::kVkOem4:
      if (settings::Get().graphics_sharpening != 0)
        log::Write(log::Severity::kAlways, "sharpening %s ([)",
                   Flip(SharpeningOff()) ? "off" : "on");
      break;
    default:
      break;
  }
}

void OnActivate(platform::Window* window, bool active) {
  platform::WindowSystem& ws = platform::Windows();
  const settings::Settings& s = settings::Get();
  WindowState& state = State();
  menu::OnFocusChange(active);
  if (active) {
    // Only display mode 0 with a full size is put back, and only if the display is not already
    // changed. The message is posted, not handled here, so the mode change runs after this
    // activation has returned; the pending flag keeps a second one from being queued.
    if (s.display_mode == 0 && s.display_width != 0 && s.display_height != 0 && !DisplayChanged() &&
        ws.IsWindowVisible(window) && !state.reapply_pending) {
      state.reapply_pending = true;
      ws.PostMessage(window, kReapplyDisplayMessage, 0, 0);
    }
  } else if (DisplayChanged() && !RelaunchInProgress().load()) {
    platform::MonitorInfo info;
    ws.GetMonitorInfo(ws.MonitorFromWindow(window), info);
    RestoreDesktopMode(info.device_name);
    ws.ShowWindow(window, platform::ShowCommand::kMinimize);
  }
}

}  // namespace

platform::Window* CreateMainWindow() {
  platform::WindowSpec spec;
  spec.title = GetGameInfo().window_title;
  spec.procedure = &WindowProc;
  spec.width = kMainWidth;
  spec.height = kMainHeight;
  platform::Window* window = platform::Windows().CreateWindow(spec);
  SetMainWindow(window);
  return window;
}

void StartImGui() {
  std::lock_guard<std::recursive_mutex> lock(ImGuiMutex());
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  platform::Windows().StartImGuiBackend(MainWindow());
}

void RequestShowWindow(bool reapply) {
  platform::Windows().SendMessage(MainWindow(), kShowWindowMessage, reapply ? 1 : 0, 0);
}

int64_t WindowProc(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  platform::WindowSystem& ws = platform::Windows();
  {
    // Held only for the menu library's turn and released before the other handlers run. The
    // context test lets through messages that arrive before StartImGui.
    std::lock_guard<std::recursive_mutex> lock(ImGuiMutex());
    if (ImGui::GetCurrentContext() != nullptr &&
        ws.ImGuiHandleMessage(window, message, wparam, lparam))
      return 1;
  }
  int64_t result = 0;
  if (menu::HandleWindowMessage(window, message, wparam, lparam, &result)) return result;
  const GameInfo& game = GetGameInfo();
  if (game.window_message != nullptr) {
    // Cleared again in case the menu wrote a result without taking the message.
    result = 0;
    if (game.window_message(window, message, wparam, lparam, &result)) return result;
  }

  switch (message) {
    case platform::kWmDestroy:
      ws.PostQuitMessage(0);
      return 0;
    case platform::kWmClose:
      ws.DestroyWindow(window);
      return 0;
    case platform::kWmActivate:
      // The low word is the activation state; the high word tells whether the window is minimized
      // and must not count as active.
      OnActivate(window, (wparam & 0xFFFF) != 0);
      return ws.DefWindowProc(window, message, wparam, lparam);
    case platform::kWmKeyDown:
      // The bit is set on auto-repeat, so a held key acts once.
      if ((lparam & platform::kKeyWasDownBit) == 0) OnHotKey(static_cast<uint32_t>(wparam));
      return 0;
    case kReapplyDisplayMessage:
      if (ws.IsWindowMinimized(window)) ws.ShowWindow(window, platform::ShowCommand::kRestore);
      ApplyDisplayMode();
      // Cleared last, so an activation caused by the restore or the mode change does not post
      // another re-apply.
      State().reapply_pending = false;
      return 0;
    case kShowWindowMessage:
      DestroySplash();
      if (wparam != 0) ApplyDisplayMode();
      ws.ShowWindow(window, platform::ShowCommand::kShow);
      ws.SetForegroundWindow(window);
      return 0;
    default:
      return ws.DefWindowProc(window, message, wparam, lparam);
  }
}

std::atomic<bool>& SnapshotPictureRequest() {
  return State().snapshot_picture;
}

std::atomic<bool>& ScreenshotRequest() {
  return State().screenshot;
}

std::atomic<bool>& ComparisonRequest() {
  return State().comparison;
}

std::atomic<bool>& TexturePacksOff() {
  return State().texture_packs_off;
}

std::atomic<int32_t>& ColourLook() {
  return State().colour_look;
}

std::atomic<bool>& SharpeningOff() {
  return State().sharpening_off;
}

// Also clears the relaunch flag, which lives outside WindowState.
void ResetWindowForTest() {
  WindowState& state = State();
  SetMainWindow(nullptr);
  state.reapply_pending = false;
  state.snapshot_picture.store(false);
  state.screenshot.store(false);
  state.comparison.store(false);
  state.texture_packs_off.store(false);
  state.colour_look.store(0);
  state.sharpening_off.store(false);
  RelaunchInProgress().store(false);
}

}  // namespace qv::app
