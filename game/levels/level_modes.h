#pragma once
// The lane levels' mode steps, which the display switch runs by display slot: the launches
// of the five entries, the wait before a drop and the drop toward the actor, the display's
// rise to its mode's height and sink below the previous one, and the mode advance. A level
// object the level's data lacks (0) keeps its 0 in the record and gets no body call.

#include "engine/transforms/engine_float.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The steps toward a point `delta` away, `divisor` a step: the truncated count's low byte into
// `count` (signed), and into `step` the motion of one time unit, delta over the whole count
// (at least 1), so that a shot or a drop reaches its point within the count's frames.
void StepsToward(Env& g, Guest<Vec3> delta, Real divisor, Guest<s8> count, Guest<Vec3> step);

void LevelRunEntriesAndLaunch(Env& g, Guest<LevelRecord> self);
void LevelLaunchEntries(Env& g, Guest<LevelRecord> self, u32 launch);
void LevelStepAfterTimeout(Env& g, Guest<LevelRecord> self);
void LevelStartDrop(Env& g, Guest<LevelRecord> self);
void LevelRiseToModeHeight(Env& g, Guest<LevelRecord> self);
void LevelSinkToPreviousMode(Env& g, Guest<LevelRecord> self);
void LevelCheckModeTwoSlot(Env& g, Guest<LevelRecord> self);
void LevelAdvanceMode(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
