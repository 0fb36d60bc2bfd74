#pragma once
// Typed constants of the functions of engine/skins/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/skins.def"
}  // namespace qv::sym::game
