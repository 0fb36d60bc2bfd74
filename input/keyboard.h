#pragma once
// Keyboard and mouse play: the player's key bindings for the 21 actions, the press latch
// the window's messages feed, the keys to ignore until released, and the raw mouse motion
// that aims and turns the camera. `KeyboardPad` (input.h) adds it all to one port's state.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace qv::keys {

constexpr int kActionCount = 21;

enum Action : int {
  kMoveUp,
  kMoveDown,
  kMoveLeft,
  kMoveRight,
  kWalk,
  kA,
  kB,
  kX,
  kY,
  kBlack,
  kWhite,
  kLeftTrigger,
  kRightTrigger,
  kStart,
  kBack,
  kLeftStick,
  kRightStick,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
};

// The wheel's pseudo-keys: only the wheel presses them.
constexpr uint8_t kWheelUp = 0x0E;
constexpr uint8_t kWheelDown = 0x0F;

struct KeyName {
  const char* name;
  uint8_t code;
};

// The 97 key names of the key lists with their virtual-key codes, in table order.
const std::vector<KeyName>& KeyNames();

// One list of virtual-key codes per action, in action order.
struct Bindings {
  std::array<std::vector<uint8_t>, kActionCount> keys;
};

// Parses the 21 key lists; an unknown name is logged and left out.
std::shared_ptr<const Bindings> BuildBindings(const std::array<std::string, kActionCount>& lists);

}  // namespace qv::keys

namespace qv::input {

// A key or mouse button went down (WM_KEYDOWN, WM_SYSKEYDOWN, the button messages); a
// generic Shift, Ctrl or Alt latches both sides.
void LatchKeyDown(uint32_t virtual_key);
// WM_CREATE, WM_ACTIVATE, WM_INPUT and WM_MOUSEWHEEL: the raw-input registration, the
// wheel and the raw motion.
void OnRawInputMessage(platform::Window* window, uint32_t message, uint64_t wparam, int64_t lparam);
// Drops the latch and ignores every named key held now until it is released.
void IgnoreHeldKeys();
// The main window is in front and the pointer lies inside its client area.
bool CursorInClient();

// Test hooks: the clock of the poll's time step (null: the host's steady clock), and every
// keyboard state back to its start.
using KeyboardClock = int64_t (*)();
void SetKeyboardClockForTest(KeyboardClock clock);
void ResetKeyboardForTest();

}  // namespace qv::input
