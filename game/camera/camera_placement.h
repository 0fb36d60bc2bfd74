#pragma once
// The routines that move the camera: the look-at that builds its matrix from the orbit
// values, the orbit setter, direct placement, turning about its own axes and the zoom, and
// the controller methods through which game logic, zones and sequences drive it.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

u32 CameraLookAt(Env& g, u32 point, u32 up);
u32 CameraSetOrbit(Env& g, f32 yaw, f32 pitch, f32 distance);
u32 CameraStatePlaceAt(Env& g, u32 point);
// Axis 0 the right row, 1 the world vertical, 2 the at row; the camera is not tested.
void CameraRotateInPlace(Env& g, f32 angle, u32 axis);
u32 CameraStateTurnPitch(Env& g, f32 value);
u32 CameraStateTurnYaw(Env& g, f32 value);
u32 CameraStateZoom(Env& g, f32 amount);

// In modes 0 and 1 only; in the others they give the mode.
u32 CameraStep(Env& g, const kernel::Args& args, Guest<CameraController> self, f32 x, f32 y, f32 z);
u32 CameraApplyValueA(Env& g, Guest<CameraController> self, f32 d);
u32 CameraApplyValueB(Env& g, Guest<CameraController> self, f32 d);
u32 CameraControllerZoom(Env& g, Guest<CameraController> self, f32 amount);

}  // namespace qv::game
