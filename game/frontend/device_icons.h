#pragma once
// The drawing of the nine storage devices of the device screen (game/records/device_screen.h):
// the hard disk and two memory-unit slots on each of the four ports.

#include "game/records/device_screen.h"
#include "runtime/guest.h"

namespace qv::game {

void DrawDeviceIcons(Env& g, Guest<DeviceScreen> self);

}  // namespace qv::game
