#pragma once
// The lane levels' mode steps, which the display switch runs by display slot: the launches
// of the five entries, the wait before a drop and the drop toward the actor, the display's
// rise to its mode's height and sink below the previous one, and the mode advance. A level
// object the level's data lacks (0) keeps its 0 in the record and gets no body call.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void LevelRunEntriesAndLaunch(Env& g, Guest<LevelRecord> self);
void LevelLaunchEntries(Env& g, Guest<LevelRecord> self, u32 launch);
void LevelStepAfterTimeout(Env& g, Guest<LevelRecord> self);
void LevelStartDrop(Env& g, Guest<LevelRecord> self);
void LevelRiseToModeHeight(Env& g, Guest<LevelRecord> self);
void LevelSinkToPreviousMode(Env& g, Guest<LevelRecord> self);
void LevelCheckModeTwoSlot(Env& g, Guest<LevelRecord> self);
void LevelAdvanceMode(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game
