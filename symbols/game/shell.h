#pragma once
// Typed constants of the functions of game/shell/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/shell.def"
}  // namespace qv::sym::game
