#pragma once
// What the input layer asks of the layers above it on a pad read: whether the main
// window is in front, the menu's filter of the guest's pads, the screenshot request
// a pad script raises, and whether the menu is open. Start-up fills the slots; until then
// (and in the input layer's tests) the window counts as in front, the filter passes every
// state through, no screenshot can be asked for and the menu is closed.

#include <atomic>
#include <cstdint>

namespace qv::input {
struct PadState;
}  // namespace qv::input

namespace qv::hooks {

struct PadInput {
  bool (*window_focused)() = nullptr;
  void (*filter_pad)(uint32_t port, input::PadState* pad) = nullptr;
  // Taken by the next presented frame.
  std::atomic<bool>* screenshot_request = nullptr;
  // Keyboard play adds nothing while it is true.
  bool (*menu_open)() = nullptr;
};

// Set once at start-up, before the game's threads start.
void SetPadInput(const PadInput& pad_input);
const PadInput& GetPadInput();

}  // namespace qv::hooks
