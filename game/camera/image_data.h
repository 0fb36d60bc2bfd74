#pragma once
// The values of the game image that the code of game/camera/ is the first to read, by role,
// at the addresses the image has them, read in place at each use. Those shared with other
// folders are in game/common/image_data.h, and the camera's state record is in
// game/records/image_data.h.

#include "game/common/image_data.h"

namespace qv::game {}  // namespace qv::game
