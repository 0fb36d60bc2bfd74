#pragma once
// The stage actor, the scripted opponent of one level, whose state is the lane levels'
// record (game/records/level_record.h): its reset to the start of a visit, its frame
// update, the stop of its shots and sound, and the part value of three of its models.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A scene object missing from the level leaves its height as it was.
void StageActorReset(Env& g, Guest<LevelRecord> self);
void StageActorUpdate(Env& g, Guest<LevelRecord> self);
void StageActorStopShots(Env& g, Guest<LevelRecord> self);
void StageActorSetPartFlags(Env& g, Guest<LevelRecord> self, u32 value);

}  // namespace qv::game
