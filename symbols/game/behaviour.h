#pragma once
// Typed constants of the functions of game/behaviour/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/behaviour.def"
}  // namespace qv::sym::game
