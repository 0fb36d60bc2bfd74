/*
 * Runs a caller's callback over the sectors or the triangles of a world that a collision query
 * reaches. Both entry points classify the query, build a callback triple in a guest stack frame
 * and choose a walk by kind. Sector walks come back through an adaptor; triangle walks come back
 * through a sector callback, which searches the sector's stored collision tree or, without one,
 * the sector itself. The triple and contexts live in that frame, so their addresses hold only
 * until it is released.
 */
#include "engine/collision/world_queries.h"

#include "engine/collision/sector_walks.h"
#include "engine/collision/stored_tree_walks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Writes into memory the caller has reserved and returns the same address for convenience.
u32 FillTriple(Env& g, u32 at, u32 query, u32 callback, u32 data) {
  const CollisionUserCallbackTriple t = g[Guest<CollisionUserCallbackTriple>{at}];
  t.query() = query;
  t.callback() = callback;
  t.data() = data;
  return at;
}

// {max = point, min = point}.
void StorePointBox(Env& g, u32 box, u32 point) {
  CopyGuest(g, box, point, 12);
  CopyGuest(g, box + 12, point, 12);
}

// The bounding box of the sphere.
void StoreSphereBox(Env& g, u32 box, u32 sphere) {
  const f32 r = g.Load<f32>(sphere + 12);
  for (u32 i = 0; i < 3; ++i) {
    const f32 c = g.Load<f32>(sphere + 4 * i);
    // The maximum corner comes first, the minimum 12 bytes later: centre 3 and radius 2 give 5 and
    // 1.
    g.Store<f32>(box + 4 * i, c + r);
    g.Store<f32>(box + 12 + 4 * i, c - r);
  }
}

}  // namespace

// Kind 3 is a sphere without consulting the image. The other kinds from 1 to 5 select a word of
// the image's table, and that word, not the number, decides the result. The range check must come
// before the load, since kind - 1 is the index; an unknown word is refused.
QueryKind QueryKindOf(const Env& g, u32 kind) {
  if (kind == 3) return QueryKind::kSphere;
  if (kind < 1 || kind > 5) return QueryKind::kRefused;
  const u32 word = g.Load<u32>(kSectorQueryKindTable + 4 * (kind - 1));
  if (word == kSectorQueryPointCase) return QueryKind::kPoint;
  if (word == kSectorQuerySegmentCase) return QueryKind::kSegment;
  if (word == kSectorQuerySphereCase) return QueryKind::kSphere;
  if (word == kSectorQueryBoxCase) return QueryKind::kBox;
  if (word == kSectorQueryPartCase) return QueryKind::kModelPart;
  return QueryKind::kRefused;
}

void StoreLineSlopes(Env& g, Guest<CollisionLineSlopes> slopes, u32 segment) {
  const f32 zero = CollisionZero(g), one = CollisionOne(g);
  f32 d[3];
  f32 inverse[3];
  for (u32 i = 0; i < 3; ++i) {
    d[i] = g.Load<f32>(segment + 12 + 4 * i) - g.Load<f32>(segment + 4 * i);
    // A flat axis gets an inverse of zero in place of a division by zero, so its slopes become 0.
    // From (0, 0, 0) to (2, 4, 0) the inverses are 0.5, 0.25 and 0, giving dy_dx = 2, dx_dy = 0.5
    // and dz_dx = dx_dz = 0.
    inverse[i] = d[i] == zero ? zero : one / d[i];
  }
  const CollisionLineSlopes k = g[slopes];
  k.dy_dx() = d[1] * inverse[0];
  k.dz_dx() = d[2] * inverse[0];
  k.dx_dy() = d[0] * inverse[1];
  k.dz_dy() = d[2] * inverse[1];
  k.dx_dz() = d[0] * inverse[2];
  k.dy_dz() = d[1] * inverse[2];
}

void RefuseQuery(Env& g) {
  RaiseError(g, kCollisionPlugin, 0);
}

