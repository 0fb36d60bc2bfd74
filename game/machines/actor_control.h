#pragma once
// The actor's per-frame control step: a frame with a pad command hands it, masked by the
// actor's control-lock bits, to the control routine of the path underfoot; a frame without
// one advances the idle timer, keeps the idle companion on the actor, fires a random idle
// action once and runs the path's idle routine.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// Always 1. A child the level does not have under the actor runs nothing, as one without
// an attribute record.
u32 ActorControlStep(Env& g, Guest<ActorRecord> self);
// The vector at +68..+76 of the body the object's first word names, copied to out.
u32 SimBodyGetVectorThunk(Env& g, u32 out, u32 object);

}  // namespace qv::game
