#pragma once
// Typed constants of the functions of engine/pictures/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/pictures.def"
}  // namespace qv::sym::game
