#pragma once
// The fixed series of handle commands that makes an object of the lane levels ready to be
// seen and played, the handle command that restarts an object's animation, and the touch
// test of two boxes through the twelve triangles of the first one's surface.

#include "game/objects/object_records.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelArmHandleObject(Env& g, Guest<LevelRecord> self, u32 handle, f32 value, u32 attach,
                          u32 stop, u32 key);
void HandleRestartAnimation(Env& g, Guest<ObjectTable> self, u32 handle);
// Box 1 gives the triangles, box 2 is handed whole to the triangle test; a null box is
// reported through the C runtime's assertion.
u32 BoxSurfaceHitsBox(Env& g, u32 box1, u32 box2);

}  // namespace qv::game
