#pragma once
// The lane levels' camera sequence, one step a frame through the image's jump table: the
// camera framed on a scene while the sequence's object pauses, the wait for the object's
// flag or two seconds, the camera framed again for level state 4, and the wait for the actor
// on the selector's point that moves the level to state 2; and the closeness of two points.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelUpdateCameraSequence(Env& g, Guest<LevelRecord> self);
u32 PointsWithinTolerance(Env& g, u32 a, u32 b);

}  // namespace qv::game
