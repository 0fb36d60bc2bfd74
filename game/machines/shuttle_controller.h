#pragma once
// The shuttle controller: a body that shuttles along z showing one of three forms and
// carrying a spare object, two stations that arm when the focus record stands at their
// spot and run the 48 movers, launcher A that climbs and homes in on the focus record,
// launcher B's firing, and the hit tests of launcher A's object. Built by its constructor
// and driven through its virtual table. Also the drawable pair's constructor and the group
// controller's pad point test.

#include "game/behaviour/group_records.h"
#include "game/common/exception_frame.h"
#include "game/machines/shuttle_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Life (methods; this is the controller unless named).
u32 ShuttleControllerCtor(Env& g, Guest<ShuttleController> self);
void ShuttleControllerReset(Env& g, Guest<ShuttleController> self);
void ShuttleControllerDtor(Env& g, Guest<ShuttleController> self);
u32 ShuttleControllerDelete(Env& g, Guest<ShuttleController> self, u32 flags);
u32 ShuttleBodyCtor(Env& g, u32 body);
void ShuttleBodyDtor(Env& g, u32 body);
u32 ShuttleStationCtor(Env& g, u32 station);
u32 ShuttleStationDtor(Env& g, u32 station);
u32 ShuttleLauncherACtor(Env& g, u32 launcher);
void ShuttleLauncherADtor(Env& g, u32 launcher);
u32 ShuttleLauncherBCtor(Env& g, u32 launcher);
u32 ShuttleLauncherBDtor(Env& g, u32 launcher);
// The handlers of the construction frames.
void ShuttleControllerCtorCleanup(Env& g, u32 state, u32 self);
inline constexpr auto& ShuttleControllerCtorUnwind =
    ExceptionFrameHandler<ShuttleControllerCtorCleanup>;
void ShuttleBodyCtorCleanup(Env& g, u32 state, u32 body);
inline constexpr auto& ShuttleBodyCtorUnwind = ExceptionFrameHandler<ShuttleBodyCtorCleanup>;
void ShuttleStationCtorCleanup(Env& g, u32 state, u32 station);
inline constexpr auto& ShuttleStationCtorUnwind = ExceptionFrameHandler<ShuttleStationCtorCleanup>;
void ShuttleLauncherACtorCleanup(Env& g, u32 state, u32 launcher);
inline constexpr auto& ShuttleLauncherACtorUnwind =
    ExceptionFrameHandler<ShuttleLauncherACtorCleanup>;
void ShuttleLauncherBCtorCleanup(Env& g, u32 state, u32 launcher);
inline constexpr auto& ShuttleLauncherBCtorUnwind =
    ExceptionFrameHandler<ShuttleLauncherBCtorCleanup>;

// Set-up and update. Without a game context or object table the initialisation does
// nothing, and the update does nothing on a controller it left without a table.
void ShuttleControllerInit(Env& g, Guest<ShuttleController> self);
void ShuttleControllerSetup(Env& g, Guest<ShuttleController> self);
// The child of entry `index` bound to the handle word `out`; a missing child gives 0 and
// leaves the handle -1.
u32 ShuttleBindChild(Env& g, Guest<ShuttleController> self, u32 index, u32 out);
void ShuttleSetupStations(Env& g, Guest<ShuttleController> self);
void ShuttleSetupMovers(Env& g, Guest<ShuttleController> self);
void ShuttleSetupLauncherA(Env& g, Guest<ShuttleController> self);
void ShuttleSetupLauncherB(Env& g, Guest<ShuttleController> self);
void ShuttleControllerUpdate(Env& g, Guest<ShuttleController> self);
void ShuttleUpdateNoop(Env& g, Guest<ShuttleController> self);
// A method of the object: bit 3 of word +524.
void ObjectSetFlag8(Env& g, u32 object, u32 on);

// The body, its forms and the hit tests.
void ShuttleSelectForm(Env& g, Guest<ShuttleController> self, u32 form);
void ShuttleFormStep(Env& g, Guest<ShuttleController> self);
void ShuttleMoveStep(Env& g, Guest<ShuttleController> self);
void ShuttleBounceStep(Env& g, Guest<ShuttleController> self);
u32 HandleClipProgressAbove(Env& g, Guest<ShuttleController> self, u32 handle, f32 threshold);
u32 ShuttleHandleFlag(Env& g, Guest<ShuttleController> self, u32 handle);
// Box P's corners against box Q, or the focus record's box when Q is 0.
u32 BoxHitsBox(Env& g, Guest<ShuttleController> self, u32 p, u32 q);
u32 ShuttleHitTest(Env& g, Guest<ShuttleController> self);
void ShuttleDrawSpare(Env& g, Guest<ShuttleController> self);
u32 ShuttleFormTrigger(Env& g, Guest<ShuttleController> self);

// The stations.
void ShuttleStationsStep(Env& g, Guest<ShuttleController> self);
void ShuttleStationActivate(Env& g, Guest<ShuttleController> self, u32 k);
void ShuttleStationDeactivate(Env& g, Guest<ShuttleController> self, u32 k);
u32 ShuttleStationTimeLimit(Env& g, Guest<ShuttleController> self, u32 k);

// The movers.
void ShuttleMoversStep(Env& g, Guest<ShuttleController> self);
u32 MoverGroupState(Env& g, Guest<ShuttleController> self, u32 group);
f64 MoverGroupFirstHeight(Env& g, Guest<ShuttleController> self, u32 group);
f64 MoverGroupFirstSpeed(Env& g, Guest<ShuttleController> self, u32 group);
f64 MoverGroupMaxZ(Env& g, Guest<ShuttleController> self, u32 group);
f64 MoverGroupMinZ(Env& g, Guest<ShuttleController> self, u32 group);
void MoversStartSingles(Env& g, Guest<ShuttleController> self, u32 k);
void MoversStartPairs(Env& g, Guest<ShuttleController> self, u32 k);
void MoversSendBack(Env& g, Guest<ShuttleController> self, u32 k);
void MoversFreezeFalling(Env& g, Guest<ShuttleController> self, u32 k);
void MoversReset(Env& g, Guest<ShuttleController> self, u32 k);
// out[0 .. count) of 0 .. n-1 mixed by `swaps` exchanges with the first; the identity when
// the block is refused.
void RandomPermutation(Env& g, u32 n, u32 count, u32 swaps, u32 out);

// The launchers.
void LauncherAFire(Env& g, Guest<ShuttleController> self);
void LauncherAStep(Env& g, Guest<ShuttleController> self);
void LauncherASteer(Env& g, Guest<ShuttleController> self, f32 climb);
void LauncherAPlaceTrail(Env& g, Guest<ShuttleController> self, u32 flag);
void LauncherAAimAtFocus(Env& g, Guest<ShuttleController> self);
void LauncherBFire(Env& g, Guest<ShuttleController> self);

// Two arrays of five drawables and a cleared word after them.
u32 InitSpritePair(Env& g, u32 self);
// A method of the group controller: 1 when the point lies strictly within the half side of
// one of its eight pads on x and on z.
u32 SearchPointInCells(Env& g, Guest<GroupController> self, u32 point);

}  // namespace qv::game
