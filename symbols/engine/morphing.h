#pragma once
// Typed constants of the functions of engine/morphing/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/morphing.def"
}  // namespace qv::sym::game
