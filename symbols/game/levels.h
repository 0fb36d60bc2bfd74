#pragma once
// Typed constants of the functions of game/levels/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/levels.def"
}  // namespace qv::sym::game
