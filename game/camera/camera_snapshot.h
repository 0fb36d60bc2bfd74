#pragma once
// The snapshot of the camera's set-up on its controller: the mode, the view, the lens
// offset, the option byte, the selection word and a deep copy of the zones with their
// spots, taken, put back any number of times and cleared; and the camera's end of a scene.
// A zone whose copy or spot copies cannot all be had is not kept, and the copying stops there.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// 0 when the save waits for a running approach or sequence of the free mode.
u32 CameraSaveSnapshot(Env& g, Guest<CameraController> self);
void CameraClearSnapshot(Env& g, Guest<CameraController> self);
void CameraSceneTeardown(Env& g, Guest<CameraController> self);
// 0 without a snapshot.
u32 CameraRestoreSnapshot(Env& g, Guest<CameraController> self);

}  // namespace qv::game
