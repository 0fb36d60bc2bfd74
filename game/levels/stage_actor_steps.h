#pragma once
// The stage actor's state machine (game/levels/stage_actor.h): the entry steps by animation
// state, the rise out of the floor, the sink back to it and the advance to the start line,
// with the camera sway they move; the active mode's one-time set-up and its handlers by
// animation state; the volleys of five shots; and the drop of the level object that follows the
// actor.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A level without the child whose object the first active frame removes skips the removal.
void StageActorStep(Env& g, Guest<LevelRecord> self);
// A level lacking the new level object's template keeps 0 there and clears no body.
void StageActorRise(Env& g, Guest<LevelRecord> self);
void StageActorAdvance(Env& g, Guest<LevelRecord> self);
void StageActorSink(Env& g, Guest<LevelRecord> self);
void StageActorFireVolley(Env& g, Guest<LevelRecord> self);
void StageActorDropLevelObject(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
