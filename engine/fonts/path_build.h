#pragma once
// Building paths: moves, straight segments with mitred unit normals and running lengths,
// cubic curves stored as their three points, closing, and the rectangle, rounded
// rectangle and oval shapes. An append that gets no array element adds nothing.

#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Path> PathMoveTo(Env& g, Guest<Path> path, f32 x, f32 y);
Guest<Path> PathLineTo(Env& g, Guest<Path> path, f32 x, f32 y);
Guest<Path> PathLineToRelative(Env& g, Guest<Path> path, f32 dx, f32 dy);
Guest<Path> PathCurveTo(Env& g, Guest<Path> path, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3);
Guest<Path> PathCurveToRelative(Env& g, Guest<Path> path, f32 dx1, f32 dy1, f32 dx2, f32 dy2,
                                f32 dx3, f32 dy3);
Guest<Path> PathClose(Env& g, Guest<Path> path);
Guest<Path> PathRect(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h);
Guest<Path> PathRoundRect(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h, f32 r);
Guest<Path> PathOval(Env& g, Guest<Path> path, f32 x, f32 y, f32 w, f32 h);

// A type-1 vertex at (x, y) appended to the node itself, with its segment normal, running
// length and the miter or first-segment rule on the vertex before it.
void SubPathAppendLine(Env& g, Guest<Path> node, f32 x, f32 y);

}  // namespace qv::game
