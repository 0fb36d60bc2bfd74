#include "menu/menu.h"

#include <atomic>

#include "base/log.h"
#include "base/settings/settings.h"
#include "netplay/netplay.h"

namespace qv::menu {
namespace {

std::atomic<bool> g_focused{false};

}  // namespace

void Setup() {}

void OnFrame(hooks::Redraw /*redraw*/) {}

bool HandleWindowMessage(platform::Window*, uint32_t, uint64_t, int64_t, int64_t*) {
  return false;
}

void OnFocusChange(bool focused) {
  if (g_focused.exchange(focused) == focused) return;
  const settings::Settings& s = settings::Get();
  if (s.window_pause_unfocused || s.window_mute_unfocused || !s.window_background_input)
    log::Write(log::Severity::kInfo, "window: %s", focused ? "back in front" : "in the background");
}

void FilterPad(uint32_t /*port*/, input::PadState* /*pad*/) {}

bool GameShouldPause() {
  return settings::Get().window_pause_unfocused && !g_focused.load() && !netplay::IsPlaying();
}

void ResetForTest() {
  g_focused.store(false);
}

}  // namespace qv::menu

namespace qv::app {

bool WindowFocused() {
  return menu::g_focused.load();
}

}  // namespace qv::app
