/*
 * Finds the model parts a query shape touches by walking sectors, then the parts in each sector,
 * and calls the user for each hit. WorldForAllQueryModelParts picks the part test and the sector
 * walk by the query's kind and puts both shape and callback in one context on the guest stack.
 * That context is passed by address through the sector callback to the part tests. Its sector
 * field also carries the stop signal back up, and a stamp stored in each part keeps a part tied to
 * several sectors from being tested twice.
 */
#include "engine/collision/model_part_queries.h"

#include <array>
#include <cmath>
#include <optional>

#include "engine/collision/sector_walks.h"
#include "engine/collision/world_queries.h"
#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using Coords = std::array<f32, 3>;

Coords PointAt(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}

struct PartSphere {
  Coords centre;
  f32 radius;
};

// The part when it is to be tested: it collides, this query has not tested it yet and it
// is not the part left out. Its stamp is then the query's.
std::optional<PartSphere> TakePart(Env& g, u32 part, const ModelPartQueryContext& c,
                                   bool leave_out) {
  const u32 stamp = g.Load<u32>(QueryStampSlot(g));
  const u32 slot = PartStampSlot(g, part);
  // A part already stamped was tested through an earlier sector. Parts turned away by the two
  // checks below get no stamp and are simply turned away again.
  if (g.Load<u32>(slot) == stamp) return std::nullopt;
  if ((g[Guest<ModelPart>{part}].object_flags() & kPartCollides) == 0) return std::nullopt;
  if (leave_out && part == c.left_out()) return std::nullopt;
  // Stamped before the shape test, so a miss also counts as tested and is not repeated in the next
  // sector.
  g.Store<u32>(slot, stamp);
  const u32 sphere = g.Call(sym::game::ModelPartGetWorldSphere, part);
  return PartSphere{PointAt(g, sphere), g.Load<f32>(sphere + 12)};
}

// The user's callback for a hit: the part to go on, NULL with the sector walk ended.
u32 Report(Env& g, u32 part, const ModelPartQueryContext& c, f32 distance) {
  if (g.Call(QueryHitCallback{c.callback()}, u32{c.query()}, u32{c.sector()}, part, distance,
             u32{c.data()}) != 0) {
    return part;
  }
  // ModelPartQuerySectorCallback returns this field, so zeroing it ends the sector walk, while the
  // 0 returned here ends the walk over the sector's parts.
  c.sector() = 0;
  return 0;
}

ModelPartQueryContext ContextAt(const Env& g, u32 context) {
  return g[Guest<ModelPartQueryContext>{context}];
}

}  // namespace

// Projects the sphere's centre onto the segment: f is its squared distance from the start and t
// its distance along the unit direction. The reported distance is t as a fraction of the length,
// measured to the centre and not to the entry point, so it can be negative or exceed 1. With
// length 10 along x from the origin, centre (12, 1, 0) and radius 3, t = 12 and the report is 1.2.
u32 LineModelPartTest(Env& g, u32 part, u32 context) {
  const ModelPartQueryContext c = ContextAt(g, context);
  const std::optional<PartSphere> p = TakePart(g, part, c, false);
  if (!p) return part;
  const QuerySegmentRecord l = g[Guest<QuerySegmentRecord>{c.shape()}];
  const Coords s = PointAt(g, l.query());
  const Coords dir = PointAt(g, l.direction().address);
  const Coords v{p->centre[0] - s[0], p->centre[1] - s[1], p->centre[2] - s[2]};
  const f32 f = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const f32 t = dir[0] * v[0] + dir[1] * v[1] + dir[2] * v[2];
  const f32 r2 = p->radius * p->radius;
  const f32 zero = CollisionZero(g);
  // A start inside the sphere is a hit whatever the direction; otherwise the centre must lie ahead
  // of the start.
  bool hit = f < r2;
  if (!hit && t > zero) {
    // The squared half chord that the sphere cuts from the line; negative means the line passes it
    // by. In the example, 9 - (145 - 144) = 8.
    const f32 h = r2 - (f - t * t);
    if (!(h < zero)) {
      const f32 beyond = t - l.length();
      // A centre projected short of the end is a hit. Past the end, the end must still lie within
      // the half chord: 12 - 10 = 2, and 4 < 8.
      hit = beyond < zero || beyond * beyond < h;
    }
  }
  if (!hit) return part;
  return Report(g, part, c, t * l.inverse_length());
}

// Serves sphere, point and model-part queries, and alone honours the part left out. The distance
// is that of the centres over the sum of the radii: radii 1 and 2 with centres 1.5 apart give 0.5.
// Spheres that just touch are no hit, which also rules out a division by a zero sum.
u32 SphereModelPartTest(Env& g, u32 part, u32 context) {
  const ModelPartQueryContext c = ContextAt(g, context);
  const std::optional<PartSphere> p = TakePart(g, part, c, true);
  if (!p) return part;
  const Coords centre = PointAt(g, c.shape());
  const f32 radius = g.Load<f32>(c.shape() + 12);
  const Coords d{p->centre[0] - centre[0], p->centre[1] - centre[1], p->centre[2] - centre[2]};
  const f32 d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const f32 sum = radius + p->radius;
  const f32 s2 = sum * sum;
  if (!(d2 < s2)) return part;
  return Report(g, part, c, std::sqrt(d2 / s2));
}

