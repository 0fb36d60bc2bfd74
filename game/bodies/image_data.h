#pragma once
// The values of the game image that the code of game/bodies/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

inline constexpr Guest<f32> kSpinLimit{0x2BAC74};

// The level's data version, stored before the level objects are read.
inline constexpr u32 kLevelDataVersionWord = 0x2D308C;

// List A's head and id counter (its count is in game/common/image_data.h).
inline constexpr u32 kBillboardListHead = 0x332920;
inline constexpr u32 kBillboardIdCounter = 0x332928;

// Ring A's active and ended flags (its low flag is in game/common/image_data.h).
inline constexpr u32 kRingAActive = 0x332FEC;
inline constexpr u32 kRingAEnded = 0x332FF4;

// The level's render-state record (game/bodies/level_render_states.h views it).
struct LevelRenderStates;
inline constexpr Guest<LevelRenderStates> kLevelRenderStates{0x3331F0};

}  // namespace qv::game
