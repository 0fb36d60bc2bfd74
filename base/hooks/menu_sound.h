#pragma once
// What the sound output asks of the in-game menu: whether the game thread waits in the
// pause loop and whether the game's sound must be silent. The menu fills the slots at
// start-up; until then (and in the lower layers' tests) neither holds.

#include <atomic>

namespace qv::hooks {

// Set once at start-up, before the game's threads start; read from the sound thread.
extern std::atomic<bool (*)()> GameWaiting;
extern std::atomic<bool (*)()> SoundMuted;

}  // namespace qv::hooks
