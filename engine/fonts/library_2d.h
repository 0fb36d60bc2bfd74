#pragma once
// The one open and one close through which the game starts and ends the whole 2-D
// library on its camera.

#include "engine/transforms/cameras.h"
#include "runtime/guest.h"

namespace qv::game {

// The result of setting the camera: 0 for none or one without a raster, the library open
// all the same.
u32 Open2D(Env& g, Guest<Camera> camera);
u32 Close2D(Env& g);

}  // namespace qv::game
