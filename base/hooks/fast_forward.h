#pragma once
// Whether the shell's fast forward runs, which the menu's mute rule asks. The shell fills
// the slot at start-up; until then (and in the lower layers' tests) it never runs.

#include <atomic>

namespace qv::hooks {

// Set once at start-up, before the game's threads start; read from the sound thread.
extern std::atomic<bool (*)()> FastForwardRunning;

}  // namespace qv::hooks
