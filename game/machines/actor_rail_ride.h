#pragma once
// The ride along the rails of level 12: the actor carried on a level object along the point
// tables of three children, as far each frame as the frame time gives, switching rails at
// fixed points and starting the fade on the last one.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A missing child, attribute record or point on the way ends the call before anything is
// placed; where the rail does not go on (its end, or a child that is not a rail) the
// frame's movement ends at the point reached.
void RideRail(Env& g, Guest<ActorRecord> self);

}  // namespace qv::game
