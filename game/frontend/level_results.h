#pragma once
// The level results screen shown when a level is finished: its start, which ends the level
// and opens the next, the best times it keeps three to a level, its input, slide and fade,
// and its drawing; and the second map from a level number to its value.
// A level value outside 1 to 30 writes no row and no flag of the best times.

#include "game/frontend/screen_constructors.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// 0 gives 0, 1 to 30 themselves, above 30 127.
u8 MapCodeToValueAlt(Env& g, u8 code);
// `mode` 1 asks for the next screen at once; 0 builds the results display.
void StartLevelResults(Env& g, Guest<LevelResultsScreen> self, s32 mode);
// Any button from 2000 ms on takes the player on.
void UpdateLevelResults(Env& g, Guest<LevelResultsScreen> self);
// Records the time among the level's best (in world-select mode), then slides in and fades
// in the title.
void RecordBestTime(Env& g, Guest<LevelResultsScreen> self);
void DrawLevelResults(Env& g, Guest<LevelResultsScreen> self);
// Gives this. A name with no terminator in its field is copied as its first 10 bytes and a 0.
u32 CopyBestTimeRecord(Env& g, Guest<ShellStateEntry> self, Guest<ShellStateEntry> source);

}  // namespace qv::game
