#include "game/camera/frame_nudge.h"

#include "symbols/game/camera.h"

namespace qv::game {

f32 FrameLess(const Env& g, f32 value, f32 frame_value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{value} - f64{frame_value}));
}

void NudgeCamera(Env& g, u32 camera, Guest<CameraFrame> frame, f32 yaw, f32 pitch, f32 distance) {
  const CameraFrame f = g[frame];
  g.Call(sym::game::CameraApplyValueB, camera, FrameLess(g, yaw, f.yaw()));
  g.Call(sym::game::CameraApplyValueA, camera, FrameLess(g, pitch, f.pitch()));
  g.Call(sym::game::CameraControllerZoom, camera, FrameLess(g, distance, f.distance()));
}

}  // namespace qv::game
