#pragma once
// The actor's one restart state: the checkpoint that records the child point it stands on,
// its matrix, flags and action with a snapshot of the movable part of its record, and the
// respawn that puts the snapshot back, re-places the actor on the point and turns it the way
// the level's facing table gives; with the save and restore of part of the motion record
// and the reset of the animated children.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

u32 CopyTransformState(Env& g, Guest<ActorRecord> self, u32 index);
u32 SaveMotionState(Env& g, Guest<ActorMotion> self);
u32 RestoreMotionState(Env& g, Guest<ActorMotion> self);
u32 RespawnActorAtCheckpoint(Env& g, Guest<ActorRecord> self);
u32 ResetActiveAnimatedChildren(Env& g, Guest<ActorRecord> self);
// The facing code (0 to 3) of restart point p in the level; kJumpedAway when a table word
// matched no handler and was called instead.
u32 RespawnFacingCode(Env& g, u32 level, u32 p);

}  // namespace qv::game
