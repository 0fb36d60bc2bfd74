#pragma once
// The camera brought toward a view from outside the camera's own routines: the view's yaw,
// pitch and distance less the ones of the camera's frame, worked out as the guest's x87 code
// does, handed to the camera's turn and zoom methods.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// The camera turned by yaw and pitch and zoomed by distance, each less the frame's: the
// three calls in that order, each difference taken just before its call.
void NudgeCamera(Env& g, u32 camera, Guest<CameraFrame> frame, f32 yaw, f32 pitch, f32 distance);

}  // namespace qv::game
