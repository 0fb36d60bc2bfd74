/*
 * Chooses the monitor, works out the output size and the picture rules from the settings, and
 * places the main window, changing the screen's mode for fullscreen when needed. ApplyDisplayMode
 * first undoes an earlier mode change, then compares the wanted mode with the desktop's, changes
 * it and places the window. The changed flag links it to the restore functions, which do nothing
 * while it is false. The widescreen and aspect answers are cached in atomics, since other threads
 * ask for them, and are computed again when the configured width and height change.
 */
#include "app/display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/window.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "runtime/kernel/lockstep.h"

namespace qv::app {
namespace {

constexpr float kWideAspect = 16.0f / 9.0f;
// The aspect range this game draws for.
constexpr float kAspectLower = 16.0f / 9.0f;
constexpr float kAspectUpper = 16.0f / 9.0f;
// No settings give this pair, so the first call computes.
constexpr uint64_t kNoPair = ~uint64_t{0};

// The values of the display_mode setting. Only fullscreen and windowed are tested for, so any
// other value is placed as borderless.
enum DisplayModeSetting : int32_t { kFullscreen = 0, kBorderless = 1, kWindowed = 2 };

struct DisplayState {
  // Window thread only.
  bool changed = false;
  bool gamescope_known = false;
  bool gamescope = false;
  // Read from game and render threads.
  log::LineBudget screen_lines{1};
  std::atomic<uint64_t> widescreen_pair{kNoPair};
  std::atomic<bool> widescreen{false};
  std::atomic<uint64_t> aspect_pair{kNoPair};
  std::atomic<float> aspect{kWideAspect};
};

DisplayState& State() {
  static auto* state = new DisplayState();
  return *state;
}

// Holds both numbers in one value, so a size can be compared or exchanged atomically in one step.
// 1920x1080 has 1920 in the low half and 1080 in the high half.
uint64_t Pack(uint32_t width, uint32_t height) {
  return uint64_t{width} | (uint64_t{height} << 32);
}

uint64_t SettingsPair() {
  const settings::Settings& s = settings::Get();
  return Pack(static_cast<uint32_t>(s.display_width), static_cast<uint32_t>(s.display_height));
}

uint32_t Low(uint64_t size) {
  return static_cast<uint32_t>(size);
}

uint32_t High(uint64_t size) {
  return static_cast<uint32_t>(size >> 32);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only the letters A to Z; other bytes must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The highest refresh rate of the 32-bit modes of exactly this size; 0 when none.
uint32_t HighestRefresh(const std::string& device, uint32_t width, uint32_t height) {
  platform::WindowSystem& ws = platform::Windows();
  uint32_t best = 0;
  platform::DisplayMode mode;
  for (uint32_t i = 0; ws.EnumMode(device, i, mode); ++i) {
    // Modes of other colour depths do not count: with 1920x1080 at 60 and 144 Hz in 32 bits and
    // 240 Hz in 16 bits, the result is 144.
    if (mode.width == width && mode.height == height && mode.bits_per_pixel == 32)
      best = std::max(best, mode.refresh);
  }
  return best;
}

}  // namespace

platform::MonitorHandle ChosenMonitor() {
  platform::WindowSystem& ws = platform::Windows();
  const std::string screen = settings::Get().display_screen.Get();
  // The name "main" is matched exactly here; "MAIN" goes on to the search by monitor name.
  if (screen.empty() || screen == "main") return ws.PrimaryMonitor();
  for (const Monitor& monitor : EnumerateMonitors()) {
    if (EqualsIgnoringCase(monitor.name, screen)) return monitor.handle;
  }
  // The budget is one line, so repeated calls with a missing screen do not fill the log.
  if (State().screen_lines.Take())
    log::Write(log::Severity::kAlways, "display: screen %s is not connected, using the main one",
               screen.c_str());
  return ws.PrimaryMonitor();
}

uint64_t DesktopSize() {
  platform::WindowSystem& ws = platform::Windows();
  platform::MonitorInfo info;
  platform::DisplayMode mode;
  // When the monitor's information or its desktop mode cannot be read, the size of the primary
  // screen is used instead.
  if (ws.GetMonitorInfo(ChosenMonitor(), info) && ws.RegistryMode(info.device_name, mode))
    return Pack(mode.width, mode.height);
  platform::Rect screen = ws.PrimaryScreenRect();
  return Pack(static_cast<uint32_t>(screen.width()), static_cast<uint32_t>(screen.height()));
}

uint64_t OutputSize() {
  const settings::Settings& s = settings::Get();
  // Both numbers must be set; if either is 0, the desktop size is used.
  if (s.display_width != 0 && s.display_height != 0) return SettingsPair();
  return DesktopSize();
}

bool WidescreenActive() {
  if (!settings::Get().graphics_widescreen) return false;
  // Lockstep mode answers before any screen size is read, so the result does not depend on the
  // machine's display.
  if (kernel::LockstepMode()) return true;
  DisplayState& state = State();
  const uint64_t pair = SettingsPair();
  if (state.widescreen_pair.exchange(pair) != pair) {
    uint64_t output = OutputSize();
    // Wide means at least 3:2, tested in integers: 1500x1000 gives 3000 >= 3000 and passes,
    // 1600x1200 gives 3200 >= 3600 and does not.
    state.widescreen.store(2u * Low(output) >= 3u * High(output));
  }
  return state.widescreen.load();
}

float GameAspect() {
  if (!WidescreenActive()) return 4.0f / 3.0f;
  if (kernel::LockstepMode()) return kWideAspect;
  DisplayState& state = State();
  const uint64_t pair = SettingsPair();
  if (state.aspect_pair.exchange(pair) != pair) {
    uint64_t output = OutputSize();
    state.aspect.store(High(output) == 0
                           ? kWideAspect
                           : static_cast<float>(Low(output)) / static_cast<float>(High(output)));
  }
  // The range always includes 16:9. Both limits are 16:9 now, so 3440x1440, about 2.39, comes out
  // as 16:9 too.
  const float lower = std::min(kWideAspect, kAspectLower);
  const float upper = std::max(kWideAspect, kAspectUpper);
  const float aspect = state.aspect.load();
  return aspect > upper ? upper : std::max(aspect, lower);
}

float RenderScale(uint32_t guest_height) {
  if (guest_height == 0) return 1.0f;
  const float percent = static_cast<float>(settings::Get().display_render_percent);
  // At 100 percent, an output height of 1080 over a guest height of 480 gives 2.25. The floor of
  // 0.1 below keeps a tiny percentage from giving a scale near zero.
  const float scale =
      percent / 100.0f * static_cast<float>(High(OutputSize())) / static_cast<float>(guest_height);
  return std::max(scale, 0.1f);
}

bool UnderGamescope() {
  const char* steam_deck = std::getenv("SteamDeck");
  return std::getenv("GAMESCOPE_WAYLAND_DISPLAY") != nullptr ||
         (steam_deck != nullptr && std::strcmp(steam_deck, "1") == 0);
}

bool DisplayChanged() {
  return State().changed;
}

void RestoreDesktopMode(const std::string& device) {
  DisplayState& state = State();
  if (!state.changed) return;
  // A null mode asks for the desktop mode. The flag is cleared afterwards, so a second call does
  // nothing.
  platform::Windows().ChangeMode(device, nullptr, MainWindow());
  state.changed = false;
}

void RestoreDisplayAtShutdown() {
  if (!State().changed) return;
  platform::MonitorInfo info;
  platform::Windows().GetMonitorInfo(ChosenMonitor(), info);
  RestoreDesktopMode(info.device_name);
}

void ApplyDisplayMode() {
  platform::WindowSystem& ws = platform::Windows();
  DisplayState& state = State();
  const settings::Settings& s = settings::Get();
  platform::Window* window = MainWindow();

  platform::MonitorInfo info;
  ws.GetMonitorInfo(ChosenMonitor(), info);
  // Each apply starts from the desktop mode, so the flag set further down tells only of the change
  // made in this call.
  RestoreDesktopMode(info.device_name);

  const uint64_t output = OutputSize();
  const bool visible = ws.IsWindowVisible(window);
  platform::DisplayMode desktop;
  ws.RegistryMode(info.device_name, desktop);

  uint32_t width = desktop.width;
  uint32_t height = desktop.height;
  if (s.display_width != 0 && s.display_height != 0) {
    width = static_cast<uint32_t>(s.display_width);
    height = static_cast<uint32_t>(s.display_height);
  }
  const bool size_differs = width != desktop.width || height != desktop.height;
  uint32_t refresh = static_cast<uint32_t>(s.display_refresh);
  // With no rate set, the highest one is looked up only for a size other than the desktop's. At
  // the desktop's own size the rate stays 0, which counts as no difference, so the mode is left
  // alone.
  if (refresh == 0 && size_differs) refresh = HighestRefresh(info.device_name, width, height);
  const bool refresh_differs = refresh != 0 && refresh != desktop.refresh;
  const bool change = size_differs || refresh_differs;

  if (!state.gamescope_known) {
    state.gamescope = UnderGamescope();
    state.gamescope_known = true;
  }
  const bool fullscreen = s.display_mode == kFullscreen;
  if (state.gamescope && fullscreen && change)
    log::Write(log::Severity::kAlways,
               "display: under gamescope (Steam Deck / Steam's Game Mode): the screen's own mode "
               "is kept, gamescope scales");

  if (fullscreen && change && !state.gamescope) {
    platform::DisplayMode wanted{width, height, 0, refresh};
    bool changed = ws.ChangeMode(info.device_name, &wanted, window);
    // A refused rate is tried once more with 0, which leaves the rate open. If that fails too, the
    // window is still placed, on the desktop mode.
    if (!changed && refresh != 0) {
      wanted.refresh = 0;
      changed = ws.ChangeMode(info.device_name, &wanted, window);
    }
    state.changed = changed;
    log::Write(log::Severity::kAlways, "display: %s %ux%u at %u Hz%s", info.device_name.c_str(),
               width, height, refresh, changed ? "" : " failed, the desktop mode kept");
    // The mode change can alter the monitor's bounds, and the popup below is placed to cover them.
    ws.GetMonitorInfo(ChosenMonitor(), info);
  }

  if (s.display_mode == kWindowed) {
    const platform::Rect client{0, 0, static_cast<int32_t>(Low(output)),
                                static_cast<int32_t>(High(output))};
    const platform::Rect frame =
        ws.WindowRectForClient(window, client, platform::WindowStyle::kOverlappedWindow);
    // Centres the whole frame, not the client area. A 1280x720 client with a 1296x759 frame in a
    // 2560x1400 work area lands at 632,320; a frame larger than the work area gets a negative
    // offset.
    const int32_t x = info.work.left + (info.work.width() - frame.width()) / 2;
    const int32_t y = info.work.top + (info.work.height() - frame.height()) / 2;
    ws.PlaceWindow(window, platform::WindowStyle::kOverlappedWindow, visible,
                   platform::Rect{x, y, x + frame.width(), y + frame.height()});
  } else {
    ws.PlaceWindow(window, platform::WindowStyle::kPopup, visible, info.monitor);
  }
}

void ResetDisplayForTest() {
  DisplayState& state = State();
  state.changed = false;
  state.gamescope_known = false;
  state.gamescope = false;
  state.screen_lines.ResetForTest();
  // Resetting the keys is enough: the next call sees a different pair and computes the cached
  // values again.
  state.widescreen_pair.store(kNoPair);
  state.aspect_pair.store(kNoPair);
}

}  // namespace qv::app
