#pragma once
// Typed constants of the functions of engine/collision/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/collision.def"
}  // namespace qv::sym::game
