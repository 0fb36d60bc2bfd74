#pragma once
// The model-part query: every model part with the collision flag whose world sphere a
// point, segment, sphere, box or model part touches, found through the sectors it is tied
// to and reported once a query through the query stamp.

#include "engine/collision/query_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 WorldForAllQueryModelParts(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback,
                               u32 data);
u32 ModelPartQuerySectorCallback(Env& g, u32 sector, u32 context);
u32 LineModelPartTest(Env& g, u32 part, u32 context);
u32 SphereModelPartTest(Env& g, u32 part, u32 context);
u32 BoxModelPartTest(Env& g, u32 part, u32 context);

}  // namespace qv::game
