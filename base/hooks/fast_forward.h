#pragma once
// Whether the shell's fast forward runs, which the menu's mute rule asks, and its toggle,
// which the menu's pad chord calls. The shell fills the slots at start-up; until then (and
// in the lower layers' tests) it never runs and the toggle does nothing.

#include <atomic>

namespace qv::hooks {

// Set once at start-up, before the game's threads start; read from the sound thread.
extern std::atomic<bool (*)()> FastForwardRunning;
// Set once at start-up; called from the guest threads that read pads. Null: nothing.
extern std::atomic<void (*)()> ToggleFastForward;

}  // namespace qv::hooks
