#pragma once
// The actor's restart: it ends the actor's effect and either ends the run, on the last
// restart, or respawns the actor at its checkpoint and resets the level's switched nodes;
// and the switch of one child node on (its animation resumed) or off.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

void ActorRestart(Env& g, Guest<ActorRecord> self);
u32 ChildNodeSetActive(Env& g, Guest<ActorRecord> self, u32 id, u32 mode);

}  // namespace qv::game
