#pragma once
// The camera's step of each game frame on its controller: tracking, the hold's release,
// zones and sequence, the frame-delta cell, the path matrix of the path mode, the mode's
// handler and a deferred snapshot.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

void CameraControllerUpdate(Env& g, Guest<CameraController> self);

}  // namespace qv::game
