#pragma once
// The lane levels' patrol in stage 13: the display walks a step a frame around its mode's
// rectangle, turning at the corners, and starts its moving sound once each time its scaled
// extent enters the sound's window; and the test of the actor against the mode's forbidden
// boxes.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelPatrolStep(Env& g, Guest<LevelRecord> self);
void LevelPatrolTurn(Env& g, Guest<LevelRecord> self, u32 position);
u32 LevelCheckActorBoxes(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
