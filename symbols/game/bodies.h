#pragma once
// Typed constants of the functions of game/bodies/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/bodies.def"
}  // namespace qv::sym::game
