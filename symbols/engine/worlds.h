#pragma once
// Typed constants of the functions of engine/worlds/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/worlds.def"
}  // namespace qv::sym::game
