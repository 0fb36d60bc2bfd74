#pragma once
// Typed constants of the functions of game/camera/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/camera.def"
}  // namespace qv::sym::game
