/*
 * Decides what the guest sees of each pad and drives the open menu from the same pads. Guest reads
 * pass through FilterPad, which spots the chords, holds back Back and Start and hides buttons
 * until they are released. The pause loop calls PadStep, which merges the ports, sends navigation
 * keys and may close the menu. The two keep separate button state, one PortFilter per port against
 * g_step, and meet only through IsOpen and the shared reader. ResetInput refills the filters'
 * suppression masks from whatever is held at that moment.
 */
#include "menu/controller.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <imgui.h>

#include "base/hooks/fast_forward.h"
#include "base/hooks/imgui_mutex.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"

namespace qv::menu {
namespace {

constexpr uint32_t kPorts = 4;
constexpr uint16_t kBackStart = input::kBack | input::kStart;
constexpr uint16_t kFastForwardChord = input::kBack | input::kRightStickClick;
// The fast-forward chord is matched against all four of these, so Back + right stick click with
// Start or the left stick click also down does not count.
constexpr uint16_t kChordButtons =
    input::kStart | input::kBack | input::kLeftStickClick | input::kRightStickClick;
constexpr uint8_t kPressedAbove = 30;
constexpr int64_t kHoldBackNs = 90'000'000;
constexpr int64_t kReplayNs = 70'000'000;
constexpr float kStickDeadZone = 0.3f;

struct PortFilter {
  // Buttons hidden from the guest; a bit leaves the mask on the first read that finds its button
  // up.
  std::atomic<uint16_t> suppressed{0};
  std::atomic<uint8_t> suppressed_analog{0};
  // Set once the chord has acted and cleared when either button goes up, so one long hold opens
  // the menu once.
  std::atomic<bool> menu_latched{false};
  std::atomic<bool> fast_forward_latched{false};
  // Every guest thread that reads the port runs the filter: the timing fields below are
  // its lock's alone, and it is never held while the chord opens the menu.
  std::mutex timing;
  uint16_t previous_back_start = 0;
  // The press being held back, 0 when there is none; pending_since means something only while this
  // is set.
  uint16_t pending = 0;
  int64_t pending_since = 0;
  uint16_t replay = 0;
  int64_t replay_until = 0;
};

std::array<PortFilter, kPorts>& Filters() {
  static std::array<PortFilter, kPorts> filters;
  return filters;
}

// The pad step's own fields: only the game thread's pause loop touches them.
struct StepState {
  uint16_t previous_buttons = 0;
  // Buttons down since the menu opened and not yet released; SendKeys reports them as up.
  uint16_t held_buttons = 0;
  uint8_t held_analog = 0;
  bool previous_b = false;
};
StepState g_step;
std::atomic<uint8_t> g_page_flags{0};

int64_t HostSteadyClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<SteadyClock> g_clock{&HostSteadyClock};
std::atomic<PadReader> g_reader{&input::ReadPadUnmapped};

// One bit per analog button, in index order. The limit is strict: 30 counts as released, 31 as
// pressed.
uint8_t PressedAnalog(const input::PadState& pad) {
  uint8_t set = 0;
  for (int i = 0; i < 8; ++i) {
    if (pad.analog[i] > kPressedAbove) set = static_cast<uint8_t>(set | (1u << i));
  }
  return set;
}

bool Pressed(const input::PadState& pad, input::AnalogButton button, uint8_t held) {
  return pad.analog[button] > kPressedAbove && (held & (1u << button)) == 0;
}

// A later port's stick replaces the earlier value only when strictly larger.
int16_t LargerMagnitude(int16_t kept, int16_t next) {
  // Widened to int because -32768 has the magnitude 32768, which int16_t cannot hold.
  return std::abs(static_cast<int>(next)) > std::abs(static_cast<int>(kept)) ? next : kept;
}

// Only the left stick is merged, as the pad step does not use the right one.
input::PadState MergedPads() {
  input::PadState merged;
  const PadReader read = g_reader.load();
  for (uint32_t port = 0; port < kPorts; ++port) {
    input::PadState pad;
    read(&pad, port);
    if (!pad.present) continue;
    merged.present = true;
    merged.buttons = static_cast<uint16_t>(merged.buttons | pad.buttons);
    for (int i = 0; i < 8; ++i) merged.analog[i] = std::max(merged.analog[i], pad.analog[i]);
    merged.left_x = LargerMagnitude(merged.left_x, pad.left_x);
    merged.left_y = LargerMagnitude(merged.left_y, pad.left_y);
  }
  return merged;
}

float StickAxis(int16_t raw) {
  // -32768 / 32767 lies just below -1, hence the clamp. Values past the dead zone are not
  // rescaled: 9830 gives 0 and 9831 gives about 0.3.
  const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  return std::fabs(v) < kStickDeadZone ? 0.0f : v;
}

// Sends the level of each key on every pass, up as well as down, so a release is reported without
// any edge tracking here.
void SendKeys(ImGuiIO& io, const input::PadState& pad, uint16_t held, uint8_t held_analog,
              bool b_state) {
  auto dpad = [&](GamepadKey key, uint16_t bit) {
    AddKeyEvent(io, key, (pad.buttons & bit) != 0 && (held & bit) == 0);
  };
  dpad(ImGuiKey_GamepadDpadUp, input::kDpadUp);
  dpad(ImGuiKey_GamepadDpadDown, input::kDpadDown);
  dpad(ImGuiKey_GamepadDpadLeft, input::kDpadLeft);
  dpad(ImGuiKey_GamepadDpadRight, input::kDpadRight);
  AddKeyEvent(io, ImGuiKey_GamepadFaceDown, Pressed(pad, input::kA, held_analog));
  AddKeyEvent(io, ImGuiKey_GamepadFaceRight, b_state);
  AddKeyEvent(io, ImGuiKey_GamepadFaceLeft, Pressed(pad, input::kX, held_analog));
  AddKeyEvent(io, ImGuiKey_GamepadFaceUp, Pressed(pad, input::kY, held_analog));
  const float x = StickAxis(pad.left_x);
  const float y = StickAxis(pad.left_y);
  AddKeyAnalogEvent(io, ImGuiKey_GamepadLStickLeft, x < 0, -x);
  AddKeyAnalogEvent(io, ImGuiKey_GamepadLStickRight, x > 0, x);
  AddKeyAnalogEvent(io, ImGuiKey_GamepadLStickDown, y < 0, -y);
  AddKeyAnalogEvent(io, ImGuiKey_GamepadLStickUp, y > 0, y);
}

// Steps 3 and 4 of a read: Back and Start held back while they may start a chord, and a
// short tap given to the game after its release.
void HoldBackBackAndStart(PortFilter& f, input::PadState* pad) {
  std::lock_guard<std::mutex> lock(f.timing);
  const int64_t now = g_clock.load()();
  const auto down = static_cast<uint16_t>(pad->buttons & kBackStart);
  const auto fresh = static_cast<uint16_t>(down & ~f.previous_back_start);
  // Recorded before the early return, so a Start still down after the chord breaks up is not fresh
  // and begins no tap.
  f.previous_back_start = down;
  if (down == kBackStart || IsOpen()) {
    f.pending = 0;
    f.replay = 0;
    return;
  }
  // A suppressed button is left out, or its release would be replayed as a tap the game is not
  // meant to see.
  if (fresh != 0 && f.pending == 0 && (fresh & f.suppressed.load()) == 0) {
    f.pending = fresh;
    f.pending_since = now;
  }
  if (f.pending != 0) {
    // Tested before the time limit: a press still pending has not been shown by any read, so it is
    // replayed even if its release is noticed late. Pressed at 0 ms and let go at 40 ms, it shows
    // from this read until just before 110 ms.
    if ((f.pending & down) == 0) {
      f.replay = f.pending;
      f.replay_until = now + kReplayNs;
      f.pending = 0;
    } else if (now - f.pending_since < kHoldBackNs) {
      pad->buttons = static_cast<uint16_t>(pad->buttons & ~f.pending);
    } else {
      // Held for 90 ms, so the button shows from this read on; as it is no longer pending, its
      // release causes no replay.
      f.pending = 0;
    }
  }
  if (f.replay != 0) {
    if (now < f.replay_until) {
      pad->buttons = static_cast<uint16_t>(pad->buttons | f.replay);
    } else {
      f.replay = 0;
    }
  }
}

// A Back that began the fast-forward chord is the chord's: it is not replayed after it.
void DropHeldBack(PortFilter& f) {
  std::lock_guard<std::mutex> lock(f.timing);
  f.pending = 0;
  f.replay = 0;
}

}  // namespace

// These are levels, not edges: a flag stays set on every pass while its button is held.
uint8_t PageFlags() {
  return g_page_flags.load();
}

void PadStep() {
  const input::PadState merged = MergedPads();
  StepState& s = g_step;
  const uint8_t pressed_analog = PressedAnalog(merged);
  // On the first pass after an open, whatever is down becomes the baseline and is neither a fresh
  // press nor a navigation key.
  if (TakeJustOpened()) {
    s.previous_buttons = merged.buttons;
    s.held_buttons = merged.buttons;
    s.held_analog = pressed_analog;
  } else {
    // Bits can only drop out here, so a button released once works normally from its next press.
    s.held_buttons = static_cast<uint16_t>(s.held_buttons & merged.buttons);
    s.held_analog = static_cast<uint8_t>(s.held_analog & pressed_analog);
  }
  uint8_t flags = 0;
  if (Pressed(merged, input::kWhite, s.held_analog)) flags |= kPageNext;
  if (Pressed(merged, input::kBlack, s.held_analog)) flags |= kPagePrevious;
  g_page_flags.store(flags);
  const bool b_state = Pressed(merged, input::kB, s.held_analog);
  {
    std::lock_guard<std::recursive_mutex> lock(app::ImGuiMutex());
    const bool context = ImGui::GetCurrentContext() != nullptr;
    if (context) SendKeys(ImGui::GetIO(), merged, s.held_buttons, s.held_analog, b_state);
    const uint16_t now = merged.buttons;
    const uint16_t before = s.previous_buttons;
    // Both tests compare with the last pass. Adding Back to a Start already held closes the menu
    // too, because the pair was not complete before.
    const bool start = (now & input::kStart) != 0 && (before & input::kStart) == 0;
    const bool chord = (now & kBackStart) == kBackStart && (before & kBackStart) != kBackStart;
    bool b_close = b_state && !s.previous_b;
    // An open popup or an active item keeps B from closing the menu. previous_b is stored either
    // way, so B still down after the popup goes does not close it.
    if (b_close && context) {
      b_close = !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && !ImGui::IsAnyItemActive();
    }
    if (IsOpen() && (start || chord || b_close)) Close();
  }
  s.previous_buttons = merged.buttons;
  s.previous_b = b_state;
}

void FilterPad(uint32_t port, input::PadState* pad) {
  if (port >= kPorts) return;
  PortFilter& f = Filters()[port];
  // The chords and the releases look at the buttons as held, not as held back.
  const uint16_t down = pad->buttons;
  if ((down & kBackStart) == kBackStart) {
    // A bit still suppressed means that button has not been seen up since an earlier chord or
    // reset, so the chord is marked as spent and does not open the menu again.
    if ((f.suppressed.load() & kBackStart) != 0) f.menu_latched.store(true);
    // With several guest threads reading the port at once, exchange lets only one of them through
    // to Open.
    if (!f.menu_latched.exchange(true)) {
      Open();
      // ResetInput stores over the whole mask, so bits added before a reset would be lost; these
      // go in after Open.
      f.suppressed.fetch_or(kBackStart);
    }
  } else {
    f.menu_latched.store(false);
  }

  HoldBackBackAndStart(f, pad);

  if ((down & kChordButtons) == kFastForwardChord) {
    if (!IsOpen() && !f.fast_forward_latched.exchange(true)) {
      if (void (*toggle)() = hooks::ToggleFastForward.load(); toggle != nullptr) toggle();
      f.suppressed.fetch_or(kFastForwardChord);
      DropHeldBack(f);
    }
  } else {
    f.fast_forward_latched.store(false);
  }

  if (IsOpen()) {
    const bool present = pad->present;
    *pad = input::PadState();
    pad->present = present;
    return;
  }

  // fetch_and returns the old mask, so the second & down is needed to drop released buttons from
  // this read's copy as well. It also leaves a replayed tap alone, since that button is up in
  // down.
  const uint16_t suppressed = f.suppressed.fetch_and(down) & down;
  pad->buttons = static_cast<uint16_t>(pad->buttons & ~suppressed);

  const uint8_t analog = f.suppressed_analog.load();
  uint8_t still = 0;
  for (int i = 0; i < 8; ++i) {
    if ((analog & (1u << i)) == 0) continue;
    if (pad->analog[i] > kPressedAbove) still = static_cast<uint8_t>(still | (1u << i));
    // Zeroed even on the read that sees the release: a value of 20 clears the bit but still
    // reaches the game as 0.
    pad->analog[i] = 0;
  }
  // ~analog keeps any bit another thread has set since the load above; only bits examined here and
  // found released are cleared.
  f.suppressed_analog.fetch_and(static_cast<uint8_t>(still | ~analog));
}

bool AnyControllerPresent() {
  const PadReader read = g_reader.load();
  for (uint32_t port = 0; port < kPorts; ++port) {
    input::PadState pad;
    read(&pad, port);
    if (pad.present) return true;
  }
  return false;
}

// Uses the reader directly, so buttons the filter is currently hiding from the guest are caught as
// well.
void ResetInput() {
  const PadReader read = g_reader.load();
  for (uint32_t port = 0; port < kPorts; ++port) {
    input::PadState pad;
    read(&pad, port);
    PortFilter& f = Filters()[port];
    f.suppressed.store(pad.buttons);
    f.suppressed_analog.store(PressedAnalog(pad));
  }
  // Levels the last pass latched would otherwise act at the next frame start.
  ClearLatchedKeys();
  input::IgnoreHeldKeys();
}

void SetSteadyClockForTest(SteadyClock clock) {
  g_clock.store(clock != nullptr ? clock : &HostSteadyClock);
}

void SetPadReaderForTest(PadReader reader) {
  g_reader.store(reader != nullptr ? reader : &input::ReadPadUnmapped);
}

void ResetControllerForTest() {
  for (PortFilter& f : Filters()) {
    f.suppressed.store(0);
    f.suppressed_analog.store(0);
    f.menu_latched.store(false);
    f.fast_forward_latched.store(false);
    std::lock_guard<std::mutex> lock(f.timing);
    f.previous_back_start = 0;
    f.pending = 0;
    f.pending_since = 0;
    f.replay = 0;
    f.replay_until = 0;
  }
  g_step = StepState();
  g_page_flags.store(0);
  ClearLatchedKeys();
  g_clock.store(&HostSteadyClock);
  g_reader.store(&input::ReadPadUnmapped);
}

}  // namespace qv::menu
