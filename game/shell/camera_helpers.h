#pragma once
// Cameras with their own colour and depth rasters: made and destroyed with them, their
// rasters re-sized to a rectangle or the video mode, moved along and turned about their own
// axes; and a 16 x 16 raster made from the picture the image holds.

#include "runtime/guest.h"

namespace qv::game {

struct Camera;

u32 CameraCreateWithRasters(Env& g, u32 width, u32 height, u32 with_depth);
void CameraDestroyWithRasters(Env& g, Guest<Camera> camera);
void CameraResize(Env& g, Guest<Camera> camera, u32 rectangle, f32 size, f32 aspect);
void CameraMove(Env& g, Guest<Camera> camera, u32 offset);
void CameraTilt(Env& g, Guest<Camera> camera, u32 pivot, f32 angle);
void CameraTurn(Env& g, Guest<Camera> camera, u32 pivot, f32 angle);
void CameraRoll(Env& g, Guest<Camera> camera, u32 pivot, f32 angle);
u32 CreatePictureRaster(Env& g);

}  // namespace qv::game
