#pragma once
// The values of the game image that the code of game/commands/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr u32 kActionRunnerVtable = 0x2BADE8;
inline constexpr u32 kChildListOwnerVtable = 0x2BAE4C;

}  // namespace qv::game
