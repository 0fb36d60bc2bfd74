#pragma once
// Typed constants of the functions of engine/geometry/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/geometry.def"
}  // namespace qv::sym::game
