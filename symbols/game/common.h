#pragma once
// Typed constants of the functions of game/common/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/common.def"
}  // namespace qv::sym::game
