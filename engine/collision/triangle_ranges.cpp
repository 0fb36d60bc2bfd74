/*
 * Tests triangles of a sector against a segment, a box or a sphere and reports hits to the user's
 * callback. An index, taken directly or looked up in the map, becomes three vertex addresses;
 * after a hit the normal and then the rest of a record on the guest stack are filled in, and the
 * callback gets that record. The volume forms share VolumeRange, and the segment forms share
 * LineTestTriangle, which the stored tree walk also calls. One record serves a whole range, so its
 * contents last only until the next hit.
 */
#include "engine/collision/triangle_ranges.h"

#include <cmath>

#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

PointCoords PointAt(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}

PointCoords Sub(const PointCoords& a, const PointCoords& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
PointCoords Cross(const PointCoords& a, const PointCoords& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
f32 Dot(const PointCoords& a, const PointCoords& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void StorePoint(Env& g, u32 at, const PointCoords& p) {
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(at + 4 * i, p[i]);
}

// normalise(e1 x e2), with no guard for a triangle of zero area.
void StoreUnitNormal(Env& g, u32 at, const TriangleVertices& v) {
  const PointCoords v0 = PointAt(g, v.v0);
  // The order of the vertices sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), the side
  // from which they run anticlockwise.
  const PointCoords n = Cross(Sub(PointAt(g, v.v1), v0), Sub(PointAt(g, v.v2), v0));
  const f32 scale = 1.0f / std::sqrt(Dot(n, n));
  StorePoint(g, at, {n[0] * scale, n[1] * scale, n[2] * scale});
}

// Leaves the normal at the start of the record alone: StoreUnitNormal or the sphere test must
// write it before the record is reported. The point is a copy of the first vertex, while v0 to v2
// are guest addresses.
void FillRecord(Env& g, u32 record, u32 index, const TriangleVertices& v) {
  const CollisionTriangle t = g[Guest<CollisionTriangle>{record}];
  CopyGuest(g, t.point().address, v.v0, 12);
  t.index() = static_cast<s32>(index);
  t.v0() = v.v0;
  t.v1() = v.v1;
  t.v2() = v.v2;
}

bool Report(Env& g, u32 triple, u32 sector, u32 record, f32 distance) {
  const CollisionUserCallbackTriple t = g[Guest<CollisionUserCallbackTriple>{triple}];
  return g.Call(QueryHitCallback{t.callback()}, u32{t.query()}, sector, record, distance,
                u32{t.data()}) != 0;
}

enum class Form { kDirect, kMap };
enum class Shape { kBox, kSphere };

// A sector's triangle index for entry `i` of a range.
u32 TriangleIndex(const Env& g, Form form, u32 sector, u32 i) {
  if (form == Form::kDirect) return i;
  const u32 data = g.Load<u32>(SectorCollisionSlot(g, sector));
  const u32 map = g[Guest<CollisionData>{data}].map();
  // Map entries are 16 bits wide and hold triangle indices, so the user gets the sector's own
  // index and not the place in the map.
  return g.Load<u16>(map + 2 * i);
}

// The common loop of the four volume callbacks. A miss goes on to the next triangle, and an empty
// range gives 1 without any call to the user.
u32 VolumeRange(Env& g, Form form, Shape shape, u32 count, u32 first, u32 context) {
  const VolumeTriangleContext c = g[Guest<VolumeTriangleContext>{context}];
  const u32 sector = c.sector();
  const WorldSector s = g[Guest<WorldSector>{sector}];
  // The four bytes after the record receive the sphere test's distance.
  StackLocal frame(g, CollisionTriangle::kSize + 4);
  const u32 record = frame.Address();
  const u32 distance_out = record + CollisionTriangle::kSize;
  u32 result = 1;
  for (u32 i = 0; i < count; ++i) {
    const u32 index = TriangleIndex(g, form, sector, first + i);
    const TriangleVertices v = SectorTriangleVertices(g, s, index);
    f32 distance = 0.0f;
    if (shape == Shape::kBox) {
      if (g.Call(sym::game::TriangleBoxTest, c.box().address, v.v0, v.v1, v.v2) == 0) continue;
      // The box test answers only yes or no, so the normal is worked out here and the distance
      // stays 0.
      StoreUnitNormal(g, record, v);
    } else {
      const SphereInfo info = g[Guest<SphereInfo>{c.sphere_info()}];
      if (g.Call(sym::game::SphereTriangleTest, u32{info.sphere()}, v.v0, v.v1, v.v2, record,
                 distance_out) == 0) {
        continue;
      }
      // Scales the distance to a fraction of the radius: 1 from a sphere of radius 2 gives 1 * 0.5
      // = 0.5.
      distance = g.Load<f32>(distance_out) * info.inverse_radius();
    }
    FillRecord(g, record, index, v);
    if (!Report(g, c.triple(), sector, record, distance)) {
      result = 0;
      break;
    }
  }
  frame.Release();
  return result;
}

}  // namespace

// Gives guest addresses and not coordinates. The three 16-bit vertex numbers stand at offsets 2, 4
// and 6 of the triangle.
TriangleVertices SectorTriangleVertices(const Env& g, const WorldSector& sector, u32 index) {
  const u32 at = sector.triangles() + kSectorTriangleSize * index;
  const u32 vertices = sector.vertices();
  return {vertices + kSectorVertexSize * g.Load<u16>(at + 2),
          vertices + kSectorVertexSize * g.Load<u16>(at + 4),
          vertices + kSectorVertexSize * g.Load<u16>(at + 6)};
}

// The Möller-Trumbore test with the division put off to the end: u, w and along are compared while
// still multiplied by det. For (0,0,0), (1,0,0), (0,1,0), a start of (0.25, 0.25, 1) and a delta
// of (0, 0, -2), det is 2, u and w are 0.5 and along is 1, so the result is 0.5.
std::optional<f32> SegmentHitsTriangle(const Env& g, const PointCoords& start,
                                       const PointCoords& delta, const TriangleVertices& v) {
  const PointCoords v0 = PointAt(g, v.v0);
  const PointCoords e1 = Sub(PointAt(g, v.v1), v0);
  const PointCoords e2 = Sub(PointAt(g, v.v2), v0);
  const PointCoords p = Cross(delta, e2);
  const f32 det = Dot(e1, p);
  // A segment from the back has a negative det and one parallel to the plane has 0. Written as a
  // negated comparison, this and the tests below also turn away NaN.
  if (!(det > g.Load<f32>(kSegmentDeterminantMin))) return std::nullopt;
  // Scaling the margin by det keeps it the same fraction for triangles of any size; a negative
  // margin would widen the accepted range at both ends.
  const f32 lo = g.Load<f32>(kSegmentMargin) * det;
  const f32 hi = det - lo;
  const PointCoords t = Sub(start, v0);
  const f32 u = Dot(t, p);
  if (!(lo <= u && u <= hi)) return std::nullopt;
  const PointCoords q = Cross(t, e1);
  const f32 w = Dot(delta, q);
  // The sum is the test against the edge from v1 to v2, and together with u's lower bound it also
  // limits w from above.
  if (!(w >= lo && u + w <= hi)) return std::nullopt;
  const f32 along = Dot(e2, q);
  // Keeps the hit between the segment's ends: a segment that ends on the plane has along equal to
  // det and gives 1.
  if (!(lo <= along && along <= hi)) return std::nullopt;
  return along / det;
}

bool LineTestTriangle(Env& g, const LineTriangleContext& c, u32 index, u32 record) {
  const u32 sector = c.sector();
  const WorldSector s = g[Guest<WorldSector>{sector}];
  const TriangleVertices v = SectorTriangleVertices(g, s, index);
  const std::optional<f32> hit =
      SegmentHitsTriangle(g, PointAt(g, c.query()), PointAt(g, c.delta().address), v);
  // A miss gives true, because false is kept for a callback that wants the query to stop.
  if (!hit) return true;
  StoreUnitNormal(g, record, v);
  FillRecord(g, record, index, v);
  return Report(g, c.triple(), sector, record, *hit);
}

u32 BoxTriangleRangeTest(Env& g, u32 count, u32 first, u32 context) {
  return VolumeRange(g, Form::kDirect, Shape::kBox, count, first, context);
}
u32 SphereTriangleRangeTest(Env& g, u32 count, u32 first, u32 context) {
  return VolumeRange(g, Form::kDirect, Shape::kSphere, count, first, context);
}
u32 SphereTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context) {
  return VolumeRange(g, Form::kMap, Shape::kSphere, count, first, context);
}
u32 BoxTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context) {
  return VolumeRange(g, Form::kMap, Shape::kBox, count, first, context);
}

// Walks the map itself and not through VolumeRange, since its context is a line context with a
// different layout.
u32 LineTriangleMapRangeTest(Env& g, u32 count, u32 first, u32 context) {
  const LineTriangleContext c = g[Guest<LineTriangleContext>{context}];
  StackLocal record(g, CollisionTriangle::kSize);
  u32 result = 1;
  for (u32 i = 0; i < count; ++i) {
    if (!LineTestTriangle(g, c, TriangleIndex(g, Form::kMap, c.sector(), first + i),
                          record.Address())) {
      result = 0;
      break;
    }
  }
  record.Release();
  return result;
}

namespace {

// Registers the five range callbacks as cdecl functions, so that a context's callback field can be
// called with count, first and context.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BoxTriangleRangeTest),
    QV_SYMBOL_ROW(Cdecl, game::SphereTriangleRangeTest),
    QV_SYMBOL_ROW(Cdecl, game::LineTriangleMapRangeTest),
    QV_SYMBOL_ROW(Cdecl, game::SphereTriangleMapRangeTest),
    QV_SYMBOL_ROW(Cdecl, game::BoxTriangleMapRangeTest),
};

}  // namespace
}  // namespace qv::game
