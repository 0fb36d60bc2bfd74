#pragma once
// The camera pointed at the centre of a model's or a box's bounds, turned to one of six
// fixed views (from above, four sides, from below), and the part walk's callback that
// measures a model's box.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

// Views 0 to 6; 1 when it ran, 0 without the controller's camera or the model or box.
u32 CameraLookAtModel(Env& g, Guest<CameraController> self, u32 model, u8 view);
u32 CameraLookAtBox(Env& g, Guest<CameraController> self, u32 box, u8 view);
// Merges the part's box into the box; gives the part so that the walk goes on.
u32 BoxAddPartBounds(Env& g, u32 part, u32 box);

}  // namespace qv::game
