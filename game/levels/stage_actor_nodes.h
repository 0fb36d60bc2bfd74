#pragma once
// The stage actor's slot and node helpers (game/levels/stage_actor.h): the world positions
// of the nodes of level children's models, the player's among them, the slot whose phase
// child the player or a point stands on, a slot's random node, the burst of its two objects
// and sound there, and the move of an object by a vector.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

u32 StageActorFindSlotFor(Env& g, Guest<LevelRecord> self, u32 point, u32 out_id, u32 out_word);
u32 StageActorPlayerSlotPoint(Env& g, Guest<LevelRecord> self, u32 ignored, u32 out);
// A node at or beyond its model's node count gives 0, out untouched.
u32 GetPlayerNodePosition(Env& g, Guest<LevelRecord> self, u32 out);
// A missing child or a node at or beyond its model's node count leaves out untouched.
void GetObjectNodePosition(Env& g, Guest<LevelRecord> self, u32 id, u32 node, u32 out);
void StageActorSlotBurst(Env& g, Guest<LevelRecord> self, u32 s);
// A group count of 0 leaves the slot's node as it was (the draws before it are made).
void StageActorPickSlotNode(Env& g, Guest<LevelRecord> self, u32 s);
// An object without a matrix is not moved.
void StageActorMoveObject(Env& g, Guest<LevelRecord> self, u32 handle, u32 delta);

}  // namespace qv::game