// The walks call back with a sector and one data word, which here is the triple. This unpacks it
// into the user's argument order of query, sector, data and passes the user's result back to the
// walk unchanged.
u32 SectorQueryAdaptor(Env& g, u32 sector, u32 triple) {
  const CollisionUserCallbackTriple t = g[Guest<CollisionUserCallbackTriple>{triple}];
  return g.Call(QuerySectorCallback{t.callback()}, u32{t.query()}, sector, u32{t.data()});
}

u32 WorldForAllQuerySectors(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback,
                            u32 data) {
  const QueryKind kind = QueryKindOf(g, g[query].kind());
  if (kind == QueryKind::kRefused) {
    RefuseQuery(g);
    return 0;
  }
  // The triple, then room for a point's box or a segment's slopes.
  StackLocal frame(g, CollisionUserCallbackTriple::kSize + 24);
  const u32 triple = FillTriple(g, frame.Address(), query.address, callback, data);
  const u32 scratch = triple + CollisionUserCallbackTriple::kSize;
  const u32 adaptor = sym::game::SectorQueryAdaptor.address;
  switch (kind) {
    case QueryKind::kPoint:
      // A box of zero size lets the box walk serve a point as well.
      StorePointBox(g, scratch, query.address);
      WorldForAllBoxSectors(g, {scratch}, world, adaptor, triple);
      break;
    case QueryKind::kSegment:
      StoreLineSlopes(g, {scratch}, query.address);
      WorldForAllLineSectors(g, {query.address}, world, {scratch}, adaptor, triple, 0);
      break;
    case QueryKind::kSphere:
      WorldForAllSphereSectors(g, world, {query.address}, adaptor, triple);
      break;
    case QueryKind::kBox:
      WorldForAllBoxSectors(g, {query.address}, world, adaptor, triple);
      break;
    // Only a model part gets here, as refused kinds have returned already. Its sectors come from
    // the part, so the world serves just as the return value.
    default:
      g.Call(sym::game::ModelPartForAllSectors, u32{g[query].part()}, adaptor, triple);
      break;
  }
  frame.Release();
  return world;
}

u32 WorldForAllQueryTriangles(Env& g, u32 world, Guest<CollisionQuery> query, u32 callback,
                              u32 data) {
  const QueryKind kind = QueryKindOf(g, g[query].kind());
  // Point queries are refused here, though WorldForAllQuerySectors accepts them.
  if (kind == QueryKind::kRefused || kind == QueryKind::kPoint) {
    RefuseQuery(g);
    return 0;
  }
  // The triple, the context, the sphere info and a model part's sphere.
  constexpr u32 kContextAt = CollisionUserCallbackTriple::kSize;
  constexpr u32 kInfoAt = kContextAt + LineTriangleContext::kSize;
  constexpr u32 kSphereAt = kInfoAt + SphereInfo::kSize;
  StackLocal frame(g, kSphereAt + Sphere::kSize);
  const u32 triple = FillTriple(g, frame.Address(), query.address, callback, data);
  const u32 context = frame.Address() + kContextAt;
  if (kind == QueryKind::kSegment) {
    const LineTriangleContext c = g[Guest<LineTriangleContext>{context}];
    StoreLineSlopes(g, c.slopes(), query.address);
    c.query() = query.address;
    const Vec3 d = g[c.delta()];
    d.x() = g.Load<f32>(query.address + 12) - g.Load<f32>(query.address);
    d.y() = g.Load<f32>(query.address + 16) - g.Load<f32>(query.address + 4);
    d.z() = g.Load<f32>(query.address + 20) - g.Load<f32>(query.address + 8);
    c.triple() = triple;
    WorldForAllLineSectors(g, {query.address}, world, c.slopes(),
                           sym::game::LineTriangleSectorCallback.address, context,
                           c.clipped().address);
    frame.Release();
    return world;
  }
  // Shares the offset of the line context, for which the frame reserves
  // LineTriangleContext::kSize. This context must not outgrow that, or it would run into the
  // sphere info behind it.
  const VolumeTriangleContext c = g[Guest<VolumeTriangleContext>{context}];
  c.triple() = triple;
  // Stays 0 for a box query; spheres and model parts set it below.
  c.sphere_info() = 0;
  u32 sphere = query.address;
  if (kind == QueryKind::kModelPart) {
    sphere = frame.Address() + kSphereAt;
    // The part's world sphere is copied into the frame, so the walk reads this copy and not the
    // memory the call returned.
    CopyGuest(g, sphere, g.Call(sym::game::ModelPartGetWorldSphere, u32{g[query].part()}),
              Sphere::kSize);
  }
  if (kind == QueryKind::kBox) {
    CopyGuest(g, c.box().address, query.address, Box::kSize);
    c.map_callback() = sym::game::BoxTriangleMapRangeTest.address;
    c.direct_callback() = sym::game::BoxTriangleRangeTest.address;
  } else {
    // Sectors and tree leaves are searched with the sphere's bounding box, which also covers
    // corners outside the sphere. The sphere range tests chosen here receive the finer data
    // through sphere_info.
    StoreSphereBox(g, c.box().address, sphere);
    c.map_callback() = sym::game::SphereTriangleMapRangeTest.address;
    c.direct_callback() = sym::game::SphereTriangleRangeTest.address;
    const SphereInfo info = g[Guest<SphereInfo>{frame.Address() + kInfoAt}];
    info.sphere() = sphere;
    info.inverse_radius() = CollisionOne(g) / g.Load<f32>(sphere + 12);
    c.sphere_info() = info.Address();
  }
  const u32 sector_callback = sym::game::VolumeTriangleSectorCallback.address;
  if (kind == QueryKind::kModelPart) {
    g.Call(sym::game::ModelPartForAllSectors, u32{g[query].part()}, sector_callback, context);
  } else {
    WorldForAllBoxSectors(g, c.box(), world, sector_callback, context);
  }
  frame.Release();
  return world;
}