u32 BoxModelPartTest(Env& g, u32 part, u32 context) {
  const ModelPartQueryContext c = ContextAt(g, context);
  const std::optional<PartSphere> p = TakePart(g, part, c, false);
  if (!p) return part;
  // The box keeps its maximum corner first.
  const Coords max = PointAt(g, c.shape());
  const Coords min = PointAt(g, c.shape() + 12);
  const f32 zero = CollisionZero(g);
  f32 d2 = 0.0f;
  for (u32 i = 0; i < 3; ++i) {
    const f32 x = p->centre[i];
    // The gap between the centre and the box on this axis, zero when the centre is within its
    // range. The squares add up to the squared distance to the nearest point of the box.
    const f32 d = x < min[i] ? min[i] - x : (x > max[i] ? x - max[i] : zero);
    d2 = i == 0 ? d * d : d2 + d * d;
  }
  if (!(d2 < p->radius * p->radius)) return part;
  return Report(g, part, c, 0.0f);
}

u32 ModelPartQuerySectorCallback(Env& g, u32 sector, u32 context) {
  const ModelPartQueryContext c = ContextAt(g, context);
  c.sector() = sector;
  g.Call(sym::game::SectorForAllModelParts, sector, u32{c.part_test()}, context);
  // Reads the field again after the walk: still the sector to go on, or 0 if Report stopped the
  // query.
  return c.sector();
}

u32 WorldForAllQueryModelParts(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback,
                               u32 data) {
  // Done before the walks, because the part tests compare world-space spheres.
  g.Call(sym::game::FramesSyncAllDirty);
  const u32 stamp_slot = QueryStampSlot(g);
  // Raising one counter makes the stamps left by the previous query stale without visiting any
  // part.
  g.Store<u32>(stamp_slot, g.Load<u32>(stamp_slot) + 1);
  const QueryKind kind = QueryKindOf(g, g[query].kind());
  if (kind == QueryKind::kRefused) {
    RefuseQuery(g);
    return 0;
  }
  // The context, then a sphere and a box, or the slopes and the segment record.
  constexpr u32 kFirstAt = ModelPartQueryContext::kSize;
  // The context takes 28 bytes, so the two 24-byte slots start at 28 and 52 and the frame is 76
  // bytes.
  constexpr u32 kSecondAt = kFirstAt + 24;
  StackLocal frame(g, kSecondAt + 24);
  const u32 context = frame.Address();
  const u32 first = context + kFirstAt, second = context + kSecondAt;
  const ModelPartQueryContext c = ContextAt(g, context);
  c.query() = query.address;
  c.callback() = callback;
  c.data() = data;
  c.left_out() = 0;
  // These defaults fit a sphere query as it stands; the other kinds replace what differs.
  c.shape() = query.address;
  c.part_test() = sym::game::SphereModelPartTest.address;
  const u32 sector_callback = sym::game::ModelPartQuerySectorCallback.address;
  switch (kind) {
    case QueryKind::kPoint:
      // The point becomes a sphere of radius 0 for the part test and a box with equal corners for
      // the sector walk.
      CopyGuest(g, first, query.address, 12);
      g.Store<f32>(first + 12, 0.0f);
      CopyGuest(g, second, query.address, 12);
      CopyGuest(g, second + 12, query.address, 12);
      c.shape() = first;
      WorldForAllBoxSectors(g, {second}, world, sector_callback, context);
      break;
    case QueryKind::kSegment: {
      // The slopes serve the sector walk, and the record in the second slot serves
      // LineModelPartTest.
      StoreLineSlopes(g, {first}, query.address);
      const QuerySegmentRecord l = g[Guest<QuerySegmentRecord>{second}];
      const Coords s = PointAt(g, query.address), e = PointAt(g, query.address + 12);
      const Coords d{e[0] - s[0], e[1] - s[1], e[2] - s[2]};
      const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      l.query() = query.address;
      const Vec3 dir = g[l.direction()];
      dir.x() = d[0] / length;
      dir.y() = d[1] / length;
      dir.z() = d[2] / length;
      l.length() = length;
      l.inverse_length() = 1.0f / length;
      c.part_test() = sym::game::LineModelPartTest.address;
      c.shape() = second;
      WorldForAllLineSectors(g, {query.address}, world, {first}, sector_callback, context, 0);
      break;
    }
    case QueryKind::kSphere:
      WorldForAllSphereSectors(g, world, {query.address}, sector_callback, context);
      break;
    case QueryKind::kBox:
      c.part_test() = sym::game::BoxModelPartTest.address;
      WorldForAllBoxSectors(g, {query.address}, world, sector_callback, context);
      break;
    // Only the model-part kind gets here, since refused queries have returned. The part's own
    // sphere is the shape, the part itself is left out, and only the sectors it is tied to are
    // walked.
    default: {
      const u32 part = g[query].part();
      CopyGuest(g, first, g.Call(sym::game::ModelPartGetWorldSphere, part), Sphere::kSize);
      c.shape() = first;
      c.left_out() = part;
      g.Call(sym::game::ModelPartForAllSectors, part, sector_callback, context);
      break;
    }
  }
  // Released only after the walks, whose callbacks read the context and shapes by address.
  frame.Release();
  // A query stopped by the user's callback also returns the world; 0 means only that it was
  // refused.
  return world;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllQueryModelParts),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartQuerySectorCallback),
    QV_SYMBOL_ROW(Cdecl, game::LineModelPartTest),
    QV_SYMBOL_ROW(Cdecl, game::SphereModelPartTest),
    QV_SYMBOL_ROW(Cdecl, game::BoxModelPartTest),
};

}  // namespace
}  // namespace qv::game
