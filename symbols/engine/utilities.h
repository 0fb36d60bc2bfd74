#pragma once
// Typed constants of the functions of engine/utilities/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/utilities.def"
}  // namespace qv::sym::game
