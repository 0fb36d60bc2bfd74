#pragma once
// Typed constants of the functions of engine/fonts/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/fonts.def"
}  // namespace qv::sym::game
