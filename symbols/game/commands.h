#pragma once
// Typed constants of the functions of game/commands/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/commands.def"
}  // namespace qv::sym::game
