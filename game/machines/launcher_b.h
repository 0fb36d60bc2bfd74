#pragma once
// Launcher B's flight, burst and fragments, carried once by the shuttle controller and once by
// the global manager, with the fragments' hit tests; and what both controllers' launchers
// share: the steering of a launcher's matrix, the trail behind it and the focus record's
// knock-back.

#include "game/machines/manager_records.h"
#include "game/machines/shuttle_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The shuttle controller's launcher B (methods of the controller).
void LauncherBStep(Env& g, Guest<ShuttleController> self);
void LauncherBHoming(Env& g, Guest<ShuttleController> self);
void LauncherBPlaceTrail(Env& g, Guest<ShuttleController> self, u32 flag);
u32 LauncherBFragmentHit(Env& g, Guest<ShuttleController> self, u32 k);

// The global manager's launcher B (methods of the manager).
void ManagerLauncherBStep(Env& g, Guest<GlobalManager> self);
void ManagerLauncherBHoming(Env& g, Guest<GlobalManager> self);
void ManagerLauncherBPlaceTrail(Env& g, Guest<GlobalManager> self, u32 flag);
void ManagerLauncherBFire(Env& g, Guest<GlobalManager> self);
u32 ManagerFragmentHit(Env& g, Guest<GlobalManager> self, u32 k);
// Box P's corners against box Q, or the focus record's box when Q is 0.
u32 ManagerBoxHitsBox(Env& g, Guest<GlobalManager> self, u32 p, u32 q);

// The focus record put back where it stands and made to stagger, unless the game's word
// spares it.
void FocusKnockBack(Env& g);
// The at row of a launcher's matrix turned towards the focus record (straight at it while
// the climb's size is below `straight`), the other rows squared to it and the position moved
// `step` along it and `climb` up; single precision.
void SteerLauncherMatrix(Env& g, u32 matrix, f32 climb, f32 step, f64 straight);
// The trail component moved (flag 1) or put (flag 0) `distance` behind the point against the
// direction; the products in double, each result a float.
void PlaceLauncherTrail(Env& g, u32 trail, u32 point, u32 direction, f64 distance, u32 flag);

}  // namespace qv::game
