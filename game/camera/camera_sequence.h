#pragma once
// The camera sequence a kind-5 zone starts: a travel along the zone's spots or a cut to its
// last spot under a fade, a hold, and the way back to the saved view and mode.
// A vertical camera axis aligns nothing.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

void CameraSequenceUpdate(Env& g, Guest<CameraController> self);

}  // namespace qv::game
