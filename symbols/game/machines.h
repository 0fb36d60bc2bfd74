#pragma once
// Typed constants of the functions of game/machines/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/machines.def"
}  // namespace qv::sym::game
