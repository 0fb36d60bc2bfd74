#pragma once
// Typed constants of the functions of game/frontend/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/frontend.def"
}  // namespace qv::sym::game
