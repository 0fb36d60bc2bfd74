#pragma once
// Typed constants of the functions of game/audio/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/game/audio.def"
}  // namespace qv::sym::game
