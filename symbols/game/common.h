#pragma once
// Typed constants of the functions of game/common/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/common.def"
#include "symbols/game/common_accessors.def"
#include "symbols/game/common_trivial_methods.def"
}  // namespace qv::sym::game
