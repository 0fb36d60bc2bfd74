#pragma once
// The steps of the game's one shell object (its record, and its progress record's, are in
// game/records/shell.h; its pad manager's in game/records/pad_manager.h), which the event
// handlers call: construct, initialise, update, render, load and unload a level, shut down;
// the shell owns the pad manager, the texture-dictionary table, the current game record and
// the loaded level's scene, and keeps the frame clock the whole game reads.

#include "game/records/pad_manager.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

// Gives the record.
u32 InitSaveRecord(Env& g, Guest<ShellState> self);
u32 ShellConstruct(Env& g, Guest<Shell> self);
void ShellDestruct(Env& g, Guest<Shell> self);
u32 ShellDelete(Env& g, Guest<Shell> self, u32 flags);
u32 ShellDeleteCopy(Env& g, Guest<Shell> self, u32 flags);
u32 ShellInit(Env& g, Guest<Shell> self);
u32 PadManagerConstruct(Env& g, Guest<PadManager> self);
u32 ShellUpdate(Env& g, Guest<Shell> self);
u32 ShellRender(Env& g, Guest<Shell> self);
u32 ShellShutdown(Env& g, Guest<Shell> self);
// 1 when the level's file opened and the level was built, 0 otherwise.
u32 LoadLevel(Env& g, Guest<Shell> self, u32 level);
// 1 when a scene was loaded and is now released, else 0.
u32 UnloadLevel(Env& g, Guest<Shell> self);
u32 PassSceneName(Env& g, Guest<Shell> self);
// A method of the scene: its time and previous time.
u32 SceneSetClock(Env& g, Guest<WorldRoot> scene, u32 now, u32 previous);

}  // namespace qv::game
