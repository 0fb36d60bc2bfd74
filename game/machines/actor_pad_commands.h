#pragma once
// The control routine of a path of style 0 or 2: the pad command decoded by a fixed
// priority of control masks into a move handed to the path steps, action 16, or the launch
// that takes a target among the level's nodes and starts the ribbon; with the direction of
// a move and the ribbon's start.

#include "game/records/actor_record.h"
#include "game/records/ribbon.h"
#include "runtime/guest.h"

namespace qv::game {

void ActorPadCommandStep(Env& g, Guest<ActorRecord> self, u32 a);
// Selectors 0 to 3 are flat and camera-relative, not made unit; 4 is the actor's own
// forward direction; a selector above 4, which no caller passes, gives (0, 0, 0).
u32 GetMoveDirection(Env& g, Guest<ActorRecord> self, u32 out, u32 selector);
// Nothing unless the ribbon is idle; raises the caller's start and target.
u32 RibbonStartAt(Env& g, Guest<Ribbon> self, u32 start, u32 direction, u32 target);

}  // namespace qv::game
