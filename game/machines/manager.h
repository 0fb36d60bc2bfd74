#pragma once
// The global manager: one per level, it binds the level's numbered items, stations and
// variant groups, shows its objects in pairs by a mode word, plays a scripted opening, then
// runs its mode logic, launchers, stations and variants each frame. Also the level-control
// entry points of the panel, switch and manager levels.

#include "game/common/exception_frame.h"
#include "game/machines/manager_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Life (methods; this is the manager unless named).
u32 GlobalManagerCtor(Env& g, Guest<GlobalManager> self);
void GlobalManagerDtor(Env& g, Guest<GlobalManager> self);
u32 GlobalManagerDelete(Env& g, Guest<GlobalManager> self, u32 flags);
void GlobalManagerReset(Env& g, Guest<GlobalManager> self);
u32 ManagerBodyCtor(Env& g, u32 body);
u32 ManagerBodyDtor(Env& g, u32 body);
u32 ManagerStationCtor(Env& g, u32 station);
u32 ManagerStationDtor(Env& g, u32 station);
u32 ManagerLauncherACtor(Env& g, u32 launcher);
u32 ManagerLauncherADtor(Env& g, u32 launcher);
u32 ManagerLauncherBCtor(Env& g, u32 launcher);
u32 ManagerLauncherBDtor(Env& g, u32 launcher);
void GlobalManagerCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& GlobalManagerCtorUnwind = ExceptionFrameHandler<GlobalManagerCtorCleanup>;

// Set-up: nothing without a game context or its object table.
void GlobalManagerSetup(Env& g, Guest<GlobalManager> self);
// The child record of `item`, its handle written to `out` (when not 0) and its object put
// to rest when `reset` is 1; a child the level lacks gives 0 and touches nothing.
u32 GlobalManagerBindItem(Env& g, Guest<GlobalManager> self, u32 item, u32 out, u32 reset);
void GlobalManagerBindBody(Env& g, Guest<GlobalManager> self);
void GlobalManagerBindLauncherA(Env& g, Guest<GlobalManager> self);
void GlobalManagerBindLauncherB(Env& g, Guest<GlobalManager> self);
void GlobalManagerBindStations(Env& g, Guest<GlobalManager> self);
void GlobalManagerBindVariants(Env& g, Guest<GlobalManager> self);

// Update, modes and pairs.
void GlobalManagerUpdate(Env& g, Guest<GlobalManager> self);
void GlobalManagerModeStep(Env& g, Guest<GlobalManager> self);
void GlobalManagerSetMode(Env& g, Guest<GlobalManager> self, u32 mode);
u32 GlobalManagerZoneCode(Env& g, Guest<GlobalManager> self);
u32 GlobalManagerFreeStations(Env& g, Guest<GlobalManager> self);
void GlobalManagerTurnAnchor(Env& g, Guest<GlobalManager> self, u32 direction);
f64 ManagerClipProgress(Env& g, Guest<GlobalManager> self, u32 handle);
u32 ManagerClipProgressAbove(Env& g, Guest<GlobalManager> self, u32 handle, f32 threshold);
u32 ManagerClipProgressBetween(Env& g, Guest<GlobalManager> self, u32 handle, f32 low, f32 high);
u32 GlobalManagerHandleFlag(Env& g, Guest<GlobalManager> self, u32 handle);

// Stations, variants and shown objects.
void ManagerStationsStep(Env& g, Guest<GlobalManager> self);
// Every station closed (state 3, its items out of the world) and item 38 shown.
void GlobalManagerCloseStations(Env& g, Guest<GlobalManager> self);
void GlobalManagerPickVariants(Env& g, Guest<GlobalManager> self, u32 pick);
void GlobalManagerShowObject(Env& g, Guest<GlobalManager> self, u32 handle);
void GlobalManagerShowMarker(Env& g, Guest<GlobalManager> self);

// Launcher A.
void ManagerLauncherAFire(Env& g, Guest<GlobalManager> self);
void ManagerLauncherAStep(Env& g, Guest<GlobalManager> self);
void ManagerLauncherASteer(Env& g, Guest<GlobalManager> self, f32 climb);
void ManagerLauncherAPlaceTrail(Env& g, Guest<GlobalManager> self, u32 flag);
void ManagerLauncherAAimAtFocus(Env& g, Guest<GlobalManager> self);

// Contact: 1 when launcher A, a station, the pair or a variant touched the focus record;
// the decisive contacts close the mode or open a station, with their camera cuts.
u32 GlobalManagerCheckContact(Env& g, Guest<GlobalManager> self);
void GlobalManagerDebugDraw(Env& g, Guest<GlobalManager> self);

// The anchor's patrol, its turns, the restart and the camera follow.
void GlobalManagerSetHeading(Env& g, Guest<GlobalManager> self, u32 mode, u32 direction);
void GlobalManagerPatrol(Env& g, Guest<GlobalManager> self);
void GlobalManagerRestart(Env& g, Guest<GlobalManager> self);
void GlobalManagerFollow(Env& g, Guest<GlobalManager> self);

// The opening; 1 once it has played.
u32 GlobalManagerSequence(Env& g, Guest<GlobalManager> self);

// Points the matrix's at row at the point (the focus record's position for 0) and squares
// its right and up rows to it; a point at the position changes nothing. Stdcall.
void MatrixAimAt(Env& g, u32 matrix, u32 point);

// Level entry points (plain routines on the level's globals).
void FindLevelSwitches(Env& g);
void LevelScriptStart(Env& g);
u32 LevelPanelCtor(Env& g, u32 panel);
void LevelPanelStep(Env& g);
void LevelPanelApplyOptions(Env& g);
void LevelPanelDestroy(Env& g);
void GlobalManagerCreate(Env& g);
void NotifyGlobalManager(Env& g);
void GlobalManagerNoop(Env& g, Guest<GlobalManager> self);
void GlobalManagerNoop2(Env& g, Guest<GlobalManager> self);
void GlobalManagerDestroy(Env& g);
void LevelDepthStep(Env& g);
u32 ReleaseOptionsObjectThunk(Env& g);
inline constexpr auto& LevelScriptStartUnwind = ExceptionFrameHandler<FreeBlock>;
inline constexpr auto& GlobalManagerCreateUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game
