#pragma once
// The lane levels' target sequence, run first in each frame of a level: the lanes' looks,
// the finale once the four lanes are done, the lifts, mode 2's ring steps, the actor's
// touches accepted in lane order with the reward each shows, and the time limit that blinks
// the open lanes and resets them all.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A target without a box (no object or no model) is not touched.
void LevelUpdateLaneSequence(Env& g, Guest<LevelRecord> self);
u32 LevelMarkLaneMatch(Env& g, Guest<LevelRecord> self, u32 lane);

// Sets the y of the object's matrix position and hands the matrix back; an object without a
// matrix is left alone.
void SetHandleHeight(Env& g, Guest<LevelRecord> self, u32 handle, f32 y);

}  // namespace qv::game
