#pragma once
// Typed constants of the functions of engine/patches/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/patches.def"
}  // namespace qv::sym::game
