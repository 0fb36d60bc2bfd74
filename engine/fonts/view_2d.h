#pragma once
// What ties 2-D user space to the camera's raster: the pixel grid, the view rectangle that
// fills the raster, the flattening tolerance in user units, the visibility of a rectangle
// and the path that covers the whole view.

#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

u32 Get2DPixelGrid(Env& g, u32 x_step, u32 y_step, u32 origin);
u32 Set2DViewRect(Env& g, f32 x, f32 y, f32 w, f32 h);
u32 View2DGetRect(Env& g, u32 x, u32 y, u32 w, u32 h);
u32 SetFlatness(Env& g, f32 pixels);
f32 GetFlatnessSquared(Env& g);
u32 Rect2DVisible(Env& g, f32 x, f32 y, f32 w, f32 h);
u32 PathSetToView(Env& g, Guest<Path> path);

}  // namespace qv::game
