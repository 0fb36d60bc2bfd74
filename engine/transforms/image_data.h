#pragma once
// The values of the game image that the code of engine/transforms/ is the first to read,
// by role, at the addresses the image has them, read in place at each use. Those the
// rest of the engine shares are in engine/core/image_data.h.

#include "engine/core/image_data.h"

namespace qv::game {

// The dirty-frame list's sentinel in the engine globals.
inline constexpr u32 kDirtyFrames = 0x352AFC;
static_assert(kDirtyFrames == kEngineGlobals + 0xBC);

}  // namespace qv::game
