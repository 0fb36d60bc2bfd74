#pragma once
// Queries and drawing over the point elements of the world's children and over path
// entries: the distance to one point of a child, the nearest sample of a path to a point,
// and the outline of the child the actor stands on.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

f32 ChildPointDistance(Env& g, u32 point, u32 id, u32 index);
u32 NearestPathSample(Env& g, Guest<ActorRecord> self, u32 entry, f32 x, f32 y, f32 z, u32 out_t,
                      u32 out_point);
void DrawStandingChild(Env& g);

}  // namespace qv::game
