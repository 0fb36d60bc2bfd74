#pragma once
// The reset of the player's progress record that a new game starts from.

#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// The default name, level and points cleared, every stage shut, the default settings.
void ResetProgressRecord(Env& g, Guest<ShellState> self);

}  // namespace qv::game
