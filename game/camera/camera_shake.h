#pragma once
// The camera's shake, which turns the camera's frame by small random angles held for a
// number of frames while the interrupted mode runs on, and the once-a-frame dispatch that
// eases the engine camera's view offset and runs the handler of the current mode.

#include "runtime/guest.h"

namespace qv::game {

// Nothing without a camera.
void CameraModeShake(Env& g);
void CameraModeDispatch(Env& g);

}  // namespace qv::game
