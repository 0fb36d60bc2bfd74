#pragma once
// The lane levels' four lanes: their reset, which hides the rewards, stops the level's sounds,
// deals the mode's points in a random order and gives each lane its ring, and mode 2's step
// of a lane along its ring, which turns back when the actor is close ahead.

#include "engine/transforms/engine_float.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelResetLanes(Env& g, Guest<LevelRecord> self);
// A ring group without values traps as the console's division does ("divide error").
u32 LaneStepRing(Env& g, Guest<LevelRecord> self, u32 lane);

// Whether |a - b| is below the tolerance, the absolute value being the difference when it is
// greater than the image's zero, else its negation.
bool DifferenceBelow(const Env& g, f32 a, f32 b, double tolerance);

}  // namespace qv::game
