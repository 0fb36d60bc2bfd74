/*
 * Manages the collision data that hangs from a slot in each world sector. The per-sector functions
 * build, destroy, test or shift one sector's data; the world functions hand them as callbacks to
 * WorldForAllSectors. A callback returns its sector to let the walk go on and 0 to stop it, and
 * passes results back through a small guest-stack block that the world function sets up and
 * releases. A slot holds either 0 or data that the sector owns.
 */
#include "engine/collision/sector_collision.h"

#include "engine/collision/query_records.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

WorldSector SectorAt(const Env& g, u32 sector) {
  return g[Guest<WorldSector>{sector}];
}

// Clears the slot even if it was empty, so no freed address stays behind and a second call does
// nothing more.
void DestroySlot(Env& g, u32 sector) {
  const u32 slot = SectorCollisionSlot(g, sector);
  const u32 data = g.Load<u32>(slot);
  if (data != 0) g.Call(sym::game::CollisionDataDestroy, data);
  g.Store<u32>(slot, 0);
}

// callback is a guest address, and data reaches each call unchanged as its second argument.
u32 WalkWith(Env& g, u32 world, u32 callback, u32 data) {
  return g.Call(sym::game::WorldForAllSectors, world, callback, data);
}

}  // namespace

u32 SectorBuildCollision(Env& g, u32 sector, u32 /*unused*/) {
  const WorldSector s = SectorAt(g, sector);
  const u32 slot = SectorCollisionSlot(g, sector);
  // Old data goes before the checks below, so both the nothing-to-build return and the failure
  // returns leave the slot empty.
  if (g.Load<u32>(slot) != 0) DestroySlot(g, sector);
  const u32 count = s.triangle_count();
  const u32 triangles = s.triangles();
  // Having nothing to build counts as success; 0 is returned only when an allocation or the
  // builder fails.
  if (count == 0 || triangles == 0) return sector;
  // Temporary records of 8 bytes per triangle, so two triangles need 16.
  const u32 bytes = count * 8;
  const u32 records = g.Call(EngineMemory(g).allocate(), bytes);
  if (records == 0) {
    RaiseError(g, kCollisionPlugin, kErrorOutOfMemory, {bytes});
    return 0;
  }
  for (u32 i = 0; i < count; ++i) {
    const u32 from = triangles + kSectorTriangleSize * i;
    const u32 to = records + 8 * i;
    // Takes the three 16-bit vertex indices that follow the first 16-bit word of the sector's
    // triangle, and packs them at the start of the record. The last two bytes of each record are
    // not written.
    g.Store<u16>(to, g.Load<u16>(from + 2));
    g.Store<u16>(to + 2, g.Load<u16>(from + 4));
    g.Store<u16>(to + 4, g.Load<u16>(from + 6));
  }
  const u32 data = g.Call(sym::game::CollisionDataCreate, u32{s.vertex_count()}, u32{s.vertices()},
                          count, records);
  // Freed before the result is tested, so the records are released whether or not the builder
  // succeeded.
  g.Call(EngineMemory(g).free(), records);
  if (data == 0) return 0;
  g.Store<u32>(slot, data);
  return sector;
}

// Destroys whatever the slot holds, without looking at the triangle count as
// SectorDestroyCollisionIfTriangles does.
u32 SectorDestroyCollisionCallback(Env& g, u32 sector, u32 /*data*/) {
  DestroySlot(g, sector);
  return sector;
}

// Counts either run-time data in the slot or a tree stored with the sector.
u32 SectorHasCollision(Env& g, u32 sector) {
  return g.Load<u32>(SectorCollisionSlot(g, sector)) != 0 || SectorAt(g, sector).cell_tree() != 0
             ? 1
             : 0;
}

u32 SectorBuildCollisionCallback(Env& g, u32 sector, u32 context) {
  // Returns before the build, so the slot of a sector without triangles is not even cleared.
  if (SectorAt(g, sector).triangle_count() == 0) return sector;
  if (SectorBuildCollision(g, sector, 0) == 0) {
    // The failure is recorded in the context because the world function reads it from there, not
    // from the walk's result.
    g.Store<u32>(context + 4, 1);
    return 0;
  }
  return sector;
}

