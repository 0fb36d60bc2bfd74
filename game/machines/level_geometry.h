#pragma once
// What the actor logic asks of the level's geometry: the quad of a point array under a
// point seen from above, whether a matrix's position lies in a box, whether the straight
// way to a target is blocked by an obstacle child, and an integer's absolute value.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

u32 FindQuadUnderPoint(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, u32 array, u32 count,
                       u32 matrix);
u32 PointInBox1390E(Env& g, u32 box, u32 matrix);
u32 ActorPathBlocked(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z);
s32 AbsInt(Env& g, s32 value);

}  // namespace qv::game
