#pragma once
// What online co-op's frame step asks of the layers above it: the local player's pad (the
// merged pad guest port 0 would see in a game alone) and a caption on the screen. Start-up
// fills the slots; until then (and in online co-op's tests) the pad is absent and all
// zero and no caption shows.

#include <string>

namespace qv::input {
struct PadState;
}  // namespace qv::input

namespace qv::hooks {

struct LockstepFrame {
  // Fills `out` and returns it.
  input::PadState* (*local_pad)(input::PadState* out) = nullptr;
  // Showing the same text again keeps it up for the seconds given.
  void (*caption)(const std::string& text, double seconds) = nullptr;
};

// Set once at start-up, before the game's threads start; read on the presenting thread.
void SetLockstepFrame(const LockstepFrame& frame);
const LockstepFrame& GetLockstepFrame();

}  // namespace qv::hooks
