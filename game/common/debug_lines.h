#pragma once
// Debug drawing straight through the engine's immediate mode and 2-D primitives: outlines
// of a box, a line and a four-point polygon in world space, a textured rectangle on the
// screen, and two render-to-raster brackets that only set states.

#include "runtime/guest.h"

namespace qv::game {

struct Camera;

u32 DrawBoxOutline(Env& g, u32 box, u32 matrix, u32 colour);
u32 DrawLine3D(Env& g, u32 from, u32 to, u32 colour, u32 matrix);
u32 DrawQuadOutline(Env& g, u32 points, u32 colour, u32 matrix);
u32 DrawScreenQuad(Env& g, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, f32 rhw, f32 uv_origin);
u32 DrawRasterToScreen(Env& g, u32 raster, u32 rectangle);
u32 CameraRasterPass(Env& g, u32 target, u32 texture, Guest<Camera> camera);
u32 CameraRasterPassLoop(Env& g, u32 raster_a, u32 raster_b, Guest<Camera> camera, u32 passes);

}  // namespace qv::game
