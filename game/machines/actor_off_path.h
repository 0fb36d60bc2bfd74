#pragma once
// The actor's control step where the node underfoot is not a point-table path: side steps,
// a turn or the idle action from the pad word, each probing beside or ahead of the actor
// for a path to place it on, with a fallback action when none is found.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A pad word of action 16's mask, or of none of the tested masks, leaves the direction unset
// as the game does: taken as none, no move runs.
void ActorOffPathStep(Env& g, Guest<ActorRecord> self, u32 a);

}  // namespace qv::game
