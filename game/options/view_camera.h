#pragma once
// The camera the 2-D layer draws into: the world's camera while a world exists, else the
// layer's own; and the resize of a camera's rasters.

#include "engine/transforms/cameras.h"
#include "runtime/guest.h"

namespace qv::game {

// The text layer hears of a world camera only when it changes; the world's camera track
// is resized on every call. `this` is not read.
void SelectViewCamera(Env& g, u32 self);
void SetViewCamera(Env& g, u32 camera);
// Needs the camera and both its rasters: 0 and nothing changed otherwise. The view window
// is left at (1, 1) whatever the ratio.
u32 FrontEndCameraSize(Env& g, Guest<Camera> self, u32 width, u32 height);

}  // namespace qv::game
