#pragma once
// The collision queries against a world: a point, segment, sphere, box or model part hands
// the user's callback every world sector it touches, or every world triangle, found per
// sector through its run-time collision tree or else its stored triangle tree.

#include "engine/collision/query_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The world; NULL with {0x11D, 0} recorded for a refused kind (and for a point given to the
// triangle query).
u32 WorldForAllQuerySectors(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback, u32 data);
u32 WorldForAllQueryTriangles(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback,
                              u32 data);
u32 SectorQueryAdaptor(Env& g, u32 sector, u32 triple);
u32 LineTriangleSectorCallback(Env& g, u32 sector, u32 context);
u32 VolumeTriangleSectorCallback(Env& g, u32 sector, u32 context);

// The kind of a query by the sector query's jump table: kind 3 is the sphere, the others
// the case their table word selects (the triangle and model-part queries take the same).
QueryKind QueryKindOf(const Env& g, u32 kind);
// The slopes of the segment S -> E with K0 for the reciprocal of a zero delta.
void StoreLineSlopes(Env& g, Guest<CollisionLineSlopes> slopes, u32 segment);
// Records the refusal of a query kind, {0x11D, 0}.
void RefuseQuery(Env& g);

}  // namespace qv::game
