#pragma once
// Typed constants of the functions of engine/core/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/core.def"
}  // namespace qv::sym::game
