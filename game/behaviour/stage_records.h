#pragma once
// The guest globals the stage controller keeps beside its record
// (game/records/stage_controller.h), other than the two arrays of four sound records, the
// camera cuts and the audio flag that game/behaviour/image_data.h names.

#include "game/behaviour/image_data.h"
#include "game/records/stage_controller.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kStageSoundBytes = 36;

}  // namespace qv::game
