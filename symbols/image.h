#pragma once
// Typed constants of the image's own code that no library builds (its C runtime and the
// console's libraries): sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
#include "symbols/image.def"
}  // namespace qv::sym::game
