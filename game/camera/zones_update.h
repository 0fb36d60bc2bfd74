#pragma once
// The camera controller's per-frame walk of its zones: the enter and leave actions of each
// zone the test point comes into or leaves (a timed turn, a camera path, the selection word
// and view offset, a sequence start, an approach of a look-at point and angles under an
// optional screen fade), and the approach's step, which holds the walk while the camera
// travels.
// A direction between coincident points is the zero vector, so a pull, an offset or a cut onto
// the point itself stays there.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

void CameraZonesUpdate(Env& g, Guest<CameraController> self);

}  // namespace qv::game
