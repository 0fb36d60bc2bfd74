#pragma once
// Typed constants of the functions of engine/transforms/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/transforms.def"
}  // namespace qv::sym::game
