#pragma once
// Frames along point paths: a matrix oriented at a sampled position, toward a target or by
// the segment start's stored frame, then turned about its right axis by the tilt and about
// its at axis by the roll; and the stored frames of a whole path built from the direction
// toward each next point. The right axis comes from the world's up direction, except for a
// straight up or down forward direction, where it is the x axis.

#include "runtime/guest.h"

namespace qv::game {

// point: a path point or 0; target: three floats or 0. With a point and no target, t
// selects the angles between the point's previous point and the point.
void PathOrientFrame(Env& g, u32 point, u32 matrix, u32 target, f32 t, f32 tilt, f32 roll);
// keep_right nonzero keeps each point's stored right row and rebuilds only its up row.
void PointPathBuildFrames(Env& g, u32 path, u32 keep_right);

}  // namespace qv::game
