#pragma once
// Small routines that turn a matrix toward a point, face the lane levels' display toward
// the actor, and turn the actor toward its move direction once after each level start.
// A point index past its node's point list turns no actor, and a level object the level lacks
// gets no body or transform call.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

void MatrixAlignUpBetween(Env& g, u32 a, u32 b, u32 matrix);
void MatrixFaceTowardXZ(Env& g, u32 a, u32 b, u32 matrix);
void MatrixFaceActorScaled(Env& g, Guest<LevelRecord> self, u32 matrix);
void ActorFaceMoveDirection(Env& g);

}  // namespace qv::game
