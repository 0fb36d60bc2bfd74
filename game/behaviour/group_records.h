#pragma once
// The group controller's guest globals beside its record (game/records/group_controller.h), and
// the image's values and jump table it reads.

#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/records/group_controller.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kGroupSoundCount = 21;
inline constexpr u32 kGroupSoundBytes = 36;
inline constexpr u32 GroupSound(u32 i) {
  return kGroupSounds + kGroupSoundBytes * i;
}

}  // namespace qv::game
