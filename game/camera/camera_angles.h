#pragma once
// The float helpers the camera shares: planar angles between directions, distances between
// points, the angle wrap and pitch limits, the move of a framed object to a point, and the
// conversions between the camera's matrix and its orbit (look-at point, yaw, pitch,
// distance). The arithmetic runs at the precision the guest's x87 control word selects.
// A NaN, infinite or huge yaw that a turn cannot change wraps to 0 instead of looping for ever.

#include "runtime/guest.h"

namespace qv::game {

// Wraps the angle into [0, full turn) in place, storing each step. A step that leaves the
// angle as it was (NaN, an infinity, an angle too large for a turn to change it) would
// repeat for ever: it ends the wrap at the zero constant.
void AngleWrap(Env& g, Guest<f32> angle);
// Not below the upper limit gives 89, then not above the lower limit gives -89.
void ClampPitch(Env& g, Guest<f32> pitch);

f32 PlanarAngleBetween(Env& g, f32 ax, f32 ay, f32 bx, f32 by);
f32 PointDistance(Env& g, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2);
f32 PointDistanceSse(Env& g, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2);
u32 FramedObjectSetPosition(Env& g, u32 object, u32 point);

void CameraOrbitFromFrame(Env& g);
// The yaw and pitch are worked in their argument slots.
u32 OrbitPoint(Env& g, const kernel::Args& args, u32 out, f32 cx, f32 cy, f32 cz, f32 yaw,
               f32 pitch, f32 distance);
// The same with the work slots of the yaw and pitch given.
u32 OrbitPointInSlots(Env& g, u32 out, f32 cx, f32 cy, f32 cz, Guest<f32> yaw, Guest<f32> pitch,
                      f32 distance);
u32 CameraViewDirection(Env& g, u32 out);

}  // namespace qv::game
