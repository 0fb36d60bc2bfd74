#pragma once
// The lane levels' four lanes: their reset, which hides the rewards, stops the level's sounds,
// deals the mode's points in a random order and gives each lane its ring, and mode 2's step
// of a lane along its ring, which turns back when the actor is close ahead; the lifts that
// slide the lanes' targets between their mode's two heights with the lanes' nodes in step,
// and the placement of an object by handle. An object without a matrix, or a node the level
// lacks, is neither read nor written.

#include "engine/transforms/engine_float.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelResetLanes(Env& g, Guest<LevelRecord> self);
// A ring group without values traps as the console's division does ("divide error").
u32 LaneStepRing(Env& g, Guest<LevelRecord> self, u32 lane);

void LevelUpdateLaneLifts(Env& g, Guest<LevelRecord> self);
void LevelGetHandlePosition(Env& g, Guest<LevelRecord> self, u32 handle, u32 position);
void LevelSetHandlePosition(Env& g, Guest<LevelRecord> self, u32 handle, u32 position);
void LevelCopyHandleMatrixToChild(Env& g, Guest<LevelRecord> self, u32 node_id, u32 handle);

// Whether |a - b| is below the tolerance, the absolute value being the difference when it is
// greater than the image's zero, else its negation.
bool DifferenceBelow(const Env& g, f32 a, f32 b, double tolerance);

}  // namespace qv::game
