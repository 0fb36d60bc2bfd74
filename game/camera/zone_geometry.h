#pragma once
// The geometry the camera controller's zone routines stand on: whether a point lies on two
// segments, the distance of two points, the crossing of two lines in a plane, whether a
// point lies in a zone's trigger box (placed by a matrix, tested by a crossing count on the
// ground plane and a height range), and the controller's engine camera in and out of the
// world with its forward and right axes.

#include "engine/transforms/engine_float.h"
#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

u32 IntersectionOnSegments(Env& g, Guest<CameraController> self, f32 x0, f32 y0, f32 x1, f32 y1,
                           f32 x2, f32 y2, f32 x3, f32 y3, f32 px, f32 py);
f32 ControllerPointDistance(Env& g, Guest<CameraController> self, f32 x1, f32 y1, f32 z1, f32 x2,
                            f32 y2, f32 z2);
// Parallel lines give 0 with 0, 0 stored.
u32 LineIntersect2D(Env& g, Guest<CameraController> self, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3,
                    f32 y3, f32 x4, f32 y4, u32 out_x, u32 out_y);
// The box is the maximum corner and then the minimum corner; the matrix may be 0.
u32 PointInBox(Env& g, Guest<CameraController> self, u32 box, u32 matrix, f32 x, f32 y, f32 z);
void CameraAddToWorld(Env& g, Guest<CameraController> self);
void CameraRemoveFromWorld(Env& g, Guest<CameraController> self);
// The zero vector without a camera.
u32 CameraGetAtVector(Env& g, Guest<CameraController> self, u32 out);
u32 CameraGetRightVector(Env& g, Guest<CameraController> self, u32 out);

// The absolute value the way the zone routines form it: a value below the zero constant
// negated.
f32 AbsoluteValue(const Env& g, f32 v);
Real AbsoluteValue(const Env& g, Real v);

// out := the unit vector from `from` toward `to`, through the engine's normalisation; the
// zero vector when the points coincide, for which the normalisation would divide by zero.
void UnitDirection(Env& g, Guest<Vec3> out, const Vec3Value& from, const Vec3Value& to);

}  // namespace qv::game
