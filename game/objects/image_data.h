#pragma once
// The values of the game image that the code of game/objects/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {

// The message of the frame helpers' guest exception.
inline constexpr u32 kExceptionMessage = 0x2BA068;

// The console library's texture-stage states (stage s, state k at + 128 s + 4 k) and the
// dirty word whose bits mark the stages it must send; the constant matrix the part
// pipeline multiplies the texture transform by.
inline constexpr u32 kStageStates = 0x21B220;
inline constexpr u32 kStageDirtyWord = 0x21B21C;
inline constexpr u32 kTextureConstant = 0x2D2DC8;

}  // namespace qv::game
