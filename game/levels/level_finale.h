#pragma once
// The lane levels' finale: four level objects spawned at the lanes' rewards glide toward the
// level's target, one glide speed a frame with the steps computed again each frame from the
// distance left, under a camera cut around the actor; once they arrive the display shows
// slot 3. The step count is a signed byte: a distance of 128 steps or more glides at 127
// steps a frame count. A level object the level lacks is neither moved nor started.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelStartFinale(Env& g, Guest<LevelRecord> self);
void LevelUpdateFinaleGlide(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
