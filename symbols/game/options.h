#pragma once
// Typed constants of the functions of game/options/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/options.def"
}  // namespace qv::sym::game
