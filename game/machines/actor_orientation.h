#pragma once
// The actor's matrix rebuilt from two directions, from the motion record's velocity or
// from a direction of its current child point (an orthogonal frame scaled by 2, optionally
// turned a quarter about its up axis), and the unscaled facing frame recovered from it. All
// act on the actor the motion code serves, whatever ecx holds.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

void OrientActorMatrixFromVectors(Env& g, Guest<ActorMotion> self, u32 at, u32 up, u32 turn);
void GetActorFacingMatrix(Env& g, Guest<ActorMotion> self, u32 out, u32 turn);
void OrientActorToVelocity(Env& g, Guest<ActorMotion> self, u32 velocity, u32 turn);
void OrientActorToPointVector(Env& g, Guest<ActorMotion> self, u32 k);

}  // namespace qv::game
