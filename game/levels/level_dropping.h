#pragma once
// The lane levels' dropping object: a level object falling along its velocity with the
// frame time until it passes below its floor, its falling look swapped for its landed look
// there, and the actor's touch of the falling object that switches the level to display
// slot 6 and state 6. A level object the level lacks is neither moved nor restarted.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelUpdateDroppingObject(Env& g, Guest<LevelRecord> self);

// The box the actor's touch of a falling thing is tested against, written at `box` (six
// floats): the image's half size about x and z of the point at `at`, from its height up by
// the half size and the box's extra height.
void WriteTouchBox(Env& g, u32 box, u32 at);
// The actor's touch of the box, unless the game mode word spares it: display slot 6, the
// record stamped, state 6.
void ReactToTouch(Env& g, Guest<LevelRecord> self, u32 box);

}  // namespace qv::game
