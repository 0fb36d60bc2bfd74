#pragma once
// The camera's per-frame modes and the routines that start them: follow (0) eases the orbit
// toward the goal and draws the look-at point after the tracked point, subject (1) turns the
// yaw after the subject's heading, path (2) orbits a point moving along a path, orbit move
// (3) and zoom (4) step toward the goal frame and hand over to mode 1; and the controller
// methods through which game logic and the zones start them.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// The record the subject and follow modes track: its point, a direction whose heading and
// elevation the yaw snap follows, its position and its position of the previous frame.
struct CameraSubject : GuestRecord<96> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
  auto z() const { return Field<f32, 8>(); }
  auto direction_x() const { return Field<f32, 36>(); }
  auto direction_y() const { return Field<f32, 40>(); }
  auto direction_z() const { return Field<f32, 44>(); }
  auto position_x() const { return Field<f32, 72>(); }
  auto position_y() const { return Field<f32, 76>(); }
  auto position_z() const { return Field<f32, 80>(); }
  auto previous_x() const { return Field<f32, 84>(); }
  auto previous_y() const { return Field<f32, 88>(); }
  auto previous_z() const { return Field<f32, 92>(); }
};

// The handlers, one call a frame; each tests the camera and its mode first.
void CameraModeFollow(Env& g);
void CameraModeSubject(Env& g);
void CameraModeSubjectCopy(Env& g);
void CameraModePath(Env& g);
void CameraModeOrbitMove(Env& g);
void CameraModeZoom(Env& g);
// The yaw turn the selection word asks for after the subject's heading (0 for none).
f32 CameraYawSnap(Env& g);
// Toward the goal from either side by the step, never past it; the camera's easings share it.
f32 MoveToward(const Env& g, f32 value, f32 goal, f32 step);

// 1, or 0 without a camera (or with a rate they refuse); 1 also where the mode allows no
// start.
u32 CameraStateStartFree(Env& g, u32 option, s32 hold);
u32 CameraStateStartPath(Env& g, u32 id, f32 rate);
u32 CameraStateStartOrbitMove(Env& g, f32 yaw, f32 pitch, f32 distance, f32 rate);
u32 CameraStateStartZoom(Env& g, f32 distance, f32 rate);

// With the controller's hold flag set, flag group 0 of the tracked object is set first.
u32 ApplyFlagGroupB(Env& g, Guest<CameraController> self, u32 option, s32 hold);
u32 ApplyFlagGroupC(Env& g, Guest<CameraController> self, u32 id, f32 rate);
u32 ApplyFlagGroupA(Env& g, Guest<CameraController> self, f32 yaw, f32 pitch, f32 distance,
                    f32 rate);
u32 ApplyFlagGroupD(Env& g, Guest<CameraController> self, f32 distance, f32 rate);

}  // namespace qv::game
