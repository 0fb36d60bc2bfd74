#pragma once
// Typed constants of the functions of game/objects/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/objects.def"
}  // namespace qv::sym::game
