#pragma once
// The lane levels' dropping object: a level object falling along its velocity with the
// frame time until it passes below its floor, its falling look swapped for its landed look
// there, and the actor's touch of the falling object that switches the level to display
// slot 6 and state 6. A level object the level lacks is neither moved nor restarted.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelUpdateDroppingObject(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
