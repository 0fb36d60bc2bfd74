#pragma once
// The values of the game image that the code of game/bodies/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr Guest<f32> kSpinLimit{0x2BAC74};

// The level's data version, stored before the level objects are read.
inline constexpr u32 kLevelDataVersionWord = 0x2D308C;

}  // namespace qv::game