u32 LineTriangleSectorCallback(Env& g, u32 sector, u32 context) {
  const LineTriangleContext c = g[Guest<LineTriangleContext>{context}];
  // The walks below pass on the context, so the current sector has to be recorded in it before
  // they start.
  c.sector() = sector;
  const u32 data = g.Load<u32>(SectorCollisionSlot(g, sector));
  if (data == 0) return SectorTreeForAllLineTriangles(g, {context}, sector);
  const Guest<CollisionTree> tree = g[Guest<CollisionData>{data}].tree();
  // The clipped segment is not written here; its address is the one WorldForAllLineSectors was
  // given. A nonzero result from the tree becomes the sector, and zero is returned as it is.
  return g.Call(sym::game::CollisionTreeForLineLeaves, tree.address, c.clipped().address,
                c.slopes().address, sym::game::LineTriangleMapRangeTest.address, context) != 0
             ? sector
             : 0;
}

u32 VolumeTriangleSectorCallback(Env& g, u32 sector, u32 context) {
  const VolumeTriangleContext c = g[Guest<VolumeTriangleContext>{context}];
  c.sector() = sector;
  const u32 data = g.Load<u32>(SectorCollisionSlot(g, sector));
  if (data == 0) return SectorTreeForAllBoxRanges(g, {context}, sector);
  const Guest<CollisionTree> tree = g[Guest<CollisionData>{data}].tree();
  // The leaf callback comes from the context, so this one function serves boxes, spheres and model
  // parts alike.
  return g.Call(sym::game::CollisionTreeForBoxLeaves, tree.address, c.box().address,
                u32{c.map_callback()}, context) != 0
             ? sector
             : 0;
}

namespace {

// The last three are handed to the walks above by address as callbacks, so they are listed with
// the two entry points.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllQuerySectors),
    QV_SYMBOL_ROW(Cdecl, game::WorldForAllQueryTriangles),
    QV_SYMBOL_ROW(Cdecl, game::SectorQueryAdaptor),
    QV_SYMBOL_ROW(Cdecl, game::LineTriangleSectorCallback),
    QV_SYMBOL_ROW(Cdecl, game::VolumeTriangleSectorCallback),
};

}  // namespace
}  // namespace qv::game
