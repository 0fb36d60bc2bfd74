#pragma once
// Typed constants of the functions of game/components/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/components.def"
}  // namespace qv::sym::game
