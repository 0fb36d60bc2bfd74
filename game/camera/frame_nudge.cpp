/*
 * Turns a wanted yaw, pitch and distance into three relative camera moves; the frame is read again
 * after each call, since a call may change it.
 */
#include "game/camera/frame_nudge.h"

#include "game/common/float_helpers.h"
#include "symbols/game/camera.h"

namespace qv::game {

void NudgeCamera(Env& g, u32 camera, Guest<CameraFrame> frame, f32 yaw, f32 pitch, f32 distance) {
  const CameraFrame f = g[frame];
  g.Call(sym::game::CameraApplyValueB, camera, GuestDifference(g, yaw, f.yaw()));
  g.Call(sym::game::CameraApplyValueA, camera, GuestDifference(g, pitch, f.pitch()));
  g.Call(sym::game::CameraControllerZoom, camera, GuestDifference(g, distance, f.distance()));
}

}  // namespace qv::game
