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

// Before a screenshot is asked for on the thread that presents: waits until the renderer has
// shown every frame presented so far, so that the picture is of the next frame presented even
// where the renderer runs a frame behind on a thread of its own (and a run under lockstep takes
// the same picture every time). Filled at start-up with the render thread's wait, which
// returns at once while no render thread stands; null: nothing to wait for.
extern std::atomic<void (*)()> CatchUpPresents;
// Asks the next presented frame for a screenshot, after CatchUpPresents; nothing before
// start-up fills the slot.
void RequestScreenshot();

}  // namespace qv::hooks
