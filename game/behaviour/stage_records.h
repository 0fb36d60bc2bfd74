#pragma once
// The guest globals the stage controller keeps beside its record
// (game/records/stage_controller.h), other than the two arrays of four sound records, the
// camera cuts and the audio flag that game/behaviour/image_data.h names.

#include "game/behaviour/image_data.h"
#include "game/records/stage_controller.h"
#include "runtime/guest.h"

namespace qv::game {

// The guest globals of the stage controller that game/behaviour/image_data.h does not name.
inline constexpr u32 kStageSoundBytes = 36;
// 0 not started, -1 finished, else the clock when the camera stretch began.
inline constexpr Guest<u32> kStageStretchStamp{0x333F68};
inline constexpr Guest<u32> kStagePauseCounter{0x334100};

}  // namespace qv::game
