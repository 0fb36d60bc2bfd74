#pragma once
// Typed constants of the functions of engine/pipelines/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/engine/pipelines.def"
}  // namespace qv::sym::game