u32 SectorDestroyCollisionIfTriangles(Env& g, u32 sector, u32 /*data*/) {
  if (SectorAt(g, sector).triangle_count() != 0) DestroySlot(g, sector);
  return sector;
}

u32 SectorAnyCollisionCallback(Env& g, u32 sector, u32 flag) {
  if (SectorAt(g, sector).triangle_count() != 0) {
    // Combines with OR, so one sector with data is enough and later ones cannot reset it. The walk
    // still visits the rest.
    g.Store<u32>(flag, g.Load<u32>(flag) | SectorHasCollision(g, sector));
  }
  return sector;
}

u32 VisitWithCallbackA(Env& g, u32 world, u32 word) {
  StackLocal context(g, 8);
  g.Store<u32>(context.Address(), word);
  // Must be cleared before the walk, as the callback only ever sets it. On failure the sectors
  // built earlier keep their data.
  g.Store<u32>(context.Address() + 4, 0);
  WalkWith(g, world, sym::game::SectorBuildCollisionCallback.address, context.Address());
  const u32 failed = g.Load<u32>(context.Address() + 4);
  context.Release();
  return failed != 0 ? 0 : world;
}

u32 VisitWithCallbackB(Env& g, u32 world) {
  WalkWith(g, world, sym::game::SectorDestroyCollisionIfTriangles.address, 0);
  return world;
}

u32 VisitWithCallbackC(Env& g, u32 world) {
  StackLocal flag(g, 4);
  // Starts at 0 because the callback ORs into it; with no matching sector the answer stays 0.
  g.Store<u32>(flag.Address(), 0);
  WalkWith(g, world, sym::game::SectorAnyCollisionCallback.address, flag.Address());
  const u32 any = g.Load<u32>(flag.Address());
  flag.Release();
  return any;
}

// Moves only the run-time tree in the slot; a stored tree is not touched. A sector without data
// returns itself, so the walk continues.
u32 SectorCollisionShift(Env& g, u32 sector, u32 vector) {
  const u32 data = g.Load<u32>(SectorCollisionSlot(g, sector));
  if (data != 0) {
    const Guest<CollisionTree> tree = g[Guest<CollisionData>{data}].tree();
    g.Call(sym::game::CollisionTreeTranslate, tree.address, vector);
  }
  return sector;
}

u32 WorldCollisionShift(Env& g, u32 world) {
  const Vec3 offset = g[g[Guest<World>{world}].origin()];
  const f32 zero = CollisionZero(g);
  const f32 x = offset.x(), y = offset.y(), z = offset.z();
  if (x == zero && y == zero && z == zero) return 1;
  StackLocal vector(g, 12);
  // The trees move by minus the offset: with x = 0.5, each bound on the x axis drops by 0.5. The
  // world's offset is not reset here, so a second call shifts the trees again.
  g.Store<f32>(vector.Address(), -x);
  g.Store<f32>(vector.Address() + 4, -y);
  g.Store<f32>(vector.Address() + 8, -z);
  WalkWith(g, world, sym::game::SectorCollisionShift.address, vector.Address());
  vector.Release();
  return 1;
}

namespace {

// Includes the callbacks as well as the world functions, since the walks refer to them by symbol
// address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SectorBuildCollision),
    QV_SYMBOL_ROW(Cdecl, game::SectorDestroyCollisionCallback),
    QV_SYMBOL_ROW(Cdecl, game::SectorHasCollision),
    QV_SYMBOL_ROW(Cdecl, game::SectorBuildCollisionCallback),
    QV_SYMBOL_ROW(Cdecl, game::SectorDestroyCollisionIfTriangles),
    QV_SYMBOL_ROW(Cdecl, game::SectorAnyCollisionCallback),
    QV_SYMBOL_ROW(Cdecl, game::VisitWithCallbackA),
    QV_SYMBOL_ROW(Cdecl, game::VisitWithCallbackB),
    QV_SYMBOL_ROW(Cdecl, game::VisitWithCallbackC),
    QV_SYMBOL_ROW(Cdecl, game::SectorCollisionShift),
    QV_SYMBOL_ROW(Cdecl, game::WorldCollisionShift),
};

}  // namespace
}  // namespace qv::game
