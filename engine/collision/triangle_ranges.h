#pragma once
// The range callbacks that test a range of a sector's triangles against a query's segment,
// box or sphere and hand every hit to the user's triangle callback: the direct form for
// ranges of the sector's triangle array, the map form for ranges of its collision data's
// map. Each gives 1 after the whole range and 0 as soon as the user's callback stopped.

#include <optional>

#include "engine/collision/query_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 BoxTriangleRangeTest(Env& g, u32 count, u32 first, u32 context);
u32 SphereTriangleRangeTest(Env& g, u32 count, u32 first, u32 context);
u32 LineTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context);
u32 SphereTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context);
u32 BoxTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context);

// The vertices of a sector's triangle.
struct TriangleVertices {
  u32 v0, v1, v2;
};
TriangleVertices SectorTriangleVertices(const Env& g, const WorldSector& sector, u32 index);

// The front-face test of the whole query segment S + t D against a triangle: t, the
// fraction of the segment up to the plane, when it hits.
std::optional<f32> SegmentHitsTriangle(const Env& g, const PointCoords& start,
                                       const PointCoords& delta, const TriangleVertices& v);
// The line query's hit test of one triangle of the current sector, which on a hit fills
// the record and calls the user's callback: false when that callback stopped the query.
bool LineTestTriangle(Env& g, const LineTriangleContext& c, u32 index, u32 record);

}  // namespace qv::game
