#pragma once
// Worlds: the static scene as a box split by a tree of plane sectors into world sectors
// that carry geometry, per-material meshes and ties; created, destroyed, walked and drawn
// sector by sector through the current camera's visible sectors.

#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

inline World WorldAt(const Env& g, u32 world) {
  return g[Guest<World>{world}];
}
inline WorldSector SectorAt(const Env& g, u32 sector) {
  return g[Guest<WorldSector>{sector}];
}
inline PlaneSector PlaneAt(const Env& g, u32 plane) {
  return g[Guest<PlaneSector>{plane}];
}

// (object, data) -> the object, or NULL to stop the walk.
using WorldWalkFn = GuestFn<u32(u32, u32)>;

// Calls visit(sector) for every world sector, depth first and left before right, until it
// gives false. The pending right children are held kSectorStackDepth deep; a subtree that
// finds the stack full is not walked.
template <typename Visit>
void ForEachWorldSector(const Env& g, u32 root, Visit visit) {
  u32 stack[kSectorStackDepth];
  u32 depth = 0;
  u32 node = root;
  while (node != 0) {
    if (!IsWorldSector(g, node)) {
      const PlaneSector p = PlaneAt(g, node);
      if (depth < kSectorStackDepth) stack[depth++] = p.right();
      node = p.left();
      continue;
    }
    if (!visit(node)) return;
    if (depth == 0) return;
    node = stack[--depth];
  }
}

u32 WorldCreate(Env& g, Guest<Box> box);
u32 WorldDestroy(Env& g, u32 world);
u32 WorldRender(Env& g, u32 world);
u32 WorldSetSectorRenderCallback(Env& g, u32 world, u32 callback);
u32 WorldGetSectorRenderCallback(Env& g, u32 world);
u32 WorldDefaultSectorRenderCallback(Env& g, u32 sector);
u32 CallCurrentWorldSectorRenderCallback(Env& g, u32 sector);
u32 WorldForAllSectors(Env& g, u32 world, WorldWalkFn callback, u32 data);
u32 WorldForAllModels(Env& g, u32 world, WorldWalkFn callback, u32 data);
u32 WorldForAllMaterials(Env& g, u32 world, WorldWalkFn callback, u32 data);
u32 WorldForAllLights(Env& g, u32 world, WorldWalkFn callback, u32 data);
u32 SectorForAllMeshes(Env& g, u32 sector, GuestFn<u32(u32, u32, u32)> callback, u32 data);
u32 SectorForAllTiedLights(Env& g, u32 sector, WorldWalkFn callback, u32 data);
u32 CurrentWorldForAllGlobalLights(Env& g, WorldWalkFn callback, u32 data);
u16 WorldSectorGetNumVertices(Env& g, u32 sector);
u16 WorldSectorGetNumTriangles(Env& g, u32 sector);
u32 SectorGetWorld(Env& g, u32 pointer);
u32 WorldInstance(Env& g, u32 world);
u32 WorldComputeBoundingBox(Env& g, u32 world, Guest<Box> box);
u32 WorldSetSectorSpaceBoxes(Env& g, u32 world);
u32 WorldBuildSectorMeshes(Env& g, u32 world);
u32 WorldFreeSectorMeshes(Env& g, u32 world);
u32 WorldSetSurfaceFactors(Env& g, u32 world, u32 factors);
u32 WorldGetSurfaceFactors(Env& g, u32 world);

void CopyBox(Env& g, Guest<Box> to, Guest<Box> from);
// What destroying a world does for one world sector of a one-block world: its device
// instance freed, its ties removed and its plugins destructed.
void WorldSectorRelease(Env& g, u32 sector);

}  // namespace qv::game
